// Script commands for the player's keyboard and gamepad: `press KEY` and `press-pad BUTTON` press a
// key or gamepad button as the window does, through the shortcuts shown at that moment (and their
// rebound keys) that a click could get to on the reference screen.
#include <fmt/format.h>

#include <algorithm>

#include "app/script.h"
#include "platform/core/log.h"
#include "platform/render/ui_layout.h"
#include "platform/ui/ui.h"

namespace mewo::app {
namespace {

using namespace mewo::platform;

// A command that presses `name`'s argument through `press` (a key or a gamepad button).
void addPress(const char* name, const std::vector<std::string>& (*known)(),
              int (*press)(const std::string&, const ShortcutReach&), std::string usage) {
    addScriptCommand({name,
                      [known, usage](const ScriptLine& l) -> std::optional<std::string> {
                          const auto& names = known();
                          if (l.args.size() != 1 ||
                              std::find(names.begin(), names.end(), l.args[0]) == names.end())
                              return usage;
                          return std::nullopt;
                      },
                      [name, press](ScriptPlayer&, const ScriptLine& l) {
                          const int n = press(l.args[0], render::keyReach(1920, 1080));
                          Log::info(fmt::format("[script] {} {}: {} pressed", name, l.args[0], n));
                          return true;
                      }});
}

const bool registered = [] {
    addPress("press", &knownKeyNames, &pressShortcutKey,
             "usage: press KEY (a key name such as E, Space, Escape, MouseLeft)");
    addPress("press-pad", &knownGamepadButtonNames, &pressShortcutGamepad,
             "usage: press-pad BUTTON (A, B, X, Y, Start, DPadUp, ...)");
    return true;
}();

}  // namespace
}  // namespace mewo::app
