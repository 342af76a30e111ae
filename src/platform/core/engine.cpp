#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engine_internal.h"
#include "scene_loader.h"

namespace mewo::platform {

namespace {
std::unique_ptr<Engine>& instancePtr() {
    static std::unique_ptr<Engine> e;
    return e;
}

struct ServiceEntry {
    ServiceOrder order;
    const std::type_info* type;
    std::unique_ptr<Service> (*create)();
};
std::vector<ServiceEntry>& serviceRegistry() {
    static std::vector<ServiceEntry> r;
    return r;
}
std::vector<void (*)()>& resetHooks() {
    static std::vector<void (*)()> h;
    return h;
}
}  // namespace

Engine& Engine::get() {
    auto& e = instancePtr();
    if (!e) {
        e = std::make_unique<Engine>();
        e->startServices();
    }
    return *e;
}

void Engine::reset() {
    auto& e = instancePtr();
    e.reset();
    e = std::make_unique<Engine>();
    e->startServices();
}

Engine::Engine() = default;

void Engine::registerService(ServiceOrder order, const std::type_info& type,
                             std::unique_ptr<Service> (*create)()) {
    auto& r = serviceRegistry();
    for (const auto& s : r)
        if (*s.type == type) throw std::logic_error("service registered twice: " + detail::typeNameOf(type));
    r.push_back({order, &type, create});
}

// After the engine is in place, so a service may use it while it is built.
void Engine::startServices() {
    std::vector<ServiceEntry> order = serviceRegistry();
    std::stable_sort(order.begin(), order.end(),
                     [](const ServiceEntry& a, const ServiceEntry& b) { return a.order < b.order; });
    for (const auto& s : order) {
        services_.push_back(s.create());
        serviceIndex_[std::type_index(*s.type)] = services_.back().get();
    }
}

void Engine::missingService(const std::type_info& type) {
    throw std::logic_error("no service " + detail::typeNameOf(type) + ": its module is not linked");
}

void registerResetHook(void (*reset)()) {
    resetHooks().push_back(reset);
}

void ResetPlatform() {
    Engine::reset();
    for (auto* hook : resetHooks()) hook();
    Log::clear();
}

Engine::~Engine() {
    // Objects first (their components may talk to services), then services.
    std::vector<GameObject*> all;
    for (auto* r : sceneRoots_) all.push_back(r);
    for (auto* r : persistentRoots_) all.push_back(r);
    for (auto* r : templateRoots_) all.push_back(r);
    for (auto& [p, obj] : objects_) obj->releaseRefs();
    for (auto& [p, obj] : objects_)
        for (auto& c : obj->components_) c->releaseRefs();
    for (auto& r : routines_)
        if (r->top) r->top.destroy();
    routines_.clear();
    objects_.clear();
    services_.clear();
}

double Engine::deltaTime() const {
    if (inFixedStep_) return static_cast<double>(kFixedStepUs) * 1e-6;
    return static_cast<double>(scaledDeltaUs_) * 1e-6;
}

// ---- the frame ------------------------------------------------------------------------------
void Engine::idle(std::int64_t us) {
    realUs_ += us;
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->idle();
}

void AppLifecycle::sendToBackground() {
    if (background_) return;
    if (Engine::get().inFrame()) {
        pendingBackground_ = true;
        return;
    }
    background_ = true;
    Engine::get().applicationPause(true);
}

void AppLifecycle::bringToForeground() {
    pendingBackground_ = false;
    if (!background_) return;
    background_ = false;
    Engine::get().post([] { Engine::get().applicationPause(false); });
}

MEWO_SERVICE(AppLifecycle, ServiceOrder::AppLifecycle)

void AppLifecycle::frameEnd(double) {
    if (!pendingBackground_) return;
    pendingBackground_ = false;
    background_ = true;
    Engine::get().applicationPause(true);
}

void Engine::frame(std::int64_t unscaledDeltaUs) {
    inFrame_ = true;
    ++frameCount_;
    unscaledDeltaUs_ = unscaledDeltaUs;
    realUs_ += unscaledDeltaUs;
    const double scaled =
        static_cast<double>(unscaledDeltaUs) * static_cast<double>(timeScale_) + scaleCarry_;
    scaledDeltaUs_ = static_cast<std::int64_t>(std::floor(scaled + 1e-9));
    scaleCarry_ = scaled - static_cast<double>(scaledDeltaUs_);
    gameUs_ += scaledDeltaUs_;

    // 1. platform events
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard lock(postMutex_);
        posted.swap(posted_);
    }
    for (auto& fn : posted) {
        try {
            fn();
        } catch (const std::exception& e) {
            Log::error(fmt::format("platform event: {}", e.what()));
        }
    }
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->platformEvents();
    // 2. Start
    runStarts();
    // 3. fixed steps
    runFixedSteps();
    // 4. Update
    runUpdates();
    // 5. scheduled calls
    runInvokes();
    // 6. routines
    runRoutines();
    const double dt = deltaTime();
    // 7-9. navigation, animation, particles
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->navigationStep(dt);
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->animationStep(dt);
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->particleStep(dt);
    // 10. destroys
    finishDestroys();
    // 11. scene switch
    switchScenePending();
    inFrame_ = false;
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->frameEnd(unscaledDeltaTime());
}

