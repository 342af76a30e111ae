#pragma once
// Rigid bodies, colliders, triggers, contacts, ray casts and the layer matrix, on Bullet.
//
// An object without a Rigidbody (on itself or an ancestor) is static; a kinematic body follows its
// transform; a dynamic body drives it. A transform write teleports a dynamic body and keeps its
// velocity. Colliders take part while shown and enabled; their fields (size, centre, isTrigger,
// the object's layer) may be changed at any time and are picked up before the next step or query.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/service.h"

namespace mewo::platform {

class Rigidbody;
class Collider;
class PhysicsWorld;

namespace physics_detail {
struct ColliderSlot;
struct BodySlot;
struct WorldImpl;
}  // namespace physics_detail

enum class ForceMode {
    Force = 0,           // mass-dependent, over one fixed step
    Impulse = 1,         // mass-dependent, at once
    VelocityChange = 2,  // mass-independent, at once
    Acceleration = 5,    // mass-independent, over one fixed step
};

// Rigidbody::constraints bits (world axes).
struct RigidbodyConstraints {
    static constexpr int None = 0;
    static constexpr int FreezePositionX = 1 << 1;
    static constexpr int FreezePositionY = 1 << 2;
    static constexpr int FreezePositionZ = 1 << 3;
    static constexpr int FreezeRotationX = 1 << 4;
    static constexpr int FreezeRotationY = 1 << 5;
    static constexpr int FreezeRotationZ = 1 << 6;
    static constexpr int FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ;
    static constexpr int FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ;
    static constexpr int FreezeAll = FreezePosition | FreezeRotation;
};

// What a collider's shape is, in world size (scale applied), relative to the collider's pose.
struct ShapeDesc {
    enum class Kind { None, Box, Sphere, Capsule, Mesh };
    Kind kind = Kind::None;
    Vector3 size{0, 0, 0};   // box: full size
    float radius = 0;        // sphere, capsule
    float height = 0;        // capsule: total height, caps included
    int direction = 1;       // capsule axis: 0 x, 1 y, 2 z
    std::string mesh;        // mesh: primitive name
    Vector3 scale{1, 1, 1};  // mesh: the object's scale
    bool operator==(const ShapeDesc&) const = default;
};

// Base of every collider. Its pose is its object's transform, offset by `center` (in the
// object's own space, so scaled and rotated with it).
class Collider : public Behaviour {
  public:
    bool isTrigger = false;
    Vector3 center{0, 0, 0};

    ~Collider() override;

    // The body this collider belongs to: the nearest Rigidbody on its object or an ancestor.
    Rigidbody* attachedRigidbody() const;
    // True while the collider takes part in the world (shown, enabled, not being destroyed).
    bool inWorld() const;
    // The shape in world space as triangles, appended (navigation bake, bounds). Box and mesh
    // shapes are exact, spheres and capsules are approximated.
    virtual void appendWorldTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const;
    // World-space axis-aligned bounds of the shape; false when it has none.
    bool worldBounds(Vector3& min, Vector3& max) const;
    // The shape in world size.
    ShapeDesc shapeDesc() const { return shapeFor(transform().lossyScale()); }
    // The shape for a given scale of the object (its lossy scale).
    virtual ShapeDesc shapeFor(const Vector3& scale) const;
    // The shape's reference point in world space: the transform offset by `center`.
    Vector3 worldCenter() const;

    void Awake() override;
    void OnDestroy() override;

  protected:
    template <class T>
    static void describeCollider(Describe<T>& d) {
        d.field("isTrigger", &T::isTrigger).field("center", &T::center);
    }

