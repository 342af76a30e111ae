#pragma once
// A swinging door: opens while the cat, a person, Varo or a "rad" object comes in, closes when one
// of them leaves (it does not count who is still inside). The leaf eases toward its target pose,
// covering the fraction frame time x speed of the remaining angle each frame.
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace mewo {

using namespace mewo::platform;

struct dooropen : Behaviour {
    Ref<Transform> door;
    float openAngle = 90;                   // degrees about the up axis
    float speed = 2;                        // per second
    Quaternion closedRotation{1, 0, 0, 0};  // the leaf's local rotation at start
    Quaternion openRotation{1, 0, 0, 0};
    bool isOpen = false;

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    static void describe(Describe<dooropen>& d) {
        d.field("door", &dooropen::door)
            .field("openAngle", &dooropen::openAngle)
            .field("speed", &dooropen::speed)
            .field("isOpen", &dooropen::isOpen)
            .property("closedRotation", &dooropen::closedEuler)
            .property("openRotation", &dooropen::openEuler);
    }

  private:
    // The two poses as Euler angles, for scripts and tests.
    Vector3 closedEuler() const { return quatToEuler(closedRotation); }
    Vector3 openEuler() const { return quatToEuler(openRotation); }
};

}  // namespace mewo
