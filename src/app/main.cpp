// mewo: the game. Windowed when there is a display, headless with --headless (or without a
// display): frames at a fixed step, driven by a script or the bundled demo.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/app.h"
#include "app/windowed.h"
#include "platform/core/log.h"

int main(int argc, char** argv) {
    using namespace mewo;
    app::Options o;
    CLI::App cli{"Mewo: a house cat's pranks, in first person"};
    cli.add_flag("--headless", o.headless, "Run without a window, at a fixed step");
    auto* script = cli.add_option("--script", o.scriptFile, "Script of inputs and expectations to run");
    auto* demo = cli.add_flag("--demo", o.demo, "Run the bundled demo script: a whole visit");
    script->excludes(demo);
    cli.add_option("--seconds", o.seconds, "Stop after this many seconds")->check(CLI::NonNegativeNumber);
    cli.add_option("--dt", o.dt, "Fixed step in seconds (headless)")->check(CLI::Range(1e-4, 1.0));
    cli.add_option("--seed", o.seed, "Seed of the game's random stream");
    cli.add_option("--data-dir", o.dataDir, "Where saved progress lives");
    cli.add_option("--network", o.network, "Reachability: online or offline")
        ->check(CLI::IsMember({"online", "offline"}));
    cli.add_option("--ads", o.ads, "Ad network profile: KEY=VALUE,...");
    cli.add_option("--clock", o.clock, "Local clock start, \"YYYY-MM-DD HH:MM:SS\"");
    cli.add_option("--locale", o.locale, "Locale for dates, e.g. en-GB");
    app::WindowedOptions w;
    cli.add_option("--screenshot", w.screenshot, "Window: write a PNG of the window to this file, then quit");
    cli.add_option("--screenshot-after", w.screenshotAfter,
                   "Window: seconds of play before the screenshot (default 1)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--record", w.record, "Window: write the session as a headless script to this file");
    cli.add_flag("--fullscreen", w.fullscreen, "Window: start in fullscreen (F11 toggles)");
    cli.add_option("--width", w.width, "Window: width in pixels")->check(CLI::Range(320, 7680));
    cli.add_option("--height", w.height, "Window: height in pixels")->check(CLI::Range(240, 4320));
    cli.add_flag("!--no-vsync", w.vsync, "Window: draw as fast as possible");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = cli.exit(e);
        return code == 0 ? 0 : 2;
    }

    if (!o.headless) {
        if (app::hasDisplay()) {
            o.assetsDir = app::findAssetsDir(argv[0]);
            return app::runWindowed(o, w);
        }
        o.headless = true;
        if (!o.scriptFile) o.demo = true;
    }
    if (w.screenshot || w.screenshotAfter || w.record) {
        std::fprintf(stderr, "mewo: --screenshot, --screenshot-after and --record need a window\n");
        return 2;
    }
    o.assetsDir = app::findAssetsDir(argv[0]);

    app::App game(o);
    try {
        game.start();
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "mewo: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        platform::Log::error(e.what());
        game.shutdown();
        return 1;
    }
    const int status = game.runHeadless();
    game.shutdown();
    std::fflush(stdout);
    return status;
}
