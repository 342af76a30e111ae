#pragma once
// What the game benchmarks share: the engine started the way the app starts it (assets, layers,
// templates, a fixed random seed), and frame times gathered one by one so a benchmark can report
// their median and 99th percentile, not only Google Benchmark's mean.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/anim/random.h"
#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"
#include "platform/core/log.h"

namespace mewo::bench {

// The assets the benchmarks run on: $MEWO_ASSETS_DIR when set (to measure another build of the
// scenes), else the source tree's.
inline std::filesystem::path assetsDir() {
    if (const char* env = std::getenv("MEWO_ASSETS_DIR"); env && *env) return env;
    return std::filesystem::path(MEWO_SOURCE_DIR) / "assets";
}

// A fresh engine with everything loaded that the app loads before its first scene.
inline void startEngine() {
    using namespace mewo::platform;
    Log::setEcho(false);
    Log::clear();
    Layers::reset();
    Engine::reset();
    Random::seed(0);
    const std::filesystem::path assets = assetsDir();
    Engine::get().setAssetsDir(assets);
    Layers::load(assets / "layers.json");
    Assets::loadAll(assets);
    Engine::get().loadTemplateDirectory(assets / "templates");
}

inline constexpr double kFrameBudgetUs = 1e6 / 60;

// Frame times of one benchmark run, in microseconds.
class FrameTimes {
  public:
    using Clock = std::chrono::steady_clock;

    void reserve(std::size_t n) { us_.reserve(n); }
    // Times `fn` as one frame, hands the time to Google Benchmark (UseManualTime) and keeps it.
    template <class F>
    void time(benchmark::State& state, F&& fn) {
        const auto t0 = Clock::now();
        fn();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        us_.push_back(s * 1e6);
    }
    double percentile(double p) {
        if (us_.empty()) return 0;
        std::sort(us_.begin(), us_.end());
        const auto i = static_cast<std::size_t>(p * static_cast<double>(us_.size() - 1) + 0.5);
        return us_[std::min(i, us_.size() - 1)];
    }
    // median_us, p99_us and the share of the 16.7 ms frame the 99th percentile takes (p99_budget,
    // shown as a fraction: 0.015 is 1.5%).
    void report(benchmark::State& state) {
        const double median = percentile(0.5);
        const double p99 = percentile(0.99);
        state.counters["median_us"] = median;
        state.counters["p99_us"] = p99;
        state.counters["median_budget"] = median / kFrameBudgetUs;
        state.counters["p99_budget"] = p99 / kFrameBudgetUs;
        state.counters["frames"] = static_cast<double>(us_.size());
    }

  private:
    std::vector<double> us_;
};

}  // namespace mewo::bench
