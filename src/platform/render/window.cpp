#include "platform/render/window.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>

#include "platform/core/engine_internal.h"
#include "platform/core/log.h"
#include "platform/render/components.h"
#include "platform/render/gl.h"
#include "platform/render/input_map.h"
#include "platform/render/screenshot.h"
#include "platform/ui/input.h"

namespace mewo::platform::render {

namespace {

constexpr float kMouseDegreesPerPixel = 0.12f;
constexpr float kStickDegreesPerSecond = 150;
constexpr float kStickDeadZone = 0.2f;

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

std::string selectorFor(const GameObject& obj) {
    const std::string path = obj.path();
    if (FindByPath(path) != &obj)
        Log::warning("[record] " + path +
                     " names more than one object: the replay presses the first of them");
    return path;
}

std::unique_ptr<GameWindow> GameWindow::open(const WindowOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<GameWindow> {
        if (error) *error = why;
        return nullptr;
    };
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Only the display the environment names: left to itself SDL falls back to its offscreen
    // driver when that display cannot be reached, an invisible window nobody can play.
    // SDL_VIDEODRIVER, when set, still decides.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    const bool hasWayland = wayland && *wayland, hasX11 = x11 && *x11;
    if (hasWayland || hasX11)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, hasWayland && hasX11 ? "wayland,x11"
                                          : hasWayland         ? "wayland"
                                                               : "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        const std::string display = hasWayland ? std::string("Wayland display ") + wayland
                                    : hasX11   ? std::string("display ") + x11
                                               : std::string("no display");
        return fail(display + " unreachable: " + SDL_GetError());
    }
    std::unique_ptr<GameWindow> w(new GameWindow());
    w->options_ = options;

    // Multisampled edges, unless MEWO_MSAA says otherwise; a software rasteriser pays for every
    // sample, so there the window is made again without them.
    const char* msaaEnv = std::getenv("MEWO_MSAA");
    int samples = msaaEnv && *msaaEnv ? std::max(0, std::atoi(msaaEnv)) : 4;
    std::string gpu;
    for (int attempt = 0; attempt < 3; ++attempt) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      options.width, options.height, flags);
        if (w->window_) w->context_ = SDL_GL_CreateContext(w->window_);
        bool again = !w->context_ && samples > 0;
        if (w->context_) {
            SDL_GL_MakeCurrent(w->window_, w->context_);
            std::string missing;
            if (!gl::load(&missing)) return fail("the OpenGL driver lacks " + missing);
            gpu = reinterpret_cast<const char*>(gl::GetString(GL_RENDERER));
            const bool software =
                gpu.find("llvmpipe") != std::string::npos || gpu.find("softpipe") != std::string::npos;
            again = software && samples > 0 && !(msaaEnv && *msaaEnv);
            if (!again) break;
            SDL_GL_DeleteContext(w->context_);
            w->context_ = nullptr;
        }
        if (w->window_) SDL_DestroyWindow(w->window_);
        w->window_ = nullptr;
        if (!again) break;
        samples = 0;
    }
    if (!w->context_) return fail(std::string("no OpenGL 3.3 context: ") + SDL_GetError());
    w->fullscreen_ = options.fullscreen;
    if (options.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!options.vsync) SDL_GL_SetSwapInterval(0);

    const std::string version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
    Log::info(fmt::format("[render] OpenGL {} on {}", version, gpu));
    // A software rasteriser spends much of a frame on the shadow map and on shading: a smaller
    // map and a depth pre-pass (each pixel shaded once) keep it playable.
    if (gpu.find("llvmpipe") != std::string::npos || gpu.find("softpipe") != std::string::npos) {
        w->renderer_->shadowMapSize = 1024;
        w->renderer_->depthPrepass = true;
    }
    if (const char* prepass = std::getenv("MEWO_DEPTH_PREPASS"); prepass && *prepass)
        w->renderer_->depthPrepass = std::string(prepass) != "0";
    std::string why;
    if (!w->renderer_->init(ShaderDialect::Desktop330, &why))
        return fail("the renderer could not start: " + why);
    if (!w->painter_.init("#version 330 core", &why)) return fail(why);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i))
            if (auto* pad = SDL_GameControllerOpen(i)) w->pads_.push_back(pad);
    return w;
}

