#pragma once
// On the pee stream: every particle landing on an ordinary surface leaves a puddle lying flat on it;
// particles landing on Varo or a person set off their reaction instead.
#include <vector>

#include "platform/anim/particles.h"
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct particlepuddlespawner : Behaviour {
    Ref<GameObject> puddlePrefab;
    float puddleOffset = 0.01f;
    float puddleScale = 1;
    Ref<ParticleSystem> ps;
    // Refilled on every report, so a report allocates nothing but the puddles.
    std::vector<ParticleCollisionEvent> collisionEvents;

    static constexpr float PeedSeconds = 3;

    void Awake() override;
    void OnParticleCollision(GameObject& other) override;

    static void describe(Describe<particlepuddlespawner>& d) {
        d.field("puddlePrefab", &particlepuddlespawner::puddlePrefab)
            .field("puddleOffset", &particlepuddlespawner::puddleOffset)
            .field("puddleScale", &particlepuddlespawner::puddleScale)
            .field("ps", &particlepuddlespawner::ps);
    }
};

}  // namespace mewo
