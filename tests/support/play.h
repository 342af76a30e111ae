#pragma once
// Stepping and object lookups shared by the game's test fixtures. A fixture inherits Play next to
// ::testing::Test (or names the helpers with `using`) and keeps its own set-up and extras.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine_internal.h"

namespace mewo::testing {

struct Play {
    // The headless app's step: 1/60 s.
    static constexpr double kFrame = 1.0 / 60;

    // Whether full-screen content (an ad) holds the app in the background.
    static bool inBackground() {
        auto* life = platform::Engine::get().findService<platform::AppLifecycle>();
        return life && life->inBackground();
    }
    // One step as the headless app takes it: a fixed frame, or, in the background, only that
    // frame's worth of real time (Engine::frameFixed idles by itself then, on the same clock).
    static void step() { platform::Engine::get().frameFixed(kFrame); }
    // `n` steps.
    static void frames(int n) {
        for (int i = 0; i < n; ++i) step();
    }
    // Steps for `s` seconds (rounded to whole steps).
    static void seconds(double s) { frames(static_cast<int>(std::lround(s * 60))); }
    // Steps until `done` holds (checked before each step), for at most `limit` seconds; whether it
    // came to hold.
    template <class F>
    static bool runUntil(F done, double limit) {
        for (int i = 0, n = static_cast<int>(std::lround(limit * 60)); i < n && !done(); ++i) step();
        return done();
    }
    // The viewer watches the full-screen ad that is open, and the app-open ad that comes up in the
    // frame after an interstitial closes, until the app is back in front; the formats watched.
    static std::vector<platform::AdFormat> watchAds() {
        std::vector<platform::AdFormat> watched;
        platform::AdNetwork& net = platform::AdNetwork::get();
        while (net.hasOpenContent()) {
            watched.push_back(net.openContent()->format);
            net.watch();
            if (watched.back() == platform::AdFormat::Interstitial)
                runUntil([&] { return net.hasOpenContent(); }, 0.1);
        }
        runUntil([] { return !inBackground(); }, 1);
        return watched;
    }

    // The scene's object with that id; throws (failing the test) when there is none.
    static platform::GameObject& obj(const std::string& id) {
        platform::GameObject* o = platform::Engine::get().findById(id);
        if (!o) throw std::runtime_error("no object #" + id);
        return *o;
    }
    // Whether an object with that id is in the scene and not about to be destroyed.
    static bool exists(const std::string& id) {
        platform::GameObject* o = platform::Engine::get().findById(id);
        return o && !o->pendingDestroy();
    }
    // The first component of type T on the object with that id; throws when there is none.
    template <class T>
    static T& comp(const std::string& id) {
        T* c = obj(id).GetComponent<T>();
        if (!c) throw std::runtime_error("no such component on #" + id);
        return *c;
    }
    // Whether the object with that id is active in the hierarchy.
    static bool shown(const std::string& id) { return obj(id).activeInHierarchy(); }
};

}  // namespace mewo::testing
