/*
 * Implements the UI components and the routes by which keys and gamepad buttons press them. A key
 * goes first to a pending capture, and otherwise to pressShortcuts, which finds the matching
 * KeyShortcut components and calls Button::Click through trigger. Click and Slider::setValue run
 * the persistent bindings before the runtime listeners. Since these callbacks can change the scene
 * or the listener lists, the code works on copies and checks state again before each press. The
 * list of live rects and the capture slot are shared by the whole process.
 */
#include "ui.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/settings.h"

namespace mewo::platform {

namespace {
// Never freed: components may outlive static destruction at exit.
std::vector<UIRect*>& liveRects() {
    // Created on the first call, so a rect built during static initialisation elsewhere still
    // finds the list.
    static auto* all = new std::vector<UIRect*>;
    return *all;
}
}  // namespace

UIRect::UIRect() {
    liveRects().push_back(this);
}
UIRect::~UIRect() {
    std::erase(liveRects(), this);
}
// Hands out the live list itself, so creating or destroying a rect while walking it invalidates
// the iterators.
const std::vector<UIRect*>& UIRect::all() {
    return liveRects();
}

void UIRect::describe(Describe<UIRect>& d) {
    d.field("anchorMin", &UIRect::anchorMin)
        .field("anchorMax", &UIRect::anchorMax)
        .field("pivot", &UIRect::pivot)
        .field("anchoredPosition", &UIRect::anchoredPosition)
        .field("sizeDelta", &UIRect::sizeDelta);
}

void Text::describe(Describe<Text>& d) {
    d.field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment);
}

void Image::setFillAmount(float f) {
    fillAmount_ = std::clamp(f, 0.0f, 1.0f);
}

void Image::describe(Describe<Image>& d) {
    // Describes the private member and not the setter, so the clamp does not come from here; Awake
    // applies it.
    d.field("color", &Image::color)
        .field("sprite", &Image::sprite)
        .field("fillMethod", &Image::fillMethod)
        .field("fillAmount", &Image::fillAmount_);
}

void Button::Click() {
    invokeBindings(onClick);
    // A listener may add or clear listeners: run the ones there were at the press.
    auto listeners = listeners_;
    for (auto& fn : listeners) guarded(*this, "onClick", fn);
}

void Button::describe(Describe<Button>& d) {
    d.field("interactable", &Button::interactable)
        .field("onClick", &Button::onClick)
        .method("Click", &Button::Click);
}

// Brings a starting value into range without notifying anyone: with a range of 0..1, a value of 3
// becomes 1 silently.
void Slider::Awake() {
    value_ = std::clamp(value_, minValue, maxValue);
}

void Slider::setValue(float v) {
    if (std::isnan(v)) return;  // clamp would let it through; a damaged setting must not move the slider
    v = std::clamp(v, minValue, maxValue);
    // The comparison comes after the clamp, so pushing past the end of the range does not notify
    // again: at 1 of 0..1, setting 5 returns here.
    if (v == value_) return;
    // Stored before anyone is told, so a callback reading value() sees the new value, and one that
    // sets the same value again returns early instead of recursing.
    value_ = v;
    for (const Binding& b : onValueChanged) {
        if (!b.method) continue;
        // A lost target is logged and skipped, and the remaining bindings and listeners still run.
        if (!b.target) {
            Log::error(fmt::format("{}: missing reference to the binding's target", b.method->name));
            continue;
        }
        // A float method bound without its own argument takes the slider's value.
        invokeMethod(*b.target, *b.method, b.method->arg == ArgKind::Float ? Arg(v) : b.arg);
    }
    auto listeners = listeners_;
    for (auto& fn : listeners) guarded(*this, "onValueChanged", [&] { fn(v); });
}

void Slider::describe(Describe<Slider>& d) {
    d.field("minValue", &Slider::minValue)
        .field("maxValue", &Slider::maxValue)
        .field("interactable", &Slider::interactable)
        .field("value", &Slider::value_)
        .field("onValueChanged", &Slider::onValueChanged);
}

void ShownEvents::describe(Describe<ShownEvents>& d) {
    d.field("onShown", &ShownEvents::onShown).field("onHidden", &ShownEvents::onHidden);
}

// Both the shortcut itself and its button must be active and enabled, and the button interactable
// as well. The result tells pressShortcuts whether to count the press.
bool KeyShortcut::trigger() {
    if (!isActiveAndEnabled()) return false;
    auto* b = gameObject().GetComponent<Button>();
    if (!b || !b->canBePressed()) return false;
    b->Click();
    return true;
}

void KeyShortcut::describe(Describe<KeyShortcut>& d) {
    d.field("key", &KeyShortcut::key)
        .field("gamepadButton", &KeyShortcut::gamepadButton)
        .field("action", &KeyShortcut::action)
        .property("currentKey", &KeyShortcut::currentKey);
}

std::string KeyShortcut::currentKey() const {
    // Without an action name the key is fixed and the settings are not consulted.
    return action.empty() ? key : settings::keyFor(action, key);
}

