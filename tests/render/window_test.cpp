// The real window on a virtual display: screenshots through the game's command line (the gate,
// a furnished fixture room, a script's shots), presses pushed through SDL into an open window
// (the topmost button, key shortcuts, slider drags, all written down by the recorder), the "Click
// to look around" hint coming and going, a recorded session that replays headless to the same log,
// and falling bodies drawn moving in every frame.
#include "platform/render/window.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

#include "app/app.h"
#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"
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
    // Mean and spread of the brightness (0..255) over the whole picture.
    double meanLuma() const { return lumaStats().first; }
    double lumaSpread() const { return lumaStats().second; }
    std::pair<double, double> lumaStats() const {
        double sum = 0, sq = 0;
        const double n = static_cast<double>(px.size() / 3);
        for (std::size_t i = 0; i + 2 < px.size(); i += 3) {
            const double l = 0.299 * px[i] + 0.587 * px[i + 1] + 0.114 * px[i + 2];
            sum += l;
            sq += l * l;
        }
        const double mean = sum / n;
        return {mean, std::sqrt(std::max(0.0, sq / n - mean * mean))};
    }
    // Share of the pixels covered by the most common colour.
    double largestColourShare() const {
        std::map<int, int> c;
        for (std::size_t i = 0; i + 2 < px.size(); i += 3)
            ++c[(px[i] >> 2) << 12 | (px[i + 1] >> 2) << 6 | (px[i + 2] >> 2)];
        int most = 0;
        for (const auto& [colour, n] : c) most = std::max(most, n);
        return static_cast<double>(most) / static_cast<double>(px.size() / 3);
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

// Share of the pixels of two same-sized pictures whose colours differ by more than `tolerance` in
// some channel.
double differingShare(const Png& a, const Png& b, int tolerance = 24) {
    if (a.w != b.w || a.h != b.h) return 1;
    std::size_t n = 0;
    for (std::size_t i = 0; i + 2 < a.px.size(); i += 3)
        n += std::abs(a.px[i] - b.px[i]) > tolerance || std::abs(a.px[i + 1] - b.px[i + 1]) > tolerance ||
             std::abs(a.px[i + 2] - b.px[i + 2]) > tolerance;
    return static_cast<double>(n) / static_cast<double>(a.px.size() / 3);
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
    const int title =
        p.count(420, 80, 860, 130, [](int r, int g, int b) { return r > 200 && g > 170 && b < 160; });
    EXPECT_GT(title, 500);
    // Letters, not their boxes filled: the font texture's alpha reaches the screen (about 4,400
    // pixels of title colour; the glyphs' boxes filled would be about 8,000).
    EXPECT_LT(title, 6000);
    EXPECT_GT(p.count(0, 400, 300, 700, [](int r, int g, int b) { return r < 60 && g < 60 && b < 70; }),
              80000);
}

// The virtual display has no vertical blank to wait for, so only the game's own cap keeps the
// window at the display's refresh (60 Hz here, or 60 when a display does not say): uncapped it
// draws several hundred frames a second. Nothing but the game's log is printed, and a machine
// without sound says so in one line (the sound libraries' own complaints stay quiet).
TEST_F(WindowTest, AWindowRunsAtTheDisplayRefreshAndPrintsOnlyItsOwnLog) {
    for (const std::string flags : {"", "--no-vsync"}) {
        SCOPED_TRACE("flags: " + flags);
        std::string out;
        const int rc = mewo("--width 640 --height 360 --seconds 2 " + flags, &out);
        skipWithoutGl(out);
        ASSERT_EQ(rc, 0) << out;
        const auto end = out.find(" frames drawn");
        ASSERT_NE(end, std::string::npos) << out;
        const auto begin = out.rfind("[render] ", end) + std::string("[render] ").size();
        const int frames = std::stoi(out.substr(begin, end - begin));
        EXPECT_GT(frames, 30) << out;
        EXPECT_LE(frames, 2 * 60 * 1.25) << out;
        std::istringstream lines(out);
        int audio = 0;
        for (std::string l; std::getline(lines, l);) {
            EXPECT_TRUE(l.starts_with("[info] ") || l.starts_with("[warning] ") || l.starts_with("[error] "))
                << "not a log line: " << l;
            audio += l.find("[audio]") != std::string::npos;
        }
        EXPECT_LE(audio, 1) << out;
    }
}

// A windowed game's log written to a file shows its lines as it plays, frame by frame, and keeps
// them when the game is killed: stdout to a file is fully buffered, so nothing else would write
// them out before exit.
TEST_F(WindowTest, AWindowedGamesLogReachesItsFileAsItPlays) {
    const auto log = dir / "mewo.log";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(127);
        const std::string data = (dir / "data").string();
        execl(MEWO_EXE, MEWO_EXE, "--width", "640", "--height", "360", "--seconds", "60", "--data-dir",
              data.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until &&
           out.find("consent information update requested") == std::string::npos &&
           out.find("cannot open the game window") == std::string::npos &&
           waitpid(pid, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(log);
        out.assign(std::istreambuf_iterator<char>(in), {});
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    skipWithoutGl(out);
    EXPECT_THAT(out, HasSubstr("[info] [ads-sdk] consent information update requested\n"));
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

// The depth pre-pass (on by default on software rasterisers) only saves shading: the furnished
// room, at the same fixed-step moment, comes out the same with it and without it.
TEST_F(WindowTest, TheDepthPrepassLeavesThePictureAsItWas) {
    const auto assets = assetsWith(kSource / "tests" / "render" / "fixtures" / "room.json");
    std::vector<Png> shots;
    for (const char* prepass : {"0", "1"}) {
        const auto shot = dir / (std::string("room") + prepass + ".png");
        const auto script = dir / "shot.script";
        std::ofstream(script) << "frames 3\nscreenshot " << shot.string() << "\n";
        std::string out;
        const int rc = mewo("--width 640 --height 360 --seed 5 --seconds 0.1 --script " + script.string(),
                            &out, "MEWO_ASSETS_DIR=" + assets.string() + " MEWO_DEPTH_PREPASS=" + prepass);
        skipWithoutGl(out);
        ASSERT_EQ(rc, 0) << out;
        shots.push_back(readPng(shot));
        ASSERT_TRUE(shots.back().ok()) << out;
    }
    EXPECT_GT(shots[0].distinctColours(), 400);
    EXPECT_LT(differingShare(shots[0], shots[1], 3), 0.001);
}

TEST_F(WindowTest, TheStoredDisplaySettingsSizeTheWindowAndTurnShadowsOff) {
    const auto assets = assetsWith(kSource / "tests" / "render" / "fixtures" / "room.json");
    const auto script = dir / "settings.script";
    const auto sized = dir / "sized.png", shadowless = dir / "shadowless.png", again = dir / "again.png";
    // As the settings panel writes them, changed while the game runs.
    std::ofstream(script)
        << "set-key WindowWidth int 800\nset-key WindowHeight int 450\nframes 3\nscreenshot "
        << sized.string() << "\nset-key Shadows int 0\nframes 3\nscreenshot " << shadowless.string() << "\n";
    std::string out;
    int rc = mewo("--width 640 --height 360 --seed 5 --seconds 0.2 --script " + script.string(), &out,
                  "MEWO_ASSETS_DIR=" + assets.string());
    skipWithoutGl(out);
    ASSERT_EQ(rc, 0) << out;
    const Png a = readPng(sized), b = readPng(shadowless);
    ASSERT_TRUE(a.ok() && b.ok()) << out;
    EXPECT_EQ(a.w, 800);
    EXPECT_EQ(a.h, 450);
    EXPECT_GT(differingShare(a, b, 3), 0.01) << "the shadows went";
    // The next start opens at the stored size.
    rc = mewo("--seconds 0.2 --screenshot " + again.string() + " --screenshot-after 0.1", &out,
              "MEWO_ASSETS_DIR=" + assets.string());
    ASSERT_EQ(rc, 0) << out;
    const Png c = readPng(again);
    ASSERT_TRUE(c.ok()) << out;
    EXPECT_EQ(c.w, 800);
    EXPECT_EQ(c.h, 450);
}

// Steps between neighbouring pixels along the rows of a box that are steeper than `step` (0..255
// of brightness): hard edges, as a picture drawn at the window's own pixels has them.
int steepSteps(const Png& p, int x0, int y0, int x1, int y1, int step) {
    int n = 0;
    auto luma = [&](int x, int y) {
        const unsigned char* c = p.at(x, y);
        return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
    };
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x + 1 < x1; ++x) n += std::abs(luma(x + 1, y) - luma(x, y)) > step;
    return n;
}

// At a render scale of 0.5 the 3D view is drawn at half the window's width and height and stretched
// over it, so its edges go soft; the UI over it keeps the window's pixels, the same as at 1. The
// choice is the store's, so the next start draws at 0.5 again.
TEST_F(WindowTest, AtHalfRenderScaleTheSceneIsDrawnAtHalfSizeUnderAFullSizeUi) {
    const auto scene = dir / "grid.json";
    {
        std::ofstream f(scene);
        f << R"({"name": "Grid", "objects": [
          {"name": "Sun", "transform": {"rotation": [40, 0, 0]}, "components": [{"type": "Light", "intensity": 1.2}]},
          {"name": "Camera", "components": [{"type": "Camera", "fieldOfView": 60, "clearFlags": 1, "backgroundColor": [0, 0, 0, 1]}]})";
        // White tiles on black, a tile and a gap 0.25 wide at 4 units: a few window pixels each.
        for (int row = 0; row < 9; ++row)
            for (int col = 0; col < 16; ++col)
                f << fmt::format(
                    R"(, {{"name": "Tile", "transform": {{"position": [{}, {}, 4], "scale": [0.25, 0.25, 0.01]}},
                        "components": [{{"type": "MeshRenderer", "mesh": "box", "material": "@White"}}]}})",
                    -3.75 + col * 0.5, -2.0 + row * 0.5);
        f << R"(, {"name": "Label", "layer": "UI", "components": [
            {"type": "UIRect", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0], "sizeDelta": [700, 300]},
            {"type": "Image", "color": [0.1, 0.2, 0.6, 1]},
            {"type": "Text", "text": "SHARP", "fontSize": 150, "color": [1, 1, 1, 1]}]}]})";
    }
    const auto assets = assetsWith(scene);
    const auto half = dir / "half.png", full = dir / "full.png", again = dir / "again.png";
    const auto script = dir / "scale.script";
    std::ofstream(script) << "set-key ResolutionScale float 0.5\nframes 3\nscreenshot " << half.string()
                          << "\nset-key ResolutionScale float 1\nframes 3\nscreenshot " << full.string()
                          << "\n"
                          << "set-key ResolutionScale float 0.5\nframes 1\n";
    std::string out;
    int rc = mewo("--width 640 --height 360 --seconds 0.2 --script " + script.string(), &out,
                  "MEWO_ASSETS_DIR=" + assets.string());
    skipWithoutGl(out);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_THAT(out, HasSubstr("[render] the 3D view is drawn at 320x180 for a window of 640x360"));
    EXPECT_THAT(out, HasSubstr("[render] the 3D view is drawn at 640x360 for a window of 640x360"));
    const Png a = readPng(half), b = readPng(full);
    ASSERT_TRUE(a.ok() && b.ok()) << out;
    EXPECT_EQ(a.w, 640);
    EXPECT_EQ(a.h, 360);
    // The grid left of the label: tiles the same size in both, edges hard only at full scale.
    auto white = [](int r, int g, int bl) { return r > 150 && g > 150 && bl > 150; };
    const int tiles = b.count(0, 0, 330, 360, white);
    EXPECT_GT(tiles, 640 * 360 / 20) << "the tiles are drawn";
    EXPECT_NEAR(a.count(0, 0, 330, 360, white), tiles, tiles * 0.35);
    const int sharp = steepSteps(b, 0, 0, 330, 360, 160);
    EXPECT_GT(sharp, 1000);
    EXPECT_LT(steepSteps(a, 0, 0, 330, 360, 160), sharp / 10) << "the half-size view is stretched";
    // The label (700 x 300 reference pixels in the corner: 233 x 100 here) is the same pixels at
    // both scales, its letters as sharp.
    auto crop = [](const Png& p, int x0, int y0, int x1, int y1) {
        Png c;
        c.w = x1 - x0;
        c.h = y1 - y0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) c.px.insert(c.px.end(), p.at(x, y), p.at(x, y) + 3);
        return c;
    };
    const Png labelA = crop(a, 410, 262, 638, 358), labelB = crop(b, 410, 262, 638, 358);
    EXPECT_GT(steepSteps(labelB, 0, 0, labelB.w, labelB.h, 160), 100) << "the label has letters";
    EXPECT_LT(differingShare(labelA, labelB, 3), 0.001);
    // The next start draws at the stored 0.5 from its first frame.
    rc = mewo(
        "--seconds 0.2 --width 640 --height 360 --screenshot " + again.string() + " --screenshot-after 0.1",
        &out, "MEWO_ASSETS_DIR=" + assets.string());
    ASSERT_EQ(rc, 0) << out;
    EXPECT_THAT(out, HasSubstr("[render] the 3D view is drawn at 320x180 for a window of 640x360"));
    const Png c = readPng(again);
    ASSERT_TRUE(c.ok()) << out;
    EXPECT_LT(steepSteps(c, 0, 0, 330, 360, 160), sharp / 10);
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

