// Scheduled calls: registered methods called by name on game time (Invoke, InvokeRepeating).
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine_internal.h"

namespace mewo::platform {

// Fills a slot with the call's details and pushes a key for it on the heap, ordered by due time
// and then by order of request. A slot in use has one key, and it is freed only once that key has
// been popped, so an old key cannot reach a newer call.
void Engine::invoke(Component& c, const std::string& method, double delay, double rate) {
    const MethodInfo* m = c.type().findMethod(method);
    if (!m || m->arg != ArgKind::None) {
        reportError(c.typeName(), "Invoke", fmt::format("no method named \"{}\"", method));
        return;
    }
    // A negative rate means a single call, so only rates from 0 up to 1e-5 are refused here.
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
    // Zero outside runInvokes, which never equals a running step's serial.
    s.addedInStep = invokeStepSerial_;
    s.used = true;
    const std::int64_t due = gameUs_ + std::llround(std::max(0.0, delay) * 1e6);
    invokeHeap_.push({due, ++invokeSeq_, slot});
}

void Engine::cancelInvoke(const Component& c, const std::string* method) {
    // Only marks the slot; its key stays in the heap, and runInvokes frees the slot when that key
    // comes due.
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
        // A call requested with no delay from inside this loop is due at once and could keep the
        // loop going forever. Its key is held back and pushed again after the loop.
        if (s.addedInStep == invokeStepSerial_) {  // added during this step: next frame
            deferred.push_back(k);
            continue;
        }
        Component* c = s.c;
        const MethodInfo* m = s.method;
        guarded(*c, m->name, [&] { m->call(*c, Arg{}); });
        InvokeSlot& after = invokeSlots_[k.slot];  // the call may have grown the slot table
        if (after.rateUs >= 0 && !after.cancelled && after.anchor->alive) {
            // Counts from the due time, not from now, so repeats don't drift and a long frame
            // catches up: due at 30000 with a rate of 30000, a frame ending at 100000 calls it at
            // 30000, 60000 and 90000.
            invokeHeap_.push({k.dueUs + after.rateUs, k.seq, k.slot});
        } else {
            invokeSlots_[k.slot] = InvokeSlot{};
            freeInvokeSlots_.push_back(k.slot);
        }
    }
    for (auto& k : deferred) invokeHeap_.push(k);
    invokeStepSerial_ = 0;
}

}  // namespace mewo::platform
