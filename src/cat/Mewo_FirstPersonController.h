#pragma once
// The cat's first-person controller: the platform controller plus the speed boost, which doubles
// the walking speed for five seconds and asks for an interstitial on every use after the first.
#include "platform/fps/controller.h"

namespace mewo {

using namespace mewo::platform;

class Mewo_FirstPersonController : public FirstPersonController {
  public:
    bool firsttime = false;

    void speedincrease();

    static void describe(Describe<Mewo_FirstPersonController>& d) {
        describeController(d);
        d.field("firsttime", &Mewo_FirstPersonController::firsttime)
            .method("speedincrease", &Mewo_FirstPersonController::speedincrease)
            .method("aftersometime", &Mewo_FirstPersonController::aftersometime);
    }

  private:
    void aftersometime();
};

}  // namespace mewo
