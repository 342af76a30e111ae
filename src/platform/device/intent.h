#pragma once
// The share intent bridge: the small part of Android's intent API that the game's share button uses
// (an intent with an action, string extras and a type; a chooser around it with a title; the current
// activity that starts it). Device::currentActivity() gives the activity.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mewo::platform {

class Intent {
  public:
    static constexpr const char* ACTION_SEND = "android.intent.action.SEND";
    static constexpr const char* ACTION_CHOOSER = "android.intent.action.CHOOSER";
    static constexpr const char* EXTRA_TEXT = "android.intent.extra.TEXT";
    static constexpr const char* EXTRA_TITLE = "android.intent.extra.TITLE";

    Intent() = default;
    explicit Intent(std::string_view action) : action_(action) {}

    Intent& setAction(std::string_view action);
    Intent& putExtra(std::string_view name, std::string_view value);
    Intent& setType(std::string_view type);

    const std::string& action() const { return action_; }
    const std::string& type() const { return type_; }
    const std::map<std::string, std::string, std::less<>>& extras() const { return extras_; }
    // The string extra of that name, or nullopt.
    std::optional<std::string> getStringExtra(std::string_view name) const;

    // A chooser intent (action ACTION_CHOOSER, extra EXTRA_TITLE = title) holding a copy of target.
    static Intent createChooser(const Intent& target, std::string_view title);
    bool isChooser() const { return target_ != nullptr; }
    // The chooser's target; nullptr unless isChooser().
    const Intent* target() const { return target_.get(); }
    // The chooser's title (its EXTRA_TITLE), empty when there is none.
    std::string title() const { return getStringExtra(EXTRA_TITLE).value_or(std::string()); }

  private:
    std::string action_;
    std::string type_;
    std::map<std::string, std::string, std::less<>> extras_;
    std::shared_ptr<const Intent> target_;  // immutable once made, so copies may share it
};

// The app's current activity. startActivity handles send intents, bare or in a chooser:
// headless (or windowed with no clipboard handler installed) it writes the info line
//   [device] share action=<action> type=<type> title="<title>" text="<text>"
// (title empty for a bare intent; quotes, backslashes and control characters in the quoted values
// escaped); windowed it gives the text to the clipboard handler and queues the notice
// "Link copied to the clipboard" (Device::takeNotice). Any other action writes the warning
// "[device] no activity for <action>" and returns false.
class Activity {
  public:
    bool startActivity(const Intent& intent);
};

}  // namespace mewo::platform
