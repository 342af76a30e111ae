/*
 * Spin only requests the ad and passes SpinR by name as the reward callback. SpinR sets the spin
 * state, Update advances it each frame, and the frame in which the speed runs out pays the prize
 * through GetRewardFromRotation.
 */
#include "rewards/spinwheel.h"

#include <fmt/format.h>

#include "ads/AdmobAdsManager.h"
#include "platform/audio/audio.h"
#include "rewards/Mewo_CoinsManager.h"

namespace mewo {

void spinwheel::Spin() {
    AdmobAdsManager::Instance->ShowRewardedVideo(AdmobAdsManager::RewardUserDelegate(*this, "SpinR"));
}

void spinwheel::SpinR() {
    // A reward earned while the wheel still turns is dropped, so the running spin keeps its speed
    // and total.
    if (isSpinning) return;
    isSpinning = true;
    totalRotation = 0;
    currentSpeed = startSpeed;
}

void spinwheel::Update() {
    if (!isSpinning) return;
    const auto dt = static_cast<float>(Time::deltaTime());
    // With the default values a spin lasts 1200 / 350, about 3.4 s, and turns roughly 2060
    // degrees, nearly six turns.
    const float step = currentSpeed * dt;
    // The wheel's face looks along X: it turns about the world X axis.
    transform().Rotate(Vector3(-step, 0, 0), Space::World);
    totalRotation += step;
    currentSpeed -= deceleration * dt;
    if (currentSpeed <= 0) {
        currentSpeed = 0;
        // Cleared here so that the next Update returns early and the prize is paid once per spin.
        isSpinning = false;
        const std::int32_t prize = GetRewardFromRotation();
        Sound::play("wheel_win");
        Log::info(fmt::format("YOU WON: {} COINS", prize));
        if (resultText)
            resultText->Say(prize >= 1 ? fmt::format("You won {} coins!", prize)
                                       : "No prize this time: try again!");
    }
}

std::int32_t spinwheel::GetRewardFromRotation() {
    const std::int32_t prize = point->reward;
    if (prize >= 1) {
        particle->SetActive(true);
        Invoke("off", EffectSeconds);
        Mewo_CoinsManager::instance->addupdateUI(prize);
    }
    return prize;
}

void spinwheel::off() {
    particle->SetActive(false);
}

MEWO_REGISTER(spinwheel)

}  // namespace mewo
