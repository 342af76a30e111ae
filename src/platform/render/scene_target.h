#pragma once
// The 3D view at the player's resolution scale: drawn into a texture of that fraction of the
// window's pixels, then stretched over the window before the UI is drawn, so the UI keeps the
// window's full sharpness. At a scale of 1 the window does not use it and the scene is drawn
// straight into the window. Needs a current GL context.
#include <string>

#include "platform/render/shaders.h"

namespace mewo::platform::render {

class SceneTarget {
  public:
    SceneTarget() = default;
    ~SceneTarget();
    SceneTarget(const SceneTarget&) = delete;
    SceneTarget& operator=(const SceneTarget&) = delete;

    // The pixels the scene is drawn at for a window of `w` x `h` at `scale` (at least 1 x 1).
    static void scaledSize(int w, int h, float scale, int* sw, int* sh);
    // The program that stretches the target over the window.
    static const ShaderSource& shader();

    // Makes the target the size of `w` x `h` at `scale` (again when that changed) and binds it
    // for drawing, with its viewport. False and `error` when the driver refuses it; the window's
    // framebuffer is then left bound.
    bool begin(int w, int h, float scale, ShaderDialect dialect, std::string* error);
    // Stretches what was drawn into the target over the framebuffer that was bound at `begin`,
    // which is bound again afterwards with the window's viewport.
    void present();

    int width() const { return width_; }
    int height() const { return height_; }
    // Frees the GL objects (the context must still be current); the next begin makes them again.
    void release();

  private:
    unsigned fbo_ = 0, color_ = 0, depth_ = 0, program_ = 0, vao_ = 0;
    int location_ = -1;
    int width_ = 0, height_ = 0;     // the target's pixels
    int windowW_ = 0, windowH_ = 0;  // the framebuffer it is presented to
    int outer_ = 0;                  // that framebuffer's name
};

}  // namespace mewo::platform::render
