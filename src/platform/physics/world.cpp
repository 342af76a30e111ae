// The physics world: the dispatcher's layer filter, the world itself and its lookups, the shared
// helpers of its sources, and colliders and bodies joining and leaving. Keeping Bullet in step with
// the objects is in world_sync.cpp, the fixed step and its events in world_step.cpp, rays, sweeps
// and overlaps in world_queries.cpp.
#include "world.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <typeinfo>

#include "platform/core/engine_internal.h"
#include "primitives.h"

namespace mewo::platform::physics_detail {

namespace {

// Layer filtering between the colliders of compound bodies: Bullet asks per child shape pair.
bool childShapesCollide(const btCollisionShape* s0, const btCollisionShape* s1) {
    auto* a = static_cast<const ColliderSlot*>(s0->getUserPointer());
    auto* b = static_cast<const ColliderSlot*>(s1->getUserPointer());
    // A shape with no slot behind it has no layer to test, so the pair goes through and whoever
    // asked for the contact has to filter it.
    if (!a || !b) return true;
    return a->world->layersCollide(a->layer, b->layer);
}

}  // namespace

btTransform poseOf(const Transform& t) {
    return btTransform(toBt(t.rotation()), toBt(t.position()));
}

btTransform colliderPose(const Collider& c) {
    const Transform& t = c.transform();
    return btTransform(toBt(t.rotation()), toBt(t.TransformPoint(c.center)));
}

// Origins may differ by 1e-5 units, as the squared length is held against 1e-10. q and -q are the
// same rotation, so the dot product is taken without its sign; 1e-6 short of 1 is a turn of about
// 0.16 degrees.
bool samePose(const btTransform& a, const btTransform& b) {
    const btVector3 d = a.getOrigin() - b.getOrigin();
    if (d.length2() > 1e-10f) return false;
    const btQuaternion qa = a.getRotation(), qb = b.getRotation();
    return std::fabs(std::fabs(qa.dot(qb)) - 1.0f) < 1e-6f;
}

int depthOf(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.parent(); p; p = p->parent()) ++d;
    return d;
}

float dampingFor(float drag) {
    // Bullet scales velocity by (1 - d)^dt each step; drag means v *= 1 / (1 + drag * dt).
    if (!(drag > 0)) return 0;
    // This solves (1 - d)^dt = 1 / (1 + drag * dt) for d. With drag 1 and dt 0.02, d = 1 -
    // 1.02^-50, about 0.63, and Bullet's (1 - d)^0.02 gives back 1 / 1.02 per step. Zero, negative
    // and NaN drag have already left with 0.
    return static_cast<float>(1.0 - std::pow(1.0 + drag * kFixedDt, -1.0 / kFixedDt));
}

// An object counts as under itself, since the walk starts at its own transform. A null ancestor
// matches nothing.
bool under(const GameObject& obj, const GameObject* ancestor) {
    for (const Transform* t = &obj.transform(); t; t = t->parent())
        if (&t->gameObject() == ancestor) return true;
    return false;
}

