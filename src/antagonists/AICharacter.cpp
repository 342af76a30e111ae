/*
 * Drives one navigation agent through two states, chosen each frame by isFollowing: patrol while
 * it is false, chase while it is true. TriggerAnger and animatorsetfalse set the flag, and
 * StopChase clears it once the cat is beyond chaseRange. Within a chase, distance picks between
 * walking up and attacking. The animator follows from the agent's velocity and isAttacking, after
 * the state has run. Start must have fetched the agent and animator before Update uses them.
 */
#include "antagonists/AICharacter.h"

#include <fmt/format.h>

#include <stdexcept>

#include "flow/vocabulary.h"
#include "platform/audio/audio.h"

namespace mewo {

Ref<AICharacter> AICharacter::Instance;

void AICharacter::Awake() {
    if (!Instance) {
        Instance = this;
    } else {
        Destroy(gameObject());
    }
}

void AICharacter::Start() {
    agent = GetComponent<NavMeshAgent>();
    animator = GetComponent<Animator>();
    if (!player) {
        if (GameObject* cat = FindWithTag(tags::Player)) player = &cat->transform();
    }
    if (!patrolPoints.empty()) agent->SetDestination(patrolPoint(currentPatrolIndex).position());
}

void AICharacter::Update() {
    // Without a player even the patrol and the animation flags stand still.
    if (!player) return;
    const Vector3 varo = transform().position();
    const Vector3 cat = player->position();
    if (isFollowing) {
        const float d = distance(varo, cat);
        // isFollowing is already true here, so this only keeps the angry object on and plays no
        // shout.
        if (d <= chaseRange) TriggerAnger();
        HandleChase(d);
    } else {
        HandlePatrol();
    }
    UpdateAnimations();
}

void AICharacter::HandleChase(float distanceToPlayer) {
    angry->SetActive(true);
    // With the default ranges, 12 away ends the chase, 5 walks on and 2 attacks.
    if (distanceToPlayer > chaseRange) {
        StopChase();
    } else if (distanceToPlayer <= attackRange) {
        StartAttack();
    } else {
        ChasePlayer();
    }
}

void AICharacter::ChasePlayer() {
    isAttacking = false;
    agent->setIsStopped(false);
    agent->SetDestination(player->position());
}

void AICharacter::StartAttack() {
    const float now = static_cast<float>(Time::time());
    // A swat at 10 s with a cooldown of 1.5 s holds off the next until 11.5 s; meanwhile
    // isAttacking keeps its value.
    if (now < lastAttackTime + attackCooldown) return;
    lastAttackTime = now;
    isAttacking = true;
    Sound::play("varo_swat", transform().position());
    agent->setIsStopped(true);
}

void AICharacter::StopChase() {
    isFollowing = false;
    isAttacking = false;
    angry->SetActive(false);
    // Back to the point she was heading for; the agent is not resumed here.
    if (!patrolPoints.empty()) agent->SetDestination(patrolPoint(currentPatrolIndex).position());
}

void AICharacter::HandlePatrol() {
    // isWaiting stops a second PatrolWait from starting on each frame she stands at the point.
    if (isWaiting || agent->pathPending() || patrolPoints.empty()) return;
    if (distance(transform().position(), patrolPoint(currentPatrolIndex).position()) < 2.0f)
        StartRoutine(PatrolWait());
}

Routine AICharacter::PatrolWait() {
    isWaiting = true;
    agent->setIsStopped(true);
    angry->SetActive(false);
    co_await Wait::seconds(patrolWaitTime);
    const int count = static_cast<int>(patrolPoints.size());
    // The second modulo brings a negative index back into range: with 4 points, 3 wraps to 0 and
    // -3 becomes 2. The list is measured after the wait, so an emptied one gives 0.
    currentPatrolIndex = count > 0 ? ((currentPatrolIndex + 1) % count + count) % count : 0;
    if (count > 0) agent->SetDestination(patrolPoint(currentPatrolIndex).position());
    agent->setIsStopped(false);
    isWaiting = false;
}

void AICharacter::UpdateAnimations() {
    animator->SetBool(anim::isWalking, glm::length(agent->velocity()) > 0.1f);
    animator->SetBool(anim::isAttacking, isAttacking);
}

void AICharacter::TriggerAnger() {
    // Shouts only on the change from calm to following, so repeated hits during a chase stay
    // silent.
    if (!isFollowing) Sound::play("varo_shout", transform().position());
    isFollowing = true;
    angry->SetActive(true);
}

void AICharacter::animatorsettrue1() {
    TriggerAnger();
}

void AICharacter::animatorsettrue() {
    animator->SetBool(anim::hurt, true);
    Sound::play("varo_hurt", transform().position());
    agent->setIsStopped(true);
    particle->SetActive(true);
}

void AICharacter::animatorsetfalse() {
    animator->SetBool(anim::hurt, false);
    particle->SetActive(false);
    agent->setIsStopped(false);
    angry->SetActive(true);
    // Set before TriggerAnger, which therefore skips the shout when she recovers from being hurt.
    isFollowing = true;
    TriggerAnger();
}

void AICharacter::Varo_Attack_On() {
    Varo_Collider->SetActive(true);
}

void AICharacter::Varo_Attack_Off() {
    Varo_Collider->SetActive(false);
}

Transform& AICharacter::patrolPoint(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= patrolPoints.size())
        throw std::out_of_range(
            fmt::format("patrol index {} is outside patrolPoints ({} entries)", index, patrolPoints.size()));
    return *patrolPoints[static_cast<std::size_t>(index)];
}

MEWO_REGISTER(AICharacter)

}  // namespace mewo
