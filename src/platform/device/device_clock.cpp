// Device's local clock and locale.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/log.h"
#include "platform/device/device.h"
#include "platform/device/device_state.h"

namespace mewo::platform {

using detail::state;

namespace {

double defaultRealtime() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double realtimeNow() {
    return state().realtime ? state().realtime() : defaultRealtime();
}

// Real seconds since the fixed clock was set (never negative, so a source that goes back holds
// the clock still rather than turning it back).
double elapsedSinceStart() {
    return std::max(0.0, realtimeNow() - state().clockStartRealtime);
}

// The small allowance keeps a run of steps that adds up to whole seconds (60 steps of 1/60 s) from
// falling just short of them.
std::chrono::seconds wholeSeconds(double s) {
    return std::chrono::seconds(static_cast<long long>(std::floor(s + 1e-6)));
}

}  // namespace

// --- Clock --------------------------------------------------------------------------------------

LocalDateTime Device::now() {
    const auto& s = state();
    if (!s.clockStart) return systemLocalNow().addSeconds(s.clockShift);
    return s.clockStart->addSeconds(wholeSeconds(elapsedSinceStart()) + s.clockShift);
}

void Device::setClock(const LocalDateTime& start) {
    auto& s = state();
    s.clockStart = start;
    s.clockStartRealtime = realtimeNow();
    s.clockShift = std::chrono::seconds(0);
}

void Device::shiftClock(std::chrono::seconds by) {
    state().clockShift += by;
}

void Device::resetClock() {
    state().clockStart.reset();
    state().clockShift = std::chrono::seconds(0);
}

bool Device::clockFixed() {
    return state().clockStart.has_value();
}

void Device::setRealtimeSource(std::function<double()> source) {
    auto& s = state();
    if (!s.clockStart) {
        s.realtime = std::move(source);
        return;
    }
    // Carry the fixed clock on from where it is now, fraction of a second included.
    const double elapsed = elapsedSinceStart();
    const std::chrono::seconds whole = wholeSeconds(elapsed);
    const double fraction = std::max(0.0, elapsed - static_cast<double>(whole.count()));
    s.clockStart = s.clockStart->addSeconds(whole);
    s.realtime = std::move(source);
    s.clockStartRealtime = realtimeNow() - fraction;
}

std::optional<LocalDateTime> Device::parseClock(std::string_view text) {
    return parseIsoDateTime(text);
}

// --- Locale -------------------------------------------------------------------------------------

void Device::setLocale(std::string name) {
    if (name.empty()) {
        state().locale.clear();  // resolved from the environment on the next read
        return;
    }
    const LocaleInfo* known = findLocale(name);
    if (known == nullptr)
        Log::warning(fmt::format("[device] unknown locale {}, using {}", detail::escapeControl(name),
                                 kFallbackLocale));
    state().locale = std::string(known ? known->name : kFallbackLocale);
}

const std::string& Device::locale() {
    auto& s = state();
    if (s.locale.empty())
        s.locale = localeFromEnvironment(std::getenv("LC_ALL"), std::getenv("LC_TIME"), std::getenv("LANG"));
    return s.locale;
}

namespace {
const LocaleInfo& localeOrFallback(std::string_view name) {
    if (const LocaleInfo* l = findLocale(name)) return *l;
    return *findLocale(kFallbackLocale);
}
}  // namespace

std::string Device::formatDateTime(const LocalDateTime& moment, std::string_view locale) {
    return mewo::platform::formatDateTime(moment, localeOrFallback(locale));
}

std::optional<LocalDateTime> Device::parseDateTime(std::string_view text, std::string_view locale) {
    return mewo::platform::parseDateTime(text, localeOrFallback(locale));
}

}  // namespace mewo::platform