  private:
    friend struct physics_detail::WorldImpl;
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    physics_detail::ColliderSlot* slot_ = nullptr;
};

class BoxCollider : public Collider {
  public:
    Vector3 size{1, 1, 1};
    ShapeDesc shapeFor(const Vector3& scale) const override;
    void appendWorldTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    static void describe(Describe<BoxCollider>& d) {
        describeCollider(d);
        d.field("size", &BoxCollider::size);
    }
};

class SphereCollider : public Collider {
  public:
    float radius = 0.5f;
    ShapeDesc shapeFor(const Vector3& scale) const override;
    static void describe(Describe<SphereCollider>& d) {
        describeCollider(d);
        d.field("radius", &SphereCollider::radius);
    }
};

class CapsuleCollider : public Collider {
  public:
    float radius = 0.5f;
    float height = 2;   // total, caps included
    int direction = 1;  // 0 x, 1 y, 2 z (the object's own axes)
    ShapeDesc shapeFor(const Vector3& scale) const override;
    static void describe(Describe<CapsuleCollider>& d) {
        describeCollider(d);
        d.field("radius", &CapsuleCollider::radius)
            .field("height", &CapsuleCollider::height)
            .field("direction", &CapsuleCollider::direction);
    }
};

// A triangle mesh from one of the primitive meshes (box, sphere, capsule, cylinder, plane, quad),
// scaled by the object. Static geometry is exact; on a dynamic body or as a trigger its convex
// hull stands in, as a concave shape cannot move.
class MeshCollider : public Collider {
  public:
    std::string mesh = "box";
    ShapeDesc shapeFor(const Vector3& scale) const override;
    void appendWorldTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const override;
    static void describe(Describe<MeshCollider>& d) {
        describeCollider(d);
        d.field("mesh", &MeshCollider::mesh);
    }
};

class Rigidbody : public Component {
  public:
    float mass = 1;
    float drag = 0;  // linear: v *= 1 / (1 + drag * dt) each step
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    int constraints = RigidbodyConstraints::None;
    float maxAngularVelocity = 7;  // radians per second

    ~Rigidbody() override;

    // World linear velocity; the value after the last step, or the one last set.
    Vector3 velocity() const { return velocity_; }
    void setVelocity(const Vector3& v);
    // World angular velocity, radians per second.
    Vector3 angularVelocity() const { return angularVelocity_; }
    void setAngularVelocity(const Vector3& w);
    // Forces act in the next fixed step (Force and Acceleration over that step's 0.02 s). A
    // kinematic body ignores them.
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    bool IsSleeping() const;
    void WakeUp();

    void Awake() override;
    void OnDestroy() override;

    static void describe(Describe<Rigidbody>& d) {
        d.field("mass", &Rigidbody::mass)
            .field("drag", &Rigidbody::drag)
            .field("angularDrag", &Rigidbody::angularDrag)
            .field("useGravity", &Rigidbody::useGravity)
            .field("isKinematic", &Rigidbody::isKinematic)
            .field("constraints", &Rigidbody::constraints)
            .field("maxAngularVelocity", &Rigidbody::maxAngularVelocity)
            .property("velocity", &Rigidbody::velocity)
            .property("angularVelocity", &Rigidbody::angularVelocity);
    }

  private:
    friend struct Physics;
    friend struct physics_detail::WorldImpl;
    PhysicsWorld* world_ = nullptr;
    physics_detail::BodySlot* slot_ = nullptr;
    Vector3 velocity_{0, 0, 0};
    Vector3 angularVelocity_{0, 0, 0};
    bool velocityWritten_ = false;
    bool angularVelocityWritten_ = false;
    bool wake_ = false;
    // Accumulated until the next step.
    Vector3 pendingVelocity_{0, 0, 0};         // linear velocity change
    Vector3 pendingTorqueImpulse_{0, 0, 0};    // goes through the inertia tensor
    Vector3 pendingAngularVelocity_{0, 0, 0};  // angular velocity change
};

struct ContactPoint {
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};  // from the other collider toward this one
    float separation = 0;     // negative when overlapping
    Ref<Collider> thisCollider;
    Ref<Collider> otherCollider;
};

