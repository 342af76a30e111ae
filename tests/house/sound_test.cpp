// What the house sounds like, played through the shipped scenes: every event plays its own sound
// (counted by clip), and what the mixer sends out over a scripted visit is never silent and never
// clipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/script.h"
#include "platform/audio/audio.h"
#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"
#include "platform/device/device.h"
#include "platform/store/store.h"
#include "quests/Mewo_questmanager.h"
#include "support/scratch.h"

namespace mewo::testing {
namespace {

using namespace mewo::platform;
namespace fs = std::filesystem;

struct house_sound : ::testing::Test, Scratch {
    app::App game{app::Options{}};
    // When set, every step also mixes that step's worth of output, as the sound card would.
    bool mixing = false;
    std::vector<float> block;

    void SetUp() override {
        openShipped("house-sound");
        ASSERT_FALSE(HasFatalFailure());
    }
    void TearDown() override { closeScratch(); }
    static Mixer& mixer() { return Engine::get().service<Mixer>(); }

    // Runs script text from where the game is; fails the test on a failed line.
    void run(const std::string& text) {
        std::string error;
        auto script = app::Script::parse(text, "sound.script", &error);
        ASSERT_TRUE(script) << error;
        app::ScriptPlayer player(game, std::move(*script));
        player.afterStep = [this] { mixStep(); };
        const int status = player.run(-1);
        std::string errors;
        for (const LogLine& l : Log::lines())
            if (l.level == LogLevel::Error && l.text.rfind("script ", 0) == 0) errors += l.text + "\n";
        ASSERT_EQ(status, 0) << errors;
    }
    // The quietest second of output so far (RMS), and the second being measured.
    double quietestSecond = 1e9;
    double windowSquares = 0;
    int windowSamples = 0;
    void mixStep() {
        if (!mixing) return;
        constexpr int kRate = 48000;
        const int frames = kRate / 60;
        block.resize(2 * frames);
        mixer().mix(block.data(), frames, kRate);
        for (float v : block) windowSquares += static_cast<double>(v) * v;
        windowSamples += static_cast<int>(block.size());
        if (windowSamples >= 2 * kRate) {
            quietestSecond = std::min(quietestSecond, std::sqrt(windowSquares / windowSamples));
            windowSquares = 0;
            windowSamples = 0;
        }
    }
    // The start-up gate (accepted on an earlier run), the menu, and the house with its quest
    // description closed.
    void openHouse() {
        Store::SetInt("PrivacyAccepted", 1);
        Engine::get().loadSceneNow(0);
        run("wait 4.1\nexpect-scene 1\nframes 2\nload 2\nframes 2\nclick #questdescriptionclose\n");
    }
};

struct Event {
    const char* name;
    std::string script;                    // played in the house
    std::vector<const char*> sounds;       // each of which it plays
    std::function<void()> before = [] {};  // set-up no script command reaches
};

// Picking up the vase on the coffee table, from where the cat can reach it.
constexpr const char* kHoldTheVase =
    "teleport 4.85 0 3.4\nlook-at #pick_1\nkey move_forward 0.6\nwait 0.7\n"
    "click #throwbutton\nframes 2\n";
// Taking a gun off the garden table and firing it once.
std::string fireGun(int n) {
    const std::string g = "#gun_pickup_" + std::to_string(n);
    return "teleport " + g + "\nlook-at " + g +
           "\nframes 2\nclick #throwbutton\nframes 2\nclick #hud_gun_button\nwait 1\n";
}

class house_sound_events : public house_sound, public ::testing::WithParamInterface<Event> {};

TEST_P(house_sound_events, TheEventPlaysItsSound) {
    const Event& e = GetParam();
    for (const char* s : e.sounds)
        EXPECT_TRUE(Assets::find<AudioClip>(s)) << "no sound \"" << s << "\" in sounds.json";
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    std::map<std::string, int> before;
    for (const char* s : e.sounds) before[s] = mixer().plays(s);
    e.before();
    run(e.script);
    ASSERT_FALSE(HasFatalFailure());
    for (const char* s : e.sounds) EXPECT_GT(mixer().plays(s), before[s]) << s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, house_sound_events,
    ::testing::Values(
        Event{"PickUp", kHoldTheVase, {"pickup"}},
        Event{"FlingAtVaro",
              "teleport 4.85 0 3.4\nlook-at #pick_1\nkey move_forward 0.6\nwait 0.7\nclick "
              "#throwbutton\nframes 2\n"
              "teleport #varo\nlook-at #varo\nframes 1\nclick #hud_drop_button\nwait 0.5\n"
              "expect-field #varo AICharacter.isFollowing true\nwait 0.5\n",
              {"fling", "impact", "varo_shout", "chase"}},
        Event{"PeeOnTheCook",
              "teleport 11.3 0 1.4\nlook-at #person_cook\ncall Mewo_CameraRaycastThrow.peeon\nwait 0.3\n"
              "look-at #person_cook\nwait 0.3\nlook-at #person_cook\nwait 0.3\n"
              "expect-field #person_cook enemyai.isPaused true\n",
              {"pee", "person_hurt"}},
        Event{"Poop", "teleport 2.9 0 1.9\nlook-at #fan\ncall Mewo_catpop.ThrowPoop\nframes 2\n", {"poop"}},
        Event{"DartBlaster", fireGun(1), {"gun_dart", "projectile_hit"}},
        Event{"WaterBlaster", fireGun(2), {"gun_water", "projectile_hit"}},
        Event{"Bazooka", fireGun(3), {"gun_bazooka", "projectile_hit"}},
        Event{"CashGun", fireGun(4), {"gun_cash", "bills"}},
        Event{"VaroHurt", "call AICharacter.animatorsettrue\nframes 2\n", {"varo_hurt"}},
        Event{"VaroSwatsTheCat",
              "wait 1.5\nteleport #varo\ncall AICharacter.animatorsettrue1\nwait 3\nexpect-active "
              "#gm_damage_panel\n",
              {"varo_swat", "game_over"}},
        Event{"ThroughADoor",
              "teleport 7.5 0 -3\nframes 3\nteleport 7.5 0 0.2\nframes 3\nteleport 7.5 0 3\nframes 3\n",
              {"door_open", "door_close"}},
        Event{"AKey", "teleport 10.4 0 6\nframes 3\nexpect-inactive #key2\n", {"key"}},
        Event{"AQuestPays",
              "call Mewo_questmanager.dotheprogress 6\nframes 2\nexpect-active #questcompletepanel\n",
              {"quest_complete", "coins"}},
        Event{"TheWheel",
              "teleport 3.6 0 -7\nframes 2\nwait 12\nexpect-log YOU WON:\n",
              {"wheel_tick", "wheel_win"}},
        Event{
            "StarvingGivesUp",
            "wait 3\nexpect-active #foodpanel\nclick #giveupbutton\nwait 4.5\nexpect-active #gm_fail_panel\n",
            {"game_over"},
            [] { Mewo_questmanager::Instance->hunger = 1; }},
        Event{"StepsOnWood", "teleport 2 0 2\nkey move_forward 1.5\nwait 1.5\n", {"footstep_wood"}},
        Event{"StepsOnCarpet", "teleport 2 0 6.5\nkey move_forward 1.5\nwait 1.5\n", {"footstep_carpet"}},
        Event{"StepsOnTiles", "teleport 12 0 6.5\nkey move_forward 1.5\nwait 1.5\n", {"footstep_tile"}},
        Event{"StepsOnGrass", "teleport 5 0 -6\nkey move_forward 1.5\nwait 1.5\n", {"footstep_grass"}}),
    [](const ::testing::TestParamInfo<Event>& i) { return std::string(i.param.name); });

// The menu's music from the start-up scene on, and the house's room tone.
TEST_F(house_sound, TheMenuHasItsMusicAndTheHouseItsRoomTone) {
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(mixer().plays("menu_tune"), 1) << "started once, and kept playing through the scene loads";
    EXPECT_EQ(mixer().plays("ambience"), 1);
    EXPECT_TRUE(obj("house_ambience").GetComponent<AudioSource>()->isPlaying());
}

// The cat's whole journey through the house (the e2e script), heard through the mixer: sound in
// every second of it, and the voices' sum never past full scale, so the limiter has nothing to
// cut.
TEST_F(house_sound, AVisitIsNeverSilentAndNeverClipped) {
    std::ifstream in(fs::path(MEWO_SOURCE_DIR) / "tests/e2e/cat_journey.script");
    std::stringstream journey;
    journey << in.rdbuf();
    ASSERT_FALSE(journey.str().empty());
    // The long clips render off the frame; here they are ready before the first frame, so a slow
    // machine does not start the visit in silence.
    for (const std::string& name : Assets::names<AudioClip>()) Assets::find<AudioClip>(name)->samples();
    Engine::get().loadSceneNow(0);
    mixer().setRendering(true);
    mixing = true;
    run(journey.str());
    ASSERT_FALSE(HasFatalFailure());
    const Mixer::Meter m = mixer().meter();
    EXPECT_GT(m.samples, 48000 * 2 * 10) << "at least 10 s heard";
    EXPECT_GT(m.rms(), 0.02);
    EXPECT_GT(quietestSecond, 0.005);
    EXPECT_LE(m.peakIn, 1.0f);
    EXPECT_LE(m.peakOut, 1.0f);
    EXPECT_GT(m.peakOut, 0.2f);
}

}  // namespace
}  // namespace mewo::testing
