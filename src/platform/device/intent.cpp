/*
 * Builds share intents and carries them out. The setters return the intent itself so that calls
 * chain, and createChooser wraps a finished intent with a title. startActivity takes the intent
 * out of its chooser, then hands its text to the clipboard handler or logs it, depending on the
 * DeviceState that setHeadless and setClipboardHandler fill. The notice it queues there waits for
 * takeNotice.
 */
#include "platform/device/intent.h"

#include <fmt/format.h>

#include "platform/core/log.h"
#include "platform/device/device.h"
#include "platform/device/device_state.h"

namespace mewo::platform {

using detail::state;

Intent& Intent::setAction(std::string_view action) {
    action_ = action;
    return *this;
}

Intent& Intent::putExtra(std::string_view name, std::string_view value) {
    // A name put twice keeps the later value.
    extras_.insert_or_assign(std::string(name), std::string(value));
    return *this;
}

Intent& Intent::setType(std::string_view type) {
    type_ = type;
    return *this;
}

std::optional<std::string> Intent::getStringExtra(std::string_view name) const {
    const auto it = extras_.find(name);
    if (it == extras_.end()) return std::nullopt;
    return it->second;
}

Intent Intent::createChooser(const Intent& target, std::string_view title) {
    Intent chooser(ACTION_CHOOSER);
    chooser.putExtra(EXTRA_TITLE, title);
    chooser.target_ = std::make_shared<const Intent>(target);
    return chooser;
}

bool Activity::startActivity(const Intent& intent) {
    // Only one wrapper is taken off: a chooser around a chooser still has ACTION_CHOOSER here and
    // is turned down below, as is an intent whose action was set to ACTION_CHOOSER by hand.
    const Intent& shown = intent.isChooser() ? *intent.target() : intent;
    if (shown.action() != Intent::ACTION_SEND) {
        Log::warning(fmt::format("[device] no activity for {}", detail::escapeControl(shown.action())));
        return false;
    }
    // A send intent without EXTRA_TEXT is still shared, with empty text.
    const std::string text = shown.getStringExtra(Intent::EXTRA_TEXT).value_or(std::string());
    auto& s = state();
    if (!s.headless && s.clipboard) {
        s.clipboard(text);
        s.notices.push_back("Link copied to the clipboard");
        return true;
    }
    Log::info(fmt::format("[device] share action={} type={} title={} text={}",
                          detail::escapeControl(shown.action()), detail::escapeControl(shown.type()),
                          detail::quoted(intent.isChooser() ? intent.title() : ""), detail::quoted(text)));
    return true;
}

// --- Device's share part ------------------------------------------------------------------------

Activity& Device::currentActivity() {
    static Activity activity;
    return activity;
}

bool Device::share(const Intent& intent) {
    return currentActivity().startActivity(intent);
}

void Device::setClipboardHandler(std::function<void(const std::string&)> handler) {
    state().clipboard = std::move(handler);
}

std::optional<std::string> Device::takeNotice() {
    auto& notices = state().notices;
    if (notices.empty()) return std::nullopt;
    // Moved out first, because pop_front destroys the element.
    std::string notice = std::move(notices.front());
    notices.pop_front();
    return notice;
}

}  // namespace mewo::platform
