#pragma once
// The callback a game feature hands over with a rewarded show: a weak reference to the component
// that asked and one of its registered methods (no argument). Running it calls that method,
// guarded like every engine call into game code; when the component is gone it writes the guarded
// error line "<Type>.<method>: missing reference to <Type>" instead of touching freed memory.
#include <string>
#include <string_view>

#include "platform/core/engine.h"

namespace mewo::platform {

class RewardUserDelegate {
  public:
    // Empty: running it does nothing.
    RewardUserDelegate() = default;

    // `method` must be a registered method of the caller's type that takes no argument; another
    // name throws std::invalid_argument.
    template <class T>
    RewardUserDelegate(const Ref<T>& caller, std::string_view method) {
        static_assert(std::is_base_of_v<Component, T>, "a reward goes back to a component");
        const TypeInfo& type = caller ? caller->type() : Registry::get<T>();
        bind(Ref<Component>(caller), type, method);
    }
    template <class T>
    RewardUserDelegate(T& caller, std::string_view method) : RewardUserDelegate(Ref<T>(&caller), method) {}

    void operator()() const;
    bool empty() const { return method_ == nullptr; }
    explicit operator bool() const { return !empty(); }
    // The caller is still there.
    bool callerAlive() const { return static_cast<bool>(caller_); }
    const std::string& typeName() const { return typeName_; }
    const std::string& methodName() const;
    // Same caller and method.
    bool operator==(const RewardUserDelegate& o) const {
        return caller_ == o.caller_ && method_ == o.method_;
    }

  private:
    void bind(Ref<Component> caller, const TypeInfo& type, std::string_view method);

    Ref<Component> caller_;
    std::string typeName_;
    const MethodInfo* method_ = nullptr;
};

}  // namespace mewo::platform
