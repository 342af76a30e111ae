#pragma once
// The timed in-game ad: a repeating game-time timer; when it runs out, a three-step countdown
// ("AD in 3", "AD in 2", "AD in 1") on its panel, then an interstitial request.
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace mewo {

using namespace mewo::platform;

class ingameadsmanager : public Behaviour {
  public:
    float timerDuration = 60;
    float currentTime = 0;
    Ref<GameObject> panel;
    Ref<Text> timerText;
    Ref<Text> countdownText;

    void Start() override;
    void igetads();

    static void describe(Describe<ingameadsmanager>& d) {
        d.field("timerDuration", &ingameadsmanager::timerDuration)
            .field("currentTime", &ingameadsmanager::currentTime)
            .field("panel", &ingameadsmanager::panel)
            .field("timerText", &ingameadsmanager::timerText)
            .field("countdownText", &ingameadsmanager::countdownText)
            .method("igetads", &ingameadsmanager::igetads);
    }

  private:
    Routine TimerLoop();
    void UpdateUI();
    Routine ShowAdWithCountdown();
};

}  // namespace mewo
