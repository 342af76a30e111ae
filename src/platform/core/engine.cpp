// The engine's start and end, its services, and one frame in its fixed order. The rest of the
// engine is in the engine_*.cpp files, one job each.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine_internal.h"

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
// Built on its first call, so a registration made while another file's statics are initialised
// still finds a live vector.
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
    // Destroyed here rather than by the assignment below, which would build the new engine while
    // the old one still stood.
    e.reset();
    e = std::make_unique<Engine>();
    e->startServices();
}

Engine::Engine() = default;

void Engine::registerService(ServiceOrder order, const std::type_info& type,
                             std::unique_ptr<Service> (*create)()) {
    auto& r = serviceRegistry();
    // Compared by type_info value, not by address. Two entries of one type would share a key in
    // serviceIndex_, and the later would hide the earlier.
    for (const auto& s : r)
        if (*s.type == type) throw std::logic_error("service registered twice: " + detail::typeNameOf(type));
    r.push_back({order, &type, create});
}

// After the engine is in place, so a service may use it while it is built.
void Engine::startServices() {
    // Sorts a copy, as the registry serves each later engine too. The stable sort keeps
    // registration order among services of equal ServiceOrder.
    std::vector<ServiceEntry> order = serviceRegistry();
    std::stable_sort(order.begin(), order.end(),
                     [](const ServiceEntry& a, const ServiceEntry& b) { return a.order < b.order; });
    for (const auto& s : order) {
        services_.push_back(s.create());
        // Indexed one at a time: while a service is being created, the index holds only those
        // placed before it. The raw pointer stays good as services_ grows, since only the
        // unique_ptr moves.
        serviceIndex_[std::type_index(*s.type)] = services_.back().get();
    }
}

void Engine::missingService(const std::type_info& type) {
    throw std::logic_error("no service " + detail::typeNameOf(type) + ": its module is not linked");
}

void registerResetHook(void (*reset)()) {
    resetHooks().push_back(reset);
}

// Hooks run in registration order against the new engine, with its services already created. The
// log is cleared last, so lines written by the teardown or the hooks go as well.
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
    // References are released in passes of their own, while every object still exists, so no
    // release meets an object already deleted by objects_.clear().
    for (auto& [p, obj] : objects_) obj->releaseRefs();
    for (auto& [p, obj] : objects_)
        for (auto& c : obj->components_) c->releaseRefs();
    // Destroying a suspended routine runs the destructors of its locals, which may refer to
    // objects, so this comes before objects_ is cleared.
    for (auto& r : routines_)
        if (r->top) r->top.destroy();
    routines_.clear();
    objects_.clear();
    services_.clear();
}

// Code run inside a fixed step gets the step's length, and code elsewhere gets the scaled frame
// delta, so a component can call the same function from FixedUpdate and Update.
double Engine::deltaTime() const {
    if (inFixedStep_) return static_cast<double>(kFixedStepUs) * 1e-6;
    return static_cast<double>(scaledDeltaUs_) * 1e-6;
}

// ---- the frame ------------------------------------------------------------------------------
void Engine::idle(std::int64_t us) {
    // Only the real clock moves. Game time and the frame count stand still, so no fixed steps pile
    // up to be caught up on later.
    realUs_ += us;
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->idle();
}

void AppLifecycle::sendToBackground() {
    if (background_) return;
    if (Engine::get().inFrame()) {
        // A request made mid-frame waits for frameEnd, so OnApplicationPause never lands between
        // two phases of the frame.
        pendingBackground_ = true;
        return;
    }
    background_ = true;
    Engine::get().applicationPause(true);
}

void AppLifecycle::bringToForeground() {
    // Withdraws a request still waiting for frameEnd; in that case background_ was never set and
    // no callback goes out at all.
    pendingBackground_ = false;
    if (!background_) return;
    background_ = false;
    // The resume notice waits for the start of the next frame, unlike the pause, which is sent
    // directly. Since background_ is already false, frameFixed picks frame() again, and that is
    // what runs posted calls.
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
    // Keeps the fraction of a microsecond lost to rounding down and adds it to the next frame. At
    // scale 0.5, two frames of 16667 us give 8333 (carry 0.5) and then 8334, together exactly half
    // of 33334. The 1e-9 stops a product a hair below a whole number from losing a full
    // microsecond.
    const double scaled =
        static_cast<double>(unscaledDeltaUs) * static_cast<double>(timeScale_) + scaleCarry_;
    scaledDeltaUs_ = static_cast<std::int64_t>(std::floor(scaled + 1e-9));
    scaleCarry_ = scaled - static_cast<double>(scaledDeltaUs_);
    gameUs_ += scaledDeltaUs_;

    // 1. platform events
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard lock(postMutex_);
        // Swapped out under the lock and run without it, so a callback may call post() without
        // deadlock; what it posts runs next frame.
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
    // Read after the fixed steps have cleared inFixedStep_, so this is the scaled frame delta.
    const double dt = deltaTime();
    // 7-9. navigation, animation, particles
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->navigationStep(dt);
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->animationStep(dt);
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->particleStep(dt);
    // 10. destroys
    finishDestroys();
    // 11. scene switch
    switchScenePending();
    // Cleared before frameEnd, so a background request made from there takes effect at once
    // instead of being deferred again.
    inFrame_ = false;
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->frameEnd(unscaledDeltaTime());
}

void Engine::frameFixed(double dt) {
    if (dt != fixedFrameDt_) {
        fixedFrameDt_ = dt;
        fixedFrames_ = 0;
    }
    // Takes the difference of two rounded running totals, so rounding errors never add up. At dt =
    // 1/60 the frames last 16667, 16666 and 16667 us, and 60 of them make exactly 1000000.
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
        // The entry is copied and the size reread each turn, so a callback may add to the list.
        // The anchor is checked before e.c is touched, as the component may be gone.
        Entry e = pauseList_[i];
        if (!e.anchor->alive || !e.c->isActiveAndEnabled()) continue;
        guarded(*e.c, "OnApplicationPause", [&] { e.c->OnApplicationPause(paused); });
    }
}

void Engine::runStarts() {
    // Components queued by a Start land in the emptied startQueue_ and are started by another
    // round in the same frame.
    while (!startQueue_.empty()) {
        std::vector<Entry> queue;
        queue.swap(startQueue_);
        for (auto& e : queue) {
            if (!e.anchor->alive) continue;
            Component& c = *e.c;
            // Cleared before the checks, so a component skipped as inactive is not left marked as
            // queued.
            c.startQueued_ = false;
            if (c.started_ || !c.isActiveAndEnabled()) continue;
            // Set before the call, so a Start that throws is not retried. Components without a
            // Start are marked too, because FixedUpdate and Update require it.
            c.started_ = true;
            if (c.type().hooks & HookStart) guarded(c, "Start", [&] { c.Start(); });
        }
    }
}

void Engine::runFixedSteps() {
    // Runs as many whole steps as game time has gained; the rest waits. With a 20000 us step and
    // 50000 us of game time, two steps run and 10000 us carry over.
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
    // The count is taken once, so components added by an Update wait until next frame. Nothing may
    // shrink the list during the loop.
    const std::size_t n = updateList_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Entry e = updateList_[i];
        if (!e.anchor->alive || !e.c->started_ || !e.c->isActiveAndEnabled()) continue;
        guarded(*e.c, "Update", [&] { e.c->Update(); });
    }
}

}  // namespace mewo::platform
