/*
 * Ties the collider and rigidbody components and the static Physics calls to one WorldImpl, which
 * holds the Bullet world and is built on first use. Components register with it in Awake and are
 * taken out again in OnDestroy and in their destructors. Colliders turn their fields and the
 * object's scale into a ShapeDesc, or into world space triangles appended to shared lists.
 * Velocity setters, forces and wake requests only leave values and flags on the Rigidbody. Casts
 * and overlaps build a temporary Bullet shape at a pose and hand it to the world.
 */
#include "physics.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/core/engine_internal.h"
#include "primitives.h"
#include "world.h"

namespace mewo::platform {

MEWO_SERVICE(PhysicsWorld, ServiceOrder::Physics)

using physics_detail::toBt;
using physics_detail::toGlm;

namespace {
// Goes through impl(), so a call made before any collider or body exists builds the world.
physics_detail::WorldImpl& world() {
    return Engine::get().service<PhysicsWorld>().impl();
}

bool validLayer(int l) {
    return l >= 0 && l <= 31;
}

// Rotation that turns +y onto `axis` (unit length).
Quaternion fromUp(const Vector3& axis) {
    // The quaternion (1 + cos, cross product) points along the half-angle rotation once
    // normalized. For axis (1, 0, 0), d is 0 and the cross product (0, 0, -1), which gives -90
    // degrees about z and takes +y to +x.
    const Vector3 up(0, 1, 0);
    const float d = glm::dot(up, axis);
    if (d > 0.99999f) return Quaternion(1, 0, 0, 0);
    // Opposite to +y both 1 + d and the cross product shrink to zero and cannot be normalized, so
    // a half turn about x is returned directly.
    if (d < -0.99999f) return glm::angleAxis(glm::pi<float>(), Vector3(1, 0, 0));
    return glm::normalize(Quaternion(1 + d, glm::cross(up, axis)));
}

Vector3 axisOf(int direction) {
    switch (direction) {
        case 0:
            return {1, 0, 0};
        case 2:
            return {0, 0, 1};
        default:
            return {0, 1, 0};
    }
}
}  // namespace

// ---- Collider -------------------------------------------------------------------------------------
Collider::~Collider() {
    // world_ is null if Awake never ran. It stays set after OnDestroy, so forgetCollider can be
    // called a second time from here and has to accept a collider it already forgot.
    if (world_) world_->impl().forgetCollider(*this, false);
}

void Collider::Awake() {
    world_ = &Engine::get().service<PhysicsWorld>();
    world_->impl().addCollider(*this);
}

void Collider::OnDestroy() {
    // Overlapping triggers hear about it now: after teardown there is no collider to name.
    if (world_) world_->impl().forgetCollider(*this, true);
}

// Searches from the collider's own object up through its parents, and the nearest body wins. A
// body waiting to be destroyed is passed over, so the collider then belongs to the next one
// further up, or to none.
Rigidbody* Collider::attachedRigidbody() const {
    for (const Transform* t = &transform(); t; t = t->parent())
        if (auto* rb = t->gameObject().GetComponent<Rigidbody>(); rb && !rb->pendingDestroy()) return rb;
    return nullptr;
}

bool Collider::inWorld() const {
    return slot_ && slot_->present && slot_->role != physics_detail::Role::None;
}

Vector3 Collider::worldCenter() const {
    return transform().TransformPoint(center);
}

ShapeDesc Collider::shapeFor(const Vector3&) const {
    return {};
}

// Appends to the lists without clearing them, so several colliders can share one pair. Only
// spheres and capsules are handled here, from their scaled description; boxes and meshes override
// this.
void Collider::appendWorldTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    const ShapeDesc d = shapeDesc();
    switch (d.kind) {
        case ShapeDesc::Kind::Sphere:
            physics_detail::appendSphere(worldCenter(), d.radius, vertices, indices);
            break;
        case ShapeDesc::Kind::Capsule: {
            const Vector3 axis = transform().rotation() * axisOf(d.direction);
            // The height includes both caps, while appendCapsule takes the cap centres. Height 2
            // with radius 0.5 puts the centres 0.5 from the middle; a height of two radii or less
            // makes them coincide.
            const float half = std::max(0.0f, d.height * 0.5f - d.radius);
            const Vector3 c = worldCenter();
            physics_detail::appendCapsule(c - axis * half, c + axis * half, d.radius, vertices, indices);
            break;
        }
        default:
            break;
    }
}

