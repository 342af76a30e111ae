/*
 * Start records where each leaf stands closed and derives its open position; the trigger events
 * flip isOpen, and Update moves both leaves toward the matching pair.
 */
#include "props/slidingdoor.h"

#include <algorithm>

#include "flow/vocabulary.h"
#include "platform/audio/audio.h"

namespace mewo {

namespace {
void easeToward(Transform& leaf, const Vector3& target, float speed) {
    // At speed 2, a 0.02 s frame covers 0.04 of the gap; the cap at 1 keeps a long frame from
    // passing the target.
    const float t = std::clamp(static_cast<float>(Time::deltaTime()) * speed, 0.0f, 1.0f);
    leaf.setPosition(glm::mix(leaf.position(), target, t));
}
}  // namespace

void slidingdoor::Start() {
    leftClosedPos = leftDoor->position();
    rightClosedPos = rightDoor->position();
    // Offsets follow the world axes: a leaf closed at x = 5 with offset -2 opens at x = 3, however
    // the door is turned.
    leftOpenPos = leftClosedPos + leftOpenOffset;
    rightOpenPos = rightClosedPos + rightOpenOffset;
}

void slidingdoor::Update() {
    // With either leaf unset, neither moves.
    if (!leftDoor || !rightDoor) return;
    easeToward(*leftDoor, isOpen ? leftOpenPos : leftClosedPos, speed);
    easeToward(*rightDoor, isOpen ? rightOpenPos : rightClosedPos, speed);
}

void slidingdoor::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag(tags::Player)) return;
    if (!isOpen) Sound::play("door_open", transform().position());
    isOpen = true;
}

void slidingdoor::OnTriggerExit(Collider& other) {
    if (!other.gameObject().CompareTag(tags::Player)) return;
    if (isOpen) Sound::play("door_close", transform().position());
    isOpen = false;
}

MEWO_REGISTER(slidingdoor)

}  // namespace mewo
