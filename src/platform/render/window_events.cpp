// What SDL sends: window state, keys, mouse, fingers and gamepads, handed to the pointer and key
// handling.
#include <fmt/format.h>

#include "platform/core/engine_internal.h"
#include "platform/core/log.h"
#include "platform/render/input_map.h"
#include "platform/render/screenshot.h"
#include "platform/render/window.h"
#include "platform/ui/settings.h"

namespace mewo::platform::render {

// Takes SDL's queued events one at a time and turns them into window flags, pointer calls or named
// key and pad presses. Both entry points end in handle, which scales positions to framebuffer
// pixels before passing them to the pointer handlers. Pointer id -1 stands for the mouse and ids
// from 0 up for fingers. While scripted_ is set, keys, mouse, fingers and pad presses are dropped,
// but window events, the window's own keys and pads coming and going still work.
void GameWindow::pollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

// Sleeps until an event comes or ms runs out. SDL takes the event it returns off the queue, so it
// is handled here first, and the rest follow in their order of arrival.
void GameWindow::waitEvents(int ms) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms)) {
        handle(e);
        pollEvents();
    }
}

void GameWindow::handle(const SDL_Event& e) {
    int pw = 0, ph = 0, ww = 1, wh = 1;
    pixelSize(&pw, &ph);
    SDL_GetWindowSize(window_, &ww, &wh);
    // SDL reports the mouse in window units, while the layout works in framebuffer pixels. A
    // window 800 wide over 1600 pixels gives sx = 2, so a click at x 100 becomes 200. The max
    // keeps a zero size from dividing.
    const float sx = static_cast<float>(pw) / static_cast<float>(std::max(1, ww));
    const float sy = static_cast<float>(ph) / static_cast<float>(std::max(1, wh));
    switch (e.type) {
        case SDL_QUIT:
            closeRequested_ = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    focused_ = false;
                    // The pointer must be free for other windows. Gaining the focus again does not
                    // capture it here; that takes another click into the view.
                    setCaptured(false);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    focused_ = true;
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    minimised_ = true;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    minimised_ = false;
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    closeRequested_ = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN: {
            // A held key repeats its key-down event; without this check it would flip fullscreen
            // or click a shortcut's button over and over.
            if (e.key.repeat) break;
            const SDL_Keycode k = e.key.keysym.sym;
            // The window's own keys come first; the controls screen lets no action have them.
            const std::string name = keyName(k);
            if (name == settings::FullscreenKey || (k == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))) {
                toggleFullscreen();
                break;
            }
            // Only files a request: the picture is taken at the end of the next draw(), which then
            // runs the callback. The lambda copies the path because this scope is gone by then. A
            // second press before that frame replaces the first request.
            if (k == SDLK_F12) {
                std::error_code ec;
                std::filesystem::create_directories(options_.screenshotDir, ec);
                const auto file = screenshotName(options_.screenshotDir);
                requestScreenshot(file, [file](bool ok, const std::string& why) {
                    if (ok)
                        Log::info("[render] screenshot " + file.string());
                    else
                        Log::error("[render] cannot write the screenshot " + file.string() + ": " + why);
                });
                break;
            }
            if (name == settings::ThirdPersonKey) {
                renderer_->thirdPerson = !renderer_->thirdPerson;
                break;
            }
            if (name == settings::StatisticsKey) {
                showStats_ = !showStats_;
                break;
            }
            // Placed below the window's own keys so that those keep working during a script. Only
            // presses matter here, as updateInput reads held movement keys from the keyboard
            // state.
            if (scripted_) break;
            if (!name.empty()) pressKey(name);
            break;
        }
        // Touches come as fingers; the mouse events SDL makes up from them are left out.
        case SDL_MOUSEBUTTONDOWN:
            if (!scripted_ && e.button.which != SDL_TOUCH_MOUSEID)
                pointerDown({static_cast<float>(e.button.x) * sx, static_cast<float>(e.button.y) * sy},
                            e.button.button, -1);
            break;
        case SDL_MOUSEBUTTONUP:
            // Only the left button can hold a button, slider, stick or pad. pointerDown handles
            // the others at once as key presses, so their release has nothing to end.
            if (!scripted_ && e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                pointerUp({static_cast<float>(e.button.x) * sx, static_cast<float>(e.button.y) * sy}, -1);
            break;
        case SDL_MOUSEMOTION:
            // The position is scaled to pixels but the relative motion is passed as SDL gives it,
            // so looking around does not depend on the ratio of pixels to window units.
            if (!scripted_ && e.motion.which != SDL_TOUCH_MOUSEID)
                pointerMove({static_cast<float>(e.motion.x) * sx, static_cast<float>(e.motion.y) * sy},
                            {static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel)}, -1);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (scripted_) break;
            // Finger positions are fractions of the window: 0.5 across a width of 1920 pixels is
            // 960.
            const Vector2 at{e.tfinger.x * static_cast<float>(pw), e.tfinger.y * static_cast<float>(ph)};
            // Clearing the sign bit keeps a finger's id from ever being negative, since the
            // handlers take any id below 0 for the mouse.
            const auto id = static_cast<std::int64_t>(e.tfinger.fingerId & 0x7fffffffffffffff);
            if (e.type == SDL_FINGERDOWN) pointerDown(at, SDL_BUTTON_LEFT, id);
            if (e.type == SDL_FINGERUP) pointerUp(at, id);
            if (e.type == SDL_FINGERMOTION)
                pointerMove(
                    at, {e.tfinger.dx * static_cast<float>(pw), e.tfinger.dy * static_cast<float>(ph)}, id);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // For an added device, which is a device index; for a removed one it is the instance
            // id. That is why removal compares instance ids. A pad that cannot be opened is not
            // stored.
            if (auto* pad = SDL_GameControllerOpen(e.cdevice.which)) pads_.push_back(pad);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            std::erase_if(pads_, [&](SDL_GameController* p) {
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) != e.cdevice.which) return false;
                SDL_GameControllerClose(p);
                return true;
            });
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (!scripted_) {
                const std::string name =
                    gamepadButtonName(static_cast<SDL_GameControllerButton>(e.cbutton.button));
                if (!name.empty()) pressGamepad(name);
            }
            break;
        case SDL_CONTROLLERAXISMOTION:
            // Triggers are axes, so a press is made from crossing 16000, about half of the 32767
            // range. Values of 20000 and then 25000 press once; the trigger must fall to 16000 or
            // lower before it can press again.
            if (!scripted_ && (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ||
                               e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) {
                const bool left = e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
                bool& was = left ? leftTrigger_ : rightTrigger_;
                const bool now = e.caxis.value > 16000;
                if (now && !was) pressGamepad(left ? "LeftTrigger" : "RightTrigger");
                was = now;
            }
            break;
        default:
            break;
    }
}

}  // namespace mewo::platform::render
