// Each screen state of the shipped scenes laid out as the window lays it out: every shown text,
// button and slider on the screen, no text covered by anything drawn after it (a full-screen
// panel's backdrop excepted: it is meant to lie over the game), no two buttons on top of each
// other, under every panel that stops or ends play the play HUD hidden, and the keys getting to the
// buttons of the screen on top and not to those under it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "flow/Mewo_Game_Manager.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/render/ui_layout.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "quests/Mewo_questmanager.h"
#include "support/scratch.h"

namespace mewo::testing {
namespace {

using namespace mewo::platform;
using platform::render::ScreenRect;
using platform::render::UiLayout;
using platform::render::UiNode;
namespace fs = std::filesystem;

bool isDescendant(const UiLayout& l, int node, int ancestor) {
    for (int a = l.nodes()[static_cast<std::size_t>(node)].parent; a >= 0;
         a = l.nodes()[static_cast<std::size_t>(a)].parent)
        if (a == ancestor) return true;
    return false;
}

float overlapShare(const ScreenRect& a, const ScreenRect& of) {
    const float w = std::min(a.x1, of.x1) - std::max(a.x0, of.x0);
    const float h = std::min(a.y1, of.y1) - std::max(a.y0, of.y0);
    if (w <= 0 || h <= 0 || of.width() <= 0 || of.height() <= 0) return 0;
    return (w * h) / (of.width() * of.height());
}

// Where a text's letters lie in its rect, near enough without the font: about 0.55 of the size per
// character, one line high (wrapped when wider than the rect), placed by its alignment.
ScreenRect ink(const UiNode& n, float scale) {
    const Text& t = *n.text;
    const float size = t.fontSize * scale;
    const float full = static_cast<float>(t.text.size()) * size * 0.55f;
    const float w = std::min(full, n.rect.width());
    const float lines = std::ceil(full / std::max(1.0f, n.rect.width()));
    const float h = std::min(n.rect.height(), size * 1.15f * lines);
    const float y0 = n.rect.y0 + (n.rect.height() - h) / 2;
    float x0 = n.rect.x0 + (n.rect.width() - w) / 2;
    if (t.alignment == TextAlignment::Left) x0 = n.rect.x0;
    if (t.alignment == TextAlignment::Right) x0 = n.rect.x1 - w;
    return {x0, y0, x0 + w, y0 + h};
}

bool hasText(const UiNode& n) {
    return n.text && !n.text->text.empty();
}

// Something a player sees over what is under it: a text's letters, or an image that is not
// (nearly) clear; a touch area (the look pad) and a full-screen backdrop are meant to lie over the
// game. Null when it covers nothing.
std::optional<ScreenRect> cover(const UiNode& n, float scale) {
    if (n.fullScreen) return std::nullopt;
    if (n.image && n.image->color.a > 0.05f && n.image->fillAmount() > 0 && n.image->sprite != "lookpad")
        return n.rect;
    if (hasText(n)) return ink(n, scale);
    return std::nullopt;
}

// A full-screen panel dark enough to own the screen (a pop-up, the settings) leaves what is drawn
// before it barely readable, so what it holds may lie anywhere over that. Lighter ones (the pause
// panel's tint, the defeat view's red) leave the game readable, and their contents must not cover it.
int opaquePanelOf(const UiLayout& l, int node) {
    for (int a = node; a >= 0; a = l.nodes()[static_cast<std::size_t>(a)].parent) {
        const UiNode& n = l.nodes()[static_cast<std::size_t>(a)];
        if (n.fullScreen && n.image && n.image->color.a >= 0.75f) return a;
    }
    return -1;
}

// Placed over another on purpose: the used-up grabs' 0 lies under the count's own cell.
bool intended(const UiNode& under, const UiNode& over) {
    return under.object->path() == "/HudControls/Life/Zero" &&
           over.object->path() == "/HudControls/Life/Count";
}

std::string name(const UiNode& n) {
    std::string s = n.object->path();
    if (hasText(n)) s += " \"" + n.text->text + "\"";
    return s;
}

// Everything wrong with the screen as it is now, one line each.
std::vector<std::string> problems(float w, float h) {
    UiLayout l;
    l.build(w, h);
    std::vector<std::string> out;
    const auto& nodes = l.nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const UiNode& t = nodes[i];
        if (hasText(t) || t.button || t.slider) {
            const ScreenRect& r = t.rect;
            if (r.x0 < -1 || r.y0 < -1 || r.x1 > w + 1 || r.y1 > h + 1)
                out.push_back(
                    fmt::format("{} is off the screen ({} {} {} {})", name(t), r.x0, r.y0, r.x1, r.y1));
        }
        for (std::size_t j = i + 1; j < nodes.size(); ++j) {
            const UiNode& n = nodes[j];
            const int ni = static_cast<int>(j), ti = static_cast<int>(i);
            if (isDescendant(l, ni, ti) || intended(t, n)) continue;
            const int panel = opaquePanelOf(l, ni);
            if (panel >= 0 && panel > ti && !isDescendant(l, ti, panel)) continue;
            if (hasText(t))
                if (auto c = cover(n, l.scale()); c && overlapShare(*c, ink(t, l.scale())) > 0.1f)
                    out.push_back(name(t) + " is under " + name(n));
            if (t.button && n.button && overlapShare(n.rect, t.rect) > 0.02f)
                out.push_back(name(t) + " and " + name(n) + " overlap");
        }
    }
    return out;
}

struct screens : ::testing::Test, Scratch {
    void SetUp() override {
        openShipped("screens");
        ASSERT_FALSE(HasFatalFailure());
    }
    void TearDown() override { closeScratch(); }

