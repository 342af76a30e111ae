#pragma once
// The player's comfort settings, kept in the settings store beside the game's progress. Each one is
// read when it is needed and written (and flushed) when the player changes it. A stored value of
// the wrong kind, out of its range or not a number reads as the default, with one warning line for
// each bad value found.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mewo::platform::settings {

// float, 0.1..5, default 1: scales every look input.
inline constexpr const char* MouseSensitivity = "MouseSensitivity";
// int 0/1, default 0: 1 turns looking up into looking down.
inline constexpr const char* InvertLook = "InvertLook";
// float degrees, 40..110, default 70: the first-person view's field of view.
inline constexpr const char* FieldOfView = "FieldOfView";
// float 0..1, default 1: the gain of every sound that is not music.
inline constexpr const char* EffectsVolume = "EffectsVolume";
// int 0/1, default 0: the window fills the screen.
inline constexpr const char* Fullscreen = "Fullscreen";
// int, the window's size in a window (0: the size given on the command line).
inline constexpr const char* WindowWidth = "WindowWidth";
inline constexpr const char* WindowHeight = "WindowHeight";
// int 0/1, default 1: frames wait for the display.
inline constexpr const char* VSync = "VSync";
// int 0/1, default 1: shadows drawn.
inline constexpr const char* Shadows = "Shadows";
// float 0.5..1, default 1: the 3D view drawn at this fraction of the window's width and height,
// then stretched over the window (the UI stays at the window's own pixels).
inline constexpr const char* ResolutionScale = "ResolutionScale";
// text: "Key_" + action name, the keyboard key of that action ("Key_pee" = "P").
inline constexpr const char* KeyPrefix = "Key_";

struct FloatSetting {
    const char* key;
    float def, min, max;
};
struct IntSetting {
    const char* key;
    int def, min, max;
};
inline constexpr FloatSetting kMouseSensitivity{MouseSensitivity, 1.0f, 0.1f, 5.0f};
inline constexpr IntSetting kInvertLook{InvertLook, 0, 0, 1};
inline constexpr FloatSetting kFieldOfView{FieldOfView, 70.0f, 40.0f, 110.0f};
inline constexpr FloatSetting kEffectsVolume{EffectsVolume, 1.0f, 0.0f, 1.0f};
inline constexpr IntSetting kFullscreen{Fullscreen, 0, 0, 1};
inline constexpr IntSetting kWindowWidth{WindowWidth, 0, 320, 7680};
inline constexpr IntSetting kWindowHeight{WindowHeight, 0, 240, 4320};
inline constexpr IntSetting kVSync{VSync, 1, 0, 1};
inline constexpr IntSetting kShadows{Shadows, 1, 0, 1};
inline constexpr FloatSetting kResolutionScale{ResolutionScale, 1.0f, 0.5f, 1.0f};

// The stored value, or the default when the key was never written or holds a bad value.
float read(const FloatSetting& s);
int read(const IntSetting& s);
// Writes and flushes; false (and nothing written) for a value outside the range or not a number.
bool write(const FloatSetting& s, float value);
bool write(const IntSetting& s, int value);

// Keyboard rebinding. An action's key is "Key_<action>" when it holds a key name the input layer
// knows, else its default.
std::string keyFor(std::string_view action, std::string_view defaultKey);
// Rebinding refused because another action of the same screen already has that key: that
// action's name. `others` are the (action, default key) pairs of the screen.
struct Binding {
    std::string action;
    std::string defaultKey;
};
std::optional<std::string> keyConflict(std::string_view action, std::string_view key,
                                       const std::vector<Binding>& others);
// Keys the window answers itself in every scene before any shortcut sees them; no action may have one.
inline constexpr const char* FullscreenKey = "F11";
inline constexpr const char* ThirdPersonKey = "F5";
inline constexpr const char* StatisticsKey = "F3";
struct FixedKey {
    const char* key;
    const char* label;
};
inline constexpr FixedKey kWindowKeys[] = {{FullscreenKey, "Fullscreen"},
                                           {ThirdPersonKey, "Third-person view"},
                                           {StatisticsKey, "Frame statistics"}};
// The held actions of the first-person controller and their keys by default.
const std::vector<Binding>& movementBindings();
// Stores the key of `action` (and flushes); false for a name the input layer does not know.
bool bindKey(std::string_view action, std::string_view key);

}  // namespace mewo::platform::settings