// Takes the box around the generated triangles, so a round shape is bounded by its triangulation.
// With no triangles it returns false and leaves min and max untouched.
bool Collider::worldBounds(Vector3& min, Vector3& max) const {
    std::vector<Vector3> v;
    std::vector<int> idx;
    appendWorldTriangles(v, idx);
    if (v.empty()) return false;
    min = max = v.front();
    for (const Vector3& p : v) {
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    return true;
}

ShapeDesc BoxCollider::shapeFor(const Vector3& scale) const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Box;
    // A mirrored object has negative scale, but an extent must not be negative.
    d.size = glm::abs(size * scale);
    return d;
}

void BoxCollider::appendWorldTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    // The matrix already carries the scale, so the unscaled size is passed; shapeDesc's size would
    // apply it twice.
    physics_detail::appendBox(transform().localToWorldMatrix(), center, size, vertices, indices);
}

ShapeDesc SphereCollider::shapeFor(const Vector3& scale) const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Sphere;
    const Vector3 s = glm::abs(scale);
    // A sphere cannot be stretched, so the largest axis decides: radius 0.5 at scale (1, -3, 2)
    // becomes 1.5.
    d.radius = std::fabs(radius) * std::max({s.x, s.y, s.z});
    return d;
}

ShapeDesc CapsuleCollider::shapeFor(const Vector3& scale) const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Capsule;
    d.direction = direction == 0 || direction == 2 ? direction : 1;
    const Vector3 s = glm::abs(scale);
    const float along = s[d.direction];
    // The two axes other than the capsule's own, wrapping round past z. For a y capsule of radius
    // 0.5 and height 2 at scale (2, 1, 3), across is 3, the radius 1.5, and the height is raised
    // from 2 to 3, leaving a plain sphere.
    const float across = std::max(s[(d.direction + 1) % 3], s[(d.direction + 2) % 3]);
    d.radius = std::fabs(radius) * across;
    d.height = std::max(std::fabs(height) * along, 2 * d.radius);
    return d;
}

ShapeDesc MeshCollider::shapeFor(const Vector3& scale) const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Mesh;
    d.mesh = mesh;
    d.scale = scale;
    return d;
}

void MeshCollider::appendWorldTriangles(std::vector<Vector3>& vertices, std::vector<int>& indices) const {
    const TriangleMesh* m = primitiveMesh(mesh);
    if (!m) return;
    const glm::mat4 toWorld = transform().localToWorldMatrix();
    // A negative determinant turns triangles inside out. Swapping the last two corners of each, 0
    // 1 2 into 0 2 1, keeps the faces pointing outwards.
    const bool mirrored = glm::determinant(glm::mat3(toWorld)) < 0;
    // Mesh indices count from 0, so they are shifted past the vertices already in the list.
    const int base = static_cast<int>(vertices.size());
    for (const Vector3& v : m->vertices) vertices.push_back(Vector3(toWorld * glm::vec4(v, 1)));
    for (std::size_t i = 0; i + 2 < m->indices.size(); i += 3) {
        indices.push_back(base + m->indices[i]);
        indices.push_back(base + m->indices[mirrored ? i + 2 : i + 1]);
        indices.push_back(base + m->indices[mirrored ? i + 1 : i + 2]);
    }
}

// ---- Rigidbody ------------------------------------------------------------------------------------
Rigidbody::~Rigidbody() {
    if (world_) world_->impl().forgetBody(*this);
}

void Rigidbody::Awake() {
    world_ = &Engine::get().service<PhysicsWorld>();
    world_->impl().addBody(*this);
}

void Rigidbody::OnDestroy() {
    if (world_) world_->impl().forgetBody(*this);
}

