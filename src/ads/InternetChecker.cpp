#include "ads/InternetChecker.h"

#include <fmt/format.h>

#include "platform/device/device.h"

namespace mewo {

namespace {
constexpr float kDefaultInterval = 5;
}

void InternetChecker::startWatching() {
    if (noInternetPanel) noInternetPanel->SetActive(false);
    float interval = checkInterval;
    // A repeat of 0 s or less would run without end inside one frame.
    if (!(interval > 0)) {
        Log::warning(fmt::format("{}: checkInterval must be greater than 0 (it is {}); checking every {} s",
                                 typeName(), checkInterval, kDefaultInterval));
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