// Returns null when there is nothing to collide with: kind None, or a mesh name that primitiveMesh
// does not find. `tris` is filled only for a non-convex mesh, and the caller must keep it as long
// as the shape, which reads its triangles from there.
std::unique_ptr<btCollisionShape> makeShape(const ShapeDesc& d, bool convex,
                                            std::unique_ptr<btTriangleMesh>& tris) {
    switch (d.kind) {
        case ShapeDesc::Kind::None:
            return nullptr;
        case ShapeDesc::Kind::Box: {
            // Bullet takes half extents. The floor keeps a flat or negative side from giving a box
            // without thickness: size (2, 1, 0) becomes (1, 0.5, 0.0001).
            const Vector3 half = glm::max(d.size * 0.5f, Vector3(1e-4f));
            return std::make_unique<btBoxShape>(toBt(half));
        }
        case ShapeDesc::Kind::Sphere:
            return std::make_unique<btSphereShape>(std::max(d.radius, 1e-4f));
        case ShapeDesc::Kind::Capsule: {
            const float r = std::max(d.radius, 1e-4f);
            // Bullet's capsule height runs between the centres of the two caps, while `height`
            // here is the whole length. Radius 0.5 and height 2 leave a cylinder of 1; radius 0.5
            // and height 1 leave 0, which becomes a plain sphere below.
            const float cylinder = d.height - 2 * r;
            if (cylinder <= 1e-5f) return std::make_unique<btSphereShape>(r);
            switch (d.direction) {
                case 0:
                    return std::make_unique<btCapsuleShapeX>(r, cylinder);
                case 2:
                    return std::make_unique<btCapsuleShapeZ>(r, cylinder);
                default:
                    return std::make_unique<btCapsuleShape>(r, cylinder);
            }
        }
        case ShapeDesc::Kind::Mesh: {
            const TriangleMesh* mesh = primitiveMesh(d.mesh);
            if (!mesh) return nullptr;
            if (convex) {
                auto hull = std::make_unique<btConvexHullShape>();
                // The false puts off the bounds update that each point would otherwise cause, so
                // the recalcLocalAabb call after the loop is required: without it the hull keeps
                // bounds that ignore its points.
                for (const Vector3& v : mesh->vertices) hull->addPoint(toBt(v * d.scale), false);
                hull->recalcLocalAabb();
                hull->setMargin(0.005f);
                return hull;
            }
            tris = std::make_unique<btTriangleMesh>();
            // Only whole triples are used: 7 indices give two triangles and the last index is
            // dropped.
            for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3)
                tris->addTriangle(
                    toBt(mesh->vertices[static_cast<std::size_t>(mesh->indices[i])] * d.scale),
                    toBt(mesh->vertices[static_cast<std::size_t>(mesh->indices[i + 1])] * d.scale),
                    toBt(mesh->vertices[static_cast<std::size_t>(mesh->indices[i + 2])] * d.scale));
            // The shape keeps a pointer to the triangle mesh and does not copy it, which is why
            // `tris` goes back to the caller. Bullet supports this shape only for objects that do
            // not move dynamically; a moving body needs the convex hull.
            return std::make_unique<btBvhTriangleMeshShape>(tris.get(), true);
        }
    }
    return nullptr;
}

std::vector<Recipient> recipientsOf(const ColliderSlot& s, unsigned hook) {
    std::vector<Recipient> out;
    GameObject* own = &s.collider->gameObject();
    GameObject* body = s.attached ? &s.attached->gameObject() : nullptr;
    // When the body sits on the collider's own object the second entry is null, so its components
    // are not told twice.
    for (GameObject* obj : {own, body == own ? nullptr : body}) {
        if (!obj || obj->pendingDestroy() || !obj->activeInHierarchy()) continue;
        // Each component is paired with its anchor, so that delivery can tell whether an earlier
        // listener destroyed it before touching the raw pointer.
        for (auto& c : obj->components())
            if ((c->type().hooks & hook) && c->isActiveAndEnabled()) out.push_back({c.get(), c->anchor()});
    }
    return out;
}

// The slots may go with their colliders while listeners run (an immediate scene load), so only
// the colliders and their anchors are used once the first call is out.
void deliverTrigger(ColliderSlot& a, ColliderSlot& b, bool enter) {
    // Both sides are gathered before the first call, so a component that a listener adds or
    // enables on the way is not told about this pair.
    const auto ra = recipientsOf(a, HookTrigger);
    const auto rb = recipientsOf(b, HookTrigger);
    Collider* ca = a.collider;
    Collider* cb = b.collider;
    // These are copies of the anchors, so the alive flags can still be read after the colliders
    // themselves are gone.
    const auto aliveA = ca->anchor(), aliveB = cb->anchor();
    const char* op = enter ? "OnTriggerEnter" : "OnTriggerExit";
    auto send = [&](const std::vector<Recipient>& to, Collider* other) {
        for (auto& r : to) {
            if (!aliveA->alive || !aliveB->alive) return;  // torn down by an earlier listener
            if (!r.anchor->alive) continue;
            guarded(*r.c, op, [&] {
                if (enter)
                    r.c->OnTriggerEnter(*other);
                else
                    r.c->OnTriggerExit(*other);
            });
        }
    };
    // Side a hears first. If one of its listeners destroys either collider, the check in `send`
    // also silences the whole of side b.
    send(ra, cb);
    send(rb, ca);
}

