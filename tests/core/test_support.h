#pragma once
// Shared by the core tests: a fresh engine per test, frames at 1/60 s, and a trace of hook calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine_internal.h"

namespace mewo::platform::testing {

inline std::vector<std::string>& trace() {
    static std::vector<std::string> t;
    return t;
}

struct EngineTest : ::testing::Test {
    void SetUp() override {
        Log::setEcho(false);
        ResetPlatform();
        trace().clear();
    }
    void TearDown() override { ResetPlatform(); }
    static void frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) Engine::get().frameFixed(dt);
    }
    static void load(const std::string& json) { Engine::get().loadSceneFromText(json, "test.json", 0); }
    static int errorsContaining(const std::string& text) {
        int n = 0;
        for (auto& l : Log::lines())
            if (l.level == LogLevel::Error && l.text.find(text) != std::string::npos) ++n;
        return n;
    }
};

}  // namespace mewo::platform::testing
