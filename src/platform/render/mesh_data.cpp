/*
 * Builds triangle meshes for the primitive shapes at one of three levels of detail. buildPrimitive
 * picks the segment counts, hands the work to helpers that append to one MeshData, then measures
 * the bounds from the finished vertices. Round shapes are described as a list of rings that
 * revolve sweeps around y, with disc closing flat ends. The helpers need not care about winding,
 * because addTriangle corrects it from an outward direction they pass along.
 */
#include "platform/render/mesh_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace mewo::platform::render {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Returns the new vertex's index for use in triangles. The normal may have any length except zero,
// which cannot be normalised.
std::uint32_t addVertex(MeshData& m, Vector3 p, Vector3 n) {
    m.vertices.push_back({p, glm::normalize(n)});
    return static_cast<std::uint32_t>(m.vertices.size() - 1);
}

// a, b, c wound so that the face points along `outward`.
void addTriangle(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, Vector3 outward) {
    const Vector3 pa = m.vertices[a].position, pb = m.vertices[b].position, pc = m.vertices[c].position;
    // For the quad, a (-0.5, -0.5), b (0.5, -0.5) and c (0.5, 0.5) give a cross product along +z;
    // against the outward -z the dot product is -1, so b and c trade places.
    if (glm::dot(glm::cross(pb - pa, pc - pa), outward) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

// A flat rectangle centred at `centre` spanning `u` and `v` (full lengths), facing `normal`.
void addFace(MeshData& m, Vector3 centre, Vector3 u, Vector3 v, Vector3 normal) {
    // Four fresh vertices per face let neighbouring faces keep different normals at a shared
    // corner, which keeps box edges hard.
    const auto a = addVertex(m, centre - u * 0.5f - v * 0.5f, normal);
    const auto b = addVertex(m, centre + u * 0.5f - v * 0.5f, normal);
    const auto c = addVertex(m, centre + u * 0.5f + v * 0.5f, normal);
    const auto d = addVertex(m, centre - u * 0.5f + v * 0.5f, normal);
    addTriangle(m, a, b, c, normal);
    addTriangle(m, a, c, d, normal);
}

void box(MeshData& m) {
    const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        // The other two axes follow cyclically: for i = 1 the normal is y, u is z and v is x. Two
        // faces per axis make 24 vertices and 36 indices.
        const Vector3 n = axes[i], u = axes[(i + 1) % 3], v = axes[(i + 2) % 3];
        addFace(m, n * 0.5f, u, v, n);
        addFace(m, -n * 0.5f, u, v, -n);
    }
}

// A surface of revolution around y: rings from the bottom pole to the top, each (radius, y) with
// the normal's (radial, y) parts.
struct Ring {
    // The normal is stored apart from the radius because the two can differ: a cylinder's side has
    // radius 0.5 but a radial part of 1, and a pole has radius 0 with a vertical normal.
    float radius, y, nr, ny;
};
// Each ring gets segments + 1 vertices, the last repeating the first's position, so the strip
// closes without wrapping indices. The finest sphere has 17 rings of 33 vertices, 561 in all.
void revolve(MeshData& m, const std::vector<Ring>& rings, int segments) {
    const auto first = static_cast<std::uint32_t>(m.vertices.size());
    for (const Ring& r : rings)
        for (int s = 0; s <= segments; ++s) {
            const float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
            const float cx = std::sin(a), cz = std::cos(a);
            addVertex(m, {r.radius * cx, r.y, r.radius * cz}, {r.nr * cx, r.ny, r.nr * cz});
        }
    const auto stride = static_cast<std::uint32_t>(segments + 1);
    for (std::size_t i = 0; i + 1 < rings.size(); ++i)
        for (int s = 0; s < segments; ++s) {
            const auto a = first + static_cast<std::uint32_t>(i) * stride + static_cast<std::uint32_t>(s);
            const auto b = a + 1, c = a + stride, d = a + stride + 1;
            // Adding the normals of two opposite corners gives a direction that points out through
            // the middle of the patch, enough for addTriangle to choose the winding.
            const Vector3 out = m.vertices[a].normal + m.vertices[d].normal;
            // At a pole all vertices of the ring coincide, so the triangle with two corners on it
            // would have no area and is skipped. The finest sphere thus has 2 * 16 * 32 - 64 = 960
            // triangles.
            if (rings[i].radius > 1e-6f) addTriangle(m, a, b, d, out);
            if (rings[i + 1].radius > 1e-6f) addTriangle(m, a, d, c, out);
        }
}

// Angles run from the bottom pole: 0 is straight down, pi / 2 the equator, pi the top. Both ends
// are included, so it appends steps + 1 rings; steps must be above zero.
void sphereRings(std::vector<Ring>& rings, float radius, float yCentre, float fromAngle, float toAngle,
                 int steps) {
    for (int i = 0; i <= steps; ++i) {
        const float t = fromAngle + (toAngle - fromAngle) * static_cast<float>(i) / static_cast<float>(steps);
        const float nr = std::sin(t), ny = -std::cos(t);
        rings.push_back({radius * nr, yCentre + radius * ny, nr, ny});
    }
}

// A fan around a centre vertex. facing is 1 or -1 and sets the normal, which also decides the
// winding. The rim has its own vertices, so a cylinder's cap does not share normals with its side.
void disc(MeshData& m, float y, float radius, int segments, float facing) {
    const Vector3 n(0, facing, 0);
    const auto centre = addVertex(m, {0, y, 0}, n);
    const auto first = static_cast<std::uint32_t>(m.vertices.size());
    for (int s = 0; s <= segments; ++s) {
        const float a = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
        addVertex(m, {radius * std::sin(a), y, radius * std::cos(a)}, n);
    }
    for (int s = 0; s < segments; ++s)
        addTriangle(m, centre, first + static_cast<std::uint32_t>(s),
                    first + static_cast<std::uint32_t>(s) + 1, n);
}

}  // namespace

