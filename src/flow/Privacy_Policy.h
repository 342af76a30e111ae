#pragma once
// The start-up gate: asks once for privacy acceptance, then shows the loading panel for 4 s and
// loads the main menu.
#include <string>

#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct Privacy_Policy : Behaviour {
    Ref<GameObject> Privacy_Panel;
    Ref<GameObject> Loading_Panel;

    void Start() override;
    void Accept();
    void Url_Open(std::string url_call);
    Routine Load_Next_Scene();

    static void describe(Describe<Privacy_Policy>& d) {
        d.field("Privacy_Panel", &Privacy_Policy::Privacy_Panel)
            .field("Loading_Panel", &Privacy_Policy::Loading_Panel)
            .method("Accept", &Privacy_Policy::Accept)
            .method("Url_Open", &Privacy_Policy::Url_Open);
    }
};

// Lets any authored object outlive scene changes.
struct dontdestroy : Behaviour {
    void Start() override { DontDestroyOnLoad(gameObject()); }
};

}  // namespace mewo
