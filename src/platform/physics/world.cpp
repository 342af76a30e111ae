#include "world.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/core/engine_internal.h"
#include "primitives.h"

namespace mewo::platform::physics_detail {

namespace {

constexpr double kFixedDt = 0.02;

// Layer filtering between the colliders of compound bodies: Bullet asks per child shape pair.
bool childShapesCollide(const btCollisionShape* s0, const btCollisionShape* s1) {
    auto* a = static_cast<const ColliderSlot*>(s0->getUserPointer());
    auto* b = static_cast<const ColliderSlot*>(s1->getUserPointer());
    if (!a || !b) return true;
    return a->world->layersCollide(a->layer, b->layer);
}

btTransform poseOf(const Transform& t) {
    return btTransform(toBt(t.rotation()), toBt(t.position()));
}

btTransform colliderPose(const Collider& c) {
    const Transform& t = c.transform();
    return btTransform(toBt(t.rotation()), toBt(t.TransformPoint(c.center)));
}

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
    return static_cast<float>(1.0 - std::pow(1.0 + drag * kFixedDt, -1.0 / kFixedDt));
}

bool under(const GameObject& obj, const GameObject* ancestor) {
    for (const Transform* t = &obj.transform(); t; t = t->parent())
        if (&t->gameObject() == ancestor) return true;
    return false;
}

std::unique_ptr<btCollisionShape> makeShape(const ShapeDesc& d, bool convex,
                                            std::unique_ptr<btTriangleMesh>& tris) {
    switch (d.kind) {
        case ShapeDesc::Kind::None:
            return nullptr;
        case ShapeDesc::Kind::Box: {
            const Vector3 half = glm::max(d.size * 0.5f, Vector3(1e-4f));
            return std::make_unique<btBoxShape>(toBt(half));
        }
        case ShapeDesc::Kind::Sphere:
            return std::make_unique<btSphereShape>(std::max(d.radius, 1e-4f));
        case ShapeDesc::Kind::Capsule: {
            const float r = std::max(d.radius, 1e-4f);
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
                for (const Vector3& v : mesh->vertices) hull->addPoint(toBt(v * d.scale), false);
                hull->recalcLocalAabb();
                hull->setMargin(0.005f);
                return hull;
            }
            tris = std::make_unique<btTriangleMesh>();
            for (std::size_t i = 0; i + 2 < mesh->indices.size(); i += 3)
                tris->addTriangle(
                    toBt(mesh->vertices[static_cast<std::size_t>(mesh->indices[i])] * d.scale),
                    toBt(mesh->vertices[static_cast<std::size_t>(mesh->indices[i + 1])] * d.scale),
                    toBt(mesh->vertices[static_cast<std::size_t>(mesh->indices[i + 2])] * d.scale));
            return std::make_unique<btBvhTriangleMeshShape>(tris.get(), true);
        }
    }
    return nullptr;
}

// Components of the objects that hear about a collider: its own object and, when it differs, its
// body's object. Taken when a pair's delivery starts, skipping anything being destroyed.
struct Recipient {
    Component* c;
    std::shared_ptr<detail::Anchor> anchor;
};
std::vector<Recipient> recipientsOf(const ColliderSlot& s, unsigned hook) {
    std::vector<Recipient> out;
    GameObject* own = &s.collider->gameObject();
    GameObject* body = s.attached ? &s.attached->gameObject() : nullptr;
    for (GameObject* obj : {own, body == own ? nullptr : body}) {
        if (!obj || obj->pendingDestroy() || !obj->activeInHierarchy()) continue;
        for (auto& c : obj->components())
            if ((c->type().hooks & hook) && c->isActiveAndEnabled()) out.push_back({c.get(), c->anchor()});
    }
    return out;
}

// The slots may go with their colliders while listeners run (an immediate scene load), so only
// the colliders and their anchors are used once the first call is out.
void deliverTrigger(ColliderSlot& a, ColliderSlot& b, bool enter) {
    const auto ra = recipientsOf(a, HookTrigger);
    const auto rb = recipientsOf(b, HookTrigger);
    Collider* ca = a.collider;
    Collider* cb = b.collider;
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
    send(ra, cb);
    send(rb, ca);
}