// Seconds of game time a script's `frames` and `wait` lines run at the step `dt`.
double scriptSeconds(const std::string& script, double dt) {
    double t = 0;
    std::istringstream in(script);
    for (std::string cmd; in >> cmd;) {
        double n = 0;
        if (cmd == "frames" && in >> n) t += n * dt;
        if (cmd == "wait" && in >> n) t += std::round(n / dt) * dt;
        in.clear();
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return t;
}

// The way a new player goes, from the gate into the house, one picture per screen.
TEST_F(WindowTest, TheWayFromTheGateIntoTheHouseIsDrawnScreenByScreen) {
    const auto script = kSource / "tests" / "render" / "fixtures" / "journey.script";
    std::ifstream in(script);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(text.empty()) << script;
    // A step of 1/20 s keeps the run short on a software rasteriser; the run lasts as long as
    // the script (a finished script would leave the game to the player). The pictures land in
    // the working directory.
    constexpr double dt = 0.05;
    std::string out;
    const int rc = mewo(fmt::format("--width 640 --height 360 --seed 3 --dt {} --script {} --seconds {}", dt,
                                    script.string(), scriptSeconds(text, dt) + 2 * dt),
                        &out, "cd " + dir.string() + " &&");
    skipWithoutGl(out);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_THAT(out, ::testing::Not(HasSubstr("[error] script"))) << out;

    const std::vector<std::string> names = {"privacy", "menu", "cats", "house"};
    std::vector<Png> shots;
    for (const auto& n : names) {
        EXPECT_THAT(out, HasSubstr("[script] screenshot " + n + ".png"));
        shots.push_back(readPng(dir / (n + ".png")));
        const Png& p = shots.back();
        ASSERT_TRUE(p.ok()) << n << "\n" << out;
        EXPECT_EQ(p.w, 640) << n;
        EXPECT_EQ(p.h, 360) << n;
        // Not a black, blank or flat frame: some light, some contrast, no colour covering it all.
        EXPECT_GT(p.meanLuma(), 20) << n;
        EXPECT_GT(p.lumaSpread(), 15) << n;
        EXPECT_LT(p.largestColourShare(), 0.95) << n;
        EXPECT_GT(p.distinctColours(), 40) << n;
    }
    // Each screen is its own picture, not the one before left on screen.
    for (std::size_t i = 0; i < shots.size(); ++i)
        for (std::size_t j = i + 1; j < shots.size(); ++j)
            EXPECT_GT(differingShare(shots[i], shots[j]), 0.2) << names[i] << " and " << names[j];

    const Png &menu = shots[1], &cats = shots[2], &house = shots[3];
    // The menu's green Play button on the left.
    EXPECT_GT(menu.count(40, 130, 240, 190, green), 5000);
    // The orange tabby in the middle of the cat selection.
    EXPECT_GT(cats.count(220, 80, 420, 280,
                         [](int r, int g, int b) { return r > 180 && g > 80 && g < 170 && b < 80; }),
              2000);
    // The house in 3D (many shades) with the cat's controls over it: the round buttons at the
    // bottom right and the timer's white digits at the top right.
    EXPECT_GT(house.distinctColours(), 400);
    EXPECT_LT(house.largestColourShare(), 0.4);
    EXPECT_GT(house.count(560, 0, 640, 80, [](int r, int g, int b) { return r > 220 && g > 220 && b > 220; }),
              30);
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
        {"type": "Slider", "minValue": 0, "maxValue": 10, "value": 2}]},
     {"id": "sheet", "name": "Sheet", "active": false, "components": [
        {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image", "color": [0, 0, 0, 0.6]}],
      "children": [
        {"id": "sheetok", "name": "SheetOk", "components": [
           {"type": "UIRect", "anchoredPosition": [0, -420], "sizeDelta": [300, 120]}, {"type": "Image"},
           {"type": "Button", "onClick": [{"target": "#probe", "component": "ClickProbe", "method": "Hit", "arg": "sheet"}]},
           {"type": "KeyShortcut", "key": "E"}]}]}]}]})";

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

