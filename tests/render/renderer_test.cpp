// The renderer itself in a real GL context on a virtual display: every surface pattern drawn by its
// own program, and the shadow map of the casters that stand still, kept between frames, giving the
// same picture as drawing every caster again while things stand, move, stop and appear.
#include "platform/render/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/anim/visuals.h"
#include "platform/core/engine_internal.h"
#include "platform/render/components.h"
#include "platform/render/gl.h"
#include "platform/render/screenshot.h"
#include "platform/render/window.h"
#include "support/temp_dir.h"

namespace mewo::platform::render {
namespace {

const std::filesystem::path kSource = MEWO_SOURCE_DIR;

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Pixels whose colours differ in any channel by more than `tolerance`.
int differing(const Picture& a, const Picture& b, int tolerance = 0) {
    if (a.width != b.width || a.height != b.height) return a.width * a.height + 1;
    int n = 0;
    for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        n += std::abs(a.rgb[i] - b.rgb[i]) > tolerance || std::abs(a.rgb[i + 1] - b.rgb[i + 1]) > tolerance ||
             std::abs(a.rgb[i + 2] - b.rgb[i + 2]) > tolerance;
    return n;
}

struct RendererTest : ::testing::Test {
    std::unique_ptr<GameWindow> window;
    std::unique_ptr<Renderer> renderer;
    int w = 0, h = 0;
    double seconds = 0;
    std::unique_ptr<mewo::testing::TempDir> scratch;
    std::filesystem::path dir;

    void SetUp() override {
        if (!std::getenv("MEWO_TEST_DISPLAY"))
            GTEST_SKIP()
                << "no virtual display: the renderer tests run under xvfb-run (Debian's xvfb package)";
        Log::setEcho(false);
        Engine::reset();
        scratch = std::make_unique<mewo::testing::TempDir>(
            std::string("renderer-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        dir = scratch->path;
        loadMaterials(kSource / "assets" / "materials.json");
        WindowOptions o;
        o.width = 480;
        o.height = 270;
        o.audio = false;
        o.vsync = false;
        std::string why;
        window = GameWindow::open(o, &why);
        if (!window) GTEST_SKIP() << why;
        window->pixelSize(&w, &h);
        // A renderer of the test's own in the window's context, as the window sets it up for a
        // software rasteriser.
        renderer = std::make_unique<Renderer>();
        renderer->shadowMapSize = 1024;
        renderer->depthPrepass = true;
        renderer->waitForShadows = true;
        ASSERT_TRUE(renderer->init(ShaderDialect::Desktop330, &why)) << why;
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
        Engine::reset();
        scratch.reset();
    }
    Picture draw(bool keepStillShadows = true) {
        renderer->keepStillShadows = keepStillShadows;
        renderer->render(w, h, seconds);
        return readFramebuffer(w, h);
    }
    GameObject& find(const std::string& path) {
        GameObject* go = FindByPath(path);
        if (!go) throw std::runtime_error("no " + path);
        return *go;
    }
};

TEST_F(RendererTest, EveryPatternIsDrawnByItsOwnProgram) {
    // A red and blue material per pattern on a quad filling most of the view.
    const auto materials = dir / "materials.json";
    {
        std::ofstream m(materials);
        m << "{";
        for (int p = 0; p < kPatternCount; ++p)
            m << (p ? "," : "") << "\"P" << p << "\": {\"color\": [1, 0, 0], \"color2\": [0, 0, 1], "
              << "\"color3\": [0, 0, 1], \"scale\": 3, \"shininess\": 0"
              << (p ? ", \"pattern\": \"" + std::string(patternName(static_cast<Pattern>(p))) + "\"" : "")
              << "}";
        m << "}";
    }
    loadMaterials(materials);
    for (int p = 0; p < kPatternCount; ++p) {
        Engine::reset();
        loadMaterials(materials);
        Engine::get().loadSceneFromText(
            R"({"objects": [
              {"name": "Sun", "transform": {"rotation": [30, 10, 0]}, "components": [{"type": "Light", "shadows": false}]},
              {"name": "Camera", "transform": {"position": [0, 0, -3]}, "components": [{"type": "Camera", "clearFlags": 1, "backgroundColor": [0, 0, 0, 1]}]},
              {"name": "Wall", "transform": {"position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [4, 2.4, 1]},
               "components": [{"type": "MeshRenderer", "mesh": "quad", "material": "@P)" +
                std::to_string(p) + R"("}]}]})",
            "patterns.json", 0);
        const Picture pic = draw();
        // Each pattern's program is built when something first shows that pattern.
        EXPECT_EQ(renderer->stats().programsBuilt, p);
        // The middle half of the view, inside the quad.
        int reddish = 0, bluish = 0;
        for (int y = h / 4; y < h * 3 / 4; ++y)
            for (int x = w / 4; x < w * 3 / 4; ++x) {
                const std::uint8_t* px = &pic.rgb[static_cast<std::size_t>((y * w + x) * 3)];
                reddish += px[0] > px[2] + 60;
                bluish += px[2] > px[0] + 60;
            }
        const std::string name(patternName(static_cast<Pattern>(p)));
        EXPECT_GT(reddish, w * h / 50) << name;
        if (p == 0)
            EXPECT_EQ(bluish, 0) << name;
        else
            EXPECT_GT(bluish, w * h / 400) << name << ": the second colour never shows";
    }
}

// The sky goes in after the opaque objects, where they leave the view open, and not over them.
TEST_F(RendererTest, TheSkyFillsWhatTheSceneLeavesOpen) {
    loadMaterials(kSource / "assets" / "materials.json");
    Engine::get().loadSceneFromText(
        R"({"objects": [
          {"name": "Sun", "transform": {"rotation": [30, 10, 0]}, "components": [{"type": "Light", "shadows": false}]},
          {"name": "Camera", "transform": {"position": [0, 0, -3]},
           "components": [{"type": "Camera", "backgroundColor": [0.2, 0.3, 0.6, 1]}]},
          {"name": "Ground", "transform": {"position": [0, -1, 0], "scale": [12, 2, 1]},
           "components": [{"type": "MeshRenderer", "mesh": "quad", "material": "@ShirtGreen"}]}]})",
        "sky.json", 0);
    const Picture pic = draw();
    auto at = [&](int x, int y) { return &pic.rgb[static_cast<std::size_t>((y * w + x) * 3)]; };
    // The sky's gradient, lighter toward the horizon; the camera's clear colour is one flat colour.
    const std::uint8_t* high = at(w / 2, h / 10);
    const std::uint8_t* low = at(w / 2, h * 4 / 10);
    EXPECT_GT(low[0] + low[1] + low[2], high[0] + high[1] + high[2] + 30)
        << int(high[0]) << " " << int(high[1]) << " " << int(high[2]) << " / " << int(low[0]) << " "
        << int(low[1]) << " " << int(low[2]);
    const std::uint8_t* ground = at(w / 2, h * 7 / 8);
    EXPECT_GT(ground[1], std::max(ground[0], ground[2]) + 40)
        << int(ground[0]) << " " << int(ground[1]) << " " << int(ground[2]);
}

