// The menu's start-up, its named buttons, the play button, links and share.
#include <fmt/format.h>

#include <sstream>

#include "menu_fixture.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {
namespace {

// shownPanels() joins the ids in this order and the tests compare the result as one string, so an
// expected value must list its panels the same way: "setting catsel varosel" matches, "catsel
// setting varosel" never would.
const char* const kPanels[] = {"menu", "setting", "catsel", "varosel", "mode", "exit", "loading"};

// The shown panels, space-separated, in kPanels order.
std::string shownPanels() {
    std::string out;
    for (const char* id : kPanels) {
        if (!MenuTest::shown(id)) continue;
        if (!out.empty()) out += ' ';
        out += id;
    }
    return out;
}

// Sets the panels directly, without a press, so a case starts from its own state whatever the case
// before it left up. Every panel is hidden first; ids are then read up to each space, and an empty
// string would leave them all hidden.
void showOnly(const std::string& panels) {
    for (const char* id : kPanels) MenuTest::obj(id).SetActive(false);
    std::istringstream in(panels);
    for (std::string id; in >> id;) MenuTest::obj(id).SetActive(true);
}

struct PressCase {
    std::string name;
    std::string before;  // panels shown before the press
    std::string after;   // panels shown after it
    int clicks;
    // An empty value is a check too: the press must then write no log line of any level.
    std::string log;  // a line the press writes ("" for none to look for)
};

using menu_navigation = MenuTest;

TEST_F(menu_navigation, EveryButtonNameActsOnItsPanelsAndClicksOnlyWhenKnown) {
    start();
    const std::string store = Device::storeDetailsAddress();
    const std::string policy(Device::privacyPolicyAddress());
    const PressCase cases[] = {
        {"Start", "menu", "catsel", 1, ""},
        {"Next_To_Mode", "catsel", "mode", 1, ""},
        {"Next_To_Varo", "mode", "varosel", 1, ""},
        {"Back_To_Mode", "varosel", "mode", 1, ""},
        {"Back_To_Main_menu", "mode", "menu", 1, ""},
        // Also hides the Varo selection and the settings, whichever are up.
        {"Back_TO_Menu", "setting catsel varosel", "menu", 1, ""},
        {"Back_TO_Menu", "catsel", "menu", 1, ""},
        {"Setting", "menu", "setting", 1, ""},
        {"Exit", "menu", "exit", 1, ""},
        {"No", "exit", "menu", 1, ""},
        {"Yes", "exit", "exit", 1, ""},
        {"Rate_Us", "menu", "menu", 1, "[device] open " + store},
        {"Privacy_Policy", "menu", "menu", 1, "[device] open " + policy},
        {"More_Games_Link", "menu", "menu", 1, "[device] refused to open "},
        // Names are matched exactly.
        {"start", "menu", "menu", 0, ""},
        {"SETTING", "menu", "menu", 0, ""},
        {"Back_To_menu", "setting catsel varosel", "setting catsel varosel", 0, ""},
        {"Exit ", "menu", "menu", 0, ""},
        {"", "menu", "menu", 0, ""},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE("Buttons_Press \"" + c.name + "\" from " + c.before);
        showOnly(c.before);
        // The "Yes" case leaves a quit request behind; without this reset each later case would
        // still see it and fail the quitRequested() check.
        Device::resetQuit();
        // The click count and the log only grow over the test, so each case takes its own starting
        // marks and judges the difference.
        const int clicksBefore = clicks();
        const std::size_t linesBefore = Log::lines().size();
        menu().Buttons_Press(c.name);
        EXPECT_EQ(shownPanels(), c.after);
        EXPECT_EQ(clicks() - clicksBefore, c.clicks);
        EXPECT_EQ(Device::quitRequested(), c.name == "Yes");
        // Joins only the lines written since linesBefore, so a message from an earlier case cannot
        // satisfy this one.
        std::string written;
        for (std::size_t i = linesBefore; i < Log::lines().size(); ++i)
            written += Log::lines()[i].text + "\n";
        if (!c.log.empty()) {
            EXPECT_NE(written.find(c.log), std::string::npos) << written;
        } else {
            EXPECT_EQ(written, "");
        }
    }
    // The empty address is refused, not opened.
    EXPECT_EQ(infos("[device] open \n"), 0);
    Device::resetQuit();
}

// Goes into the Varo selection and back out to the cats, since opening the cat selection again has
// to undo the swap of both the model and the camera.
TEST_F(menu_navigation, SelectionsSwapModelsAndCameras) {
    start();
    menu().Buttons_Press("Start");
    EXPECT_FALSE(menu().isSelectingVaro);
    EXPECT_TRUE(shown("catcam"));
    EXPECT_TRUE(shown("maincat"));
    EXPECT_FALSE(shown("varocam"));
    EXPECT_FALSE(shown("mainvaro"));
    menu().Buttons_Press("Next_To_Mode");
    menu().Buttons_Press("Next_To_Varo");
    EXPECT_TRUE(menu().isSelectingVaro);
    EXPECT_FALSE(shown("catcam"));
    EXPECT_FALSE(shown("maincat"));
    EXPECT_TRUE(shown("varocam"));
    EXPECT_TRUE(shown("mainvaro"));
    EXPECT_EQ(shownPanels(), "varosel");
    menu().Buttons_Press("Back_To_Mode");
    menu().Buttons_Press("Back_To_Main_menu");
    menu().Buttons_Press("Start");
    // The flag was true after Next_To_Varo, so this shows that Start clears it and does not merely
    // find it at its first value.
    EXPECT_FALSE(menu().isSelectingVaro);
    EXPECT_TRUE(shown("maincat"));
    EXPECT_FALSE(shown("mainvaro"));
}

// Frames last 1/60 s, so 239 of them make about 3.98 s and the 240th completes the four seconds.
// Checking on both sides of that frame catches a delay that is too short as well as one that is
// too long.
TEST_F(menu_navigation, CloseControlShowsFourSecondsAfterTheCatSelectionOpens) {
    start();
    menu().Buttons_Press("Start");
    EXPECT_FALSE(shown("close"));
    frames(239);
    EXPECT_FALSE(shown("close"));
    frames(1);
    EXPECT_TRUE(shown("close"));
}

TEST_F(menu_navigation, PlayButtonGoesStraightToTheModes) {
    start();
    // The second start has five panels up at once, so PlayButton() must hide each of them and not
    // just the main menu.
    for (const char* before : {"menu", "menu setting exit catsel varosel"}) {
        SCOPED_TRACE(before);
        showOnly(before);
        const int clicksBefore = clicks();
        menu().PlayButton();
        EXPECT_EQ(shownPanels(), "mode");
        EXPECT_EQ(clicks() - clicksBefore, 1);
    }
}

// Loads the scene itself because start() runs two frames in one go, and this test has to look
// between them. The balance must be stored before the load for the first frame to show it.
TEST_F(menu_navigation, StartUpShowsTheMenuAloneAndTheBalanceThenTheButtonsAFrameLater) {
    Store::SetInt("Coins", 1234);
    Time::setTimeScale(0.1f);  // as the pause panel of gameplay leaves it
    writeScene(1, scene.dump());
    Engine::get().loadSceneNow(1);
    frames(1);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    EXPECT_EQ(Mewo_Manu_Manager::Instance.get(), obj("manager").GetComponent<Mewo_Manu_Manager>());
    EXPECT_EQ(shownPanels(), "menu");
    EXPECT_EQ(text("menucoins"), "1234");
    EXPECT_EQ(text("catcoins"), "1234");
    EXPECT_EQ(text("catprice"), "");  // UpdateUI waits one frame
    frames(1);
    EXPECT_EQ(text("catprice"), "Unlocked");
    EXPECT_EQ(text("varoprice"), "Unlocked");
    // The fixture has no ad manager: the banners are the one thing start-up cannot do.
    EXPECT_EQ(errors("Mewo_Manu_Manager.Start: missing reference to AdmobAdsManager"), 1);
}

// The balance changes while the house is the active scene, so the coin texts can only be right if
// the menu reads the store again when it is loaded anew. The cat index and the Varo flag are back
// at their first values as well.
TEST_F(menu_navigation, CoinsEarnedInGameplayShowOnReturn) {
    start();
    EXPECT_EQ(text("menucoins"), "0");
    Scenes::Load(2);
    frames(2);
    ASSERT_EQ(Scenes::activeIndex(), 2);
    Store::SetInt("Coins", 730);  // what gameplay paid
    Scenes::Load(1);
    frames(3);
    ASSERT_EQ(Scenes::activeIndex(), 1);
    EXPECT_EQ(text("menucoins"), "730");
    EXPECT_EQ(text("catcoins"), "730");
    EXPECT_EQ(menu().catIndex, 0);
    EXPECT_FALSE(menu().isSelectingVaro);
}

TEST_F(menu_navigation, GivecoinssAddsToTheBalanceAndRefreshesEveryCoinText) {
    Store::SetInt("Coins", 450);
    start();
    menu().givecoinss(50);
    EXPECT_EQ(Store::GetInt("Coins"), 500);
    EXPECT_EQ(text("menucoins"), "500");
    EXPECT_EQ(text("catcoins"), "500");
    // Adding nothing must leave the balance at the 500 reached above.
    menu().givecoinss(0);
    EXPECT_EQ(Store::GetInt("Coins"), 500);
}

TEST_F(menu_navigation, ShareHandsTheStoreLinkToTheShareSheet) {
    start();
    menu().ShareGame();
    EXPECT_EQ(infos(fmt::format("[device] share action=android.intent.action.SEND type=text/plain "
                                "title=\"Share via\" text=\"Download link: {}\"",
                                Device::storeDetailsAddress())),
              1);
}

TEST_F(menu_navigation, WindowedShareCopiesTheLinkToTheClipboard) {
    start();
    // With headless mode off, sharing goes to the clipboard handler and leaves a notice for the
    // player; in the test before this one, it writes a log line instead.
    Device::setHeadless(false);
    std::string copied;
    Device::setClipboardHandler([&](const std::string& t) { copied = t; });
    menu().ShareGame();
    EXPECT_EQ(copied, "Download link: " + Device::storeDetailsAddress());
    EXPECT_EQ(Device::takeNotice(), std::optional<std::string>("Link copied to the clipboard"));
}

}  // namespace
}  // namespace mewo::testing
