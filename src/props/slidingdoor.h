#pragma once
// A sliding door with two leaves that opens for the cat only. Each leaf eases toward its open or
// closed world position by the fraction frame time x speed of the remaining distance each frame.
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace mewo {

using namespace mewo::platform;

struct slidingdoor : Behaviour {
    Ref<Transform> leftDoor;
    Ref<Transform> rightDoor;
    Vector3 leftOpenOffset{-2, 0, 0};  // world units
    Vector3 rightOpenOffset{2, 0, 0};
    float speed = 2;  // per second
    Vector3 leftClosedPos{0, 0, 0};
    Vector3 rightClosedPos{0, 0, 0};
    Vector3 leftOpenPos{0, 0, 0};
    Vector3 rightOpenPos{0, 0, 0};
    bool isOpen = false;

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    static void describe(Describe<slidingdoor>& d) {
        d.field("leftDoor", &slidingdoor::leftDoor)
            .field("rightDoor", &slidingdoor::rightDoor)
            .field("leftOpenOffset", &slidingdoor::leftOpenOffset)
            .field("rightOpenOffset", &slidingdoor::rightOpenOffset)
            .field("speed", &slidingdoor::speed)
            .field("leftClosedPos", &slidingdoor::leftClosedPos)
            .field("rightClosedPos", &slidingdoor::rightClosedPos)
            .field("leftOpenPos", &slidingdoor::leftOpenPos)
            .field("rightOpenPos", &slidingdoor::rightOpenPos)
            .field("isOpen", &slidingdoor::isOpen);
    }
};

}  // namespace mewo