// What OnCollisionEnter receives, seen from one side of the pair.
struct Collision {
    Ref<Collider> collider;             // the other collider
    Ref<Rigidbody> rigidbody;           // its body, if any
    Ref<GameObject> gameObject;         // the other object: its body's object, else the collider's
    Vector3 relativeVelocity{0, 0, 0};  // the other side's velocity minus this side's, before the step
    std::vector<ContactPoint> contacts;

    Transform& transform() const { return gameObject->transform(); }
    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts.at(static_cast<std::size_t>(i)); }
};

struct RaycastHit {
    Ref<Collider> collider;
    Ref<Rigidbody> rigidbody;
    Ref<GameObject> gameObject;  // the body's object, else the collider's
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};
    float distance = 0;

    Transform& transform() const { return gameObject->transform(); }
};

// A collider a query shape overlaps, with the way out: moving the query shape by normal * depth
// separates it.
struct OverlapHit {
    Ref<Collider> collider;
    Vector3 normal{0, 0, 0};
    float depth = 0;
};

struct Physics {
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr int AllLayers = ~0;
    static constexpr int IgnoreRaycastLayer = 2;
    static constexpr int DefaultRaycastLayers = ~(1 << IgnoreRaycastLayer);

    // Nearest hit along the ray, skipping triggers and layers outside the mask.
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                        RaycastHit& hit);
    static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Infinity,
                        int layerMask = DefaultRaycastLayers);
    // A capsule (sphere centres point1, point2) swept along direction; the nearest collider it
    // meets, skipping triggers, layers outside the mask and colliders on `ignore` (or its body).
    static bool CapsuleCast(const Vector3& point1, const Vector3& point2, float radius,
                            const Vector3& direction, float maxDistance, int layerMask, RaycastHit& hit,
                            const GameObject* ignore = nullptr);
    static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                           int layerMask, RaycastHit& hit, const GameObject* ignore = nullptr);
    // Colliders the capsule overlaps now (triggers skipped), each with the way out.
    static std::vector<OverlapHit> OverlapCapsule(const Vector3& point1, const Vector3& point2, float radius,
                                                  int layerMask = AllLayers,
                                                  const GameObject* ignore = nullptr);

    // The global layer matrix: contacts and trigger reports between the two layers stop (or
    // resume). A layer outside 0..31 writes one error line and changes nothing.
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);

    static Vector3 gravity();
    static void setGravity(const Vector3& g);
    // Pushes transform writes made since the last step into the world (queries do it on their own).
    static void SyncTransforms();
    // Where a dynamic body is to be drawn this frame: between its poses after the last two fixed
    // steps, by how far the game clock has gone on since the last one, so its motion is smooth at
    // any frame rate and time scale. Drawing only: the transform itself keeps the step's pose.
    // False, and nothing written, for anything else and for a body whose transform was written
    // since the step (it is drawn where it was put).
    static bool DrawnPose(const Transform& t, Vector3& position, Quaternion& rotation);
};

// Queries bring the world up to date with the objects first. Inside one of these they do it once
// for the whole batch: many queries in a row while no game code runs (a particle step).
class PhysicsQueryBatch {
  public:
    PhysicsQueryBatch();
    ~PhysicsQueryBatch();
    PhysicsQueryBatch(const PhysicsQueryBatch&) = delete;
    PhysicsQueryBatch& operator=(const PhysicsQueryBatch&) = delete;

  private:
    physics_detail::WorldImpl* world_;
};

// The Bullet world behind the façade: one per engine. The service is there from the engine's start;
// its Bullet world is built on first use (a scene without colliders never pays for its pools).
class PhysicsWorld : public Service {
  public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    void fixedStep(double dt) override;

    physics_detail::WorldImpl& impl();
    physics_detail::WorldImpl* existingImpl() { return impl_.get(); }
    // Colliders and bodies currently known (awake, not destroyed); tests and tools.
    std::size_t colliderCount() const;
    std::size_t bodyCount() const;

  private:
    friend class Collider;
    friend class Rigidbody;
    std::unique_ptr<physics_detail::WorldImpl> impl_;
};

}  // namespace mewo::platform
