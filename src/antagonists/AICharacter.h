#pragma once
// Varo, the grandmother of the house: walks her patrol loop on the navigation mesh, turns angry only
// when something calls on her, then follows the cat, swats it when close and gives up when it gets
// far enough away. The first Varo of a scene wins; a second one destroys its own object.
#include <vector>

#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/nav/nav.h"

namespace mewo {

using namespace mewo::platform;

struct AICharacter : Behaviour {
    static Ref<AICharacter> Instance;

    Ref<Transform> player;
    Ref<NavMeshAgent> agent;
    Ref<Animator> animator;
    float chaseRange = 10;
    float attackRange = 2;
    Ref<GameObject> angry;
    Ref<GameObject> particle;
    Ref<GameObject> Varo_Collider;
    float attackCooldown = 1.5f;
    float lastAttackTime = 0;
    std::vector<Ref<Transform>> patrolPoints;
    int currentPatrolIndex = 0;
    float patrolWaitTime = 2;
    bool isWaiting = false;
    bool isFollowing = false;
    bool isAttacking = false;

    void Awake() override;
    void Start() override;
    void Update() override;

    void TriggerAnger();
    void animatorsettrue1();
    void animatorsettrue();
    void animatorsetfalse();
    void Varo_Attack_On();
    void Varo_Attack_Off();

    static void describe(Describe<AICharacter>& d) {
        d.field("player", &AICharacter::player)
            .field("agent", &AICharacter::agent)
            .field("animator", &AICharacter::animator)
            .field("chaseRange", &AICharacter::chaseRange)
            .field("attackRange", &AICharacter::attackRange)
            .field("angry", &AICharacter::angry)
            .field("particle", &AICharacter::particle)
            .field("Varo_Collider", &AICharacter::Varo_Collider)
            .field("attackCooldown", &AICharacter::attackCooldown)
            .field("lastAttackTime", &AICharacter::lastAttackTime)
            .field("patrolPoints", &AICharacter::patrolPoints)
            .field("currentPatrolIndex", &AICharacter::currentPatrolIndex)
            .field("patrolWaitTime", &AICharacter::patrolWaitTime)
            .field("isWaiting", &AICharacter::isWaiting)
            .field("isFollowing", &AICharacter::isFollowing)
            .field("isAttacking", &AICharacter::isAttacking)
            .method("TriggerAnger", &AICharacter::TriggerAnger)
            .method("animatorsettrue1", &AICharacter::animatorsettrue1)
            .method("animatorsettrue", &AICharacter::animatorsettrue)
            .method("animatorsetfalse", &AICharacter::animatorsetfalse)
            .method("Varo_Attack_On", &AICharacter::Varo_Attack_On)
            .method("Varo_Attack_Off", &AICharacter::Varo_Attack_Off);
    }

  private:
    void HandleChase(float distanceToPlayer);
    void HandlePatrol();
    void StopChase();
    void StartAttack();
    void ChasePlayer();
    Routine PatrolWait();
    void UpdateAnimations();
    // The patrol point at `index`, with a clear error when the loop has no such entry.
    Transform& patrolPoint(int index) const;
};

}  // namespace mewo
