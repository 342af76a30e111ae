// The fixed step: forces in, Bullet's step, dynamic bodies driving their transforms, then the
// contacts and trigger overlaps of the step turned into the game's events, in a fixed order.
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "nearness.h"
#include "platform/core/engine_internal.h"
#include "world.h"

namespace mewo::platform::physics_detail {

// ---- the step -------------------------------------------------------------------------------------
void WorldImpl::step(double dt) {
    // Has to run first: it rebuilds and teleports bodies and hands Bullet the velocities the game
    // wrote, so the pending impulses below add to those velocities instead of being overwritten by
    // them.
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
                // The linear factor is 0 on a frozen axis and 1 elsewhere, so a pending (2, 3, 0)
                // on a body with FreezePositionY adds only (2, 0, 0).
                lin += toBt(rb.pendingVelocity_) * body.getLinearFactor();
                changed = true;
            }
            if (rb.pendingTorqueImpulse_ != Vector3(0) || rb.pendingAngularVelocity_ != Vector3(0)) {
                // The torque impulse becomes a change of spin through the inverse inertia in world
                // space, while the pending angular velocity is added as it is, whatever the mass.
                // The angular factor then masks both on frozen axes.
                ang += (body.getInvInertiaTensorWorld() * toBt(rb.pendingTorqueImpulse_) +
                        toBt(rb.pendingAngularVelocity_)) *
                       body.getAngularFactor();
                changed = true;
            }
            // A negative limit counts as 0. As the test below is strict, the length divided by is
            // then above zero. A spin of length 14 with a limit of 7 is scaled by 0.5 and keeps
            // its axis.
            const float maxAng = std::max(rb.maxAngularVelocity, 0.0f);
            if (ang.length() > maxAng) {
                ang *= maxAng / ang.length();
                changed = true;
            }
            // Only a real change is written back, since activate would otherwise wake every
            // sleeping body on every step.
            if (changed) {
                body.setLinearVelocity(lin);
                body.setAngularVelocity(ang);
                body.activate(true);
                b.stirred = true;
            }
            // Taken with the impulses included but before the solver runs, because a contact in
            // the step may stop or deflect the body.
            b.preStepVelocity = toGlm(lin);
        }
        // Cleared for kinematic bodies too, so forces given to one are dropped and do not burst
        // out if it later turns dynamic.
        rb.pendingVelocity_ = rb.pendingTorqueImpulse_ = rb.pendingAngularVelocity_ = Vector3(0);
    }

    for (auto& bp : bodies) {
        BodySlot& b = *bp;
        if (!b.present || !b.body) continue;
        // Sampled after the impulses have woken their bodies and before the step, which may itself
        // put a body to sleep.
        b.awakeBefore = b.body->isActive();
        // The start pose of the step, from which drawnPose blends towards drawnTo.
        if (!b.kinematic) b.drawnFrom = b.body->getWorldTransform();
    }
    // With zero substeps Bullet takes dt as one single step and keeps no time accumulator of its
    // own, so the poses read below are those at the end of exactly this step.
    world.stepSimulation(static_cast<btScalar>(dt), 0, static_cast<btScalar>(dt));

    // Dynamic bodies drive their transforms, parents before children. One that slept through the
    // step untouched is where it was, at rest.
    if (orderDirty) {
        order.clear();
        for (auto& bp : bodies)
            if (bp->present && bp->body && !bp->kinematic) order.push_back(bp.get());
        // Moving a parent carries its children along, so a child's pose has to be written after
        // its parent's or it would be shifted again. The stable sort keeps the order of `bodies`
        // among equal depths.
        std::stable_sort(order.begin(), order.end(),
                         [](const BodySlot* a, const BodySlot* b) { return a->depth < b->depth; });
        orderDirty = false;
    }
    for (BodySlot* b : order) {
        if (!b->live()) continue;
        Rigidbody& rb = *b->rb;
        btRigidBody& body = *b->body;
        btVector3 ang = body.getAngularVelocity();
        // Contacts in the step can add spin beyond the limit again, so the clamp is repeated and
        // written back to Bullet before the game sees the value.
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
    // A second pass, once every transform is written. The versions recorded here mark these moves
    // as the step's own; without them the next sync would take each for a move by the game, and
    // would teleport and wake the body.
    for (BodySlot* b : order) {
        b->drawnKnown = true;
        if (!b->live()) continue;
        b->drawnTo = b->body->getWorldTransform();
        b->version = b->transform->version();
        for (ColliderSlot* c : b->children) c->version = c->transform->version();
    }
    // Statics and triggers have collision objects of their own, so one sitting under a moved body
    // has to be carried along here for the trigger tests below to use its new pose.
    syncPoses();
    // Bounds where the step moved something: the dynamic bodies awake, in the world's order as
    // Bullet's own pass goes. Kinematic bodies, triggers and statics stand where the last sync put
    // them, with their bounds.
    auto& objects = world.getCollisionObjectArray();
    // testTrigger searches the broadphase by these bounds, so they must match the poses the step
    // ended with.
    for (int i = 0; i < objects.size(); ++i)
        if (objects[i]->isActive() && !objects[i]->isStaticOrKinematicObject())
            world.updateSingleAabb(objects[i]);

    // Collision pairs touching now: those of the manifolds with a side that was awake, found
    // afresh, and the last step's pairs between colliders at rest throughout.
    found.clear();
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        if (!live(m->getBody0()) && !live(m->getBody1())) continue;
        // Repeats are dropped only within one manifold. A pair met again in another manifold gets
        // a second entry, so that contactsOf later reads the points of both.
        const std::size_t first = found.size();
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            // Bullet keeps points whose surfaces have already drawn a little apart; a positive
            // distance is the gap, and up to kContactOffset still counts as touching.
            if (pt.getDistance() > kContactOffset) continue;
            ColliderSlot* s0 = slotOf(m->getBody0(), pt.m_index0);
            ColliderSlot* s1 = slotOf(m->getBody1(), pt.m_index1);
            if (!s0 || !s1 || s0 == s1) continue;
            // At least one side must belong to a non-kinematic body: a kinematic body against a
            // static collider makes no collision event.
            auto dynamicSide = [](const ColliderSlot* s) {
                return s->attached && s->attached->slot_ && !s->attached->slot_->kinematic;
            };
            if (!dynamicSide(s0) && !dynamicSide(s1)) continue;
            // The lower id goes first, so the key does not depend on which side Bullet calls body
            // 0: ids 7 and 3 give {3, 7}, with the slot of 3 as `a`.
            const bool firstIs0 = s0->id < s1->id;
            const PairKey key = firstIs0 ? PairKey{s0->id, s1->id} : PairKey{s1->id, s0->id};
            if (std::any_of(found.begin() + static_cast<std::ptrdiff_t>(first), found.end(),
                            [&](const Found& f) { return f.key == key; }))
                continue;
            found.push_back({key, firstIs0 ? s0 : s1, firstIs0 ? s1 : s0, i});
        }
    }
    // By key, each pair's manifolds in their order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.key < b.key; });
    struct Entered {
        ColliderSlot* a;
        ColliderSlot* b;
        std::vector<Contact> contacts;
    };
    std::vector<Entered> entered;
    touchingNext.clear();
    auto old = touching.begin();
    // Both lists are sorted by key and walked side by side. With 1-2, 3-4 and 5-6 touching before
    // and 3-4 and 7-8 found now, 3-4 carries on without an event, 7-8 enters, and 1-2 and 5-6 stay
    // only if both sides rested. The result is sorted too, as the next step's walk needs.
    for (std::size_t k = 0; k < found.size();) {
        const PairKey key = found[k].key;
        // A pair missing from `found` with both sides at rest was merely not looked at, so it
        // stands. With a live side it has parted and is dropped; no event is sent for that.
        for (; old != touching.end() && old->key < key; ++old)
            if (!live(*old->a) && !live(*old->b)) touchingNext.push_back(*old);
        const bool was = old != touching.end() && old->key == key;
        if (was) ++old;
        touchingNext.push_back({key, found[k].a, found[k].b});
        if (!was) entered.push_back({found[k].a, found[k].b, {}});
        // The points are copied out now, before any callback, because game code may change the
        // world and with it the manifolds these indices refer to.
        for (; k < found.size() && found[k].key == key; ++k)
            if (!was) contactsOf(found[k], entered.back().contacts);
    }
    for (; old != touching.end(); ++old)
        if (!live(*old->a) && !live(*old->b)) touchingNext.push_back(*old);
    std::swap(touching, touchingNext);
    // Cleared once the pairs are settled but before the callbacks, so whatever a callback stirs
    // counts for the next step.
    for (auto& bp : bodies) bp->stirred = false;

    // Trigger pairs overlapping now.
    overlapping.clear();
    for (auto& sp : colliders)
        if (sp->present && sp->role == Role::Trigger && sp->object) testTrigger(*sp);
    auto byKey = [](const auto& x, const auto& y) { return x.first < y.first; };
    std::sort(overlapping.begin(), overlapping.end(), byKey);
    // Two triggers in each other give their pair twice.
    overlapping.erase(std::unique(overlapping.begin(), overlapping.end(),
                                  [](const auto& x, const auto& y) { return x.first == y.first; }),
                      overlapping.end());
    // Each event keeps its colliders' anchors: should game code tear objects down on the spot
    // (an immediate scene load), the events that name them are dropped, not followed.
    struct Event {
        Touch t;
        std::shared_ptr<detail::Anchor> a, b;
        bool enter;
    };
    std::vector<Event> events;
    auto now = [&](const PairKey& key) {
        // The empty Touch is only filler: byKey compares keys alone.
        return std::binary_search(overlapping.begin(), overlapping.end(), std::pair<PairKey, Touch>{key, {}},
                                  byKey);
    };
    // Exits are queued before enters, and delivery follows this order.
    for (auto& [key, p] : overlaps)
        if (!now(key)) events.push_back({p, p.a->collider->anchor(), p.b->collider->anchor(), false});
    for (auto& [key, p] : overlapping)
        if (!overlaps.count(key))
            events.push_back({p, p.a->collider->anchor(), p.b->collider->anchor(), true});
    // Unchanged unless something entered or left.
    if (!events.empty()) overlaps = std::map<PairKey, Touch>(overlapping.begin(), overlapping.end());
    // Gathered before the first callback of either sort, since a trigger callback may already
    // destroy a collider named in `entered`.
    std::vector<std::pair<std::shared_ptr<detail::Anchor>, std::shared_ptr<detail::Anchor>>> pairAnchors;
    for (const Entered& p : entered)
        pairAnchors.emplace_back(p.a->collider->anchor(), p.b->collider->anchor());

    // Callbacks: trigger exits, trigger enters, then collisions.
    for (auto& e : events)
        if (e.a->alive && e.b->alive) deliverTrigger(*e.t.a, *e.t.b, e.enter);
    for (std::size_t k = 0; k < entered.size(); ++k) {
        if (!pairAnchors[k].first->alive || !pairAnchors[k].second->alive) continue;
        Entered& p = entered[k];
        const auto ra = recipientsOf(*p.a, HookCollision);
        const auto rb = recipientsOf(*p.b, HookCollision);
        const Vector3 va = velocityOf(*p.a), vb = velocityOf(*p.b);
        // Builds the collision as one side sees it. If `a` falls at (0, -5, 0) onto a still `b`,
        // `a` is told (0, 5, 0) and `b` (0, -5, 0); the stored normal points towards `a`, so it is
        // flipped for `b`.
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
        // Both Collision values and both recipient lists are complete by now. Each recipient is
        // still checked just before its call, as an earlier one may have destroyed it.
        for (auto& r : ra)
            if (r.anchor->alive) guarded(*r.c, "OnCollisionEnter", [&] { r.c->OnCollisionEnter(forA); });
        for (auto& r : rb)
            if (r.anchor->alive) guarded(*r.c, "OnCollisionEnter", [&] { r.c->OnCollisionEnter(forB); });
    }
}