void Rigidbody::setVelocity(const Vector3& v) {
    velocity_ = v;
    velocityWritten_ = true;
    wake_ = true;
}

void Rigidbody::setAngularVelocity(const Vector3& w) {
    angularVelocity_ = w;
    angularVelocityWritten_ = true;
    wake_ = true;
}

// Every mode is reduced to a velocity change and summed until the world collects it. With mass 2
// and a 0.02 s step, a Force of 10 adds 0.1 and an Impulse of 10 adds 5. Kinematic bodies drop the
// call.
void Rigidbody::AddForce(const Vector3& f, ForceMode mode) {
    if (isKinematic) return;
    // Keeps a zero or negative mass from dividing by zero or reversing the force.
    const float m = std::max(mass, 1e-7f);
    const float dt = static_cast<float>(Time::fixedDeltaTime);
    switch (mode) {
        case ForceMode::Force:
            pendingVelocity_ += f * dt / m;
            break;
        case ForceMode::Acceleration:
            pendingVelocity_ += f * dt;
            break;
        case ForceMode::Impulse:
            pendingVelocity_ += f / m;
            break;
        case ForceMode::VelocityChange:
            pendingVelocity_ += f;
            break;
    }
}

// Keeps two sums, because Force and Impulse still have to be divided by the body's inertia,
// whereas Acceleration and VelocityChange do not depend on it.
void Rigidbody::AddTorque(const Vector3& t, ForceMode mode) {
    if (isKinematic) return;
    const float dt = static_cast<float>(Time::fixedDeltaTime);
    switch (mode) {
        case ForceMode::Force:
            pendingTorqueImpulse_ += t * dt;
            break;
        case ForceMode::Impulse:
            pendingTorqueImpulse_ += t;
            break;
        case ForceMode::Acceleration:
            pendingAngularVelocity_ += t * dt;
            break;
        case ForceMode::VelocityChange:
            pendingAngularVelocity_ += t;
            break;
    }
}

// False as well while there is no Bullet body.
bool Rigidbody::IsSleeping() const {
    return slot_ && slot_->body && !slot_->body->isActive();
}

void Rigidbody::WakeUp() {
    wake_ = true;
}

// ---- Physics --------------------------------------------------------------------------------------
bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      RaycastHit& hit) {
    return world().raycast(origin, direction, maxDistance, layerMask, &hit);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask) {
    return world().raycast(origin, direction, maxDistance, layerMask, nullptr);
}

bool Physics::CapsuleCast(const Vector3& point1, const Vector3& point2, float radius,
                          const Vector3& direction, float maxDistance, int layerMask, RaycastHit& hit,
                          const GameObject* ignore) {
    const Vector3 axis = point2 - point1;
    const float len = glm::length(axis);
    if (len < 1e-6f) return SphereCast(point1, radius, direction, maxDistance, layerMask, hit, ignore);
    // Bullet's capsule height is the distance between the cap centres, which is what the two
    // points are. Points at y 0.5 and 1.5 with radius 0.5 give len 1, a centre at y 1 and a total
    // height of 2.
    btCapsuleShape shape(std::max(radius, 1e-4f), len);
    const btTransform from(toBt(fromUp(axis / len)), toBt((point1 + point2) * 0.5f));
    return world().sweep(shape, from, direction, maxDistance, layerMask, hit, ignore);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                         int layerMask, RaycastHit& hit, const GameObject* ignore) {
    btSphereShape shape(std::max(radius, 1e-4f));
    const btTransform from(btQuaternion::getIdentity(), toBt(origin));
    return world().sweep(shape, from, direction, maxDistance, layerMask, hit, ignore);
}