// Ray, sweep and overlap callbacks share the slot filter of the world.
struct RayCallback : btCollisionWorld::RayResultCallback {
    RayCallback(const WorldImpl& w, const btVector3& from, const btVector3& to, int mask)
        : w(w), from(from), to(to), mask(mask) {
        // The default sub-simplex cast misses rays that start just off a box's face (a particle
        // landing over several steps); the GJK cast does not.
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return w.objectQueryable(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, nullptr);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        ColliderSlot* s =
            w.slotOf(r.m_collisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
        if (!s || !w.queryable(*s, mask, nullptr) || r.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        slot = s;
        normal = normalInWorldSpace
                     ? r.m_hitNormalLocal
                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        point.setInterpolate3(from, to, r.m_hitFraction);
        return r.m_hitFraction;
    }
    const WorldImpl& w;
    btVector3 from, to;
    int mask;
    ColliderSlot* slot = nullptr;
    btVector3 point, normal;
};

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    SweepCallback(const WorldImpl& w, int mask, const GameObject* ignore, const btVector3& dir)
        : w(w), mask(mask), ignore(ignore), dir(dir) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return w.objectQueryable(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, ignore);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        ColliderSlot* s =
            w.slotOf(r.m_hitCollisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
        if (!s || !w.queryable(*s, mask, ignore) || r.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        const btVector3 n = normalInWorldSpace
                                ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.dot(dir) > 0) return m_closestHitFraction;  // touching a surface it moves away from
        m_closestHitFraction = r.m_hitFraction;
        slot = s;
        normal = n;
        point = r.m_hitPointLocal;
        return r.m_hitFraction;
    }
    const WorldImpl& w;
    int mask;
    const GameObject* ignore;
    btVector3 dir;
    ColliderSlot* slot = nullptr;
    btVector3 point, normal;
};

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    struct Found {
        ColliderSlot* slot = nullptr;
        btVector3 normal{0, 0, 0};
        float depth = -1;
    };
    template <class ObjFilter, class SlotFilter>
    OverlapCallback(const WorldImpl& w, const btCollisionObject* self, ObjFilter objFilter,
                    SlotFilter slotFilter)
        : w(w), self(self), objFilter(objFilter), slotFilter(slotFilter) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != self && objFilter(o);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        const bool selfFirst = w0->getCollisionObject() == self;
        ColliderSlot* s = w.slotOf(selfFirst ? w1 : w0, selfFirst ? i1 : i0);
        if (!s || !slotFilter(*s)) return 0;
        Found& f = found[s->id];
        const float depth = -cp.getDistance();
        if (!f.slot || depth > f.depth) {
            f.slot = s;
            f.depth = depth;
            f.normal = selfFirst ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        }
        return 0;
    }
    const WorldImpl& w;
    const btCollisionObject* self;
    std::function<bool(const btCollisionObject*)> objFilter;
    std::function<bool(const ColliderSlot&)> slotFilter;
    std::map<std::uint64_t, Found> found;
};

}  // namespace

// ---- Dispatcher ---------------------------------------------------------------------------------
bool Dispatcher::needsCollision(const btCollisionObject* a, const btCollisionObject* b) {
    if (!btCollisionDispatcher::needsCollision(a, b)) return false;
    // Bullet also asks this inside contact tests (triggers, query probes), before an algorithm
    // makes its manifold; those callers filter layers themselves. Triggers never pair in the
    // broadphase, so what is left here is solid against solid.
    auto solid = [](const btCollisionObject* o) {
        if (o->getUserIndex() == kBodyObject) return true;
        return o->getUserIndex() == kColliderObject &&
               static_cast<const ColliderSlot*>(o->getUserPointer())->role != Role::Trigger;
    };
    if (!solid(a) || !solid(b)) return true;
    return world_->bitsCollide(world_->layerBitsOf(a), world_->layerBitsOf(b));
}

// ---- WorldImpl ----------------------------------------------------------------------------------
WorldImpl::WorldImpl(PhysicsWorld& o) : owner(o) {
    matrix.fill(0xffffffffu);
    world.setGravity(toBt(gravity));
    gCompoundChildShapePairCallback = &childShapesCollide;
    gCompoundCompoundChildShapePairCallback = &childShapesCollide;
}

WorldImpl::~WorldImpl() {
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
        a &= a - 1;
    }
    return false;
}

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
    return 0;
}

ColliderSlot* WorldImpl::slotOf(const btCollisionObject* obj, int childIndex) const {
    if (!obj) return nullptr;
    if (obj->getUserIndex() == kColliderObject) return static_cast<ColliderSlot*>(obj->getUserPointer());
    if (obj->getUserIndex() != kBodyObject) return nullptr;
    auto* b = static_cast<BodySlot*>(obj->getUserPointer());
    if (b->children.empty()) return nullptr;
    if (childIndex >= 0 && static_cast<std::size_t>(childIndex) < b->children.size())
        return b->children[static_cast<std::size_t>(childIndex)];
    return b->children.front();
}

ColliderSlot* WorldImpl::slotOf(const btCollisionObjectWrapper* wrap, int childIndex) const {
    if (auto* s = static_cast<ColliderSlot*>(wrap->getCollisionShape()->getUserPointer())) return s;
    return slotOf(wrap->getCollisionObject(), childIndex);
}

bool WorldImpl::queryable(const ColliderSlot& s, int layerMask, const GameObject* ignore) const {
    if (!s.present || s.role == Role::None || s.role == Role::Trigger) return false;
    if (!((static_cast<std::uint32_t>(layerMask) >> s.layer) & 1u)) return false;
    if (ignore) {
        if (under(s.collider->gameObject(), ignore)) return false;
        if (s.attached && &s.attached->gameObject() == ignore) return false;
    }
    return true;
}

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
    if (!s.attached || !s.attached->slot_) return Vector3(0);
    return s.attached->slot_->preStepVelocity;
}

