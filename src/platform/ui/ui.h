#pragma once
// UI objects: data and behaviour. Drawing and hit-testing belong to the renderer; headless, scripts
// click buttons and move sliders through the same calls.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace mewo::platform {

// Placement in reference pixels of a 1920x1080 screen, scaled to the window.
class UIRect : public Component {
  public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};
    static void describe(Describe<UIRect>& d);

    UIRect();
    ~UIRect() override;
    UIRect(const UIRect&) = delete;
    UIRect& operator=(const UIRect&) = delete;
    // Every rect alive, so the layout walks only the hierarchies that hold one and not every
    // object of the scene (puddles by the thousand) each frame.
    static const std::vector<UIRect*>& all();
};

enum class TextAlignment { Left = 0, Center = 1, Right = 2 };

class Text : public Behaviour {
  public:
    std::string text;
    float fontSize = 36;
    Color color{1, 1, 1, 1};
    TextAlignment alignment = TextAlignment::Center;
    static void describe(Describe<Text>& d);
};

enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 2 };

class Image : public Behaviour {
  public:
    Color color{1, 1, 1, 1};
    std::string sprite;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float f);
    void Awake() override { setFillAmount(fillAmount_); }
    static void describe(Describe<Image>& d);

  private:
    float fillAmount_ = 1;
};

class Button : public Behaviour {
  public:
    bool interactable = true;
    Bindings onClick;
    void AddListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
    void RemoveAllListeners() { listeners_.clear(); }
    // A press: persistent bindings first, then runtime listeners.
    void Click();
    // Shown and interactable: what a touch, a key shortcut or a script needs to press it.
    bool canBePressed() const { return interactable && isActiveAndEnabled(); }
    static void describe(Describe<Button>& d);

  private:
    std::vector<std::function<void()>> listeners_;
};

class Slider : public Behaviour {
  public:
    float minValue = 0;
    float maxValue = 1;
    bool interactable = true;
    Bindings onValueChanged;  // methods bound with a float argument receive the new value
    float value() const { return value_; }
    // Clamps to minValue..maxValue and notifies only when the value changes, as a drag does.
    void setValue(float v);
    void AddListener(std::function<void(float)> fn) { listeners_.push_back(std::move(fn)); }
    void Awake() override;
    static void describe(Describe<Slider>& d);

  private:
    float value_ = 0;
    std::vector<std::function<void(float)>> listeners_;
};

// Bindings run each time the object is shown or hidden.
class ShownEvents : public Behaviour {
  public:
    Bindings onShown;
    Bindings onHidden;
    void OnEnable() override { invokeBindings(onShown); }
    void OnDisable() override { invokeBindings(onHidden); }
    static void describe(Describe<ShownEvents>& d);
};

// A keyboard key ("Space", "E", "Escape", ...) or gamepad button ("A", "B", "X", "Y", "Start",
// "LeftShoulder", ...) that presses the Button it sits on while that button is shown.
//
// With an `action` name ("pee"), the player may rebind the keyboard key: it is then the settings
// key "Key_<action>" when that holds a known key name, else `key`.
class KeyShortcut : public Behaviour {
  public:
    std::string key;
    std::string gamepadButton;
    std::string action;
    // The keyboard key that presses it now.
    std::string currentKey() const;
    // Presses the button when it can be pressed; false otherwise.
    bool trigger();
    static void describe(Describe<KeyShortcut>& d);
};

// The key and gamepad names that KeyShortcut understands, for error lines and the input layer.
const std::vector<std::string>& knownKeyNames();
const std::vector<std::string>& knownGamepadButtonNames();

// The next keyboard key goes to `take` instead of the shortcuts (a controls screen rebinding a key).
// A new capture replaces a pending one.
void captureNextKey(std::function<void(const std::string& key)> take);
void cancelKeyCapture();
bool keyCapturePending();
// Hands `key` to a pending capture; true when one took it.
bool deliverCapturedKey(const std::string& key);

// Whether a key press gets to a shown, pressable button. As with a click, it does not get to one
// that something drawn over it covers (a panel that blocks clicks blocks keys): the UI layout of
// the screen answers (render::keyReach).
using ShortcutReach = std::function<bool(const Button&)>;

// Presses the shortcuts `match` picks whose buttons can be pressed and `reach` gets to, asking
// `reach` again before each press (a press may show or hide what covers the next). `pressing`
// hears of each press before it. Returns how many fired.
int pressShortcuts(const std::function<bool(const KeyShortcut&)>& match, const ShortcutReach& reach,
                   const std::function<void(KeyShortcut&)>& pressing = {});
// A pending key capture takes `key` first; otherwise the shortcuts bound to it (keyboard) or to
// `button` (gamepad) are pressed as above.
int pressShortcutKey(const std::string& key, const ShortcutReach& reach);
int pressShortcutGamepad(const std::string& button, const ShortcutReach& reach);
// Which shortcuts a keyboard key or gamepad button presses.
bool answersKey(const KeyShortcut& k, const std::string& key);
bool answersGamepad(const KeyShortcut& k, const std::string& button);

}  // namespace mewo::platform
