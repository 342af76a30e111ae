#pragma once
// The prize wheel. Spin asks for a rewarded ad; an earned reward starts the wheel at startSpeed,
// and it slows at a constant rate until it stops. The prize is whatever the pointer last read off
// a sector: announced in the log, celebrated for 3 s and credited to the coin balance.
#include <cstdint>
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/feedback.h"
#include "rewards/pointer.h"

namespace mewo {

using namespace mewo::platform;

struct spinwheel : Behaviour {
    static constexpr float EffectSeconds = 3;

    float startSpeed = 1200;   // degrees per second
    float deceleration = 350;  // degrees per second per second
    // Kept for the scene's authors; the prizes come from the sectors' names.
    std::vector<std::int32_t> rewards{500, 2500, 1000, 0, 3000, 1200, 800, 2000};
    float currentSpeed = 0;
    bool isSpinning = false;
    float totalRotation = 0;  // degrees turned in the current spin
    Ref<GameObject> particle;
    Ref<pointer> point;
    // Optional: the result on screen ("You won 500 coins!"), beside the log line.
    Ref<FeedbackText> resultText;

    void Update() override;

    void Spin();
    void SpinR();
    std::int32_t GetRewardFromRotation();
    void off();

    static void describe(Describe<spinwheel>& d) {
        d.field("startSpeed", &spinwheel::startSpeed)
            .field("deceleration", &spinwheel::deceleration)
            .field("rewards", &spinwheel::rewards)
            .field("currentSpeed", &spinwheel::currentSpeed)
            .field("isSpinning", &spinwheel::isSpinning)
            .field("totalRotation", &spinwheel::totalRotation)
            .field("particle", &spinwheel::particle)
            .field("point", &spinwheel::point)
            .field("resultText", &spinwheel::resultText)
            .method("Spin", &spinwheel::Spin)
            .method("SpinR", &spinwheel::SpinR)
            .method("off", &spinwheel::off);
    }
};

}  // namespace mewo
