// The engine's own frame cost: many updating behaviours and many pending scheduled calls.
#include <benchmark/benchmark.h>

#include "platform/core/engine_internal.h"

namespace {
using namespace mewo::platform;

struct Spinner : Behaviour {
    float angle = 0;
    void Update() override { angle += static_cast<float>(Time::deltaTime()) * 90.0f; }
    void Tick() { angle = 0; }
    static void describe(Describe<Spinner>& d) { d.method("Tick", &Spinner::Tick); }
};
}  // namespace
MEWO_REGISTER(Spinner)

namespace {

void BM_FrameWithUpdatesAndScheduledCalls(benchmark::State& state) {
    Log::setEcho(false);
    Engine::reset();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        auto& s = CreateGameObject("spinner").AddComponent<Spinner>();
        s.Invoke("Tick", 3600.0f + static_cast<float>(i));  // pending for the whole run
    }
    Engine::get().frameFixed(1.0 / 60);  // Start runs once here
    for (auto _ : state) Engine::get().frameFixed(1.0 / 60);
    state.counters["behaviours"] = n;
    state.counters["pending_calls"] = static_cast<double>(Engine::get().pendingInvokes());
    Engine::reset();
}
BENCHMARK(BM_FrameWithUpdatesAndScheduledCalls)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
