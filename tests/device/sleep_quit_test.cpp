/*
 * Checks the sleep timeout, the quit flag and the full reset, all of them state held by Device
 * across calls. Setters store a value that the getters return, and reset puts the start-up values
 * back.
 */
#include "device_fixture.h"

namespace mewo::platform::testing {
namespace {

TEST_F(DeviceTest, SleepTimeoutIsStored) {
    EXPECT_EQ(Device::sleepTimeout(), SleepTimeout::SystemSetting);
    Device::neverSleep();
    EXPECT_EQ(Device::sleepTimeout(), SleepTimeout::NeverSleep);
    Device::setSleepTimeout(30);
    EXPECT_EQ(Device::sleepTimeout(), 30);
    Device::setSleepTimeout(SleepTimeout::SystemSetting);
    EXPECT_EQ(Device::sleepTimeout(), SleepTimeout::SystemSetting);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(DeviceTest, QuitSetsAFlagAndLogsNothing) {
    EXPECT_FALSE(Device::quitRequested());
    Device::quit();
    EXPECT_TRUE(Device::quitRequested());
    // A repeated quit leaves the flag set; it takes resetQuit to clear it.
    Device::quit();
    EXPECT_TRUE(Device::quitRequested());
    Device::resetQuit();
    EXPECT_FALSE(Device::quitRequested());
    EXPECT_TRUE(logLines().empty());
}

TEST_F(DeviceTest, ResetRestoresStartUpSettings) {
    // Each setting checked below is first moved off its start-up value, since otherwise the checks
    // would pass even if reset did nothing.
    Device::setHeadless(false);
    Device::setReachabilityOverride(Reachability::NotReachable);
    Device::setClock(at(2000, 1, 1));
    Device::neverSleep();
    Device::quit();
    Device::setLocale("ja-JP");
    Device::reset();
    EXPECT_TRUE(Device::headless());
    EXPECT_EQ(Device::reachabilityOverride(), std::nullopt);
    EXPECT_FALSE(Device::clockFixed());
    EXPECT_EQ(Device::sleepTimeout(), SleepTimeout::SystemSetting);
    EXPECT_FALSE(Device::quitRequested());
}

}  // namespace
}  // namespace mewo::platform::testing
