// Keeping Bullet in step with the objects: which colliders and bodies take part, as what, with
// which shapes and poses, built, rebuilt or moved before every step and query.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/core/engine_internal.h"
#include "world.h"

namespace mewo::platform::physics_detail {

// ---- keeping Bullet in step -----------------------------------------------------------------------
namespace {

// Whether the transforms from the collider's up are still those walked when its body was looked
// for (a reparenting anywhere on the way changes them).
bool sameChain(const ColliderSlot& s, const Transform& t) {
    if (s.chain.empty()) return false;
    const Transform* p = &t;
    for (const Transform* walked : s.chain) {
        if (p != walked) return false;
        p = p->parent();
    }
    // Stopped at the body, or walked to the root.
    return s.chainFound || !p;
}

// Whether the fields a collider's shape is made from are as they were when `desc` was made.
bool sameFields(const ColliderSlot& s) {
    using Kind = ColliderSlot::Kind;
    const Collider& c = *s.collider;
    const ColliderSlot::Fields& f = s.fields;
    switch (s.kind) {
        case Kind::Box:
            return static_cast<const BoxCollider&>(c).size == f.size;
        case Kind::Sphere:
            return static_cast<const SphereCollider&>(c).radius == f.radius;
        case Kind::Capsule: {
            const auto& k = static_cast<const CapsuleCollider&>(c);
            return k.radius == f.radius && k.height == f.height && k.direction == f.direction;
        }
        case Kind::Mesh:
            return static_cast<const MeshCollider&>(c).mesh == s.desc.mesh;
        case Kind::Other:
            break;
    }
    return false;
}

void keepFields(ColliderSlot& s) {
    using Kind = ColliderSlot::Kind;
    const Collider& c = *s.collider;
    ColliderSlot::Fields& f = s.fields;
    switch (s.kind) {
        case Kind::Box:
            f.size = static_cast<const BoxCollider&>(c).size;
            break;
        case Kind::Sphere:
            f.radius = static_cast<const SphereCollider&>(c).radius;
            break;
        case Kind::Capsule: {
            const auto& k = static_cast<const CapsuleCollider&>(c);
            f.radius = k.radius;
            f.height = k.height;
            f.direction = k.direction;
            break;
        }
        case Kind::Mesh:
        case Kind::Other:
            break;
    }
}

}  // namespace

const btTransform& BodySlot::poseNow() {
    const Transform& t = *transform;
    if (poseVersion != t.version()) {
        pose = poseOf(t);
        poseVersion = t.version();
    }
    return pose;
}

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
        // Static colliders stay asleep (see sync); every body near them wakes with the rest.
        if (!objs[i]->isStaticObject()) objs[i]->activate(true);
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
    s.seenNext.clear();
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
    orderDirty = true;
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
    b.stirred = true;
    orderDirty = true;
}

// Whether a collider is as the last walk left it: shown, unmoved, its fields, layer and part the
// same. Bringing it in step would then change nothing.
bool WorldImpl::inStep(const ColliderSlot& s, bool sameActivity) const {
    const Collider& c = *s.collider;
    // While nothing anywhere was shown, hidden, switched or destroyed, a collider in the world is
    // still shown and enabled.
    if (!sameActivity || !s.present) {
        if (!c.isActiveAndEnabled()) return !s.present;
        if (!s.present) return false;
    }
    if (s.transform->version() != s.version || !sameFields(s)) return false;
    if (std::clamp(c.gameObject().layer, 0, 31) != s.layer) return false;
    const Role role = c.isTrigger ? Role::Trigger : (s.attached ? Role::BodyChild : Role::Static);
    const bool convex = role == Role::Trigger || (role == Role::BodyChild && !s.attached->isKinematic);
    return role == s.wanted && convex == s.convex;
}