    void openHouse() {
        openShippedHouse();
        frames(2);
    }
    // Lets an interstitial (and the app-open ad after it) run to its close, as a watching viewer.
    static void closeAds() {
        for (int i = 0; i < 3; ++i) {
            runUntil([] { return AdNetwork::get().hasOpenContent(); }, 0.5);
            if (AdNetwork::get().hasOpenContent()) AdNetwork::get().close();
            frames(2);
        }
        seconds(10.5);
    }
    // The layout checks at the reference size, the default window and two 4:3 windows.
    static void expectClean(const std::string& state) {
        for (auto [w, h] :
             {std::pair{1920.0f, 1080.0f}, {1280.0f, 720.0f}, {1024.0f, 768.0f}, {800.0f, 600.0f}}) {
            SCOPED_TRACE(fmt::format("{} at {}x{}", state, w, h));
            EXPECT_EQ(problems(w, h), std::vector<std::string>{});
        }
    }
    // Under a panel that stops or ends play.
    static void expectHudHidden(const std::string& state) {
        SCOPED_TRACE(state);
        for (const char* id : {"hud_controls", "hud_crosshair", "hud_joystick", "hud_lookpad",
                               "gm_pause_button", "adtimertext"})
            EXPECT_FALSE(shown(id)) << "#" << id << " is shown";
    }
    // Which of the buttons (by id) a key gets to now, as on a 1920x1080 screen.
    static void expectKeysGetTo(const std::string& state, std::initializer_list<const char*> reached,
                                std::initializer_list<const char*> missed = {}) {
        SCOPED_TRACE(state);
        const ShortcutReach reach = platform::render::keyReach(1920, 1080);
        auto gets = [&](const char* id) {
            return comp<Button>(id).canBePressed() && reach(comp<Button>(id));
        };
        for (const char* id : reached) EXPECT_TRUE(gets(id)) << "#" << id << "'s key does not get to it";
        for (const char* id : missed)
            EXPECT_FALSE(gets(id)) << "#" << id << "'s key gets to it under the panel";
    }
    static void expectHudShown(const std::string& state) {
        SCOPED_TRACE(state);
        for (const char* id :
             {"hud_controls", "hud_crosshair", "hud_joystick", "gm_pause_button", "adtimertext"})
            EXPECT_TRUE(shown(id)) << "#" << id << " is hidden";
    }
};

TEST_F(screens, TheGateAndEveryMenuScreen) {
    Engine::get().loadSceneNow(0);
    frames(2);
    expectClean("the privacy gate");
    press("accept");
    frames(2);
    expectClean("the gate's loading panel");
    ASSERT_TRUE(runUntil([] { return Scenes::activeIndex() == 1; }, 10));
    frames(2);
    expectClean("the menu");
    press("settings");
    expectClean("the menu's settings");
    press("controlsbutton");
    expectClean("the menu's controls");
    press("controlsback");
    press("settingsback");
    closeAds();
    press("exitbutton");
    expectClean("the exit question");
    press("no");
    press("cats");
    expectClean("the cat selection");
    seconds(4.2);
    expectClean("the cat selection with its close button");
    press("catright");
    expectClean("a locked cat");
    press("buycat");
    expectClean("a locked cat, not enough coins");
    press("catnext");
    expectClean("the mode selection");
    press("varolook");
    press("varoright");
    expectClean("Varo's looks");
    press("varodone");
    press("modeback");
    press("claim");
    expectClean("the daily reward's information");
    press("dailyok");
    press("rate");
    expectClean("the menu saying where a link goes");
    Device::setReachabilityOverride(Reachability::NotReachable);
    seconds(6);
    ASSERT_TRUE(shown("nointernet"));
    expectClean("the menu offline");
}

TEST_F(screens, TheHouseInPlayAndUnderEveryPanel) {
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    expectClean("the house in play");
    expectHudShown("in play");
    expectKeysGetTo("in play", {"gm_pause_button", "hud_pee_button", "hud_poop_button", "hud_attack_button",
                                "hud_boost_button"});
    press("gm_pause_button");
    closeAds();
    expectClean("pause");
    expectHudHidden("pause");
    expectKeysGetTo("pause", {"gm_resume_button", "gm_pause_restart_button", "gm_pause_home_button"});
    press("gm_pause_settings_button");
    expectClean("the pause panel's settings");
    expectKeysGetTo("the pause panel's settings", {"gm_settings_back"});
    press("gm_controlsbutton");
    expectClean("the pause panel's controls");
    press("gm_controlsback");
    press("gm_settings_back");
    press("gm_resume_button");
    frames(2);
    expectHudShown("after resume");

    // Three keys: a quest complete.
    auto& cat = obj("cat");
    for (Vector3 at : {Vector3(10.4f, 0, 6), Vector3(0.9f, 0, 9.3f), Vector3(15.6f, 0, 0.5f)}) {
        cat.transform().setPosition(at);
        frames(3);
    }
    ASSERT_TRUE(shown("questcompletepanel"));
    expectClean("quest complete");
    expectKeysGetTo("quest complete", {"questcompleteclose"});
    expectHudHidden("quest complete");
    press("questcompleteclose");
    watchAds();  // the interstitial the close asks for, and the app-open ad after it
    frames(2);
    expectHudShown("after the quest-complete panel");

    // Starving.
    comp<Mewo_questmanager>("questmanager").hunger = 0.01f;
    frames(2);
    ASSERT_TRUE(shown("foodpanel"));
    expectClean("starving");
    expectKeysGetTo("starving", {"feedbutton", "giveupbutton"});
    expectHudHidden("starving");

    // Varo's swat: the defeat view, then game over.
    press("giveupbutton");
    Mewo_Game_Manager& gm = *Mewo_Game_Manager::instance;
    for (auto& b : gm.UI_Buttons) b->SetActive(false);
    gm.Damage_Panel->SetActive(true);
    frames(2);
    expectClean("the defeat view");
    expectHudHidden("the defeat view");
    ASSERT_TRUE(runUntil([&] { return gm.Fail_Panel->activeInHierarchy(); }, 6));
    expectClean("game over");
    expectKeysGetTo("game over", {"gm_fail_restart_button", "gm_fail_home_button"});
    expectHudHidden("game over");
    obj("gm_level_fail_panel").SetActive(true);
    expectClean("level failed");
}

TEST_F(screens, TheAdOverlaysAndTheOfflineNoticeInTheHouse) {
    AdProfile noFill;
    ASSERT_EQ(AdProfile::parse("fill=0", noFill), std::nullopt);
    AdNetwork::get().setProfile(noFill);
    openHouse();
    ASSERT_FALSE(HasFatalFailure());
    press("gm_pause_button");
    frames(2);
    ASSERT_TRUE(shown("adloading"));
    expectClean("the loading-ad overlay over the pause panel");
    expectKeysGetTo("the loading-ad overlay over the pause panel", {},
                    {"gm_resume_button", "gm_pause_restart_button", "gm_pause_home_button"});
    seconds(11);
    press("gm_resume_button");
    comp<Mewo_questmanager>("questmanager").hunger = 0.01f;
    frames(2);
    press("feedbutton");
    ASSERT_TRUE(runUntil([] { return shown("noadtext"); }, 20));
    expectClean("no ad available over the starving panel");
    seconds(4);
    comp<Mewo_questmanager>("questmanager").offf();
    Device::setReachabilityOverride(Reachability::NotReachable);
    seconds(6);
    ASSERT_TRUE(shown("nointernet"));
    expectClean("the house offline");
}

}  // namespace
}  // namespace mewo::testing

namespace mewo::testing {
namespace {

// The effects volume the player stored is the mixer's from the start, and the slider moves it.
TEST_F(screens, TheEffectsVolumeIsTheMixersGainFromTheStartAndAsTheSliderMoves) {
    Store::SetFloat("EffectsVolume", 0.3f);
    openShippedMenu();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FLOAT_EQ(Sound::effectsVolume(), 0.3f);
    press("settings");
    EXPECT_FLOAT_EQ(comp<Slider>("effectsslider").value(), 0.3f);
    comp<Slider>("effectsslider").setValue(0.6f);
    EXPECT_FLOAT_EQ(Sound::effectsVolume(), 0.6f);
    EXPECT_FLOAT_EQ(Store::GetFloat("EffectsVolume", -1), 0.6f);
}

}  // namespace
}  // namespace mewo::testing
