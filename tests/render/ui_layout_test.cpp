// Where UI objects land on the window, and which button a click or touch reaches.
#include "platform/render/ui_layout.h"

#include <gtest/gtest.h>

#include "platform/core/engine_internal.h"
#include "platform/render/overlays.h"

namespace mewo::platform::render {
namespace {

struct UiLayoutTest : ::testing::Test {
    void SetUp() override {
        Log::setEcho(false);
        Engine::reset();
    }
    void TearDown() override { Engine::reset(); }
    static void load(const std::string& json) { Engine::get().loadSceneFromText(json, "ui.json", 0); }
    static GameObject& byId(const std::string& id) { return *Engine::get().findById(id); }
};

void expectRect(const ScreenRect& r, float x0, float y0, float x1, float y1, const std::string& what) {
    EXPECT_NEAR(r.x0, x0, 0.01f) << what;
    EXPECT_NEAR(r.y0, y0, 0.01f) << what;
    EXPECT_NEAR(r.x1, x1, 0.01f) << what;
    EXPECT_NEAR(r.y1, y1, 0.01f) << what;
}

TEST_F(UiLayoutTest, RectsFollowAnchorsPivotPositionAndSizeScaledToTheWindow) {
    struct Case {
        const char* rect;
        float w, h;
        float x0, y0, x1, y1;
    };
    const Case cases[] = {
        // Centred 100 x 100.
        {R"("sizeDelta": [100, 100])", 1920, 1080, 910, 490, 1010, 590},
        {R"("sizeDelta": [100, 100])", 960, 540, 455, 245, 505, 295},
        // Stretched over the whole screen.
        {R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0])", 1280, 720, 0, 0, 1280, 720},
        // Stretched with a margin of 20 on each side.
        {R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-40, -40])", 1920, 1080, 20, 20, 1900,
         1060},
        // Hung from the top centre, 160 down (reference pixels are y up).
        {R"("anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [0, -160], "sizeDelta": [1400, 120])",
         1920, 1080, 260, 100, 1660, 220},
        // Bottom-left corner, pivot at its own corner.
        {R"("anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [30, 40], "sizeDelta": [200, 100])",
         1920, 1080, 30, 940, 230, 1040},
        // Another shape scales by the ratio that fits the reference screen in: the height in a
        // wider window, the width in a 4:3 one.
        {R"("sizeDelta": [100, 100])", 2560, 1080, 1230, 490, 1330, 590},
        {R"("sizeDelta": [100, 100])", 1024, 768, 512 - 50 * 0.5333333f, 384 - 50 * 0.5333333f,
         512 + 50 * 0.5333333f, 384 + 50 * 0.5333333f},
        // Hung from the top at 4:3: as far down as the width's scale says.
        {R"("anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [0, -160], "sizeDelta": [1400, 120])",
         800, 600, 400 - 700 / 2.4f, 160 / 2.4f - 60 / 2.4f, 400 + 700 / 2.4f, 160 / 2.4f + 60 / 2.4f},
    };
    for (const Case& c : cases) {
        Engine::reset();
        load(std::string(R"({"objects": [{"id": "r", "name": "R", "components": [{"type": "UIRect", )") +
             c.rect + "}]}]}");
        UiLayout layout;
        layout.build(c.w, c.h);
        ASSERT_EQ(layout.nodes().size(), 1u) << c.rect;
        expectRect(layout.nodes()[0].rect, c.x0, c.y0, c.x1, c.y1, c.rect);
    }
}

