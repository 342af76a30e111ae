/*
 * Builds a quest record and adds progress to it until the target is reached, after which further
 * amounts are ignored.
 */
#include "quests/Mewo_quest.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/core/log.h"

namespace mewo {

Mewo_quest::Mewo_quest(std::string name, std::string desc, std::int32_t target)
    : questName(std::move(name)), description(std::move(desc)), targetAmount(target) {}

void Mewo_quest::AddProgress(std::int32_t amount) {
    if (isCompleted) return;
    // Summed wide: a huge amount completes the quest instead of wrapping round.
    const std::int64_t sum = static_cast<std::int64_t>(currentAmount) + amount;
    if (sum < targetAmount) {
        // A negative amount lowers progress; the floor keeps the narrowing in range.
        currentAmount = static_cast<std::int32_t>(std::max<std::int64_t>(sum, INT32_MIN));
        return;
    }
    currentAmount = targetAmount;
    // Set before the callback runs, so a callback that adds progress returns at once.
    isCompleted = true;
    platform::Log::info("✅ Quest Completed: " + questName);
    if (onComplete) onComplete();
}

}  // namespace mewo
