/*
 * The trigger events flip isOpen and play a sound; Update reads that flag each frame and turns the
 * leaf toward one of the two rotations Start took from its initial pose.
 */
#include "props/dooropen.h"

#include <algorithm>

#include "flow/vocabulary.h"
#include "platform/audio/audio.h"

namespace mewo {

namespace {
bool opensDoor(const GameObject& obj) {
    return obj.CompareTag(tags::Player) || obj.CompareTag(tags::Human) || obj.CompareTag(tags::Enemy) ||
           obj.CompareTag(tags::rad);
}
}  // namespace

void dooropen::Start() {
    closedRotation = door->localRotation();
    // About the parent's up axis, after the closed pose.
    openRotation = eulerToQuat(Vector3(0, openAngle, 0)) * closedRotation;
}

void dooropen::Update() {
    const Quaternion target = isOpen ? openRotation : closedRotation;
    // Capped at 1 so a long frame lands on the target: at speed 2, a 0.6 s frame gives 1.2, cut to
    // 1.
    const float t = std::clamp(static_cast<float>(Time::deltaTime()) * speed, 0.0f, 1.0f);
    door->setLocalRotation(t >= 1 ? target : glm::slerp(door->localRotation(), target, t));
}

void dooropen::OnTriggerEnter(Collider& other) {
    if (!opensDoor(other.gameObject())) return;
    // Tested before the flag is set, so entering an already open door is silent.
    if (!isOpen) Sound::play("door_open", door->position());
    isOpen = true;
}

void dooropen::OnTriggerExit(Collider& other) {
    if (!opensDoor(other.gameObject())) return;
    if (isOpen) Sound::play("door_close", door->position());
    isOpen = false;
}

MEWO_REGISTER(dooropen)

}  // namespace mewo
