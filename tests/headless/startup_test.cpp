// How the game starts: nothing its start-up writes waits for the disk, and what it logs reaches a
// pipe while it plays, not when it exits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/script.h"
#include "platform/core/log.h"
#include "platform/store/store.h"
#include "support/temp_dir.h"

namespace {

using namespace mewo;
using mewo::platform::Store;

// A headless game on the shipped assets with its store in `data`.
app::Options headlessIn(const mewo::testing::TempDir& data) {
    app::Options o;
    o.headless = true;
    o.dataDir = data.path.string();
    o.assetsDir = MEWO_SOURCE_DIR "/assets";
    return o;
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
