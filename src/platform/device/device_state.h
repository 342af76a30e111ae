#pragma once
// Internal to the device layer: the state behind Device's static interface, shared by its sources.
#include <sys/types.h>

#include <deque>
#include <vector>

#include "platform/device/device.h"

namespace mewo::platform::detail {

struct DeviceState {
    bool headless = true;

    std::optional<Reachability> reachabilityOverride;
    std::optional<Reachability> cachedReachability;
    std::chrono::steady_clock::time_point cachedAt{};
    bool interfaceErrorLogged = false;

    std::string openCommand = "xdg-open";
    std::vector<pid_t> unreapedChildren;  // only when a reaper thread could not be started

    std::function<void(const std::string&)> clipboard;
    std::deque<std::string> notices;

    std::function<double()> realtime;  // empty = the default steady clock
    std::optional<LocalDateTime> clockStart;
    double clockStartRealtime = 0;
    std::chrono::seconds clockShift{0};

    std::string locale;  // empty = not resolved yet

    int sleepTimeout = SleepTimeout::SystemSetting;
    bool quit = false;
};

DeviceState& state();

// The text with control characters written as \n, \r, \t or \xNN (for one-line log texts).
std::string escapeControl(std::string_view text);
// The text in double quotes, with backslash and double quote escaped too.
std::string quoted(std::string_view text);

}  // namespace mewo::platform::detail
