// Keys, gamepad buttons, clicks and touches on the UI, the on-screen joystick and look pad.
#include <algorithm>

#include "platform/core/engine_internal.h"
#include "platform/render/components.h"
#include "platform/render/input_map.h"
#include "platform/render/window.h"
#include "platform/ui/input.h"

namespace mewo::platform::render {

// Decides who gets each press, drag and release. An open ad overlay comes first, then a captured
// key, then the UI's shortcuts or whatever lies under the pointer. A press can claim a button,
// slider, joystick or look pad, and later moves and the release go to that claim. Clicks and ad
// actions are recorded as they happen, while stick, look and slider values wait for updateInput.
void GameWindow::shortcutPresses(const std::function<bool(const KeyShortcut&)>& match) {
    int w = 0, h = 0;
    pixelSize(&w, &h);
    // Each press is written down as a click of its button.
    pressShortcuts(match, keyReach(static_cast<float>(w), static_cast<float>(h)),
                   [&](KeyShortcut& k) { recordLine("click " + selectorFor(k.gameObject())); });
}

// Also receives mouse buttons by name and, during an ad, pad buttons translated to keys. Escape
// frees the pointer and still goes on to the shortcuts, so one press can do both.
void GameWindow::pressKey(const std::string& name) {
    std::string action;
    if (overlay_.key(name, &action)) {
        if (!action.empty()) recordLine("ad " + action);
        return;
    }
    if (deliverCapturedKey(name)) return;
    if (name == "Escape" && captured_) setCaptured(false);
    shortcutPresses([&](const KeyShortcut& k) { return answersKey(k, name); });
}

void GameWindow::pressGamepad(const std::string& name) {
    // The overlay understands keys only, so A becomes Return, and B or Back becomes Escape. Other
    // pad buttons are swallowed while it is open.
    if (overlay_.open()) {
        if (name == "A") pressKey("Return");
        if (name == "B" || name == "Back") pressKey("Escape");
        return;
    }
    shortcutPresses([&](const KeyShortcut& k) { return answersGamepad(k, name); });
}

// The knob's centre travels between insets at both ends. A track from 0 to 200 with height 40 has
// a knob inset of 18 and a travel of 164, so x = 100 gives t = 0.5. The max avoids dividing by
// zero on a very narrow track.
float GameWindow::sliderValueAt(const Slider& s, const ScreenRect& r, float x) const {
    const float knob = std::max(8.0f, r.height() * 0.45f);
    const float t = std::clamp((x - (r.x0 + knob)) / std::max(1.0f, r.width() - 2 * knob), 0.0f, 1.0f);
    return s.minValue + (s.maxValue - s.minValue) * t;
}

void GameWindow::pointerDown(Vector2 p, Uint8 button, std::int64_t pointer) {
    touchLast_ = pointer >= 0;
    int w = 0, h = 0;
    pixelSize(&w, &h);
    std::string action;
    if (overlay_.press(p, static_cast<float>(w), static_cast<float>(h), &action)) {
        if (!action.empty()) recordLine("ad " + action);
        return;
    }
    // With the mouse captured there is no cursor to aim with, so the press acts as a named key;
    // buttons other than the left do so at any time.
    if (captured_ || button != SDL_BUTTON_LEFT) {
        pressKey(mouseButtonName(button));
        return;
    }
    // Built again so that the hit test sees the UI as it is now, not as it was last drawn.
    layout_.build(static_cast<float>(w), static_cast<float>(h));
    const auto hit = layout_.hitTest(p);
    if (hit.button) {
        pressed_ = hit.button;
        pressedBy_ = pointer;
        return;
    }
    if (hit.slider) {
        dragging_ = hit.slider;
        // The track's rectangle is kept for the whole drag, so the pointer may leave the slider
        // and still move it.
        draggingRect_ = layout_.nodes()[static_cast<std::size_t>(hit.node)].rect;
        pendingSlide_ = sliderValueAt(*hit.slider, draggingRect_, p.x);
        return;
    }
    if (hit.node >= 0) {
        const UiNode& n = layout_.nodes()[static_cast<std::size_t>(hit.node)];
        const std::string sprite = n.image ? n.image->sprite : "";
        // A stick already held is not taken over by a second pointer. The id and rectangle must be
        // set before pointerMove, which uses both to tilt the stick from the press itself.
        if (sprite == "joystick" && !stickPointer_) {
            stickPointer_ = pointer;
            stickRect_ = n.rect;
            pointerMove(p, {0, 0}, pointer);
            return;
        }
        if (sprite == "lookpad" && !padPointer_) {
            // The mouse looks around better captured; a finger drags the pad.
            if (pointer < 0 && Camera::active())
                setCaptured(true);
            else
                padPointer_ = pointer;
            return;
        }
    }
    // An invisible image (a touch area) does not hide the view behind it.
    bool view = !hit.blocked;
    if (hit.blocked && hit.node >= 0) {
        const UiNode& n = layout_.nodes()[static_cast<std::size_t>(hit.node)];
        view = n.image && n.image->color.a < 0.05f && !n.button && !n.slider;
    }
    // Clicking into the view with the mouse takes it for looking around.
    if (view && pointer < 0 && Camera::active()) setCaptured(true);
}

void GameWindow::pointerUp(Vector2 p, std::int64_t pointer) {
    // An empty stickPointer_ equals no id, not even the mouse's -1. Zeroing the axis stops the
    // walk that updateInput would otherwise continue.
    if (stickPointer_ == pointer) {
        stickPointer_.reset();
        stickAxis_ = {0, 0};
        return;
    }
    if (padPointer_ == pointer) {
        padPointer_.reset();
        return;
    }
    if (dragging_) {
        pendingSlide_ = sliderValueAt(*dragging_, draggingRect_, p.x);
        // Applied with the next frame's input, like the moves before it.
        slideTarget_ = dragging_;
        dragging_.reset();
        return;
    }
    // Another finger's release must not end or trigger this press.
    if (!pressed_ || pressedBy_ != pointer) return;
    int w = 0, h = 0;
    pixelSize(&w, &h);
    layout_.build(static_cast<float>(w), static_cast<float>(h));
    const auto hit = layout_.hitTest(p);
    Button* b = pressed_.get();
    // The press is over whether or not it becomes a click; releasing elsewhere cancels it.
    pressed_.reset();
    // A press is a click when it is released over the button it went down on.
    if (hit.button == b && b->canBePressed()) {
        recordLine("click " + selectorFor(b->gameObject()));
        b->Click();
    }
}

void GameWindow::pointerMove(Vector2 p, Vector2 rel, std::int64_t pointer) {
    touchLast_ = pointer >= 0;
    if (stickPointer_ == pointer) {
        const Vector2 centre{(stickRect_.x0 + stickRect_.x1) / 2, (stickRect_.y0 + stickRect_.y1) / 2};
        // Half the shorter side is full tilt: on a 200 by 200 stick, 50 pixels right of the centre
        // gives 0.5. Beyond the edge the direction is kept and the length held at 1.
        const float radius = std::max(1.0f, std::min(stickRect_.width(), stickRect_.height()) * 0.5f);
        Vector2 a = (p - centre) / radius;
        if (glm::length(a) > 1) a = glm::normalize(a);
        stickAxis_ = {a.x, -a.y};  // screen y runs down; forward is up
        return;
    }
    if (padPointer_ == pointer) {
        // Dragging the pad turns half as far again as the captured mouse: 10 units count as 15.
        mouseLook_ += rel * 1.5f;
        return;
    }
    if (captured_ && pointer < 0) {
        mouseLook_ += rel;
        return;
    }
    if (dragging_) {
        pendingSlide_ = sliderValueAt(*dragging_, draggingRect_, p.x);
        slideTarget_ = dragging_;
        return;
    }
    // Fingers do not hover, so only a free mouse updates hovered_; off every button it becomes
    // empty.
    if (pointer >= 0) return;
    int w = 0, h = 0;
    pixelSize(&w, &h);
    layout_.build(static_cast<float>(w), static_cast<float>(h));
    hovered_ = layout_.hitTest(p).button;
}

}  // namespace mewo::platform::render