void Engine::frameFixed(double dt) {
    if (dt != fixedFrameDt_) {
        fixedFrameDt_ = dt;
        fixedFrames_ = 0;
    }
    const std::int64_t before = std::llround(static_cast<double>(fixedFrames_) * dt * 1e6);
    ++fixedFrames_;
    const std::int64_t after = std::llround(static_cast<double>(fixedFrames_) * dt * 1e6);
    auto* life = findService<AppLifecycle>();
    if (life && life->inBackground())
        idle(after - before);
    else
        frame(after - before);
}

void Engine::post(std::function<void()> fn) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(fn));
}

void Engine::applicationPause(bool paused) {
    for (std::size_t i = 0; i < pauseList_.size(); ++i) {
        Entry e = pauseList_[i];
        if (!e.anchor->alive || !e.c->isActiveAndEnabled()) continue;
        guarded(*e.c, "OnApplicationPause", [&] { e.c->OnApplicationPause(paused); });
    }
}

void Engine::runStarts() {
    while (!startQueue_.empty()) {
        std::vector<Entry> queue;
        queue.swap(startQueue_);
        for (auto& e : queue) {
            if (!e.anchor->alive) continue;
            Component& c = *e.c;
            c.startQueued_ = false;
            if (c.started_ || !c.isActiveAndEnabled()) continue;
            c.started_ = true;
            if (c.type().hooks & HookStart) guarded(c, "Start", [&] { c.Start(); });
        }
    }
}

void Engine::runFixedSteps() {
    while (fixedUs_ + kFixedStepUs <= gameUs_) {
        fixedUs_ += kFixedStepUs;
        inFixedStep_ = true;
        for (std::size_t i = 0; i < fixedList_.size(); ++i) {
            Entry e = fixedList_[i];
            if (!e.anchor->alive || !e.c->started_ || !e.c->isActiveAndEnabled()) continue;
            guarded(*e.c, "FixedUpdate", [&] { e.c->FixedUpdate(); });
        }
        for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->fixedStep(kFixedStepUs * 1e-6);
        inFixedStep_ = false;
    }
}

void Engine::runUpdates() {
    const std::size_t n = updateList_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Entry e = updateList_[i];
        if (!e.anchor->alive || !e.c->started_ || !e.c->isActiveAndEnabled()) continue;
        guarded(*e.c, "Update", [&] { e.c->Update(); });
    }
}

// ---- scheduled calls --------------------------------------------------------------------------
void Engine::invoke(Component& c, const std::string& method, double delay, double rate) {
    const MethodInfo* m = c.type().findMethod(method);
    if (!m || m->arg != ArgKind::None) {
        reportError(c.typeName(), "Invoke", fmt::format("no method named \"{}\"", method));
        return;
    }
    if (rate >= 0 && rate < 1e-5) {
        reportError(c.typeName(), "InvokeRepeating",
                    fmt::format("the repeat rate of \"{}\" must be above 0", method));
        return;
    }
    std::size_t slot;
    if (!freeInvokeSlots_.empty()) {
        slot = freeInvokeSlots_.back();
        freeInvokeSlots_.pop_back();
    } else {
        slot = invokeSlots_.size();
        invokeSlots_.emplace_back();
    }
    InvokeSlot& s = invokeSlots_[slot];
    s = InvokeSlot{};
    s.c = &c;
    s.anchor = c.anchor();
    s.method = m;
    s.rateUs = rate >= 0 ? std::llround(rate * 1e6) : -1;
    s.addedInStep = invokeStepSerial_;
    s.used = true;
    const std::int64_t due = gameUs_ + std::llround(std::max(0.0, delay) * 1e6);
    invokeHeap_.push({due, ++invokeSeq_, slot});
}

