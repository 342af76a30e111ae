#pragma once
// Input actions: what the player is asking the cat to do this frame, whatever the device. The
// window fills it from the keyboard, mouse, gamepad and on-screen joystick; scripts hold actions
// for a while; the first-person controller reads it.
#include <array>
#include <optional>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/service.h"

namespace mewo::platform {

enum class Action {
    MoveForward,
    MoveBack,
    MoveLeft,
    MoveRight,
    Jump,
    Crouch,
    LookLeft,
    LookRight,
    LookUp,
    LookDown
};
inline constexpr std::size_t kActionCount = 10;

// "move_forward", "jump", ...
std::optional<Action> actionByName(const std::string& name);
const char* actionName(Action a);

class InputActions : public Service {
  public:
    // Device state, set by the window each frame (-1..1 sticks, look in degrees this frame).
    Vector2 moveAxis{0, 0};
    Vector2 lookDelta{0, 0};
    bool jumpHeld = false;
    bool crouchHeld = false;

    // Holds an action for `seconds` of real time (scripts), on top of the device state.
    void hold(Action a, double seconds);
    bool held(Action a) const;
    // Movement wanted this frame: x right, y forward, each -1..1.
    Vector2 move() const;
    // Look wanted this frame in degrees: x yaw, y pitch (held look actions turn at lookRate).
    Vector2 look(double dt) const;
    bool jump() const { return jumpHeld || held(Action::Jump); }
    bool crouch() const { return crouchHeld || held(Action::Crouch); }
    float lookRate = 90;  // degrees per second for held look actions

    void frameEnd(double unscaledDt) override;
    void idle() override {}

  private:
    std::array<double, kActionCount> heldFor_{};
};

}  // namespace mewo::platform
