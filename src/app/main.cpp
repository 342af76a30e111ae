// mewo: the game. Windowed when there is a display, headless with --headless (or without a
// display): frames at a fixed step, driven by a script or the bundled demo.
#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/app.h"
#include "app/script.h"
#include "app/windowed.h"
#include "platform/core/log.h"
#include "platform/device/device.h"

namespace {

// A finite number within [lo, hi]; CLI11's own range check lets NaN through.
CLI::Validator numberIn(double lo, double hi) {
    return CLI::Validator(
        [lo, hi](std::string& text) -> std::string {
            if (mewo::app::parseNumber(text, lo, hi)) return {};
            return fmt::format("{} is not a number from {:g} to {:g}", text, lo, hi);
        },
        fmt::format("NUMBER in [{:g}, {:g}]", lo, hi));
}

// Plain decimal digits that fit 64 bits: no sign, no wrap-around.
CLI::Validator seedText() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            std::uint64_t v = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) return {};
            return text + " is not a whole number from 0 to 18446744073709551615";
        },
        "0..2^64-1");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace mewo;
    app::Options o;
    CLI::App cli{"Mewo: a house cat's pranks, in first person"};
    cli.add_flag("--headless", o.headless, "Run without a window, at a fixed step");
    auto* scriptOption = cli.add_option("--script", o.scriptFile, "Script of inputs and expectations to run");
    auto* demo = cli.add_flag("--demo", o.demo, "Run the bundled demo script: a whole visit");
    scriptOption->excludes(demo);
    cli.set_version_flag("--version", std::string("mewo ") + std::string(platform::Device::version()));
    cli.add_option("--seconds", o.seconds, "Stop after this many seconds of play (a script cut short fails)")
        ->check(numberIn(0, app::kMaxScriptSeconds));
    cli.add_option("--dt", o.dt, "Fixed step in seconds (headless)")->check(numberIn(1e-4, 1.0));
    cli.add_option("--seed", o.seed, "Seed of the game's random stream")->check(seedText());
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
        ->check(numberIn(0, app::kMaxScriptSeconds));
    cli.add_option("--record", w.record, "Window: write the session as a headless script to this file");
    cli.add_flag("--fullscreen", w.fullscreen, "Window: start in fullscreen (F11 toggles)");
    cli.add_option("--width", w.width, "Window: width in pixels")->check(CLI::Range(320, 7680));
    cli.add_option("--height", w.height, "Window: height in pixels")->check(CLI::Range(240, 4320));
    cli.add_flag(
        "!--no-vsync", w.vsync,
        "Window: do not wait for the display's vertical blank (frames stay capped at its refresh rate)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = cli.exit(e);
        return code == 0 ? 0 : 2;
    }

    // The script is read before anything starts: one that cannot be read or parsed is bad usage.
    auto loadScript = [&](std::optional<app::Script>& script) {
        std::string error;
        script = app::scriptOf(o, &error);
        if (error.empty()) return true;
        platform::Log::error(error);
        return false;
    };
    std::optional<app::Script> script;
    // Without a display (or with one that cannot be opened) the game plays headless: the script
    // if one was given, else the demo.
    if (!o.headless) {
        if (app::hasDisplay()) {
            o.assetsDir = app::findAssetsDir(argv[0]);
            if (!loadScript(script)) return 2;
            if (auto status = app::runWindowed(o, w, std::move(script))) return *status;
        } else if (!w.screenshot && !w.screenshotAfter && !w.record) {
            std::fprintf(stderr, "mewo: no display (DISPLAY and WAYLAND_DISPLAY are unset): %s\n",
                         app::headlessFallback(o).c_str());
        }
        o.headless = true;
        if (!o.scriptFile) o.demo = true;
    }
    if (w.screenshot || w.screenshotAfter || w.record) {
        std::fprintf(stderr, "mewo: --screenshot, --screenshot-after and --record need a window\n");
        return 2;
    }
    o.assetsDir = app::findAssetsDir(argv[0]);
    if (!loadScript(script)) return 2;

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
    int status = 1;
    try {
        status = game.runHeadless(std::move(script));
    } catch (const std::exception& e) {
        // What the start-up left to read after the first frame fails as the start-up does.
        platform::Log::error(e.what());
    }
    game.shutdown();
    std::fflush(stdout);
    return status;
}
