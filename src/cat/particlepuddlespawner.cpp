/*
 * Turns particle collision reports into puddles or reactions, chosen by the tag of the object hit.
 * Awake fetches the particle system that the puddle branch later asks for its contact points.
 */
#include "cat/particlepuddlespawner.h"

#include "antagonists/enemyai.h"
#include "cat/vectors.h"
#include "flow/vocabulary.h"
#include "platform/anim/animator.h"

namespace mewo {

void particlepuddlespawner::Awake() {
    ps.reset(GetComponent<ParticleSystem>());
    collisionEvents.clear();
}

void particlepuddlespawner::OnParticleCollision(GameObject& other) {
    const bool enemy = other.CompareTag(tags::Enemy), human = other.CompareTag(tags::Human);
    if (!enemy && !human) {
        const int n = ps->GetCollisionEvents(other, collisionEvents);
        for (int i = 0; i < n; ++i) {
            const ParticleCollisionEvent& e = collisionEvents[static_cast<std::size_t>(i)];
            // Turns the puddle's up axis onto the surface normal: a floor normal (0, 1, 0) leaves
            // it unrotated, a wall normal (1, 0, 0) tips it a quarter turn.
            const Quaternion lying = fromToRotation(Vector3(0, 1, 0), e.normal);
            GameObject& puddle = Instantiate(*puddlePrefab, e.intersection + e.normal * puddleOffset, lying);
            Transform& t = puddle.transform();
            // Multiplies the prefab's own scale, so puddleScale 1 keeps its size.
            t.setLocalScale(t.localScale() * puddleScale);
        }
        return;
    }
    Log::info("seke");
    // A tagged object without the expected component gets no reaction, and no puddle either.
    if (enemy)
        if (auto* animator = other.GetComponent<Animator>()) animator->SetBool(anim::hurt, true);
    if (human)
        if (auto* person = other.GetComponent<enemyai>()) {
            person->anim->SetTrigger(anim::isPeed);
            person->PeedOn(PeedSeconds);
        }
    Log::info(other.name);
}

MEWO_REGISTER(particlepuddlespawner)

}  // namespace mewo
