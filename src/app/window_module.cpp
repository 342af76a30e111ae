// The bridge to the window module: whether there is a display, and loading the module for a
// windowed run. Headless runs never load it, so they map no window, GL, UI or sound library.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/script.h"
#include "app/windowed.h"

namespace mewo::app {

bool hasDisplay() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

std::string headlessFallback(const Options& o) {
    if (o.scriptFile) return "running headless: the script at a fixed step";
    return o.dataDir ? "running headless: the demo"
                     : "running headless: the demo, on a scratch data directory";
}

namespace {
ScriptScreenshots& scriptScreenshots() {
    static ScriptScreenshots take;
    return take;
}

// `screenshot FILE`: a PNG of the window as it is now; headless runs have no picture to take.
const bool screenshotCommand = [] {
    addScriptCommand({"screenshot",
                      [](const ScriptLine& l) -> std::optional<std::string> {
                          if (l.rest.empty()) return "usage: screenshot FILE";
                          return std::nullopt;
                      },
                      [](ScriptPlayer& p, const ScriptLine& l) {
                          std::string file = l.rest;
                          if (file.size() >= 2 && file.front() == '"' && file.back() == '"')
                              file = file.substr(1, file.size() - 2);
                          if (!scriptScreenshots()) {
                              p.say("screenshot " + file + " skipped: no window");
                              return true;
                          }
                          std::string why;
                          if (!scriptScreenshots()(file, &why))
                              return p.fail(l, "cannot write the screenshot " + file + ": " + why);
                          p.say("screenshot " + file);
                          return true;
                      }});
    return true;
}();

std::filesystem::path windowModulePath() {
    // Built and installed next to the program.
    std::error_code ec;
    const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) return MEWO_WINDOW_MODULE;
    return exe.parent_path() / MEWO_WINDOW_MODULE;
}
}  // namespace

void setScriptScreenshots(ScriptScreenshots take) {
    scriptScreenshots() = std::move(take);
}

std::optional<int> runWindowed(const Options& options, const WindowedOptions& window,
                               std::optional<Script> script) {
    using Play = std::optional<int> (*)(const Options&, const WindowedOptions&, std::optional<Script>);
    const std::filesystem::path path = windowModulePath();
    // Loaded once and kept: its libraries (the sound server's client among them) run threads
    // that must not outlive their code.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    const char* error = module ? nullptr : dlerror();
    auto* play = module ? reinterpret_cast<Play>(dlsym(module, "mewo_play_in_window")) : nullptr;
    if (!play) {
        if (!error) error = "it has no entry point mewo_play_in_window";
        // As when the window itself cannot open: a picture or a recording needs it, anything else
        // plays on headless.
        if (window.screenshot || window.record) {
            std::fprintf(stderr, "mewo: cannot load the window module %s (%s)\n", path.c_str(), error);
            return 1;
        }
        std::fprintf(stderr, "mewo: cannot load the window module %s (%s): %s\n", path.c_str(), error,
                     headlessFallback(options).c_str());
        return std::nullopt;
    }
    return play(options, window, std::move(script));
}

}  // namespace mewo::app
