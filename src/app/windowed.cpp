// The windowed game, built as a module of its own (SDL, GL, ImGui and the audio device come with
// it): the app loads it only for a windowed run, so headless runs never map those libraries.
#include "app/windowed.h"

#include <SDL.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "app/script.h"
#include "platform/core/engine_internal.h"
#include "platform/device/device.h"
#include "platform/render/window.h"
#include "platform/store/store.h"

namespace mewo::app {

using namespace mewo::platform;

namespace {

std::string percentile(std::vector<float> v, double q) {
    if (v.empty()) return "-";
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(
        std::clamp(q * static_cast<double>(v.size() - 1), 0.0, static_cast<double>(v.size() - 1)));
    return fmt::format("{:.2f}", v[i]);
}

}  // namespace

std::optional<int> playInWindow(const Options& optionsIn, const WindowedOptions& w,
                                std::optional<Script> script) {
    Options o = optionsIn;
    const bool scripted = script.has_value();
    if (w.record && scripted) {
        std::fprintf(stderr,
                     "mewo: --record writes down a played session; it does not go with --script or --demo\n");
        return 2;
    }
    if (w.screenshotAfter && !w.screenshot) {
        std::fprintf(stderr, "mewo: --screenshot-after needs --screenshot PATH\n");
        return 2;
    }
    // A recorded session replays with the same seed; the window picks one from the clock otherwise.
    if (!o.seed)
        o.seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());

    render::WindowOptions wo;
    wo.width = w.width;
    wo.height = w.height;
    wo.fullscreen = w.fullscreen;
    wo.vsync = w.vsync;
    wo.screenshotDir = Store::resolveDataDir(o.dataDir) / "screenshots";
    std::string error;
    auto window = render::GameWindow::open(wo, &error);
    if (!window) {
        // A picture or a recording needs the window; anything else plays on without one.
        if (w.screenshot || w.record) {
            std::fprintf(stderr, "mewo: cannot open the game window (%s)\n", error.c_str());
            return 1;
        }
        std::fprintf(stderr, "mewo: cannot open the game window (%s): %s\n", error.c_str(),
                     headlessFallback(o).c_str());
        return std::nullopt;
    }