std::vector<OverlapHit> Physics::OverlapCapsule(const Vector3& point1, const Vector3& point2, float radius,
                                                int layerMask, const GameObject* ignore) {
    const Vector3 axis = point2 - point1;
    const float len = glm::length(axis);
    std::unique_ptr<btConvexShape> shape;
    if (len < 1e-6f)
        shape = std::make_unique<btSphereShape>(std::max(radius, 1e-4f));
    else
        shape = std::make_unique<btCapsuleShape>(std::max(radius, 1e-4f), len);
    // The probe keeps a bare pointer to the shape, so the shape is declared first and outlives it.
    btCollisionObject probe;
    probe.setCollisionShape(shape.get());
    probe.setWorldTransform(btTransform(toBt(len < 1e-6f ? Quaternion(1, 0, 0, 0) : fromUp(axis / len)),
                                        toBt((point1 + point2) * 0.5f)));
    return world().overlap(probe, layerMask, ignore);
}

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (!validLayer(layer1) || !validLayer(layer2)) {
        Log::error(
            fmt::format("Physics.IgnoreLayerCollision: layers must be 0..31, got {} and {}", layer1, layer2));
        return;
    }
    auto& w = world();
    const auto a = static_cast<std::size_t>(layer1), b = static_cast<std::size_t>(layer2);
    if (ignore) {
        // Each layer has a row of 32 bits, and both rows change so the matrix stays symmetric: for
        // layers 3 and 5, bit 5 of row 3 and bit 3 of row 5.
        w.matrix[a] &= ~(1u << layer2);
        w.matrix[b] &= ~(1u << layer1);
    } else {
        w.matrix[a] |= 1u << layer2;
        w.matrix[b] |= 1u << layer1;
    }
    // Contacts already made between the two layers must not linger.
    w.cleanAllPairs();
}

bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    // An invalid layer reads as not ignored, without an error.
    if (!validLayer(layer1) || !validLayer(layer2)) return false;
    return !world().layersCollide(layer1, layer2);
}

Vector3 Physics::gravity() {
    return world().gravity;
}

void Physics::setGravity(const Vector3& g) {
    auto& w = world();
    // Kept here for gravity() to return and passed to Bullet on the next line; the two must change
    // together.
    w.gravity = g;
    w.world.setGravity(toBt(g));
    for (auto& b : w.bodies)
        if (b->body) b->body->activate(true);
}

// Looks at the object's own Rigidbody only, so a child of a moving body gets false.
bool Physics::DrawnPose(const Transform& t, Vector3& position, Quaternion& rotation) {
    auto* rb = t.gameObject().GetComponent<Rigidbody>();
    if (!rb || !rb->slot_) return false;
    return world().drawnPose(*rb->slot_, position, rotation);
}

void Physics::SyncTransforms() {
    world().sync();
}

// A batch where no Bullet world exists yet has nothing to sync and does not build one.
PhysicsQueryBatch::PhysicsQueryBatch() : world_(Engine::get().service<PhysicsWorld>().existingImpl()) {
    // Only the outermost batch clears the flag; nested ones raise the depth and leave its sync
    // state alone.
    if (world_ && world_->batchDepth++ == 0) world_->batchSynced = false;
}

PhysicsQueryBatch::~PhysicsQueryBatch() {
    // Uses the pointer taken at construction, so a batch begun without a world does not lower the
    // depth of one built meanwhile.
    if (world_) --world_->batchDepth;
}

// ---- PhysicsWorld -----------------------------------------------------------------------------------
PhysicsWorld::PhysicsWorld() = default;
PhysicsWorld::~PhysicsWorld() = default;

physics_detail::WorldImpl& PhysicsWorld::impl() {
    if (!impl_) impl_ = std::make_unique<physics_detail::WorldImpl>(*this);
    return *impl_;
}

void PhysicsWorld::fixedStep(double dt) {
    // Without a world there is nothing to simulate, so stepping does not build one; the counts
    // below likewise report 0.
    if (impl_) impl_->step(dt);
}

std::size_t PhysicsWorld::colliderCount() const {
    return impl_ ? impl_->colliders.size() : 0;
}
std::size_t PhysicsWorld::bodyCount() const {
    return impl_ ? impl_->bodies.size() : 0;
}

MEWO_REGISTER(BoxCollider)
MEWO_REGISTER(SphereCollider)
MEWO_REGISTER(CapsuleCollider)
MEWO_REGISTER(MeshCollider)
MEWO_REGISTER(Rigidbody)

}  // namespace mewo::platform