TEST_F(RendererTest, TheKeptShadowMapMatchesDrawingEveryCasterAgain) {
    Engine::get().loadSceneFromText(readFile(kSource / "tests" / "render" / "fixtures" / "room.json"),
                                    "room.json", 0);
    Light* sun = find("/Sun").GetComponent<Light>();
    ASSERT_NE(sun, nullptr);
    // The fixture's sun throws shadows that show: without them the picture is another.
    sun->shadows = false;
    const Picture unshadowed = draw();
    sun->shadows = true;

    // Everything stands: after the first frames the kept map is drawn once and then reused.
    Picture kept;
    int redrawn = 0;
    for (int i = 0; i < 45; ++i) {
        kept = draw();
        redrawn += i >= 35 && renderer->stats().shadowStillRedrawn;
    }
    EXPECT_EQ(redrawn, 0);
    EXPECT_EQ(renderer->stats().shadowMoving, 0);
    EXPECT_GT(renderer->stats().shadowCasters, 20);
    EXPECT_GT(differing(kept, unshadowed, 8), w * h / 100);
    EXPECT_EQ(differing(kept, draw(false)), 0);

    // The table, still until now, is carried across the room: from the first frame its shadow
    // goes with it and none is left behind.
    for (int i = 0; i < 40; ++i) draw();
    Transform& table = find("/Room/Table").transform();
    Transform& cat = find("/CatOrange").transform();
    const Picture before = draw();
    for (int i = 0; i < 20; ++i) {
        table.setPosition(table.position() + Vector3(-0.08f, 0, -0.05f));
        const Picture moving = draw();
        EXPECT_GT(renderer->stats().shadowMoving, 0) << "frame " << i;
        EXPECT_EQ(differing(moving, draw(false)), 0) << "frame " << i;
        // The cat walks too, over the kept map of what stands.
        cat.setPosition(cat.position() + Vector3(0.05f, 0, 0));
        for (int k = 0; k < 3; ++k) draw();
    }
    EXPECT_GT(differing(before, draw(), 8), w * h / 200);

    // Put down, the table joins the still things again, and the picture still matches.
    for (int i = 0; i < 40; ++i) kept = draw();
    EXPECT_FALSE(renderer->stats().shadowStillRedrawn);
    EXPECT_EQ(renderer->stats().shadowMoving, 0);
    EXPECT_EQ(differing(kept, draw(false)), 0);

    // A caster hidden and one appearing are both seen at once.
    find("/Room/Sofa").SetActive(false);
    const Picture noSofa = draw();
    EXPECT_EQ(differing(noSofa, draw(false)), 0);
    EXPECT_GT(differing(noSofa, kept, 8), 0);
    find("/Room/Sofa").SetActive(true);
    EXPECT_EQ(differing(draw(), draw(false)), 0);
}

