/*
 * Spawns a copy of the poop template and pushes it with one impulse. ThrowPoop plays the click,
 * lets onvideo do the throw, then handles the interstitial, so the throw never waits for an ad.
 * The gun operations only set a flag on the sibling raycast component or play the click.
 */
#include "cat/Mewo_catpop.h"

#include "ads/AdmobAdsManager.h"
#include "cat/Mewo_CameraRaycastThrow.h"
#include "cat/vectors.h"
#include "flow/Mewo_Music_Manager.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"

namespace mewo {

void Mewo_catpop::ThrowPoop() {
    if (Mewo_Music_Manager::instance) Mewo_Music_Manager::instance->button_->Play();
    onvideo();
    // Tested before it is set, so the first call shows nothing; a call without a prefab counts
    // too.
    if (firsttime) AdmobAdsManager::Instance->ShowInterstitial();
    firsttime = true;
}

void Mewo_catpop::onvideo() {
    if (!poopPrefab) {
        Log::warning("No poop prefab assigned!");
        return;
    }
    const Transform& from = spawnPoint ? *spawnPoint : transform();
    // Lift along the world axes, whichever way the cat faces.
    const Vector3 position = from.position() + offset;
    const Quaternion yawOnly = eulerToQuat(Vector3(0, transform().eulerAngles().y, 0));
    GameObject& thrown = Instantiate(*poopPrefab, position, yawOnly);
    Sound::play("poop", position);
    if (auto* body = thrown.GetComponent<Rigidbody>()) {
        const Vector3 up(0, 1, 0);
        // upwardForce only tilts the throw; its strength is always throwForce.
        const Vector3 direction = normalizedOrZero(transform().forward() + up * (upwardForce / throwForce));
        // With forces 3 and 1 and a level forward, the direction normalizes to about (0.95, 0.32),
        // giving an impulse of 2.85 forward and 0.95 up.
        body->AddForce(direction * throwForce, ForceMode::Impulse);
    }
    Log::info(" Poop thrown!");
}

void Mewo_catpop::gunenableonvideo() {
    Ref<Mewo_CameraRaycastThrow>(GetComponent<Mewo_CameraRaycastThrow>())->isgunactive = true;
}

void Mewo_catpop::gunenable() {
    Mewo_Music_Manager::instance->button_->Play();
}

MEWO_REGISTER(Mewo_catpop)

}  // namespace mewo