// ---- registration ---------------------------------------------------------------------------------
void WorldImpl::addCollider(Collider& c) {
    auto s = std::make_unique<ColliderSlot>();
    s->collider = &c;
    s->world = this;
    s->id = nextId++;
    c.slot_ = s.get();
    colliders.push_back(std::move(s));
}

void WorldImpl::forgetCollider(Collider& c, bool deliverExits) {
    ColliderSlot* s = c.slot_;
    if (!s) return;
    std::vector<Touch> exits;
    for (auto it = overlaps.begin(); it != overlaps.end();) {
        if (it->second.a == s || it->second.b == s) {
            exits.push_back(it->second);
            it = overlaps.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(touching, [&](const auto& kv) { return kv.second.a == s || kv.second.b == s; });
    for (auto& b : bodies) std::erase(b->newChildren, s);
    removeFromWorld(*s);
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
    for (auto& t : exits) alive.emplace_back(t.a->collider->anchor(), t.b->collider->anchor());
    for (std::size_t i = 0; i < exits.size(); ++i)
        if (alive[i].first->alive && alive[i].second->alive) deliverTrigger(*exits[i].a, *exits[i].b, false);
}

void WorldImpl::addBody(Rigidbody& rb) {
    auto b = std::make_unique<BodySlot>();
    b->rb = &rb;
    b->world = this;
    b->id = nextId++;
    rb.slot_ = b.get();
    bodies.push_back(std::move(b));
    structureDirty = true;
}

void WorldImpl::forgetBody(Rigidbody& rb) {
    BodySlot* b = rb.slot_;
    if (!b) return;
    destroyBody(*b);
    for (auto& s : colliders) {
        if (s->attached == &rb) s->attached = nullptr;
        if (s->attachedNow == &rb) s->attachedNow = nullptr;
        if (s->body == b) s->body = nullptr;
        if (s->role == Role::BodyChild && !s->body) removeFromWorld(*s);
    }
    rb.slot_ = nullptr;
    rb.world_ = nullptr;
    std::erase_if(bodies, [&](const std::unique_ptr<BodySlot>& p) { return p.get() == b; });
    structureDirty = true;
}

// ---- keeping Bullet in step -----------------------------------------------------------------------
void WorldImpl::wakeAround(const btCollisionObject& obj) {
    struct Waker : btBroadphaseAabbCallback {
        bool process(const btBroadphaseProxy* p) override {
            auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
            if (auto* rb = btRigidBody::upcast(o); rb && !rb->isStaticOrKinematicObject()) rb->activate(true);
            return true;
        }
    } waker;
    btVector3 mn, mx;
    obj.getCollisionShape()->getAabb(obj.getWorldTransform(), mn, mx);
    const btVector3 pad(0.05f, 0.05f, 0.05f);
    broadphase.aabbTest(mn - pad, mx + pad, waker);
}

void WorldImpl::cleanPairs(btCollisionObject* obj) {
    if (obj && obj->getBroadphaseHandle())
        broadphase.getOverlappingPairCache()->cleanProxyFromPairs(obj->getBroadphaseHandle(), &dispatcher);
}

void WorldImpl::cleanAllPairs() {
    ++layerEpoch;
    auto& objs = world.getCollisionObjectArray();
    for (int i = 0; i < objs.size(); ++i) {
        cleanPairs(objs[i]);
        objs[i]->activate(true);
    }
}

void WorldImpl::removeFromWorld(ColliderSlot& s) {
    if (s.role == Role::BodyChild && s.body) destroyBody(*s.body);
    if (s.object) {
        if (s.role == Role::Static) wakeAround(*s.object);
        world.removeCollisionObject(s.object.get());
        s.object.reset();
    }
    s.shape.reset();
    s.triangles.reset();
    s.seen.clear();
    s.role = Role::None;
    s.body = nullptr;
    s.childIndex = -1;
}

void WorldImpl::destroyBody(BodySlot& b) {
    if (b.body) {
        world.removeRigidBody(b.body.get());
        b.body.reset();
    }
    b.compound.reset();
    b.empty.reset();
    for (ColliderSlot* c : b.children) {
        c->body = nullptr;
        c->childIndex = -1;
    }
    b.children.clear();
    b.dirty = true;
}

void WorldImpl::applyBodyProperties(BodySlot& b) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    if (rb.useGravity) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(toBt(gravity));
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    body.setDamping(dampingFor(rb.drag), dampingFor(rb.angularDrag));
    const int k = rb.constraints;
    auto free = [&](int bit) { return (k & bit) ? 0.0f : 1.0f; };
    body.setLinearFactor(btVector3(free(RigidbodyConstraints::FreezePositionX),
                                   free(RigidbodyConstraints::FreezePositionY),
                                   free(RigidbodyConstraints::FreezePositionZ)));
    body.setAngularFactor(btVector3(free(RigidbodyConstraints::FreezeRotationX),
                                    free(RigidbodyConstraints::FreezeRotationY),
                                    free(RigidbodyConstraints::FreezeRotationZ)));
    b.useGravity = rb.useGravity;
    b.drag = rb.drag;
    b.angularDrag = rb.angularDrag;
    b.constraints = rb.constraints;
}

void WorldImpl::buildBody(BodySlot& b) {
    destroyBody(b);
    Rigidbody& rb = *b.rb;
    b.children = b.newChildren;
    btCollisionShape* shape;
    const bool alone =
        b.children.size() == 1 && samePose(b.children.front()->localPose, btTransform::getIdentity());
    if (alone) {
        // A body of one collider centred on it carries that shape itself: Bullet sweeps only
        // convex bodies for continuous collision, and a compound around one shape is also slower.
        ColliderSlot* c = b.children.front();
        c->body = &b;
        c->childIndex = 0;
        shape = c->shape.get();
    } else if (!b.children.empty()) {
        b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.children.size()));
        for (std::size_t i = 0; i < b.children.size(); ++i) {
            ColliderSlot* c = b.children[i];
            b.compound->addChildShape(c->localPose, c->shape.get());
            c->body = &b;
            c->childIndex = static_cast<int>(i);
        }
        shape = b.compound.get();
    } else {
        b.empty = std::make_unique<btEmptyShape>();
        shape = b.empty.get();
    }
    const bool kinematic = rb.isKinematic;
    const float mass = kinematic ? 0.0f : std::max(rb.mass, 1e-7f);
    btVector3 inertia(0, 0, 0);
    if (!kinematic) {
        if (!b.children.empty())
            shape->calculateLocalInertia(mass, inertia);
        else
            inertia.setValue(0.1f * mass, 0.1f * mass, 0.1f * mass);
        // A flat shape would get an axis with no inertia and spin without bound.
        const float floor = 1e-4f * mass;
        inertia.setValue(std::max(inertia.x(), floor), std::max(inertia.y(), floor),
                         std::max(inertia.z(), floor));
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = poseOf(rb.transform());
    info.m_friction = 0.6f;
    info.m_restitution = 0;
    b.body = std::make_unique<btRigidBody>(info);
    b.stamp = nextStamp++;
    b.body->setUserIndex(kBodyObject);
    b.body->setUserPointer(&b);
    if (kinematic) {
        b.body->setCollisionFlags(b.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        b.body->setActivationState(DISABLE_DEACTIVATION);
    }
    if (b.children.empty())
        world.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, 0);
    else
        world.addRigidBody(b.body.get());
    applyBodyProperties(b);
    if (!kinematic) {
        b.body->setLinearVelocity(toBt(rb.velocity_) * b.body->getLinearFactor());
        b.body->setAngularVelocity(toBt(rb.angularVelocity_) * b.body->getAngularFactor());
        if (!b.children.empty()) {
            // Continuous collision for fast throws: once a step moves the body more than half its
            // smallest extent, a sphere filling that extent is swept along the step and the body
            // stops where the sphere first touches, so it can neither pass through a wall (0.15)
            // nor sink into a floor.
            btVector3 mn, mx;
            shape->getAabb(btTransform::getIdentity(), mn, mx);
            const btVector3 ext = mx - mn;
            const float smallest = std::min({ext.x(), ext.y(), ext.z()});
            if (smallest > 0) {
                b.body->setCcdMotionThreshold(smallest * 0.5f);
                b.body->setCcdSweptSphereRadius(smallest * 0.5f);
            }
        }
    }
    b.kinematic = kinematic;
    b.mass = rb.mass;
    b.version = rb.transform().version();
    b.depth = depthOf(rb.transform());
    b.dirty = false;
}

