// Script commands for the player's keyboard and gamepad: `press KEY` and `press-pad BUTTON` press a
// key or gamepad button as the window does, through the shortcuts shown at that moment (and their
// rebound keys).
#include <fmt/format.h>

#include <algorithm>

#include "app/script.h"
#include "platform/core/log.h"
#include "platform/ui/ui.h"

namespace mewo::app {
namespace {

using namespace mewo::platform;

bool known(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

const bool registered = [] {
    addScriptCommand({"press",
                      [](const ScriptLine& l) -> std::optional<std::string> {
                          if (l.args.size() != 1 || !known(knownKeyNames(), l.args[0]))
                              return "usage: press KEY (a key name such as E, Space, Escape, MouseLeft)";
                          return std::nullopt;
                      },
                      [](ScriptPlayer&, const ScriptLine& l) {
                          const int n = pressShortcutKey(l.args[0]);
                          Log::info(fmt::format("[script] press {}: {} pressed", l.args[0], n));
                          return true;
                      }});
    addScriptCommand({"press-pad",
                      [](const ScriptLine& l) -> std::optional<std::string> {
                          if (l.args.size() != 1 || !known(knownGamepadButtonNames(), l.args[0]))
                              return "usage: press-pad BUTTON (A, B, X, Y, Start, DPadUp, ...)";
                          return std::nullopt;
                      },
                      [](ScriptPlayer&, const ScriptLine& l) {
                          const int n = pressShortcutGamepad(l.args[0]);
                          Log::info(fmt::format("[script] press-pad {}: {} pressed", l.args[0], n));
                          return true;
                      }});
    return true;
}();

}  // namespace
}  // namespace mewo::app
