// The devices turned into the input actions of the next frame.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/core/engine_internal.h"
#include "platform/render/input_map.h"
#include "platform/render/window.h"
#include "platform/ui/input.h"
#include "platform/ui/settings.h"

namespace mewo::platform::render {

namespace {

// Once per frame, gathers held keys, pad sticks, the on-screen stick and the look motion summed up
// by the pointer handlers, and writes them to InputActions. Without a recorder the values go in as
// they are; with one they are reduced to held actions, which the recorder notes too. Last, it
// applies the slider value left by the pointer handlers. A scripted run returns before any of
// this.
constexpr float kMouseDegreesPerPixel = 0.12f;
constexpr float kStickDegreesPerSecond = 150;
constexpr float kStickDeadZone = 0.2f;

// Rescales what lies beyond the dead zone so that motion starts from 0 instead of jumping to 0.2:
// a raw 0.6 gives (0.6 - 0.2) / 0.8 = 0.5. The clamp also catches -32768, which is just below -1.
float stick(SDL_GameController* pad, SDL_GameControllerAxis axis) {
    const float v = static_cast<float>(SDL_GameControllerGetAxis(pad, axis)) / 32767.0f;
    if (std::abs(v) < kStickDeadZone) return 0;
    return std::clamp((v - std::copysign(kStickDeadZone, v)) / (1 - kStickDeadZone), -1.0f, 1.0f);
}

bool appInBackground() {
    auto* life = Engine::get().findService<AppLifecycle>();
    return life && life->inBackground();
}

}  // namespace

void GameWindow::updateInput(double dt) {
    if (scripted_) return;
    InputActions& in = Engine::get().service<InputActions>();
    const bool background = appInBackground();

    Vector2 move{0, 0}, look{0, 0};
    bool jump = false, crouch = false;
    // When this is skipped the zeros are still written below, so a key held as an ad opens does
    // not keep the player walking.
    if (!background && !overlay_.open()) {
        const Uint8* keys = SDL_GetKeyboardState(nullptr);
        // The player's own keys for the held actions, read as they are pressed.
        auto down = [&](std::string_view action) -> float {
            for (const auto& b : settings::movementBindings()) {
                if (b.action != action) continue;
                // A key without a scancode counts as not held.
                const SDL_Scancode sc = scancodeFor(settings::keyFor(b.action, b.defaultKey));
                return sc != SDL_SCANCODE_UNKNOWN && keys[sc] ? 1.0f : 0.0f;
            }
            return 0;
        };
        move.y = down("move_forward") - down("move_back");
        move.x = down("move_right") - down("move_left");
        jump = down("jump") > 0;
        crouch = down("crouch") > 0;
        look = mouseLook_ * kMouseDegreesPerPixel;
        for (auto* pad : pads_) {
            move += Vector2(stick(pad, SDL_CONTROLLER_AXIS_LEFTX), -stick(pad, SDL_CONTROLLER_AXIS_LEFTY));
            // A stick gives a speed, so it is multiplied by dt: full tilt over 1/60 s turns 2.5
            // degrees. Mouse motion is already a distance and is not.
            look += Vector2(stick(pad, SDL_CONTROLLER_AXIS_RIGHTX), stick(pad, SDL_CONTROLLER_AXIS_RIGHTY)) *
                    (kStickDegreesPerSecond * static_cast<float>(dt));
            jump |= SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) != 0;
            crouch |= SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_B) != 0;
        }
        move += stickAxis_;
        move = glm::clamp(move, Vector2(-1), Vector2(1));
    }
    // Cleared even when it was not used, or motion made during an ad would turn the view once the
    // ad closes.
    mouseLook_ = {0, 0};

    if (recorder_) {
        // Only what a script can say: actions held for whole frames, look turned in steps.
        in.moveAxis = {0, 0};
        in.lookDelta = {0, 0};
        in.jumpHeld = in.crouchHeld = false;
        if (!background) {
            auto hold = [&](Action a) {
                in.hold(a, 0.5 * dt);
                recorder_->held(a);
            };
            if (move.y > 0.5f) hold(Action::MoveForward);
            if (move.y < -0.5f) hold(Action::MoveBack);
            if (move.x > 0.5f) hold(Action::MoveRight);
            if (move.x < -0.5f) hold(Action::MoveLeft);
            if (jump) hold(Action::Jump);
            if (crouch) hold(Action::Crouch);
            const float step = in.lookRate * static_cast<float>(dt);
            // Look not yet turned is carried over to later frames. With a step of 2, a look of 5.5
            // holds LookRight for three frames (5.5, 3.5, 1.5) and leaves -0.5, too little to turn
            // back. The cap of six steps keeps a fast swing from turning on for long.
            lookDebt_ = glm::clamp(lookDebt_ + look, Vector2(-step * 6), Vector2(step * 6));
            if (lookDebt_.x >= step * 0.5f) hold(Action::LookRight), lookDebt_.x -= step;
            if (lookDebt_.x <= -step * 0.5f) hold(Action::LookLeft), lookDebt_.x += step;
            if (lookDebt_.y >= step * 0.5f) hold(Action::LookDown), lookDebt_.y -= step;
            if (lookDebt_.y <= -step * 0.5f) hold(Action::LookUp), lookDebt_.y += step;
        }
    } else {
        in.moveAxis = move;
        in.lookDelta = look;
        in.jumpHeld = jump;
        in.crouchHeld = crouch;
    }

    if (pendingSlide_ && slideTarget_) {
        Slider& s = *slideTarget_;
        // Compares with the clamped value, so dragging on past the end of the track records
        // nothing more.
        if (s.isActiveAndEnabled() && s.interactable &&
            s.value() != std::clamp(*pendingSlide_, s.minValue, s.maxValue)) {
            recordLine(fmt::format("slide {} {}", selectorFor(s.gameObject()), *pendingSlide_));
            s.setValue(*pendingSlide_);
        }
    }
    // Dropped even if the slider refused it, so that it cannot take effect later. The target stays
    // only while the drag goes on.
    pendingSlide_.reset();
    if (!dragging_) slideTarget_.reset();
}

}  // namespace mewo::platform::render
