// The navigation mesh of a house-like floor (four rooms joined by 1 m doors, furniture blocks),
// its bake, and ten agents walking between the rooms.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "platform/core/engine_internal.h"
#include "platform/nav/nav.h"

using namespace mewo::platform;

namespace {

std::string box(const std::string& name, float x, float y, float z, float sx, float sy, float sz) {
    return fmt::format(R"({{"name": "{}", "navStatic": true, "transform": {{"position": [{}, {}, {}]}},
        "components": [{{"type": "BoxCollider", "size": [{}, {}, {}]}}]}})",
                       name, x, y, z, sx, sy, sz);
}

// A 16 x 12 house: a wall along x = 0 (door at z = 3) and one along z = 0 on each side (doors at
// x = -4 and x = 4), so four rooms; tables, sofas, beds and cupboards in them.
std::string houseScene(int agents) {
    std::vector<std::string> parts = {
        box("Floor", 0, -0.1f, 0, 16, 0.2f, 12),
        box("WallN", 0, 1.25f, 6, 16, 2.5f, 0.2f),
        box("WallS", 0, 1.25f, -6, 16, 2.5f, 0.2f),
        box("WallE", 8, 1.25f, 0, 0.2f, 2.5f, 12),
        box("WallW", -8, 1.25f, 0, 0.2f, 2.5f, 12),
        // x = 0, z -6..6 with a door from 2.5 to 3.5
        box("MidA", 0, 1.25f, -1.75f, 0.2f, 2.5f, 8.5f),
        box("MidB", 0, 1.25f, 4.75f, 0.2f, 2.5f, 2.5f),
        // z = 0, x -8..0 with a door from -4.5 to -3.5; x 0..8 with one from 3.5 to 4.5
        box("WestA", -6.25f, 1.25f, 0, 3.5f, 2.5f, 0.2f),
        box("WestB", -1.75f, 1.25f, 0, 3.5f, 2.5f, 0.2f),
        box("EastA", 1.75f, 1.25f, 0, 3.5f, 2.5f, 0.2f),
        box("EastB", 6.25f, 1.25f, 0, 3.5f, 2.5f, 0.2f),
        box("Table", -4, 0.4f, 3, 1.6f, 0.8f, 1),
        box("Sofa", -6, 0.45f, 5, 2.2f, 0.9f, 0.9f),
        box("Cupboard", -1.2f, 1, 5.4f, 1.2f, 2, 0.6f),
        box("Bed", 5, 0.3f, 3.5f, 2, 0.6f, 1.6f),
        box("Desk", 2, 0.4f, 5.2f, 1.4f, 0.8f, 0.7f),
        box("Shelf", 7.4f, 1, 2, 0.5f, 2, 1.5f),
        box("Counter", -5, 0.45f, -5.3f, 4, 0.9f, 0.7f),
        box("Island", -4, 0.45f, -2.5f, 1.8f, 0.9f, 1),
        box("Chair", -2.2f, 0.25f, -2.5f, 0.5f, 0.5f, 0.5f),
        box("Tub", 6.5f, 0.3f, -4.8f, 2, 0.6f, 1.2f),
        box("Sink", 2, 0.45f, -5.5f, 1, 0.9f, 0.5f),
        box("Step", 4, 0.1f, -2, 1.5f, 0.2f, 1.5f),
    };
    const Vector3 starts[4] = {{-4, 0, 1}, {4, 0, 1}, {-5, 0, -1}, {4, 0, -3.2f}};
    for (int i = 0; i < agents; ++i) {
        const Vector3 at = starts[i % 4] + Vector3(static_cast<float>(i / 4) * 0.8f, 0, 0);
        parts.push_back(fmt::format(R"({{"name": "Walker{}", "transform": {{"position": [{}, 0, {}]}},
            "components": [{{"type": "NavMeshAgent", "speed": 2, "radius": 0.3}}]}})",
                                    i, at.x, at.z));
    }
    std::string objects;
    for (std::size_t i = 0; i < parts.size(); ++i) objects += (i ? ",\n" : "") + parts[i];
    return R"({"objects": [)" + objects + "]}";
}

// Free spots, four to a room. Eight walkers do rounds of a room, two at a time; two more go from
// room to room through the doors (a crowd meeting in a 1 m door only inches past).
const Vector3 kSpots[4][4] = {
    {{-6.5f, 0, 1.5f}, {-2.5f, 0, 1.5f}, {-6, 0, 3.5f}, {-2, 0, 4}},         // north-west
    {{2, 0, 1.5f}, {6.5f, 0, 1}, {3, 0, 3.5f}, {6.5f, 0, 5}},                // north-east
    {{-6.5f, 0, -1.5f}, {-1.5f, 0, -1}, {-6.5f, 0, -3.8f}, {-1, 0, -4.5f}},  // south-west
    {{1.5f, 0, -1.5f}, {6.5f, 0, -1.5f}, {1, 0, -4}, {4.5f, 0, -4.2f}},      // south-east
};
Vector3 routeStop(std::size_t walker, std::size_t leg) {
    const std::size_t room = walker < 8 ? walker % 4 : (walker + leg) % 4;
    return kSpots[room][(walker / 4 * 2 + leg) % 4];
}

void BM_NavBakeHouse(benchmark::State& state) {
    Log::setEcho(false);
    Engine::reset();
    Engine::get().loadSceneFromText(houseScene(0), "nav_bench.json", 0);
    Navigation& nav = Engine::get().service<Navigation>();
    for (auto _ : state) nav.bake();
    state.counters["polygons"] = nav.polygonCount();
    state.counters["triangles"] = nav.triangleCount();
    Engine::reset();
}
BENCHMARK(BM_NavBakeHouse)->Unit(benchmark::kMillisecond);

// One 60 Hz frame of ten agents walking their routes (the next stop once within 0.3 of this one).
void BM_NavTenAgentsWalking(benchmark::State& state) {
    Log::setEcho(false);
    Engine::reset();
    Engine::get().loadSceneFromText(houseScene(10), "nav_bench.json", 0);
    std::vector<NavMeshAgent*> agents = FindObjectsOfType<NavMeshAgent>();
    std::vector<std::size_t> leg(agents.size(), 0);
    std::int64_t stops = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < agents.size(); ++i) {
            NavMeshAgent& a = *agents[i];
            if (a.hasPath() && (a.pathPending() || a.remainingDistance() > 0.3f)) continue;
            a.SetDestination(routeStop(i, leg[i]++));
            ++stops;
        }
        Engine::get().frameFixed(1.0 / 60);
    }
    state.counters["agents"] = static_cast<double>(agents.size());
    state.counters["stops"] = static_cast<double>(stops);
    state.counters["frames"] = static_cast<double>(state.iterations());
    Engine::reset();
}
BENCHMARK(BM_NavTenAgentsWalking)->Unit(benchmark::kMicrosecond);

}  // namespace
