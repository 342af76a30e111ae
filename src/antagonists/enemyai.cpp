#include "antagonists/enemyai.h"

#include <fmt/format.h>

#include <stdexcept>

#include "antagonists/camerashake.h"
#include "flow/vocabulary.h"
#include "platform/audio/audio.h"
#include "platform/physics/physics.h"

namespace mewo {

void enemyai::Start() {
    GameObject* cat = FindWithTag(tags::Player);
    if (!cat) throw std::runtime_error("no object tagged \"Player\"; this person will only patrol");
    player = &cat->transform();
}

void enemyai::Update() {
    if (isPaused) return;
    if (isChasing) {
        Chase();
    } else {
        Patrol();
    }
}

void enemyai::Patrol() {
    anim->SetBool(anim::isIdle, false);
    anim->SetBool(anim::isMoving, true);
    anim->SetBool(anim::isAttack, false);
    if (waypoints.empty()) return;
    if (currentWaypoint < 0 || static_cast<std::size_t>(currentWaypoint) >= waypoints.size())
        throw std::out_of_range(fmt::format("currentWaypoint {} is outside waypoints ({} entries)",
                                            currentWaypoint, waypoints.size()));
    const Transform& target = *waypoints[static_cast<std::size_t>(currentWaypoint)];
    MoveTowards(target.position(), patrolSpeed);
    if (distance(transform().position(), target.position()) < 0.2f)
        currentWaypoint = (currentWaypoint + 1) % static_cast<int>(waypoints.size());
}

void enemyai::Chase() {
    if (!player) return;
    const float d = distance(transform().position(), player->position());
    if (d > loseChaseDistance) {
        isChasing = false;
        anim->SetBool(anim::isAttack, false);
        anim->SetBool(anim::isMoving, true);
    } else if (d > attackDistance) {
        anim->SetBool(anim::isMoving, true);
        anim->SetBool(anim::isAttack, false);
        MoveTowards(player->position(), chaseSpeed);
    } else {
        AttackPlayer();
    }
}

void enemyai::MoveTowards(const Vector3& target, float speed) {
    Vector3 direction = target - transform().position();
    direction = glm::length(direction) > 0.00001f ? glm::normalize(direction) : Vector3(0, 0, 0);
    const Vector3 position =
        transform().position() + direction * speed * static_cast<float>(Time::deltaTime());
    transform().setPosition(position);
    // Turn about the vertical only; standing right above or below the point leaves the heading.
    const Vector3 lookPoint(target.x, position.y, target.z);
    if (glm::length(lookPoint - position) > 0.00001f) transform().LookAt(lookPoint);
}

void enemyai::AttackPlayer() {
    const float now = static_cast<float>(Time::time());
    if (now - lastAttackTime < attackCooldown) return;
    lastAttackTime = now;
    anim->SetBool(anim::isMoving, false);
    anim->SetBool(anim::isAttack, true);
    Log::info("Enemy Attacks Player!");
    Invoke("ShakeCamera", 0.5f);
}

void enemyai::ShakeCamera() {
    // The shake runs on the camera, so it finishes (and restores the camera) whatever happens to
    // this person meanwhile.
    camerashake& shaker = *camerashake::instance;
    shaker.StartRoutine(shaker.Shake(0.5f, 0.3f));
}

void enemyai::PeedOn(float duration) {
    if (!isPaused) StartRoutine(PausePatrol(duration));
}

Routine enemyai::PausePatrol(float duration) {
    isPaused = true;
    Sound::play("person_hurt", transform().position());
    anim->SetTrigger(anim::isPeed);
    anim->SetBool(anim::isMoving, false);
    anim->SetBool(anim::isAttack, false);
    co_await Wait::seconds(duration);
    isPaused = false;
    anim->SetTrigger(anim::isDamage);
    anim->SetBool(anim::isIdle, false);
    anim->SetBool(anim::isMoving, true);
    isChasing = true;
}

void enemyai::OnCollisionEnter(const Collision& collision) {
    if (!collision.gameObject || !collision.gameObject->CompareTag(tags::PickObjects)) return;
    if (!collision.rigidbody) return;
    // The thrown body's speed as it struck, from before the contact step: the step itself may
    // already have stopped it dead against the person.
    Vector3 own(0, 0, 0);
    if (!collision.contacts.empty() && collision.contacts.front().thisCollider)
        if (Rigidbody* body = collision.contacts.front().thisCollider->attachedRigidbody())
            own = body->velocity();
    if (glm::length(collision.relativeVelocity + own) > 1.0f) {
        isChasing = true;
        Sound::play("person_hurt", transform().position());
        Log::info("Enemy hit by moving PickObject!");
    }
}

MEWO_REGISTER(enemyai)

}  // namespace mewo
