/*
 * Shows a message, then hides it after a delay, with a counter that lets only the newest message's
 * routine do the hiding.
 */
#include "platform/ui/feedback.h"

#include "platform/core/log.h"

namespace mewo::platform {

void FeedbackText::Say(std::string message) {
    Log::info("[feedback] " + message);
    if (!text) return;
    text->text = message;
    text->gameObject().SetActive(true);
    // A newer message keeps the text up for its own time.
    StartRoutine(hideLater(Ref<FeedbackText>(this), ++said_));
}

Routine FeedbackText::hideLater(Ref<FeedbackText> self, std::uint64_t said) {
    co_await Wait::realSeconds(self->seconds);
    // Two messages 1 s apart with seconds at 2.5: the first routine wakes holding 1 while said_ is
    // 2 and does nothing, and the second hides the text at 3.5 s.
    if (self->said_ == said && self->text) self->text->gameObject().SetActive(false);
}

void FeedbackText::sayOnShown(const std::vector<Ref<FeedbackText>>& list, const std::string& message) {
    for (const auto& f : list)
        if (f && f->gameObject().activeInHierarchy()) f->Say(message);
}

MEWO_REGISTER(FeedbackText)

}  // namespace mewo::platform
