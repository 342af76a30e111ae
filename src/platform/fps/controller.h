#pragma once
// A first-person character controller: a capsule that walks on what it stands on, slides along
// walls, climbs steps up to `stepOffset` and slopes up to `slopeLimit`, falls, jumps and crouches,
// driven by the input actions. The body turns for yaw; the camera (head) child takes the pitch.
//
// The capsule stands on the object's origin (its feet) and is moved by sweeps, not by the physics
// step, so it needs no body of its own. For triggers and people to notice the cat, give the object a
// CapsuleCollider (with a kinematic Rigidbody when thrown things should bump into it): the
// controller keeps that collider's size in step with its own capsule, crouched or standing.
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace mewo::platform {

class FirstPersonController : public Behaviour {
  public:
    // Moving (world units per second; crouched it is scaled by crouchSpeedFactor).
    float walkSpeed = 3;
    float crouchSpeedFactor = 0.5f;
    // Looking: degrees per degree of look input.
    float lookSensitivity = 1;
    float maxPitch = 85;
    // Jumping and falling.
    float jumpHeight = 0.5f;  // world units above the take-off point
    float gravity = 15;       // downward acceleration, world units per second squared
    // The capsule: feet on the object's origin.
    float radius = 0.2f;
    float height = 0.5f;
    float crouchHeight = 0.3f;
    float crouchTransitionSpeed = 2;  // world units of height per second
    // What it can walk over.
    float stepOffset = 0.15f;
    float slopeLimit = 45;  // degrees from level
    float skinWidth = 0.01f;
    // Layers it walks on and into; its own layer and those the layer matrix keeps from it are left out.
    int collisionMask = Physics::AllLayers;
    // The head: takes the pitch and goes down when crouching.
    Ref<Transform> cameraTransform;
    // Played each footstepDistance walked on the ground.
    Ref<AudioSource> footstepSound;
    float footstepDistance = 0.6f;

    // ---- for the app and the game ----------------------------------------------------------------
    // Yaw turns the body (a positive yaw turns +Z toward +X), pitch the head (positive looks down).
    void setLook(float yawDeg, float pitchDeg);
    // Turns the view toward a world point, from the camera (or the body when there is none).
    void lookAt(const Vector3& worldPoint);
    // Puts the feet at `position`, keeping the view, and stops any fall or jump.
    void teleport(const Vector3& position);
    float yaw() const { return yaw_; }
    float pitch() const { return pitch_; }
    bool isGrounded() const { return grounded_; }
    bool isCrouching() const { return crouch_ > 0.5f; }
    // World velocity over the last move.
    Vector3 velocity() const { return velocity_; }
    // The capsule's current height (between crouchHeight and height).
    float currentHeight() const;

    void Awake() override;
    void Update() override;

    static void describe(Describe<FirstPersonController>& d) { describeController(d); }

  protected:
    template <class T>
    static void describeController(Describe<T>& d) {
        d.field("walkSpeed", &T::walkSpeed)
            .field("crouchSpeedFactor", &T::crouchSpeedFactor)
            .field("lookSensitivity", &T::lookSensitivity)
            .field("maxPitch", &T::maxPitch)
            .field("jumpHeight", &T::jumpHeight)
            .field("gravity", &T::gravity)
            .field("radius", &T::radius)
            .field("height", &T::height)
            .field("crouchHeight", &T::crouchHeight)
            .field("crouchTransitionSpeed", &T::crouchTransitionSpeed)
            .field("stepOffset", &T::stepOffset)
            .field("slopeLimit", &T::slopeLimit)
            .field("skinWidth", &T::skinWidth)
            .field("collisionMask", &T::collisionMask)
            .field("cameraTransform", &T::cameraTransform)
            .field("footstepSound", &T::footstepSound)
            .field("footstepDistance", &T::footstepDistance)
            .property("yaw", &T::yaw)
            .property("pitch", &T::pitch)
            .property("isGrounded", &T::isGrounded)
            .property("isCrouching", &T::isCrouching)
            .property("velocity", &T::velocity);
    }

  private:
    struct Ground {
        bool found = false;
        float distance = 0;
        Vector3 normal{0, 1, 0};
    };

    struct Sweep {
        float travel = 0;
        bool hit = false;
        RaycastHit info;
    };
    int sweepMask() const;
    // Sphere centres of the capsule with its feet at `feet`, at height `h`.
    void capsuleAt(const Vector3& feet, float h, Vector3& p1, Vector3& p2, float& r) const;
    // How far the capsule can go along `dir` (unit) up to `dist`, keeping the skin.
    Sweep sweep(const Vector3& feet, const Vector3& dir, float dist) const;
    bool walkable(const Vector3& normal) const;
    // Whether a contact is ground to stand on: a walkable surface, or the edge of a step whose top
    // is walkable.
    bool standable(const RaycastHit& hit, const Vector3& feet) const;
    Ground probeGround(const Vector3& feet, float reach) const;
    void pushOut(Vector3& feet) const;
    Vector3 slide(Vector3 feet, const Vector3& delta) const;
    Vector3 moveGrounded(const Vector3& feet, const Vector3& delta);
    void moveVertical(Vector3& feet, float dy);
    void applyLook();
    void syncFromTransforms();
    void fitCollider();

    float yaw_ = 0;
    float pitch_ = 0;
    bool grounded_ = false;
    float verticalSpeed_ = 0;
    Vector3 velocity_{0, 0, 0};
    bool jumpWas_ = false;
    float crouch_ = 0;      // 0 standing .. 1 crouched
    float headOffset_ = 0;  // how far the head has been lowered (negative) for crouching
    float stepTravel_ = 0;
    Asset<AudioClip> defaultStep_;
    void playFootstep(const Vector3& feet);
    int mask_ = Physics::AllLayers;
    // What this controller last wrote, to notice when other code turned the body or the head.
    Quaternion appliedBody_{1, 0, 0, 0};
    Quaternion appliedHead_{1, 0, 0, 0};
    bool applied_ = false;
};

}  // namespace mewo::platform
