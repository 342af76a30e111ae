// Headless runs of the start-up scene through the app, as `mewo --headless` does them: the shipped
// assets, with the ad objects of fixtures/shipped_scene0_ads.json added to scene 0 when the shipped
// scene does not hold an ad manager yet, and a bare main menu after it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ads/AdmobAdsManager.h"
#include "app/app.h"
#include "platform/core/engine_internal.h"
#include "platform/device/device.h"
#include "platform/store/store.h"

namespace mewo::testing {
namespace {

namespace fs = std::filesystem;
using namespace mewo::platform;

// Runs the whole app without a window on a private copy of the assets and checks how the ad
// manager starts in scene 0, online and offline. SetUp() builds the asset tree in a temporary
// directory, start() launches the app on it, and run() steps it by simulated seconds. The results
// are read from the global log, mostly as an ordered list of start-up lines, and from the live
// engine. The log is cleared only in SetUp(), so lists and counts taken later in a test include
// everything before them.
Json readJson(const fs::path& p) {
    std::ifstream in(p);
    // The last two arguments make malformed text throw and let comments in the JSON be skipped.
    return Json::parse(in, nullptr, true, true);
}

// Searches depth first through nested children, since the manager may sit below another object.
// Objects with neither key are passed over, and the first match ends the search.
bool holdsAdManager(const Json& objects) {
    for (const auto& o : objects) {
        if (o.contains("components"))
            for (const auto& c : o["components"])
                if (c.value("type", "") == "AdmobAdsManager") return true;
        if (o.contains("children") && holdsAdManager(o["children"])) return true;
    }
    return false;
}

class ads_scene0 : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        // mkdtemp() overwrites the six X characters in place, so it needs a writable string, which
        // afterwards holds the real directory name.
        std::string tmpl = (fs::temp_directory_path() / "mewo-ads-scene0-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        root_ = tmpl;
        // The shipped assets, with the ad objects in scene 0.
        const fs::path shipped = fs::path(MEWO_SOURCE_DIR) / "assets";
        // Works on a copy, because both scene files are rewritten below and the source tree has to
        // stay as it is.
        fs::copy(shipped, root_ / "assets", fs::copy_options::recursive);
        Json scene0 = readJson(shipped / "scenes" / "scene0.json");
        // The fixture objects are added only when the scene has no manager, as a second one would
        // compete for AdmobAdsManager::Instance.
        if (!holdsAdManager(scene0["objects"])) {
            const Json ads = readJson(fs::path(MEWO_SOURCE_DIR) / "tests" / "ads" / "fixtures" /
                                      "shipped_scene0_ads.json");
            for (const auto& o : ads["objects"]) scene0["objects"].push_back(o);
        }
        std::ofstream(root_ / "assets" / "scenes" / "scene0.json") << scene0.dump(2);
        // Past the gate only the ad manager matters here: a bare main menu keeps these runs about
        // the start-up scene, whatever the menu holds.
        std::ofstream(root_ / "assets" / "scenes" / "scene1.json")
            << R"({"name": "MainMenu", "objects": []})";
    }
    void TearDown() override {
        // The app has its data and assets under root_, so it is shut down and released before the
        // directory is removed. The pointer is null when SetUp() failed or no test step called
        // start().
        if (app_) app_->shutdown();
        app_.reset();
        Device::reset();
        // With an error code remove_all() reports failure instead of throwing, so a failed cleanup
        // does not fail the test.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Starts the app but runs no frame. The privacy flag is written after start() and before the
    // first step(), the only gap in which the gate can still pick it up.
    void start(const char* network, bool privacyAccepted) {
        app::Options o;
        o.headless = true;
        o.network = network;
        o.dataDir = (root_ / "data").string();
        o.assetsDir = root_ / "assets";
        app_ = std::make_unique<app::App>(o);
        app_->start();
        if (privacyAccepted) {
            // As after an earlier run; the gate reads it when it starts, on the first frame.
            Store::SetInt("PrivacyAccepted", 1);
        }
    }
    void run(double seconds) {
        // Rounds to the nearest frame count, because the division can land just below a whole
        // number and plain truncation would then lose a frame.
        const long n = std::lround(seconds / app_->dt());
        for (long i = 0; i < n; ++i) app_->step();
    }
    // Returns, in log order, each line that begins with one of the given texts, with its level in
    // front. The match is by prefix, so "SDK_Intialized" also picks up "SDK_Intialized + Second"
    // and "SDK_Intialized with Ads". The break keeps a line that fits two texts from being listed
    // twice.
    static std::vector<std::string> lines(const std::vector<std::string>& texts) {
        std::vector<std::string> out;
        for (const auto& l : Log::lines())
            for (const auto& t : texts)
                if (l.text.rfind(t, 0) == 0) {
                    out.push_back(Log::format(l));
                    break;
                }
        return out;
    }
    // Unlike lines(), this compares the whole text, so a longer line with the same beginning is
    // not counted.
    static int count(const std::string& text) {
        int n = 0;
        for (const auto& l : Log::lines())
            if (l.text == text) ++n;
        return n;
    }

    fs::path root_;
    std::unique_ptr<app::App> app_;
};

// Prefixes for lines(). They have to match the logged text letter for letter, including the space
// at the end of "Intilize Call ".
const std::vector<std::string> kStartupLines = {"SDK_Intialized",           "Load All Ads",
                                                "Intilize Call ",           "No internet",
                                                "Loading the rewarded ad.", "Loading the interstitial ad.",
                                                "Loading app open ad."};

TEST_F(ads_scene0, OnlineTheManagerStartsUpAndLoadsEveryFormat) {
    start("online", false);
    // 30 s go past the retry check at 20 s, so the run also shows that the check stays quiet in
    // scene 0.
    run(30);
    EXPECT_EQ(Engine::get().activeSceneIndex(), 0) << "the privacy panel waits for the player";
    EXPECT_EQ(
        lines(kStartupLines),
        (std::vector<std::string>{"[info] Loading the rewarded ad.", "[error] SDK_Intialized",
                                  "[error] SDK_Intialized + Second", "[error] Load All Ads",
                                  "[info] Loading app open ad.", "[info] Loading the interstitial ad."}));
    ASSERT_TRUE(AdmobAdsManager::Instance);
    AdmobAdsManager& m = *AdmobAdsManager::Instance;
    EXPECT_TRUE(m.isTest);
    EXPECT_TRUE(m.Interstitial && m.rewardedAd && m._appOpenAd && m.AdaptiveBanner && m.MediumBanner);
    EXPECT_TRUE(m.Loading && m.image);
    EXPECT_EQ(m.gameObject().owner(), Owner::Persistent);
    EXPECT_EQ(count("SDK_Intialized with Ads"), 0) << "the retry check does nothing in scene 0";
    // The manager logs several normal milestones at error level, so the test cannot ask for a log
    // without errors. It accepts an error only if it begins with one of the known start-up texts.
    for (const auto& l : Log::lines())
        EXPECT_TRUE(l.level != LogLevel::Error ||
                    kStartupLines.end() !=
                        std::find_if(kStartupLines.begin(), kStartupLines.end(),
                                     [&](const std::string& t) { return l.text.rfind(t, 0) == 0; }))
            << Log::format(l);
}

TEST_F(ads_scene0, OfflineTheSdkIsRetriedEveryFiveSecondsOnceTheGateHasMovedOn) {
    start("offline", true);
    // The gate needs 4 s, so at 5 s the main menu is loaded and the first retry check is still 15
    // s away.
    run(5);
    ASSERT_EQ(Engine::get().activeSceneIndex(), 1) << "the gate loads the main menu after 4 s";
    ASSERT_TRUE(AdmobAdsManager::Instance) << "the manager came along";
    // The pointer is used again near the end, which is fine because the panel outlives the scene
    // change and no other scene is loaded after it.
    GameObject* panel = Engine::get().findById("nointernet");
    ASSERT_TRUE(panel) << "the no-internet panel came along";
    EXPECT_TRUE(panel->activeSelf());
    // Brings the clock to 31 s, so exactly three retries have happened, each one logged and none
    // followed by a load.
    run(26);  // checks at 20, 25 and 30 s
    EXPECT_EQ(lines(kStartupLines),
              (std::vector<std::string>{"[info] Intilize Call ", "[info] Intilize Call ",
                                        "[info] Intilize Call "}));

    // Replaces the "offline" setting given at launch. The clock stands at 31 s, so the next two
    // runs of 5 s end at 36 s and 41 s, one retry check in each.
    Device::setReachabilityOverride(Reachability::ViaLocalNetwork);
    run(5);  // the check at 35 s initialises again, and that completion finds the network
    run(5);  // the check at 40 s finds the SDK up
    EXPECT_EQ(
        lines(kStartupLines),
        (std::vector<std::string>{"[info] Intilize Call ", "[info] Intilize Call ", "[info] Intilize Call ",
                                  "[info] Intilize Call ", "[error] SDK_Intialized + Second",
                                  "[error] Load All Ads", "[info] Loading app open ad.",
                                  "[info] Loading the interstitial ad.", "[info] SDK_Intialized with Ads"}));
    EXPECT_FALSE(panel->activeSelf());
    // Four more check times pass without another attempt, so the schedule ended once the SDK was
    // found running.
    run(20);
    EXPECT_EQ(count("Intilize Call "), 4);
}

}  // namespace
}  // namespace mewo::testing
