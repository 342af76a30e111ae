#pragma once
// Timed routines: C++20 coroutines that wait on game time, real time or frames, and can await
// one another. A routine is created suspended; Behaviour::StartRoutine runs it up to its first wait.
//
// A routine that is a member function of a component is bound to that component as well as to
// the behaviour that runs it: it ends when either goes, so one component's routine started on
// another object never resumes into a destroyed component.
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "object.h"

namespace mewo::platform {

class Component;

namespace detail {
struct RoutineState;
// The routine being resumed by the engine, so waits can record what they wait for.
RoutineState* currentRoutine();
void recordWait(std::coroutine_handle<> h, int kind, double seconds);
std::string routineNameFrom(const char* functionName);
}  // namespace detail

class Routine {
  public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        std::exception_ptr error;
        std::string name;
        // The component whose member this routine is (none for free functions and lambdas).
        const Component* bound = nullptr;
        std::shared_ptr<detail::Anchor> boundAnchor;
        // The routine this one is awaiting with `co_await`, while it does.
        std::coroutine_handle<promise_type> awaiting;

        // The coroutine's own function name, for error lines ("Type.Load_Next_Scene: ...").
        explicit promise_type(const char* function = __builtin_FUNCTION())
            : name(detail::routineNameFrom(function)) {}
        // A member routine of a component: the compiler passes the object first, then the
        // routine's arguments (up to three here). GCC deduces C as a reference type, hence remove_cvref.
        template <class C>
        requires std::derived_from<std::remove_cvref_t<C>, Component>
        explicit promise_type(C& self, const char* function = __builtin_FUNCTION())
            : name(detail::routineNameFrom(function)), bound(&self), boundAnchor(self.anchor()) {}
        template <class C, class A>
        requires std::derived_from<std::remove_cvref_t<C>, Component> promise_type(
            C& self, A&, const char* function = __builtin_FUNCTION())
            : promise_type(self, function) {}
        template <class C, class A, class B>
        requires std::derived_from<std::remove_cvref_t<C>, Component> promise_type(
            C& self, A&, B&, const char* function = __builtin_FUNCTION())
            : promise_type(self, function) {}
        template <class C, class A, class B, class D>
        requires std::derived_from<std::remove_cvref_t<C>, Component> promise_type(
            C& self, A&, B&, D&, const char* function = __builtin_FUNCTION())
            : promise_type(self, function) {}

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                auto c = h.promise().continuation;
                return c ? c : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            destroy();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { destroy(); }

    bool valid() const { return static_cast<bool>(h_); }
    Handle handle() const { return h_; }
    Handle release() { return std::exchange(h_, nullptr); }

    // `co_await other` runs `other` to its end inside this routine.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        Handle parent;
        std::coroutine_handle<> await_suspend(Handle p) noexcept {
            parent = p;
            parent.promise().awaiting = child;
            child.promise().continuation = parent;
            return child;
        }
        void await_resume() {
            if (parent) parent.promise().awaiting = nullptr;
            if (child && child.promise().error) std::rethrow_exception(child.promise().error);
        }
    };
    Awaiter operator co_await() && noexcept { return Awaiter{h_, nullptr}; }
    Awaiter operator co_await() & noexcept { return Awaiter{h_, nullptr}; }

  private:
    void destroy() {
        if (h_) h_.destroy();
        h_ = nullptr;
    }
    Handle h_;
};

struct Wait {
    enum Kind { GameSeconds = 0, RealSeconds = 1, Frame = 2 };
    int kind;
    double span;

    static Wait seconds(double s) { return {GameSeconds, s}; }
    static Wait realSeconds(double s) { return {RealSeconds, s}; }
    static Wait frame() { return {Frame, 0}; }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { detail::recordWait(h, kind, span); }
    void await_resume() const noexcept {}
};

}  // namespace mewo::platform
