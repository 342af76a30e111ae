#pragma once
// The controls screen: lists the keys and gamepad buttons of the scene it is in (every shortcut of
// the scene, hidden panels' included, and the walking keys where there is a cat to walk), and lets
// the player give a rebindable action another keyboard key. A key something else of the screen
// already answers to (another action, a fixed key, a key of the window) is refused with a message
// naming it.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/settings.h"
#include "platform/ui/ui.h"

namespace mewo {

using namespace mewo::platform;

struct controlsscreen : Behaviour {
    Ref<Text> List;
    // Optional second column: the list is shared between the two.
    Ref<Text> List_More;
    // The action the change button rebinds, with its key ("PEE: P").
    Ref<Text> Action_Text;
    // What the last press did ("Press a key for PEE", "T is already POOP's key", ...).
    Ref<Text> Message;

    void OnEnable() override;
    void OnDisable() override;

    void NextAction();
    void PreviousAction();
    // The next key pressed becomes the chosen action's key (Escape cancels).
    void ChangeKey();
    // Every rebindable action back to its default key.
    void ResetKeys();

    static void describe(Describe<controlsscreen>& d) {
        d.field("List", &controlsscreen::List)
            .field("List_More", &controlsscreen::List_More)
            .field("Action_Text", &controlsscreen::Action_Text)
            .field("Message", &controlsscreen::Message)
            .method("NextAction", &controlsscreen::NextAction)
            .method("PreviousAction", &controlsscreen::PreviousAction)
            .method("ChangeKey", &controlsscreen::ChangeKey)
            .method("ResetKeys", &controlsscreen::ResetKeys);
    }

  private:
    struct Row {
        settings::Binding binding;  // empty action: a fixed key
        std::string label;
        std::string pad;
    };
    // The rows of the scene, in hierarchy order.
    std::vector<Row> rows() const;
    std::vector<settings::Binding> rebindable() const;
    std::string labelOf(const std::string& action) const;
    // What already answers to `key` besides `b`'s action (another action, a fixed key of the scene,
    // a key of the window): its label.
    std::optional<std::string> holderOf(const settings::Binding& b, const std::string& key) const;
    void take(const std::string& key);
    void refresh();
    void say(const std::string& text);
    std::size_t chosen_ = 0;
};

}  // namespace mewo
