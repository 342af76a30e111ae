// Destroy: marking, delayed destroys, and the teardown at the end of the frame.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine_internal.h"

namespace mewo::platform {

// Flags the object, its components and all its descendants right away, but frees nothing; the
// memory stays until teardown. With the components flagged too, a later destroy() of one of them
// returns early and is not queued on its own.
void Engine::markDestroy(GameObject& obj) {
    detail::noteActivityChange();
    obj.destroyPending_ = true;
    for (auto& c : obj.components_) c->destroyPending_ = true;
    for (Transform* c : obj.transform().children()) markDestroy(c->gameObject());
}

void Engine::destroy(GameObject& obj, double delaySeconds) {
    if (obj.destroyPending_) return;
    if (delaySeconds > 0) {
        // The object is not flagged yet and goes on as before until it is due: a delay of 1.5
        // gives gameUs_ + 1500000. The anchor later tells whether it was freed before that.
        delayedDestroy_.push_back({&obj, obj.anchor(), gameUs_ + std::llround(delaySeconds * 1e6)});
        return;
    }
    markDestroy(obj);
    pendingDestroy_.push_back(&obj);
}

void Engine::destroy(Component& c) {
    if (dynamic_cast<Transform*>(&c)) {
        Log::error(fmt::format("Destroy: a Transform cannot be removed from {}", c.gameObject().name));
        return;
    }
    if (c.destroyPending_) return;
    c.destroyPending_ = true;
    detail::noteActivityChange();
    loneDestroys_.push_back({&c, c.anchor()});
}

void Engine::finishDestroys() {
    // An erase shifts the next entry into place i, so i advances only when nothing was removed.
    // Due objects pass through destroy() into pendingDestroy_ and are torn down in this same call.
    for (std::size_t i = 0; i < delayedDestroy_.size();) {
        auto& d = delayedDestroy_[i];
        if (!d.anchor->alive) {
            delayedDestroy_.erase(delayedDestroy_.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (d.dueUs <= gameUs_) {
            GameObject* o = d.obj;
            delayedDestroy_.erase(delayedDestroy_.begin() + static_cast<std::ptrdiff_t>(i));
            destroy(*o);
        } else {
            ++i;
        }
    }
    if (pendingDestroy_.empty() && loneDestroys_.empty() && !needsCompaction_) return;
    std::vector<GameObject*> roots;
    // Emptied before any hook runs: an OnDisable or OnDestroy below may call destroy(), and such
    // requests then wait for the next call instead of growing a list that is being walked.
    roots.swap(pendingDestroy_);
    // Components destroyed on their own, on objects that stay.
    std::vector<Entry> lone;
    lone.swap(loneDestroys_);
    for (auto& e : lone) {
        if (!e.anchor->alive) continue;
        Component& c = *e.c;
        GameObject& obj = c.gameObject();
        // teardown disables and destroys this component together with its object.
        if (obj.destroyPending_) continue;
        callDisable(c);
        if (c.awoken_ && (c.type().hooks & HookOnDestroy)) guarded(c, "OnDestroy", [&] { c.OnDestroy(); });
        if (auto* b = dynamic_cast<Behaviour*>(&c)) stopRoutines(*b);
        c.releaseRefs();
        std::erase_if(obj.components_, [&](const std::unique_ptr<Component>& p) { return p.get() == &c; });
        needsCompaction_ = true;
    }
    teardown(std::move(roots));
    compactLists();
    needsCompaction_ = false;
}

void Engine::teardown(std::vector<GameObject*> roots) {
    // A root may sit under another root of the same batch: keep only the outermost live ones.
    std::vector<GameObject*> all;
    for (GameObject* r : roots) {
        // Until this check passes, r serves only as a lookup key, since the object may already be
        // freed.
        if (!objects_.count(r)) continue;
        bool nested = false;
        // If B sits under A and both are roots, only A is collected, and that brings in B;
        // otherwise B would be listed twice.
        for (Transform* p = r->transform_->parent_; p; p = p->parent_)
            if (std::find(roots.begin(), roots.end(), &p->gameObject()) != roots.end()) nested = true;
        if (!nested) collectSubtree(*r, all);
    }
    // Every OnDisable of the batch runs before the first OnDestroy, while all its objects still
    // exist. Indexing keeps the loop valid if a hook adds a component.
    for (GameObject* o : all) {
        for (auto& c : o->components_)
            if (auto* b = dynamic_cast<Behaviour*>(c.get())) stopRoutines(*b);
        for (std::size_t i = 0; i < o->components_.size(); ++i) callDisable(*o->components_[i]);
    }
    for (GameObject* o : all)
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component& c = *o->components_[i];
            if (c.awoken_ && (c.type().hooks & HookOnDestroy))
                guarded(c, "OnDestroy", [&] { c.OnDestroy(); });
        }
    for (GameObject* o : all) {
        o->releaseRefs();
        for (auto& c : o->components_) c->releaseRefs();
        o->activeInHierarchy_ = false;
    }
    if (!all.empty()) detail::noteActivityChange();
    // Unlink the outermost objects, then free everything.
    for (GameObject* o : all) {
        // Only links to survivors need cutting: an object whose parent is also in the batch goes
        // down with it.
        Transform* p = o->transform_->parent_;
        if (p && std::find(all.begin(), all.end(), &p->gameObject()) == all.end())
            std::erase(p->children_, o->transform_);
        else if (!p)
            removeRoot(*o);
    }
    for (GameObject* o : all) objects_.erase(o);
    if (!all.empty()) needsCompaction_ = true;
}

void Engine::compactLists() {
    // Looks only at the anchor, because the component pointer may already dangle.
    auto dead = [](const Entry& e) { return !e.anchor->alive; };
    std::erase_if(updateList_, dead);
    std::erase_if(fixedList_, dead);
    std::erase_if(pauseList_, dead);
    std::erase_if(startQueue_, dead);
}

}  // namespace mewo::platform
