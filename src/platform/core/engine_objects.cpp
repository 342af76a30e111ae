// Objects and their lifecycle: creation, activation (Awake, OnEnable, OnDisable), parents.
#include <algorithm>

#include "engine_internal.h"

namespace mewo::platform {

// Picks the root list by owner. addRoot and removeRoot both go through it with the object's
// current owner_, so a root must leave its old list before its owner changes.
std::vector<GameObject*>& Engine::rootsOf(Owner o) {
    switch (o) {
        case Owner::Scene:
            return sceneRoots_;
        case Owner::Persistent:
            return persistentRoots_;
        case Owner::Template:
            return templateRoots_;
    }
    return sceneRoots_;
}

void Engine::addRoot(GameObject& obj, std::size_t index) {
    auto& roots = rootsOf(obj.owner_);
    // The default index, SIZE_MAX, lands here and appends.
    if (index >= roots.size())
        roots.push_back(&obj);
    else
        roots.insert(roots.begin() + static_cast<std::ptrdiff_t>(index), &obj);
}

void Engine::removeRoot(GameObject& obj) {
    auto& roots = rootsOf(obj.owner_);
    std::erase(roots, &obj);
}

void Engine::setOwner(GameObject& obj, Owner o) {
    obj.owner_ = o;
    for (Transform* c : obj.transform().children()) setOwner(c->gameObject(), o);
}

// Puts the object into objects_, which owns it, but into no root list and under no parent: the
// caller links it and then calls bringToLife.
GameObject& Engine::createDormant(const std::string& name, Owner owner) {
    auto obj = std::make_unique<GameObject>(name);
    GameObject& ref = *obj;
    ref.owner_ = owner;
    objects_.emplace(&ref, std::move(obj));
    return ref;
}

GameObject& Engine::createObject(const std::string& name, Transform* parent) {
    GameObject& obj = createDormant(name, parent ? parent->gameObject().owner() : Owner::Scene);
    if (parent) {
        obj.transform_->parent_ = parent;
        parent->children_.push_back(obj.transform_);
    } else {
        addRoot(obj);
    }
    bringToLife({&obj});
    return obj;
}

void Engine::componentAdded(Component& c) {
    const unsigned h = c.type().hooks;
    // Listed even while the object is inactive, so being in a list does not mean the component is
    // active.
    if (h & HookUpdate) updateList_.push_back({&c, c.anchor()});
    if (h & HookFixedUpdate) fixedList_.push_back({&c, c.anchor()});
    if (h & HookPause) pauseList_.push_back({&c, c.anchor()});
    GameObject& o = c.gameObject();
    if (o.owner_ != Owner::Template && o.activeInHierarchy_ && !o.destroyPending_) {
        callAwake(c);
        // Read after Awake, which may have switched the component off; in that case OnEnable is
        // not called.
        if (c.enabledSelf()) callEnable(c);
    }
}

void Engine::callAwake(Component& c) {
    if (c.awoken_) return;
    // Set before the hook, so a nested activation from inside Awake cannot call it a second time.
    c.awoken_ = true;
    if (c.type().hooks & HookAwake) guarded(c, "Awake", [&] { c.Awake(); });
}

void Engine::callEnable(Component& c) {
    if (c.enabledCalled_ || c.pendingDestroy()) return;
    c.enabledCalled_ = true;
    // The two flags keep a component that is switched off and on again before its Start from being
    // queued twice. Queuing comes before OnEnable, so components enabled from within that hook
    // line up behind this one.
    if (!c.started_ && !c.startQueued_) {
        c.startQueued_ = true;
        startQueue_.push_back({&c, c.anchor()});
    }
    if (c.type().hooks & HookOnEnable) guarded(c, "OnEnable", [&] { c.OnEnable(); });
}

void Engine::callDisable(Component& c) {
    // Pairs each OnDisable with an earlier OnEnable; a component that was never enabled, or is
    // already disabled, is passed over.
    if (!c.enabledCalled_) return;
    c.enabledCalled_ = false;
    if (c.type().hooks & HookOnDisable) guarded(c, "OnDisable", [&] { c.OnDisable(); });
}

void Engine::setBehaviourEnabled(Behaviour& b, bool on) {
    if (b.enabled_ == on) return;
    b.enabled_ = on;
    detail::noteActivityChange();
    GameObject& o = b.gameObject();
    // Only the flag changes here; activatePasses reads it when the object becomes active.
    // Switching a behaviour off does not stop its routines, while deactivating its object does.
    if (o.owner_ == Owner::Template || !o.activeInHierarchy_ || o.destroyPending_) return;
    if (on) {
        callAwake(b);
        callEnable(b);
    } else {
        callDisable(b);
    }
}

void Engine::collectSubtree(GameObject& obj, std::vector<GameObject*>& out) const {
    out.push_back(&obj);
    for (Transform* c : obj.transform().children()) collectSubtree(c->gameObject(), out);
}

// Awake for every newly active component, then OnEnable, in hierarchy order.
void Engine::activatePasses(const std::vector<GameObject*>& objs) {
    // Two passes, so an OnEnable can rely on every Awake of the batch having run. The state is
    // checked before each component because a hook may hide or destroy the object. Components
    // added by a hook are reached by the index, and the flags in callAwake and callEnable prevent
    // repeats.
    for (GameObject* o : objs)
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            if (!o->activeInHierarchy_ || o->destroyPending_) break;
            callAwake(*o->components_[i]);
        }
    for (GameObject* o : objs)
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            if (!o->activeInHierarchy_ || o->destroyPending_) break;
            Component& c = *o->components_[i];
            if (c.enabledSelf()) callEnable(c);
        }
}

