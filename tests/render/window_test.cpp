// The real window on a virtual display: screenshots through the game's command line (the gate,
// a furnished fixture room, a script's shots), presses pushed through SDL into an open window
// (the topmost button, key shortcuts, slider drags, all written down by the recorder), and a
// recorded session that replays headless to the same log.
#include "platform/render/window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/app.h"
#include "platform/render/components.h"
#include "platform/store/store.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace mewo::platform {

// Records what buttons in the fixtures call.
class ClickProbe : public Behaviour {
  public:
    static std::vector<std::string>& hits() {
        static std::vector<std::string> h;
        return h;
    }
    void Hit(std::string what) { hits().push_back(what); }
    static void describe(Describe<ClickProbe>& d) { d.method("Hit", &ClickProbe::Hit); }
};
MEWO_REGISTER(ClickProbe)

namespace render {
namespace {

using ::testing::HasSubstr;

const std::filesystem::path kSource = MEWO_SOURCE_DIR;

struct Png {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    bool ok() const { return w > 0; }
    const unsigned char* at(int x, int y) const { return &px[static_cast<std::size_t>((y * w + x) * 3)]; }
    // Pixels in the box whose colour passes `pred`.
    int count(int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)>& pred) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = at(x, y);
                n += pred(p[0], p[1], p[2]);
            }
        return n;
    }
    int distinctColours() const {
        std::set<int> c;
        for (std::size_t i = 0; i + 2 < px.size(); i += 3)
            c.insert((px[i] >> 2) << 12 | (px[i + 1] >> 2) << 6 | (px[i + 2] >> 2));
        return static_cast<int>(c.size());
    }
};

Png readPng(const std::filesystem::path& file) {
    Png p;
    int n = 0;
    unsigned char* data = stbi_load(file.c_str(), &p.w, &p.h, &n, 3);
    if (!data) return {};
    p.px.assign(data, data + static_cast<std::size_t>(p.w * p.h * 3));
    stbi_image_free(data);
    return p;
}

bool green(int r, int g, int b) {
    return g > r + 60 && g > b + 60;
}

