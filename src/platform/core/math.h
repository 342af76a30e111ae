#pragma once
// Vector and rotation types of the engine. Y up, Z forward, X right; angles in degrees at the API.
// Euler (x, y, z) applies z, then x, then y; a positive yaw turns +Z toward +X.
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace mewo::platform {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

Quaternion eulerToQuat(const Vector3& eulerDegrees);
// Euler angles of a rotation, each in 0..360 (the inverse of eulerToQuat up to equivalence).
Vector3 quatToEuler(const Quaternion& q);
Quaternion lookRotation(const Vector3& forward, const Vector3& up = Vector3(0, 1, 0));
float distance(const Vector3& a, const Vector3& b);

}  // namespace mewo::platform
