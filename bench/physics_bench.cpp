// One fixed physics step of a room with 300 dynamic bodies falling onto a floor and each other,
// among walls, furniture and a few trigger volumes (doors).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"

using namespace mewo::platform;

namespace {

std::string box(const std::string& name, float x, float y, float z, float sx, float sy, float sz,
                bool trigger = false) {
    return fmt::format(R"({{"name": "{}", "transform": {{"position": [{}, {}, {}]}},
        "components": [{{"type": "BoxCollider", "isTrigger": {}, "size": [{}, {}, {}]}}]}})",
                       name, x, y, z, trigger, sx, sy, sz);
}

std::string roomScene() {
    std::vector<std::string> parts = {
        box("Floor", 0, -0.5f, 0, 20, 1, 20),    box("North", 0, 1.5f, 10, 20, 3, 0.2f),
        box("South", 0, 1.5f, -10, 20, 3, 0.2f), box("East", 10, 1.5f, 0, 0.2f, 3, 20),
        box("West", -10, 1.5f, 0, 0.2f, 3, 20),
    };
    for (int i = 0; i < 12; ++i)
        parts.push_back(box(fmt::format("Table{}", i), -7.5f + static_cast<float>(i % 4) * 5, 0.4f,
                            -6 + static_cast<float>(i / 4) * 6, 1.5f, 0.8f, 1));
    for (int i = 0; i < 6; ++i)
        parts.push_back(
            box(fmt::format("Door{}", i), -7.5f + static_cast<float>(i) * 3, 1, 9, 1, 2, 1, true));
    // 300 bodies, boxes and balls, in a loose grid from 1.5 to 4 units up.
    for (int i = 0; i < 300; ++i) {
        const float x = -8.5f + static_cast<float>(i % 15) * 1.2f + 0.1f * static_cast<float>(i % 3);
        const float z = -8 + static_cast<float>((i / 15) % 10) * 1.7f;
        const float y = 1.5f + static_cast<float>(i / 150) * 2 + 0.05f * static_cast<float>(i % 7);
        const char* shape = i % 3 == 0 ? R"({"type": "SphereCollider", "radius": 0.3})"
                                       : R"({"type": "BoxCollider", "size": [0.5, 0.4, 0.6]})";
        parts.push_back(fmt::format(
            R"({{"name": "Body{}", "transform": {{"position": [{}, {}, {}], "rotation": [{}, {}, 0]}},
            "components": [{{"type": "Rigidbody", "mass": {}}}, {}]}})",
            i, x, y, z, (i * 37) % 90, (i * 53) % 180, 1 + i % 4, shape));
    }
    std::string objects;
    for (std::size_t i = 0; i < parts.size(); ++i) objects += (i ? ",\n" : "") + parts[i];
    return R"({"objects": [)" + objects + "]}";
}

// Measured while the pile is still moving: the scene starts over every 120 steps (2.4 s).
void BM_PhysicsStep300Bodies(benchmark::State& state) {
    Log::setEcho(false);
    const std::string scene = roomScene();
    int step = 0;
    for (auto _ : state) {
        if (step % 120 == 0) {
            state.PauseTiming();
            Engine::reset();
            Engine::get().loadSceneFromText(scene, "physics_bench.json", 0);
            Physics::SyncTransforms();
            state.ResumeTiming();
        }
        ++step;
        Engine::get().frameFixed(0.02);  // one frame, one fixed step
    }
    state.counters["bodies"] = static_cast<double>(Engine::get().service<PhysicsWorld>().bodyCount());
    Engine::reset();
}
BENCHMARK(BM_PhysicsStep300Bodies)->Unit(benchmark::kMicrosecond);

}  // namespace