void Engine::cancelInvoke(const Component& c, const std::string* method) {
    for (auto& s : invokeSlots_)
        if (s.used && !s.cancelled && s.c == &c && (!method || s.method->name == *method)) s.cancelled = true;
}

bool Engine::isInvoking(const Component& c, const std::string& method) const {
    for (auto& s : invokeSlots_)
        if (s.used && !s.cancelled && s.c == &c && s.anchor->alive && s.method->name == method) return true;
    return false;
}

std::size_t Engine::pendingInvokes() const {
    std::size_t n = 0;
    for (auto& s : invokeSlots_)
        if (s.used && !s.cancelled) ++n;
    return n;
}

void Engine::runInvokes() {
    invokeStepSerial_ = ++stepCounter_;
    std::vector<InvokeKey> deferred;
    while (!invokeHeap_.empty() && invokeHeap_.top().dueUs <= gameUs_) {
        InvokeKey k = invokeHeap_.top();
        invokeHeap_.pop();
        InvokeSlot& s = invokeSlots_[k.slot];
        auto release = [&] {
            invokeSlots_[k.slot] = InvokeSlot{};
            freeInvokeSlots_.push_back(k.slot);
        };
        if (s.cancelled || !s.anchor->alive) {
            release();
            continue;
        }
        if (s.c->pendingDestroy()) {
            s.cancelled = true;
            release();
            continue;
        }
        if (s.addedInStep == invokeStepSerial_) {  // added during this step: next frame
            deferred.push_back(k);
            continue;
        }
        Component* c = s.c;
        const MethodInfo* m = s.method;
        guarded(*c, m->name, [&] { m->call(*c, Arg{}); });
        InvokeSlot& after = invokeSlots_[k.slot];  // the call may have grown the slot table
        if (after.rateUs >= 0 && !after.cancelled && after.anchor->alive) {
            invokeHeap_.push({k.dueUs + after.rateUs, k.seq, k.slot});
        } else {
            invokeSlots_[k.slot] = InvokeSlot{};
            freeInvokeSlots_.push_back(k.slot);
        }
    }
    for (auto& k : deferred) invokeHeap_.push(k);
    invokeStepSerial_ = 0;
}

// ---- routines ---------------------------------------------------------------------------------
namespace detail {
RoutineState* currentRoutine() {
    return Engine::get().runningRoutine();
}

void recordWait(std::coroutine_handle<> h, int kind, double seconds) {
    RoutineState* r = currentRoutine();
    if (!r) throw std::logic_error("a routine waited outside StartRoutine");
    Engine& e = Engine::get();
    r->resume = h;
    r->waitKind = kind;
    r->waitFrame = e.frameCount();
    const std::int64_t span = std::llround(std::max(0.0, seconds) * 1e6);
    r->dueUs = (kind == Wait::RealSeconds ? e.realUs() : e.gameUs()) + span;
}

std::string routineNameFrom(const char* fn) {
    // "mewo::Routine mewo::Privacy_Policy::Load_Next_Scene()" -> "Load_Next_Scene"
    std::string_view s(fn);
    auto paren = s.find('(');
    if (paren != std::string_view::npos) s = s.substr(0, paren);
    auto colon = s.rfind("::");
    if (colon != std::string_view::npos) s = s.substr(colon + 2);
    auto space = s.rfind(' ');
    if (space != std::string_view::npos) s = s.substr(space + 1);
    return s.empty() ? "routine" : std::string(s);
}
}  // namespace detail

namespace {
// A member routine whose component is gone, or any routine it is awaiting whose component is.
bool boundComponentGone(const detail::RoutineState& r) {
    for (Routine::Handle h = r.top; h; h = h.promise().awaiting) {
        const auto& p = h.promise();
        if (p.boundAnchor && (!p.boundAnchor->alive || p.bound->pendingDestroy())) return true;
    }
    return false;
}
}  // namespace

