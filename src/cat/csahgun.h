#pragma once
// The cash gun: a stack of bills on the gun model, one taken off, destroyed and sprayed as a
// flying-money particle per shot. Each showing of the gun adds a full stack; a reload tops it up.
#include <vector>

#include "platform/anim/particles.h"
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct csahgun : Behaviour {
    Ref<ParticleSystem> moneyParticleSystem;
    Ref<GameObject> visualBillPrefab;
    Ref<Transform> stackContainer;
    int stackSize = 30;
    float billSpacing = 0.02f;
    float fireRate = 0.05f;
    std::vector<Ref<GameObject>> visualBills;
    float nextFireTime = 0;

    void OnEnable() override;

    void shoot();
    void ReloadStack();

    static void describe(Describe<csahgun>& d) {
        d.field("moneyParticleSystem", &csahgun::moneyParticleSystem)
            .field("visualBillPrefab", &csahgun::visualBillPrefab)
            .field("stackContainer", &csahgun::stackContainer)
            .field("stackSize", &csahgun::stackSize)
            .field("billSpacing", &csahgun::billSpacing)
            .field("fireRate", &csahgun::fireRate)
            .field("visualBills", &csahgun::visualBills)
            .field("nextFireTime", &csahgun::nextFireTime)
            .method("shoot", &csahgun::shoot)
            .method("ReloadStack", &csahgun::ReloadStack);
    }

  private:
    void SpawnInitialStack();
    void Shoot();
    void MoveStackDown();
    GameObject& AddBill();
};

}  // namespace mewo