// The view's pass waits for the shadow map drawn this frame (so a software rasteriser does not
// split that pass); drawn without the wait, with the driver left to sync itself, the picture is
// the same: as the still casters' map is drawn, while something moves over it, and with the map
// drawn afresh each frame.
TEST_F(RendererTest, WaitingForTheShadowMapLeavesThePictureAsItWas) {
    Engine::get().loadSceneFromText(readFile(kSource / "tests" / "render" / "fixtures" / "room.json"),
                                    "room.json", 0);
    auto both = [&](bool keep) {
        renderer->waitForShadows = true;
        const Picture waited = draw(keep);
        renderer->waitForShadows = false;
        const Picture unwaited = draw(keep);
        renderer->waitForShadows = true;
        return differing(waited, unwaited);
    };
    EXPECT_EQ(both(true), 0) << "the still casters' map drawn";
    for (int i = 0; i < 40; ++i) draw();
    Transform& table = find("/Room/Table").transform();
    for (int i = 0; i < 6; ++i) {
        table.setPosition(table.position() + Vector3(-0.08f, 0, -0.05f));
        EXPECT_EQ(both(true), 0) << "the table moving, frame " << i;
        EXPECT_GT(renderer->stats().shadowMoving, 0);
        EXPECT_EQ(both(false), 0) << "every caster drawn afresh, frame " << i;
    }
}

// On a software rasteriser the window is made once, without samples, and shown (it is made hidden
// first to see what draws it).
TEST_F(RendererTest, OnASoftwareRasteriserTheWindowIsShownWithoutSamples) {
    const std::string gpu = reinterpret_cast<const char*>(gl::GetString(GL_RENDERER));
    if (gpu.find("llvmpipe") == std::string::npos && gpu.find("softpipe") == std::string::npos)
        GTEST_SKIP() << "drawn by " << gpu;
    SDL_Window* shown = SDL_GL_GetCurrentWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(SDL_GetWindowFlags(shown) & SDL_WINDOW_SHOWN);
    EXPECT_FALSE(SDL_GetWindowFlags(shown) & SDL_WINDOW_HIDDEN);
    GLint samples = -1;
    gl::GetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 0);
}

// A caster that moves is drawn over the kept map at the detail the view draws it at (the still
// ones at full detail), so a cat far from the eye costs the shadow pass fewer triangles than one
// near it.
TEST_F(RendererTest, AMovingCastersShadowIsDrawnAtTheViewsLevelOfDetail) {
    Engine::get().loadSceneFromText(readFile(kSource / "tests" / "render" / "fixtures" / "room.json"),
                                    "room.json", 0);
    Camera* cam = Camera::active();
    ASSERT_NE(cam, nullptr);
    const Vector3 eye = cam->transform().position(), ahead = cam->transform().forward();
    Transform& cat = find("/CatOrange").transform();
    auto movingTriangles = [&](float distance) {
        cat.setPosition(eye + ahead * distance - Vector3(0, 0.5f, 0));
        draw();
        // Nudged every frame, so it keeps moving.
        cat.setPosition(cat.position() + Vector3(0.01f, 0, 0));
        draw();
        EXPECT_GT(renderer->stats().shadowMoving, 0) << distance << " m";
        return renderer->stats().shadowMovingTriangles;
    };
    const int near = movingTriangles(1), far = movingTriangles(20);
    EXPECT_GT(far, 0);
    EXPECT_LT(far, near);
}

