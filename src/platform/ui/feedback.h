#pragma once
// A short message beside a screen's own texts ("Not enough coins", "Opening ..."): each Say shows
// `text` with the message for `seconds` of real time, then hides it again; "[feedback] <message>"
// goes to the log.
// The component sits on an object that stays shown; `text` is a child shown only while it speaks.
#include <string>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace mewo::platform {

class FeedbackText : public Behaviour {
  public:
    Ref<Text> text;
    float seconds = 2.5f;

    void Say(std::string message);

    // Says `message` on every one of `list` that is shown (the one on the panel in view).
    static void sayOnShown(const std::vector<Ref<FeedbackText>>& list, const std::string& message);

    static void describe(Describe<FeedbackText>& d) {
        d.field("text", &FeedbackText::text)
            .field("seconds", &FeedbackText::seconds)
            .method("Say", &FeedbackText::Say);
    }

  private:
    Routine hideLater(Ref<FeedbackText> self, std::uint64_t said);
    std::uint64_t said_ = 0;
};

}  // namespace mewo::platform
