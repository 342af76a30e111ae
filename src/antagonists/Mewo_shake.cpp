/*
 * Shakes an object by setting its local position from noise each frame for a given time. Shake
 * keeps the routine's handle so that it can stop the earlier one.
 */
#include "antagonists/Mewo_shake.h"

#include "platform/anim/random.h"

namespace mewo {

void Mewo_shake::Start() {
    originalPosition = transform().localPosition();
}

void Mewo_shake::Shake(float duration, float magnitude) {
    // Stopped where it is, not put back: the new shake starts from the displaced position.
    if (shake_ != 0) StopRoutine(shake_);
    shake_ = StartRoutine(SmoothShake(duration, magnitude));
}

Routine Mewo_shake::SmoothShake(float duration, float magnitude) {
    originalPosition = transform().localPosition();
    double elapsed = 0;
    const float frequency = 25;
    while (elapsed < duration) {
        const float t = static_cast<float>(Time::time());
        // Each offset starts from the stored position, so offsets do not add up over the frames.
        Vector3 p = originalPosition;
        // A sample of 0.75 becomes half the magnitude, and 0.5 becomes no offset.
        p.x += magnitude * ((Perlin(t * frequency, 0) - 0.5f) * 2);
        p.y += magnitude * ((Perlin(0, t * frequency) - 0.5f) * 2);
        transform().setLocalPosition(p);
        elapsed += Time::deltaTime();
        co_await Wait::frame();
    }
    transform().setLocalPosition(originalPosition);
}

MEWO_REGISTER(Mewo_shake)

}  // namespace mewo
