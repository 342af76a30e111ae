#pragma once
// Draws the UI with ImGui draw lists: every shown UI object from its rect, images with their fill
// amounts and built-in sprites, texts, buttons in their states, sliders, key badges; and the ad
// overlays on top. ImGui is only the drawing layer: no ImGui widgets, hit-testing is UiLayout's.
#include <imgui.h>

#include <set>
#include <string>

#include "platform/render/ui_layout.h"

namespace mewo::platform::render {

struct UiState {
    const Button* hovered = nullptr;
    const Button* pressed = nullptr;
    const Slider* dragging = nullptr;
    bool gamepad = false;  // badges show gamepad buttons instead of keys
    Vector2 stick{0, 0};   // the on-screen joystick's deflection, -1..1, y up
};

class UiPainter {
  public:
    UiPainter() = default;
    UiPainter(const UiPainter&) = delete;
    UiPainter& operator=(const UiPainter&) = delete;
    ~UiPainter();

    // Creates the ImGui context and its GL objects for the current context, and loads the UI font
    // (a warning line when no TrueType font is found: ImGui's small built-in font is used).
    bool init(const char* glslVersion, std::string* error);
    void shutdown();

    void beginFrame(int width, int height, float dt);
    // Submits the frame's draw lists to GL.
    void endFrame();
    ImDrawList* drawList() const;

    void drawUi(const UiLayout& layout, const UiState& state);

    // Text helpers in window pixels.
    void text(const ScreenRect& r, const std::string& text, float sizePx, ImU32 color,
              int align /*0 l 1 c 2 r*/, bool shadow = true);
    ImVec2 measure(const std::string& text, float sizePx, float wrapWidth = 0) const;
    // A built-in sprite ("circle", "crosshair", "coin", "arrow_left", ...) in `r`; false for a name
    // it does not know.
    bool sprite(const std::string& name, const ScreenRect& r, ImU32 color);
    void roundedRect(const ScreenRect& r, ImU32 color, float rounding);

    // Sprite names known to `sprite`, for scene authors and tests.
    static const std::set<std::string>& spriteNames();

  private:
    ImFont* fontFor(float sizePx) const;
    void keepFontAsAlpha();
    void image(const UiNode& n, float scale);
    void slider(const UiNode& n, const UiState& state, float scale);
    ImFont* fonts_[3] = {nullptr, nullptr, nullptr};
    bool ready_ = false;
    unsigned fontTexture_ = 0;  // the atlas in one channel, once made
    std::set<std::string> warned_;
};

ImU32 toImColor(const Color& c, float alphaScale = 1);

}  // namespace mewo::platform::render
