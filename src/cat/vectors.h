#pragma once
// Small vector helpers shared by the cat's components.
#include <cmath>

#include "platform/core/math.h"

namespace mewo {

// The unit vector along v; a vector shorter than 0.00001 becomes zero.
inline platform::Vector3 normalizedOrZero(const platform::Vector3& v) {
    const float length = glm::length(v);
    return length < 1e-5f ? platform::Vector3(0, 0, 0) : v / length;
}

// The shortest rotation that turns direction `from` onto direction `to`. Opposite directions turn
// half a circle about an axis square to `from`.
inline platform::Quaternion fromToRotation(const platform::Vector3& from, const platform::Vector3& to) {
    const platform::Vector3 a = normalizedOrZero(from), b = normalizedOrZero(to);
    const float d = glm::dot(a, b);
    if (d >= 1 - 1e-6f) return platform::Quaternion(1, 0, 0, 0);
    if (d <= -1 + 1e-6f) {
        platform::Vector3 axis = glm::cross(platform::Vector3(1, 0, 0), a);
        if (glm::length(axis) < 1e-5f) axis = glm::cross(platform::Vector3(0, 0, 1), a);
        return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    const platform::Vector3 c = glm::cross(a, b);
    return glm::normalize(platform::Quaternion(1 + d, c.x, c.y, c.z));
}

}  // namespace mewo