struct WindowTest : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        if (!std::getenv("MEWO_TEST_DISPLAY"))
            GTEST_SKIP() << "no virtual display: the window tests run under xvfb-run (Debian's xvfb package)";
        Log::setEcho(false);
        Log::clear();
        Engine::reset();
        loadMaterials(kSource / "assets" / "materials.json");
        dir = std::filesystem::temp_directory_path() /
              ("mewo_window_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "data");
    }
    void TearDown() override {
        Engine::reset();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // Runs the game's executable; its output goes to `out`.
    int mewo(const std::string& args, std::string* out, const std::string& env = "") {
        const auto log = dir / "mewo.log";
        const std::string cmd = env + " " + MEWO_EXE + " --data-dir " + (dir / "data").string() + " " + args +
                                " > " + log.string() + " 2>&1";
        const int rc = std::system(cmd.c_str());
        std::ifstream in(log);
        *out = std::string((std::istreambuf_iterator<char>(in)), {});
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    void skipWithoutGl(const std::string& out) {
        if (out.find("cannot open the game window") != std::string::npos) GTEST_SKIP() << out;
    }
    // The game's assets with `scene` as build index 0.
    std::filesystem::path assetsWith(const std::filesystem::path& scene) {
        const auto a = dir / "assets";
        std::filesystem::copy(kSource / "assets", a, std::filesystem::copy_options::recursive);
        std::filesystem::copy_file(scene, a / "scenes" / "scene0.json",
                                   std::filesystem::copy_options::overwrite_existing);
        return a;
    }
    std::unique_ptr<GameWindow> openWindow(std::string* why) {
        WindowOptions o;
        o.width = 640;
        o.height = 360;
        o.audio = false;
        o.vsync = false;
        return GameWindow::open(o, why);
    }
};

TEST_F(WindowTest, TheGateIsDrawnWithItsTitleTextAndAcceptButton) {
    std::string out;
    const auto shot = dir / "gate.png";
    const int rc = mewo("--screenshot " + shot.string() + " --screenshot-after 0.5", &out);
    skipWithoutGl(out);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_THAT(out, HasSubstr("[render] screenshot " + shot.string()));
    const Png p = readPng(shot);
    ASSERT_TRUE(p.ok()) << out;
    EXPECT_EQ(p.w, 1280);
    EXPECT_EQ(p.h, 720);
    EXPECT_GT(p.distinctColours(), 20);
    // The Accept button (520 x 130 reference pixels, 380 below the centre) is green; the title
    // above is warm yellow; the panel between is dark.
    EXPECT_GT(p.count(500, 585, 780, 640, green), 8000);
    EXPECT_GT(p.count(420, 80, 860, 130, [](int r, int g, int b) { return r > 200 && g > 170 && b < 160; }),
              500);
    EXPECT_GT(p.count(0, 400, 300, 700, [](int r, int g, int b) { return r < 60 && g < 60 && b < 70; }),
              80000);
}

TEST_F(WindowTest, AFurnishedRoomShowsSkyFloorFursAndPuddles) {
    const auto assets = assetsWith(kSource / "tests" / "render" / "fixtures" / "room.json");
    std::string out;
    const auto shot = dir / "room.png";
    const int rc = mewo("--width 640 --height 360 --screenshot " + shot.string() + " --screenshot-after 0.3",
                        &out, "MEWO_ASSETS_DIR=" + assets.string());
    skipWithoutGl(out);
    ASSERT_EQ(rc, 0) << out;
    const Png p = readPng(shot);
    ASSERT_TRUE(p.ok()) << out;
    EXPECT_EQ(p.w, 640);
    EXPECT_GT(p.distinctColours(), 400);
    auto sky = [](int r, int g, int b) { return b > r + 30 && b > g && b > 150; };
    auto wood = [](int r, int g, int b) { return r > g + 15 && g > b + 10 && r > 90; };
    auto puddle = [](int r, int g, int b) { return r > 200 && g > 160 && b < 90; };
    EXPECT_GT(p.count(200, 0, 440, 20, sky), 2000);     // above the back wall
    EXPECT_GT(p.count(0, 330, 640, 360, wood), 8000);   // the floor in front
    EXPECT_GT(p.count(0, 200, 640, 360, puddle), 800);  // the puddle rows
    // Fur: the black cat and the white cat stand out against the rug.
    EXPECT_GT(p.count(0, 150, 640, 240, [](int r, int g, int b) { return r < 40 && g < 40 && b < 45; }), 150);
    EXPECT_GT(p.count(0, 150, 640, 240, [](int r, int g, int b) { return r > 215 && g > 215 && b > 205; }),
              150);
    // Shadows: some of the floor is clearly darker where furniture and walls block the sun.
    EXPECT_GT(
        p.count(0, 120, 640, 360, [](int r, int g, int b) { return r > g && g > b && r < 110 && r > 30; }),
        500);
}

TEST_F(WindowTest, AScriptPlayedInTheWindowTakesItsScreenshotsAsItGoes) {
    const auto script = dir / "shots.script";
    const auto a = dir / "a.png", b = dir / "b.png";
    std::ofstream(script) << "expect-active /Canvas/PrivacyPanel\n"
                          << "frames 3\n"
                          << "screenshot " << a.string() << "\n"
                          << "click /Canvas/PrivacyPanel/AcceptButton\n"
                          << "frames 3\n"
                          << "expect-active /Canvas/LoadingPanel\n"
                          << "screenshot " << b.string() << "\n";
    std::string out;
    const int rc = mewo("--width 640 --height 360 --script " + script.string() + " --seconds 0.2", &out);
    skipWithoutGl(out);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_THAT(out, HasSubstr("[script] screenshot " + a.string()));
    const Png pa = readPng(a), pb = readPng(b);
    ASSERT_TRUE(pa.ok() && pb.ok()) << out;
    EXPECT_GT(pa.count(250, 290, 390, 320, green), 2000);
    EXPECT_EQ(pb.count(0, 0, 640, 360, green), 0);  // the loading panel covers the gate
    int differing = 0;
    for (std::size_t i = 0; i < pa.px.size(); i += 3)
        differing += pa.px[i] != pb.px[i] || pa.px[i + 1] != pb.px[i + 1];
    EXPECT_GT(differing, 640 * 360 / 20);
    // Headless, the same script runs (on a fresh store: the gate asks again) and says there was no
    // picture to take.
    std::filesystem::remove_all(dir / "data");
    std::filesystem::create_directories(dir / "data");
    const int hrc = mewo("--headless --script " + script.string(), &out);
    EXPECT_EQ(hrc, 0) << out;
    EXPECT_THAT(out, HasSubstr("skipped: no window"));
}

// Two overlapping buttons, a key shortcut, a locked button and a slider, on a 640 x 360 window.
constexpr const char* kControls = R"({"objects": [
  {"id": "probe", "name": "Probe", "components": [{"type": "ClickProbe"}]},
  {"id": "canvas", "name": "Canvas", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
   "children": [
     {"id": "low", "name": "Low", "components": [
        {"type": "UIRect", "anchoredPosition": [-300, 200], "sizeDelta": [400, 200]}, {"type": "Image", "color": [0.2, 0.4, 0.9, 1]},
        {"type": "Button", "onClick": [{"target": "#probe", "component": "ClickProbe", "method": "Hit", "arg": "low"}]},
        {"type": "KeyShortcut", "key": "E"}]},
     {"id": "high", "name": "High", "components": [
        {"type": "UIRect", "anchoredPosition": [-200, 200], "sizeDelta": [400, 200]}, {"type": "Image", "color": [0.9, 0.3, 0.2, 1]},
        {"type": "Button", "onClick": [{"target": "#probe", "component": "ClickProbe", "method": "Hit", "arg": "high"}]}]},
     {"id": "locked", "name": "Locked", "components": [
        {"type": "UIRect", "anchoredPosition": [400, 200], "sizeDelta": [300, 200]}, {"type": "Image"},
        {"type": "Button", "interactable": false,
         "onClick": [{"target": "#probe", "component": "ClickProbe", "method": "Hit", "arg": "locked"}]},
        {"type": "KeyShortcut", "key": "L"}]},
     {"id": "volume", "name": "Volume", "components": [
        {"type": "UIRect", "anchoredPosition": [0, -250], "sizeDelta": [900, 90]},
        {"type": "Slider", "minValue": 0, "maxValue": 10, "value": 2}]}]}]})";

