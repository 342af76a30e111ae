#pragma once
// Locales the device layer knows, and their default date-time text forms: the short date, a space
// and the long time, in .NET-style patterns. Device::formatDateTime / parseDateTime use these with
// the device's current locale; the free functions here are the pure parts.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/device/clock.h"

namespace mewo::platform {

struct LocaleInfo {
    std::string_view name;       // canonical, e.g. "de-DE"
    std::string_view shortDate;  // e.g. "dd.MM.yyyy"
    std::string_view longTime;   // e.g. "HH:mm:ss"
};

// en-US, en-GB, de-DE, fr-FR, ja-JP, in that order; en-US is the fallback for anything unknown.
std::span<const LocaleInfo> knownLocales();
inline constexpr std::string_view kFallbackLocale = "en-US";

// The known locale a name means, or nullptr. Accepts the canonical names in any case, POSIX forms
// ("de_DE.UTF-8", "ja_JP@modifier") and a bare language ("de" → de-DE, "en" → en-US).
const LocaleInfo* findLocale(std::string_view name);
// The canonical name of the known locale a name means, else "en-US".
std::string resolveLocale(std::string_view name);
// The device's locale from the environment, POSIX precedence: the first non-empty of LC_ALL,
// LC_TIME, LANG decides (null or empty values are skipped); then resolveLocale. No value: "en-US".
std::string localeFromEnvironment(const char* lcAll, const char* lcTime, const char* lang);

// Pattern letters: yyyy (4-digit year), M / MM (month), d / dd (day), H / HH (hour 0..23), h / hh
// (hour 1..12), mm (minute), ss (second), tt (AM / PM); any other character stands for itself.
std::string formatWithPattern(const LocalDateTime& moment, std::string_view pattern);
// The strict reverse of formatWithPattern: the literals exactly, yyyy exactly four digits, the other
// numbers one or two digits (so padded and unpadded forms both read), tt "AM" or "PM" in any case,
// nothing left over, and the moment range-checked (LocalDateTime::make).
std::optional<LocalDateTime> parseWithPattern(std::string_view text, std::string_view pattern);

// The locale's default date-time text form: shortDate + " " + longTime.
std::string formatDateTime(const LocalDateTime& moment, const LocaleInfo& locale);
std::optional<LocalDateTime> parseDateTime(std::string_view text, const LocaleInfo& locale);

}  // namespace mewo::platform
