// The primitive meshes drawn: their sizes (the physics shapes' sizes), outward faces, normals.
#include "platform/render/mesh_data.h"

#include <gtest/gtest.h>

#include "platform/physics/primitives.h"

namespace mewo::platform::render {
namespace {

struct Case {
    PrimitiveMesh mesh;
    Vector3 min, max;
};
// Both tests below walk this table, so a new primitive needs a row here to be checked for shape
// and against its physics mesh. None has no size and is checked separately.
const Case kCases[] = {
    {PrimitiveMesh::Box, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
    {PrimitiveMesh::Sphere, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
    {PrimitiveMesh::Capsule, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
    {PrimitiveMesh::Cylinder, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
    {PrimitiveMesh::Plane, {-5, 0, -5}, {5, 0, 5}},
    {PrimitiveMesh::Quad, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
    {PrimitiveMesh::Disc, {-0.5f, 0, -0.5f}, {0.5f, 0, 0.5f}},
};

TEST(MeshData, PrimitivesHaveTheirSizesAndFaceOutward) {
    for (const Case& c : kCases) {
        const std::string name(primitiveMeshName(c.mesh));
        const MeshData m = buildPrimitive(c.mesh);
        ASSERT_FALSE(m.indices.empty()) << name;
        ASSERT_EQ(m.indices.size() % 3, 0u) << name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(m.min[i], c.min[i], 1e-4f) << name;
            EXPECT_NEAR(m.max[i], c.max[i], 1e-4f) << name;
        }
        // A flat mesh lies in a plane through the origin, so its triangle centres are at right
        // angles to its normal and cannot tell front from back. These meshes are compared with a
        // fixed facing instead.
        const bool flat =
            c.mesh == PrimitiveMesh::Plane || c.mesh == PrimitiveMesh::Quad || c.mesh == PrimitiveMesh::Disc;
        const Vector3 facing = c.mesh == PrimitiveMesh::Quad ? Vector3(0, 0, -1) : Vector3(0, 1, 0);
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            for (int k = 0; k < 3; ++k)
                ASSERT_LT(m.indices[t + static_cast<std::size_t>(k)], m.vertices.size()) << name;
            const Vertex& a = m.vertices[m.indices[t]];
            const Vertex& b = m.vertices[m.indices[t + 1]];
            const Vertex& d = m.vertices[m.indices[t + 2]];
            // The winding decides the direction. Corners (-0.5, -0.5, 0), (-0.5, 0.5, 0), (0.5,
            // 0.5, 0) give edges (0, 1, 0) and (1, 1, 0) and the cross product (0, 0, -1), the
            // quad's facing.
            const Vector3 n = glm::cross(b.position - a.position, d.position - a.position);
            // A triangle without area has no direction to test.
            if (glm::length(n) < 1e-9f) continue;
            // Convex shapes: away from the centre; the flat ones: along their facing.
            const Vector3 out = flat ? facing : (a.position + b.position + d.position) / 3.0f;
            EXPECT_GT(glm::dot(n, out), 0) << name << " triangle " << t / 3;
            // Vertex normals agree with the face they belong to.
            EXPECT_GT(glm::dot(a.normal, n), 0) << name << " triangle " << t / 3;
        }
        for (const Vertex& v : m.vertices) EXPECT_NEAR(glm::length(v.normal), 1, 1e-4f) << name;
    }
    EXPECT_TRUE(buildPrimitive(PrimitiveMesh::None).vertices.empty());
}

TEST(MeshData, WhatIsDrawnIsWhatCollides) {
    for (const Case& c : kCases) {
        const std::string name(primitiveMeshName(c.mesh));
        // Looking the physics mesh up by the render mesh's name also proves that both sides use
        // the same names.
        const TriangleMesh* physics = primitiveMesh(name);
        ASSERT_NE(physics, nullptr) << name;
        // Starting from a real vertex keeps the origin out of the bounds unless the mesh reaches
        // it.
        Vector3 lo = physics->vertices.front(), hi = lo;
        for (const Vector3& v : physics->vertices) {
            lo = glm::min(lo, v);
            hi = glm::max(hi, v);
        }
        const MeshData m = buildPrimitive(c.mesh);
        for (int i = 0; i < 3; ++i) {
            // Looser than the 1e-4 above, which leaves room for curved shapes divided differently
            // on the two sides.
            EXPECT_NEAR(m.min[i], lo[i], 0.02f) << name;
            EXPECT_NEAR(m.max[i], hi[i], 0.02f) << name;
        }
    }
}

}  // namespace
}  // namespace mewo::platform::render