Vector2 centreOf(const UiLayout& l, const std::string& name, float fx = 0.5f) {
    for (const UiNode& n : l.nodes())
        if (n.object->name == name) return {n.rect.x0 + n.rect.width() * fx, (n.rect.y0 + n.rect.y1) / 2};
    ADD_FAILURE() << "no node " << name;
    return {0, 0};
}

void pushMouse(Uint32 type, Vector2 p) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = static_cast<int>(p.x);
    e.button.y = static_cast<int>(p.y);
    SDL_PushEvent(&e);
}

void pushKey(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.state = SDL_PRESSED;
    SDL_PushEvent(&e);
}

TEST_F(WindowTest, PressesKeysAndDragsReachTheRightControlsAndAreRecorded) {
    std::string why;
    auto w = openWindow(&why);
    if (!w) GTEST_SKIP() << why;
    Engine::get().loadSceneFromText(kControls, "controls.json", 0);
    SessionRecorder rec(1.0 / 60);
    w->setRecorder(&rec);
    auto frame = [&] {
        w->pollEvents();
        w->updateInput(1.0 / 60);
        Engine::get().frameFixed(1.0 / 60);
        rec.step();
        w->draw(1.0 / 60);
    };
    frame();
    UiLayout layout;
    layout.build(640, 360);
    auto& hits = ClickProbe::hits();
    hits.clear();

    // Where the two buttons overlap, the one drawn later gets the click (on release).
    const Vector2 overlap = (centreOf(layout, "Low") + centreOf(layout, "High")) * 0.5f;
    pushMouse(SDL_MOUSEBUTTONDOWN, overlap);
    frame();
    EXPECT_TRUE(hits.empty());
    pushMouse(SDL_MOUSEBUTTONUP, overlap);
    frame();
    EXPECT_EQ(hits, std::vector<std::string>({"high"}));

    // A press that slides off the button before release is no click.
    pushMouse(SDL_MOUSEBUTTONDOWN, centreOf(layout, "High"));
    pushMouse(SDL_MOUSEBUTTONUP, {5, 5});
    frame();
    EXPECT_EQ(hits.size(), 1u);

    // The shortcut key presses its button; a locked one ignores both its key and a click.
    pushKey(SDLK_e);
    pushKey(SDLK_l);
    pushMouse(SDL_MOUSEBUTTONDOWN, centreOf(layout, "Locked"));
    pushMouse(SDL_MOUSEBUTTONUP, centreOf(layout, "Locked"));
    frame();
    EXPECT_EQ(hits, std::vector<std::string>({"high", "low"}));

    // Dragging the slider to three quarters of its track sets it with the next frame's input.
    Slider* s = Engine::get().findById("volume")->GetComponent<Slider>();
    pushMouse(SDL_MOUSEBUTTONDOWN, centreOf(layout, "Volume", 0.75f));
    pushMouse(SDL_MOUSEBUTTONUP, centreOf(layout, "Volume", 0.75f));
    frame();
    EXPECT_NEAR(s->value(), 7.5f, 0.6f);

    const std::string script = rec.script({});
    EXPECT_THAT(script, HasSubstr("frames 2\nclick /Canvas/High\n"));
    EXPECT_THAT(script, HasSubstr("click /Canvas/Low\n"));
    EXPECT_THAT(script, HasSubstr("slide /Canvas/Volume 7."));
    EXPECT_THAT(script, ::testing::Not(HasSubstr("Locked")));

    // What was drawn: the red top button over the blue one, the slider's knob.
    const auto shot = dir / "controls.png";
    bool wrote = false;
    w->requestScreenshot(shot, [&](bool ok, const std::string&) { wrote = ok; });
    frame();
    ASSERT_TRUE(wrote);
    const Png p = readPng(shot);
    const Vector2 hi = centreOf(layout, "High"), lo = centreOf(layout, "Low");
    const unsigned char* red = p.at(static_cast<int>(hi.x + 30), static_cast<int>(hi.y));
    const unsigned char* blue = p.at(static_cast<int>(lo.x - 40), static_cast<int>(lo.y));
    EXPECT_GT(red[0], red[2] + 80);
    EXPECT_GT(blue[2], blue[0] + 80);
    w->setRecorder(nullptr);
}

