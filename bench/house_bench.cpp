// The house of scene 2: loading it (objects and the navigation-mesh bake) and one headless frame
// with Varo and the two people walking.
#include <benchmark/benchmark.h>

#include "platform/core/engine.h"
#include "platform/core/layers.h"
#include "platform/nav/nav.h"
#include "platform/store/store.h"

namespace {
using namespace mewo::platform;

void startEngine() {
    Log::setEcho(false);
    Engine::reset();
    const std::filesystem::path assets = std::filesystem::path(MEWO_SOURCE_DIR) / "assets";
    Engine::get().setAssetsDir(assets);
    Layers::load(assets / "layers.json");
    Assets::loadAll(assets);
    Engine::get().loadTemplateDirectory(assets / "templates");
}

void BM_LoadHouseScene(benchmark::State& state) {
    startEngine();
    for (auto _ : state) Engine::get().loadSceneNow(2);
    Engine::reset();
}
BENCHMARK(BM_LoadHouseScene)->Unit(benchmark::kMillisecond);

void BM_HouseFrame(benchmark::State& state) {
    startEngine();
    Engine::get().loadSceneNow(2);
    for (int i = 0; i < 120; ++i) Engine::get().frameFixed(1.0 / 60);  // everyone under way
    for (auto _ : state) Engine::get().frameFixed(1.0 / 60);
    Engine::reset();
}
BENCHMARK(BM_HouseFrame)->Unit(benchmark::kMicrosecond);

// Ten more walkers on the house's own navigation mesh, each going round the patrol points from a
// different start, on top of the household.
void BM_HouseTenAgents(benchmark::State& state) {
    startEngine();
    Engine::get().loadSceneNow(2);
    std::vector<Vector3> points;
    for (int i = 1; i <= 10; ++i)
        if (GameObject* p = Engine::get().findById("patrol_" + std::to_string(i))) points.push_back(p->transform().position());
    std::vector<NavMeshAgent*> agents;
    std::vector<std::size_t> next;
    for (std::size_t i = 0; i < 10 && !points.empty(); ++i) {
        GameObject& o = CreateGameObject("walker");
        o.transform().setPosition(points[i % points.size()]);
        auto& a = o.AddComponent<NavMeshAgent>();
        agents.push_back(&a);
        next.push_back((i + 1) % points.size());
    }
    Engine::get().frameFixed(1.0 / 60);
    for (std::size_t i = 0; i < agents.size(); ++i) agents[i]->SetDestination(points[next[i]]);
    for (auto _ : state) {
        Engine::get().frameFixed(1.0 / 60);
        state.PauseTiming();
        for (std::size_t i = 0; i < agents.size(); ++i)
            if (!agents[i]->pathPending() && agents[i]->remainingDistance() < 0.3f) {
                next[i] = (next[i] + 1) % points.size();
                agents[i]->SetDestination(points[next[i]]);
            }
        state.ResumeTiming();
    }
    state.counters["agents"] = static_cast<double>(agents.size());
    Engine::reset();
}
BENCHMARK(BM_HouseTenAgents)->Unit(benchmark::kMicrosecond);

}  // namespace
