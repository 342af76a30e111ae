#pragma once
// The primitive meshes as triangle lists, in their own space: box (unit cube), sphere (radius 0.5),
// capsule and cylinder (radius 0.5, height 2, along y), plane (10 x 10 in xz, facing +y) and quad
// (1 x 1 in xy, facing -z). Triangles wind so that cross(b - a, c - a) points out of the shape.
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace mewo::platform {

struct TriangleMesh {
    std::vector<Vector3> vertices;
    std::vector<int> indices;  // three per triangle
};

// Null for an unknown name.
const TriangleMesh* primitiveMesh(const std::string& name);

namespace physics_detail {
// Closed shapes around `centre`, in world space, appended to (vertices, indices).
void appendBox(const glm::mat4& toWorld, const Vector3& centre, const Vector3& size,
               std::vector<Vector3>& vertices, std::vector<int>& indices);
void appendSphere(const Vector3& centre, float radius, std::vector<Vector3>& vertices,
                  std::vector<int>& indices);
void appendCapsule(const Vector3& a, const Vector3& b, float radius, std::vector<Vector3>& vertices,
                   std::vector<int>& indices);
// Flips any triangle of the range whose normal points toward `inside` (for convex shapes).
void orientOutward(std::vector<Vector3>& vertices, std::vector<int>& indices, std::size_t firstIndex,
                   const Vector3& inside);
}  // namespace physics_detail

}  // namespace mewo::platform