TEST_F(WindowTest, ARecordedSessionReplaysHeadlessToTheSameLog) {
    std::string why;
    auto w = openWindow(&why);
    if (!w) GTEST_SKIP() << why;
    app::Options o;
    o.dataDir = (dir / "data").string();
    o.assetsDir = kSource / "assets";
    o.seed = 7;
    app::App game(o);
    const std::size_t first = Log::lines().size();
    game.start();
    w->attachGame();
    SessionRecorder rec(o.dt);
    w->setRecorder(&rec);
    for (int f = 0; f < 330 && !game.quitRequested(); ++f) {
        if (f == 20) {
            UiLayout layout;
            layout.build(640, 360);
            const Vector2 accept = centreOf(layout, "AcceptButton");
            pushMouse(SDL_MOUSEBUTTONDOWN, accept);
            pushMouse(SDL_MOUSEBUTTONUP, accept);
        }
        w->pollEvents();
        w->updateInput(o.dt);
        game.step();
        rec.step();
        w->draw(o.dt);
    }
    auto gameLines = [](const std::vector<std::string>& all) {
        std::vector<std::string> keep;
        for (const auto& l : all)
            if (l.find("[render]") == std::string::npos && l.find("[audio]") == std::string::npos &&
                l.find("[record]") == std::string::npos && l.find("[script]") == std::string::npos &&
                l.find("[device]") == std::string::npos)
                keep.push_back(l);
        return keep;
    };
    std::vector<std::string> live;
    for (std::size_t i = first; i < Log::lines().size(); ++i) live.push_back(Log::format(Log::lines()[i]));
    const int sceneWhenDone = Scenes::activeIndex();
    w->detachGame();
    game.shutdown();
    EXPECT_EQ(sceneWhenDone, 1) << "the gate should have led to the menu";

    const auto script = dir / "session.script";
    std::ofstream(script) << rec.script({"recorded by the window test"}) << "expect-scene 1\n";
    std::filesystem::remove_all(dir / "data");
    std::filesystem::create_directories(dir / "data");
    std::string out;
    const int rc = mewo("--headless --seed 7 --script " + script.string(), &out);
    ASSERT_EQ(rc, 0) << out;
    std::vector<std::string> replayed;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) replayed.push_back(l);
    EXPECT_EQ(gameLines(replayed), gameLines(live)) << out;
    EXPECT_THAT(rec.script({}), HasSubstr("click /Canvas/PrivacyPanel/AcceptButton"));
}

}  // namespace
}  // namespace render
}  // namespace mewo::platform
