/*
 * Jolts its own object at random, restores it, then brings up the level-fail panel through a
 * delayed call. Other behaviours reach it through instance, set in Start, and may run the Shake
 * routine themselves, as enemyai does.
 */
#include "antagonists/camerashake.h"

#include "platform/anim/random.h"
#include "platform/device/device.h"

namespace mewo {

Ref<camerashake> camerashake::instance;

void camerashake::Start() {
    instance = this;
}

Routine camerashake::Shake(float duration, float magnitude) {
    const Vector3 rest = transform().localPosition();
    double elapsed = 0;
    while (elapsed < duration) {
        const float x = Random::Range(-1.0f, 1.0f) * magnitude;
        const float y = Random::Range(-1.0f, 1.0f) * magnitude;
        // Added to the rest position each time, so the camera cannot drift.
        transform().setLocalPosition(rest + Vector3(x, y, 0));
        elapsed += Time::deltaTime();
        co_await Wait::frame();
    }
    transform().setLocalPosition(rest);
    Invoke("off", 1);
}

void camerashake::Startshakecamera() {
    StartRoutine(Shake(0.5f, 0.3f));
}

void camerashake::off() {
    levelfail->SetActive(true);
}

void camerashake::moregames() {
    Device::openURL(Device::storeDetailsAddress());
}

MEWO_REGISTER(camerashake)

}  // namespace mewo
