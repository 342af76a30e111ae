// The shipped main menu (assets/scenes/scene1.json), reached from the start-up gate as in the game:
// it loads cleanly, its buttons name the menu's actions, and every screen's controls can be reached.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>

#include "ads/AdmobAdsManager.h"
#include "flow/Mewo_Manu_Manager.h"
#include "flow/Mewo_Music_Manager.h"
#include "platform/anim/animator.h"
#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"
#include "platform/device/device.h"
#include "platform/render/ui_draw.h"
#include "platform/render/ui_layout.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"
#include "rewards/dailyreward.h"
#include "support/play.h"

namespace mewo::testing {
namespace {

using namespace mewo::platform;
namespace fs = std::filesystem;

// Every name the menu's Buttons_Press acts on.
const std::set<std::string> kButtonNames = {
    "Start", "Next_To_Mode", "Next_To_Varo", "Back_To_Mode", "Back_To_Main_menu", "Back_TO_Menu",  "Setting",
    "Exit",  "Yes",          "No",           "Rate_Us",      "More_Games_Link",   "Privacy_Policy"};

// Runs the shipped assets instead of the fixture scene, so a change to scene1.json can fail these
// tests with no change in code. Only the store is scratch, kept in a temporary folder.
struct menu_scene : ::testing::Test, Play {
    fs::path dir;
    // Index of the first log line that counts as the menu's own; openMenu() sets it.
    std::size_t menuLogStart = 0;

