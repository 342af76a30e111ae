#pragma once
// The camera shake that comes before the level-fail panel, and that panel's store link.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct camerashake : Behaviour {
    static Ref<camerashake> instance;

    Ref<GameObject> levelfail;

    void Start() override;

    // Shakes the camera for `duration` seconds of game time by up to `magnitude` in x and y, puts
    // it back and shows `levelfail` 1 s later. Returned unstarted: the caller runs it.
    Routine Shake(float duration, float magnitude);
    void Startshakecamera();
    void off();
    void moregames();

    static void describe(Describe<camerashake>& d) {
        d.field("levelfail", &camerashake::levelfail)
            .method("Startshakecamera", &camerashake::Startshakecamera)
            .method("off", &camerashake::off)
            .method("moregames", &camerashake::moregames);
    }
};

}  // namespace mewo
