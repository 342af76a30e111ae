/*
 * Finds a locale from a loosely written name and formats or parses dates by its patterns. A name
 * leads to one row of kLocales or to none, and the row's two patterns are joined by a space in
 * both directions. forEachToken cuts a pattern into fields and literals for formatWithPattern and
 * parseWithPattern alike, so a new pattern letter needs a case in both as well as in
 * isPatternLetter. Nothing here changes after start-up, and the table rows handed out stay valid
 * for the whole run.
 */
#include "platform/device/locale.h"

#include <fmt/format.h>

#include <array>
#include <cctype>

namespace mewo::platform {
namespace {

// findLocale cuts each name at fixed places, two letters for the language and the region from the
// fourth character on, so a new row needs that shape. The first row is what byName falls back to.
constexpr std::array<LocaleInfo, 5> kLocales{{
    {"en-US", "M/d/yyyy", "h:mm:ss tt"},
    {"en-GB", "dd/MM/yyyy", "HH:mm:ss"},
    {"de-DE", "dd.MM.yyyy", "HH:mm:ss"},
    {"fr-FR", "dd/MM/yyyy", "HH:mm:ss"},
    {"ja-JP", "yyyy/MM/dd", "H:mm:ss"},
}};

// A bare language's usual region.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kLanguageDefaults{
    {{"en", "en-US"}, {"de", "de-DE"}, {"fr", "fr-FR"}, {"ja", "ja-JP"}}};

const LocaleInfo& byName(std::string_view canonical) {
    for (const LocaleInfo& l : kLocales)
        if (l.name == canonical) return l;
    return kLocales[0];
}

bool isPatternLetter(char c) {
    return c == 'y' || c == 'M' || c == 'd' || c == 'H' || c == 'h' || c == 'm' || c == 's' || c == 't';
}

// Splits a pattern into runs of one repeated pattern letter and single literal characters.
template <class F>
void forEachToken(std::string_view pattern, F&& f) {
    // "dd.MM.yyyy" arrives as "dd", ".", "MM", ".", "yyyy"; repeated literals come one at a time.
    std::size_t i = 0;
    while (i < pattern.size()) {
        std::size_t j = i + 1;
        if (isPatternLetter(pattern[i]))
            while (j < pattern.size() && pattern[j] == pattern[i]) ++j;
        f(pattern.substr(i, j - i));
        i = j;
    }
}

// Midnight and noon both show as 12: 0 gives 12, 12 gives 12, 15 gives 3.
int hour12(int hour) {
    return hour % 12 == 0 ? 12 : hour % 12;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::span<const LocaleInfo> knownLocales() {
    return kLocales;
}

const LocaleInfo* findLocale(std::string_view name) {
    // Drop a POSIX ".codeset" and "@modifier".
    name = name.substr(0, name.find_first_of(".@"));
    // "de_DE.UTF-8" is "de_DE" by now and splits into "de" and "DE". "en_" counts as a bare
    // language, while "en-AU" names a region without a row and gives nullptr instead of another
    // English locale.
    const std::size_t sep = name.find_first_of("_-");
    const std::string_view language = name.substr(0, sep);
    const std::string_view region = sep == std::string_view::npos ? std::string_view() : name.substr(sep + 1);
    if (language.empty()) return nullptr;
    if (region.empty()) {
        for (const auto& [lang, canonical] : kLanguageDefaults)
            if (equalsIgnoreCase(language, lang)) return &byName(canonical);
        return nullptr;
    }
    for (const LocaleInfo& l : kLocales)
        if (equalsIgnoreCase(language, l.name.substr(0, 2)) && equalsIgnoreCase(region, l.name.substr(3)))
            return &l;
    return nullptr;
}

std::string resolveLocale(std::string_view name) {
    const LocaleInfo* l = findLocale(name);
    return std::string(l ? l->name : kFallbackLocale);
}

std::string localeFromEnvironment(const char* lcAll, const char* lcTime, const char* lang) {
    // The first variable that is set and not empty decides alone: LC_ALL "C" gives the fallback
    // even if LANG holds "de_DE".
    for (const char* value : {lcAll, lcTime, lang})
        if (value != nullptr && *value != '\0') return resolveLocale(value);
    return std::string(kFallbackLocale);
}

std::string formatWithPattern(const LocalDateTime& moment, std::string_view pattern) {
    std::string out;
    forEachToken(pattern, [&](std::string_view token) {
        // For numbers other than the year, the run length chooses only the zero padding: hour 9 is
        // "9" for H and "09" for HH.
        const bool padded = token.size() >= 2;
        auto number = [&](int value) {
            out += padded ? fmt::format("{:02}", value) : fmt::format("{}", value);
        };
        switch (token[0]) {
            case 'y':
                out += fmt::format("{:04}", moment.year());
                break;
            case 'M':
                number(moment.month());
                break;
            case 'd':
                number(moment.day());
                break;
            case 'H':
                number(moment.hour());
                break;
            case 'h':
                number(hour12(moment.hour()));
                break;
            case 'm':
                number(moment.minute());
                break;
            case 's':
                number(moment.second());
                break;
            case 't':
                out += moment.hour() < 12 ? "AM" : "PM";
                break;
            default:
                out += token;
                break;
        }
    });
    return out;
}

std::optional<LocalDateTime> parseWithPattern(std::string_view text, std::string_view pattern) {
    // Date fields start at -1 so that a pattern lacking one fails in make, while missing time
    // fields count as zero.
    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
    int h12 = -1;  // set by h / hh
    bool pm = false, ok = true;
    std::size_t pos = 0;
    // Reads between minDigits and maxDigits digits (greedy).
    auto number = [&](std::size_t minDigits, std::size_t maxDigits, int& value) {
        // Padding is not checked, so "dd" also accepts "3". A third digit stays in the text, where
        // the next literal or the final length check turns it down.
        std::size_t n = 0;
        value = 0;
        while (n < maxDigits && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++n;
        }
        if (n < minDigits) ok = false;
    };
    forEachToken(pattern, [&](std::string_view token) {
        // Once a token fails, the rest are skipped: pos may by then lie past the end, where substr
        // would throw.
        if (!ok) return;
        switch (token[0]) {
            case 'y':
                number(4, 4, year);
                break;
            case 'M':
                number(1, 2, month);
                break;
            case 'd':
                number(1, 2, day);
                break;
            case 'H':
                number(1, 2, hour);
                break;
            case 'h':
                number(1, 2, h12);
                break;
            case 'm':
                number(1, 2, minute);
                break;
            case 's':
                number(1, 2, second);
                break;
            case 't': {
                const std::string_view marker = text.substr(pos, 2);
                if (equalsIgnoreCase(marker, "AM"))
                    pm = false;
                else if (equalsIgnoreCase(marker, "PM"))
                    pm = true;
                else
                    ok = false;
                pos += 2;
                break;
            }
            default:
                if (text.substr(pos, token.size()) != token) ok = false;
                pos += token.size();
                break;
        }
    });
    if (!ok || pos != text.size()) return std::nullopt;
    // 12 AM is hour 0 and 12 PM is hour 12, so h12 is taken modulo 12 before the afternoon's 12 is
    // added: 3 PM gives 3 + 12 = 15.
    if (h12 != -1) {
        if (h12 < 1 || h12 > 12) return std::nullopt;
        hour = h12 % 12 + (pm ? 12 : 0);
    }
    return LocalDateTime::make(year, month, day, hour, minute, second);
}

std::string formatDateTime(const LocalDateTime& moment, const LocaleInfo& locale) {
    return formatWithPattern(moment, locale.shortDate) + " " + formatWithPattern(moment, locale.longTime);
}

// Has to join the patterns just as formatDateTime does, or formatted text would no longer parse
// back.
std::optional<LocalDateTime> parseDateTime(std::string_view text, const LocaleInfo& locale) {
    return parseWithPattern(text, std::string(locale.shortDate) + " " + std::string(locale.longTime));
}

}  // namespace mewo::platform
