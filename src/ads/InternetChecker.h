#pragma once
// The connectivity watch: a no-internet panel shown while the device reports the network as not
// reachable, and hidden otherwise, checked at start and every `checkInterval` seconds of game time.
// `InternetChecker` lives with its scene; `internet` keeps its object across scene loads.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

class InternetChecker : public Behaviour {
  public:
    Ref<GameObject> noInternetPanel;
    float checkInterval = 5;

    void Start() override;
    void CheckInternet();

    static void describe(Describe<InternetChecker>& d) {
        d.field("noInternetPanel", &InternetChecker::noInternetPanel)
            .field("checkInterval", &InternetChecker::checkInterval)
            .method("CheckInternet", &InternetChecker::CheckInternet);
    }

  protected:
    void startWatching();
};

class internet : public InternetChecker {
  public:
    void Start() override;

    static void describe(Describe<internet>& d) {
        d.field("noInternetPanel", &internet::noInternetPanel)
            .field("checkInterval", &internet::checkInterval)
            .method("CheckInternet", &internet::CheckInternet);
    }
};

}  // namespace mewo
