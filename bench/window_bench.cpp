// The house of scene 2 drawn in a real 1280 x 720 window from the cat's view, as a player sees it
// once the intro panel is closed: alone, and with 10,000 pee puddles over the floors. Each
// iteration is one game frame and its draw; the counters give the draw time alone (the window's
// own clock, up to the swap), median and 99th percentile. Needs a display: run under
// `xvfb-run -a -s "-screen 0 1280x720x24"`; without one the cases skip, saying why.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>

#include "bench_support.h"
#include "platform/anim/visuals.h"
#include "platform/core/engine_internal.h"
#include "platform/fps/controller.h"
#include "platform/render/components.h"
#include "platform/render/window.h"
#include "platform/ui/ui.h"

namespace {
using namespace mewo::platform;

constexpr double kStep = 1.0 / 60;
constexpr int kFrames = 300;

std::unique_ptr<render::GameWindow> openHouseWindow(std::string* why) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        *why = "no display: run under xvfb-run";
        return nullptr;
    }
    mewo::bench::startEngine();
    render::WindowOptions o;
    o.width = 1280;
    o.height = 720;
    o.audio = false;
    o.vsync = false;
    auto w = render::GameWindow::open(o, why);
    if (!w) return nullptr;
    auto frame = [&] {
        w->pollEvents();
        Engine::get().frameFixed(kStep);
        w->draw(kStep);
    };
    // Through scene 0 first, as the game goes: the objects it keeps for the whole run (the music
    // the panels' buttons click with, the ad manager) come from there.
    Engine::get().loadSceneNow(0);
    for (int i = 0; i < 2; ++i) frame();
    Engine::get().loadSceneNow(2);
    for (int i = 0; i < 30; ++i) frame();
    // "Let's go!" closes the intro panel over the cat's view.
    GameObject* close = Engine::get().findById("questdescriptionclose");
    GameObject* panel = Engine::get().findById("questdescriptionpanel");
    if (auto* b = close ? close->GetComponent<Button>() : nullptr) b->Click();
    if (!panel || panel->activeInHierarchy()) {
        *why = "the intro panel did not close: the house would be measured behind it";
        return nullptr;
    }
    for (int i = 0; i < 30; ++i) frame();
    return w;
}

// Copies of the puddle template at random spots of every floor of the house.
int spreadPuddles(int count) {
    GameObject* puddle = Engine::get().findTemplate("puddle");
    if (!puddle) return 0;
    std::vector<GameObject*> floors;
    for (const char* id : {"floor_hall", "floor_living", "floor_bedroom", "floor_kitchen", "floor_bathroom",
                           "floor_garage", "floor_garden"})
        if (GameObject* f = Engine::get().findById(id)) floors.push_back(f);
    if (floors.empty()) return 0;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f), turn(0, 360);
    for (int i = 0; i < count; ++i) {
        const Transform& f = floors[static_cast<std::size_t>(i) % floors.size()]->transform();
        // A floor is a unit box scaled to its size; the puddle lies just above its top face.
        const Vector3 local(u(rng), 0.5f + 0.01f, u(rng));
        const Vector3 at = f.TransformPoint(local);
        Instantiate(*puddle, at, eulerToQuat({0, turn(rng), 0}));
    }
    return count;
}

// Each frame first calls `between(frame)`, untimed by the window's clock (it is game state, not
// drawing).
template <class Between>
void drawFrames(benchmark::State& state, render::GameWindow& w, Between&& between) {
    const std::size_t before = w.drawTimes().size();
    int n = 0, stillRedrawn = 0, moving = 0;
    for (auto _ : state) {
        between(n++);
        w.pollEvents();
        Engine::get().frameFixed(kStep);
        w.draw(kStep);
        stillRedrawn += w.stats().shadowStillRedrawn;
        moving += w.stats().shadowMoving;
    }
    std::vector<float> t(w.drawTimes().begin() + static_cast<std::ptrdiff_t>(before), w.drawTimes().end());
    std::sort(t.begin(), t.end());
    if (t.empty()) return;
    auto at = [&](double q) { return t[static_cast<std::size_t>(q * static_cast<double>(t.size() - 1))]; };
    state.counters["draw_median_ms"] = at(0.5);
    state.counters["draw_p99_ms"] = at(0.99);
    state.counters["drawn"] = w.stats().drawn;
    state.counters["occluded"] = w.stats().occluded;
    state.counters["draw_calls"] = w.stats().drawCalls;
    // Shadow casters, how many moved per frame, and the frames that drew the still ones again.
    state.counters["casters"] = w.stats().shadowCasters;
    state.counters["moving"] = n ? static_cast<double>(moving) / n : 0;
    state.counters["still_redrawn"] = stillRedrawn;
}

