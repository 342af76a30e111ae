// One 60 Hz frame of the first-person controller walking a furnished room of 100 static colliders
// (walls, tables, low steps, ramps), turning as it goes so it keeps meeting things: the cost of the
// cat's movement per frame.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "platform/core/engine_internal.h"
#include "platform/fps/controller.h"
#include "platform/ui/input.h"

using namespace mewo::platform;

namespace {

std::string box(int i, float x, float y, float z, float sx, float sy, float sz, float pitch = 0) {
    return fmt::format(
        R"({{"name": "Static{}", "transform": {{"position": [{}, {}, {}], "rotation": [{}, 0, 0]}},
        "components": [{{"type": "BoxCollider", "size": [{}, {}, {}]}}]}})",
        i, x, y, z, pitch, sx, sy, sz);
}

std::string roomScene() {
    std::vector<std::string> parts = {
        box(0, 0, -0.5f, 0, 20, 1, 20),    box(1, 0, 1.5f, 10, 20, 3, 0.2f),
        box(2, 0, 1.5f, -10, 20, 3, 0.2f), box(3, 10, 1.5f, 0, 0.2f, 3, 20),
        box(4, -10, 1.5f, 0, 0.2f, 3, 20),
    };
    // 95 more: tables, low steps and ramps in a grid, leaving lanes between them.
    for (int i = 0; i < 95; ++i) {
        const float x = -8.5f + static_cast<float>(i % 10) * 1.9f;
        const float z = -8.5f + static_cast<float>(i / 10) * 1.9f;
        const int n = 5 + i;
        if (i % 3 == 0)
            parts.push_back(box(n, x, 0.4f, z, 0.8f, 0.8f, 0.8f));
        else if (i % 3 == 1)
            parts.push_back(box(n, x, 0.05f, z, 0.9f, 0.1f, 0.9f));
        else
            parts.push_back(box(n, x, 0.1f, z, 0.8f, 0.1f, 1.2f, -12));
    }
    std::string objects;
    for (std::size_t i = 0; i < parts.size(); ++i) objects += (i ? ",\n" : "") + parts[i];
    return R"({"objects": [)" + objects + R"(,
      {"id": "cat", "name": "Cat", "tag": "Player", "layer": 8, "transform": {"position": [0.5, 0, 0.5]},
       "components": [{"type": "FirstPersonController", "cameraTransform": "#head"},
                      {"type": "Rigidbody", "isKinematic": true}, {"type": "CapsuleCollider"}],
       "children": [{"id": "head", "name": "Head", "transform": {"position": [0, 0.35, 0]}}]}]})";
}

void BM_FpsControllerFrame(benchmark::State& state) {
    Log::setEcho(false);
    Engine::reset();
    Engine::get().loadSceneFromText(roomScene(), "fps_bench.json");
    auto& input = Engine::get().service<InputActions>();
    Engine::get().frameFixed(1.0 / 60);
    long grounded = 0, frames = 0;
    auto* cat = Engine::get().findById("cat")->GetComponent<FirstPersonController>();
    // Argument 0: the same frame with the controller switched off, the rest of the frame's cost.
    cat->setEnabled(state.range(0) != 0);
    for (auto _ : state) {
        input.hold(Action::MoveForward, 1);
        input.hold(Action::LookRight, 1);
        input.lookRate = 40;
        Engine::get().frameFixed(1.0 / 60);
        grounded += cat->isGrounded();
        ++frames;
    }
    state.counters["colliders"] = 100;
    state.counters["grounded"] = frames ? static_cast<double>(grounded) / static_cast<double>(frames) : 0;
    Engine::reset();
}
BENCHMARK(BM_FpsControllerFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
