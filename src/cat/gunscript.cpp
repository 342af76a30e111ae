#include "cat/gunscript.h"

#include "platform/audio/audio.h"
#include "platform/physics/physics.h"

namespace mewo {

void gunscript::Shoot() {
    fireparticle->SetActive(true);
    // Without a projectile or a muzzle the flash stays on: nothing was fired to end it.
    if (!projectilePrefab || !firePoint) return;
    GameObject& shot = Instantiate(*projectilePrefab, firePoint->position(), firePoint->rotation());
    if (auto* sound = GetComponent<AudioSource>()) sound->Play();  // each gun has its own report
    if (auto* body = shot.GetComponent<Rigidbody>())
        body->setVelocity(firePoint->forward() * projectileSpeed);
    Invoke("aftersometime", MuzzleSeconds);
}

void gunscript::aftersometime() {
    fireparticle->SetActive(false);
}

MEWO_REGISTER(gunscript)

}  // namespace mewo