RoutineHandle Engine::startRoutine(Behaviour& owner, Routine r) {
    if (!r.valid()) return 0;
    if (owner.pendingDestroy() || !owner.gameObject().activeInHierarchy()) {
        reportError(owner.typeName(), "StartRoutine",
                    fmt::format("cannot start routine {} on inactive object {}", r.handle().promise().name,
                                owner.gameObject().name));
        return 0;
    }
    auto state = std::make_unique<detail::RoutineState>();
    state->id = nextRoutine_++;
    state->owner = &owner;
    state->ownerAnchor = owner.anchor();
    state->top = r.release();
    state->resume = state->top;
    detail::RoutineState& ref = *state;
    routines_.push_back(std::move(state));
    resumeRoutine(ref);
    return ref.id;
}

void Engine::resumeRoutine(detail::RoutineState& r) {
    detail::RoutineState* prev = runningRoutine_;
    runningRoutine_ = &r;
    r.running = true;
    std::coroutine_handle<> h = r.resume;
    r.resume = nullptr;
    h.resume();
    r.running = false;
    runningRoutine_ = prev;
    if (r.top.done()) {
        if (auto err = r.top.promise().error) {
            try {
                std::rethrow_exception(err);
            } catch (const std::exception& e) {
                reportError(r.owner->typeName(), r.top.promise().name, e.what());
            } catch (...) {
                reportError(r.owner->typeName(), r.top.promise().name, "unknown error");
            }
        }
        r.stopped = true;
    } else if (!r.resume && !r.stopped) {
        // Suspended on something that is not a wait of ours: treat as a one-frame wait.
        r.stopped = true;
        reportError(r.owner->typeName(), r.top.promise().name, "routine suspended on a foreign awaitable");
    }
    if (r.stopped && r.top) {
        r.top.destroy();
        r.top = nullptr;
    }
}

void Engine::stopRoutine(RoutineHandle h) {
    for (auto& r : routines_)
        if (r->id == h && !r->stopped) {
            r->stopped = true;
            if (!r->running && r->top) {
                r->top.destroy();
                r->top = nullptr;
            }
        }
}

void Engine::stopRoutines(const Behaviour& owner) {
    for (auto& r : routines_)
        if (r->owner == &owner && !r->stopped) stopRoutine(r->id);
}

void Engine::runRoutines() {
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        detail::RoutineState& r = *routines_[i];
        if (r.stopped || r.running || !r.resume) continue;
        if (!r.ownerAnchor->alive || r.owner->pendingDestroy() || boundComponentGone(r)) {
            stopRoutine(r.id);
            continue;
        }
        if (r.waitFrame >= frameCount_) continue;
        const bool ready = r.waitKind == Wait::Frame ||
                           (r.waitKind == Wait::GameSeconds && gameUs_ >= r.dueUs) ||
                           (r.waitKind == Wait::RealSeconds && realUs_ >= r.dueUs);
        if (ready) resumeRoutine(r);
    }
    std::erase_if(routines_, [](const auto& r) { return r->stopped && !r->running && !r->top; });
}

// ---- objects and lifecycle --------------------------------------------------------------------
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
    if (h & HookUpdate) updateList_.push_back({&c, c.anchor()});
    if (h & HookFixedUpdate) fixedList_.push_back({&c, c.anchor()});
    if (h & HookPause) pauseList_.push_back({&c, c.anchor()});
    GameObject& o = c.gameObject();
    if (o.owner_ != Owner::Template && o.activeInHierarchy_ && !o.destroyPending_) {
        callAwake(c);
        if (c.enabledSelf()) callEnable(c);
    }
}

void Engine::callAwake(Component& c) {
    if (c.awoken_) return;
    c.awoken_ = true;
    if (c.type().hooks & HookAwake) guarded(c, "Awake", [&] { c.Awake(); });
}

void Engine::callEnable(Component& c) {
    if (c.enabledCalled_ || c.pendingDestroy()) return;
    c.enabledCalled_ = true;
    if (!c.started_ && !c.startQueued_) {
        c.startQueued_ = true;
        startQueue_.push_back({&c, c.anchor()});
    }
    if (c.type().hooks & HookOnEnable) guarded(c, "OnEnable", [&] { c.OnEnable(); });
}

void Engine::callDisable(Component& c) {
    if (!c.enabledCalled_) return;
    c.enabledCalled_ = false;
    if (c.type().hooks & HookOnDisable) guarded(c, "OnDisable", [&] { c.OnDisable(); });
}

