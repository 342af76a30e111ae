// Rays, sweeps and overlaps against the world, with the layer mask and the object to leave out.
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>

#include "world.h"

namespace mewo::platform::physics_detail {

namespace {

// Ray, sweep and overlap callbacks share the slot filter of the world.
struct RayCallback : btCollisionWorld::RayResultCallback {
    RayCallback(const WorldImpl& w, const btVector3& from, const btVector3& to, int mask)
        : w(w), from(from), to(to), mask(mask) {
        // The default sub-simplex cast misses rays that start just off a box's face (a particle
        // landing over several steps); the GJK cast does not.
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // This only spares Bullet the objects that cannot match. A body passes on one matching
        // layer, so addSingleResult checks the collider again.
        return w.objectQueryable(static_cast<const btCollisionObject*>(proxy->m_clientObject), mask, nullptr);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        ColliderSlot* s =
            w.slotOf(r.m_collisionObject, r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1);
        // Returning the old fraction leaves the ray's reach as it was, so a refused hit does not
        // hide what lies behind it. Of two hits at the same fraction the later one wins.
        if (!s || !w.queryable(*s, mask, nullptr) || r.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        slot = s;
        // Bullet says which space the normal is in; a local one only needs the object's rotation,
        // as a direction has no origin.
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
        // A shape that starts against a wall must be able to leave it. Moving along (1, 0, 0), a
        // normal of (1, 0, 0) is skipped and (-1, 0, 0) blocks. The test comes before anything is
        // stored, so a surface further on can still be found.
        if (n.dot(dir) > 0) return m_closestHitFraction;  // touching a surface it moves away from
        m_closestHitFraction = r.m_hitFraction;
        slot = s;
        normal = n;
        // Despite its name, Bullet gives this point in world space for convex sweeps, so it needs
        // no transform.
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
        // Bullet may hand over the pair in either order, so the probe is recognised by its
        // address; the other side is the collider found.
        const bool selfFirst = w0->getCollisionObject() == self;
        ColliderSlot* s = w.slotOf(selfFirst ? w1 : w0, selfFirst ? i1 : i0);
        if (!s || !slotFilter(*s)) return 0;
        // Keyed by slot id, so several contacts with one collider fold into one entry, and the
        // results come out in the order the colliders were registered.
        Found& f = found[s->id];
        // Bullet's distance is negative when shapes overlap: -0.03 is a depth of 0.03. The deepest
        // contact is kept, and the first one is taken whatever its depth.
        const float depth = -cp.getDistance();
        if (!f.slot || depth > f.depth) {
            f.slot = s;
            f.depth = depth;
            // Bullet's normal points from the second object toward the first. It is flipped when
            // the probe is second, so the stored normal always points toward the probe.
            f.normal = selfFirst ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        }
        return 0;
    }
    const WorldImpl& w;
    const btCollisionObject* self;
    // The filters passed by `overlap` capture its locals by reference, so this callback must not
    // outlive that call.
    std::function<bool(const btCollisionObject*)> objFilter;
    std::function<bool(const ColliderSlot&)> slotFilter;
    std::map<std::uint64_t, Found> found;
};

}  // namespace

// ---- queries ----------------------------------------------------------------------------------------
void WorldImpl::fillHit(ColliderSlot& s, const Vector3& point, const Vector3& normal, float distance,
                        RaycastHit& hit) const {
    hit.collider.reset(s.collider);
    hit.rigidbody.reset(s.attached);
    // A collider that belongs to a body reports the body's object, which may be a parent of the
    // one holding the collider; `hit.collider` still names the part struck.
    hit.gameObject.reset(s.attached ? &s.attached->gameObject() : &s.collider->gameObject());
    hit.point = point;
    const float len = glm::length(normal);
    // A normal of almost no length is passed on as it is, since dividing by it would give
    // infinities or NaN.
    hit.normal = len > 1e-12f ? normal / len : normal;
    hit.distance = distance;
}

bool WorldImpl::raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                        RaycastHit* hit) {
    const float len = glm::length(direction);
    // Written as negated comparisons so that NaN is refused along with zero and negative values.
    if (!(len > 1e-9f) || !(maxDistance > 0)) return false;
    // Objects may have moved since the last step, so Bullet is brought up to date before it is
    // asked.
    sync();
    const Vector3 d = direction / len;
    // The cap keeps the end point finite when the caller passes infinity as the distance.
    const float reach = std::min(maxDistance, 1e5f);
    const btVector3 from = toBt(origin), to = toBt(origin + d * reach);
    RayCallback cb(*this, from, to, layerMask);
    world.rayTest(from, to, cb);
    if (!cb.slot) return false;
    // The fraction is of the capped reach, not of `maxDistance`: a hit at 0.25 with a reach of 8
    // is 2 units away. A null `hit` asks only whether something was struck.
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
    // Copying `from` keeps its rotation, so the shape slides without turning.
    btTransform to = from;
    to.setOrigin(from.getOrigin() + toBt(d * reach));
    SweepCallback cb(*this, layerMask, ignore, toBt(d));
    world.convexSweepTest(&shape, from, to, cb, 0);
    if (!cb.slot) return false;
    // The distance is how far the shape travels before it touches, not how far the contact point
    // lies from its start.
    fillHit(*cb.slot, toGlm(cb.point), toGlm(cb.normal), cb.m_closestHitFraction * reach, hit);
    return true;
}

std::vector<OverlapHit> WorldImpl::overlap(btCollisionObject& probe, int layerMask,
                                           const GameObject* ignore) {
    sync();
    // The same split as for rays: whole objects are filtered before the contact test, single
    // colliders as each contact arrives.
    OverlapCallback cb(
        *this, &probe, [&](const btCollisionObject* o) { return objectQueryable(o, layerMask, ignore); },
        [&](const ColliderSlot& s) { return queryable(s, layerMask, ignore); });
    world.contactTest(&probe, cb);
    std::vector<OverlapHit> out;
    for (auto& [id, f] : cb.found) {
        OverlapHit h;
        h.collider.reset(f.slot->collider);
        const float len = f.normal.length();
        // A contact without a usable direction is given straight up, so the caller always gets a
        // unit normal.
        h.normal = len > 1e-12f ? toGlm(f.normal / len) : Vector3(0, 1, 0);
        h.depth = f.depth;
        out.push_back(std::move(h));
    }
    return out;
}

}  // namespace mewo::platform::physics_detail
