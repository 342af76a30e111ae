#pragma once
// Names of keyboard keys, mouse buttons and gamepad buttons as KeyShortcut writes them, from SDL's
// codes, and the labels the UI shows for them.
#include <SDL2/SDL.h>

#include <string>

namespace mewo::platform::render {

// "A".."Z", "0".."9", "Space", "Escape", "Return", "F1", ...; empty for a key no shortcut names.
std::string keyName(SDL_Keycode key);
// The key a name of keyName stands for, as a scancode for held keys; SDL_SCANCODE_UNKNOWN for
// mouse buttons and names keyName does not give.
SDL_Scancode scancodeFor(const std::string& name);
// "MouseLeft", "MouseRight", "MouseMiddle"; empty for others.
std::string mouseButtonName(Uint8 button);
// "A", "B", "X", "Y", "Start", "LeftShoulder", ...; empty for others.
std::string gamepadButtonName(SDL_GameControllerButton button);
// What a button's badge shows for a shortcut key: "Enter" for Return, "Esc", "LMB", ...
std::string keyLabel(const std::string& keyName);

}  // namespace mewo::platform::render