// ---- Dispatcher ---------------------------------------------------------------------------------
bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    if (!btCollisionDispatcher::needsCollision(a, b)) return false;
    // Bullet also asks this inside contact tests (triggers, query probes), before an algorithm
    // makes its manifold; those callers filter layers themselves. Triggers never pair in the
    // broadphase, so what is left here is solid against solid.
    auto solid = [](const btCollisionObject* o) {
        // An object with neither index, such as a query's probe, is not solid, and so passes the
        // test below without a look at its layers.
        if (o->getUserIndex() == kBodyObject) return true;
        return o->getUserIndex() == kColliderObject &&
               static_cast<const ColliderSlot*>(o->getUserPointer())->role != Role::Trigger;
    };
    if (!solid(a) || !solid(b)) return true;
    // For a body this is a coarse answer: one colliding pair of layers lets the whole object
    // through. With children on layers 0 and 3 against a static on layer 5, where only 3 and 5
    // collide, the pair passes here and childShapesCollide then drops the child on layer 0.
    return world_->bitsCollide(world_->layerBitsOf(a), world_->layerBitsOf(b));
}

// ---- WorldImpl ----------------------------------------------------------------------------------
WorldImpl::WorldImpl(PhysicsWorld& o) : owner(o) {
    // Until the matrix is changed, every layer collides with every other and with itself.
    matrix.fill(0xffffffffu);
    world.setGravity(toBt(gravity));
    // Bounds are brought up to date where anything moves (bodies awake, teleports, moved
    // colliders), so the ones at rest need no pass every step.
    world.setForceUpdateAllAabbs(false);
    // Bullet holds these hooks as globals, one for the whole process, so the callback has no world
    // passed to it and finds it through the slot.
    gCompoundChildShapePairCallback = &childShapesCollide;
    gCompoundCompoundChildShapePairCallback = &childShapesCollide;
}

WorldImpl::~WorldImpl() {
    // The slots are declared after `world` and so are freed before it, which means their Bullet
    // objects must be out of it by now. Components can outlive the world, so their back pointers
    // are cleared as well.
    for (auto& b : bodies) {
        destroyBody(*b);
        b->rb->world_ = nullptr;
        b->rb->slot_ = nullptr;
    }
    for (auto& s : colliders) {
        removeFromWorld(*s);
        s->collider->world_ = nullptr;
        s->collider->slot_ = nullptr;
    }
    gCompoundChildShapePairCallback = nullptr;
    gCompoundCompoundChildShapePairCallback = nullptr;
}

bool WorldImpl::bitsCollide(std::uint32_t a, std::uint32_t b) const {
    while (a) {
        const int i = std::countr_zero(a);
        if (matrix[static_cast<std::size_t>(i)] & b) return true;
        // This clears the lowest set bit, so the loop runs once per layer in `a`: 0b101 tests rows
        // 0 and 2. An empty set collides with nothing.
        a &= a - 1;
    }
    return false;
}

// A collider gives a single bit, which needs its layer to be in 0..31; a body can give several.
// Any other object gives 0, which bitsCollide never matches.
std::uint32_t WorldImpl::layerBitsOf(const btCollisionObject* obj) const {
    if (obj->getUserIndex() == kColliderObject)
        return 1u << static_cast<const ColliderSlot*>(obj->getUserPointer())->layer;
    if (obj->getUserIndex() == kBodyObject)
        return static_cast<const BodySlot*>(obj->getUserPointer())->layerBits;
    return 0;
}