void WorldImpl::sync() {
    if (batchDepth > 0) {
        if (batchSynced) return;
        batchSynced = true;
    }
    // 1. Which bodies take part.
    for (auto& bp : bodies) {
        BodySlot& b = *bp;
        const bool present = b.rb->isActiveAndEnabled();
        if (present != b.present) {
            b.present = present;
            structureDirty = true;
            if (!present) destroyBody(b);
        }
        b.newChildren.clear();
    }
    const bool rescan = structureDirty;
    structureDirty = false;

    // 2. Colliders: presence, role, shape, pose.
    for (auto& sp : colliders) {
        ColliderSlot& s = *sp;
        Collider& c = *s.collider;
        if (!c.isActiveAndEnabled()) {
            if (s.present) {
                removeFromWorld(s);
                s.present = false;
                s.attached = nullptr;
            }
            continue;
        }
        const Transform& t = c.transform();
        const bool moved = !s.present || t.version() != s.version;
        if (moved || rescan) {
            s.attachedNow = nullptr;
            for (const Transform* p = &t; p; p = p->parent()) {
                auto* rb = p->gameObject().GetComponent<Rigidbody>();
                if (rb && rb->slot_ && rb->slot_->present) {
                    s.attachedNow = rb;
                    break;
                }
            }
        } else {
            s.attachedNow = s.attached;
        }
        if (moved) s.scale = t.lossyScale();
        const ShapeDesc desc = c.shapeFor(s.scale);
        const Role role = c.isTrigger ? Role::Trigger : (s.attachedNow ? Role::BodyChild : Role::Static);
        const bool convex = role == Role::Trigger || (role == Role::BodyChild && !s.attachedNow->isKinematic);
        const int layer = std::clamp(c.gameObject().layer, 0, 31);
        const bool rebuild = !s.present || role != s.wanted || desc != s.desc || convex != s.convex ||
                             s.attachedNow != s.attached;
        if (rebuild) {
            removeFromWorld(s);
            s.wanted = role;
            s.desc = desc;
            s.convex = convex;
            s.attached = s.attachedNow;
            s.layer = layer;
            s.shape = makeShape(desc, convex, s.triangles);
            if (!s.shape) {
                if (desc.kind == ShapeDesc::Kind::Mesh && !s.warnedShape) {
                    s.warnedShape = true;
                    Log::error(fmt::format("MeshCollider on {}: unknown mesh \"{}\"", c.gameObject().path(),
                                           desc.mesh));
                }
                s.role = Role::None;
            } else {
                s.shape->setUserPointer(&s);
                s.role = role;
                if (role == Role::BodyChild) {
                    const btTransform bodyPose = poseOf(s.attached->transform());
                    s.localPose = bodyPose.inverse() * colliderPose(c);
                } else {
                    s.object = std::make_unique<btCollisionObject>();
                    s.stamp = nextStamp++;
                    s.object->setCollisionShape(s.shape.get());
                    s.object->setWorldTransform(colliderPose(c));
                    s.object->setUserIndex(kColliderObject);
                    s.object->setUserPointer(&s);
                    s.object->setFriction(0.6f);
                    if (role == Role::Trigger) {
                        s.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                                    btCollisionObject::CF_NO_CONTACT_RESPONSE);
                        // In the broadphase for queries, never in a contact pair.
                        world.addCollisionObject(s.object.get(), btBroadphaseProxy::SensorTrigger, 0);
                    } else {
                        s.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
                        world.addCollisionObject(
                            s.object.get(), btBroadphaseProxy::StaticFilter,
                            btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
                        wakeAround(*s.object);
                    }
                }
            }
        } else {
            if (layer != s.layer) {
                s.layer = layer;
                ++layerEpoch;
                cleanPairs(s.object.get());
                if (s.body) cleanPairs(s.body->body.get());
            }
            if (moved && s.role != Role::None) {
                if (s.role == Role::BodyChild) {
                    const btTransform local = poseOf(s.attached->transform()).inverse() * colliderPose(c);
                    if (!samePose(local, s.localPose)) {
                        s.localPose = local;
                        if (s.body) destroyBody(*s.body);
                    }
                } else {
                    if (s.role == Role::Static) wakeAround(*s.object);
                    s.object->setWorldTransform(colliderPose(c));
                    world.updateSingleAabb(s.object.get());
                    if (s.role == Role::Static) wakeAround(*s.object);
                }
            }
        }
        if (s.role == Role::BodyChild) s.attached->slot_->newChildren.push_back(&s);
        s.present = true;
        s.version = t.version();
    }

    // 3. Bodies: build, update in place, follow or teleport.
    for (auto& bp : bodies) {
        BodySlot& b = *bp;
        if (!b.present) continue;
        Rigidbody& rb = *b.rb;
        std::uint32_t bits = 0;
        for (ColliderSlot* c : b.newChildren) bits |= 1u << c->layer;
        b.layerBits = bits;
        if (!b.body || b.newChildren != b.children || rb.isKinematic != b.kinematic ||
            (!b.kinematic && rb.mass != b.mass))
            b.dirty = true;
        const std::uint64_t version = rb.transform().version();
        if (b.dirty) {
            buildBody(b);
        } else {
            if (rb.useGravity != b.useGravity || rb.drag != b.drag || rb.angularDrag != b.angularDrag ||
                rb.constraints != b.constraints)
                applyBodyProperties(b);
            if (version != b.version) {
                const btTransform pose = poseOf(rb.transform());
                b.body->setWorldTransform(pose);
                if (!b.kinematic) {
                    b.body->setInterpolationWorldTransform(pose);
                    b.body->activate(true);
                }
                world.updateSingleAabb(b.body.get());
                b.version = version;
            }
        }
        if (!b.kinematic) {
            if (rb.velocityWritten_)
                b.body->setLinearVelocity(toBt(rb.velocity_) * b.body->getLinearFactor());
            if (rb.angularVelocityWritten_)
                b.body->setAngularVelocity(toBt(rb.angularVelocity_) * b.body->getAngularFactor());
        }
        rb.velocityWritten_ = rb.angularVelocityWritten_ = false;
        if (rb.wake_) {
            b.body->activate(true);
            rb.wake_ = false;
        }
    }
}

