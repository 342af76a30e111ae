#pragma once
// The one gun manager: remembers the selected weapon and routes the fire control to it. Numbers
// 0 to 2 are projectile guns, 3 and above the cash gun.
#include <vector>

#include "cat/csahgun.h"
#include "cat/gunscript.h"
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct gunmanager : Behaviour {
    // Each manager that starts takes over the registration.
    static Ref<gunmanager> instance;

    int shootguns = 0;
    std::vector<Ref<gunscript>> guns;
    Ref<csahgun> cashgun;

    static constexpr int LastProjectileGun = 2;

    void Start() override;

    void shootgun();
    void shootgunnumber(int x);

    static void describe(Describe<gunmanager>& d) {
        d.field("shootguns", &gunmanager::shootguns)
            .field("guns", &gunmanager::guns)
            .field("cashgun", &gunmanager::cashgun)
            .method("shootgun", &gunmanager::shootgun)
            .method("shootgunnumber", &gunmanager::shootgunnumber);
    }
};

}  // namespace mewo
