/*
 * Builds the controls screen from the live scene and lets the player rebind keys. rows() walks the
 * scene afresh on each call, and the list, the rebindable actions, the labels and the conflict
 * check are derived from it, so no copy can go stale. The one piece of state kept here is chosen_,
 * an index into rebindable(). A rebind runs in two steps: ChangeKey() starts a key capture, and
 * take() later receives the key, refuses or binds it, and redraws.
 */
#include "flow/controlsscreen.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "flow/Mewo_Music_Manager.h"
#include "platform/fps/controller.h"
#include "platform/store/store.h"

namespace mewo {

namespace {

// "PauseButton" -> "Pause", "LeftArrow" -> "Left arrow".
std::string fromName(std::string name) {
    // The size test keeps an object named just "Button" from ending up with an empty label.
    if (name.size() > 6 && name.ends_with("Button")) name.resize(name.size() - 6);
    std::string out;
    for (char c : name) {
        // Each capital after the first character starts a new word, so a run of capitals is split
        // too: "HUDButton" gives "H u d". The casts are needed because isupper and tolower are
        // undefined for negative char values.
        if (std::isupper(static_cast<unsigned char>(c)) && !out.empty()) out += ' ';
        out += out.empty() ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// "PICK" -> "Pick": one way of writing for the whole list.
std::string sentenceCase(const std::string& s) {
    std::string out = s;
    // Starts at 1, so the first character keeps its case and an empty text passes through.
    for (std::size_t i = 1; i < out.size(); ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
    return out;
}

// What a button says (its own text, else the first text inside it); its name when that is only a
// symbol or two.
std::string buttonLabel(GameObject& o) {
    const Text* t = o.GetComponent<Text>();
    if (!t || t->text.empty()) t = o.GetComponentInChildren<Text>(true);
    // A text such as "X" or "II" tells the player nothing in a list, so one or two bytes count as
    // no label.
    if (!t || t->text.size() <= 2) return fromName(o.name);
    return sentenceCase(t->text);
}

// One walking row: `action` is matched against the movement bindings, which supply the key;
// `label` and `pad` are shown as they are.
struct Walk {
    const char* action;
    const char* label;
    const char* pad;
};
// The controller's held actions; the gamepad's sticks and A / B are fixed.
constexpr Walk kWalking[] = {{"move_forward", "Walk forward", "Left stick"},
                             {"move_back", "Walk back", "Left stick"},
                             {"move_left", "Step left", "Left stick"},
                             {"move_right", "Step right", "Left stick"},
                             {"jump", "Jump", "A"},
                             {"crouch", "Crouch", "B"}};

}  // namespace

std::vector<controlsscreen::Row> controlsscreen::rows() const {
    std::vector<Row> out;
    // The walking rows come first, in kWalking's order, and need a controller in the scene. An
    // action that has no movement binding gets no row.
    if (FindObjectOfType<FirstPersonController>()) {
        for (const Walk& w : kWalking)
            for (const auto& b : settings::movementBindings())
                if (b.action == w.action) out.push_back({b, w.label, w.pad});
        // The empty action marks the row as fixed: rebindable() skips it and refresh() prints
        // "Mouse" as its key.
        out.push_back({{"", "Mouse"}, "Look around", "Right stick"});
    }
    // Hidden panels' shortcuts too: the list is of the whole scene.
    VisitObjects(
        [&](GameObject& o) {
            auto* k = o.GetComponent<KeyShortcut>();
            if (!k || !o.GetComponent<Button>()) return false;
            Row r{{k->action, k->key}, buttonLabel(o), k->gamepadButton};
            // The same button on several panels (restart, home) is listed once.
            auto same = std::find_if(out.begin(), out.end(), [&](const Row& x) {
                // All three must match. The same action under another label stays a row of its
                // own, which is how labelOf() notices a shared action.
                return x.label == r.label && x.binding.action == r.binding.action &&
                       x.binding.defaultKey == r.binding.defaultKey;
            });
            if (same == out.end())
                out.push_back(r);
            else if (same->pad.empty())
                same->pad = r.pad;
            return false;
        },
        true);
    return out;
}

// One binding per action, in row order, with the default key of the action's first row. Three
// "back" buttons give one entry. chosen_ indexes this list, so its order must stay the same from
// call to call.
std::vector<settings::Binding> controlsscreen::rebindable() const {
    std::vector<settings::Binding> out;
    for (const Row& r : rows())
        if (!r.binding.action.empty() &&
            std::none_of(out.begin(), out.end(), [&](const auto& b) { return b.action == r.binding.action; }))
            out.push_back(r.binding);
    return out;
}

// The label of the action's buttons; an action several buttons share (the menu's "back": Exit,
// No, Close...) goes by its own name.
std::string controlsscreen::labelOf(const std::string& action) const {
    std::string label;
    for (const Row& r : rows()) {
        if (r.binding.action != action) continue;
        // A second, different label settles it: the action's name is used, so "open_door" becomes
        // "Open door". Buttons that agree on their label keep it.
        if (!label.empty() && label != r.label) {
            std::string name = sentenceCase(action);
            std::replace(name.begin(), name.end(), '_', ' ');
            name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
            return name;
        }
        label = r.label;
    }
    return label.empty() ? action : label;
}

// Empty means the key is free for b's action. The order of the checks matters: another action's
// current key is refused even when it is b's default, while the fixed keys are checked only after
// the default has been let through.
std::optional<std::string> controlsscreen::holderOf(const settings::Binding& b,
                                                    const std::string& key) const {
    if (auto other = settings::keyConflict(b.action, key, rebindable())) return labelOf(*other);
    // An action's own default stays its to take back: the scene was made with it beside the fixed
    // keys (take with an ad and restart share R, each on a screen that covers the other's).
    if (key == b.defaultKey) return std::nullopt;
    for (const Row& r : rows())
        if (r.binding.action.empty() && r.binding.defaultKey == key) return r.label;
    for (const settings::FixedKey& w : settings::kWindowKeys)
        if (key == w.key) return std::string(w.label);
    return std::nullopt;
}

void controlsscreen::OnEnable() {
    chosen_ = 0;
    say("");
    refresh();
}

// A capture left running would hand the next key press to take() while the screen is hidden.
void controlsscreen::OnDisable() {
    cancelKeyCapture();
}

void controlsscreen::refresh() {
    std::vector<std::string> lines;
    for (const Row& r : rows()) {
        const std::string key = r.binding.action.empty()
                                    ? r.binding.defaultKey
                                    : settings::keyFor(r.binding.action, r.binding.defaultKey);
        // A line reads like "Jump: Space  /  A"; an action without a key shows "-".
        std::string line = r.label + ": " + (key.empty() ? "-" : key);
        if (!r.pad.empty()) line += "  /  " + r.pad;
        lines.push_back(line);
    }
    // A long list goes on in the second column when there is one.
    const std::size_t first = List_More ? (lines.size() + 1) / 2 : lines.size();
    auto join = [&](std::size_t from, std::size_t to) {
        std::string s;
        for (std::size_t i = from; i < to; ++i) s += (i > from ? "\n" : "") + lines[i];
        return s;
    };
    // With a second column, 7 lines split into 4 and 3, the odd one going to the first; without
    // it, `first` is the full count.
    if (List) List->text = join(0, first);
    if (List_More) List_More->text = join(first, lines.size());
    const auto actions = rebindable();
    if (!Action_Text) return;
    if (actions.empty()) {
        Action_Text->text = "No keys to change here";
        return;
    }
    // The scene may list fewer actions than when chosen_ was set, so it is wrapped into range. The
    // empty case has to return before this, as the modulo would divide by zero.
    chosen_ %= actions.size();
    const auto& b = actions[chosen_];
    Action_Text->text = labelOf(b.action) + ": " + settings::keyFor(b.action, b.defaultKey);
}

void controlsscreen::say(const std::string& text) {
    if (Message) Message->text = text;
}

void controlsscreen::NextAction() {
    playClick();
    // take() reads chosen_ when the key arrives, so a capture still waiting would bind its key to
    // the newly chosen action.
    cancelKeyCapture();
    const auto n = rebindable().size();
    if (n) chosen_ = (chosen_ + 1) % n;
    say("");
    refresh();
}

void controlsscreen::PreviousAction() {
    playClick();
    cancelKeyCapture();
    const auto n = rebindable().size();
    // Adding n before subtracting keeps the unsigned index from wrapping below zero: with 5
    // actions, 0 goes to 4.
    if (n) chosen_ = (chosen_ + n - 1) % n;
    say("");
    refresh();
}

void controlsscreen::ChangeKey() {
    playClick();
    const auto actions = rebindable();
    if (actions.empty()) return;
    chosen_ %= actions.size();
    say("Press a key for " + labelOf(actions[chosen_].action) + " (Esc cancels)");
    // The key comes in a later call, when this component may be gone, so the callback holds a Ref
    // and tests it first.
    Ref<controlsscreen> self(this);
    captureNextKey([self](const std::string& key) {
        if (self) self->take(key);
    });
}

void controlsscreen::take(const std::string& key) {
    // The list is built again because the scene may have changed since ChangeKey() asked for the
    // key.
    const auto actions = rebindable();
    if (actions.empty()) return;
    const auto& b = actions[chosen_ % actions.size()];
    const std::string label = labelOf(b.action);
    // Tested before the conflict check and the binding, so Escape can't become an action's key
    // here.
    if (key == "Escape") {
        say("Kept " + settings::keyFor(b.action, b.defaultKey) + " for " + label);
    } else if (auto other = holderOf(b, key)) {
        say(key + " is already the key of " + *other + ": choose another");
        Log::info(fmt::format("[controls] {} refused for {}: it is the key of {}", key, b.action, *other));
    } else if (settings::bindKey(b.action, key)) {
        say(label + " is now " + key);
        Log::info(fmt::format("[controls] {} is now {}", b.action, key));
    }
    refresh();
}

void controlsscreen::ResetKeys() {
    playClick();
    cancelKeyCapture();
    // Defaults aren't written back: keyFor() is given the default as its fallback, so removing the
    // stored entry is enough. The store is flushed once, after the loop.
    for (const auto& b : rebindable()) Store::DeleteKey(std::string(settings::KeyPrefix) + b.action);
    Store::Flush();
    say("Every key is back to its default");
    refresh();
}

MEWO_REGISTER(controlsscreen)

}  // namespace mewo