TEST_F(RendererTest, SeeThroughCopiesDrawnTogetherLeaveThePictureAsItWas) {
    Engine::get().loadSceneFromText(readFile(kSource / "tests" / "render" / "fixtures" / "room.json"),
                                    "room.json", 0);
    // Overlapping see-through puddles over the floor, near and far, big and small (so at every
    // level of detail),
    // with a pane of glass standing among them: some lie behind it, some in front.
    const Asset<Material> puddle = Assets::find<Material>("Puddle");
    const Asset<Material> glass = Assets::find<Material>("Glass");
    ASSERT_TRUE(puddle && glass);
    ASSERT_LT(puddle->color.a, 1);
    GameObject& source = find("/Puddle");
    for (int i = 0; i < 400; ++i) {
        const Vector3 at(-4.2f + 0.42f * static_cast<float>(i % 20), 0.012f,
                         -3.5f + 0.4f * static_cast<float>(i / 20));
        GameObject& copy = Instantiate(source, at, eulerToQuat({0, 17.0f * static_cast<float>(i), 0}));
        copy.GetComponent<MeshRenderer>()->material = puddle;
        // Big and small ones side by side, so the levels of detail interleave back to front.
        const float size = i % 3 == 0 ? 0.7f : i % 3 == 1 ? 0.25f : 0.08f;
        copy.transform().setLocalScale(Vector3(size, 0.005f, size));
    }
    GameObject& pane = Instantiate(source, Vector3(0.3f, 0.5f, -1.6f), eulerToQuat({90, 20, 0}));
    pane.transform().setLocalScale(Vector3(1.6f, 0.02f, 1.0f));
    pane.GetComponent<MeshRenderer>()->material = glass;

    renderer->batchSeeThrough = false;
    const Picture oneByOne = draw();
    const int callsOneByOne = renderer->stats().drawCalls;
    renderer->batchSeeThrough = true;
    const Picture batched = draw();
    // Where copies overlap only their rims (a nearer copy's edge over a farther one's top) may
    // blend in another order: a few pixels, never whole areas.
    EXPECT_LT(differing(batched, oneByOne), w * h / 400);
    // Each run of puddles between the glass and the rest costs a draw per level of detail.
    EXPECT_LT(renderer->stats().drawCalls, callsOneByOne - 50);

    // Without the pane the same holds, and the pane showed: it is in the picture.
    pane.SetActive(false);
    const Picture noPane = draw();
    EXPECT_GT(differing(noPane, batched, 8), w * h / 200);
    renderer->batchSeeThrough = false;
    EXPECT_LT(differing(noPane, draw()), w * h / 400);
}