void Engine::refreshActive(GameObject& obj) {
    if (obj.owner_ == Owner::Template) return;
    const bool parentActive =
        !obj.transform_->parent_ || obj.transform_->parent_->gameObject().activeInHierarchy_;
    const bool want = obj.activeSelf_ && parentActive && !obj.destroyPending_;
    if (want == obj.activeInHierarchy_) return;
    if (want) {
        std::vector<GameObject*> changed;
        std::function<void(GameObject&)> mark = [&](GameObject& o) {
            // Stops at an object switched off by itself, so everything below it stays inactive
            // too.
            if (!o.activeSelf_ || o.activeInHierarchy_) return;
            o.activeInHierarchy_ = true;
            detail::noteActivityChange();
            changed.push_back(&o);
            for (Transform* c : o.transform().children()) mark(c->gameObject());
        };
        mark(obj);
        // Hooks start only once the whole subtree is flagged, so none of them sees it half active.
        activatePasses(changed);
    } else {
        deactivate(obj);
    }
}

void Engine::deactivate(GameObject& obj) {
    std::vector<GameObject*> changed;
    std::function<void(GameObject&)> mark = [&](GameObject& o) {
        if (!o.activeInHierarchy_) return;
        o.activeInHierarchy_ = false;
        detail::noteActivityChange();
        changed.push_back(&o);
        for (Transform* c : o.transform().children()) mark(c->gameObject());
    };
    mark(obj);
    for (GameObject* o : changed) {
        for (auto& c : o->components_) {
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) stopRoutines(*b);
        }
        for (std::size_t i = 0; i < o->components_.size(); ++i) callDisable(*o->components_[i]);
    }
}

void Engine::bringToLife(const std::vector<GameObject*>& roots) {
    std::vector<GameObject*> changed;
    std::function<void(GameObject&, bool)> mark = [&](GameObject& o, bool parentActive) {
        const bool active = parentActive && o.activeSelf_ && !o.destroyPending_;
        if (active && !o.activeInHierarchy_) {
            o.activeInHierarchy_ = true;
            detail::noteActivityChange();
            changed.push_back(&o);
        }
        // Goes down even below inactive objects, passing false, so nothing beneath them is
        // switched on. All roots share one list, hence one Awake pass and one OnEnable pass for
        // the whole batch.
        for (Transform* c : o.transform().children()) mark(c->gameObject(), active);
    };
    for (GameObject* r : roots) {
        const Transform* p = r->transform_->parent_;
        mark(*r, !p || p->gameObject().activeInHierarchy_);
    }
    activatePasses(changed);
}

void Engine::setParent(GameObject& child, Transform* parent, bool keepWorld) {
    Transform& t = child.transform();
    if (t.parent_ == parent) return;
    // Walks up from the new parent; meeting the child, or being the child, would close a loop. The
    // throw comes before anything has changed.
    for (Transform* p = parent; p; p = p->parent_)
        if (p == &t) throw std::logic_error("cannot parent an object under its own child");
    // Read while the old parent is still linked, since the world pose depends on it.
    const Vector3 wp = t.position();
    const Quaternion wr = t.rotation();
    const Vector3 ws = t.lossyScale();
    if (t.parent_)
        std::erase(t.parent_->children_, &t);
    else
        removeRoot(child);
    t.parent_ = parent;
    if (parent) {
        parent->children_.push_back(&t);
        // The child takes over its new parent's owner, so a scene object put under a persistent
        // one becomes persistent. With no parent it keeps its owner and joins that owner's root
        // list.
        if (child.owner_ != parent->gameObject().owner_) setOwner(child, parent->gameObject().owner_);
    } else {
        addRoot(child);
    }
    if (keepWorld) {
        t.setPosition(wp);
        t.setRotation(wr);
        // Divides the old world scale by the parent's: 2 under a parent of 4 gives a local 0.5. An
        // axis where the parent's scale is 0 gets 0 rather than a division by zero.
        const Vector3 ps = parent ? parent->lossyScale() : Vector3(1);
        t.setLocalScale(
            Vector3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0));
    } else {
        t.touch();
    }
    refreshActive(child);
}

void Engine::dontDestroyOnLoad(GameObject& obj) {
    // Already kept (a persistent root, or a child of one): its place in the hierarchy stays.
    if (obj.owner_ == Owner::Template || obj.owner_ == Owner::Persistent) return;
    // Leaving an inactive parent can make the object active, so its Awake and OnEnable may run
    // here, before the owner changes.
    if (obj.transform_->parent_) setParent(obj, nullptr, true);
    removeRoot(obj);
    setOwner(obj, Owner::Persistent);
    addRoot(obj);
}

bool Engine::visit(const std::function<bool(GameObject&)>& fn, bool includeInactive) const {
    std::function<bool(GameObject&)> walk = [&](GameObject& o) {
        // Returning false skips the subtree but lets the walk go on; true ends it. Descendants of
        // a marked or inactive object share that state, so nothing wanted is missed. Templates are
        // not visited.
        if (o.destroyPending_) return false;
        if (!includeInactive && !o.activeInHierarchy_) return false;
        if (fn(o)) return true;
        for (Transform* c : o.transform().children())
            if (walk(c->gameObject())) return true;
        return false;
    };
    for (std::size_t i = 0; i < sceneRoots_.size(); ++i)
        if (walk(*sceneRoots_[i])) return true;
    for (std::size_t i = 0; i < persistentRoots_.size(); ++i)
        if (walk(*persistentRoots_[i])) return true;
    return false;
}

}  // namespace mewo::platform