void WorldImpl::syncPoses() {
    for (auto& sp : colliders) {
        ColliderSlot& s = *sp;
        if (!s.present || !s.object) continue;
        const Transform& t = s.collider->transform();
        if (t.version() == s.version) continue;
        s.object->setWorldTransform(colliderPose(*s.collider));
        world.updateSingleAabb(s.object.get());
        s.version = t.version();
    }
}

// ---- the step -------------------------------------------------------------------------------------
void WorldImpl::step(double dt) {
    sync();
    for (auto& bp : bodies) {
        BodySlot& b = *bp;
        if (!b.present || !b.body) continue;
        Rigidbody& rb = *b.rb;
        btRigidBody& body = *b.body;
        if (b.kinematic) {
            b.preStepVelocity = toGlm(body.getLinearVelocity());
        } else {
            btVector3 lin = body.getLinearVelocity();
            btVector3 ang = body.getAngularVelocity();
            bool changed = false;
            if (rb.pendingVelocity_ != Vector3(0)) {
                lin += toBt(rb.pendingVelocity_) * body.getLinearFactor();
                changed = true;
            }
            if (rb.pendingTorqueImpulse_ != Vector3(0) || rb.pendingAngularVelocity_ != Vector3(0)) {
                ang += (body.getInvInertiaTensorWorld() * toBt(rb.pendingTorqueImpulse_) +
                        toBt(rb.pendingAngularVelocity_)) *
                       body.getAngularFactor();
                changed = true;
            }
            const float maxAng = std::max(rb.maxAngularVelocity, 0.0f);
            if (ang.length() > maxAng) {
                ang *= maxAng / ang.length();
                changed = true;
            }
            if (changed) {
                body.setLinearVelocity(lin);
                body.setAngularVelocity(ang);
                body.activate(true);
            }
            b.preStepVelocity = toGlm(lin);
        }
        rb.pendingVelocity_ = rb.pendingTorqueImpulse_ = rb.pendingAngularVelocity_ = Vector3(0);
    }

    for (auto& bp : bodies)
        if (bp->present && bp->body && !bp->kinematic) bp->drawnFrom = bp->body->getWorldTransform();
    world.stepSimulation(static_cast<btScalar>(dt), 0, static_cast<btScalar>(dt));

    // Dynamic bodies drive their transforms, parents before children.
    std::vector<BodySlot*> moving;
    for (auto& bp : bodies)
        if (bp->present && bp->body && !bp->kinematic) moving.push_back(bp.get());
    std::stable_sort(moving.begin(), moving.end(),
                     [](const BodySlot* a, const BodySlot* b) { return a->depth < b->depth; });
    for (BodySlot* b : moving) {
        Rigidbody& rb = *b->rb;
        btRigidBody& body = *b->body;
        btVector3 ang = body.getAngularVelocity();
        const float maxAng = std::max(rb.maxAngularVelocity, 0.0f);
        if (ang.length() > maxAng) {
            ang *= maxAng / ang.length();
            body.setAngularVelocity(ang);
        }
        rb.velocity_ = toGlm(body.getLinearVelocity());
        rb.angularVelocity_ = toGlm(ang);
        const btTransform& pose = body.getWorldTransform();
        if (!samePose(pose, poseOf(rb.transform()))) {
            rb.transform().setPosition(toGlm(pose.getOrigin()));
            rb.transform().setRotation(toGlm(pose.getRotation()));
        }
    }
    for (BodySlot* b : moving) {
        b->drawnTo = b->body->getWorldTransform();
        b->drawnKnown = true;
        b->version = b->rb->transform().version();
        for (ColliderSlot* c : b->children) c->version = c->collider->transform().version();
    }
    syncPoses();
    world.updateAabbs();

    // Collision pairs touching now.
    struct Contact {
        Vector3 point, normal;  // normal toward the pair's first collider
        float separation;
    };
    struct Pair {
        ColliderSlot* a;
        ColliderSlot* b;
        std::vector<Contact> contacts;
    };
    std::map<PairKey, Pair> now;
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() > kContactOffset) continue;
            ColliderSlot* s0 = slotOf(m->getBody0(), pt.m_index0);
            ColliderSlot* s1 = slotOf(m->getBody1(), pt.m_index1);
            if (!s0 || !s1 || s0 == s1) continue;
            auto dynamicSide = [](const ColliderSlot* s) {
                return s->attached && s->attached->slot_ && !s->attached->slot_->kinematic;
            };
            if (!dynamicSide(s0) && !dynamicSide(s1)) continue;
            const bool firstIs0 = s0->id < s1->id;
            Pair& p = now[firstIs0 ? PairKey{s0->id, s1->id} : PairKey{s1->id, s0->id}];
            p.a = firstIs0 ? s0 : s1;
            p.b = firstIs0 ? s1 : s0;
            const btVector3 n = firstIs0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
            p.contacts.push_back({toGlm((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f),
                                  toGlm(n), pt.getDistance()});
        }
    }
    std::vector<PairKey> entered;
    for (auto& [key, p] : now)
        if (!touching.count(key)) entered.push_back(key);
    touching.clear();
    for (auto& [key, p] : now) touching[key] = {p.a, p.b};

    // Trigger pairs overlapping now.
    std::map<PairKey, Touch> overlapping;
    for (auto& sp : colliders) {
        ColliderSlot& t = *sp;
        if (!t.present || t.role != Role::Trigger || !t.object) continue;
        testTrigger(t, overlapping);
    }
    // Each event keeps its colliders' anchors: should game code tear objects down on the spot
    // (an immediate scene load), the events that name them are dropped, not followed.
    struct Event {
        Touch t;
        std::shared_ptr<detail::Anchor> a, b;
        bool enter;
    };
    std::vector<Event> events;
    for (auto& [key, p] : overlaps)
        if (!overlapping.count(key))
            events.push_back({p, p.a->collider->anchor(), p.b->collider->anchor(), false});
    for (auto& [key, p] : overlapping)
        if (!overlaps.count(key))
            events.push_back({p, p.a->collider->anchor(), p.b->collider->anchor(), true});
    overlaps = std::move(overlapping);
    std::vector<std::pair<std::shared_ptr<detail::Anchor>, std::shared_ptr<detail::Anchor>>> pairAnchors;
    for (const PairKey& key : entered)
        pairAnchors.emplace_back(now[key].a->collider->anchor(), now[key].b->collider->anchor());

    // Callbacks: trigger exits, trigger enters, then collisions.
    for (auto& e : events)
        if (e.a->alive && e.b->alive) deliverTrigger(*e.t.a, *e.t.b, e.enter);
    for (std::size_t k = 0; k < entered.size(); ++k) {
        if (!pairAnchors[k].first->alive || !pairAnchors[k].second->alive) continue;
        Pair& p = now[entered[k]];
        const auto ra = recipientsOf(*p.a, HookCollision);
        const auto rb = recipientsOf(*p.b, HookCollision);
        const Vector3 va = velocityOf(*p.a), vb = velocityOf(*p.b);
        auto side = [&](ColliderSlot& self, ColliderSlot& other, bool flip, const Vector3& vSelf,
                        const Vector3& vOther) {
            Collision col;
            col.collider.reset(other.collider);
            col.rigidbody.reset(other.attached);
            col.gameObject.reset(other.attached ? &other.attached->gameObject()
                                                : &other.collider->gameObject());
            col.relativeVelocity = vOther - vSelf;
            for (auto& c : p.contacts)
                col.contacts.push_back({c.point, flip ? -c.normal : c.normal, c.separation,
                                        Ref<Collider>(self.collider), Ref<Collider>(other.collider)});
            return col;
        };
        const Collision forA = side(*p.a, *p.b, false, va, vb);
        const Collision forB = side(*p.b, *p.a, true, vb, va);
        for (auto& r : ra)
            if (r.anchor->alive) guarded(*r.c, "OnCollisionEnter", [&] { r.c->OnCollisionEnter(forA); });
        for (auto& r : rb)
            if (r.anchor->alive) guarded(*r.c, "OnCollisionEnter", [&] { r.c->OnCollisionEnter(forB); });
    }
}

