// The names the window gives keys, mouse buttons and gamepad buttons are the ones KeyShortcut knows.
#include "platform/render/input_map.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/ui.h"

namespace mewo::platform::render {
namespace {

bool known(const std::vector<std::string>& names, const std::string& n) {
    return std::find(names.begin(), names.end(), n) != names.end();
}

TEST(InputMap, EveryKeyNameIsAShortcutName) {
    std::vector<SDL_Keycode> keys = {SDLK_SPACE,     SDLK_ESCAPE, SDLK_RETURN, SDLK_KP_ENTER, SDLK_TAB,
                                     SDLK_BACKSPACE, SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL,    SDLK_RCTRL,
                                     SDLK_LALT,      SDLK_UP,     SDLK_DOWN,   SDLK_LEFT,     SDLK_RIGHT};
    // These loops rely on SDL's keycodes being consecutive within the letters, the digits and the
    // function keys. F12 is left out because keyName gives it no name, as checked below.
    for (SDL_Keycode k = SDLK_a; k <= SDLK_z; ++k) keys.push_back(k);
    for (SDL_Keycode k = SDLK_0; k <= SDLK_9; ++k) keys.push_back(k);
    for (SDL_Keycode k = SDLK_F1; k <= SDLK_F11; ++k) keys.push_back(k);
    for (SDL_Keycode k : keys) {
        const std::string n = keyName(k);
        EXPECT_TRUE(known(knownKeyNames(), n)) << k << " -> " << n;
    }
    EXPECT_EQ(keyName(SDLK_e), "E");
    // Both Enter keys share one name, so a shortcut on Return answers to either.
    EXPECT_EQ(keyName(SDLK_KP_ENTER), "Return");
    EXPECT_EQ(keyName(SDLK_F12), "");  // the window's own screenshot key
    for (Uint8 b : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE})
        EXPECT_TRUE(known(knownKeyNames(), mouseButtonName(b))) << int(b);
    // Covers the button values from 0 up to, but not including, MISC1. An empty name is allowed
    // and means the button has none; a name that is given must be known to the shortcuts.
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MISC1; ++b) {
        const std::string n = gamepadButtonName(static_cast<SDL_GameControllerButton>(b));
        if (!n.empty()) {
            EXPECT_TRUE(known(knownGamepadButtonNames(), n)) << n;
        }
    }
    // The label may differ from the name: shortcuts go by "Return" while "Enter" is the label.
    EXPECT_EQ(keyLabel("Return"), "Enter");
    EXPECT_EQ(keyLabel("E"), "E");
}

}  // namespace
}  // namespace mewo::platform::render