TEST_F(UiLayoutTest, ChildrenAreLaidOutInsideTheirParentsRect) {
    load(R"({"objects": [{"id": "panel", "name": "Panel",
      "components": [{"type": "UIRect", "anchorMin": [0.5, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
      "children": [
        {"id": "holder", "name": "Holder", "children": [
          {"id": "corner", "name": "Corner", "components": [{"type": "UIRect", "anchorMin": [1, 1], "anchorMax": [1, 1],
                                                            "pivot": [1, 1], "sizeDelta": [100, 50]}]}]},
        {"id": "hidden", "name": "Hidden", "active": false, "components": [{"type": "UIRect"}]}]}]})");
    UiLayout layout;
    layout.build(1920, 1080);
    ASSERT_EQ(layout.nodes().size(), 2u);  // the hidden one is not laid out
    expectRect(layout.nodes()[0].rect, 960, 0, 1920, 1080, "panel");
    // An object without a rect passes its parent's on to its children.
    expectRect(layout.nodes()[1].rect, 1820, 0, 1920, 50, "corner");
    EXPECT_EQ(layout.nodes()[1].parent, 0);
    EXPECT_TRUE(layout.nodes()[0].fullScreen == false);
}

// The layout walks only the hierarchies that hold a rect: one deep under parents that hold none is
// still laid out, in the roots' order, and rects made or destroyed later come and go with them.
TEST_F(UiLayoutTest, ARectUnderParentsWithoutOneIsLaidOutAndRootsWithoutAnyAddNothing) {
    std::string objects = R"({"objects": [
      {"id": "world", "name": "World", "children": [{"id": "holder", "name": "Holder", "children": [
        {"id": "badge", "name": "Badge", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0],
                                                        "pivot": [0, 0], "sizeDelta": [100, 50]}]}]}]})";
    for (int i = 0; i < 50; ++i) objects += R"(, {"name": "Puddle"})";
    objects +=
        R"(, {"id": "hud", "name": "Hud", "components": [{"type": "UIRect", "sizeDelta": [200, 200]}]}]})";
    load(objects);
    UiLayout layout;
    layout.build(1920, 1080);
    ASSERT_EQ(layout.nodes().size(), 2u);
    EXPECT_EQ(layout.nodes()[0].object, &byId("badge"));
    EXPECT_EQ(layout.nodes()[0].parent, -1);
    expectRect(layout.nodes()[0].rect, 0, 1030, 100, 1080, "badge");
    EXPECT_EQ(layout.nodes()[1].object, &byId("hud"));

    // A rect given to a puddle later is laid out where that root stands among the others.
    GameObject* puddle = nullptr;
    for (GameObject* r : Engine::get().sceneRoots())
        if (r->name == "Puddle") puddle = r;
    ASSERT_NE(puddle, nullptr);
    puddle->AddComponent<UIRect>();
    layout.build(1920, 1080);
    ASSERT_EQ(layout.nodes().size(), 3u);
    EXPECT_EQ(layout.nodes()[1].object, puddle);
    Destroy(byId("holder"));
    Engine::get().frame(16000);
    layout.build(1920, 1080);
    ASSERT_EQ(layout.nodes().size(), 2u);
    EXPECT_EQ(layout.nodes()[0].object, puddle);
}

