#pragma once
// Internals of the physics world, shared by the module's sources (not for game code).
#include <btBulletDynamicsCommon.h>

#include <array>
#include <map>
#include <memory>
#include <vector>

#include "physics.h"

namespace mewo::platform::physics_detail {

enum class Role { None, Static, Trigger, BodyChild };
// btCollisionObject::getUserIndex() tells what the user pointer is.
constexpr int kColliderObject = 1;
constexpr int kBodyObject = 2;
// Contacts closer than this count as touching.
constexpr float kContactOffset = 0.01f;

struct ColliderSlot {
    Collider* collider = nullptr;
    const Transform* transform = nullptr;  // the collider's, kept: the walks read it often
    WorldImpl* world = nullptr;
    std::uint64_t id = 0;  // registration order: keeps event order deterministic
    bool present = false;
    Role role = Role::None;    // what it is in Bullet now (None: not in the world)
    Role wanted = Role::None;  // what it was last built as (None stays None without a shape)
    ShapeDesc desc;
    bool convex = false;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleMesh> triangles;
    std::unique_ptr<btCollisionObject> object;  // Static and Trigger roles
    BodySlot* body = nullptr;                   // BodyChild role: the body whose compound holds the shape
    int childIndex = -1;
    btTransform localPose = btTransform::getIdentity();  // BodyChild: pose within the body
    Rigidbody* attached = nullptr;                       // the attached body while present
    Rigidbody* attachedNow = nullptr;                    // scratch during sync
    // The transforms walked when the attached body was last looked for: from the collider's own
    // up to the body's (or the root). While the world's bodies are as they were and the chain is
    // the same, so is the answer.
    std::vector<const Transform*> chain;
    Rigidbody* chainFound = nullptr;
    // Which collider class it is, so an unmoved collider's shape can be checked against the
    // fields `desc` was made from without building a new one.
    enum class Kind { Other, Box, Sphere, Capsule, Mesh } kind = Kind::Other;
    struct Fields {
        Vector3 size{0, 0, 0};
        float radius = 0, height = 0;
        int direction = 0;
    } fields;
    std::uint64_t version = ~0ull;  // transform version last applied
    Vector3 scale{1, 1, 1};
    int layer = 0;
    bool warnedShape = false;
    std::uint64_t stamp = 0;  // new for every Bullet object made for this slot (never reused)

    // Trigger role: what each nearby object's shapes touched at the last test. A pair's answer
    // holds while neither side was rebuilt nor moved and no layer changed (a body's child shapes
    // are filtered by layer inside the narrowphase); the other filters are applied every step.
    struct Seen {
        const btCollisionObject* object;   // the nearby Bullet object tested
        std::uint64_t stamp;               // its stamp then: a rebuilt object has a new one
        btTransform pose;                  // its pose then: a moved object is tested again
        std::vector<ColliderSlot*> slots;  // the colliders of it the trigger touched
    };
    std::vector<Seen> seen, seenNext;  // seenNext: scratch of the step, kept for its storage
    // The whole cache stands only for the trigger as it was when it was filled: the stamp of the
    // trigger's own Bullet object then (a rebuilt trigger starts afresh), the world's layerEpoch
    // then (any layer change or matrix change since empties it) and the trigger's pose then (a
    // moved trigger tests everything again).
    std::uint64_t seenStamp = 0;
    std::uint64_t seenEpoch = 0;
    btTransform seenPose = btTransform::getIdentity();
};

struct BodySlot {
    Rigidbody* rb = nullptr;
    const Transform* transform = nullptr;  // the body's, kept: the walks read it often
    WorldImpl* world = nullptr;
    std::uint64_t id = 0;
    bool present = false;
    bool dirty = true;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderSlot*> children, newChildren;
    // What the Bullet body was built with.
    bool kinematic = false;
    float mass = 0, drag = -1, angularDrag = -1;
    bool useGravity = true;
    int constraints = 0;
    std::uint64_t version = ~0ull;
    int depth = 0;
    std::uint32_t layerBits = 0;
    // The body's pose from its transform, as of transform version `poseVersion`.
    btTransform pose = btTransform::getIdentity();
    std::uint64_t poseVersion = ~0ull;
    const btTransform& poseNow();
    Vector3 preStepVelocity{0, 0, 0};
    std::uint64_t stamp = 0;  // new for every Bullet body built (never reused)
    // Whether Bullet may have moved the body or touched its contacts this step: awake before or
    // after it, or given a velocity, a wake or a pose by the game since the last one.
    bool awakeBefore = true;
    bool stirred = true;
    bool live() const { return awakeBefore || stirred || (body && body->isActive()); }
    // A dynamic body's pose before and after the last step, for drawing in between.
    btTransform drawnFrom = btTransform::getIdentity(), drawnTo = btTransform::getIdentity();
    bool drawnKnown = false;
};

class Dispatcher : public btCollisionDispatcher {
  public:
    Dispatcher(btCollisionConfiguration* config, WorldImpl* world)
        : btCollisionDispatcher(config), world_(world) {}
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;

