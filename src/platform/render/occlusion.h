#pragma once
// A coarse screen of how far the opaque boxes in view (walls, floors, furniture) surely cover,
// for leaving out what lies wholly behind them before anything is drawn: from the hall, the
// rooms beyond its walls and whatever lies on their floors.
#include <array>

#include "platform/core/math.h"

namespace mewo::platform::render {

class Occlusion {
  public:
    static constexpr int kWidth = 64, kHeight = 36;

    // A new frame seen through `viewProj` (GL clip space; w is the depth along the view) from
    // `eye`, nothing covered yet. `nearPlane`: what comes nearer cannot be judged.
    void begin(const glm::mat4& viewProj, const Vector3& eye, float nearPlane);
    // An opaque box: the unit cube (-0.5..0.5) under `model`.
    void addBox(const glm::mat4& model);
    // Whether a sphere (`depth`: its centre's along the view) lies wholly behind what the boxes
    // cover: every cell of the screen its bounds reach is covered nearer than its nearest point.
    bool hidden(const Vector3& centre, float radius, float depth) const;

  private:
    void addFace(const std::array<glm::vec4, 4>& clip);
    glm::mat4 viewProj_{1};
    Vector3 eye_{0};
    float near_ = 0.05f;
    // Per cell, the farthest depth along the view at which some box face covers the whole cell
    // (the nearest such face); infinity where none does.
    std::array<float, kWidth * kHeight> covered_{};
};

}  // namespace mewo::platform::render
