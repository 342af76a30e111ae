// How the game starts: nothing its start-up writes waits for the disk, what it logs reaches a pipe
// while it plays, not when it exits, and what its first scene does not need is read after its
// first frame, failing as the start-up does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/app.h"
#include "app/script.h"
#include "platform/core/assets.h"
#include "platform/core/engine_internal.h"
#include "platform/core/log.h"
#include "platform/store/store.h"
#include "support/temp_dir.h"

namespace {

using namespace mewo;
using mewo::platform::Store;

// A headless game on the shipped assets (or `assets`) with its store in `data`.
app::Options headlessIn(const mewo::testing::TempDir& data,
                        const std::filesystem::path& assets = MEWO_SOURCE_DIR "/assets") {
    app::Options o;
    o.headless = true;
    o.dataDir = (data.path / "data").string();
    o.assetsDir = assets;
    return o;
}

// A copy of the shipped assets in `dir` with `file` (relative to it) holding `text`.
std::filesystem::path assetsWith(const mewo::testing::TempDir& dir, const std::string& file,
                                 const std::string& text) {
    const auto assets = dir.path / "assets";
    std::filesystem::copy(MEWO_SOURCE_DIR "/assets", assets, std::filesystem::copy_options::recursive);
    std::ofstream(assets / file) << text;
    return assets;
}

// What reading every asset and template of `assets` at once throws ("" when nothing does).
std::string eagerError(const std::filesystem::path& assets) {
    try {
        platform::Engine::reset();
        platform::Assets::loadAll(assets);
        platform::Engine::get().loadTemplateDirectory(assets / "templates");
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(StartUp, TheStoresSyncsAreHeldUntilTheFirstFrameHasRun) {
    platform::Log::setEcho(false);
    mewo::testing::TempDir data("startup-syncs");
    app::App game(headlessIn(data));
    game.start();
    EXPECT_TRUE(Store::persistent());
    EXPECT_TRUE(Store::syncsHeld());
    game.step();
    EXPECT_FALSE(Store::syncsHeld());
    game.step();
    EXPECT_FALSE(Store::syncsHeld());
    game.shutdown();
    platform::Log::clear();
}

// A script line's log is written through to stdout before the next line runs, so a pipe or a file
// shows what the game played as it plays it: `probe`, a command of this test, reads the pipe that
// stands in for stdout before anything else could have flushed it.
TEST(StartUp, WhatAScriptLineLogsIsWrittenOutBeforeTheNextLine) {
    static std::string probed;
    static int pipeEnd = -1;
    app::addScriptCommand({"probe", [](const app::ScriptLine&) { return std::optional<std::string>(); },
                           [](app::ScriptPlayer&, const app::ScriptLine&) {
                               char buf[4096];
                               ssize_t n;
                               while ((n = read(pipeEnd, buf, sizeof buf)) > 0)
                                   probed.append(buf, static_cast<std::size_t>(n));
                               return true;
                           }});
    int out[2];
    ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
    pipeEnd = out[0];
    std::fflush(stdout);
    const int realStdout = dup(STDOUT_FILENO);
    dup2(out[1], STDOUT_FILENO);

    mewo::testing::TempDir data("startup-log");
    app::App game(headlessIn(data));
    std::string error;
    auto script = app::Script::parse("frames 1\ncount first-frame\nprobe\n", "test", &error);
    platform::Log::setEcho(true);
    game.start();
    const int status = script ? game.runHeadless(std::move(script)) : -1;
    platform::Log::setEcho(false);
    game.shutdown();

    std::fflush(stdout);
    dup2(realStdout, STDOUT_FILENO);
    close(realStdout);
    close(out[0]);
    close(out[1]);
    platform::Log::clear();
    ASSERT_EQ(status, 0) << error;
    EXPECT_NE(probed.find("[script] count first-frame = "), std::string::npos) << probed;
}

}  // namespace

namespace {

// Files scene 0 does not use are read after its first frame, before the second, with the error an
// eager read gives; sounds.json, whose clips scene 0 plays, is read by the start itself.
TEST(StartUp, WhatSceneZeroDoesNotUseIsReadBeforeTheSecondFrameFailingAsAtTheStart) {
    platform::Log::setEcho(false);
    struct Case {
        std::string file, text;
        bool sceneZeroUsesIt;
    };
    const Case cases[] = {
        {"materials.json", R"({"Rubber": {"color": "red"}})", false},
        {"controllers.json", "{\"cat\": [", false},
        {"templates/poop.json", R"({"name": "Poop", "components": [{"type": "NoSuchComponent"}]})", false},
        {"sounds.json", R"({"click": {"gain": "loud"}})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        mewo::testing::TempDir dir("startup-rest");
        const auto assets = assetsWith(dir, c.file, c.text);
        const std::string expected = eagerError(assets);
        ASSERT_NE(expected, "");
        EXPECT_NE(expected.find(c.file), std::string::npos) << expected;
        app::App game(headlessIn(dir, assets));
        std::string thrown;
        int stepsRun = 0;
        try {
            game.start();
            for (; stepsRun < 3; ++stepsRun) game.step();
        } catch (const std::exception& e) {
            thrown = e.what();
        }
        game.shutdown();
        EXPECT_EQ(thrown, expected);
        EXPECT_EQ(stepsRun, c.sceneZeroUsesIt ? 0 : 1);
    }
    platform::Log::clear();
}

// A template scene 0 defines itself keeps its name when the template files are read after it,
// as it did when they were read before it.
TEST(StartUp, ATemplateOfSceneZeroIsNotReplacedByTheTemplateFileReadLater) {
    platform::Log::setEcho(false);
    mewo::testing::TempDir dir("startup-templates");
    const auto assets = assetsWith(dir, "scenes/scene0.json",
                                   R"({"name": "Gate", "templates": {"puddle": {"name": "ScenePuddle"}},
                                       "objects": [{"name": "Thing"}]})");
    app::App game(headlessIn(dir, assets));
    game.start();
    game.step();
    game.step();
    platform::Engine& engine = platform::Engine::get();
    ASSERT_NE(engine.findTemplate("puddle"), nullptr);
    EXPECT_EQ(engine.findTemplate("puddle")->name, "ScenePuddle");
    ASSERT_NE(engine.findTemplate("poop"), nullptr);
    EXPECT_EQ(engine.findTemplate("poop")->name, "Poop");
    game.shutdown();
    platform::Log::clear();
}

// The game itself: a bad file found after the first frame ends the run as a bad file at the start
// does, with its error logged and exit status 1.
TEST(StartUp, TheGameStopsWithTheErrorOfAFileReadAfterItsFirstFrame) {
    mewo::testing::TempDir dir("startup-game");
    const auto assets = assetsWith(dir, "materials.json", R"({"Rubber": {"color": "red"}})");
    const std::string expected = eagerError(assets);
    std::ofstream(dir.path / "run.script") << "frames 3\ncount after\n";
    const std::string cmd = "MEWO_ASSETS_DIR=" + assets.string() + " " + MEWO_EXE + " --headless --script " +
                            (dir.path / "run.script").string() + " --data-dir " +
                            (dir.path / "data").string() + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find("[error] " + expected + "\n"), std::string::npos) << expected << "\n" << out;
    EXPECT_EQ(out.find("count after"), std::string::npos) << out;
}

}  // namespace
