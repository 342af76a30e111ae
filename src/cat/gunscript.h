#pragma once
// A projectile gun: each shot copies the projectile at the muzzle with a set speed and flashes the
// muzzle effect for a second.
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct gunscript : Behaviour {
    Ref<GameObject> projectilePrefab;
    Ref<Transform> firePoint;
    float projectileSpeed = 20;
    Ref<GameObject> fireparticle;

    static constexpr float MuzzleSeconds = 1;

    void Shoot();

    static void describe(Describe<gunscript>& d) {
        d.field("projectilePrefab", &gunscript::projectilePrefab)
            .field("firePoint", &gunscript::firePoint)
            .field("projectileSpeed", &gunscript::projectileSpeed)
            .field("fireparticle", &gunscript::fireparticle)
            .method("Shoot", &gunscript::Shoot)
            .method("aftersometime", &gunscript::aftersometime);
    }

  private:
    void aftersometime();
};

}  // namespace mewo
