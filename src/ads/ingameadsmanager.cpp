/*
 * Runs two routines on game time: TimerLoop counts currentTime down and redraws the clock each
 * frame, and at zero starts ShowAdWithCountdown, which ends in the interstitial request. The loop
 * does not wait for the countdown.
 */
#include "ads/ingameadsmanager.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>

#include "ads/AdmobAdsManager.h"

namespace mewo {

namespace {
// At least two digits, the sign before them: 5 -> "05", -1 -> "-01".
std::string twoDigits(int v) {
    return v < 0 ? fmt::format("-{:02}", -v) : fmt::format("{:02}", v);
}
}  // namespace

void ingameadsmanager::Start() {
    if (!(timerDuration > 0)) {
        // Every frame would start another countdown.
        Log::warning(
            fmt::format("ingameadsmanager: timerDuration must be greater than 0 (it is {}); the in-game ad "
                        "timer stays off",
                        timerDuration));
        return;
    }
    StartRoutine(TimerLoop());
}

Routine ingameadsmanager::TimerLoop() {
    currentTime = timerDuration;
    for (;;) {
        if (currentTime <= 0) {
            // The timer restarts at once beside the countdown, so the period stays timerDuration.
            // The countdown takes about 3 s; a shorter timerDuration would let two of them share
            // the panel.
            StartRoutine(ShowAdWithCountdown());
            currentTime = timerDuration;
        }
        currentTime -= static_cast<float>(Time::deltaTime());
        UpdateUI();
        co_await Wait::frame();
    }
}

void ingameadsmanager::UpdateUI() {
    // 75.5 s gives minutes 1 and seconds 15, shown as "01:15".
    const int minutes = static_cast<int>(std::floor(currentTime / 60));
    const int seconds = static_cast<int>(std::floor(std::fmod(currentTime, 60.0f)));
    timerText->text = twoDigits(minutes) + ":" + twoDigits(seconds);
}

Routine ingameadsmanager::ShowAdWithCountdown() {
    panel->SetActive(true);
    for (int count = 3; count >= 1; --count) {
        if (countdownText) countdownText->text = "AD in " + std::to_string(count);
        co_await Wait::seconds(1);
    }
    // Emptied before the panel goes, so the next showing does not open on old text.
    if (countdownText) countdownText->text = "";
    igetads();
    panel->SetActive(false);
}

void ingameadsmanager::igetads() {
    AdmobAdsManager::Instance->ShowInterstitial();
}

MEWO_REGISTER(ingameadsmanager)

}  // namespace mewo