void Engine::setBehaviourEnabled(Behaviour& b, bool on) {
    if (b.enabled_ == on) return;
    b.enabled_ = on;
    GameObject& o = b.gameObject();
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
            if (!o.activeSelf_ || o.activeInHierarchy_) return;
            o.activeInHierarchy_ = true;
            changed.push_back(&o);
            for (Transform* c : o.transform().children()) mark(c->gameObject());
        };
        mark(obj);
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
            changed.push_back(&o);
        }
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
    for (Transform* p = parent; p; p = p->parent_)
        if (p == &t) throw std::logic_error("cannot parent an object under its own child");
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
        if (child.owner_ != parent->gameObject().owner_) setOwner(child, parent->gameObject().owner_);
    } else {
        addRoot(child);
    }
    if (keepWorld) {
        t.setPosition(wp);
        t.setRotation(wr);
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
    if (obj.transform_->parent_) setParent(obj, nullptr, true);
    removeRoot(obj);
    setOwner(obj, Owner::Persistent);
    addRoot(obj);
}

bool Engine::visit(const std::function<bool(GameObject&)>& fn, bool includeInactive) const {
    std::function<bool(GameObject&)> walk = [&](GameObject& o) {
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

// ---- destroy ----------------------------------------------------------------------------------
void Engine::markDestroy(GameObject& obj) {
    obj.destroyPending_ = true;
    for (auto& c : obj.components_) c->destroyPending_ = true;
    for (Transform* c : obj.transform().children()) markDestroy(c->gameObject());
}

void Engine::destroy(GameObject& obj, double delaySeconds) {
    if (obj.destroyPending_) return;
    if (delaySeconds > 0) {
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
    loneDestroys_.push_back({&c, c.anchor()});
}

void Engine::finishDestroys() {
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
    roots.swap(pendingDestroy_);
    // Components destroyed on their own, on objects that stay.
    std::vector<Entry> lone;
    lone.swap(loneDestroys_);
    for (auto& e : lone) {
        if (!e.anchor->alive) continue;
        Component& c = *e.c;
        GameObject& obj = c.gameObject();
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
        if (!objects_.count(r)) continue;
        bool nested = false;
        for (Transform* p = r->transform_->parent_; p; p = p->parent_)
            if (std::find(roots.begin(), roots.end(), &p->gameObject()) != roots.end()) nested = true;
        if (!nested) collectSubtree(*r, all);
    }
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
    // Unlink the outermost objects, then free everything.
    for (GameObject* o : all) {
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
    auto dead = [](const Entry& e) { return !e.anchor->alive; };
    std::erase_if(updateList_, dead);
    std::erase_if(fixedList_, dead);
    std::erase_if(pauseList_, dead);
    std::erase_if(startQueue_, dead);
}

// ---- instantiate ------------------------------------------------------------------------------
GameObject& Engine::cloneTree(const GameObject& src, Remap& remap,
                              std::vector<std::pair<const Component*, Component*>>& pairs) {
    GameObject& copy = createDormant(src.name, Owner::Scene);
    copy.tag = src.tag;
    copy.layer = src.layer;
    copy.navStatic = src.navStatic;
    copy.activeSelf_ = src.activeSelf_;
    copy.transform_->localPosition_ = src.transform_->localPosition_;
    copy.transform_->localRotation_ = src.transform_->localRotation_;
    copy.transform_->localScale_ = src.transform_->localScale_;
    remap.map[&src] = &copy;
    remap.map[src.transform_] = copy.transform_;
    for (std::size_t i = 1; i < src.components_.size(); ++i) {
        const Component& sc = *src.components_[i];
        if (sc.destroyPending_) continue;
        Component* cc = copy.AddComponentByType(sc.type());
        if (auto* sb = dynamic_cast<const Behaviour*>(&sc))
            static_cast<Behaviour*>(cc)->enabled_ = sb->enabled_;
        remap.map[&sc] = cc;
        pairs.emplace_back(&sc, cc);
    }
    for (Transform* ct : src.transform_->children_) {
        if (ct->gameObject().destroyPending_) continue;
        GameObject& child = cloneTree(ct->gameObject(), remap, pairs);
        child.transform_->parent_ = copy.transform_;
        copy.transform_->children_.push_back(child.transform_);
    }
    return copy;
}

GameObject& Engine::copyUnder(const GameObject& source, Transform* parent) {
    Remap remap;
    std::vector<std::pair<const Component*, Component*>> pairs;
    GameObject& copy = cloneTree(source, remap, pairs);
    for (auto& [s, d] : pairs)
        for (const FieldInfo& f : s->type().fields)
            if (f.copy) f.copy(*s, *d, remap);
    const Owner owner = parent ? parent->gameObject().owner_ : Owner::Scene;
    setOwner(copy, owner == Owner::Template ? Owner::Scene : owner);
    if (parent) {
        copy.transform_->parent_ = parent;
        parent->children_.push_back(copy.transform_);
    } else {
        addRoot(copy);
    }
    return copy;
}

GameObject& Engine::instantiate(const GameObject& source, Transform* parent) {
    GameObject& copy = copyUnder(source, parent);
    copy.transform_->touch();
    bringToLife({&copy});
    return copy;
}

GameObject& Engine::instantiate(const GameObject& source, const Vector3& position, const Quaternion& rotation,
                                Transform* parent) {
    GameObject& copy = copyUnder(source, parent);
    copy.transform_->setPosition(position);
    copy.transform_->setRotation(rotation);
    bringToLife({&copy});
    return copy;
}

// ---- templates --------------------------------------------------------------------------------
GameObject* Engine::findTemplate(const std::string& name) const {
    auto it = templates_.find(name);
    if (it == templates_.end() || !it->second->anchor()->alive) return nullptr;
    return it->second;
}

void Engine::addTemplate(const std::string& name, GameObject& root, bool sceneOwned) {
    if (auto* old = findTemplate(name)) teardown({old});
    templates_[name] = &root;
    if (sceneOwned) sceneTemplateNames_.push_back(name);
}

void Engine::loadTemplateDirectory(const std::filesystem::path& dir) {
    if (!std::filesystem::is_directory(dir)) return;
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        SceneBuilder b(*this, f.string());
        b.buildTemplateFile(readJsonFile(f), f.stem().string());
    }
}

// ---- scenes -----------------------------------------------------------------------------------
std::filesystem::path Engine::scenePath(int buildIndex) const {
    return assetsDir_ / "scenes" / fmt::format("scene{}.json", buildIndex);
}

void Engine::loadScene(int buildIndex) {
    if (pendingScene_ >= 0) {
        Log::warning(fmt::format("scene load of {} ignored: a load of scene {} is pending", buildIndex,
                                 pendingScene_));
        return;
    }
    pendingScene_ = buildIndex;
    pendingSceneFrame_ = frameCount_ - 1;  // plain load: switches at the end of this frame
    pendingAsync_.reset();
}

std::shared_ptr<AsyncOperation> Engine::loadSceneAsync(int buildIndex) {
    if (pendingScene_ >= 0) {
        Log::warning(fmt::format("scene load of {} ignored: a load of scene {} is pending", buildIndex,
                                 pendingScene_));
        auto op = std::make_shared<AsyncOperation>();
        op->buildIndex = buildIndex;
        return op;
    }
    pendingScene_ = buildIndex;
    pendingSceneFrame_ = frameCount_;  // switches at the end of the next frame
    pendingAsync_ = std::make_shared<AsyncOperation>();
    pendingAsync_->buildIndex = buildIndex;
    asyncData_ = std::make_shared<std::optional<Json>>();
    asyncError_ = std::make_shared<std::string>();
    asyncReady_ = std::make_shared<std::atomic<bool>>(false);
    // Read and parse off the frame; building the objects happens on the main thread at the switch.
    std::thread([path = scenePath(buildIndex), data = asyncData_, err = asyncError_, ready = asyncReady_] {
        try {
            *data = readJsonFile(path);
        } catch (const std::exception& e) {
            *err = e.what();
        }
        ready->store(true, std::memory_order_release);
    }).detach();
    return pendingAsync_;
}

void Engine::switchScenePending() {
    if (pendingScene_ < 0 || frameCount_ <= pendingSceneFrame_) {
        if (pendingAsync_ && asyncReady_ && asyncReady_->load(std::memory_order_acquire))
            pendingAsync_->progress = 0.9f;
        return;
    }
    const int index = pendingScene_;
    pendingScene_ = -1;
    auto op = std::move(pendingAsync_);
    try {
        Json data;
        if (op) {
            while (!asyncReady_->load(std::memory_order_acquire)) std::this_thread::yield();
            if (!asyncError_->empty()) throw SceneLoadError(*asyncError_);
            data = std::move(**asyncData_);
        } else {
            data = readJsonFile(scenePath(index));
        }
        switchTo(index, data, scenePath(index).string());
        if (op) {
            op->progress = 1;
            op->isDone = true;
        }
    } catch (const std::exception& e) {
        Log::error(fmt::format("scene {} failed to load: {}", index, e.what()));
    }
}

void Engine::loadSceneNow(int buildIndex) {
    pendingScene_ = -1;
    pendingAsync_.reset();
    switchTo(buildIndex, readJsonFile(scenePath(buildIndex)), scenePath(buildIndex).string());
}

void Engine::loadSceneFromText(const std::string& text, const std::string& label, int buildIndex) {
    Json data;
    try {
        data = Json::parse(text, nullptr, true, true);
    } catch (const std::exception& e) {
        throw SceneLoadError(fmt::format("{}: not valid JSON: {}", label, e.what()));
    }
    switchTo(buildIndex, data, label);
}

void Engine::switchTo(int buildIndex, const Json& data, const std::string& label) {
    // Build the incoming scene dormant first, so a bad file leaves the running scene alone.
    SceneBuilder builder(*this, label);
    SceneBuilder::Built built = builder.buildScene(data);
    // Tear down the outgoing scene: everything but the persistent set.
    std::vector<GameObject*> old;
    for (GameObject* r : sceneRoots_) old.push_back(r);
    for (auto& name : sceneTemplateNames_)
        if (auto* t = findTemplate(name)) old.push_back(t);
    for (GameObject* o : old) markDestroy(*o);
    teardown(old);
    for (auto& name : sceneTemplateNames_) templates_.erase(name);
    sceneTemplateNames_.clear();
    std::erase_if(pendingDestroy_, [&](GameObject* o) { return !objects_.count(o); });
    compactLists();
    // Bring in the new one.
    for (auto& [name, root] : built.templates) {
        templates_[name] = root;
        sceneTemplateNames_.push_back(name);
        templateRoots_.push_back(root);
    }
    for (GameObject* r : built.roots) sceneRoots_.push_back(r);
    // Ids of objects kept across loads stay reachable until a new scene reuses them.
    std::erase_if(ids_, [](const auto& kv) { return !kv.second; });
    for (auto& [id, obj] : built.ids) ids_[id] = Ref<GameObject>(obj);
    activeScene_ = buildIndex;
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->sceneSwitched();
    bringToLife(built.roots);
}

// ---- lookups ----------------------------------------------------------------------------------
GameObject* Engine::findById(const std::string& id) const {
    auto it = ids_.find(id);
    if (it == ids_.end()) return nullptr;
    GameObject* o = it->second.get();
    return o && !o->pendingDestroy() ? o : nullptr;
}

GameObject* FindWithTag(const std::string& tag) {
    GameObject* found = nullptr;
    Engine::get().visit(
        [&](GameObject& o) {
            if (o.tag == tag) found = &o;
            return found != nullptr;
        },
        false);
    return found;
}

GameObject* FindByPath(const std::string& path) {
    if (path.size() < 2 || path[0] != '/') return nullptr;
    std::vector<std::string> parts;
    std::stringstream ss(path.substr(1));
    for (std::string p; std::getline(ss, p, '/');) parts.push_back(p);
    if (parts.empty()) return nullptr;
    Engine& e = Engine::get();
    for (const auto* roots : {&e.sceneRoots(), &e.persistentRoots()}) {
        for (GameObject* r : *roots) {
            if (r->pendingDestroy() || r->name != parts[0]) continue;
            Transform* t = &r->transform();
            for (std::size_t i = 1; t && i < parts.size(); ++i) {
                Transform* next = nullptr;
                for (Transform* c : t->children())
                    if (c->gameObject().name == parts[i] && !c->gameObject().pendingDestroy()) {
                        next = c;
                        break;
                    }
                t = next;
            }
            if (t) return &t->gameObject();
        }
    }
    return nullptr;
}

GameObject* FindByName(const std::string& name) {
    GameObject* found = nullptr;
    Engine::get().visit(
        [&](GameObject& o) {
            if (o.name == name) found = &o;
            return found != nullptr;
        },
        false);
    return found;
}

std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag) {
    std::vector<GameObject*> out;
    Engine::get().visit(
        [&](GameObject& o) {
            if (o.tag == tag) out.push_back(&o);
            return false;
        },
        false);
    return out;
}

}  // namespace mewo::platform
