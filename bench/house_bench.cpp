// The house of scene 2: loading it (objects and the navigation-mesh bake) and one headless frame
// with Varo and the two people walking.
#include <benchmark/benchmark.h>

#include "platform/core/engine.h"
#include "platform/core/layers.h"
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

}  // namespace