bool WorldImpl::drawnPose(const BodySlot& b, Vector3& position, Quaternion& rotation) const {
    if (!b.present || !b.body || b.kinematic || !b.drawnKnown || b.rb->transform().version() != b.version)
        return false;
    const Engine& engine = Engine::get();
    const double since = static_cast<double>(engine.gameUs() - engine.fixedUs());
    const float f =
        static_cast<float>(std::clamp(since / static_cast<double>(Engine::kFixedStepUs), 0.0, 1.0));
    position = toGlm(b.drawnFrom.getOrigin().lerp(b.drawnTo.getOrigin(), f));
    rotation = toGlm(b.drawnFrom.getRotation().slerp(b.drawnTo.getRotation(), f));
    return true;
}

// Overlap test of one trigger, by pairs: the broadphase gives the objects near it, the layer and
// self filters drop what could never count, and the narrowphase runs only for a pair where either
// side was rebuilt or moved since the last step; otherwise the shapes it touched last time stand.
void WorldImpl::testTrigger(ColliderSlot& t, std::map<PairKey, Touch>& overlapping) {
    const std::uint32_t bit = 1u << t.layer;
    auto counts = [&](const ColliderSlot& s) {
        return s.present && s.role != Role::None && &s != &t &&
               &s.collider->gameObject() != &t.collider->gameObject() &&
               !(s.attached && s.attached == t.attached) && layersCollide(t.layer, s.layer);
    };
    // Whether an object may hold a shape that counts: anything else needs no narrowphase.
    auto candidate = [&](const btCollisionObject* o) {
        if (o->getUserIndex() == kColliderObject) {
            auto* s = static_cast<const ColliderSlot*>(o->getUserPointer());
            return s->present && layersCollide(t.layer, s->layer) && counts(*s);
        }
        if (o->getUserIndex() == kBodyObject) {
            auto* b = static_cast<const BodySlot*>(o->getUserPointer());
            if (!b->present || !bitsCollide(bit, b->layerBits)) return false;
            return std::any_of(b->children.begin(), b->children.end(),
                               [&](const ColliderSlot* c) { return counts(*c); });
        }
        return false;
    };
    struct Near : btBroadphaseAabbCallback {
        const btCollisionObject* self;
        std::vector<const btCollisionObject*> found;
        bool process(const btBroadphaseProxy* p) override {
            auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
            if (o != self) found.push_back(o);
            return true;
        }
    } near;
    near.self = t.object.get();
    btVector3 mn, mx;
    t.object->getCollisionShape()->getAabb(t.object->getWorldTransform(), mn, mx);
    broadphase.aabbTest(mn, mx, near);

    const btTransform& pose = t.object->getWorldTransform();
    if (t.seenStamp != t.stamp || t.seenEpoch != layerEpoch || !(t.seenPose == pose)) {
        t.seen.clear();
        t.seenStamp = t.stamp;
        t.seenEpoch = layerEpoch;
        t.seenPose = pose;
    }
    std::vector<ColliderSlot::Seen> seen;
    seen.reserve(near.found.size());
    for (const btCollisionObject* o : near.found) {
        if (!candidate(o)) continue;
        const std::uint64_t stamp = stampOf(o);
        const btTransform& oPose = o->getWorldTransform();
        auto old = std::find_if(t.seen.begin(), t.seen.end(), [&](const ColliderSlot::Seen& e) {
            return e.stamp == stamp && e.object == o && e.pose == oPose;
        });
        if (old != t.seen.end()) {
            seen.push_back(std::move(*old));
            continue;
        }
        struct Touched : btCollisionWorld::ContactResultCallback {
            const WorldImpl* w;
            const btCollisionObject* self;
            std::vector<ColliderSlot*> slots;
            btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                                     const btCollisionObjectWrapper* w1, int, int i1) override {
                // The closest-point tests also report shapes that are near but apart.
                if (cp.getDistance() > kContactOffset) return 0;
                const bool selfFirst = w0->getCollisionObject() == self;
                ColliderSlot* s = w->slotOf(selfFirst ? w1 : w0, selfFirst ? i1 : i0);
                if (s && std::find(slots.begin(), slots.end(), s) == slots.end()) slots.push_back(s);
                return 0;
            }
        } touched;
        touched.w = this;
        touched.self = t.object.get();
        world.contactPairTest(t.object.get(), const_cast<btCollisionObject*>(o), touched);
        seen.push_back({o, stamp, oPose, std::move(touched.slots)});
    }
    t.seen = std::move(seen);
    for (const ColliderSlot::Seen& e : t.seen)
        for (ColliderSlot* s : e.slots) {
            if (!counts(*s)) continue;
            const bool first = t.id < s->id;
            overlapping[first ? PairKey{t.id, s->id} : PairKey{s->id, t.id}] =
                first ? Touch{&t, s} : Touch{s, &t};
        }
}