void WorldImpl::contactsOf(const Found& f, std::vector<Contact>& out) const {
    // The index holds only while the dispatcher's list is unchanged, so this has to be called in
    // the same step that filled `found`.
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(f.manifold);
    for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        if (pt.getDistance() > kContactOffset) continue;
        ColliderSlot* s0 = slotOf(m->getBody0(), pt.m_index0);
        ColliderSlot* s1 = slotOf(m->getBody1(), pt.m_index1);
        // A manifold between compound bodies can mix points of several collider pairs; those of
        // other pairs are skipped.
        const bool firstIs0 = s0 == f.a && s1 == f.b;
        if (!firstIs0 && !(s0 == f.b && s1 == f.a)) continue;
        // Bullet's normal points from body 1 towards body 0. Negating it when `a` is body 1 makes
        // it point from `b` towards `a` in either case.
        const btVector3 n = firstIs0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
        out.push_back({toGlm((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f), toGlm(n),
                       pt.getDistance()});
    }
}

bool WorldImpl::drawnPose(const BodySlot& b, Vector3& position, Quaternion& rotation) const {
    // A version that differs means the transform changed after the step, so the blend no longer
    // applies. The outputs are left untouched on false.
    if (!b.present || !b.body || b.kinematic || !b.drawnKnown || b.rb->transform().version() != b.version)
        return false;
    const Engine& engine = Engine::get();
    const double since = static_cast<double>(engine.gameUs() - engine.fixedUs());
    // Half a fixed step after the last one gives 0.5, midway between the two poses, so drawing
    // trails the simulation by up to a step. Past a full step the clamp holds drawnTo and never
    // extrapolates.
    const float f =
        static_cast<float>(std::clamp(since / static_cast<double>(Engine::kFixedStepUs), 0.0, 1.0));
    position = toGlm(b.drawnFrom.getOrigin().lerp(b.drawnTo.getOrigin(), f));
    rotation = toGlm(b.drawnFrom.getRotation().slerp(b.drawnTo.getRotation(), f));
    return true;
}