bool WorldImpl::syncCollider(ColliderSlot& s, bool rescan) {
    Collider& c = *s.collider;
    if (!c.isActiveAndEnabled()) {
        if (!s.present) return false;
        removeFromWorld(s);
        s.present = false;
        s.attached = nullptr;
        return true;
    }
    const Transform& t = *s.transform;
    const bool moved = !s.present || t.version() != s.version;
    if (rescan || (moved && !sameChain(s, t))) {
        s.attachedNow = nullptr;
        s.chain.clear();
        for (const Transform* p = &t; p; p = p->parent()) {
            s.chain.push_back(p);
            auto* rb = p->gameObject().GetComponent<Rigidbody>();
            if (rb && rb->slot_ && rb->slot_->present) {
                s.attachedNow = rb;
                break;
            }
        }
        s.chainFound = s.attachedNow;
    } else if (moved) {
        s.attachedNow = s.chainFound;
    } else {
        s.attachedNow = s.attached;
    }
    if (moved) s.scale = t.lossyScale();
    // The shape is made from the fields and the scale: while neither changed, it is the one made.
    ShapeDesc fresh;
    const bool reshaped = moved || !sameFields(s);
    if (reshaped) fresh = c.shapeFor(s.scale);
    const ShapeDesc& desc = reshaped ? fresh : s.desc;
    const Role role = c.isTrigger ? Role::Trigger : (s.attachedNow ? Role::BodyChild : Role::Static);
    const bool convex = role == Role::Trigger || (role == Role::BodyChild && !s.attachedNow->isKinematic);
    const int layer = std::clamp(c.gameObject().layer, 0, 31);
    const bool rebuild = !s.present || role != s.wanted || (reshaped && desc != s.desc) ||
                         convex != s.convex || s.attachedNow != s.attached;
    if (reshaped) keepFields(s);
    bool partChanged = rebuild;
    if (rebuild) {
        removeFromWorld(s);
        s.wanted = role;
        if (reshaped) s.desc = std::move(fresh);
        s.convex = convex;
        s.attached = s.attachedNow;
        s.layer = layer;
        s.shape = makeShape(s.desc, convex, s.triangles);
        if (!s.shape) {
            if (s.desc.kind == ShapeDesc::Kind::Mesh && !s.warnedShape) {
                s.warnedShape = true;
                Log::error(fmt::format("MeshCollider on {}: unknown mesh \"{}\"", c.gameObject().path(),
                                       s.desc.mesh));
            }
            s.role = Role::None;
        } else {
            s.shape->setUserPointer(&s);
            s.role = role;
            if (role == Role::BodyChild) {
                s.localPose = s.attached->slot_->poseNow().inverse() * colliderPose(c);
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
                    world.addCollisionObject(s.object.get(), btBroadphaseProxy::StaticFilter,
                                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
                    // Asleep, as Bullet keeps its static bodies: a pair of it and a sleeping
                    // body then needs no contact generation, and its bounds no update.
                    s.object->setActivationState(ISLAND_SLEEPING);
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
            // Its pairs are made again only where a side is awake.
            if (s.object && s.role == Role::Static) wakeAround(*s.object);
            if (s.body && s.body->body) s.body->body->activate(true);
        }
        if (moved && s.role != Role::None) {
            if (s.role == Role::BodyChild) {
                const btTransform local = s.attached->slot_->poseNow().inverse() * colliderPose(c);
                if (!samePose(local, s.localPose)) {
                    s.localPose = local;
                    if (s.body) destroyBody(*s.body);
                    partChanged = true;
                }
            } else {
                if (s.role == Role::Static) wakeAround(*s.object);
                s.object->setWorldTransform(colliderPose(c));
                world.updateSingleAabb(s.object.get());
                if (s.role == Role::Static) wakeAround(*s.object);
            }
        }
    }
    s.present = true;
    s.version = t.version();
    return partChanged;
}

void WorldImpl::sync() {
    if (batchDepth > 0) {
        if (batchSynced) return;
        batchSynced = true;
    }
    // 1. Which bodies take part (as they were, while no component anywhere changed that way and
    // no body came or went).
    const std::uint64_t activity = activityChanges();
    const bool sameActivity = activity == activitySeen && !structureDirty;
    activitySeen = activity;
    if (!sameActivity)
        for (auto& bp : bodies) {
            BodySlot& b = *bp;
            const bool present = b.rb->isActiveAndEnabled();
            if (present != b.present) {
                b.present = present;
                structureDirty = true;
                if (!present) destroyBody(b);
            }
        }

    // 2. Colliders: presence, role, shape, pose. While no body came or went, only the colliders
    // that changed are brought in step; the bodies' lists of children stand until one joins,
    // leaves or is rebuilt, and then every list is gathered afresh.
    bool gathered = false;
    if (!structureDirty) {
        gathered = true;
        for (auto& sp : colliders)
            if (!inStep(*sp, sameActivity) && syncCollider(*sp, false)) {
                gathered = false;
                break;
            }
    }
    if (!gathered) {
        for (auto& bp : bodies) bp->newChildren.clear();
        const bool rescan = structureDirty;
        structureDirty = false;
        for (auto& sp : colliders) {
            ColliderSlot& s = *sp;
            syncCollider(s, rescan);
            if (s.present && s.role == Role::BodyChild) s.attached->slot_->newChildren.push_back(&s);
        }
    }

    // 3. Bodies: build, update in place, follow or teleport.
    for (auto& bp : bodies) {
        BodySlot& b = *bp;
        if (!b.present) continue;
        Rigidbody& rb = *b.rb;
        std::uint32_t bits = 0;
        for (ColliderSlot* c : b.newChildren) bits |= 1u << c->layer;
        b.layerBits = bits;
        // Lists kept from the last gathering still match what the body was built with.
        if (!b.body || (!gathered && b.newChildren != b.children) || rb.isKinematic != b.kinematic ||
            (!b.kinematic && rb.mass != b.mass))
            b.dirty = true;
        const std::uint64_t version = b.transform->version();
        if (b.dirty) {
            buildBody(b);
        } else {
            if (rb.useGravity != b.useGravity || rb.drag != b.drag || rb.angularDrag != b.angularDrag ||
                rb.constraints != b.constraints)
                applyBodyProperties(b);
            if (version != b.version) {
                const btTransform pose = b.poseNow();
                b.body->setWorldTransform(pose);
                if (!b.kinematic) {
                    b.body->setInterpolationWorldTransform(pose);
                    b.body->activate(true);
                }
                world.updateSingleAabb(b.body.get());
                b.version = version;
                b.stirred = true;
            }
        }
        if (!b.kinematic) {
            if (rb.velocityWritten_ || rb.angularVelocityWritten_) b.stirred = true;
            if (rb.velocityWritten_)
                b.body->setLinearVelocity(toBt(rb.velocity_) * b.body->getLinearFactor());
            if (rb.angularVelocityWritten_)
                b.body->setAngularVelocity(toBt(rb.angularVelocity_) * b.body->getAngularFactor());
        }
        rb.velocityWritten_ = rb.angularVelocityWritten_ = false;
        if (rb.wake_) {
            b.body->activate(true);
            b.stirred = true;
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

}  // namespace mewo::platform::physics_detail
