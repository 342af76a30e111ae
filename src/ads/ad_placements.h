#pragma once
// Placement components that scenes carry with their authored flags but that ask for nothing.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

class ADs_Calling : public Behaviour {
  public:
    bool Banner = false;
    bool Med = false;
    bool Inter = false;

    static void describe(Describe<ADs_Calling>& d) {
        d.field("Banner", &ADs_Calling::Banner)
            .field("Med", &ADs_Calling::Med)
            .field("Inter", &ADs_Calling::Inter);
    }
};

class Intersitial_Ad : public Behaviour {};

class SmallBanner : public Behaviour {
  public:
    bool SmallBannerBool = false;
    void hidebbaner2() {}

    static void describe(Describe<SmallBanner>& d) {
        d.field("SmallBannerBool", &SmallBanner::SmallBannerBool)
            .method("hidebbaner2", &SmallBanner::hidebbaner2);
    }
};

// Each time it is shown: waits 1 s of real time and ends.
class InsterialShow_Solo : public Behaviour {
  public:
    void OnEnable() override;

  private:
    Routine Wait_L();
};

class Ads_MainMenu : public Behaviour {};

}  // namespace mewo