// ---- queries ----------------------------------------------------------------------------------------
void WorldImpl::fillHit(ColliderSlot& s, const Vector3& point, const Vector3& normal, float distance,
                        RaycastHit& hit) const {
    hit.collider.reset(s.collider);
    hit.rigidbody.reset(s.attached);
    hit.gameObject.reset(s.attached ? &s.attached->gameObject() : &s.collider->gameObject());
    hit.point = point;
    const float len = glm::length(normal);
    hit.normal = len > 1e-12f ? normal / len : normal;
    hit.distance = distance;
}

bool WorldImpl::raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                        RaycastHit* hit) {
    const float len = glm::length(direction);
    if (!(len > 1e-9f) || !(maxDistance > 0)) return false;
    sync();
    const Vector3 d = direction / len;
    const float reach = std::min(maxDistance, 1e5f);
    const btVector3 from = toBt(origin), to = toBt(origin + d * reach);
    RayCallback cb(*this, from, to, layerMask);
    world.rayTest(from, to, cb);
    if (!cb.slot) return false;
    if (hit) fillHit(*cb.slot, toGlm(cb.point), toGlm(cb.normal), cb.m_closestHitFraction * reach, *hit);
    return true;
}

bool WorldImpl::sweep(const btConvexShape& shape, const btTransform& from, const Vector3& direction,
                      float maxDistance, int layerMask, RaycastHit& hit, const GameObject* ignore) {
    const float len = glm::length(direction);
    if (!(len > 1e-9f) || !(maxDistance > 0)) return false;
    sync();
    const Vector3 d = direction / len;
    const float reach = std::min(maxDistance, 1e4f);
    btTransform to = from;
    to.setOrigin(from.getOrigin() + toBt(d * reach));
    SweepCallback cb(*this, layerMask, ignore, toBt(d));
    world.convexSweepTest(&shape, from, to, cb, 0);
    if (!cb.slot) return false;
    fillHit(*cb.slot, toGlm(cb.point), toGlm(cb.normal), cb.m_closestHitFraction * reach, hit);
    return true;
}

std::vector<OverlapHit> WorldImpl::overlap(btCollisionObject& probe, int layerMask,
                                           const GameObject* ignore) {
    sync();
    OverlapCallback cb(
        *this, &probe, [&](const btCollisionObject* o) { return objectQueryable(o, layerMask, ignore); },
        [&](const ColliderSlot& s) { return queryable(s, layerMask, ignore); });
    world.contactTest(&probe, cb);
    std::vector<OverlapHit> out;
    for (auto& [id, f] : cb.found) {
        OverlapHit h;
        h.collider.reset(f.slot->collider);
        const float len = f.normal.length();
        h.normal = len > 1e-12f ? toGlm(f.normal / len) : Vector3(0, 1, 0);
        h.depth = f.depth;
        out.push_back(std::move(h));
    }
    return out;
}

}  // namespace mewo::platform::physics_detail