    App game(o);
    try {
        game.start();
        // The window shows its first frame after its own start-up anyway: nothing is left for later.
        game.readRest();
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "mewo: %s\n", e.what());
        return 2;
    } catch (const DataDirInUse& e) {
        // The player started the game a second time: say so where they look, not only on the log.
        Log::error(e.what());
        game.shutdown();
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Mewo is already running", e.what(), nullptr) != 0)
            Log::warning(std::string("[render] cannot show the message box: ") + SDL_GetError());
        return 1;
    } catch (const std::exception& e) {
        Log::error(e.what());
        game.shutdown();
        return 1;
    }
    window->attachGame();

    int status = 0;
    bool shotTaken = false;
    bool stop = false;
    const double shotAt = w.screenshotAfter.value_or(1.0);
    auto afterDraw = [&] {
        if (!w.screenshot || shotTaken || Time::realtime() + 1e-9 < shotAt) return;
        shotTaken = true;
        window->requestScreenshot(*w.screenshot, [&](bool ok, const std::string& why) {
            if (ok) {
                Log::info("[render] screenshot " + *w.screenshot);
            } else {
                Log::error("[render] cannot write the screenshot " + *w.screenshot + ": " + why);
                status = 1;
            }
            stop = true;
        });
    };

    std::unique_ptr<render::SessionRecorder> recorder;
    if (w.record) {
        recorder = std::make_unique<render::SessionRecorder>(o.dt);
        window->setRecorder(recorder.get());
    }

    if (scripted) {
        // `screenshot FILE` in the script: the window as it is now.
        setScriptScreenshots([&](const std::string& file, std::string* why) {
            bool ok = false;
            window->requestScreenshot(file, [&](bool done, const std::string& error) {
                ok = done;
                *why = error;
            });
            window->draw(1.0 / 60);
            return ok;
        });
        window->setScripted(true);
        {
            ScriptPlayer player(game, std::move(*script));
            player.afterStep = [&] {
                window->pollEvents();
                if (window->closeRequested()) Device::quit();
                afterDraw();
                window->draw(o.dt);
                std::fflush(stdout);
                if (stop) Device::quit();
            };
            status = std::max(status, player.run(o.seconds.value_or(-1)));
        }
        setScriptScreenshots(nullptr);
        window->setScripted(false);
        // A script that ends leaves the game to the player, unless the run was bounded.
        if (o.seconds || w.screenshot) stop = true;
    }

    // The player's loop: measured time, clamped so a stall is not a leap.
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    bool pausedByFocus = false;
    AppLifecycle& life = Engine::get().service<AppLifecycle>();
    while (!stop && !window->closeRequested() && !game.quitRequested()) {
        if (life.inBackground())
            window->waitEvents(15);
        else
            window->pollEvents();
        if (window->closeRequested()) break;

        // Losing focus sends the app to the background, as switching apps does on a phone; only the
        // pause this loop made is lifted on return (an open ad keeps its own).
        if (!window->focused() && !life.inBackground() && !pausedByFocus) {
            life.sendToBackground();
            pausedByFocus = true;
            if (recorder) recorder->command("background");
        } else if (window->focused() && pausedByFocus) {
            pausedByFocus = false;
            if (life.inBackground()) {
                life.bringToForeground();
                if (recorder) recorder->command("foreground");
            }
        }

        const auto now = Clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        dt = std::clamp(dt, 0.0, 1.0 / 3.0);
        if (recorder) {
            // Recorded sessions run the fixed clock the replay will run.
            window->updateInput(o.dt);
            game.step();
            recorder->step();
            dt = o.dt;
        } else {
            const auto us = static_cast<std::int64_t>(std::llround(dt * 1e6));
            if (life.inBackground()) {
                Engine::get().idle(us);
            } else {
                window->updateInput(dt);
                Engine::get().frame(us);
            }
        }
        afterDraw();
        window->draw(dt);
        // What the frame logged reaches a pipe or a file now, not at exit (nor never, on a crash).
        std::fflush(stdout);
        game.endStartUp();
        if (o.seconds && Time::realtime() >= *o.seconds) break;
        // Never faster than the display refreshes: vsync may be off (--no-vsync) or do nothing (a
        // virtual display), and frames nobody sees only burn the machine.
        std::this_thread::sleep_until(now + std::chrono::duration_cast<Clock::duration>(
                                                std::chrono::duration<double>(window->refreshPeriod())));
    }

    if (recorder) {
        std::vector<std::string> header = {
            "Recorded by mewo --record: a played session, frame by frame at the fixed step.",
            fmt::format(
                "Replay: mewo --headless --dt {} --seed {} --script {} on a copy of the data dir as it was "
                "when the recording started.",
                o.dt, *o.seed, *w.record),
        };
        if (o.clock) header.push_back("The recording started with --clock \"" + *o.clock + "\".");
        std::ofstream out(*w.record);
        out << recorder->script(header);
        if (!out) {
            Log::error("[record] cannot write " + *w.record);
            status = std::max(status, 1);
        } else {
            Log::info(fmt::format("[record] {} frames written to {}", recorder->steps(), *w.record));
        }
    }
    const auto& times = window->drawTimes();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    Log::info(fmt::format(
        "[render] {} frames drawn, draw time median {} ms, 99th percentile {} ms, peak memory {} MiB",
        times.size(), percentile(times, 0.5), percentile(times, 0.99), usage.ru_maxrss / 1024));
    window->detachGame();
    game.shutdown();
    window.reset();
    std::fflush(stdout);
    return status;
}

}  // namespace mewo::app

// The window module's one entry point, looked up by the app when a run is windowed.
extern "C" std::optional<int> mewo_play_in_window(const mewo::app::Options& options,
                                                  const mewo::app::WindowedOptions& window,
                                                  std::optional<mewo::app::Script> script) {
    return mewo::app::playInWindow(options, window, std::move(script));
}
