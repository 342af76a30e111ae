#pragma once
// The game window: an SDL window with a GL 3.3 context, the renderer, the UI painter and its
// hit-testing, the ad overlays, the audio device, and the player's devices (keyboard, mouse,
// gamepad) turned into input actions, button presses and key shortcuts.
#include <SDL2/SDL.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/audio_device.h"
#include "platform/render/overlays.h"
#include "platform/render/recorder.h"
#include "platform/render/renderer.h"
#include "platform/render/scene_target.h"
#include "platform/render/ui_draw.h"
#include "platform/render/ui_layout.h"

namespace mewo::platform::render {

struct WindowOptions {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool audio = true;
    std::string title = "Mewo";
    // Where F12 writes its pictures.
    std::filesystem::path screenshotDir = ".";
};

// A selector that finds `obj` again in a script: its path of names ("/Canvas/Menu/Play").
std::string selectorFor(const GameObject& obj);

class GameWindow {
  public:
    // Opens the window and everything drawn in it; null and `error` when there is no display or
    // no OpenGL 3.3.
    static std::unique_ptr<GameWindow> open(const WindowOptions& options, std::string* error);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // After the game has started (the engine is fresh then): audio from its mixer, the ad
    // network told about the screen.
    void attachGame();
    // Before the engine goes away.
    void detachGame();

    // Handles what the devices sent since the last call: window events, keys and shortcuts,
    // clicks and touches on the UI and the ad overlays.
    void pollEvents();
    // Waits up to `ms` for an event (the app in the background), then handles them.
    void waitEvents(int ms);
    bool closeRequested() const { return closeRequested_; }
    // The window has keyboard focus and is not minimised (as far as the window system told us).
    bool focused() const { return focused_ && !minimised_; }

    // Fills the input actions for the next frame from the devices (`dt`: the frame's length).
    void updateInput(double dt);
    // Draws the scene, the UI and the overlays, takes a pending screenshot, and presents.
    void draw(double dt);

    // The next draw writes a PNG of the window to `file`; `done` gets the outcome.
    void requestScreenshot(std::filesystem::path file,
                           std::function<void(bool ok, const std::string& error)> done);

    // While recording, every device input goes through held actions one frame at a time, and what
    // the player does is written to the recorder as script lines.
    void setRecorder(SessionRecorder* recorder) { recorder_ = recorder; }

    // Scripts drive the game: the window's own devices are ignored except for closing it,
    // fullscreen, screenshots and the third-person view.
    void setScripted(bool on) { scripted_ = on; }

    // Frame times of the draws so far (milliseconds of CPU and GPU work up to the swap).
    const std::vector<float>& drawTimes() const { return drawTimes_; }
    const RenderStats& stats() const { return renderer_->stats(); }
    void pixelSize(int* w, int* h) const;
    // Seconds between two refreshes of the display the window is on (1/60 when it does not say).
    double refreshPeriod() const;
    // The mouse is held for looking around (relative mode).
    bool mouseCaptured() const { return captured_; }
    // The last frame showed "Click to look around" under the crosshair: play was shown (the look
    // pad there and a click on the crosshair would take the view), the mouse free, and a mouse the
    // last pointer used.
    bool lookHintShown() const { return lookHint_; }

  private:
    GameWindow() = default;
    void handle(const SDL_Event& e);
    void pressKey(const std::string& name);
    void pressGamepad(const std::string& name);
    // Pointers: the mouse (id -1) or a finger (its touch id).
    void pointerDown(Vector2 p, Uint8 button, std::int64_t pointer);
    void pointerUp(Vector2 p, std::int64_t pointer);
    void pointerMove(Vector2 p, Vector2 rel, std::int64_t pointer);
    void setCaptured(bool on);
    void shortcutPresses(const std::function<bool(const KeyShortcut&)>& match);
    void recordLine(const std::string& line);
    void toggleFullscreen();
    void setFullscreen(bool on);
    // Applies the display settings the player changed since the last frame.
    void applySettings();
    struct DisplaySettings {
        bool fullscreen = false, vsync = true;
        int width = 0, height = 0;
        bool shadows = true;
        float resolutionScale = 1;
        static DisplaySettings stored();
    };
    DisplaySettings seen_;
    void drawStats(float w, float h);
    bool lookHintWanted(float w, float h) const;
    void drawLookHint(float w, float h);
    // The scene into the window: straight at a resolution scale of 1, else through the scaled
    // target.
    void drawScene(int w, int h);
    float sliderValueAt(const Slider& s, const ScreenRect& r, float x) const;

    WindowOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<Renderer> renderer_ = std::make_unique<Renderer>();
    SceneTarget sceneTarget_;
    // The scale the 3D view was last drawn at (a line in the log when it changes), and one whose
    // target the driver refused (the view is then drawn at the window's size until it changes).
    float drawnScale_ = 1;
    float refusedScale_ = 0;
    UiPainter painter_;
    UiLayout layout_;
    AdOverlay overlay_;
    AudioDevice audio_;
    std::vector<SDL_GameController*> pads_;

    bool closeRequested_ = false;
    bool focused_ = true;
    bool minimised_ = false;
    bool captured_ = false;
    bool scripted_ = false;
    bool showStats_ = false;
    bool recaptureAfterAd_ = false;  // the pointer was captured when a full-screen ad opened
    bool fullscreen_ = false;
    bool touchLast_ = false;  // the last pointer that went down or moved was a finger
    bool lookHint_ = false;
    SessionRecorder* recorder_ = nullptr;

    Ref<Button> pressed_;
    std::int64_t pressedBy_ = -1;
    // The on-screen joystick and look pad (images with the "joystick" and "lookpad" sprites): each
    // follows the pointer that went down on it until that pointer lifts.
    std::optional<std::int64_t> stickPointer_, padPointer_;
    ScreenRect stickRect_;
    Vector2 stickAxis_{0, 0};
    Ref<Button> hovered_;
    Ref<Slider> dragging_;
    Ref<Slider> slideTarget_;
    ScreenRect draggingRect_;
    std::optional<float> pendingSlide_;
    Vector2 mouseLook_{0, 0};  // pixels moved since the last frame while captured
    Vector2 lookDebt_{0, 0};   // degrees still to turn by held look actions (recording)
    bool leftTrigger_ = false, rightTrigger_ = false;

    std::optional<std::filesystem::path> shotFile_;
    std::function<void(bool, const std::string&)> shotDone_;
    std::vector<float> drawTimes_;
    std::string lastStatus_;
};

}  // namespace mewo::platform::render