GameWindow::~GameWindow() {
    detachGame();
    setCaptured(false);
    for (auto* p : pads_) SDL_GameControllerClose(p);
    painter_.shutdown();
    if (context_) {
        // The renderer's GL objects go while the context is still current.
        renderer_.reset();
        SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
}

void GameWindow::attachGame() {
    int w = 0, h = 0;
    pixelSize(&w, &h);
    overlay_.attach(static_cast<float>(w), static_cast<float>(h));
    if (options_.audio) audio_.open(Engine::get().service<Mixer>());
}

void GameWindow::detachGame() {
    audio_.close();
    stickPointer_.reset();
    padPointer_.reset();
    stickAxis_ = {0, 0};
    pressed_.reset();
    hovered_.reset();
    dragging_.reset();
}

void GameWindow::pixelSize(int* w, int* h) const {
    SDL_GL_GetDrawableSize(window_, w, h);
}

double GameWindow::refreshPeriod() const {
    SDL_DisplayMode mode{};
    const int hz = SDL_GetWindowDisplayMode(window_, &mode) == 0 ? mode.refresh_rate : 0;
    return 1.0 / (hz > 0 ? hz : 60);
}

void GameWindow::setCaptured(bool on) {
    if (captured_ == on) return;
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0 && on) return;
    captured_ = on;
    mouseLook_ = {0, 0};
}

void GameWindow::toggleFullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void GameWindow::recordLine(const std::string& line) {
    if (recorder_) recorder_->command(line);
}

void GameWindow::pollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

void GameWindow::waitEvents(int ms) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms)) {
        handle(e);
        pollEvents();
    }
}

void GameWindow::shortcutPresses(const std::function<bool(const KeyShortcut&)>& match) {
    // As pressShortcutKey does: collect first, since a press may show or hide other shortcuts; each
    // press is written down as a click of its button.
    std::vector<Ref<KeyShortcut>> hits;
    for (KeyShortcut* k : FindObjectsOfType<KeyShortcut>())
        if (match(*k)) hits.emplace_back(k);
    for (auto& k : hits) {
        if (!k || !k->isActiveAndEnabled()) continue;
        auto* b = k->gameObject().GetComponent<Button>();
        if (!b || !b->canBePressed()) continue;
        recordLine("click " + selectorFor(k->gameObject()));
        k->trigger();
    }
}

void GameWindow::pressKey(const std::string& name) {
    std::string action;
    if (overlay_.key(name, &action)) {
        if (!action.empty()) recordLine("ad " + action);
        return;
    }
    if (name == "Escape" && captured_) setCaptured(false);
    shortcutPresses([&](const KeyShortcut& k) { return !k.key.empty() && k.key == name; });
}

void GameWindow::pressGamepad(const std::string& name) {
    if (overlay_.open()) {
        if (name == "A") pressKey("Return");
        if (name == "B" || name == "Back") pressKey("Escape");
        return;
    }
    shortcutPresses(
        [&](const KeyShortcut& k) { return !k.gamepadButton.empty() && k.gamepadButton == name; });
}

float GameWindow::sliderValueAt(const Slider& s, const ScreenRect& r, float x) const {
    const float knob = std::max(8.0f, r.height() * 0.45f);
    const float t = std::clamp((x - (r.x0 + knob)) / std::max(1.0f, r.width() - 2 * knob), 0.0f, 1.0f);
    return s.minValue + (s.maxValue - s.minValue) * t;
}

