#pragma once
// Brings every food item of the house back every three minutes of game time, eaten or not.
#include <vector>

#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct foodmanager : Behaviour {
    static constexpr float RefillPeriod = 180;

    std::vector<Ref<GameObject>> allfoods;

    void Start() override;
    void turnonallfoods();

    static void describe(Describe<foodmanager>& d) {
        d.field("allfoods", &foodmanager::allfoods).method("turnonallfoods", &foodmanager::turnonallfoods);
    }
};

}  // namespace mewo