// Two overlapping buttons, a panel above part of the screen, a locked button, a button with an icon.
constexpr const char* kButtons = R"({"objects": [
  {"id": "canvas", "name": "Canvas", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
   "children": [
     {"id": "low", "name": "Low", "components": [{"type": "UIRect", "anchoredPosition": [-300, 0], "sizeDelta": [400, 200]},
                                                 {"type": "Image"}, {"type": "Button"}]},
     {"id": "high", "name": "High", "components": [{"type": "UIRect", "anchoredPosition": [-200, 0], "sizeDelta": [400, 200]},
                                                   {"type": "Image"}, {"type": "Button"}]},
     {"id": "under", "name": "Under", "components": [{"type": "UIRect", "anchoredPosition": [400, 0], "sizeDelta": [400, 400]},
                                                     {"type": "Button"}]},
     {"id": "locked", "name": "Locked", "components": [{"type": "UIRect", "anchoredPosition": [400, 0], "sizeDelta": [200, 200]},
                                                       {"type": "Image"}, {"type": "Button", "interactable": false}]},
     {"id": "icon", "name": "IconButton", "components": [{"type": "UIRect", "anchoredPosition": [0, 350], "sizeDelta": [200, 200]},
                                                         {"type": "Button"}],
      "children": [{"id": "glyph", "name": "Glyph", "components": [{"type": "UIRect", "sizeDelta": [100, 100]},
                                                                    {"type": "Image", "sprite": "paw"}]}]},
     {"id": "label", "name": "Label", "components": [{"type": "UIRect", "anchoredPosition": [-500, 0], "sizeDelta": [100, 100]},
                                                     {"type": "Text", "text": "just words"}]},
     {"id": "cover", "name": "Cover", "active": false,
      "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                     {"type": "Image", "color": [0, 0, 0, 0.5]}]}]}]})";

TEST_F(UiLayoutTest, ThePressGoesToTheTopmostShownButtonUnderIt) {
    load(kButtons);
    auto pressed = [](Vector2 p) {
        UiLayout layout;
        layout.build(1920, 1080);
        const auto hit = layout.hitTest(p);
        return hit.button ? hit.button->gameObject().name : std::string(hit.blocked ? "blocked" : "view");
    };
    // Low spans x 460..860, High 560..960 (drawn later, so on top).
    EXPECT_EQ(pressed({500, 540}), "Low");
    EXPECT_EQ(pressed({700, 540}), "High");
    EXPECT_EQ(pressed({900, 540}), "High");
    // A button that cannot be pressed still takes the touch: nothing under it gets it.
    EXPECT_EQ(pressed({1360, 540}), "blocked");
    byId("locked").GetComponent<Button>()->interactable = true;
    EXPECT_EQ(pressed({1360, 540}), "Locked");
    // Around the locked one, the bigger button under it is reached.
    EXPECT_EQ(pressed({1360, 700}), "Under");
    // An icon on a button hands the press to its button.
    EXPECT_EQ(pressed({960, 190}), "IconButton");
    // A text alone does not catch presses; empty screen is the view's.
    EXPECT_EQ(pressed({430, 540}), "view");
    EXPECT_EQ(pressed({100, 100}), "view");
    // A hidden button is not there; a shown panel over everything swallows every press.
    byId("high").SetActive(false);
    EXPECT_EQ(pressed({900, 540}), "view");
    byId("cover").SetActive(true);
    EXPECT_EQ(pressed({500, 540}), "blocked");
    EXPECT_EQ(pressed({100, 100}), "blocked");
}

// A button in a corner under a clear touch area (the look pad), one wholly under a card, one
// partly under it, one off the screen, one without a rect.
constexpr const char* kKeys = R"({"objects": [
  {"id": "corner", "name": "Corner", "components": [{"type": "UIRect", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "sizeDelta": [120, 120]},
                                               {"type": "Image"}, {"type": "Button"}]},
  {"id": "hidden", "name": "Hidden", "components": [{"type": "UIRect", "anchoredPosition": [-400, 0], "sizeDelta": [200, 100]},
                                               {"type": "Image"}, {"type": "Button"}]},
  {"id": "edge", "name": "Edge", "components": [{"type": "UIRect", "anchoredPosition": [-240, -200], "sizeDelta": [200, 100]},
                                               {"type": "Image"}, {"type": "Button"}]},
  {"id": "away", "name": "Away", "components": [{"type": "UIRect", "anchoredPosition": [3000, 0], "sizeDelta": [200, 100]},
                                               {"type": "Image"}, {"type": "Button"}]},
  {"id": "bare", "name": "Bare", "components": [{"type": "Button"}]},
  {"id": "card", "name": "Card", "components": [{"type": "UIRect", "anchoredPosition": [-355, -75], "sizeDelta": [390, 370]},
                                               {"type": "Image", "color": [0.2, 0.2, 0.2, 1]}]},
  {"id": "pad", "name": "Pad", "components": [{"type": "UIRect", "anchorMin": [0.5, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                                              {"type": "Image", "sprite": "lookpad", "color": [1, 1, 1, 0]}]},
  {"id": "sheet", "name": "Sheet", "active": false,
   "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                  {"type": "Image", "color": [0, 0, 0, 0.5]}]}]})";

TEST_F(UiLayoutTest, AKeyGetsToTheButtonsAClickCouldGetTo) {
    load(kKeys);
    UiLayout layout;
    auto reaches = [&](const char* id) {
        layout.build(1920, 1080);
        return layout.reaches(*byId(id).GetComponent<Button>());
    };
    // The clear touch area over the corner lets the button under it have presses, and keeps the
    // rest of its half of the screen.
    EXPECT_TRUE(reaches("corner"));
    EXPECT_EQ(layout.hitTest({1860, 60}).button, byId("corner").GetComponent<Button>());
    const auto pad = layout.hitTest({1500, 500});
    EXPECT_EQ(pad.button, nullptr);
    ASSERT_GE(pad.node, 0);
    EXPECT_EQ(layout.nodes()[static_cast<std::size_t>(pad.node)].object->name, "Pad");
    // Wholly under the card: no; with a strip left out of it: yes (the card spans x 410..800, Edge
    // 620..820, so only Edge's last tenth is free).
    EXPECT_FALSE(reaches("hidden"));
    EXPECT_TRUE(reaches("edge"));
    EXPECT_FALSE(reaches("away")) << "off the screen";
    EXPECT_FALSE(reaches("bare")) << "not on the screen at all";
    byId("card").SetActive(false);
    EXPECT_TRUE(reaches("hidden"));
    // A panel over everything leaves a key nothing, as it leaves a click nothing.
    byId("sheet").SetActive(true);
    for (const char* id : {"corner", "hidden", "edge"}) EXPECT_FALSE(reaches(id)) << id;
}

TEST_F(UiLayoutTest, PersistentObjectsAreDrawnAfterTheScenesAndSoOnTop) {
    load(R"({"objects": [
      {"id": "overlay", "name": "Overlay", "components": [{"type": "UIRect", "sizeDelta": [300, 300]}, {"type": "Button"}]},
      {"id": "menu", "name": "Menu", "components": [{"type": "UIRect", "sizeDelta": [300, 300]}, {"type": "Button"}]}]})");
    DontDestroyOnLoad(byId("overlay"));
    UiLayout layout;
    layout.build(1920, 1080);
    ASSERT_EQ(layout.nodes().size(), 2u);
    EXPECT_EQ(layout.nodes()[0].object->name, "Menu");
    EXPECT_EQ(layout.nodes()[1].object->name, "Overlay");
    EXPECT_EQ(layout.hitTest({960, 540}).button->gameObject().name, "Overlay");
}

}  // namespace
}  // namespace mewo::platform::render

namespace mewo::platform::render {
namespace {

bool overlaps(const ScreenRect& a, const ScreenRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}
bool inside(const ScreenRect& a, const ScreenRect& outer) {
    return a.x0 >= outer.x0 && a.y0 >= outer.y0 && a.x1 <= outer.x1 && a.y1 <= outer.y1;
}

TEST(AdOverlayLayout, TheCountdownLineSitsInTheCardClearOfTheButtonsAtEveryWindowShape) {
    const std::pair<float, float> sizes[] = {
        {1280, 720}, {1920, 1080}, {800, 600}, {2560, 1080}, {720, 1280}};
    AdOverlay overlay;
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        const AdOverlay::Layout l = overlay.layout(w, h, false);
        EXPECT_GT(l.status.height(), 0);
        EXPECT_TRUE(inside(l.status, l.card));
        EXPECT_TRUE(inside(l.primary, l.card));
        EXPECT_FALSE(overlaps(l.status, l.primary)) << "\"Reward in N s\" under \"Learn more\"";
        EXPECT_FALSE(overlaps(l.status, l.closeButton));
        EXPECT_FALSE(overlaps(l.primary, l.closeButton));
    }
}

}  // namespace
}  // namespace mewo::platform::render