const std::vector<std::string>& knownKeyNames() {
    // Built once, on first use. The settings accept only these names for bindings, so removing one
    // makes a stored binding to it fall back to its default.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (char c = 'A'; c <= 'Z'; ++c) n.emplace_back(1, c);
        for (char c = '0'; c <= '9'; ++c) n.emplace_back(1, c);
        for (const char* k :
             {"Space",    "Escape",    "Return",  "Tab", "Backspace", "LeftShift",  "RightShift",
              "LeftCtrl", "RightCtrl", "LeftAlt", "Up",  "Down",      "Left",       "Right",
              "F1",       "F2",        "F3",      "F4",  "F5",        "F6",         "F7",
              "F8",       "F9",        "F10",     "F11", "MouseLeft", "MouseRight", "MouseMiddle"})
            n.emplace_back(k);
        return n;
    }();
    return names;
}

const std::vector<std::string>& knownGamepadButtonNames() {
    static const std::vector<std::string> names = {"A",
                                                   "B",
                                                   "X",
                                                   "Y",
                                                   "Back",
                                                   "Start",
                                                   "LeftShoulder",
                                                   "RightShoulder",
                                                   "LeftStick",
                                                   "RightStick",
                                                   "DPadUp",
                                                   "DPadDown",
                                                   "DPadLeft",
                                                   "DPadRight",
                                                   "LeftTrigger",
                                                   "RightTrigger"};
    return names;
}

// Works in two passes: match picks the candidates from the scene as it stands, then each is tested
// again when its turn comes. If two shortcuts answer Escape and the first press hides the second's
// button, the second is skipped and the result is 1.
int pressShortcuts(const std::function<bool(const KeyShortcut&)>& match, const ShortcutReach& reach,
                   const std::function<void(KeyShortcut&)>& pressing) {
    // Collect first: a press may show or hide other shortcuts.
    std::vector<Ref<KeyShortcut>> hits;
    for (KeyShortcut* k : FindObjectsOfType<KeyShortcut>())
        if (match(*k)) hits.emplace_back(k);
    int fired = 0;
    for (auto& k : hits) {
        if (!k || !k->isActiveAndEnabled()) continue;
        const Button* b = k->gameObject().GetComponent<Button>();
        // Asked here and not while collecting, because an earlier press can disable this button or
        // cover it.
        if (!b || !b->canBePressed() || !reach(*b)) continue;
        if (pressing) pressing(*k);
        // The pressing callback may itself have changed the scene, so k is tested again and
        // trigger looks the button up afresh. A press that falls through here is not counted.
        if (k && k->trigger()) ++fired;
    }
    return fired;
}

namespace {
// One slot for the whole process, where an empty function means that no capture is pending.
std::function<void(const std::string&)>& pendingCapture() {
    static std::function<void(const std::string&)> take;
    return take;
}
}  // namespace

void captureNextKey(std::function<void(const std::string& key)> take) {
    pendingCapture() = std::move(take);
}

void cancelKeyCapture() {
    pendingCapture() = nullptr;
}

bool keyCapturePending() {
    return static_cast<bool>(pendingCapture());
}

bool deliverCapturedKey(const std::string& key) {
    if (!pendingCapture()) return false;
    auto take = std::move(pendingCapture());
    // The slot is emptied before take runs, so take may call captureNextKey to ask for another
    // key; clearing it afterwards would drop that new request. The explicit null is needed because
    // a moved-from std::function is not guaranteed to be empty.
    pendingCapture() = nullptr;
    take(key);
    return true;
}

bool answersKey(const KeyShortcut& k, const std::string& key) {
    const std::string current = k.currentKey();
    // A shortcut with no key answers nothing, even when an empty name is passed in.
    return !current.empty() && current == key;
}

bool answersGamepad(const KeyShortcut& k, const std::string& button) {
    return !k.gamepadButton.empty() && k.gamepadButton == button;
}

int pressShortcutKey(const std::string& key, const ShortcutReach& reach) {
    // A captured key presses no shortcut, so rebinding to Escape does not also trigger a button
    // bound to Escape. The 0 returned is the same as when no shortcut answered.
    if (deliverCapturedKey(key)) return 0;
    return pressShortcuts([&](const KeyShortcut& k) { return answersKey(k, key); }, reach);
}

// Does not look at the capture slot: a gamepad press while a capture is pending works as usual and
// leaves the capture waiting for a keyboard key.
int pressShortcutGamepad(const std::string& button, const ShortcutReach& reach) {
    return pressShortcuts([&](const KeyShortcut& k) { return answersGamepad(k, button); }, reach);
}

MEWO_REGISTER(UIRect)
MEWO_REGISTER(Text)
MEWO_REGISTER(Image)
MEWO_REGISTER(Button)
MEWO_REGISTER(Slider)
MEWO_REGISTER(ShownEvents)
MEWO_REGISTER(KeyShortcut)

}  // namespace mewo::platform
