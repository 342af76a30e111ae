/*
 * Tests the clock behind Device::now(): the system's local time by default, or a set time that
 * runs on with a realtime source, either of them moved by shiftClock. ClockTest installs a source
 * that reads its realtime member, so a test lets time pass by adding to that member and then asks
 * for now() again. Tests against the real system clock allow for time passing between two
 * readings.
 */
#include "device_fixture.h"

namespace mewo::platform::testing {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

// A realtime source the test moves by hand, as the headless loop moves simulated time.
class ClockTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The lambda reads the member through this, so a change to realtime counts from the next
        // call on.
        Device::setRealtimeSource([this] { return realtime; });
    }
    // Starting away from zero shows up a clock that uses the reading itself instead of the time
    // since setClock.
    double realtime = 10.0;
};

// Signed: positive when b is later than a.
seconds between(const LocalDateTime& a, const LocalDateTime& b) {
    return std::chrono::duration_cast<seconds>(b.timePoint() - a.timePoint());
}

TEST_F(DeviceTest, DefaultIsTheSystemsLocalTime) {
    EXPECT_FALSE(Device::clockFixed());
    // A reading on either side brackets now(), so the test holds even if the second changes in
    // between.
    const LocalDateTime before = systemLocalNow();
    const LocalDateTime now = Device::now();
    const LocalDateTime after = systemLocalNow();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST_F(ClockTest, FixedClockRunsOnWithRealtime) {
    Device::setClock(at(2026, 12, 23, 23, 59, 0));
    EXPECT_TRUE(Device::clockFixed());
    EXPECT_EQ(Device::now(), at(2026, 12, 23, 23, 59, 0));
    // 59.5 s after 23:59:00 shows as 23:59:59, since part seconds are cut off, not rounded. The
    // next 0.5 s completes the minute and rolls the date over.
    realtime += 59.5;
    EXPECT_EQ(Device::now(), at(2026, 12, 23, 23, 59, 59));
    realtime += 0.5;
    EXPECT_EQ(Device::now(), at(2026, 12, 24, 0, 0, 0));
    EXPECT_GT(Device::now().date(), at(2026, 12, 23, 23, 59, 0).date());
}

TEST_F(ClockTest, StepsThatAddUpToASecondMakeOne) {
    Device::setClock(at(2026, 1, 1));
    // If the sum lands just under 11.0, plainly cutting the elapsed time to whole seconds would
    // give 0, so the clock needs a little tolerance.
    for (int i = 0; i < 60; ++i) realtime += 1.0 / 60.0;  // not exactly 1.0 in binary
    EXPECT_EQ(Device::now(), at(2026, 1, 1, 0, 0, 1));
}

TEST_F(ClockTest, ShiftMovesAFixedClock) {
    Device::setClock(at(2026, 2, 28, 12, 0, 0));
    Device::shiftClock(hours(24));  // clock +1d
    EXPECT_EQ(Device::now(), at(2026, 3, 1, 12, 0, 0));
    Device::shiftClock(hours(2));  // clock +2h
    EXPECT_EQ(Device::now(), at(2026, 3, 1, 14, 0, 0));
    realtime += 30;
    EXPECT_EQ(Device::now(), at(2026, 3, 1, 14, 0, 30));
    Device::shiftClock(hours(-24));
    EXPECT_EQ(Device::now(), at(2026, 2, 28, 14, 0, 30));
    // Setting the clock again drops the shift.
    Device::setClock(at(2030, 6, 1));
    EXPECT_EQ(Device::now(), at(2030, 6, 1));
}

TEST_F(ClockTest, ShiftMovesTheSystemClock) {
    Device::shiftClock(hours(24 * 3));
    // The two arguments are read at slightly different moments and in no fixed order, hence the
    // two seconds of slack either way.
    const seconds ahead = between(systemLocalNow(), Device::now());
    EXPECT_GE(ahead, hours(72) - seconds(2));
    EXPECT_LE(ahead, hours(72) + seconds(2));
    Device::resetClock();
    EXPECT_LE(between(Device::now(), systemLocalNow()), seconds(2));
}

TEST_F(ClockTest, ReplacingTheSourceCarriesTheClockOn) {
    Device::setClock(at(2026, 1, 1));
    realtime += 5.7;
    double other = 100.0;
    // The old source stood at 15.7 and this one starts at 100.0. Only differences within one
    // source count, so the jump must not move the clock.
    Device::setRealtimeSource([&other] { return other; });
    EXPECT_EQ(Device::now(), at(2026, 1, 1, 0, 0, 5));
    other += 0.3;  // with the 0.7 s carried over, the sixth second is complete
    EXPECT_EQ(Device::now(), at(2026, 1, 1, 0, 0, 6));
    // This also drops the lambda that refers to the local variable other before that variable goes
    // out of scope.
    Device::setRealtimeSource(nullptr);  // the default steady clock
    EXPECT_EQ(Device::now(), at(2026, 1, 1, 0, 0, 6));
}

TEST_F(ClockTest, ASourceThatGoesBackHoldsTheClock) {
    Device::setClock(at(2026, 1, 1, 8, 0, 0));
    // The source now reads 5.0, before the 10.0 at which the clock was set; the clock stays at its
    // set time and does not run backwards.
    realtime -= 5;
    EXPECT_EQ(Device::now(), at(2026, 1, 1, 8, 0, 0));
}

TEST_F(ClockTest, ResetGoesBackToTheSystemClock) {
    Device::setClock(at(1999, 1, 1));
    Device::resetClock();
    EXPECT_FALSE(Device::clockFixed());
    EXPECT_LE(between(Device::now(), systemLocalNow()), seconds(2));
}

TEST(ClockArgumentTest, ParsesTheCommandLineForm) {
    EXPECT_EQ(Device::parseClock("2026-12-23 15:05:09"), at(2026, 12, 23, 15, 5, 9));
    EXPECT_EQ(Device::parseClock("2024-02-29 23:59:59"), at(2024, 2, 29, 23, 59, 59));
    // Seconds are required, the date has to exist, and quotes left around the argument are not
    // stripped.
    EXPECT_EQ(Device::parseClock("2026-12-23 15:05"), std::nullopt);
    EXPECT_EQ(Device::parseClock("2026-02-30 10:00:00"), std::nullopt);
    EXPECT_EQ(Device::parseClock("\"2026-12-23 15:05:09\""), std::nullopt);
    EXPECT_EQ(Device::parseClock("tomorrow"), std::nullopt);
    EXPECT_EQ(Device::parseClock(""), std::nullopt);
}

}  // namespace
}  // namespace mewo::platform::testing
