#include "cat/projectile.h"

#include "antagonists/AICharacter.h"
#include "flow/vocabulary.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"

namespace mewo {

void projectile::Update() {
    // A move of the transform, not a force: it adds to whatever velocity the body has.
    Transform& t = transform();
    t.setPosition(t.position() + t.forward() * (speed * static_cast<float>(Time::deltaTime())));
}

void projectile::OnCollisionEnter(const Collision& collision) {
    GameObject& touched = collision.collider->gameObject();
    if (touched.CompareTag(tags::Enemy)) {
        if (auto* varo = touched.GetComponent<AICharacter>()) varo->animatorsettrue();
        Log::info(" Hit Enemy!");
    }
    Sound::play("projectile_hit", transform().position());
    Destroy(gameObject());
}

MEWO_REGISTER(projectile)

}  // namespace mewo