MeshData buildPrimitive(PrimitiveMesh mesh, int detail) {
    MeshData m;
    // Levels out of range fall back to the nearest one, which keeps the array lookups below in
    // bounds.
    detail = std::clamp(detail, 0, kDetailLevels - 1);
    const int kSegments = std::array{32, 16, 8}[static_cast<std::size_t>(detail)];
    const int kRings = std::array{16, 8, 4}[static_cast<std::size_t>(detail)];
    switch (mesh) {
        case PrimitiveMesh::None:
            // Returns before the bounds are computed, since an empty mesh has no first vertex to
            // start from.
            return m;
        case PrimitiveMesh::Box:
            box(m);
            break;
        case PrimitiveMesh::Sphere: {
            std::vector<Ring> rings;
            sphereRings(rings, 0.5f, 0, 0, kPi, kRings);
            revolve(m, rings, kSegments);
            break;
        }
        case PrimitiveMesh::Capsule: {
            std::vector<Ring> rings;
            // The lower half ends at the equator at y = -0.5 and the upper half begins at the
            // equator at y = 0.5. revolve joins those two rings like any others, and that band is
            // the straight side.
            sphereRings(rings, 0.5f, -0.5f, 0, kPi / 2, kRings / 2);
            sphereRings(rings, 0.5f, 0.5f, kPi / 2, kPi, kRings / 2);
            revolve(m, rings, kSegments);
            break;
        }
        case PrimitiveMesh::Cylinder: {
            revolve(m, {{0.5f, -1, 1, 0}, {0.5f, 1, 1, 0}}, kSegments);
            disc(m, 1, 0.5f, kSegments, 1);
            disc(m, -1, 0.5f, kSegments, -1);
            break;
        }
        case PrimitiveMesh::Plane: {
            // Subdivided so per-vertex fog and lighting stay smooth over a large floor.
            const int n = std::array{10, 4, 2}[static_cast<std::size_t>(detail)];
            const auto first = static_cast<std::uint32_t>(m.vertices.size());
            for (int z = 0; z <= n; ++z)
                for (int x = 0; x <= n; ++x)
                    addVertex(m,
                              {-5.0f + 10.0f * static_cast<float>(x) / static_cast<float>(n), 0,
                               -5.0f + 10.0f * static_cast<float>(z) / static_cast<float>(n)},
                              {0, 1, 0});
            for (int z = 0; z < n; ++z)
                for (int x = 0; x < n; ++x) {
                    // Vertices lie row by row with n + 1 to a row, so the cell at x = 2, z = 1
                    // with n = 10 starts at 13 past the first. The finest plane has 121 vertices
                    // and 200 triangles.
                    const auto a = first + static_cast<std::uint32_t>(z * (n + 1) + x);
                    const auto row = static_cast<std::uint32_t>(n + 1);
                    addTriangle(m, a, a + 1, a + row + 1, {0, 1, 0});
                    addTriangle(m, a, a + row + 1, a + row, {0, 1, 0});
                }
            break;
        }
        case PrimitiveMesh::Quad:
            addFace(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1});
            break;
        case PrimitiveMesh::Disc:
            disc(m, 0, 0.5f, kSegments, 1);
            break;
    }
    // Starting from a real vertex keeps the origin out of the bounds unless the mesh reaches it.
    // Any case that gets here must have added at least one vertex.
    m.min = m.max = m.vertices.front().position;
    for (auto& v : m.vertices) {
        m.min = glm::min(m.min, v.position);
        m.max = glm::max(m.max, v.position);
    }
    return m;
}

}  // namespace mewo::platform::render
