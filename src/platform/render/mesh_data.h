#pragma once
// Vertex data of the primitive meshes the renderer draws, in the same sizes as the physics
// module's shapes: box (unit cube), sphere (radius 0.5), capsule and cylinder (radius 0.5,
// height 2, along y), plane (10 x 10 in xz, facing +y), quad (1 x 1 in xy, facing -z).
// Triangles wind so that cross(b - a, c - a) points out of the shape.
#include <cstdint>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/components.h"

namespace mewo::platform::render {

struct Vertex {
    Vector3 position;
    Vector3 normal;
};

struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle
    // Axis-aligned bounds of the vertices.
    Vector3 min{0}, max{0};
};

// Levels of detail: curved shapes lose segments for objects that are small on screen.
inline constexpr int kDetailLevels = 3;

// Empty for PrimitiveMesh::None. `detail` 0 is the finest.
MeshData buildPrimitive(PrimitiveMesh mesh, int detail = 0);

}  // namespace mewo::platform::render
