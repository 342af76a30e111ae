#pragma once
// Draws the scene from the active camera: primitive meshes batched by mesh and material into
// instanced draws, procedural material patterns, a directional light with a shadow map, the sky,
// transparent objects back to front, particles, line renderers and the outline highlight.
// Needs a current GL context (the window makes one).
#include <memory>
#include <string>

#include "platform/core/math.h"
#include "platform/render/shaders.h"

namespace mewo::platform::render {

struct RenderStats {
    int objects = 0;    // renderers considered
    int drawn = 0;      // instances drawn in the main pass
    int culled = 0;     // outside the view, or hidden behind boxes
    int occluded = 0;   // of those, hidden behind boxes nearer the eye
    int drawCalls = 0;  // all passes
    int batches = 0;    // opaque mesh + material groups
    int particles = 0;
    int lines = 0;
    int shadowCasters = 0;            // in the sun's shadow box
    int shadowMoving = 0;             // of those, drawn over the kept map of still ones this frame
    int shadowMovingTriangles = 0;    // the triangles they are drawn with (at the view's detail)
    bool shadowStillRedrawn = false;  // the kept map was drawn again this frame
    bool camera = false;              // a camera was found
    int outlinePixels = 0;            // pixels the outline highlight ran over
    int programsBuilt = 0;            // pattern programs built so far (each on first use)
};

class Renderer {
  public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Builds the programs, meshes and targets; false and `error` when the driver refuses one.
    bool init(ShaderDialect dialect, std::string* error);
    // Draws a frame into the current framebuffer of `width` x `height` pixels.
    void render(int width, int height, double seconds);
    const RenderStats& stats() const;

    // A spectator view from behind and above the active camera (F5), for looking at the player's
    // own model and what is around it.
    bool thirdPerson = false;
    // The player's quality choice: off draws no shadows whatever the light says.
    bool shadowsEnabled = true;
    // Texels along each side of the sun's shadow map (set before init; the window lowers it on
    // software rasterisers).
    int shadowMapSize = 2048;
    // Lays down the opaque objects' depth before shading them, so hidden surfaces cost no
    // shading: a gain where shading is the bottleneck (software rasterisers), extra vertex work
    // elsewhere. The window turns it on for software rasterisers.
    bool depthPrepass = false;
    // Keeps the shadow map of the casters that stand still between frames (see kStillFrames in
    // the renderer); off, every caster is drawn again every frame (and the kept map is left as it
    // is for when it is turned on again). The picture is the same.
    bool keepStillShadows = true;
    // Draws the see-through copies of one material that follow each other back to front as one
    // instanced draw per level of detail instead of one draw wherever the detail changes; off,
    // strictly back to front. The picture is the same where overlapping copies lie in one plane (puddles on a
    // floor), as they shade each pixel alike.
    bool batchSeeThrough = true;
    // Runs the outline highlight only over the highlighted object's rectangle on screen (and its
    // outline's width around it) rather than the whole screen. The picture is the same.
    bool outlineScissor = true;
    // Leaves out what lies wholly behind the opaque boxes big in view (walls, floors, furniture),
    // judged on a coarse grid of the screen before anything is drawn. The picture is the same.
    bool occlusionCulling = true;
    // Waits for the shadow map drawn this frame before the view's pass begins, having done the
    // view's gathering meanwhile. A software rasteriser otherwise meets the map unfinished at the
    // first lit draw and stops there for the view's pass begun so far as well. The window turns
    // it on for software rasterisers; the picture is the same.
    bool waitForShadows = false;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace mewo::platform::render
