/*
 * Turns a physical contact into an impact sound and, for the two tags it knows, into anger, a
 * shake and quest progress. The flags isbullet and bazooka describe the weapon and decide the
 * quest.
 */
#include "antagonists/Mewo_collision.h"

#include "antagonists/AICharacter.h"
#include "antagonists/Mewo_shake.h"
#include "flow/vocabulary.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"
#include "quests/Mewo_questmanager.h"

namespace mewo {

int Mewo_collision::questFor(const std::string& tag) const {
    // bazooka matters only when isbullet is set; a bazooka hit on a Human counts for no quest.
    if (tag == tags::Enemy)
        return !isbullet ? quests::ThrownHitsVaro
                         : (!bazooka ? quests::GunHitsVaro : quests::BazookaHitsVaro);
    if (tag == tags::Human)
        return !isbullet ? quests::ThrownHitsHuman : (!bazooka ? quests::GunHitsHuman : -1);
    return -1;
}

void Mewo_collision::OnCollisionEnter(const Collision& collision) {
    // Thrown things knock as hard as they land.
    const float speed = glm::length(collision.relativeVelocity);
    // At speed 4 the last two arguments are 0.5 and 1.03; from speed 10 up they stay at 1 and
    // 0.85.
    if (speed > 0.8f)
        Sound::play("impact", transform().position(), std::min(1.0f, speed / 8),
                    1.15f - 0.3f * std::min(1.0f, speed / 10));
    GameObject& struck = *collision.gameObject;
    if (!struck.CompareTag(tags::Enemy) && !struck.CompareTag(tags::Human)) return;
    if (auto* varo = collision.collider->gameObject().GetComponent<AICharacter>()) varo->animatorsettrue1();
    Log::info("Hit Enemy with " + String);
    if (auto* shake = struck.GetComponent<Mewo_shake>()) shake->Shake(0.3f, 0.2f);
    const int quest = questFor(struck.tag);
    if (quest >= 0) Mewo_questmanager::Instance->dotheprogress(quest);
}

MEWO_REGISTER(Mewo_collision)

}  // namespace mewo