// True means the answer is settled, with `slots` naming what is touched, possibly nothing. False
// means the caller has to run Bullet's own test.
bool WorldImpl::touchedSurely(const ColliderSlot& t, const btCollisionObject& o,
                              std::vector<ColliderSlot*>& slots) const {
    const btCollisionShape& self = *t.object->getCollisionShape();
    const btTransform& selfPose = t.object->getWorldTransform();
    const btCollisionShape* shape = o.getCollisionShape();
    // As the closest-point test names what it touched: the shape's collider, else the object's.
    auto add = [&](const btCollisionShape* s, int childIndex) {
        auto* slot = static_cast<ColliderSlot*>(s->getUserPointer());
        if (!slot) slot = slotOf(&o, childIndex);
        if (slot && std::find(slots.begin(), slots.end(), slot) == slots.end()) slots.push_back(slot);
    };
    if (!shape->isCompound()) {
        const Nearness n = closestPointsWithin(self, selfPose, self, *shape, o.getWorldTransform(), *shape,
                                               kContactOffset, false);
        if (n == Nearness::Touching) add(shape, -1);
        return n != Nearness::Unsure;
    }
    const auto& compound = static_cast<const btCompoundShape&>(*shape);
    for (int i = 0; i < compound.getNumChildShapes(); ++i) {
        const btCollisionShape* child = compound.getChildShape(i);
        // The children Bullet's compound test leaves out by layer.
        if (gCompoundChildShapePairCallback && !gCompoundChildShapePairCallback(&self, child)) continue;
        const Nearness n = closestPointsWithin(self, selfPose, self, *child,
                                               o.getWorldTransform() * compound.getChildTransform(i),
                                               compound, kContactOffset, true);
        // One doubtful child voids the whole answer, because the fallback tests the entire object
        // again and a partial list must not remain.
        if (n == Nearness::Unsure) {
            slots.clear();
            return false;
        }
        if (n == Nearness::Touching) add(child, i);
    }
    return true;
}