std::uint64_t WorldImpl::stampOf(const btCollisionObject* obj) const {
    if (obj->getUserIndex() == kColliderObject)
        return static_cast<const ColliderSlot*>(obj->getUserPointer())->stamp;
    if (obj->getUserIndex() == kBodyObject) return static_cast<const BodySlot*>(obj->getUserPointer())->stamp;
    // Stamps are handed out from 1, so 0 cannot be mistaken for one of them.
    return 0;
}

ColliderSlot* WorldImpl::slotOf(const btCollisionObject* obj, int childIndex) const {
    if (!obj) return nullptr;
    // `childIndex` is left out of it here: for a static mesh Bullet may pass a triangle number in
    // its place.
    if (obj->getUserIndex() == kColliderObject) return static_cast<ColliderSlot*>(obj->getUserPointer());
    if (obj->getUserIndex() != kBodyObject) return nullptr;
    auto* b = static_cast<BodySlot*>(obj->getUserPointer());
    if (b->children.empty()) return nullptr;
    // The index is only right while `children` is in the same order as the shapes in the compound.
    // Without a usable index, such as -1, the first child stands for the body.
    if (childIndex >= 0 && static_cast<std::size_t>(childIndex) < b->children.size())
        return b->children[static_cast<std::size_t>(childIndex)];
    return b->children.front();
}

ColliderSlot* WorldImpl::slotOf(const btCollisionObjectWrapper* wrap, int childIndex) const {
    // Inside a compound the wrapper carries the child's own shape, whose user pointer names the
    // collider directly. This relies on a shape's user pointer being either null or a
    // ColliderSlot.
    if (auto* s = static_cast<ColliderSlot*>(wrap->getCollisionShape()->getUserPointer())) return s;
    return slotOf(wrap->getCollisionObject(), childIndex);
}

bool WorldImpl::queryable(const ColliderSlot& s, int layerMask, const GameObject* ignore) const {
    if (!s.present || s.role == Role::None || s.role == Role::Trigger) return false;
    // The cast makes the shift an unsigned one, so a mask of -1 accepts all 32 layers and a mask
    // of 0b100 accepts layer 2 alone.
    if (!((static_cast<std::uint32_t>(layerMask) >> s.layer) & 1u)) return false;
    if (ignore) {
        if (under(s.collider->gameObject(), ignore)) return false;
        if (s.attached && &s.attached->gameObject() == ignore) return false;
    }
    return true;
}

// A first filter for whole objects. A body passes when one of its layers is in the mask, so a hit
// on it must still go through `queryable` for the child that was struck.
bool WorldImpl::objectQueryable(const btCollisionObject* obj, int layerMask, const GameObject* ignore) const {
    if (obj->getUserIndex() == kColliderObject)
        return queryable(*static_cast<const ColliderSlot*>(obj->getUserPointer()), layerMask, ignore);
    if (obj->getUserIndex() == kBodyObject) {
        auto* b = static_cast<const BodySlot*>(obj->getUserPointer());
        return b->present && (b->layerBits & static_cast<std::uint32_t>(layerMask)) != 0 &&
               !(ignore && &b->rb->gameObject() == ignore);
    }
    return false;
}

Vector3 WorldImpl::velocityOf(const ColliderSlot& s) const {
    // A collider without a body, or whose body has left the world, counts as standing still.
    if (!s.attached || !s.attached->slot_) return Vector3(0);
    return s.attached->slot_->preStepVelocity;
}

