#pragma once
// The windowed game: the frame loop on measured time (clamped to 1/3 s), drawing, pausing when the
// window loses focus, screenshots, scripts played in the window, and recording a session as a
// headless script.
#include <functional>
#include <optional>
#include <string>

#include "app/app.h"

namespace mewo::app {

struct WindowedOptions {
    std::optional<std::string> screenshot;  // write a PNG of the window here...
    std::optional<double> screenshotAfter;  // ...once this many seconds have run (default 1), then quit
    std::optional<std::string> record;      // write the session as a headless script here
    bool fullscreen = false;
    int width = 1280;
    int height = 720;
    bool vsync = true;
};

// DISPLAY or WAYLAND_DISPLAY is set.
bool hasDisplay();

// What a run without a window plays instead, for the one line that says so: "running headless, ...".
std::string headlessFallback(const Options& options);

// Takes a screenshot of the open window into `file` (false with the reason when it cannot).
using ScriptScreenshots = std::function<bool(const std::string& file, std::string* why)>;
// The window a script plays in sets this for the `screenshot` command; headless there is none.
void setScriptScreenshots(ScriptScreenshots take);

// Starts the game in a window and runs it until the window closes, the game quits, --seconds run
// out or the requested screenshot is written. Returns the exit status (0; 1 on a failed script
// line, or when the window cannot open for a screenshot or a recording; 2 on bad usage), or
// nothing when no window could be opened and the run may go on headless (one line said why).
std::optional<int> runWindowed(const Options& options, const WindowedOptions& window,
                               std::optional<Script> script);

}  // namespace mewo::app
