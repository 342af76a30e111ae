#pragma once
// Local date and time: a calendar date and a time of day in whole seconds, with no time zone (the
// device's local time, as the game's daily reward reads it).
#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace mewo::platform {

class LocalDateTime {
  public:
    // The earliest representable moment, 0001-01-01 00:00:00.
    constexpr LocalDateTime() = default;
    constexpr explicit LocalDateTime(std::chrono::local_seconds point) : point_(point) {}

    // A moment from its fields; nullopt unless year is 1..9999, month 1..12, day within that month
    // (leap years included), hour 0..23, minute and second 0..59.
    static std::optional<LocalDateTime> make(int year, int month, int day, int hour = 0, int minute = 0,
                                             int second = 0);
    static constexpr LocalDateTime earliest() { return LocalDateTime(); }

    std::chrono::local_seconds timePoint() const { return point_; }
    // The calendar date (times of day ignored); year_month_day compares as dates do.
    std::chrono::year_month_day date() const;
    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;

    LocalDateTime addDays(int days) const { return LocalDateTime(point_ + std::chrono::days(days)); }
    LocalDateTime addSeconds(std::chrono::seconds s) const { return LocalDateTime(point_ + s); }

    // "YYYY-MM-DD HH:MM:SS".
    std::string iso() const;

    friend constexpr bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
    friend constexpr auto operator<=>(const LocalDateTime&, const LocalDateTime&) = default;

  private:
    static constexpr std::chrono::local_seconds kEarliest{
        std::chrono::local_days(std::chrono::year(1) / std::chrono::January / 1)};
    std::chrono::local_seconds point_{kEarliest};
};

std::ostream& operator<<(std::ostream& out, const LocalDateTime& moment);

// The machine's local time now (localtime_r of the system clock).
LocalDateTime systemLocalNow();

// "YYYY-MM-DDTHH:MM:SS" or "YYYY-MM-DD HH:MM:SS", every field zero-padded to its full width and
// range-checked; anything else (trailing text included) gives nullopt.
std::optional<LocalDateTime> parseIsoDateTime(std::string_view text);

}  // namespace mewo::platform