    // The engine and device are reset before the clock, time source and reachability are set, and
    // the store is opened before any scene can read it. The layers are loaded ahead of the assets,
    // and freshEngine() comes last.
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        Engine::reset();
        Device::reset();
        Device::setRealtimeSource([] { return Time::realtime(); });
        Device::setReachabilityOverride(Reachability::ViaLocalNetwork);
        Device::setClock(*Device::parseClock("2026-12-23 10:00:00"));
        // mkdtemp replaces the X's in place, so it needs this writable string, which afterwards
        // holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "mewo-menu-scene-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        Store::open(dir);
        const fs::path assets = fs::path(MEWO_SOURCE_DIR) / "assets";
        if (fs::exists(assets / "layers.json")) Layers::load(assets / "layers.json");
        Assets::loadAll(assets);
        freshEngine();
    }
    // A fresh engine on the shipped assets, as the app starts one.
    void freshEngine() {
        // Resets the engine alone: the assets loaded by SetUp() and the open store are kept, so a
        // test can call this again between screens. The assets folder and the templates belong to
        // the engine and have to be given to it again.
        Engine::reset();
        const fs::path assets = fs::path(MEWO_SOURCE_DIR) / "assets";
        Engine::get().setAssetsDir(assets);
        Engine::get().loadTemplateDirectory(assets / "templates");
    }
    void TearDown() override {
        // The engine goes first, while the store is still open, and the folder is removed only
        // once the store has closed its file.
        Engine::reset();
        Store::close();
        Device::reset();
        // With an error code passed in, remove_all reports a failure there and does not throw out
        // of the clean-up.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Through the start-up gate (privacy already accepted) into the menu, and its first frames.
    void openMenu() {
        // Must be stored before scene 0 loads, or the gate would not find the privacy terms
        // accepted.
        Store::SetInt("PrivacyAccepted", 1);
        Engine::get().loadSceneNow(0);
        // The limit of 600 steps turns a gate that never opens into a failed assertion below
        // instead of an endless loop.
        for (int i = 0; i < 600 && Scenes::activeIndex() != 1; ++i) step();
        ASSERT_EQ(Scenes::activeIndex(), 1);
        // Taken once scene 1 is active, so that warnings from the gate are not charged to the
        // menu.
        menuLogStart = Log::lines().size();
        seconds(0.1);
        ASSERT_TRUE(Mewo_Manu_Manager::Instance);
    }

    static Mewo_Manu_Manager& menu() { return *Mewo_Manu_Manager::Instance; }

    std::vector<std::string> warningsAndErrorsSinceTheMenu() const {
        std::vector<std::string> out;
        for (std::size_t i = menuLogStart; i < Log::lines().size(); ++i)
            if (Log::lines()[i].level != LogLevel::Info) out.push_back(Log::format(Log::lines()[i]));
        return out;
    }
    // What the menu may write: nothing, unless the start-up scene has no ad manager yet, when
    // the banners at start are the one thing it cannot do.
    static std::vector<std::string> expectedWarningsAndErrors() {
        // Looks at the live ad manager, so call this after openMenu(), when the start-up scene has
        // had its chance to create one.
        if (AdmobAdsManager::Instance) return {};
        return {"[error] Mewo_Manu_Manager.Start: missing reference to AdmobAdsManager"};
    }

  private:
};

TEST_F(menu_scene, LoadsFromTheGateAndStartsWithoutAWarning) {
    openMenu();
    seconds(3);
    EXPECT_EQ(warningsAndErrorsSinceTheMenu(), expectedWarningsAndErrors());
    EXPECT_TRUE(obj("menu").activeInHierarchy());
    for (const char* hidden : {"setting", "exit", "mode", "catsel", "varosel", "loading", "dailyinfo"})
        EXPECT_FALSE(obj(hidden).activeInHierarchy()) << hidden;
    EXPECT_EQ(obj("menucoins").GetComponent<Text>()->text, "0");
    EXPECT_EQ(obj("catprice").GetComponent<Text>()->text, "Unlocked");
    EXPECT_EQ(menu().MusicSource.get(), Mewo_Music_Manager::instance->BgMusic_.get());
    EXPECT_FLOAT_EQ(obj("musicslider").GetComponent<Slider>()->value(), 1.0f);
    EXPECT_TRUE(obj("claim").GetComponent<Button>()->interactable);
}

TEST_F(menu_scene, OffersEveryCatAndVaroLookWithTheirOwnLooksAndControllers) {
    openMenu();
    Mewo_Manu_Manager& m = menu();
    ASSERT_GE(m.Cat_Animators.size(), 4u);
    EXPECT_EQ(m.Cat_Materials.size(), m.Cat_Animators.size());
    ASSERT_GE(m.Varo_Materials.size(), 3u);
    // Sets drop repeated names, so a set as large as its list proves that every entry differs from
    // the others.
    std::set<std::string> cats, controllers, varos;
    for (auto& a : m.Cat_Animators) controllers.insert(a.name);
    for (auto& c : m.Cat_Materials) cats.insert(c.name);
    for (auto& v : m.Varo_Materials) varos.insert(v.name);
    EXPECT_EQ(cats.size(), m.Cat_Materials.size()) << "every cat has a fur of its own";
    EXPECT_EQ(controllers.size(), m.Cat_Animators.size());
    EXPECT_EQ(varos.size(), m.Varo_Materials.size());

    // Browsing dresses the models; the last cat and look come round again to the first.
    m.Buttons_Press("Start");
    // With four cats, i runs 1, 2, 3, 4 and shownIndex 1, 2, 3, 0: the last press has to wrap to
    // the first cat. Fur and controller are checked together, because both lists share one index.
    for (std::size_t i = 1; i <= m.Cat_Animators.size(); ++i) {
        m.Right_Arrow();
        const std::size_t shownIndex = i % m.Cat_Animators.size();
        EXPECT_EQ(m.Cat->GetComponent<MeshRenderer>()->material.name, m.Cat_Materials[shownIndex].name);
        EXPECT_EQ(m.Main_Cat->runtimeAnimatorController().name, m.Cat_Animators[shownIndex].name);
    }
    m.Buttons_Press("Next_To_Mode");
    m.Buttons_Press("Next_To_Varo");
    // The look starts at the first entry, so one step left wraps to the last.
    m.Left_Arrow();
    EXPECT_EQ(m.Varo->GetComponent<MeshRenderer>()->material.name, m.Varo_Materials.back().name);
    seconds(1);
    EXPECT_EQ(warningsAndErrorsSinceTheMenu(), expectedWarningsAndErrors());

    dailyreward& daily = *obj("daily").GetComponent<dailyreward>();
    // The number of days, the reward items and the coin amounts must agree at five entries, one
    // for each day.
    EXPECT_EQ(daily.maxDays, 5);
    EXPECT_EQ(daily.rewardItems.size(), 5u);
    EXPECT_EQ(daily.dailyCoins, (std::vector<std::int32_t>{50, 0, 150, 0, 200}));
}

TEST_F(menu_scene, EveryButtonDoesSomethingAndNamesOnlyTheMenusActions) {
    openMenu();
    std::set<std::string> used;
    Engine::get().visit(
        [&](GameObject& o) {
            auto* b = o.GetComponent<Button>();
            // Returning false lets the walk go on to the next object. Objects that do not belong
            // to the scene are passed over.
            if (!b || o.owner() != Owner::Scene) return false;
            EXPECT_FALSE(b->onClick.empty()) << o.path() << " does nothing";
            for (const Binding& binding : b->onClick) {
                // Only Buttons_Press takes a name to check here. Its argument must be a string, as
                // std::get throws on any other type.
                if (binding.method->name != "Buttons_Press") continue;
                const std::string name = std::get<std::string>(binding.arg);
                EXPECT_TRUE(kButtonNames.count(name)) << o.path() << " names \"" << name << "\"";
                used.insert(name);
            }
            return false;
        },
        true);
    // The loop catches names the menu does not know; this equality also catches a known name that
    // no button uses.
    EXPECT_EQ(used, kButtonNames) << "every menu action has its button";
}

TEST_F(menu_scene, EveryPictureIsOneTheRendererDraws) {
    openMenu();
    const std::set<std::string>& sprites = render::UiPainter::spriteNames();
    // Counts the pictures so that the test cannot pass by finding none.
    int pictures = 0;
    Engine::get().visit(
        [&](GameObject& o) {
            if (o.owner() != Owner::Scene) return false;
            if (auto* image = o.GetComponent<Image>()) {
                EXPECT_TRUE(sprites.count(image->sprite)) << o.path() << ": \"" << image->sprite << "\"";
                ++pictures;
            }
            if (auto* item = o.GetComponent<dailyrewarditem>()) {
                EXPECT_TRUE(sprites.count(item->icon)) << o.path() << ": \"" << item->icon << "\"";
                EXPECT_FALSE(item->information.empty()) << o.path();
            }
            return false;
        },
        true);
    EXPECT_GT(pictures, 0);
}

// Each screen of the menu: every shown text lies on the screen, and every button of the screen lies
// on it, is the one a touch at its centre reaches, and overlaps no other button of the screen.
TEST_F(menu_scene, EveryScreensControlsCanBeReached) {
    // Each screen opens on a fresh engine, so the steps look the menu manager up each time.
    struct Screen {
        const char* name;
        const char* panel;  // whose buttons the screen offers (the rest may lie covered beneath)
        // Runs after openMenu(), starting from the main menu with an emptied store.
        std::function<void()> open;
    };
    const Screen screens[] = {
        {"menu", "menu", [] {}},
        {"daily information", "dailyinfo", [] { obj("dailyinfo").SetActive(true); }},
        {"settings", "setting", [] { menu().Buttons_Press("Setting"); }},
        {"exit", "exit", [] { menu().Buttons_Press("Exit"); }},
        {"modes", "mode", [] { menu().PlayButton(); }},
        {"cat selection, locked cat", "catsel",
         [] {
             menu().Buttons_Press("Start");
             // Shown by hand, since the menu brings this control up only four seconds after the
             // selection opens, and it has to be part of the layout tested.
             obj("close").SetActive(true);
             // One step right leaves the first cat, which is unlocked from the start, for one that
             // the emptied store holds no purchase of.
             menu().Right_Arrow();
         }},
        {"cat selection, unlocked cat", "catsel",
         [] {
             menu().Buttons_Press("Start");
             obj("close").SetActive(true);
         }},
        {"varo selection, locked look", "varosel",
         [] {
             menu().Buttons_Press("Next_To_Varo");
             menu().Right_Arrow();
         }},
        {"varo selection, unlocked look", "varosel", [] { menu().Buttons_Press("Next_To_Varo"); }},
        {"loading", "loading", [] { obj("loading").SetActive(true); }},
    };
    const float width = 1920, height = 1080;
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        // Emptied for each screen so that nothing stored by an earlier one carries over;
        // openMenu() then stores the accepted privacy again.
        Store::DeleteAll();
        freshEngine();
        openMenu();
        s.open();
        // Built after the screen is opened, because the rectangles describe the objects as they
        // are at this moment.
        render::UiLayout layout;
        layout.build(width, height);
        const Transform& panel = obj(s.panel).transform();
        // Climbs from the object through its parents, so the panel itself counts as well as
        // anything nested in it at any depth.
        auto onPanel = [&](const GameObject& o) {
            for (const Transform* t = &o.transform(); t; t = t->parent())
                if (t == &panel) return true;
            return false;
        };
        // Points into the layout's own nodes, so the layout must not be rebuilt while this list is
        // in use.
        std::vector<const render::UiNode*> buttons;
        for (const render::UiNode& n : layout.nodes()) {
            const auto& r = n.rect;
            const bool onScreen = r.x0 >= 0 && r.y0 >= 0 && r.x1 <= width && r.y1 <= height;
            if (n.text && !n.text->text.empty()) {
                EXPECT_TRUE(onScreen) << n.object->path();
            }
            // Buttons that cannot be pressed now are skipped, as are those of other panels, which
            // may lie covered.
            if (!n.button || !n.button->canBePressed() || !onPanel(*n.object)) continue;
            EXPECT_TRUE(onScreen) << n.object->path();
            const Vector2 centre{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
            EXPECT_EQ(layout.hitTest(centre).button, n.button) << n.object->path() << " is covered";
            // Compares with the earlier buttons only, so each pair is checked once. The node joins
            // the list after the loop; added before it, it would overlap itself.
            for (const render::UiNode* other : buttons) {
                // Being clear along one axis is enough, and touching edges count as apart: a
                // button ending at x 200 does not overlap one starting at x 200.
                const bool apart = r.x1 <= other->rect.x0 || other->rect.x1 <= r.x0 ||
                                   r.y1 <= other->rect.y0 || other->rect.y1 <= r.y0;
                EXPECT_TRUE(apart) << n.object->path() << " overlaps " << other->object->path();
            }
            buttons.push_back(&n);
        }
        // Keeps a screen from passing because no button was found; the loading screen is exempt.
        if (std::string(s.panel) != "loading") {
            EXPECT_FALSE(buttons.empty());
        }
    }
}

}  // namespace
}  // namespace mewo::testing
