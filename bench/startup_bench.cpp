// Start-up to the first frame of scene 0, headless: in-process (the app's start() and its first
// step(): the engine, store, assets and scene 0 from nothing) and from spawning `mewo --headless`
// (loading the program and its modules too) to the end of its first frame.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "bench_support.h"
#include "platform/core/engine_internal.h"

extern char** environ;

namespace {
using namespace mewo::platform;

// A data folder of its own for the store, removed at the end.
struct TempDataDir {
    std::filesystem::path path;
    TempDataDir() {
        std::string t = (std::filesystem::temp_directory_path() / "mewo-bench-XXXXXX").string();
        if (!mkdtemp(t.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
        path = t;
    }
    ~TempDataDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

void BM_StartupToFirstFrameInProcess(benchmark::State& state) {
    Log::setEcho(false);
    TempDataDir data;
    mewo::app::Options o;
    o.headless = true;
    o.dataDir = data.path.string();
    o.assetsDir = mewo::bench::assetsDir();
    for (auto _ : state) {
        mewo::app::App app(o);
        try {
            app.start();
            app.step();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        state.PauseTiming();
        const bool scene0 = Engine::get().activeSceneIndex() == 0;
        app.shutdown();
        Log::clear();
        state.ResumeTiming();
        if (!scene0) {
            state.SkipWithError("the first frame is not scene 0's");
            break;
        }
    }
}
BENCHMARK(BM_StartupToFirstFrameInProcess)->Unit(benchmark::kMillisecond);

// From spawning the program to the end of its first frame: a script of one frame and a count,
// whose "[script] count" line is the first thing the program writes after that frame. Shutdown and
// exit are timed apart (exit_ms).
void BM_StartupToFirstFrameProcess(benchmark::State& state) {
    TempDataDir data;
    const std::string script = (data.path / "first-frame.script").string();
    {
        std::ofstream out(script);
        out << "frames 1\ncount first-frame\nquit\n";
    }
    std::vector<std::string> args = {MEWO_EXE, "--headless", "--script",
                                     script,   "--data-dir", (data.path / "data").string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    double exitSeconds = 0;
    for (auto _ : state) {
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_adddup2(&io, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&io, out[0]);
        const auto t0 = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, MEWO_EXE, &io, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&io);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            state.SkipWithError("cannot start " MEWO_EXE);
            break;
        }
        // Read until the marker line; the rest of the output is drained after the clock stops.
        std::string seen;
        char buf[4096];
        bool marked = false;
        while (!marked) {
            const ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<std::size_t>(n));
            marked = seen.find("[script] count first-frame") != std::string::npos;
        }
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        while (read(out[0], buf, sizeof buf) > 0) {
        }
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        exitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        if (!marked || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("mewo --headless did not run its first frame and exit with status 0");
            break;
        }
    }
    if (state.iterations() > 0)
        state.counters["exit_ms"] = exitSeconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartupToFirstFrameProcess)->Unit(benchmark::kMillisecond)->UseManualTime();

// Each iteration spawns `mewo` with `args` (its output thrown away) and waits for it to exit 0.
void timeRunsToExit(benchmark::State& state, std::vector<std::string> args, const char* failure) {
    args.insert(args.begin(), MEWO_EXE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, MEWO_EXE, &io, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start " MEWO_EXE);
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError(failure);
            break;
        }
    }
    posix_spawn_file_actions_destroy(&io);
}

// A whole one-frame run, from spawning `mewo --headless` (a script of one frame, then quit) to its
// exit: loading, start-up, the frame, shutdown.
void BM_OneFrameRunToExit(benchmark::State& state) {
    TempDataDir data;
    const std::string script = (data.path / "one-frame.script").string();
    std::ofstream(script) << "frames 1\nquit\n";
    timeRunsToExit(state, {"--headless", "--script", script, "--data-dir", (data.path / "data").string()},
                   "the one-frame run did not exit with status 0");
}
BENCHMARK(BM_OneFrameRunToExit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The program alone: loading it and its modules, static set-up, parsing the command line
// (`mewo --help`) and exit.
void BM_ProgramLoadAndExit(benchmark::State& state) {
    timeRunsToExit(state, {"--help"}, "mewo --help did not exit with status 0");
}
BENCHMARK(BM_ProgramLoadAndExit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