void GameWindow::pointerDown(Vector2 p, Uint8 button, std::int64_t pointer) {
    int w = 0, h = 0;
    pixelSize(&w, &h);
    std::string action;
    if (overlay_.press(p, static_cast<float>(w), static_cast<float>(h), &action)) {
        if (!action.empty()) recordLine("ad " + action);
        return;
    }
    if (captured_ || button != SDL_BUTTON_LEFT) {
        pressKey(mouseButtonName(button));
        return;
    }
    layout_.build(static_cast<float>(w), static_cast<float>(h));
    const auto hit = layout_.hitTest(p);
    if (hit.button) {
        pressed_ = hit.button;
        pressedBy_ = pointer;
        return;
    }
    if (hit.slider) {
        dragging_ = hit.slider;
        draggingRect_ = layout_.nodes()[static_cast<std::size_t>(hit.node)].rect;
        pendingSlide_ = sliderValueAt(*hit.slider, draggingRect_, p.x);
        return;
    }
    if (hit.node >= 0) {
        const UiNode& n = layout_.nodes()[static_cast<std::size_t>(hit.node)];
        const std::string sprite = n.image ? n.image->sprite : "";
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
    if (!pressed_ || pressedBy_ != pointer) return;
    int w = 0, h = 0;
    pixelSize(&w, &h);
    layout_.build(static_cast<float>(w), static_cast<float>(h));
    const auto hit = layout_.hitTest(p);
    Button* b = pressed_.get();
    pressed_.reset();
    // A press is a click when it is released over the button it went down on.
    if (hit.button == b && b->canBePressed()) {
        recordLine("click " + selectorFor(b->gameObject()));
        b->Click();
    }
}

void GameWindow::pointerMove(Vector2 p, Vector2 rel, std::int64_t pointer) {
    if (stickPointer_ == pointer) {
        const Vector2 centre{(stickRect_.x0 + stickRect_.x1) / 2, (stickRect_.y0 + stickRect_.y1) / 2};
        const float radius = std::max(1.0f, std::min(stickRect_.width(), stickRect_.height()) * 0.5f);
        Vector2 a = (p - centre) / radius;
        if (glm::length(a) > 1) a = glm::normalize(a);
        stickAxis_ = {a.x, -a.y};  // screen y runs down; forward is up
        return;
    }
    if (padPointer_ == pointer) {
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
    if (pointer >= 0) return;
    int w = 0, h = 0;
    pixelSize(&w, &h);
    layout_.build(static_cast<float>(w), static_cast<float>(h));
    hovered_ = layout_.hitTest(p).button;
}

void GameWindow::handle(const SDL_Event& e) {
    int pw = 0, ph = 0, ww = 1, wh = 1;
    pixelSize(&pw, &ph);
    SDL_GetWindowSize(window_, &ww, &wh);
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
            if (e.key.repeat) break;
            const SDL_Keycode k = e.key.keysym.sym;
            if (k == SDLK_F11 || (k == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))) {
                toggleFullscreen();
                break;
            }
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
            if (k == SDLK_F5) {
                renderer_->thirdPerson = !renderer_->thirdPerson;
                break;
            }
            if (k == SDLK_F3) {
                showStats_ = !showStats_;
                break;
            }
            if (scripted_) break;
            const std::string name = keyName(k);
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
            if (!scripted_ && e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                pointerUp({static_cast<float>(e.button.x) * sx, static_cast<float>(e.button.y) * sy}, -1);
            break;
        case SDL_MOUSEMOTION:
            if (!scripted_ && e.motion.which != SDL_TOUCH_MOUSEID)
                pointerMove({static_cast<float>(e.motion.x) * sx, static_cast<float>(e.motion.y) * sy},
                            {static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel)}, -1);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (scripted_) break;
            const Vector2 at{e.tfinger.x * static_cast<float>(pw), e.tfinger.y * static_cast<float>(ph)};
            const auto id = static_cast<std::int64_t>(e.tfinger.fingerId & 0x7fffffffffffffff);
            if (e.type == SDL_FINGERDOWN) pointerDown(at, SDL_BUTTON_LEFT, id);
            if (e.type == SDL_FINGERUP) pointerUp(at, id);
            if (e.type == SDL_FINGERMOTION)
                pointerMove(
                    at, {e.tfinger.dx * static_cast<float>(pw), e.tfinger.dy * static_cast<float>(ph)}, id);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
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

void GameWindow::updateInput(double dt) {
    if (scripted_) return;
    InputActions& in = Engine::get().service<InputActions>();
    const bool background = appInBackground();

    Vector2 move{0, 0}, look{0, 0};
    bool jump = false, crouch = false;
    if (!background && !overlay_.open()) {
        const Uint8* keys = SDL_GetKeyboardState(nullptr);
        move.x = static_cast<float>(keys[SDL_SCANCODE_D]) - static_cast<float>(keys[SDL_SCANCODE_A]);
        move.y = static_cast<float>(keys[SDL_SCANCODE_W]) - static_cast<float>(keys[SDL_SCANCODE_S]);
        jump = keys[SDL_SCANCODE_SPACE];
        crouch = keys[SDL_SCANCODE_C];
        look = mouseLook_ * kMouseDegreesPerPixel;
        for (auto* pad : pads_) {
            move += Vector2(stick(pad, SDL_CONTROLLER_AXIS_LEFTX), -stick(pad, SDL_CONTROLLER_AXIS_LEFTY));
            look += Vector2(stick(pad, SDL_CONTROLLER_AXIS_RIGHTX), stick(pad, SDL_CONTROLLER_AXIS_RIGHTY)) *
                    (kStickDegreesPerSecond * static_cast<float>(dt));
            jump |= SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_A) != 0;
            crouch |= SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_B) != 0;
        }
        move += stickAxis_;
        move = glm::clamp(move, Vector2(-1), Vector2(1));
    }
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
        if (s.isActiveAndEnabled() && s.interactable &&
            s.value() != std::clamp(*pendingSlide_, s.minValue, s.maxValue)) {
            recordLine(fmt::format("slide {} {}", selectorFor(s.gameObject()), *pendingSlide_));
            s.setValue(*pendingSlide_);
        }
    }
    pendingSlide_.reset();
    if (!dragging_) slideTarget_.reset();
}