  private:
    WorldImpl* world_;
};

struct PairKey {
    std::uint64_t a, b;
    auto operator<=>(const PairKey&) const = default;
};

struct WorldImpl {
    // Bullet's default pools hold 4,096 manifolds and 4,096 collision algorithms, about 4 MiB
    // touched at start; the house holds well under a hundred manifolds at a time. Past the pool Bullet
    // allocates each one on its own, so a big pile only costs an allocation per new pair.
    static btDefaultCollisionConstructionInfo poolSizes() {
        btDefaultCollisionConstructionInfo info;
        info.m_defaultMaxPersistentManifoldPoolSize = 512;
        info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
        return info;
    }

    explicit WorldImpl(PhysicsWorld& owner);
    ~WorldImpl();

    PhysicsWorld& owner;
    btDefaultCollisionConfiguration config{poolSizes()};
    Dispatcher dispatcher{&config, this};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    std::vector<std::unique_ptr<ColliderSlot>> colliders;  // in id order
    std::vector<std::unique_ptr<BodySlot>> bodies;
    std::uint64_t nextId = 1;     // the next slot's id: ids keep the order events are delivered in
    std::uint64_t nextStamp = 1;  // the next Bullet object's stamp (a trigger's cache keys on it)
    // Bumped when a collider's layer or the layer matrix changes: every trigger cache filled before
    // it is stale, as a changed layer can make or break any pair.
    std::uint64_t layerEpoch = 1;
    bool structureDirty = true;
    std::uint64_t activitySeen = ~0ull;  // activityChanges() at the last walk
    std::vector<BodySlot*> order;        // the dynamic bodies, parents before children
    bool orderDirty = true;
    int batchDepth = 0;                    // open PhysicsQueryBatch scopes
    bool batchSynced = false;              // synced since the outermost one opened
    std::array<std::uint32_t, 32> matrix;  // bit j of matrix[i]: layers i and j collide
    Vector3 gravity{0, -9.81f, 0};

    struct Touch {
        ColliderSlot* a;
        ColliderSlot* b;
    };
    // Collision pairs touching after the last step, in key order. A pair of two colliders that
    // were both at rest through a step (statics and sleeping bodies) keeps its entry unseen:
    // Bullet ran no contact generation for it, so its contacts are as they were.
    struct Touching {
        PairKey key;
        ColliderSlot* a;
        ColliderSlot* b;
    };
    std::vector<Touching> touching, touchingNext;
    // A pair found in a manifold this step (the manifold's index), and one contact of it.
    struct Found {
        PairKey key;
        ColliderSlot* a;
        ColliderSlot* b;
        int manifold;
    };
    std::vector<Found> found;
    struct Contact {
        Vector3 point, normal;  // normal toward the pair's first collider
        float separation;
    };
    std::map<PairKey, Touch> overlaps;  // trigger pairs overlapping after the last step
    // Scratch of the step: the objects near the trigger being tested, and the trigger pairs
    // overlapping now (sorted by key once all are in).
    std::vector<const btCollisionObject*> near;
    std::vector<std::pair<PairKey, Touch>> overlapping;

    // ---- registration ----
    void addCollider(Collider& c);
    void forgetCollider(Collider& c, bool deliverExits);
    void addBody(Rigidbody& rb);
    void forgetBody(Rigidbody& rb);

    // ---- keeping Bullet in step with the objects ----
    void sync();
    // Whether the collider is as the last walk left it (nothing to bring in step); `sameActivity`:
    // no component was shown, hidden, switched or destroyed since that walk.
    bool inStep(const ColliderSlot& s, bool sameActivity) const;
    // Brings one collider in step with its object; true when its part in a body may have changed
    // (it joined, left or was rebuilt, or its body must be built again).
    bool syncCollider(ColliderSlot& s, bool rescan);
    void syncPoses();  // transform changes only (after the step)
    void removeFromWorld(ColliderSlot& s);
    void destroyBody(BodySlot& b);
    void buildBody(BodySlot& b);
    void applyBodyProperties(BodySlot& b);
    void wakeAround(const btCollisionObject& obj);
    void cleanPairs(btCollisionObject* obj);
    void cleanAllPairs();

