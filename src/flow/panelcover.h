#pragma once
// On a panel that stops or ends play (pause, quest complete, starving, defeat, game over, level
// failed): while the panel is shown it owns the screen, so the play HUD listed in `Hide` (the
// controls, crosshair, joystick and look pad, the pause button, the ad timer) is hidden; when the
// panel is hidden again, what it hid comes back. Panels may cover each other: a HUD object comes
// back only when the last panel covering it is gone, and one that was already hidden (the defeat
// view hides the controls for good) is left as it is.
#include <vector>

#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct panelcover : Behaviour {
    std::vector<Ref<GameObject>> Hide;

    void OnEnable() override;
    void OnDisable() override;

    static void describe(Describe<panelcover>& d) { d.field("Hide", &panelcover::Hide); }

  private:
    // The objects this panel hid or shares in hiding.
    std::vector<Ref<GameObject>> taken_;
};

}  // namespace mewo
