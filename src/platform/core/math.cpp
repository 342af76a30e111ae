#include "math.h"

#include <cmath>

namespace mewo::platform {

Quaternion eulerToQuat(const Vector3& e) {
    const Quaternion qx = glm::angleAxis(glm::radians(e.x), Vector3(1, 0, 0));
    const Quaternion qy = glm::angleAxis(glm::radians(e.y), Vector3(0, 1, 0));
    const Quaternion qz = glm::angleAxis(glm::radians(e.z), Vector3(0, 0, 1));
    return qy * qx * qz;
}

static float wrap360(float deg) {
    float d = std::fmod(deg, 360.0f);
    if (d < 0) d += 360.0f;
    if (d >= 359.9999f) d = 0;  // keep 360 from showing up for a full turn
    return d == 0 ? 0.0f : d;   // and -0 from a turn of none
}

Vector3 quatToEuler(const Quaternion& qIn) {
    const glm::mat3 m = glm::mat3_cast(glm::normalize(qIn));
    // m = Ry * Rx * Rz; m[col][row] in glm.
    const float sinX = -m[2][1];
    float x, y, z;
    if (std::fabs(sinX) < 0.999999f) {
        x = std::asin(glm::clamp(sinX, -1.0f, 1.0f));
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {  // gimbal lock: fold z into y
        x = sinX > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {wrap360(glm::degrees(x)), wrap360(glm::degrees(y)), wrap360(glm::degrees(z))};
}

Quaternion lookRotation(const Vector3& forward, const Vector3& up) {
    if (glm::length(forward) < 1e-6f) return Quaternion(1, 0, 0, 0);
    const Vector3 f = glm::normalize(forward);
    Vector3 r = glm::cross(up, f);
    if (glm::length(r) < 1e-6f) r = glm::cross(Vector3(0, 0, 1), f);
    if (glm::length(r) < 1e-6f) r = Vector3(1, 0, 0);
    r = glm::normalize(r);
    const Vector3 u = glm::cross(f, r);
    glm::mat3 m;
    m[0] = r;
    m[1] = u;
    m[2] = f;
    return glm::normalize(glm::quat_cast(m));
}

float distance(const Vector3& a, const Vector3& b) {
    return glm::length(a - b);
}

}  // namespace mewo::platform
