/*
 * Handles calendar date-times as a count of local seconds, with no time zone conversion of its
 * own. Both systemLocalNow and parseIsoDateTime build their values through LocalDateTime::make,
 * which rejects impossible dates and times. The getters split the stored count back into date and
 * time of day, and iso() writes the text form that the parser accepts.
 */
#include "platform/device/clock.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <ostream>

namespace mewo::platform {
namespace {

using namespace std::chrono;

struct Fields {
    year_month_day date;
    hh_mm_ss<seconds> time;
};

Fields split(local_seconds point) {
    // floor goes to the earlier day even before 1970, so the remainder stays within 0 to 86399
    // seconds. One second before the epoch gives the previous day and 23:59:59; truncation would
    // give day 0 and a negative time.
    const local_days day = floor<days>(point);
    return {year_month_day(day), hh_mm_ss<seconds>(point - day)};
}

// Reads exactly `width` digits at `pos`; nullopt when any of them is not a digit.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        // Signs and spaces are refused too, so "+1" is not a number here.
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<LocalDateTime> LocalDateTime::make(int y, int mo, int d, int h, int mi, int s) {
    // Ranges are checked before the chrono types are built, as month and day take unsigned values
    // and do not keep large ones reliably. The year limit also keeps iso() at four digits.
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return std::nullopt;
    // Members named year/month/day hide the chrono types here: spell them out.
    const std::chrono::year_month_day ymd(std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mo)),
                                          std::chrono::day(static_cast<unsigned>(d)));
    // Catches days the month lacks: 2024-02-29 passes, 2023-02-29 does not.
    if (!ymd.ok()) return std::nullopt;
    return LocalDateTime(local_days(ymd) + hours(h) + minutes(mi) + seconds(s));
}

year_month_day LocalDateTime::date() const {
    return split(point_).date;
}
int LocalDateTime::year() const {
    return static_cast<int>(split(point_).date.year());
}
int LocalDateTime::month() const {
    return static_cast<int>(static_cast<unsigned>(split(point_).date.month()));
}
int LocalDateTime::day() const {
    return static_cast<int>(static_cast<unsigned>(split(point_).date.day()));
}
int LocalDateTime::hour() const {
    return static_cast<int>(split(point_).time.hours().count());
}
int LocalDateTime::minute() const {
    return static_cast<int>(split(point_).time.minutes().count());
}
int LocalDateTime::second() const {
    return static_cast<int>(split(point_).time.seconds().count());
}

// Zero padding gives a value from make a fixed 19 characters, such as "0987-03-05 04:07:09", which
// parseIsoDateTime reads back.
std::string LocalDateTime::iso() const {
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", year(), month(), day(), hour(), minute(),
                       second());
}

std::ostream& operator<<(std::ostream& out, const LocalDateTime& moment) {
    return out << moment.iso();
}

LocalDateTime systemLocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct instead of a shared static one. If it fails, or
    // make refuses the result, the caller gets a default LocalDateTime.
    if (localtime_r(&now, &local) == nullptr) return LocalDateTime();
    // tm_sec may be 60 on a leap second.
    return LocalDateTime::make(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                               local.tm_min, std::min(local.tm_sec, 59))
        .value_or(LocalDateTime());
}

// Checks the shape first, then the digits, and leaves ranges to make: "2023-02-30 10:00:00" has a
// valid shape but yields nullopt. The exact length rules out fractions and zone suffixes, and a
// seconds value of 60 is refused.
std::optional<LocalDateTime> parseIsoDateTime(std::string_view text) {
    // YYYY-MM-DD?HH:MM:SS
    // 0123456789012345678
    if (text.size() != 19) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    return LocalDateTime::make(*y, *mo, *d, *h, *mi, *s);
}

}  // namespace mewo::platform