// The game's puddle is a flat disc (a quarter of a flat cylinder's triangles, by the thousand):
// it covers what the top of a flat cylinder of its size covered, on a floor seen from above and
// turned upside down under a ceiling seen from below.
TEST_F(RendererTest, APuddleCoversWhatAFlatCylinderOfItsSizeDid) {
    const std::string puddle = readFile(kSource / "assets" / "templates" / "puddle.json");
    for (const bool ceiling : {false, true}) {
        SCOPED_TRACE(ceiling ? "under a ceiling" : "on a floor");
        Engine::get().loadSceneFromText(
            R"({"objects": [
              {"name": "Sun", "transform": {"rotation": [60, 30, 0]}, "components": [{"type": "Light", "shadows": false}]},
              {"name": "Camera", "transform": {"position": [0, 0, -0.5], "rotation": [)" +
                std::string(ceiling ? "-45" : "45") + R"(, 0, 0]},
               "components": [{"type": "Camera", "clearFlags": 1, "backgroundColor": [0, 0, 0, 1]}]},
              {"name": "Surface", "transform": {"position": [0, )" +
                std::string(ceiling ? "0.505" : "-0.505") +
                R"(, 0], "scale": [6, 0.01, 6]},
               "components": [{"type": "MeshRenderer", "mesh": "box", "material": "@ShirtGreen"}]},
              )" +
                puddle + "]}",
            "puddle.json", 0);
        Transform& copy = find("/Puddle").transform();
        MeshRenderer* r = copy.gameObject().GetComponent<MeshRenderer>();
        ASSERT_EQ(r->mesh, PrimitiveMesh::Disc);
        copy.gameObject().SetActive(false);
        const Picture bare = draw();
        // Placed as the spawner places a copy: 0.01 from the surface along its normal, its up axis
        // along the normal (down from a ceiling).
        copy.gameObject().SetActive(true);
        const float side = ceiling ? -1.0f : 1.0f;
        copy.SetPositionAndRotation(Vector3(0, side * (0.01f - 0.5f), 0),
                                    eulerToQuat({ceiling ? 180.0f : 0.0f, 0, 0}));
        const Picture disc = draw();
        r->mesh = PrimitiveMesh::Cylinder;
        const Picture cylinder = draw();
        EXPECT_GT(differing(disc, bare, 8), w * h / 40) << "the puddle does not show";
        // Only the cylinder's 8 mm rim and the polygon's edge differ.
        EXPECT_LT(differing(disc, cylinder, 8), differing(cylinder, bare, 8) / 10);
    }
}

// What lies wholly behind an opaque box is left out, and the picture is the same: a ball behind a
// wall; one peeking past its edge, one just in front of it and a puddle on the floor stay, and a
// box around the eye (its inside faces are not drawn) hides nothing.
TEST_F(RendererTest, WhatTheBoxesHideIsLeftOutAndThePictureIsTheSame) {
    auto ball = [](const char* name, float x, float y, float z, float size) {
        return std::string(R"({"name": ")") + name + R"(", "transform": {"position": [)" + std::to_string(x) +
               ", " + std::to_string(y) + ", " + std::to_string(z) + R"(], "scale": [)" +
               std::to_string(size) + ", " + std::to_string(size) + ", " + std::to_string(size) +
               R"(]}, "components": [{"type": "MeshRenderer", "mesh": "sphere", "material": "@ShirtGreen"}]},)";
    };
    Engine::get().loadSceneFromText(
        R"({"objects": [
          {"name": "Sun", "transform": {"rotation": [50, 30, 0]}, "components": [{"type": "Light"}]},
          {"name": "Camera", "transform": {"position": [0, 0, 0]},
           "components": [{"type": "Camera", "clearFlags": 1, "backgroundColor": [0, 0, 0, 1]}]},
          {"name": "Wall", "transform": {"position": [0, 0.5, 5], "scale": [5, 3, 0.2]},
           "components": [{"type": "MeshRenderer", "mesh": "box", "material": "@ShirtGreen"}]},
          {"name": "Floor", "transform": {"position": [0, -1.05, 5], "scale": [12, 0.1, 12]},
           "components": [{"type": "MeshRenderer", "mesh": "box", "material": "@PuddleYellow"}]},
          {"name": "Around", "transform": {"position": [0, 0, 0], "scale": [14, 14, 14]},
           "components": [{"type": "MeshRenderer", "mesh": "box", "material": "@Glass", "castShadows": false}]},
          )" +
            ball("Behind", 0.5f, 0.3f, 8, 1) + ball("Peeking", 3.78f, 0.3f, 8, 1) +
            ball("InFront", -1, 0.3f, 4.75f, 0.6f) +
            R"({"name": "Puddle", "transform": {"position": [-0.8, -0.99, 3], "scale": [0.3, 0.004, 0.3]},
             "components": [{"type": "MeshRenderer", "mesh": "disc", "material": "@Puddle"}]}]})",
        "occlusion.json", 0);
    // The box around the eye opaque: drawn from inside it shows nothing of itself.
    find("/Around").GetComponent<MeshRenderer>()->material = Assets::find<Material>("ShirtGreen");
    renderer->occlusionCulling = false;
    const Picture all = draw();
    EXPECT_EQ(renderer->stats().occluded, 0);
    renderer->occlusionCulling = true;
    const Picture culled = draw();
    EXPECT_EQ(renderer->stats().occluded, 1) << "only the ball behind the wall";
    EXPECT_EQ(differing(culled, all), 0);
    // Without the wall the ball behind shows: it was in the picture's way.
    find("/Wall").SetActive(false);
    EXPECT_GT(differing(draw(), culled, 8), 100);
    EXPECT_EQ(renderer->stats().occluded, 0);
}

TEST_F(RendererTest, TheOutlineRunsOnlyAroundTheHighlightedObjectAndLooksTheSame) {
    Engine::get().loadSceneFromText(readFile(kSource / "tests" / "render" / "fixtures" / "room.json"),
                                    "room.json", 0);
    const Picture plain = draw();
    GameObject& vase = find("/Room/Table/Vase");
    Outline& outline = vase.AddComponent<Outline>();
    outline.outlineWidth = 6;
    const Picture scissored = draw();
    const int ran = renderer->stats().outlinePixels;
    EXPECT_GT(differing(scissored, plain, 8), 20) << "the outline shows";
    EXPECT_GT(ran, 0);
    EXPECT_LT(ran, w * h / 10);
    renderer->outlineScissor = false;
    EXPECT_EQ(differing(scissored, draw()), 0);
    EXPECT_EQ(renderer->stats().outlinePixels, w * h);

    // Highlighted from so close that its bounds reach behind the eye, it still matches.
    renderer->outlineScissor = true;
    find("/Camera").transform().setPosition(vase.transform().position() + Vector3(0, 0.03f, -0.11f));
    const Picture close = draw();
    EXPECT_GT(differing(close, scissored, 8), w * h / 10);
    renderer->outlineScissor = false;
    EXPECT_EQ(differing(close, draw()), 0);
}

}  // namespace
}  // namespace mewo::platform::render
