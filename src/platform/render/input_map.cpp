/*
 * Translates SDL key, mouse and gamepad codes into the text names that shortcuts use, and those
 * names into short labels for display. Keyboard names also go the other way: scancodeFor builds
 * its reverse table by running keyName over the scancodes, so a key added to keyName becomes
 * findable there without further work. Codes without a name give an empty string, while a name
 * without a special label is shown as it is. The lookup tables are function-local statics, built
 * on first use.
 */
#include "platform/render/input_map.h"

#include <fmt/format.h>

#include <map>

namespace mewo::platform::render {

std::string keyName(SDL_Keycode key) {
    // SDL's letter and digit keycodes are their ASCII values, so the offset from the first one
    // picks the character: SDLK_c is 2 past SDLK_a and gives 'A' + 2, "C".
    if (key >= SDLK_a && key <= SDLK_z) return std::string(1, static_cast<char>('A' + (key - SDLK_a)));
    if (key >= SDLK_0 && key <= SDLK_9) return std::string(1, static_cast<char>('0' + (key - SDLK_0)));
    // F1 to F11 have consecutive keycodes, so SDLK_F3 gives 1 + 2, "F3". F12 is outside the range
    // and gets an empty name.
    if (key >= SDLK_F1 && key <= SDLK_F11) return fmt::format("F{}", 1 + (key - SDLK_F1));
    // Both Enter keys share the name "Return", so a shortcut on it answers to either one;
    // scancodeFor can return only one of them.
    static const std::map<SDL_Keycode, std::string> named = {
        {SDLK_SPACE, "Space"},      {SDLK_ESCAPE, "Escape"},     {SDLK_RETURN, "Return"},
        {SDLK_KP_ENTER, "Return"},  {SDLK_TAB, "Tab"},           {SDLK_BACKSPACE, "Backspace"},
        {SDLK_LSHIFT, "LeftShift"}, {SDLK_RSHIFT, "RightShift"}, {SDLK_LCTRL, "LeftCtrl"},
        {SDLK_RCTRL, "RightCtrl"},  {SDLK_LALT, "LeftAlt"},      {SDLK_UP, "Up"},
        {SDLK_DOWN, "Down"},        {SDLK_LEFT, "Left"},         {SDLK_RIGHT, "Right"},
    };
    auto it = named.find(key);
    return it == named.end() ? std::string() : it->second;
}

SDL_Scancode scancodeFor(const std::string& name) {
    static const std::map<std::string, SDL_Scancode> byName = [] {
        std::map<std::string, SDL_Scancode> m;
        // Starts past SDL_SCANCODE_UNKNOWN, which is the value returned for a name that is not
        // found.
        for (int sc = SDL_SCANCODE_UNKNOWN + 1; sc < SDL_NUM_SCANCODES; ++sc) {
            const auto code = static_cast<SDL_Scancode>(sc);
            // The keycode depends on the keyboard layout active when the table is first built, so
            // the letters follow that layout and not fixed key positions.
            const std::string n = keyName(SDL_GetKeyFromScancode(code));
            // emplace keeps the first entry for a name. The main Return key has a lower scancode
            // than the keypad's Enter, so "Return" resolves to the main key.
            if (!n.empty()) m.emplace(n, code);
        }
        return m;
    }();
    auto it = byName.find(name);
    return it == byName.end() ? SDL_SCANCODE_UNKNOWN : it->second;
}

std::string mouseButtonName(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return "MouseLeft";
        case SDL_BUTTON_RIGHT:
            return "MouseRight";
        case SDL_BUTTON_MIDDLE:
            return "MouseMiddle";
        default:
            return "";
    }
}

std::string gamepadButtonName(SDL_GameControllerButton button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return "A";
        case SDL_CONTROLLER_BUTTON_B:
            return "B";
        case SDL_CONTROLLER_BUTTON_X:
            return "X";
        case SDL_CONTROLLER_BUTTON_Y:
            return "Y";
        case SDL_CONTROLLER_BUTTON_BACK:
            return "Back";
        case SDL_CONTROLLER_BUTTON_START:
            return "Start";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return "LeftShoulder";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return "RightShoulder";
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return "LeftStick";
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return "RightStick";
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return "DPadUp";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return "DPadDown";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return "DPadLeft";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return "DPadRight";
        default:
            return "";
    }
}

std::string keyLabel(const std::string& key) {
    // Left and right modifiers share a label, so a label cannot be turned back into a key name.
    // The trigger names have labels here although gamepadButtonName does not produce them: SDL
    // reports triggers as axes, not buttons.
    static const std::map<std::string, std::string> labels = {
        {"Return", "Enter"},
        {"Escape", "Esc"},
        {"Backspace", "Bksp"},
        {"LeftShift", "Shift"},
        {"RightShift", "Shift"},
        {"LeftCtrl", "Ctrl"},
        {"RightCtrl", "Ctrl"},
        {"LeftAlt", "Alt"},
        {"MouseLeft", "LMB"},
        {"MouseRight", "RMB"},
        {"MouseMiddle", "MMB"},
        {"Up", "\xe2\x86\x91"},
        {"Down", "\xe2\x86\x93"},
        {"Left", "\xe2\x86\x90"},
        {"Right", "\xe2\x86\x92"},
        {"LeftShoulder", "LB"},
        {"RightShoulder", "RB"},
        {"LeftTrigger", "LT"},
        {"RightTrigger", "RT"},
        {"LeftStick", "LS"},
        {"RightStick", "RS"},
        {"DPadUp", "D\xe2\x86\x91"},
        {"DPadDown", "D\xe2\x86\x93"},
        {"DPadLeft", "D\xe2\x86\x90"},
        {"DPadRight", "D\xe2\x86\x92"},
    };
    auto it = labels.find(key);
    return it == labels.end() ? key : it->second;
}

}  // namespace mewo::platform::render
