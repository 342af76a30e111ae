#pragma once
// The cat's hands. Every frame a ray along the camera's view colours the crosshair, highlights what
// the cat looks at and shows the pick or the ad control. On request: the pick action (carry a
// household object or take up a gun; in gun mode with empty paws, fire a projectile), the drop
// action (fling the held object forward with a random spin) and the pee switch.
#include <vector>

#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/ui/ui.h"

namespace mewo {

using namespace mewo::platform;

struct Mewo_CameraRaycastThrow : Behaviour {
    Ref<GameObject> pee;
    Ref<GameObject> gunbutton;
    std::vector<Ref<GameObject>> gun;
    Ref<Button> adbutton;
    Ref<Button> throwButton;
    Ref<Button> dropButton;
    Ref<Camera> playerCamera;
    float raycastRange = 10;
    int targetLayer = 0;
    Ref<Transform> Object_Pos;
    Ref<GameObject> Pick_Button;
    Ref<GameObject> Drop_Button;
    Ref<Image> crosshair;
    Ref<GameObject> shootparticle;
    Ref<GameObject> pickedObject;
    Ref<Rigidbody> pickedRigidbody;
    int I = 0;
    Ref<Text> Life;
    bool isgunactive = false;
    Ref<Transform> shootPoint;
    float shootForce = 20;
    Ref<GameObject> lastHighlightedObject;
    bool flags = false;
    bool firsttime = false;

    // Fling given to a dropped object, and the bound of each random torque component.
    static constexpr float DropImpulse = 40;
    static constexpr float DropTorque = 150;
    // The fling leaves no faster than it sends a 3 kg household thing (about 13 m/s): the full
    // impulse would throw a light gun or a poop through the walls.
    static constexpr float FlingMassFloor = 3;
    // What a carried thing is held clear of: walls, floors, furniture (Default) and door leaves.
    static constexpr int HoldBlockers = (1 << 0) | (1 << 10);
    static constexpr float PeeSeconds = 5;

    void Start() override;
    void Update() override;

    void playad();
    void shoot();
    void peeon();

    static void describe(Describe<Mewo_CameraRaycastThrow>& d) {
        d.field("pee", &Mewo_CameraRaycastThrow::pee)
            .field("gunbutton", &Mewo_CameraRaycastThrow::gunbutton)
            .field("gun", &Mewo_CameraRaycastThrow::gun)
            .field("adbutton", &Mewo_CameraRaycastThrow::adbutton)
            .field("throwButton", &Mewo_CameraRaycastThrow::throwButton)
            .field("dropButton", &Mewo_CameraRaycastThrow::dropButton)
            .field("playerCamera", &Mewo_CameraRaycastThrow::playerCamera)
            .field("raycastRange", &Mewo_CameraRaycastThrow::raycastRange)
            .field("targetLayer", &Mewo_CameraRaycastThrow::targetLayer)
            .field("Object_Pos", &Mewo_CameraRaycastThrow::Object_Pos)
            .field("Pick_Button", &Mewo_CameraRaycastThrow::Pick_Button)
            .field("Drop_Button", &Mewo_CameraRaycastThrow::Drop_Button)
            .field("crosshair", &Mewo_CameraRaycastThrow::crosshair)
            .field("shootparticle", &Mewo_CameraRaycastThrow::shootparticle)
            .field("pickedObject", &Mewo_CameraRaycastThrow::pickedObject)
            .field("pickedRigidbody", &Mewo_CameraRaycastThrow::pickedRigidbody)
            .field("I", &Mewo_CameraRaycastThrow::I)
            .field("Life", &Mewo_CameraRaycastThrow::Life)
            .field("isgunactive", &Mewo_CameraRaycastThrow::isgunactive)
            .field("shootPoint", &Mewo_CameraRaycastThrow::shootPoint)
            .field("shootForce", &Mewo_CameraRaycastThrow::shootForce)
            .field("lastHighlightedObject", &Mewo_CameraRaycastThrow::lastHighlightedObject)
            .field("flags", &Mewo_CameraRaycastThrow::flags)
            .field("firsttime", &Mewo_CameraRaycastThrow::firsttime)
            .method("playad", &Mewo_CameraRaycastThrow::playad)
            .method("shoot", &Mewo_CameraRaycastThrow::shoot)
            .method("peeon", &Mewo_CameraRaycastThrow::peeon)
            // Reached by name: the pick and drop controls' listeners, the reward callback of
            // playad, and the schedule of peeon.
            .method("ThrowRaycast", &Mewo_CameraRaycastThrow::ThrowRaycast)
            .method("DropObject", &Mewo_CameraRaycastThrow::DropObject)
            .method("off", &Mewo_CameraRaycastThrow::off);
    }

  private:
    void UpdateCrosshair();
    void ThrowRaycast();
    void DropObject();
    void off();
    void alloff();

    void ClearHighlight();
    void CarrySteps(GameObject& held);
    void GunPickupSteps(GameObject& held, const std::string& tag);
    void HideMarkerChild(GameObject& held);
    void StopPhysics(GameObject& held);
    void ParentToHoldPoint(GameObject& held);
    void Release();
    void KeepHeldClear();
};

// The cat's paw attack: "Attack" on for 0.85 s; a press while it is on is ignored.
struct Mewo_Animator_Controller : Behaviour {
    Ref<Animator> Player_Animator;
    bool flag = false;

    static constexpr float PunchSeconds = 0.85f;

    void Attack_Punch();
    void Attack_Punchfalse();

    static void describe(Describe<Mewo_Animator_Controller>& d) {
        d.field("Player_Animator", &Mewo_Animator_Controller::Player_Animator)
            .field("flag", &Mewo_Animator_Controller::flag)
            .method("Attack_Punch", &Mewo_Animator_Controller::Attack_Punch)
            .method("Attack_Punchfalse", &Mewo_Animator_Controller::Attack_Punchfalse)
            .method("turnoff", &Mewo_Animator_Controller::turnoff);
    }

  private:
    void turnoff();
};

}  // namespace mewo
