// Opening and closing the window, the GL context and the renderer; pointer capture and fullscreen.
// The rest of the window: window_events.cpp (SDL events), window_pointer.cpp (keys, clicks and
// touches on the UI), window_input.cpp (input actions), window_draw.cpp (a frame on screen).
#include "platform/render/window.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "platform/core/engine_internal.h"
#include "platform/core/log.h"
#include "platform/render/components.h"
#include "platform/render/gl.h"
#include "platform/ui/settings.h"

namespace mewo::platform::render {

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
    // sample, in time and in memory, so unless told the window is first made hidden without samples
    // to see what draws it: kept and shown on a software rasteriser, made again with samples on
    // anything else (a multisampled window made and dropped first left its memory high).
    const char* msaaEnv = std::getenv("MEWO_MSAA");
    const bool msaaTold = msaaEnv && *msaaEnv;
    int samples = msaaTold ? std::max(0, std::atoi(msaaEnv)) : 0;
    bool probing = !msaaTold;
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
        if (probing) flags |= SDL_WINDOW_HIDDEN;
        if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      options.width, options.height, flags);
        if (w->window_) w->context_ = SDL_GL_CreateContext(w->window_);
        // Without a context, the next attempt goes without samples.
        bool again = !w->context_ && samples > 0;
        if (w->context_) {
            SDL_GL_MakeCurrent(w->window_, w->context_);
            std::string missing;
            if (!gl::load(&missing)) return fail("the OpenGL driver lacks " + missing);
            gpu = reinterpret_cast<const char*>(gl::GetString(GL_RENDERER));
            const bool software =
                gpu.find("llvmpipe") != std::string::npos || gpu.find("softpipe") != std::string::npos;
            if (probing && software) SDL_ShowWindow(w->window_);
            again = probing && !software;
            if (!again) break;
            SDL_GL_DeleteContext(w->context_);
            w->context_ = nullptr;
        }
        if (w->window_) SDL_DestroyWindow(w->window_);
        w->window_ = nullptr;
        if (!again) break;
        // After the probe, a hardware renderer gets its samples; after a refused context, none.
        samples = probing ? 4 : 0;
        probing = false;
    }
    if (!w->context_) return fail(std::string("no OpenGL 3.3 context: ") + SDL_GetError());
    w->fullscreen_ = options.fullscreen;
    if (options.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!options.vsync) SDL_GL_SetSwapInterval(0);

    const std::string version = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
    Log::info(fmt::format("[render] OpenGL {} on {}", version, gpu));
    // A software rasteriser spends much of a frame on the shadow map and on shading: a smaller
    // map and a depth pre-pass (each pixel shaded once) keep it playable, and waiting for the map
    // before the view's pass keeps that pass in one piece.
    if (gpu.find("llvmpipe") != std::string::npos || gpu.find("softpipe") != std::string::npos) {
        w->renderer_->shadowMapSize = 1024;
        w->renderer_->depthPrepass = true;
        w->renderer_->waitForShadows = true;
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
        sceneTarget_.release();
        SDL_GL_DeleteContext(context_);
    }
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
}

void GameWindow::attachGame() {
    // The player's display settings from the store; the command line's own choices stand until
    // the player changes them.
    seen_ = DisplaySettings::stored();
    if (seen_.fullscreen && !fullscreen_) setFullscreen(true);
    if (!seen_.vsync) SDL_GL_SetSwapInterval(0);
    if (seen_.width > 0 && seen_.height > 0 && !fullscreen_)
        SDL_SetWindowSize(window_, seen_.width, seen_.height);
    renderer_->shadowsEnabled = seen_.shadows;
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

void GameWindow::setFullscreen(bool on) {
    fullscreen_ = on;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void GameWindow::toggleFullscreen() {
    setFullscreen(!fullscreen_);
    // F11 is the same choice as the settings panel's, kept for the next start.
    settings::write(settings::kFullscreen, fullscreen_ ? 1 : 0);
    seen_.fullscreen = fullscreen_;
}

GameWindow::DisplaySettings GameWindow::DisplaySettings::stored() {
    return {settings::read(settings::kFullscreen) == 1, settings::read(settings::kVSync) == 1,
            settings::read(settings::kWindowWidth),     settings::read(settings::kWindowHeight),
            settings::read(settings::kShadows) == 1,    settings::read(settings::kResolutionScale)};
}

void GameWindow::applySettings() {
    const DisplaySettings now = DisplaySettings::stored();
    if (now.fullscreen != seen_.fullscreen && now.fullscreen != fullscreen_) setFullscreen(now.fullscreen);
    if (now.vsync != seen_.vsync && SDL_GL_SetSwapInterval(now.vsync ? 1 : 0) != 0)
        Log::warning(std::string("[render] cannot change vsync: ") + SDL_GetError());
    if ((now.width != seen_.width || now.height != seen_.height) && now.width > 0 && now.height > 0) {
        if (fullscreen_) setFullscreen(false);
        SDL_SetWindowSize(window_, now.width, now.height);
    }
    renderer_->shadowsEnabled = now.shadows;
    seen_ = now;
}

void GameWindow::recordLine(const std::string& line) {
    if (recorder_) recorder_->command(line);
}

}  // namespace mewo::platform::render
