/*
 * Checks a reward callback's method when it is bound, so that a wrong name fails early with an
 * exception, and later runs it on the component if that still exists.
 */
#include "platform/ads_sdk/reward_delegate.h"

#include <fmt/format.h>

#include <stdexcept>

namespace mewo::platform {

void RewardUserDelegate::bind(Ref<Component> caller, const TypeInfo& type, std::string_view method) {
    const MethodInfo* m = type.findMethod(method);
    if (!m || m->arg != ArgKind::None)
        throw std::invalid_argument(
            fmt::format("a reward callback needs a registered method of {} without an argument, not \"{}\"",
                        type.name, method));
    caller_ = std::move(caller);
    typeName_ = type.name;
    method_ = m;
}

// Returns a reference, so the unbound case needs a string that outlives the call.
const std::string& RewardUserDelegate::methodName() const {
    static const std::string none;
    return method_ ? method_->name : none;
}

void RewardUserDelegate::operator()() const {
    if (!method_) return;
    Component* target = caller_.get();
    if (!target) {
        // The name kept at binding is used, as there is no component left to ask.
        reportError(typeName_, method_->name, "missing reference to " + typeName_);
        return;
    }
    guarded(*target, method_->name, [&] { method_->call(*target, Arg{}); });
}

}  // namespace mewo::platform
