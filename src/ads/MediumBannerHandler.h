#pragma once
// A panel that shows the medium banner (or hides it) and asks for an interstitial each time it is
// shown, and hides the medium banner again when it is hidden.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

class MediumBannerHandler : public Behaviour {
  public:
    bool mediumbanneroff = false;
    bool Instertialroff = false;

    void OnEnable() override;
    void OnDisable() override;

    static void describe(Describe<MediumBannerHandler>& d) {
        d.field("mediumbanneroff", &MediumBannerHandler::mediumbanneroff)
            .field("Instertialroff", &MediumBannerHandler::Instertialroff);
    }
};

}  // namespace mewo
