// The network profile: the settings of --ads and the script's `ads` command.
#include <gtest/gtest.h>

#include "platform/ads_sdk/ad_network.h"

namespace mewo::platform {
namespace {

// The whole text of describe() is compared, so the order of the keys and the way numbers are
// printed are checked too. Values of single formats do not appear in it while they equal the whole
// value, which is why the loop reads them directly.
TEST(ads_sdk_profile, DefaultIsAWellBehavedNetwork) {
    AdProfile p;
    EXPECT_EQ(p.describe(),
              "fill=1,latency=0.5,show_fail=0,viewer=watch,length=5,consent=not_required,seed=1");
    for (const auto& f : p.formats) {
        EXPECT_EQ(f.fill, 1);
        EXPECT_EQ(f.latency, 0.5);
    }
}

// The expected text is the full describe() line, so a setting that changes a neighbour by mistake
// fails as well.
struct GoodCase {
    const char* text;
    const char* described;
};

TEST(ads_sdk_profile, SettingsApply) {
    const GoodCase cases[] = {
        {"fill=0.5", "fill=0.5,latency=0.5,show_fail=0,viewer=watch,length=5,consent=not_required,seed=1"},
        {"latency=2", "fill=1,latency=2,show_fail=0,viewer=watch,length=5,consent=not_required,seed=1"},
        {"fill.interstitial=0,latency.app_open=3",
         "fill=1,latency=0.5,fill.interstitial=0,latency.app_open=3,show_fail=0,viewer=watch,length=5,"
         "consent=not_required,seed=1"},
        {"latency.init=0 latency.consent=4",
         "fill=1,latency=0.5,latency.init=0,latency.consent=4,show_fail=0,viewer=watch,length=5,"
         "consent=not_required,seed=1"},
        {"show_fail=1 viewer=close",
         "fill=1,latency=0.5,show_fail=1,viewer=close,length=5,consent=not_required,seed=1"},
        {"length=2.5,consent=required,seed=42,viewer=click",
         "fill=1,latency=0.5,show_fail=0,viewer=click,length=2.5,consent=required,seed=42"},
        {"consent=required,consent=not_required",
         "fill=1,latency=0.5,show_fail=0,viewer=watch,length=5,consent=not_required,seed=1"},
    };
    for (const auto& c : cases) {
        // A new profile for each case, because parse() changes only the keys it is given and would
        // carry the earlier cases' values along.
        AdProfile p;
        auto error = AdProfile::parse(c.text, p);
        EXPECT_FALSE(error) << c.text << ": " << error.value_or("");
        EXPECT_EQ(p.describe(), c.described) << c.text;
    }
}

TEST(ads_sdk_profile, WholeLatencyCoversEveryFormatInitialisationAndConsent) {
    AdProfile p;
    ASSERT_FALSE(AdProfile::parse("latency=3", p));
    for (const auto& f : p.formats) EXPECT_EQ(f.latency, 3);
    EXPECT_EQ(p.initLatency, 3);
    EXPECT_EQ(p.consentLatency, 3);
    // This second parse works on the profile the first one filled. Only the rewarded fill drops to
    // 0.25, and interstitial keeps the default 1. Both fractions are exact in binary, so plain
    // equality is enough.
    ASSERT_FALSE(AdProfile::parse("fill.rewarded=0.25", p));
    EXPECT_EQ(p.format(AdFormat::Rewarded).fill, 0.25);
    EXPECT_EQ(p.format(AdFormat::Interstitial).fill, 1);
}

// The error is compared as a whole, so rewording a message in the parser means changing it here
// too.
struct BadCase {
    const char* text;
    const char* error;
};

// The values nan and inf are here because they can be read as numbers yet must be refused. Since
// nan compares false with both bounds, a check made only of v < 0 || v > 1 would let it through.
TEST(ads_sdk_profile, BadSettingsAreRefusedWithTheReasonAndChangeNothing) {
    const BadCase cases[] = {
        {"fill=2", "ads setting fill takes a number from 0 to 1, not \"2\""},
        {"fill=abc", "ads setting fill takes a number from 0 to 1, not \"abc\""},
        {"fill=nan", "ads setting fill takes a number from 0 to 1, not \"nan\""},
        {"show_fail=-0.1", "ads setting show_fail takes a number from 0 to 1, not \"-0.1\""},
        {"latency=-1", "ads setting latency takes a number of seconds, not \"-1\""},
        {"latency=inf", "ads setting latency takes a number of seconds, not \"inf\""},
        {"length=0", "ads setting length takes a number of seconds above 0, not \"0\""},
        {"viewer=skip", "ads setting viewer takes watch, close or click, not \"skip\""},
        {"consent=maybe", "ads setting consent takes required or not_required, not \"maybe\""},
        {"seed=-3", "ads setting seed takes a whole number, not \"-3\""},
        {"seed=1.5", "ads setting seed takes a whole number, not \"1.5\""},
        {"volume=1",
         "unknown ads setting \"volume\" (keys: fill, latency, show_fail, viewer, length, consent, seed)"},
        {"fill", "ads setting \"fill\" is not of the form key=value"},
        {"=1", "ads setting \"=1\" is not of the form key=value"},
        {"fill.video=1",
         "ads setting fill.video: unknown format \"video\" (banner, interstitial, rewarded, "
         "rewarded_interstitial, "
         "app_open)"},
        {"show_fail.banner=1", "ads setting show_fail cannot be given per format"},
        {"",
         "no ads settings given (key=value,...; keys: fill, latency, show_fail, viewer, length, consent, "
         "seed)"},
        {"fill=0.2,viewer=nope", "ads setting viewer takes watch, close or click, not \"nope\""},
    };
    for (const auto& c : cases) {
        AdProfile p;
        // The last case shows why this copy is kept: in "fill=0.2,viewer=nope" the first setting
        // is valid, yet the profile must still say fill=1. The parser may not leave a half-applied
        // list behind.
        const std::string before = p.describe();
        auto error = AdProfile::parse(c.text, p);
        // An assertion that ends the test, because the next line dereferences the optional, which
        // is undefined when it is empty.
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(*error, c.error) << c.text;
        EXPECT_EQ(p.describe(), before) << c.text;
    }
}

}  // namespace
}  // namespace mewo::platform