void BM_WindowHouseFrame(benchmark::State& state) {
    std::string why;
    auto w = openHouseWindow(&why);
    if (!w) {
        state.SkipWithError(why.c_str());
        Engine::reset();
        return;
    }
    drawFrames(state, *w, [](int) {});
    w.reset();
    Engine::reset();
}
BENCHMARK(BM_WindowHouseFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();

// The same view with the cat looking about as a player does: the yaw swings 50 degrees each way
// over 5 s and the pitch nods, so what is in view, and the sun's shadow box that follows the
// view, change every frame.
void BM_WindowHouseLookingAround(benchmark::State& state) {
    std::string why;
    auto w = openHouseWindow(&why);
    auto* cat = w ? FindObjectOfType<FirstPersonController>() : nullptr;
    if (!cat) {
        state.SkipWithError(w ? "no first-person controller in scene 2" : why.c_str());
        w.reset();
        Engine::reset();
        return;
    }
    const float yaw = cat->yaw(), pitch = cat->pitch();
    drawFrames(state, *w, [&](int frame) {
        const float t = static_cast<float>(frame * kStep);
        cat->setLook(yaw + 50 * std::sin(t * 2 * std::numbers::pi_v<float> / 5),
                     pitch + 10 * std::sin(t * 2 * std::numbers::pi_v<float> / 2.5f));
    });
    w.reset();
    Engine::reset();
}
BENCHMARK(BM_WindowHouseLookingAround)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();

// The same view with the pick-up nearest in front of the cat highlighted, as when the cat looks at
// it: the outline pass on top of the house.
void BM_WindowHouseHighlighted(benchmark::State& state) {
    std::string why;
    auto w = openHouseWindow(&why);
    Camera* cam = w ? Camera::active() : nullptr;
    Outline* nearest = nullptr;
    if (cam) {
        const Vector3 eye = cam->transform().position(), ahead = cam->transform().forward();
        float best = 1e9f;
        for (Outline* o : FindObjectsOfType<Outline>()) {
            const Vector3 to = o->transform().position() - eye;
            const float d = glm::length(to);
            if (glm::dot(to, ahead) > 0.8f * d && d < best) {
                best = d;
                nearest = o;
            }
        }
    }
    if (!nearest) {
        state.SkipWithError(w ? "no pick-up in front of the cat in scene 2" : why.c_str());
        w.reset();
        Engine::reset();
        return;
    }
    nearest->setEnabled(true);
    drawFrames(state, *w, [&](int) { nearest->setEnabled(true); });
    state.counters["outline_pixels"] = w->stats().outlinePixels;
    w.reset();
    Engine::reset();
}
BENCHMARK(BM_WindowHouseHighlighted)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();

void BM_WindowHouseTenThousandPuddles(benchmark::State& state) {
    std::string why;
    auto w = openHouseWindow(&why);
    if (!w) {
        state.SkipWithError(why.c_str());
        Engine::reset();
        return;
    }
    const int n = spreadPuddles(10000);
    if (n == 0) {
        state.SkipWithError("no puddle template or no floors in scene 2");
        w.reset();
        Engine::reset();
        return;
    }
    for (int i = 0; i < 5; ++i) {
        Engine::get().frameFixed(kStep);
        w->draw(kStep);
    }
    drawFrames(state, *w, [](int) {});
    state.counters["puddles"] = n;
    w.reset();
    Engine::reset();
}
BENCHMARK(BM_WindowHouseTenThousandPuddles)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kFrames)
    ->UseRealTime();

}  // namespace
