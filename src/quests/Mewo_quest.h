#pragma once
// A self-contained quest record: a name, a description, a target and a running amount that stops
// at the target. Completing it logs the quest's name and runs its callback once. The house's own
// counters live in Mewo_questmanager and do not use it.
#include <cstdint>
#include <functional>
#include <string>

namespace mewo {

class Mewo_quest {
  public:
    std::string questName;
    std::string description;
    std::int32_t targetAmount = 0;
    std::int32_t currentAmount = 0;
    bool isCompleted = false;
    std::function<void()> onComplete;

    Mewo_quest(std::string name, std::string desc, std::int32_t target);

    // Adds `amount` unless already completed; reaching the target completes the quest.
    void AddProgress(std::int32_t amount);
};

}  // namespace mewo