void GameWindow::requestScreenshot(std::filesystem::path file,
                                   std::function<void(bool, const std::string&)> done) {
    shotFile_ = std::move(file);
    shotDone_ = std::move(done);
}

void GameWindow::drawStats(float w, float h) {
    (void)h;
    const RenderStats& s = renderer_->stats();
    float ms = drawTimes_.empty() ? 0 : drawTimes_.back();
    const std::string line =
        fmt::format("{:.1f} ms  objects {}  drawn {}  culled {}  batches {}  calls {}  particles {}", ms,
                    s.objects, s.drawn, s.culled, s.batches, s.drawCalls, s.particles);
    painter_.drawList()->AddRectFilled(ImVec2(0, 0), ImVec2(w, 30), IM_COL32(0, 0, 0, 150));
    painter_.text({8, 2, w - 8, 28}, line, 20, IM_COL32(255, 255, 255, 230), 0, false);
}

void GameWindow::draw(double dt) {
    const auto start = std::chrono::steady_clock::now();
    int w = 0, h = 0;
    pixelSize(&w, &h);
    if (w <= 0 || h <= 0) return;
    renderer_->render(w, h, Time::time());
    painter_.beginFrame(w, h, static_cast<float>(dt));
    layout_.build(static_cast<float>(w), static_cast<float>(h));
    if (captured_) {
        // A panel over the whole screen (pause, defeat, loading) wants the pointer back.
        bool modal = overlay_.open();
        for (const UiNode& n : layout_.nodes()) modal |= n.fullScreen && n.image && n.image->color.a > 0.3f;
        if (modal) setCaptured(false);
    }
    UiState st;
    st.hovered = hovered_.get();
    st.pressed = pressed_.get();
    st.dragging = dragging_.get();
    st.gamepad = !pads_.empty();
    st.stick = stickAxis_;
    painter_.drawUi(layout_, st);
    overlay_.draw(painter_, static_cast<float>(w), static_cast<float>(h), Time::realtime());
    if (showStats_) drawStats(static_cast<float>(w), static_cast<float>(h));
    painter_.endFrame();
    if (shotFile_) {
        const Picture pic = readFramebuffer(w, h);
        std::string why;
        const bool ok = writePng(pic, *shotFile_, &why);
        auto done = std::move(shotDone_);
        shotFile_.reset();
        shotDone_ = nullptr;
        if (done) done(ok, why);
    }
    SDL_GL_SwapWindow(window_);
    drawTimes_.push_back(
        std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace mewo::platform::render
