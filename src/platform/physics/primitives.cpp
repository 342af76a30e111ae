/*
 * Generates triangle lists for boxes, revolved round shapes and a few flat shapes, and keeps one
 * ready-made mesh per primitive name. Every builder appends to the caller's vertex and index
 * vectors, so several shapes can share one pair; each notes the sizes on entry and offsets its own
 * indices by them. Spheres, capsules and the cylinder all go through one routine that joins rings
 * of points around an axis. Closed shapes are emitted without regard to winding, and a final pass
 * turns their triangles outward. Flat shapes have no inside to test against, so their winding is
 * written out by hand.
 */
#include "primitives.h"

#include <cmath>
#include <unordered_map>

namespace mewo::platform {

namespace physics_detail {

// Works on the indices from `first` to the end, so the shape must be the last one appended.
// `inside` has to lie within a convex shape, otherwise the sign test below says nothing about
// which way is out.
void orientOutward(std::vector<Vector3>& v, std::vector<int>& idx, std::size_t first, const Vector3& inside) {
    for (std::size_t i = first; i + 2 < idx.size(); i += 3) {
        const Vector3& a = v[static_cast<std::size_t>(idx[i])];
        const Vector3& b = v[static_cast<std::size_t>(idx[i + 1])];
        const Vector3& c = v[static_cast<std::size_t>(idx[i + 2])];
        const Vector3 n = glm::cross(b - a, c - a);
        // Compares the normal with the direction from `inside` to the triangle's centroid. A
        // zero-area triangle, or one whose plane holds `inside`, gives 0 and keeps its order.
        if (glm::dot(n, (a + b + c) / 3.0f - inside) < 0) std::swap(idx[i + 1], idx[i + 2]);
    }
}

namespace {
void addTriangle(std::vector<int>& idx, int base, int a, int b, int c) {
    idx.push_back(base + a);
    idx.push_back(base + b);
    idx.push_back(base + c);
}

// Rings of points around an axis joined into a closed convex hull. `rings` lists, from one pole to
// the other, each ring's distance along the axis and radius; a radius of 0 is a pole point.
void appendRevolved(const Vector3& origin, const Vector3& axis,
                    const std::vector<std::pair<float, float>>& rings, int segments, std::vector<Vector3>& v,
                    std::vector<int>& idx) {
    const Vector3 u = glm::normalize(axis);
    // The helper must not be nearly parallel to the axis, or the cross product shrinks toward zero
    // and cannot be normalized. An upright axis therefore takes x instead of y.
    const Vector3 helper = std::fabs(u.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
    const Vector3 p = glm::normalize(glm::cross(u, helper));
    const Vector3 q = glm::cross(u, p);
    const int base = static_cast<int>(v.size());
    const std::size_t firstIndex = idx.size();
    std::vector<int> ringStart;
    for (auto [along, radius] : rings) {
        // Ring starts are kept relative to `base`, which addTriangle adds back. They have to be
        // recorded because a pole takes one vertex and a full ring takes `segments`.
        ringStart.push_back(static_cast<int>(v.size()) - base);
        if (radius <= 0) {
            v.push_back(origin + u * along);
            continue;
        }
        for (int s = 0; s < segments; ++s) {
            const float a = 6.2831853f * static_cast<float>(s) / static_cast<float>(segments);
            v.push_back(origin + u * along + (p * std::cos(a) + q * std::sin(a)) * radius);
        }
    }
    for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
        const bool pole0 = rings[r].second <= 0, pole1 = rings[r + 1].second <= 0;
        const int r0 = ringStart[r], r1 = ringStart[r + 1];
        for (int s = 0; s < segments; ++s) {
            // Wraps the last segment back to the ring's first vertex, so the seam has no duplicate
            // points.
            const int s1 = (s + 1) % segments;
            // Two neighbouring poles span only a line. A sphere of radius 0 thus appends its
            // points but no triangles.
            if (pole0 && pole1) break;
            if (pole0) {
                addTriangle(idx, base, r0, r1 + s, r1 + s1);
            } else if (pole1) {
                addTriangle(idx, base, r0 + s, r1, r0 + s1);
            } else {
                addTriangle(idx, base, r0 + s, r1 + s, r1 + s1);
                addTriangle(idx, base, r0 + s, r1 + s1, r0 + s1);
            }
        }
    }
    // Caps of flat ends (cylinders): fans on the end rings.
    if (rings.front().second > 0)
        for (int s = 1; s + 1 < segments; ++s)
            addTriangle(idx, base, ringStart.front(), ringStart.front() + s, ringStart.front() + s + 1);
    // The fan reuses the ring's own vertices and needs no centre point: 16 segments close with 14
    // triangles.
    if (rings.back().second > 0)
        for (int s = 1; s + 1 < segments; ++s)
            addTriangle(idx, base, ringStart.back(), ringStart.back() + s, ringStart.back() + s + 1);
    // The mean ring distance gives a point on the axis between the two ends, which serves as the
    // inside point for the winding pass.
    float mid = 0;
    for (auto& r : rings) mid += r.first;
    orientOutward(v, idx, firstIndex, origin + u * (mid / static_cast<float>(rings.size())));
}

std::vector<std::pair<float, float>> capsuleRings(float halfCylinder, float radius, int latitudes) {
    // Pole to pole: the lower hemisphere below -halfCylinder, the upper one above +halfCylinder.
    std::vector<std::pair<float, float>> rings;
    for (int i = 0; i <= latitudes; ++i) {
        const float phi = -1.5707963f + 3.1415926f * static_cast<float>(i) / static_cast<float>(latitudes);
        const float along = std::sin(phi) * radius;
        const float r = std::cos(phi) * radius;
        const bool equator = 2 * i == latitudes;
        // The middle ring is emitted twice, once at each end of the straight part, and the band
        // between the two becomes the cylinder wall. With no straight part the second ring would
        // coincide with the first and add only zero-area triangles, so it is left out.
        if (equator) {
            rings.emplace_back(-halfCylinder, r);
            if (halfCylinder > 0) rings.emplace_back(halfCylinder, r);
        } else {
            // The end radii are set to exactly 0 because the cosine of a rounded quarter turn can
            // leave a tiny positive value, which appendRevolved would take for a full ring instead
            // of a pole.
            rings.emplace_back(along + (phi < 0 ? -halfCylinder : halfCylinder),
                               i == 0 || i == latitudes ? 0 : r);
        }
    }
    return rings;
}
}  // namespace

void appendBox(const glm::mat4& toWorld, const Vector3& centre, const Vector3& size, std::vector<Vector3>& v,
               std::vector<int>& idx) {
    const int base = static_cast<int>(v.size());
    const std::size_t firstIndex = idx.size();
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of `i` pick the positive side on x, y and z. Corner 5 is (0.5, -0.5,
        // 0.5), which for size (2, 4, 6) lies at (1, -2, 3) from the centre, before `toWorld` is
        // applied.
        const Vector3 corner(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
        v.push_back(Vector3(toWorld * glm::vec4(centre + corner * size, 1)));
    }
    // Each face as two triangles over its four corners (bit patterns of the corner index).
    static const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                    {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (auto& f : faces) {
        addTriangle(idx, base, f[0], f[1], f[2]);
        addTriangle(idx, base, f[0], f[2], f[3]);
    }
    // The centre goes through the same matrix as the corners, so it stays inside the result. Doing
    // this after the transform also corrects a mirroring matrix, which reverses the winding.
    orientOutward(v, idx, firstIndex, Vector3(toWorld * glm::vec4(centre, 1)));
}

void appendSphere(const Vector3& centre, float radius, std::vector<Vector3>& v, std::vector<int>& idx) {
    appendRevolved(centre, Vector3(0, 1, 0), capsuleRings(0, radius, 8), 12, v, idx);
}

void appendCapsule(const Vector3& a, const Vector3& b, float radius, std::vector<Vector3>& v,
                   std::vector<int>& idx) {
    const Vector3 axis = b - a;
    const float len = glm::length(axis);
    // Coinciding end points give no direction to normalize, so y stands in and the result is
    // practically a sphere.
    appendRevolved((a + b) * 0.5f, len > 1e-6f ? axis : Vector3(0, 1, 0), capsuleRings(len * 0.5f, radius, 8),
                   12, v, idx);
}

}  // namespace physics_detail

const TriangleMesh* primitiveMesh(const std::string& name) {
    // Built once, on the first call, and not modified afterwards, so the returned pointers stay
    // valid and callers may keep them. Names must match exactly, case included.
    static const std::unordered_map<std::string, TriangleMesh> meshes = [] {
        std::unordered_map<std::string, TriangleMesh> m;
        {
            TriangleMesh box;
            physics_detail::appendBox(glm::mat4(1), Vector3(0), Vector3(1), box.vertices, box.indices);
            m["box"] = std::move(box);
        }
        {
            TriangleMesh sphere;
            physics_detail::appendSphere(Vector3(0), 0.5f, sphere.vertices, sphere.indices);
            m["sphere"] = std::move(sphere);
        }
        {
            TriangleMesh capsule;
            // The end points are sphere centres: at y -0.5 and 0.5 with radius 0.5, the poles land
            // at -1 and 1, for a total height of 2.
            physics_detail::appendCapsule(Vector3(0, -0.5f, 0), Vector3(0, 0.5f, 0), 0.5f, capsule.vertices,
                                          capsule.indices);
            m["capsule"] = std::move(capsule);
        }
        {
            TriangleMesh cylinder;
            // Both rings have a positive radius, so there are no poles: one wall band of 32
            // triangles plus two caps of 14 each.
            physics_detail::appendRevolved(Vector3(0), Vector3(0, 1, 0), {{-1.0f, 0.5f}, {1.0f, 0.5f}}, 16,
                                           cylinder.vertices, cylinder.indices);
            m["cylinder"] = std::move(cylinder);
        }
        {
            TriangleMesh plane;
            plane.vertices = {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}};
            plane.indices = {0, 1, 2, 0, 2, 3};  // cross points +y
            m["plane"] = std::move(plane);
        }
        {
            TriangleMesh quad;
            quad.vertices = {{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}};
            quad.indices = {0, 1, 2, 0, 2, 3};  // cross points -z
            m["quad"] = std::move(quad);
        }
        {
            TriangleMesh disc;
            disc.vertices.push_back(Vector3(0));
            constexpr int kSegments = 16;
            for (int s = 0; s < kSegments; ++s) {
                // Sine goes to x and cosine to z, so the points run from +z toward +x, the order
                // that makes the fan face +y. Vertex 0 is the centre, hence the 1 added to each
                // rim index.
                const float a = 2 * 3.14159265f * static_cast<float>(s) / kSegments;
                disc.vertices.push_back({0.5f * std::sin(a), 0, 0.5f * std::cos(a)});
                disc.indices.insert(disc.indices.end(),
                                    {0, 1 + s, 1 + (s + 1) % kSegments});  // cross points +y
            }
            m["disc"] = std::move(disc);
        }
        return m;
    }();
    auto it = meshes.find(name);
    return it == meshes.end() ? nullptr : &it->second;
}

}  // namespace mewo::platform