    // ---- stepping ----
    void step(double dt);
    bool drawnPose(const BodySlot& b, Vector3& position, Quaternion& rotation) const;
    // Appends the trigger's pairs overlapping now to `overlapping`.
    void testTrigger(ColliderSlot& t);
    // The colliders of `o` the trigger touches, when exact geometry is sure for each of its shapes
    // (see nearness.h); false, with `slots` empty, when Bullet's closest-point test must decide.
    bool touchedSurely(const ColliderSlot& t, const btCollisionObject& o,
                       std::vector<ColliderSlot*>& slots) const;
    // The contacts of a found pair in its manifold, in the manifold's order.
    void contactsOf(const Found& f, std::vector<Contact>& out) const;
    // Whether a collider's contacts may have changed this step (see touching).
    bool live(const ColliderSlot& s) const {
        return s.role != Role::Static &&
               !(s.role == Role::BodyChild && s.body && s.body->body && !s.body->live());
    }
    bool live(const btCollisionObject* o) const {
        if (o->getUserIndex() == kBodyObject)
            return static_cast<const BodySlot*>(o->getUserPointer())->live();
        return o->getUserIndex() != kColliderObject ||
               static_cast<const ColliderSlot*>(o->getUserPointer())->role != Role::Static;
    }

    // ---- filters and lookups ----
    bool layersCollide(int a, int b) const { return (matrix[static_cast<std::size_t>(a)] >> b) & 1u; }
    bool bitsCollide(std::uint32_t a, std::uint32_t b) const;
    std::uint32_t layerBitsOf(const btCollisionObject* obj) const;
    std::uint64_t stampOf(const btCollisionObject* obj) const;
    ColliderSlot* slotOf(const btCollisionObject* obj, int childIndex) const;
    ColliderSlot* slotOf(const btCollisionObjectWrapper* wrap, int childIndex) const;
    // A slot a query (ray, sweep, overlap) may report.
    bool queryable(const ColliderSlot& s, int layerMask, const GameObject* ignore) const;
    bool objectQueryable(const btCollisionObject* obj, int layerMask, const GameObject* ignore) const;
    Vector3 velocityOf(const ColliderSlot& s) const;

    bool raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                 RaycastHit* hit);
    bool sweep(const btConvexShape& shape, const btTransform& from, const Vector3& direction,
               float maxDistance, int layerMask, RaycastHit& hit, const GameObject* ignore);
    std::vector<OverlapHit> overlap(btCollisionObject& probe, int layerMask, const GameObject* ignore);
    void fillHit(ColliderSlot& s, const Vector3& point, const Vector3& normal, float distance,
                 RaycastHit& hit) const;
};

// ---- helpers shared by the world's sources (defined in world.cpp) ----
constexpr double kFixedDt = 0.02;
btTransform poseOf(const Transform& t);
// The collider's pose: its transform moved by `center` in the object's own space.
btTransform colliderPose(const Collider& c);
bool samePose(const btTransform& a, const btTransform& b);
int depthOf(const Transform& t);
// Bullet's linear damping for the game's drag (v *= 1 / (1 + drag * dt) each step).
float dampingFor(float drag);
bool under(const GameObject& obj, const GameObject* ancestor);
std::unique_ptr<btCollisionShape> makeShape(const ShapeDesc& d, bool convex,
                                            std::unique_ptr<btTriangleMesh>& tris);

// Components of the objects that hear about a collider: its own object and, when it differs, its
// body's object. Taken when a pair's delivery starts, skipping anything being destroyed.
struct Recipient {
    Component* c;
    std::shared_ptr<detail::Anchor> anchor;
};
std::vector<Recipient> recipientsOf(const ColliderSlot& s, unsigned hook);
// One trigger enter or exit between two colliders, to both sides' recipients.
void deliverTrigger(ColliderSlot& a, ColliderSlot& b, bool enter);

inline btVector3 toBt(const Vector3& v) {
    return {v.x, v.y, v.z};
}
inline Vector3 toGlm(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion toBt(const Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion toGlm(const btQuaternion& q) {
    return Quaternion(q.w(), q.x(), q.y(), q.z());
}

}  // namespace mewo::platform::physics_detail
