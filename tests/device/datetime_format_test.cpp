// The locales' default date-time text forms and their parsers, and ISO text.
#include <array>

#include "device_fixture.h"

namespace mewo::platform::testing {
namespace {

// MomentCase::texts is matched to this list by index, so reordering or extending it means changing
// each row of the Moments table in the same way.
constexpr std::array<const char*, 5> kLocaleOrder{"en-US", "en-GB", "de-DE", "fr-FR", "ja-JP"};

// One moment with the text each locale should give for it. The same text is also parsed, so a row
// tests both directions.
struct MomentCase {
    // Becomes the suffix of the generated test name, so it has to be unique in the table and made
    // of letters, digits and underscores only.
    const char* name;
    LocalDateTime moment;
    std::array<const char*, 5> texts;  // in kLocaleOrder
};

// DeviceTest is already a fixture deriving from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class FormatTable : public DeviceTest, public ::testing::WithParamInterface<MomentCase> {};

TEST_P(FormatTable, EachLocaleFormatsAndReadsBack) {
    const MomentCase& c = GetParam();
    for (std::size_t i = 0; i < kLocaleOrder.size(); ++i) {
        // One test runs through five locales, so the trace is what tells a failure in one from a
        // failure in another.
        SCOPED_TRACE(kLocaleOrder[i]);
        EXPECT_EQ(Device::formatDateTime(c.moment, kLocaleOrder[i]), c.texts[i]);
        // Parses the expected text from the table, not the formatter's output, so a mistake in
        // formatting cannot hide one in parsing. The round trip is exact because a LocalDateTime
        // here has no part smaller than a second.
        EXPECT_EQ(Device::parseDateTime(c.texts[i], kLocaleOrder[i]), c.moment);
    }
}

// The rows sit on the edges of the 12-hour clock and of the calendar. In en-US hour 0 is written
// 12 AM, hour 12 is 12 PM and hour 13 is 1 PM, so 00:30:05 becomes 12:30:05 AM. Padding differs
// too: en-US pads neither month, day nor hour, ja-JP leaves only the hour unpadded, and the other
// three pad them all. Minutes and seconds have two digits throughout, and the year has four, as
// the 0001 row shows.
INSTANTIATE_TEST_SUITE_P(
    Moments, FormatTable,
    ::testing::Values(MomentCase{"afternoon",
                                 at(2026, 12, 23, 15, 5, 9),
                                 {"12/23/2026 3:05:09 PM", "23/12/2026 15:05:09", "23.12.2026 15:05:09",
                                  "23/12/2026 15:05:09", "2026/12/23 15:05:09"}},
                      MomentCase{"midnight",
                                 at(2026, 1, 5, 0, 0, 0),
                                 {"1/5/2026 12:00:00 AM", "05/01/2026 00:00:00", "05.01.2026 00:00:00",
                                  "05/01/2026 00:00:00", "2026/01/05 0:00:00"}},
                      MomentCase{"half_past_twelve_am",
                                 at(2026, 3, 1, 0, 30, 5),
                                 {"3/1/2026 12:30:05 AM", "01/03/2026 00:30:05", "01.03.2026 00:30:05",
                                  "01/03/2026 00:30:05", "2026/03/01 0:30:05"}},
                      MomentCase{"one_am",
                                 at(2026, 10, 11, 1, 2, 3),
                                 {"10/11/2026 1:02:03 AM", "11/10/2026 01:02:03", "11.10.2026 01:02:03",
                                  "11/10/2026 01:02:03", "2026/10/11 1:02:03"}},
                      MomentCase{"just_before_noon",
                                 at(2026, 7, 4, 11, 59, 59),
                                 {"7/4/2026 11:59:59 AM", "04/07/2026 11:59:59", "04.07.2026 11:59:59",
                                  "04/07/2026 11:59:59", "2026/07/04 11:59:59"}},
                      MomentCase{"noon",
                                 at(2026, 7, 4, 12, 0, 0),
                                 {"7/4/2026 12:00:00 PM", "04/07/2026 12:00:00", "04.07.2026 12:00:00",
                                  "04/07/2026 12:00:00", "2026/07/04 12:00:00"}},
                      MomentCase{"twelve_pm_late",
                                 at(2026, 7, 4, 12, 59, 59),
                                 {"7/4/2026 12:59:59 PM", "04/07/2026 12:59:59", "04.07.2026 12:59:59",
                                  "04/07/2026 12:59:59", "2026/07/04 12:59:59"}},
                      MomentCase{"one_pm",
                                 at(2026, 7, 4, 13, 0, 0),
                                 {"7/4/2026 1:00:00 PM", "04/07/2026 13:00:00", "04.07.2026 13:00:00",
                                  "04/07/2026 13:00:00", "2026/07/04 13:00:00"}},
                      MomentCase{"last_second_of_year",
                                 at(2025, 12, 31, 23, 59, 59),
                                 {"12/31/2025 11:59:59 PM", "31/12/2025 23:59:59", "31.12.2025 23:59:59",
                                  "31/12/2025 23:59:59", "2025/12/31 23:59:59"}},
                      MomentCase{"leap_day",
                                 at(2024, 2, 29, 8, 7, 6),
                                 {"2/29/2024 8:07:06 AM", "29/02/2024 08:07:06", "29.02.2024 08:07:06",
                                  "29/02/2024 08:07:06", "2024/02/29 8:07:06"}},
                      MomentCase{"leap_day_of_a_400_year",
                                 at(2000, 2, 29, 20, 0, 0),
                                 {"2/29/2000 8:00:00 PM", "29/02/2000 20:00:00", "29.02.2000 20:00:00",
                                  "29/02/2000 20:00:00", "2000/02/29 20:00:00"}},
                      MomentCase{"earliest",
                                 LocalDateTime::earliest(),
                                 {"1/1/0001 12:00:00 AM", "01/01/0001 00:00:00", "01.01.0001 00:00:00",
                                  "01/01/0001 00:00:00", "0001/01/01 0:00:00"}},
                      MomentCase{"latest",
                                 at(9999, 12, 31, 23, 59, 59),
                                 {"12/31/9999 11:59:59 PM", "31/12/9999 23:59:59", "31.12.9999 23:59:59",
                                  "31/12/9999 23:59:59", "9999/12/31 23:59:59"}}),
    [](const ::testing::TestParamInfo<MomentCase>& info) { return std::string(info.param.name); });

// One text read under one locale. The locale is part of the row because the same digits can be
// valid in one and not in another.
struct TextCase {
    const char* locale;
    const char* text;
    std::optional<LocalDateTime> expected;  // nullopt: rejected
};

// Shared by the Variants and Rejected tables below, so accepted and refused texts go through the
// same single check.
class ParseTable : public DeviceTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(ParseTable, StrictParser) {
    // The comparison is between optionals: a nullopt row passes only if nothing was parsed, and a
    // row with a moment fails if the parser gave up. The message puts the text in quotes so that
    // leading and trailing spaces can be seen.
    EXPECT_EQ(Device::parseDateTime(GetParam().text, GetParam().locale), GetParam().expected)
        << GetParam().locale << " \"" << GetParam().text << "\"";
}

// Unpadded and padded variants of each pattern read the same.
INSTANTIATE_TEST_SUITE_P(Variants, ParseTable,
                         ::testing::Values(TextCase{"en-US", "01/05/2026 03:05:09 PM",
                                                    at(2026, 1, 5, 15, 5, 9)},
                                           TextCase{"en-US", "1/5/2026 3:5:9 PM", at(2026, 1, 5, 15, 5, 9)},
                                           TextCase{"en-US", "1/5/2026 3:05:09 pm", at(2026, 1, 5, 15, 5, 9)},
                                           TextCase{"en-US", "1/5/2026 12:00:00 am", at(2026, 1, 5, 0, 0, 0)},
                                           TextCase{"en-GB", "5/1/2026 0:00:00", at(2026, 1, 5, 0, 0, 0)},
                                           TextCase{"de-DE", "5.1.2026 9:05:09", at(2026, 1, 5, 9, 5, 9)},
                                           TextCase{"fr-FR", "5/1/2026 09:05:09", at(2026, 1, 5, 9, 5, 9)},
                                           TextCase{"ja-JP", "2026/1/5 09:05:09", at(2026, 1, 5, 9, 5, 9)}));

// Each row must give nullopt rather than a corrected value: 4/31 does not roll over to 1 May, and
// second 60 does not become the next minute. The rows also fix how loose the parser may be.
// Leading zeros are optional, but a day or month has at most two digits and the year exactly four.
// Separators are matched exactly, signs are refused, and nothing may stand before, after or
// doubled inside the text. AM or PM is required in en-US and refused in en-GB.
INSTANTIATE_TEST_SUITE_P(
    Rejected, ParseTable,
    ::testing::Values(
        // Dates that do not exist.
        TextCase{"en-US", "2/29/2025 1:00:00 AM", std::nullopt},  // not a leap year
        TextCase{"en-US", "2/29/1900 1:00:00 AM", std::nullopt},  // a century that is not a leap year
        TextCase{"en-US", "4/31/2026 1:00:00 AM", std::nullopt},
        TextCase{"en-US", "13/1/2026 1:00:00 AM", std::nullopt},
        TextCase{"en-US", "0/1/2026 1:00:00 AM", std::nullopt},
        TextCase{"en-US", "1/0/2026 1:00:00 AM", std::nullopt},
        TextCase{"en-US", "1/1/0000 1:00:00 AM", std::nullopt},
        TextCase{"en-GB", "29/02/2023 10:00:00", std::nullopt},
        TextCase{"en-GB", "12/23/2026 15:05:09", std::nullopt},  // an en-US date read as en-GB
        TextCase{"de-DE", "29.02.2025 10:00:00", std::nullopt},
        TextCase{"de-DE", "31.04.2026 10:00:00", std::nullopt},
        TextCase{"de-DE", "32.01.2026 10:00:00", std::nullopt},
        TextCase{"de-DE", "01.13.2026 10:00:00", std::nullopt},
        TextCase{"fr-FR", "31/06/2026 10:00:00", std::nullopt},
        TextCase{"ja-JP", "2026/02/30 1:00:00", std::nullopt},
        TextCase{"ja-JP", "2026/00/10 1:00:00", std::nullopt},
        // Times that do not exist.
        TextCase{"en-US", "1/1/2026 13:00:00 PM", std::nullopt},
        TextCase{"en-US", "1/1/2026 0:00:00 AM", std::nullopt},
        TextCase{"en-US", "1/1/2026 1:60:00 AM", std::nullopt},
        TextCase{"en-US", "1/1/2026 1:00:60 AM", std::nullopt},
        TextCase{"de-DE", "01.01.2026 24:00:00", std::nullopt},
        TextCase{"ja-JP", "2026/01/01 25:00:00", std::nullopt},
        // Not the locale's form.
        TextCase{"en-US", "", std::nullopt},
        TextCase{"en-US", "1/1/2026 1:00:00", std::nullopt},  // no AM / PM
        TextCase{"en-US", "1/1/2026 1:00:00 XM", std::nullopt},
        TextCase{"en-US", "1/1/2026 1:00:00 A", std::nullopt},
        TextCase{"en-US", "1/1/26 1:00:00 AM", std::nullopt},  // two-digit year
        TextCase{"en-US", "1/1/02026 1:00:00 AM", std::nullopt},
        TextCase{"en-US", "001/1/2026 1:00:00 AM", std::nullopt},
        TextCase{"en-US", " 1/1/2026 1:00:00 AM", std::nullopt},
        TextCase{"en-US", "1/1/2026 1:00:00 AM ", std::nullopt},
        TextCase{"en-US", "1/1/2026  1:00:00 AM", std::nullopt},
        TextCase{"en-US", "1-1-2026 1:00:00 AM", std::nullopt}, TextCase{"en-US", "1/1/2026", std::nullopt},
        TextCase{"en-US", "23.12.2026 15:05:09", std::nullopt},
        TextCase{"en-US", "2026-12-23 15:05:09", std::nullopt},
        TextCase{"en-GB", "3/1/2026 1:00:00 AM", std::nullopt},
        TextCase{"en-GB", "23/12/2026 15:05", std::nullopt},
        TextCase{"en-GB", "23/12/2026 15:05:09 PM", std::nullopt},
        TextCase{"de-DE", "23/12/2026 15:05:09", std::nullopt},
        TextCase{"de-DE", "+3.12.2026 15:05:09", std::nullopt},
        TextCase{"de-DE", "23.12.2026 15:05:-9", std::nullopt},
        TextCase{"ja-JP", "23.12.2026 15:05:09", std::nullopt},
        TextCase{"ja-JP", "2026/12/23T15:05:09", std::nullopt}));

TEST_F(DeviceTest, UnknownLocaleFormatsAndParsesAsEnUs) {
    const LocalDateTime moment = at(2026, 12, 23, 15, 5, 9);
    // An unknown name is not an error for either call; it gets the en-US form, month first with AM
    // or PM.
    EXPECT_EQ(Device::formatDateTime(moment, "xx-YY"), "12/23/2026 3:05:09 PM");
    EXPECT_EQ(Device::parseDateTime("12/23/2026 3:05:09 PM", "xx-YY"), moment);
    // This name is not unknown: the underscore and the .UTF-8 suffix are resolved to de-DE before
    // the form is chosen.
    EXPECT_EQ(Device::formatDateTime(moment, "de_DE.UTF-8"), "23.12.2026 15:05:09");
}

TEST_F(DeviceTest, WithoutALocaleTheDevicesIsUsed) {
    const LocalDateTime moment = at(2026, 12, 23, 15, 5, 9);
    // A locale other than en-US is needed here, or the test could not tell the device's locale
    // from the fallback for unknown names.
    Device::setLocale("ja-JP");
    EXPECT_EQ(Device::formatDateTime(moment), "2026/12/23 15:05:09");
    EXPECT_EQ(Device::parseDateTime("2026/12/23 15:05:09"), moment);
    // A valid en-US text is refused, so parsing without a locale uses the device's one only and
    // does not try others by itself.
    EXPECT_EQ(Device::parseDateTime("12/23/2026 3:05:09 PM"), std::nullopt);
}

// The daily reward's fall-back after a locale change: try each known locale, then ISO.
TEST_F(DeviceTest, TextFromAnotherLocaleIsFoundByTryingEachKnownLocale) {
    const LocalDateTime moment = at(2026, 12, 23, 15, 5, 9);
    const std::string stored = Device::formatDateTime(moment, "de-DE");
    Device::setLocale("en-US");
    // The text is 23.12.2026 15:05:09, and its dots do not fit the en-US slashes. This failure is
    // what makes the search below necessary.
    EXPECT_EQ(Device::parseDateTime(stored), std::nullopt);
    std::optional<LocalDateTime> found;
    // The first match wins. Among the forms in the table above only en-GB and fr-FR share one, and
    // they read it alike. The en-US form stands apart by AM or PM, de-DE by its dots and ja-JP by
    // putting the year first, so the order of the search does not change the moment found.
    for (const LocaleInfo& l : Device::knownLocales())
        if (!found) found = Device::parseDateTime(stored, l.name);
    // An empty optional never equals a value, so this also fails when no locale could read the
    // text.
    EXPECT_EQ(found, moment);
}

TEST(PatternTest, FormatsEachLetter) {
    const LocalDateTime moment = at(2026, 3, 4, 5, 6, 7);
    // A doubled letter pads to two digits and a single one does not. Hour 5 gives the same under H
    // and h, so the two lines below tell the 12-hour clock apart. Characters that are not pattern
    // letters, here the bars and the x, are copied as they are.
    EXPECT_EQ(formatWithPattern(moment, "yyyy|MM|M|dd|d|HH|H|hh|h|mm|m|ss|s|tt|x"),
              "2026|03|3|04|4|05|5|05|5|06|6|07|7|AM|x");
    // Hour 0 must come out as 12, not 00, and hour 23 as 11, with tt choosing the half of the day.
    EXPECT_EQ(formatWithPattern(at(2026, 3, 4, 0, 0, 0), "hh tt"), "12 AM");
    EXPECT_EQ(formatWithPattern(at(2026, 3, 4, 23, 0, 0), "hh tt"), "11 PM");
}

struct IsoCase {
    const char* text;
    std::optional<LocalDateTime> expected;
};

// Needs no DeviceTest reset, since the ISO form is read without a locale and these cases set
// nothing on Device.
class IsoTable : public ::testing::TestWithParam<IsoCase> {};

TEST_P(IsoTable, Parses) {
    EXPECT_EQ(Device::parseIsoDateTime(GetParam().text), GetParam().expected)
        << '"' << GetParam().text << '"';
}

// ISO text is held to fixed widths, unlike the locale forms: 2026-2-3 is refused where 1/5/2026 is
// fine in en-US. Either T or a single space may separate date and time. A zone suffix or a
// fraction is refused, not ignored, so a text in UTC is not taken for local time. "+026" has the
// right width for a year and tests that a sign does not count as a digit.
INSTANTIATE_TEST_SUITE_P(Texts, IsoTable,
                         ::testing::Values(IsoCase{"2026-12-23T15:05:09", at(2026, 12, 23, 15, 5, 9)},
                                           IsoCase{"2026-12-23 15:05:09", at(2026, 12, 23, 15, 5, 9)},
                                           IsoCase{"2024-02-29 00:00:00", at(2024, 2, 29)},
                                           IsoCase{"0001-01-01T00:00:00", LocalDateTime::earliest()},
                                           IsoCase{"2025-02-29 00:00:00", std::nullopt},
                                           IsoCase{"2026-12-23T24:00:00", std::nullopt},
                                           IsoCase{"2026-12-23T15:05", std::nullopt},
                                           IsoCase{"2026-12-23T15:05:09Z", std::nullopt},
                                           IsoCase{"2026-12-23T15:05:09.5", std::nullopt},
                                           IsoCase{"2026-2-3 01:02:03", std::nullopt},
                                           IsoCase{"2026/12/23 15:05:09", std::nullopt},
                                           IsoCase{"2026-12-23x15:05:09", std::nullopt},
                                           IsoCase{"0000-01-01 00:00:00", std::nullopt},
                                           IsoCase{"+026-12-23 15:05:09", std::nullopt},
                                           IsoCase{"", std::nullopt}));

// The starting moment is two seconds before midnight on the day before a leap day, so small steps
// cross a second, a day and a month boundary.
TEST(LocalDateTimeTest, FieldsDatesAndArithmetic) {
    const LocalDateTime m = at(2024, 2, 28, 23, 59, 58);
    EXPECT_EQ(m.year(), 2024);
    EXPECT_EQ(m.month(), 2);
    EXPECT_EQ(m.day(), 28);
    EXPECT_EQ(m.hour(), 23);
    EXPECT_EQ(m.minute(), 59);
    EXPECT_EQ(m.second(), 58);
    EXPECT_EQ(m.iso(), "2024-02-28 23:59:58");
    // addDays moves the calendar date and keeps the time of day. In 2024 one day on is 29 February
    // and two days on is 1 March.
    EXPECT_EQ(m.addDays(1), at(2024, 2, 29, 23, 59, 58));
    EXPECT_EQ(m.addDays(2), at(2024, 3, 1, 23, 59, 58));
    // 28 February is the 59th day of the year (31 + 28), so going back 59 days lands on 31
    // December of the year before.
    EXPECT_EQ(m.addDays(-59), at(2023, 12, 31, 23, 59, 58));
    // From 23:59:58 two seconds reach midnight exactly, and the carry goes through minute and hour
    // into the date.
    EXPECT_EQ(m.addSeconds(std::chrono::seconds(2)), at(2024, 2, 29, 0, 0, 0));
    EXPECT_LT(m, m.addSeconds(std::chrono::seconds(1)));
    // Calendar dates compare without the time of day: 23:59 one day is before 00:00 the next.
    EXPECT_LT(at(2026, 5, 1, 23, 59, 0).date(), at(2026, 5, 2, 0, 0, 0).date());
    EXPECT_EQ(at(2026, 5, 1, 0, 0, 0).date(), at(2026, 5, 1, 23, 59, 59).date());
    EXPECT_EQ(at(2026, 5, 1).date(), std::chrono::year(2026) / std::chrono::May / 1);
    // A default-constructed value is the earliest moment, not an invalid one, so it compares and
    // formats like any other.
    EXPECT_EQ(LocalDateTime(), at(1, 1, 1));
    EXPECT_LT(LocalDateTime::earliest().date(), at(1, 1, 2).date());
}

// make checks ranges and returns an empty result instead of throwing or normalising; at() in the
// fixture throws on such a result through value(). Years run from 1 to 9999. Time parts left out
// are zero, so the date-only rows test the date alone.
TEST(LocalDateTimeTest, MakeRangeChecks) {
    EXPECT_TRUE(LocalDateTime::make(2024, 2, 29));
    EXPECT_FALSE(LocalDateTime::make(2023, 2, 29));
    // 2100 is divisible by 100 but not by 400, so it has no 29 February, unlike 2000.
    EXPECT_FALSE(LocalDateTime::make(2100, 2, 29));
    EXPECT_FALSE(LocalDateTime::make(0, 1, 1));
    EXPECT_FALSE(LocalDateTime::make(10000, 1, 1));
    EXPECT_FALSE(LocalDateTime::make(2026, 0, 1));
    EXPECT_FALSE(LocalDateTime::make(2026, 13, 1));
    EXPECT_FALSE(LocalDateTime::make(2026, 1, 0));
    EXPECT_FALSE(LocalDateTime::make(2026, 1, 32));
    EXPECT_FALSE(LocalDateTime::make(2026, 1, 1, 24));
    EXPECT_FALSE(LocalDateTime::make(2026, 1, 1, -1));
    EXPECT_FALSE(LocalDateTime::make(2026, 1, 1, 0, 60));
    // Second 60 is refused as well, so a leap second cannot be represented.
    EXPECT_FALSE(LocalDateTime::make(2026, 1, 1, 0, 0, 60));
}

}  // namespace
}  // namespace mewo::platform::testing