// Real key presses through the X server, as a keyboard makes them (SDL reads held keys from its
// own keyboard state, which only the window system's events update). Loaded at run time, so the
// test needs no X headers; without the libraries the case skips.
class FakeKeyboard {
  public:
    FakeKeyboard() {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_) return;
        open_ = reinterpret_cast<void* (*)(const char*)>(dlsym(x11_, "XOpenDisplay"));
        close_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XCloseDisplay"));
        flush_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XFlush"));
        code_ = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11_, "XKeysymToKeycode"));
        key_ =
            reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst_, "XTestFakeKeyEvent"));
        motion_ = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeMotionEvent"));
        if (open_ && close_ && flush_ && code_ && key_ && motion_) display_ = open_(nullptr);
    }
    ~FakeKeyboard() {
        if (display_) close_(display_);
        if (xtst_) dlclose(xtst_);
        if (x11_) dlclose(x11_);
    }
    bool ok() const { return display_ != nullptr; }
    // Key events go to the window under the pointer when no window manager runs.
    void pointTo(int x, int y) {
        motion_(display_, -1, x, y, 0);
        flush_(display_);
    }
    // `keysym`: X's key symbol (a lower-case letter is its ASCII code).
    void key(unsigned long keysym, bool down) {
        key_(display_, code_(display_, keysym), down ? 1 : 0, 0);
        flush_(display_);
    }

  private:
    void *x11_ = nullptr, *xtst_ = nullptr, *display_ = nullptr;
    void* (*open_)(const char*) = nullptr;
    int (*close_)(void*) = nullptr;
    int (*flush_)(void*) = nullptr;
    unsigned char (*code_)(void*, unsigned long) = nullptr;
    int (*key_)(void*, unsigned, int, unsigned long) = nullptr;
    int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
};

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

    // A panel over the screen takes the key it shares with a button under it, as it takes clicks.
    Engine::get().findById("sheet")->SetActive(true);
    hits.clear();
    pushKey(SDLK_e);
    frame();
    EXPECT_EQ(hits, std::vector<std::string>({"sheet"}));
    Engine::get().findById("sheet")->SetActive(false);
    frame();

    const std::string script = rec.script({});
    EXPECT_THAT(script, HasSubstr("frames 2\nclick /Canvas/High\n"));
    EXPECT_THAT(script, HasSubstr("click /Canvas/Low\n"));
    EXPECT_THAT(script, HasSubstr("slide /Canvas/Volume 7."));
    EXPECT_THAT(script, HasSubstr("click /Canvas/Sheet/SheetOk\n"));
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

