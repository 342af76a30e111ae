/*
 * Combines device state with timed holds into the movement and look wanted in a frame. hold stores
 * the seconds left for an action, and move and look add the held actions to the device axes.
 * frameEnd then counts the holds down, so it must run after the frame's readers.
 */
#include "input.h"

#include <algorithm>

#include "platform/core/engine_internal.h"

namespace mewo::platform {

MEWO_SERVICE(InputActions, ServiceOrder::Input)

namespace {
// Indexed by the Action value, so the order here must match the enum.
constexpr std::array<const char*, kActionCount> kNames = {
    "move_forward", "move_back", "move_left",  "move_right", "jump",
    "crouch",       "look_left", "look_right", "look_up",    "look_down"};
}

std::optional<Action> actionByName(const std::string& name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (name == kNames[i]) return static_cast<Action>(i);
    return std::nullopt;
}

const char* actionName(Action a) {
    return kNames[static_cast<std::size_t>(a)];
}

void InputActions::hold(Action a, double seconds) {
    auto& t = heldFor_[static_cast<std::size_t>(a)];
    // Holds do not add up: 2 s asked with 0.5 s left gives 2, and 0.5 s asked with 2 s left keeps
    // 2.
    t = std::max(t, seconds);
}

bool InputActions::held(Action a) const {
    // Repeated subtraction of dt can leave a tiny remainder, which counts as released.
    return heldFor_[static_cast<std::size_t>(a)] > 1e-9;
}

Vector2 InputActions::move() const {
    Vector2 m = moveAxis;
    if (held(Action::MoveForward)) m.y += 1;
    if (held(Action::MoveBack)) m.y -= 1;
    if (held(Action::MoveRight)) m.x += 1;
    if (held(Action::MoveLeft)) m.x -= 1;
    // A stick at 1 plus a held move_forward sums to 2 and is cut to 1, while opposite holds cancel
    // to 0.
    return glm::clamp(m, Vector2(-1), Vector2(1));
}

Vector2 InputActions::look(double dt) const {
    Vector2 l = lookDelta;
    const float step = lookRate * static_cast<float>(dt);
    if (held(Action::LookRight)) l.x += step;
    if (held(Action::LookLeft)) l.x -= step;
    if (held(Action::LookDown)) l.y += step;
    if (held(Action::LookUp)) l.y -= step;
    return l;
}

void InputActions::frameEnd(double dt) {
    for (auto& t : heldFor_) t = std::max(0.0, t - dt);
    // The look delta belongs to one frame and would turn the view again if kept, whereas moveAxis
    // stays until it is next set.
    lookDelta = {0, 0};
}

}  // namespace mewo::platform