// ---- registration ---------------------------------------------------------------------------------
void WorldImpl::addCollider(Collider& c) {
    auto s = std::make_unique<ColliderSlot>();
    s->collider = &c;
    s->transform = &c.transform();
    s->world = this;
    s->id = nextId++;
    using Kind = ColliderSlot::Kind;
    // The exact type is compared, so a class derived from BoxCollider is Other: its shape may
    // depend on more than the fields a box is checked by.
    const std::type_info& type = typeid(c);
    s->kind = type == typeid(BoxCollider)       ? Kind::Box
              : type == typeid(SphereCollider)  ? Kind::Sphere
              : type == typeid(CapsuleCollider) ? Kind::Capsule
              : type == typeid(MeshCollider)    ? Kind::Mesh
                                                : Kind::Other;
    // The raw pointer stays valid when the vector grows, because the vector holds the slots by
    // unique_ptr.
    c.slot_ = s.get();
    colliders.push_back(std::move(s));
}

void WorldImpl::forgetCollider(Collider& c, bool deliverExits) {
    ColliderSlot* s = c.slot_;
    if (!s) return;
    std::vector<Touch> exits;
    // The pairs are copied out and erased before any listener runs, so nothing a listener does can
    // disturb this walk or find the dying pair in the map.
    for (auto it = overlaps.begin(); it != overlaps.end();) {
        if (it->second.a == s || it->second.b == s) {
            exits.push_back(it->second);
            it = overlaps.erase(it);
        } else {
            ++it;
        }
    }
    // These lists hold raw slot pointers, so they must let go before the slot is freed. Collision
    // pairs are dropped here without an event; only trigger pairs get an exit below.
    std::erase_if(touching, [&](const Touching& t) { return t.a == s || t.b == s; });
    for (auto& b : bodies) std::erase(b->newChildren, s);
    removeFromWorld(*s);
    // With the slot pointer cleared before the exits go out, a listener that brings this collider
    // here again returns at the top.
    c.slot_ = nullptr;
    c.world_ = nullptr;
    // Keep the slot alive until the exits are out: they name this collider.
    std::unique_ptr<ColliderSlot> keep;
    for (auto it = colliders.begin(); it != colliders.end(); ++it)
        if (it->get() == s) {
            keep = std::move(*it);
            colliders.erase(it);
            break;
        }
    if (!deliverExits) return;
    std::vector<std::pair<std::shared_ptr<detail::Anchor>, std::shared_ptr<detail::Anchor>>> alive;
    // The anchors are taken before the first delivery, as a listener may destroy the colliders of
    // a later pair, whose slots must then not be read.
    for (auto& t : exits) alive.emplace_back(t.a->collider->anchor(), t.b->collider->anchor());
    for (std::size_t i = 0; i < exits.size(); ++i)
        if (alive[i].first->alive && alive[i].second->alive) deliverTrigger(*exits[i].a, *exits[i].b, false);
}

void WorldImpl::addBody(Rigidbody& rb) {
    auto b = std::make_unique<BodySlot>();
    b->rb = &rb;
    b->transform = &rb.transform();
    b->world = this;
    b->id = nextId++;
    rb.slot_ = b.get();
    bodies.push_back(std::move(b));
    // The body found for a collider holds only for the set of bodies it was looked up in: a new
    // one may sit lower in the hierarchy.
    structureDirty = true;
}

void WorldImpl::forgetBody(Rigidbody& rb) {
    BodySlot* b = rb.slot_;
    if (!b) return;
    destroyBody(*b);
    // The colliders stay registered, but each pointer to the body must go before its slot is
    // freed, the remembered search result included.
    for (auto& s : colliders) {
        if (s->attached == &rb) s->attached = nullptr;
        if (s->attachedNow == &rb) s->attachedNow = nullptr;
        if (s->chainFound == &rb) s->chainFound = nullptr, s->chain.clear();
        if (s->body == b) s->body = nullptr;
        // Tested after the pointer is cleared, so it catches both the children released on the
        // line above and those that destroyBody may have released already.
        if (s->role == Role::BodyChild && !s->body) removeFromWorld(*s);
    }
    rb.slot_ = nullptr;
    rb.world_ = nullptr;
    std::erase_if(bodies, [&](const std::unique_ptr<BodySlot>& p) { return p.get() == b; });
    structureDirty = true;
}

}  // namespace mewo::platform::physics_detail
