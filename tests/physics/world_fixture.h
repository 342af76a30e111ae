#pragma once
// Shared by the physics, navigation and animation tests: a fresh engine per test, inline-JSON
// scenes, frames of exactly one fixed step, and a trace of callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"

namespace mewo::platform::testing {

inline std::vector<std::string>& trace() {
    static std::vector<std::string> t;
    return t;
}

struct WorldFixture : ::testing::Test {
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        Layers::reset();
        Engine::reset();
        trace().clear();
    }
    void TearDown() override { Engine::reset(); }

    // Frames of 0.02 s: one fixed step each.
    static void steps(int n) {
        for (int i = 0; i < n; ++i) Engine::get().frameFixed(0.02);
    }
    static void frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) Engine::get().frameFixed(dt);
    }
    static void load(const std::string& json) { Engine::get().loadSceneFromText(json, "test.json", 0); }
    static GameObject& byId(const std::string& id) {
        GameObject* o = Engine::get().findById(id);
        if (!o) throw std::runtime_error("no object #" + id);
        return *o;
    }
    static int errorsContaining(const std::string& text) {
        int n = 0;
        for (auto& l : Log::lines())
            if (l.level == LogLevel::Error && l.text.find(text) != std::string::npos) ++n;
        return n;
    }
    static int linesContaining(const std::string& text) {
        int n = 0;
        for (auto& l : Log::lines())
            if (l.text.find(text) != std::string::npos) ++n;
        return n;
    }
};

}  // namespace mewo::platform::testing