// Overlap test of one trigger, by pairs: the broadphase gives the objects near it, the layer and
// self filters drop what could never count, and the narrowphase runs only for a pair where either
// side was rebuilt or moved since the last step; otherwise the shapes it touched last time stand.
// Where exact geometry is sure of the answer, Bullet's closest-point test is not run at all.
void WorldImpl::testTrigger(ColliderSlot& t) {
    const std::uint32_t bit = 1u << t.layer;
    // Other triggers count as well as solid colliders. Shapes on the same game object or attached
    // to the same body do not, so a trigger never reports its own body.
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
            // layerBits joins the layers of all the body's children, so one test can reject the
            // body before its children are looked at.
            if (!b->present || !bitsCollide(bit, b->layerBits)) return false;
            return std::any_of(b->children.begin(), b->children.end(),
                               [&](const ColliderSlot* c) { return counts(*c); });
        }
        return false;
    };
    struct Near : btBroadphaseAabbCallback {
        const btCollisionObject* self;
        std::vector<const btCollisionObject*>* found;
        bool process(const btBroadphaseProxy* p) override {
            auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
            if (o != self) found->push_back(o);
            return true;
        }
    } nearBy;
    near.clear();
    nearBy.self = t.object.get();
    nearBy.found = &near;
    btVector3 mn, mx;
    t.object->getCollisionShape()->getAabb(t.object->getWorldTransform(), mn, mx);
    broadphase.aabbTest(mn, mx, nearBy);

    const btTransform& pose = t.object->getWorldTransform();
    // A rebuild, a layer change or a move of the trigger makes every remembered answer stale, so
    // all are forgotten.
    if (t.seenStamp != t.stamp || t.seenEpoch != layerEpoch || !(t.seenPose == pose)) {
        t.seen.clear();
        t.seenStamp = t.stamp;
        t.seenEpoch = layerEpoch;
        t.seenPose = pose;
    }
    std::vector<ColliderSlot::Seen>& seen = t.seenNext;
    seen.clear();
    for (const btCollisionObject* o : near) {
        if (!candidate(o)) continue;
        const std::uint64_t stamp = stampOf(o);
        const btTransform& oPose = o->getWorldTransform();
        // The stamp is renewed whenever an object is built, so a new object at a reused address
        // does not match the old entry.
        auto old = std::find_if(t.seen.begin(), t.seen.end(), [&](const ColliderSlot::Seen& e) {
            return e.stamp == stamp && e.object == o && e.pose == oPose;
        });
        if (old != t.seen.end()) {
            seen.push_back(std::move(*old));
            continue;
        }
        std::vector<ColliderSlot*> slots;
        if (touchedSurely(t, *o, slots)) {
            seen.push_back({o, stamp, oPose, std::move(slots)});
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
                // Bullet may hand over the two objects in either order, so the other side is found
                // by comparing with the trigger.
                const bool selfFirst = w0->getCollisionObject() == self;
                ColliderSlot* s = w->slotOf(selfFirst ? w1 : w0, selfFirst ? i1 : i0);
                if (s && std::find(slots.begin(), slots.end(), s) == slots.end()) slots.push_back(s);
                return 0;
            }
        } touched;
        touched.w = this;
        touched.self = t.object.get();
        // Triggers join the world with an empty collision mask, so the step makes no contacts for
        // them and the pair has to be asked for here.
        world.contactPairTest(t.object.get(), const_cast<btCollisionObject*>(o), touched);
        seen.push_back({o, stamp, oPose, std::move(touched.slots)});
    }
    // Objects no longer near were not copied over, so their entries leave `seen` with this swap.
    std::swap(t.seen, seen);
    for (const ColliderSlot::Seen& e : t.seen)
        for (ColliderSlot* s : e.slots) {
            // The remembered slots are purely geometric. A body let through for one child may also
            // be touched by another that does not count, so each slot is filtered again.
            if (!counts(*s)) continue;
            const bool first = t.id < s->id;
            overlapping.push_back(first ? std::pair{PairKey{t.id, s->id}, Touch{&t, s}}
                                        : std::pair{PairKey{s->id, t.id}, Touch{s, &t}});
        }
}

}  // namespace mewo::platform::physics_detail
