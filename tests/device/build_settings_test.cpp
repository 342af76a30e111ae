/*
 * Checks the constants in namespace build and that Device hands out the same values. The store
 * address is taken apart as details URL, "?id=" and an id. Literal defaults are compared only when
 * MEWO_DEVICE_DEFAULT_SETTINGS is nonzero, so the other checks have to hold for a build configured
 * with different values.
 */
#include "platform/device/build_settings.h"

#include <regex>

#include "device_fixture.h"
#include "escape_probe.h"

namespace mewo::platform::testing {
namespace {

TEST(BuildSettingsTest, PresentAndWellFormed) {
    EXPECT_STRNE(build::packageIdentifier, "");
    EXPECT_TRUE(std::regex_match(build::version, std::regex(R"(\d+\.\d+\.\d+.*)"))) << build::version;
    EXPECT_TRUE(Device::isOpenableURL(build::privacyPolicyUrl)) << build::privacyPolicyUrl;
    EXPECT_TRUE(Device::isOpenableURL(build::storeDetailsUrl)) << build::storeDetailsUrl;
    EXPECT_EQ(Device::packageIdentifier(), build::packageIdentifier);
    EXPECT_EQ(Device::version(), build::version);
    EXPECT_EQ(Device::privacyPolicyAddress(), build::privacyPolicyUrl);
}

TEST(BuildSettingsTest, StoreAddressIsDetailsPageWithId) {
    const std::string address = Device::storeDetailsAddress();
    const std::string prefix = std::string(build::storeDetailsUrl) + "?id=";
    // rfind with position 0 can match only at the start, so 0 means the address begins with
    // prefix. It is an ASSERT because the substr below relies on that.
    ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;
    EXPECT_TRUE(std::regex_match(address.substr(prefix.size()), std::regex("[A-Za-z0-9._~%-]+"))) << address;
    EXPECT_TRUE(Device::isOpenableURL(address));
}

TEST(BuildSettingsTest, DefaultValues) {
    if (!MEWO_DEVICE_DEFAULT_SETTINGS) GTEST_SKIP() << "configured with other build settings";
    EXPECT_STREQ(build::packageIdentifier, "com.mewo.housecat");
    EXPECT_STREQ(build::privacyPolicyUrl, "https://mewo.example/privacy");
    EXPECT_STREQ(build::storeDetailsUrl, "https://store.mewo.example/apps/details");
    EXPECT_STREQ(build::version, "0.1.0");
    EXPECT_EQ(Device::storeDetailsAddress(), "https://store.mewo.example/apps/details?id=com.mewo.housecat");
}

// The probe went through the same escaping as build_settings.h (tests/device/CMakeLists.txt).
TEST(BuildSettingsTest, ValuesAreEscapedAsStringLiterals) {
    // The control characters are joined on separately because a hex escape swallows the hex digits
    // that follow it: "\x017" would be one character, not \x01 and a 7.
    const std::string expected =
        std::string("quote\" back\\slash semi;colon dollar$ at@sign tab\t nl\n cr\r soh") + '\x01' + "7 del" +
        '\x7f' + " end";
    EXPECT_EQ(std::string(kEscapeProbe), expected);
}

}  // namespace
}  // namespace mewo::platform::testing
