// The daily reward: one claim per calendar day, the cycle and its payments, the stored claim time.
#include <fmt/format.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "menu_fixture.h"
#include "platform/core/engine_internal.h"
#include "support/child.h"

namespace mewo::testing {
namespace {

// Plays the daily reward panel against a controlled clock and two stored values, CurrentDay and
// LastClaimDate, and compares the panel, the store and the flushed values after a claim. The panel
// works out its state when it starts, so stored values, locale and scene data are set before
// start(), and a moved clock is followed by restartMenu(). Loops that need a clean case empty the
// store and reset the engine before calling start() again. Unless a test sets the clock, it stands
// at 10:00 AM on 23 December 2026.
struct menu_dailyreward : MenuTest {
    // The panel starts again with the menu (as when the player comes back to it).
    void restartMenu() {
        // The frames after the load let the scene change and the panel start up before a test
        // reads it.
        Scenes::Load(1);
        frames(3);
    }
    bool claimable() { return daily().getButton->interactable; }
    // "1 2" for days 1 and 2 marked claimed; every item shows exactly one of its two texts.
    std::string claimedDays() {
        std::string out;
        for (int d = 1; d <= 5; ++d) {
            const std::string day = "day" + std::to_string(d);
            EXPECT_NE(shown(day + "claim"), shown(day + "claimed")) << day;
            if (shown(day + "claimed")) out += (out.empty() ? "" : " ") + std::to_string(d);
        }
        return out;
    }
    // The highlighted day, 0 for none.
    int highlighted() {
        // Stops at day 4 because day 5 has no highlight, so 0 means either that nothing can be
        // claimed or that day 5 is next.
        int found = 0;
        for (int d = 1; d <= 4; ++d)
            if (shown("day" + std::to_string(d) + "glow")) {
                EXPECT_EQ(found, 0) << "two highlights";
                found = d;
            }
        return found;
    }
    // Presses the claim button the way a player does (guarded, as every button press is).
    void claim() { obj("claim").GetComponent<Button>()->Click(); }
};

TEST_F(menu_dailyreward, AFreshInstallPaysFiftyAndStoresDayOne) {
    start();
    EXPECT_TRUE(claimable());
    EXPECT_EQ(claimedDays(), "");
    EXPECT_EQ(highlighted(), 1);
    EXPECT_FALSE(shown("info"));

    const int clicksBefore = clicks();
    claim();
    EXPECT_EQ(Store::GetInt("Coins"), 50);
    EXPECT_EQ(text("menucoins"), "50");
    EXPECT_EQ(Store::GetInt("CurrentDay"), 1);
    EXPECT_EQ(Store::GetString("LastClaimDate"), "12/23/2026 10:00:00 AM");
    EXPECT_EQ(flushed("CurrentDay"), "1");
    EXPECT_EQ(flushed("LastClaimDate"), "12/23/2026 10:00:00 AM");
    EXPECT_EQ(flushed("Coins"), "50");
    EXPECT_TRUE(shown("info"));
    EXPECT_EQ(text("infotext"), "50 coins");
    EXPECT_EQ(obj("infoicon").GetComponent<Image>()->sprite, "coins_small");
    EXPECT_EQ(clicks() - clicksBefore, 1);
    EXPECT_FALSE(claimable());
    EXPECT_EQ(claimedDays(), "1");
    EXPECT_EQ(highlighted(), 0);

    // Pressed again the same day: nothing at all.
    const int clicksAfter = clicks();
    // Calls the handler directly instead of going through the disabled button, so it is the
    // handler's own same-day check that is tested.
    daily().OnGetButtonPressed();
    EXPECT_EQ(Store::GetInt("Coins"), 50);
    EXPECT_EQ(Store::GetInt("CurrentDay"), 1);
    EXPECT_EQ(clicks(), clicksAfter);
}

TEST_F(menu_dailyreward, TheCyclePaysItsFixedAmountsAndStartsAgain) {
    struct Day {
        const char* clock;
        int day;
        int paid;
        const char* information;
    };
    // Consecutive dates with uneven gaps: the second claim comes 23 hours after the first and the
    // fourth one minute after the third, yet each counts as a new day. The sixth wraps from day 5
    // back to day 1.
    const Day days[] = {
        {"2026-12-23 10:00:00", 1, 50, "50 coins"},   {"2026-12-24 09:00:00", 2, 0, "A surprise"},
        {"2026-12-25 23:59:00", 3, 150, "150 coins"}, {"2026-12-26 00:00:00", 4, 0, "Another surprise"},
        {"2026-12-27 12:00:00", 5, 200, "200 coins"}, {"2026-12-28 08:00:00", 1, 50, "50 coins"},
    };
    start();
    int specials = 0;
    for (const Day& d : days) {
        SCOPED_TRACE(d.clock);
        setClock(d.clock);
        restartMenu();
        ASSERT_TRUE(claimable());
        const int coinsBefore = Store::GetInt("Coins");
        claim();
        EXPECT_EQ(Store::GetInt("Coins") - coinsBefore, d.paid);
        EXPECT_EQ(Store::GetInt("CurrentDay"), d.day);
        EXPECT_EQ(flushed("CurrentDay"), std::to_string(d.day));
        EXPECT_EQ(text("infotext"), d.information);
        if (d.paid == 0) ++specials;
        // The log is not cleared between days, so the count runs on: 1 after day 2 and 2 after day
        // 4.
        EXPECT_EQ(infos("Special Reward"), specials);
        EXPECT_FALSE(claimable());
    }
    // 50 + 0 + 150 + 0 + 200 from the full cycle, and 50 from the first day of the next.
    EXPECT_EQ(Store::GetInt("Coins"), 450);
}

TEST_F(menu_dailyreward, ASpecialDayStoresTheClaimButLeavesTheCoins) {
    Store::SetInt("Coins", 120);
    Store::SetInt("CurrentDay", 1);
    // Fourteen hours before the clock's time but on the previous date, so day 2 can be claimed.
    Store::SetString("LastClaimDate", "12/22/2026 8:00:00 PM");
    start();
    claim();
    EXPECT_EQ(infos("Special Reward"), 1);
    EXPECT_EQ(Store::GetInt("Coins"), 120);
    EXPECT_EQ(flushed("CurrentDay"), "2");
    EXPECT_EQ(flushed("LastClaimDate"), "12/23/2026 10:00:00 AM");
    EXPECT_TRUE(shown("info"));
    EXPECT_EQ(text("infotext"), "A surprise");
    EXPECT_EQ(obj("infoicon").GetComponent<Image>()->sprite, "gift");
    EXPECT_EQ(claimedDays(), "1 2");
}

TEST_F(menu_dailyreward, TheAuthoredListOnlyMarksSpecialDaysTheAmountsAreFixed) {
    // Must be changed before start() loads the menu. The amounts differ from the fixed ones on
    // purpose: day 1 still pays 50 rather than 10, and day 5 pays 200 rather than 999.
    component("daily", "dailyreward")["dailyCoins"] = Json::array({10, 100, 150, 0, 999});
    start();
    const int expected[] = {50, 0, 150, 0, 200};
    // Running totals of the log line. Day 2 pays nothing but is listed with 100, so it logs
    // nothing; day 4 is listed with 0 and adds the one entry.
    const int specialsSoFar[] = {0, 0, 0, 1, 1};
    for (int d = 0; d < 5; ++d) {
        SCOPED_TRACE(d + 1);
        setClock(fmt::format("2027-01-{:02} 10:00:00", d + 1).c_str());
        restartMenu();
        const int before = Store::GetInt("Coins");
        claim();
        EXPECT_EQ(Store::GetInt("Coins") - before, expected[d]);
        EXPECT_EQ(infos("Special Reward"), specialsSoFar[d]);
    }
}

TEST_F(menu_dailyreward, AWeekAwayPaysTheNextDayOfTheCycle) {
    start();
    claim();  // day 1, 2026-12-23
    setClock("2026-12-24 10:00:00");
    restartMenu();
    claim();  // day 2
    // Seven days after the last claim. The missed days neither reset the cycle nor advance it, so
    // day 3 is next and the total becomes 50 + 0 + 150 = 200.
    setClock("2026-12-31 18:00:00");
    restartMenu();
    EXPECT_EQ(highlighted(), 3);
    claim();
    EXPECT_EQ(Store::GetInt("CurrentDay"), 3);
    EXPECT_EQ(Store::GetInt("Coins"), 200);
}

TEST_F(menu_dailyreward, TheButtonFollowsTheCalendarDateOfTheClock) {
    Store::SetInt("CurrentDay", 1);
    Store::SetString("LastClaimDate", "12/23/2026 11:30:00 PM");
    struct Case {
        const char* clock;
        bool claimable;
    };
    // The last claim was at 11:30 PM on the 23rd, so midnight half an hour later already allows
    // another. A clock set back to an earlier date does not, and 24 December 2025 shows that the
    // year counts as well as the day and month.
    const Case cases[] = {
        {"2026-12-23 23:59:59", false}, {"2026-12-23 00:00:00", false}, {"2026-12-20 12:00:00", false},
        {"2025-12-24 12:00:00", false}, {"2026-12-24 00:00:00", true},  {"2027-01-01 00:00:01", true},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        setClock(c.clock);
        restartMenu();
        // Nothing is claimed in this loop, so every case starts from the same stored day 1 and
        // claim time.
        EXPECT_EQ(claimable(), c.claimable);
        EXPECT_EQ(highlighted(), c.claimable ? 2 : 0);
        EXPECT_EQ(claimedDays(), "1");
        if (!c.claimable) {
            const int clicksBefore = clicks();
            daily().OnGetButtonPressed();
            EXPECT_EQ(Store::GetInt("CurrentDay"), 1);
            EXPECT_EQ(Store::GetString("LastClaimDate"), "12/23/2026 11:30:00 PM");
            EXPECT_EQ(clicks(), clicksBefore);
        }
    }
}

TEST_F(menu_dailyreward, MidnightEnablesTheButtonOnlyWhenThePanelStartsAgain) {
    setClock("2026-12-23 23:59:30");
    start();
    claim();
    EXPECT_FALSE(claimable());
    // Takes the clock from 23:59:30 to 00:00:30 with the panel left open. The button's state is
    // not worked out again while it runs.
    seconds(60);  // past midnight
    EXPECT_EQ(Device::now().day(), 24);
    EXPECT_FALSE(claimable());
    restartMenu();
    EXPECT_TRUE(claimable());
}

TEST_F(menu_dailyreward, StoredDayOutsideTheCycleStartsItAgain) {
    struct Case {
        int stored;
        int day;
        int paid;
    };
    // A stored 4 leads on to day 5. A finished cycle (5) and values that no cycle contains (9 and
    // -3) all lead to day 1.
    for (const Case c : {Case{4, 5, 200}, Case{5, 1, 50}, Case{9, 1, 50}, Case{-3, 1, 50}}) {
        SCOPED_TRACE(c.stored);
        Store::DeleteAll();
        Store::SetInt("CurrentDay", c.stored);
        Store::SetString("LastClaimDate", "12/1/2026 10:00:00 AM");
        // Drops the previous case's scene, so that start() builds a panel from the values just
        // stored.
        Engine::reset();
        start();
        claim();
        EXPECT_EQ(Store::GetInt("CurrentDay"), c.day);
        EXPECT_EQ(Store::GetInt("Coins"), c.paid);
    }
}

TEST_F(menu_dailyreward, TheRowShowsTheRunningCycleAndTheDayTheButtonWillPay) {
    struct Case {
        int currentDay;
        const char* lastClaim;  // "" for never
        const char* claimed;
        int highlight;
    };
    // Last claims on the 23rd are today's and those on the 22nd yesterday's. A full row stays
    // marked for the rest of the day on which day 5 was claimed and empties on the next date.
    const Case cases[] = {
        {0, "", "", 1},
        {2, "12/23/2026 8:00:00 AM", "1 2", 0},
        {2, "12/22/2026 8:00:00 AM", "1 2", 3},
        {5, "12/23/2026 8:00:00 AM", "1 2 3 4 5", 0},
        // A finished cycle: the next claim starts a fresh row.
        {5, "12/22/2026 8:00:00 AM", "", 1},
        // Day 5 has no highlight of its own.
        {4, "12/22/2026 8:00:00 AM", "1 2 3 4", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("day {} last {}", c.currentDay, c.lastClaim));
        Store::DeleteAll();
        Store::SetInt("CurrentDay", c.currentDay);
        // For a player who has never claimed, the key is left absent instead of being stored as an
        // empty text.
        if (*c.lastClaim) Store::SetString("LastClaimDate", c.lastClaim);
        Engine::reset();
        start();
        EXPECT_EQ(claimedDays(), c.claimed);
        EXPECT_EQ(highlighted(), c.highlight);
    }
}

TEST_F(menu_dailyreward, TheClaimTimeIsReadInTheFormsItMayHaveBeenWrittenIn) {
    struct Case {
        const char* stored;
        bool claimable;
        int warnings;
    };
    // The readable dates are today's or yesterday's, so a date read wrongly would show in the
    // button. In 22/12/2026 the 22 cannot be a month, which leaves the day-first reading;
    // 13/45/2026 fits neither order.
    const Case cases[] = {
        {"12/23/2026 9:15:00 AM", false, 0},  // the device's locale (en-US)
        {"2026-12-23 09:15:00", false, 0},    // ISO 8601
        {"2026-12-23T09:15:00", false, 0},    // ISO 8601 with its 'T'
        {"23.12.2026 09:15:00", false, 0},    // written before the locale changed from de-DE
        {"2026/12/22 9:15:00", true, 0},      // ja-JP, yesterday
        {"22/12/2026 21:15:00", true, 0},     // en-GB and fr-FR, yesterday
        {"last tuesday", true, 1},            // unreadable: claimable, one warning
        {"13/45/2026 9:15:00 AM", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Store::DeleteAll();
        // Cleared for each case, because the warnings are counted from the log.
        Log::clear();
        Store::SetInt("CurrentDay", 3);
        Store::SetString("LastClaimDate", c.stored);
        Engine::reset();
        start();
        EXPECT_EQ(claimable(), c.claimable);
        EXPECT_EQ(warnings("Daily reward: cannot read the last claim time"), c.warnings);
        EXPECT_EQ(logCount(LogLevel::Warning, ""), c.warnings);
        if (c.claimable) {
            claim();
            EXPECT_EQ(Store::GetInt("CurrentDay"), 4);  // the day of the cycle is kept
            // Whatever form the old time was in, the claim replaces it with the form of the
            // device's current locale.
            EXPECT_EQ(Store::GetString("LastClaimDate"), "12/23/2026 10:00:00 AM");
        }
    }
}

TEST_F(menu_dailyreward, TheClaimTimeIsWrittenInTheDevicesLocale) {
    struct Case {
        const char* locale;
        const char* written;
    };
    for (const Case c : {Case{"en-US", "12/23/2026 10:00:00 AM"}, Case{"de-DE", "23.12.2026 10:00:00"},
                         Case{"ja-JP", "2026/12/23 10:00:00"}, Case{"en-GB", "23/12/2026 10:00:00"}}) {
        SCOPED_TRACE(c.locale);
        Store::DeleteAll();
        Device::setLocale(c.locale);
        Engine::reset();
        start();
        claim();
        EXPECT_EQ(Store::GetString("LastClaimDate"), c.written);
        // Reads back the text just written. If the panel could not parse its own locale's form,
        // the button would be enabled again on the same day and a warning logged.
        restartMenu();
        EXPECT_FALSE(claimable());
        EXPECT_EQ(warnings("Daily reward"), 0);
    }
}

TEST_F(menu_dailyreward, APanelMissingTheDaysItemPaysNothingAndRecordsNothing) {
    Json& data = component("daily", "dailyreward");
    // Only days 1 and 2 keep an item, while the stored day 2 makes day 3 the next to be claimed.
    data["rewardItems"] = Json::array({"#day1/dailyrewarditem", "#day2/dailyrewarditem"});
    Store::SetInt("CurrentDay", 2);
    Store::SetString("LastClaimDate", "12/22/2026 10:00:00 AM");
    Store::SetInt("Coins", 10);
    start();
    ASSERT_TRUE(claimable());
    claim();
    EXPECT_EQ(errors("dailyreward.OnGetButtonPressed: rewardItems has no entry for day 3"), 1);
    EXPECT_EQ(Store::GetInt("Coins"), 10);
    EXPECT_EQ(Store::GetInt("CurrentDay"), 2);
    // The panel's own copy of the day must stay put too, or a later claim would skip day 3.
    EXPECT_EQ(daily().currentDay, 2);
    EXPECT_EQ(Store::GetString("LastClaimDate"), "12/22/2026 10:00:00 AM");
    EXPECT_TRUE(claimable());
}

// A disk that fills during a claim: the coins, the day and the claim time reach the file together or
// not at all, so a claim is never paid without being recorded (and then claimable again). The file
// size limit leaves the write-ahead log room for one more page, which holds the whole claim as one
// transaction but only the first of its writes made one by one.
TEST_F(menu_dailyreward, AClaimCutByAFullDiskIsStoredWholeOrNotAtAll) {
    start();
    // Written before the child starts, so the log file already exists to be measured and 100 is
    // the balance to fall back on if the claim is lost.
    Store::SetInt("Coins", 100);
    const fs::path wal = fs::path(Store::filePath().string() + "-wal");
    // A separate process, because the file size limit and the ignored signal would otherwise stay
    // in force for the rest of the test run.
    ChildResult child = inChild([&] {
        Checks check;
        ::signal(SIGXFSZ, SIG_IGN);
        struct stat st {};
        check(::stat(wal.c_str(), &st) == 0, "the store has its write-ahead log");
        // Measured from the log's present size, so nothing may be written between the stat and the
        // claim. With SIGXFSZ ignored, a write past the limit returns an error instead of ending
        // the process.
        rlimit limit{static_cast<rlim_t>(st.st_size + 4096 + 24), RLIM_INFINITY};
        check(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "setrlimit");
        claim();
        // This is the value in the running game, which must show the payment whether or not it
        // reached the disk.
        check(Store::GetInt("Coins") == 150, "the claim pays in play");
        return check.failures;  // _exit: nothing more reaches the file
    });
    ASSERT_EQ(child.report, "");
    // The child wrote from its own process, so the store is reopened here to read what the file
    // really holds.
    Store::close();
    ASSERT_TRUE(Store::open(dir / "data"));
    const bool paid = Store::GetInt("Coins") == 150;
    const bool dayKept = Store::GetInt("CurrentDay") == 1;
    const bool timeKept = Store::GetString("LastClaimDate") == "12/23/2026 10:00:00 AM";
    // Coins at 150 with the day or the claim time missing fails here, as does a recorded day or
    // time without the payment.
    EXPECT_TRUE((paid && dayKept && timeKept) ||
                (!paid && !Store::HasKey("CurrentDay") && !Store::HasKey("LastClaimDate")))
        << "coins " << Store::GetInt("Coins") << ", day " << Store::GetInt("CurrentDay") << ", claim time \""
        << Store::GetString("LastClaimDate") << "\"";
    // The check above accepts any unpaid balance, so this one pins it to the original 100.
    EXPECT_EQ(Store::GetInt("Coins"), paid ? 150 : 100);
}

}  // namespace
}  // namespace mewo::testing