// Play as the house shows it: a camera, the look pad's clear touch area over the right half, the
// crosshair in the middle; and a panel that can be put over it all.
constexpr const char* kPlay = R"({"objects": [
  {"name": "Camera", "transform": {"position": [0, 0, -3]},
   "components": [{"type": "Camera", "clearFlags": 1, "backgroundColor": [0.3, 0.5, 0.3, 1]}]},
  {"id": "hud", "name": "Hud", "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
   "children": [
     {"id": "pad", "name": "LookPad", "components": [
        {"type": "UIRect", "anchorMin": [0.5, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
        {"type": "Image", "sprite": "lookpad", "color": [1, 1, 1, 0]}]},
     {"id": "crosshair", "name": "Crosshair", "components": [
        {"type": "UIRect", "sizeDelta": [48, 48]}, {"type": "Image", "sprite": "crosshair"}]}]},
  {"id": "sheet", "name": "Sheet", "active": false, "components": [
     {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image", "color": [0, 0, 0, 0.6]}]}]})";

void pushFinger(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = 1;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
}

TEST_F(WindowTest, ClickToLookAroundShowsWhileTheMouseIsFreeInPlay) {
    std::string why;
    auto w = openWindow(&why);
    if (!w) GTEST_SKIP() << why;
    Engine::get().loadSceneFromText(kPlay, "play.json", 0);
    auto frame = [&] {
        w->pollEvents();
        w->updateInput(1.0 / 60);
        Engine::get().frameFixed(1.0 / 60);
        w->draw(1.0 / 60);
    };
    auto shot = [&](const char* name) {
        const auto file = dir / name;
        bool wrote = false;
        w->requestScreenshot(file, [&](bool ok, const std::string&) { wrote = ok; });
        frame();
        EXPECT_TRUE(wrote);
        return readPng(file);
    };
    frame();
    EXPECT_TRUE(w->lookHintShown()) << "a new player's mouse is free";
    const Png free = shot("free.png");

    // Clicking on the crosshair takes the mouse for looking; the hint goes.
    pushMouse(SDL_MOUSEBUTTONDOWN, {320, 180});
    pushMouse(SDL_MOUSEBUTTONUP, {320, 180});
    frame();
    ASSERT_TRUE(w->mouseCaptured());
    EXPECT_FALSE(w->lookHintShown());
    const Png held = shot("held.png");
    // What the hint drew: white letters under the crosshair, and nothing anywhere else.
    auto white = [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; };
    const int bx0 = 200, by0 = 190, bx1 = 440, by1 = 240;
    EXPECT_GT(free.count(bx0, by0, bx1, by1, white), 100);
    EXPECT_EQ(held.count(bx0, by0, bx1, by1, white), 0);
    int elsewhere = 0;
    for (int y = 0; y < free.h; ++y)
        for (int x = 0; x < free.w; ++x) {
            const unsigned char *a = free.at(x, y), *b = held.at(x, y);
            const bool inBand = x >= bx0 && x < bx1 && y >= by0 && y < by1;
            elsewhere +=
                !inBand && std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60;
        }
    EXPECT_EQ(elsewhere, 0);

    // Escape gives the mouse back, and the hint is there again.
    pushKey(SDLK_ESCAPE);
    frame();
    EXPECT_FALSE(w->mouseCaptured());
    EXPECT_TRUE(w->lookHintShown());

    // A panel over play: clicking there would not take the view, so no hint.
    Engine::get().findById("sheet")->SetActive(true);
    frame();
    EXPECT_FALSE(w->lookHintShown());
    Engine::get().findById("sheet")->SetActive(false);
    frame();
    EXPECT_TRUE(w->lookHintShown());

    // A finger drags the look pad: no hint on touch, until the mouse moves again.
    pushFinger(SDL_FINGERDOWN, 0.8f, 0.5f);
    pushFinger(SDL_FINGERUP, 0.8f, 0.5f);
    frame();
    EXPECT_FALSE(w->mouseCaptured());
    EXPECT_FALSE(w->lookHintShown());
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 100;
    move.motion.y = 100;
    SDL_PushEvent(&move);
    frame();
    EXPECT_TRUE(w->lookHintShown());

    // A script drives the game: the window's mouse does nothing, so it offers nothing.
    w->setScripted(true);
    frame();
    EXPECT_FALSE(w->lookHintShown());
}

// The log lines the game itself writes: not the window's, the audio device's, the recorder's or
// the script player's, which differ between a window and a headless replay.
std::vector<std::string> gameLines(const std::vector<std::string>& all) {
    std::vector<std::string> keep;
    for (const auto& l : all)
        if (l.find("[render]") == std::string::npos && l.find("[audio]") == std::string::npos &&
            l.find("[record]") == std::string::npos && l.find("[script]") == std::string::npos &&
            l.find("[device]") == std::string::npos)
            keep.push_back(l);
    return keep;
}

std::vector<std::string> outputLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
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
    EXPECT_EQ(gameLines(outputLines(out)), gameLines(live)) << out;
    EXPECT_THAT(rec.script({}), HasSubstr("click /Canvas/PrivacyPanel/AcceptButton"));
}

}  // namespace
}  // namespace render
}  // namespace mewo::platform

namespace mewo::platform::render {
namespace {

// Through the gate and the menu into the house with clicks, then a walk with W and D held on the
// keyboard: the recording replays headless to the same log and leaves the cat where it walked to.
TEST_F(WindowTest, ARecordedWalkThroughTheHouseWithKeysReplaysHeadlessToTheSameLog) {
    FakeKeyboard keyboard;
    if (!keyboard.ok()) GTEST_SKIP() << "no XTest extension on the display (libXtst)";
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
    auto step = [&] {
        w->pollEvents();
        w->updateInput(o.dt);
        game.step();
        rec.step();
        w->draw(o.dt);
    };
    auto steps = [&](int n) {
        for (int i = 0; i < n; ++i) step();
    };
    auto clickOn = [&](const std::string& name) {
        UiLayout layout;
        layout.build(640, 360);
        const Vector2 at = centreOf(layout, name);
        pushMouse(SDL_MOUSEBUTTONDOWN, at);
        pushMouse(SDL_MOUSEBUTTONUP, at);
        step();
    };
    auto reachScene = [&](int index) {
        for (int i = 0; i < 600 && Scenes::activeIndex() != index; ++i) step();
        return Scenes::activeIndex() == index;
    };
    keyboard.pointTo(320, 180);
    steps(20);
    clickOn("AcceptButton");
    ASSERT_TRUE(reachScene(1)) << "the gate should lead to the menu";
    steps(10);
    clickOn("PlayButton");
    steps(3);
    clickOn("OpenWorldButton");
    ASSERT_TRUE(reachScene(2)) << "the open world should load the house";
    steps(20);
    clickOn("Close");  // "Let's go!" on the intro panel
    steps(5);
    GameObject* cat = Engine::get().findById("cat");
    ASSERT_NE(cat, nullptr);
    const Vector3 start = cat->transform().position();
    keyboard.key('w', true);
    steps(60);
    keyboard.key('w', false);
    keyboard.key('d', true);
    steps(20);
    keyboard.key('d', false);
    steps(20);
    const Vector3 end = cat->transform().position();
    std::vector<std::string> live;
    for (std::size_t i = first; i < Log::lines().size(); ++i) live.push_back(Log::format(Log::lines()[i]));
    w->detachGame();
    game.shutdown();
    w->setRecorder(nullptr);
    EXPECT_GT(glm::length(end - start), 1.0f) << "the held keys should have walked the cat";

    const std::string recorded = rec.script({"recorded by the window test"});
    EXPECT_THAT(recorded, HasSubstr("key move_forward "));
    EXPECT_THAT(recorded, HasSubstr("key move_right "));
    const auto script = dir / "walk.script";
    std::ofstream(script) << recorded << "expect-scene 2\n"
                          << fmt::format("expect-field #cat Transform.position ({} {} {})\n", end.x, end.y,
                                         end.z);
    std::filesystem::remove_all(dir / "data");
    std::filesystem::create_directories(dir / "data");
    std::string out;
    const int rc = mewo("--headless --seed 7 --script " + script.string(), &out);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(gameLines(outputLines(out)), gameLines(live)) << out;
}

}  // namespace
}  // namespace mewo::platform::render

namespace mewo::platform::render {
namespace {

// A red block falling on its own and a yellow piece falling off a turned, scaled shelf, before a
// black background.
constexpr const char* kFalling = R"({"objects": [
  {"name": "Camera", "transform": {"position": [0, 0, -3]},
   "components": [{"type": "Camera", "clearFlags": 1, "backgroundColor": [0, 0, 0, 1]}]},
  {"id": "block", "name": "Block", "transform": {"position": [-0.7, 1.3, 0], "scale": [0.3, 0.3, 0.3]},
   "components": [{"type": "MeshRenderer", "mesh": "box", "material": "@Red"},
                  {"type": "Rigidbody", "angularDrag": 0}, {"type": "BoxCollider"}]},
  {"name": "Shelf", "transform": {"position": [0.7, 0.2, 0.3], "rotation": [0, 30, 0], "scale": [1.5, 1.5, 1.5]},
   "children": [
     {"id": "piece", "name": "Piece",
      "transform": {"position": [0, 0.7, 0], "rotation": [0, -30, 0], "scale": [0.2, 0.2, 0.2]},
      "components": [{"type": "MeshRenderer", "mesh": "box", "material": "@Yellow"},
                     {"type": "Rigidbody", "angularDrag": 0}, {"type": "BoxCollider"}]}]}]})";

