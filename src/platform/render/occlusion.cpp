#include "platform/render/occlusion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mewo::platform::render {

namespace {
constexpr float kNone = std::numeric_limits<float>::infinity();

// Corners of the unit cube by bits (x 1, y 2, z 4) and each face's corners in order around it,
// with its outward normal.
struct Face {
    int corners[4];
    Vector3 normal;
};
constexpr Face kFaces[6] = {
    {{0, 2, 6, 4}, {-1, 0, 0}}, {{1, 3, 7, 5}, {1, 0, 0}},  {{0, 1, 5, 4}, {0, -1, 0}},
    {{2, 3, 7, 6}, {0, 1, 0}},  {{0, 1, 3, 2}, {0, 0, -1}}, {{4, 5, 7, 6}, {0, 0, 1}},
};

// The cells from..to (exclusive) a span of the screen reaches, within the grid; clamped before
// the conversion so a point far off the screen stays a valid number.
void cellRange(float from, float to, int cells, int& first, int& end) {
    const float n = static_cast<float>(cells);
    first = static_cast<int>(std::floor(std::clamp(from, 0.0f, n)));
    end = static_cast<int>(std::ceil(std::clamp(to, 0.0f, n)));
}

Vector3 corner(int i) {
    return {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f};
}
}  // namespace

void Occlusion::begin(const glm::mat4& viewProj, const Vector3& eye, float nearPlane) {
    viewProj_ = viewProj;
    eye_ = eye;
    near_ = nearPlane;
    covered_.fill(kNone);
}

void Occlusion::addBox(const glm::mat4& model) {
    const glm::mat3 linear(model);
    const float det = glm::determinant(linear);
    // A mirrored or flattened box is drawn inside out or not at all: no cover from it.
    if (!(det > 1e-9f)) return;
    const glm::mat3 normals = glm::transpose(glm::inverse(linear));
    std::array<glm::vec4, 8> clip;
    for (int i = 0; i < 8; ++i)
        clip[static_cast<std::size_t>(i)] = viewProj_ * model * glm::vec4(corner(i), 1);
    for (const Face& f : kFaces) {
        // Only the faces turned to the eye are drawn (the others are culled).
        const Vector3 at = Vector3(model * glm::vec4(f.normal * 0.5f, 1));
        if (glm::dot(normals * f.normal, eye_ - at) <= 0) continue;
        addFace({clip[static_cast<std::size_t>(f.corners[0])], clip[static_cast<std::size_t>(f.corners[1])],
                 clip[static_cast<std::size_t>(f.corners[2])], clip[static_cast<std::size_t>(f.corners[3])]});
    }
}

void Occlusion::addFace(const std::array<glm::vec4, 4>& clip) {
    // On the grid of cells; 1/depth is affine over the face's plane on the screen.
    std::array<Vector2, 4> p;
    std::array<float, 4> inv;
    for (std::size_t i = 0; i < 4; ++i) {
        if (clip[i].w < near_) return;  // reaching to the eye: not judged
        p[i] = {(clip[i].x / clip[i].w * 0.5f + 0.5f) * kWidth,
                (clip[i].y / clip[i].w * 0.5f + 0.5f) * kHeight};
        inv[i] = 1 / clip[i].w;
    }
    auto cross = [](const Vector2& a, const Vector2& b) { return a.x * b.y - a.y * b.x; };
    const float area = cross(p[2] - p[0], p[3] - p[1]);
    if (std::abs(area) < 1e-6f) return;  // edge on
    const float side = area > 0 ? 1.0f : -1.0f;
    const Vector2 e1 = p[1] - p[0], e2 = p[2] - p[0];
    const float det = cross(e1, e2);
    if (std::abs(det) < 1e-9f) return;
    const float a = ((inv[1] - inv[0]) * e2.y - (inv[2] - inv[0]) * e1.y) / det;
    const float b = (e1.x * (inv[2] - inv[0]) - e2.x * (inv[1] - inv[0])) / det;
    const float c = inv[0] - a * p[0].x - b * p[0].y;

    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const Vector2& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    int x0, x1, y0, y1;
    cellRange(minX, maxX, kWidth, x0, x1);
    cellRange(minY, maxY, kHeight, y0, y1);
    auto inside = [&](const Vector2& q) {
        for (std::size_t k = 0; k < 4; ++k)
            if (side * cross(p[(k + 1) % 4] - p[k], q - p[k]) < 0) return false;
        return true;
    };
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // The whole cell inside the face (it is convex: its four corners are).
            float farthest = kNone;
            bool all = true;
            for (int k = 0; k < 4 && all; ++k) {
                const Vector2 q(static_cast<float>(x + (k & 1)), static_cast<float>(y + (k >> 1)));
                all = inside(q);
                farthest = std::min(farthest, a * q.x + b * q.y + c);
            }
            if (!all || !(farthest > 0)) continue;
            float& cell = covered_[static_cast<std::size_t>(y * kWidth + x)];
            cell = std::min(cell, 1 / farthest);
        }
}

bool Occlusion::hidden(const Vector3& centre, float radius, float depth) const {
    const float nearest = depth - radius;
    if (nearest <= near_) return false;
    float minX = kNone, maxX = -kNone, minY = kNone, maxY = -kNone;
    for (int i = 0; i < 8; ++i) {
        const glm::vec4 q = viewProj_ * glm::vec4(centre + corner(i) * (2 * radius), 1);
        if (q.w < near_) return false;
        const float x = (q.x / q.w * 0.5f + 0.5f) * kWidth, y = (q.y / q.w * 0.5f + 0.5f) * kHeight;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    int x0, x1, y0, y1;
    cellRange(minX, maxX, kWidth, x0, x1);
    cellRange(minY, maxY, kHeight, y0, y1);
    if (x0 >= x1 || y0 >= y1) return false;
    // A little short of the sphere, so a thing lying on a box is never taken for under it.
    const float limit = nearest * 0.999f - 0.001f;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (!(covered_[static_cast<std::size_t>(y * kWidth + x)] < limit)) return false;
    return true;
}

}  // namespace mewo::platform::render
