#pragma once
// Shared by the ad tests: a fresh engine and ad network per test, an online device with a fixed
// clock that runs on the engine's real time, a memory-only store, and stepping that behaves like
// the headless app loop (a frame of 1/60 s, or only real time passing while the app is in the
// background).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads_sdk/ads_sdk.h"
#include "platform/core/engine_internal.h"
#include "platform/device/device.h"
#include "platform/store/store.h"
#include "support/play.h"

namespace mewo::testing {

using namespace mewo::platform;

// A shared trace that probe components and SDK callbacks append to, to check ordering.
inline std::vector<std::string>& trace() {
    static std::vector<std::string> t;
    return t;
}

// Records the app's pause notifications in the trace.
struct PauseProbe : Behaviour {
    void OnApplicationPause(bool paused) override {
        trace().push_back(paused ? "pause(true)" : "pause(false)");
    }
};

// A feature that takes rewards: Give counts them.
struct RewardProbe : Behaviour {
    int given = 0;
    void Give() {
        ++given;
        trace().push_back("Give:" + gameObject().name);
    }
    void Explode() { throw std::runtime_error("the reward went wrong"); }
    static void describe(Describe<RewardProbe>& d) {
        d.field("given", &RewardProbe::given)
            .method("Give", &RewardProbe::Give)
            .method("Explode", &RewardProbe::Explode);
    }
};

class AdsTest : public ::testing::Test, public Play {
  protected:
    static constexpr double kDt = 1.0 / 60;

    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        Engine::reset();
        Device::reset();
        Device::setReachabilityOverride(Reachability::ViaLocalNetwork);
        Device::setRealtimeSource([] { return Time::realtime(); });
        Device::setClock(LocalDateTime::make(2026, 3, 14, 12, 0, 0).value());
        Store::close();
        trace().clear();
    }
    void TearDown() override {
        Engine::reset();
        Device::reset();
        Store::close();
    }

    static void setOnline(bool on) {
        Device::setReachabilityOverride(on ? Reachability::ViaLocalNetwork : Reachability::NotReachable);
    }
    static AdNetwork& network() { return AdNetwork::get(); }
    static void profile(std::string_view text) {
        auto error = network().applyProfile(text);
        ASSERT_FALSE(error) << *error;
    }
    static double realtime() { return Time::realtime(); }

    // `seconds` of the app's fixed clock (Play's steps).
    void run(double seconds) {
        const long n = std::lround(seconds / kDt);
        for (long i = 0; i < n; ++i) step();
    }

    static int count(std::string_view text) {
        int n = 0;
        for (const auto& l : Log::lines())
            if (l.text.find(text) != std::string::npos) ++n;
        return n;
    }
    static int countExact(std::string_view text) {
        int n = 0;
        for (const auto& l : Log::lines())
            if (l.text == text) ++n;
        return n;
    }
    static int countLevel(LogLevel level, std::string_view text) {
        int n = 0;
        for (const auto& l : Log::lines())
            if (l.level == level && l.text == text) ++n;
        return n;
    }
    // Index of the first line at or after `from` that contains `text`, or -1.
    static long indexOf(std::string_view text, long from = 0) {
        const auto& lines = Log::lines();
        for (std::size_t i = static_cast<std::size_t>(std::max(0L, from)); i < lines.size(); ++i)
            if (lines[i].text.find(text) != std::string::npos) return static_cast<long>(i);
        return -1;
    }
    // The texts of the lines that contain any of `texts`, in log order (compact order checks).
    static std::vector<std::string> linesWithAny(const std::vector<std::string>& texts,
                                                 std::size_t from = 0) {
        std::vector<std::string> out;
        const auto& lines = Log::lines();
        for (std::size_t i = from; i < lines.size(); ++i)
            for (const auto& t : texts)
                if (lines[i].text.find(t) != std::string::npos) {
                    out.push_back(lines[i].text);
                    break;
                }
        return out;
    }
    static std::string logText() {
        std::string out;
        for (const auto& l : Log::lines()) out += Log::format(l) + "\n";
        return out;
    }
};

}  // namespace mewo::testing
