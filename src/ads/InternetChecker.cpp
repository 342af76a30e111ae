#include "ads/InternetChecker.h"

#include <fmt/format.h>

#include "platform/device/device.h"

namespace mewo {

namespace {
constexpr float kDefaultInterval = 5;
// The engine's clock counts microseconds: a shorter repeat would round to nothing.
constexpr float kShortestInterval = 0.001f;
}  // namespace

void InternetChecker::startWatching() {
    if (noInternetPanel) noInternetPanel->SetActive(false);
    float interval = checkInterval;
    // A repeat of 0 s or less would run without end inside one frame.
    if (!(interval >= kShortestInterval)) {
        Log::warning(fmt::format("{}: checkInterval must be at least {} s (it is {}); checking every {} s",
                                 typeName(), kShortestInterval, checkInterval, kDefaultInterval));
        interval = kDefaultInterval;
    }
    InvokeRepeating("CheckInternet", 0, interval);
}

void InternetChecker::Start() {
    startWatching();
}

void InternetChecker::CheckInternet() {
    const bool offline = Device::reachability() == Reachability::NotReachable;
    if (noInternetPanel) noInternetPanel->SetActive(offline);
}

void internet::Start() {
    startWatching();
    DontDestroyOnLoad(gameObject());
}

MEWO_REGISTER(InternetChecker)
MEWO_REGISTER(internet)

}  // namespace mewo