bool red(int r, int g, int b) {
    return r > 120 && g < 80 && b < 80;
}
bool yellow(int r, int g, int b) {
    return r > 120 && g > 100 && b < 80;
}

// Mean pixel row of the pixels passing `pred`, and how many there are.
std::pair<double, int> meanRow(const Png& p, const std::function<bool(int, int, int)>& pred) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const unsigned char* c = p.at(x, y);
            if (pred(c[0], c[1], c[2])) {
                sum += y;
                ++n;
            }
        }
    return {n ? sum / n : 0, n};
}

// Frames at 60 Hz against fixed steps of 50 Hz: every sixth frame has no step of its own, and
// under the pause panel's time scale of 0.1 eleven frames in twelve have none. Drawn at the last
// step only, a falling body stands still in those frames and jumps in the next; drawn between
// steps it moves on screen in every frame, by an even amount, a step behind the logic at most.
TEST_F(WindowTest, AFallingBodyMovesOnScreenInEveryDrawnFrame) {
    std::string why;
    auto w = openWindow(&why);
    if (!w) GTEST_SKIP() << why;
    Engine& engine = Engine::get();
    engine.loadSceneFromText(kFalling, "falling.json", 0);
    constexpr double dt = 1.0 / 60;
    const auto shot = dir / "frame.png";
    auto frame = [&](bool picture) {
        w->pollEvents();
        w->updateInput(dt);
        engine.frameFixed(dt);
        bool wrote = false;
        if (picture) w->requestScreenshot(shot, [&](bool ok, const std::string&) { wrote = ok; });
        w->draw(dt);
        return picture && wrote ? readPng(shot) : Png{};
    };
    frame(false);
    struct Case {
        float timeScale;
        float speed;  // downwards, m/s, at the start
        int frames;
    };
    for (const Case c : {Case{1.0f, 1.5f, 30}, Case{0.1f, 15.0f, 36}}) {
        SCOPED_TRACE(fmt::format("time scale {}", c.timeScale));
        engine.setTimeScale(c.timeScale);
        struct Falling {
            std::string id;
            std::function<bool(int, int, int)> colour;
            Vector3 start;
            std::vector<double> rows;
            double stepRow = 0, stepBeforeRow = 0;  // where the logic had it after the last two steps
        };
        std::vector<Falling> bodies = {{"block", red, {-0.7f, 1.3f, 0}, {}},
                                       {"piece", yellow, {0.7f, 1.25f, 0.3f}, {}}};
        for (Falling& b : bodies) {
            GameObject* o = engine.findById(b.id);
            ASSERT_NE(o, nullptr);
            o->transform().setPosition(b.start);
            o->GetComponent<Rigidbody>()->setVelocity({0, -c.speed, 0});
        }
        // A body put somewhere is drawn there until two steps have moved it.
        const std::int64_t placed = engine.fixedUs();
        while (engine.fixedUs() < placed + 2 * Engine::kFixedStepUs) frame(false);
        // The pixel row of the middle of a body's face to the camera (both are cubes of 0.3 m
        // square to the view).
        auto rowOf = [&](const Vector3& at) {
            return (1 - Camera::active()->worldToViewport(at - Vector3(0, 0, 0.15f), 640.0f / 360).y) / 2 *
                   360;
        };
        for (int f = 0; f < c.frames; ++f) {
            const std::int64_t stepped = engine.fixedUs();
            const Png p = frame(true);
            ASSERT_TRUE(p.ok()) << "frame " << f;
            for (Falling& b : bodies) {
                const auto [row, n] = meanRow(p, b.colour);
                ASSERT_GT(n, 200) << b.id << " should be in the picture in frame " << f;
                b.rows.push_back(row);
                if (f == 0 || engine.fixedUs() != stepped) {
                    b.stepBeforeRow = f == 0 ? rowOf(b.start) : b.stepRow;
                    b.stepRow = rowOf(engine.findById(b.id)->transform().position());
                }
                EXPECT_GT(row, b.stepBeforeRow - 3)
                    << b.id << " drawn behind its last two steps in frame " << f;
                EXPECT_LT(row, b.stepRow + 3) << b.id << " drawn ahead of the logic in frame " << f;
            }
        }
        for (const Falling& b : bodies) {
            SCOPED_TRACE(b.id);
            std::vector<double> moves;
            for (std::size_t i = 1; i < b.rows.size(); ++i) moves.push_back(b.rows[i] - b.rows[i - 1]);
            const double mean = (b.rows.back() - b.rows.front()) / static_cast<double>(moves.size());
            EXPECT_GT(mean, 1.5);
            for (std::size_t i = 0; i < moves.size(); ++i) {
                EXPECT_GT(moves[i], 0.4 * mean) << "frame " << i + 1 << " of " << moves.size();
                EXPECT_LT(moves[i], 2.5 * mean) << "frame " << i + 1 << " of " << moves.size();
            }
        }
    }
    engine.setTimeScale(1);
}

}  // namespace
}  // namespace mewo::platform::render
