// Timed routines: starting, resuming after their waits, and ending with their owners.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine_internal.h"

namespace mewo::platform {

namespace detail {
// Null when no routine's code is executing: the engine keeps the pointer only for the length of a
// resume.
RoutineState* currentRoutine() {
    return Engine::get().runningRoutine();
}

// Notes where and until when the running routine waits, for runRoutines to test later. The handle
// need not be the top one: a nested routine that waits is resumed directly at its own frame.
void recordWait(std::coroutine_handle<> h, int kind, double seconds) {
    RoutineState* r = currentRoutine();
    if (!r) throw std::logic_error("a routine waited outside StartRoutine");
    Engine& e = Engine::get();
    r->resume = h;
    r->waitKind = kind;
    r->waitFrame = e.frameCount();
    // A negative wait counts as zero. The rest is rounded to whole microseconds, so 1.5 seconds
    // gives 1500000.
    const std::int64_t span = std::llround(std::max(0.0, seconds) * 1e6);
    r->dueUs = (kind == Wait::RealSeconds ? e.realUs() : e.gameUs()) + span;
}

std::string routineNameFrom(const char* fn) {
    // "mewo::Routine mewo::Privacy_Policy::Load_Next_Scene()" -> "Load_Next_Scene"
    std::string_view s(fn);
    // The parameter list goes first, or a "::" inside a parameter type would be taken for the one
    // before the routine's name.
    auto paren = s.find('(');
    if (paren != std::string_view::npos) s = s.substr(0, paren);
    auto colon = s.rfind("::");
    if (colon != std::string_view::npos) s = s.substr(colon + 2);
    // Needed for a free function: "mewo::Routine Fade()" is down to "Routine Fade" here and ends
    // as "Fade".
    auto space = s.rfind(' ');
    if (space != std::string_view::npos) s = s.substr(space + 1);
    return s.empty() ? "routine" : std::string(s);
}
}  // namespace detail

namespace {
// A member routine whose component is gone, or any routine it is awaiting whose component is.
bool boundComponentGone(const detail::RoutineState& r) {
    // The anchor is tested before the bound component is touched, because that pointer may dangle
    // once the anchor is dead.
    for (Routine::Handle h = r.top; h; h = h.promise().awaiting) {
        const auto& p = h.promise();
        if (p.boundAnchor && (!p.boundAnchor->alive || p.bound->pendingDestroy())) return true;
    }
    return false;
}
}  // namespace

// Runs the routine up to its first wait before returning, so it may already have finished when the
// caller gets the id. Zero means nothing was started.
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
    // Refers to the heap object, not to the vector slot, so it stays valid if the routine starts
    // others and the vector grows.
    detail::RoutineState& ref = *state;
    routines_.push_back(std::move(state));
    resumeRoutine(ref);
    return ref.id;
}

void Engine::resumeRoutine(detail::RoutineState& r) {
    // Resumes can nest, as when a running routine starts another, so the outer one is put back
    // afterwards.
    detail::RoutineState* prev = runningRoutine_;
    runningRoutine_ = &r;
    r.running = true;
    std::coroutine_handle<> h = r.resume;
    // Cleared before resuming: if it is still null afterwards and the routine is not done, no wait
    // was recorded.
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
    // A routine stopped while running was only marked. Its frame is freed here, after control has
    // left it, and after the error and name in its promise were read.
    if (r.stopped && r.top) {
        r.top.destroy();
        r.top = nullptr;
    }
}

void Engine::stopRoutine(RoutineHandle h) {
    for (auto& r : routines_)
        if (r->id == h && !r->stopped) {
            r->stopped = true;
            // Destroying a coroutine that is executing is undefined, so a running one is left to
            // resumeRoutine.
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
    // Indexed, with the size read again on each pass, because a resumed routine may append new
    // ones.
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        detail::RoutineState& r = *routines_[i];
        if (r.stopped || r.running || !r.resume) continue;
        if (!r.ownerAnchor->alive || r.owner->pendingDestroy() || boundComponentGone(r)) {
            stopRoutine(r.id);
            continue;
        }
        // A wait recorded in frame 7 can end in frame 8 at the earliest, even one of zero seconds.
        if (r.waitFrame >= frameCount_) continue;
        const bool ready = r.waitKind == Wait::Frame ||
                           (r.waitKind == Wait::GameSeconds && gameUs_ >= r.dueUs) ||
                           (r.waitKind == Wait::RealSeconds && realUs_ >= r.dueUs);
        if (ready) resumeRoutine(r);
    }
    // Erased after the loop so that indices and references stay valid while routines run.
    std::erase_if(routines_, [](const auto& r) { return r->stopped && !r->running && !r->top; });
}

}  // namespace mewo::platform
