#include "antagonists/enemyai.h"

#include <fmt/format.h>

#include <stdexcept>

#include "antagonists/camerashake.h"
#include "flow/vocabulary.h"
#include "platform/audio/audio.h"
#include "platform/nav/nav.h"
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

namespace {
// A walked-round target must move this far before the way round is looked up again.
constexpr float kReplanDistance = 0.25f;
// A corner this close (across the floor) counts as reached.
constexpr float kCornerReached = 0.05f;

float flatDistance(const Vector3& a, const Vector3& b) {
    return glm::length(Vector3(a.x - b.x, 0, a.z - b.z));
}
}  // namespace

// Straight at the target when the mesh has nothing in between (or there is no mesh, as in a bare
// room); otherwise at the next corner of the way round, across the floor at the person's height.
// With a mesh but no way there (the cat up on the bed), the person stays where they are.
Vector3 enemyai::NextAim(const Vector3& from, const Vector3& target) {
    if (!Navigation::HasMesh()) return target;
    // Looked up again when the target has moved on, or when something else has moved the person
    // (a shake putting them back, a teleport) off where their last step left them.
    if (!routed_ || distance(routeTarget_, target) > kReplanDistance ||
        distance(from, steppedTo_) > kReplanDistance) {
        routed_ = true;
        routeTarget_ = target;
        if (Navigation::CalculatePath(from, target, route_)) {
            route_.erase(route_.begin());  // where the person stands
            if (route_.empty()) route_.push_back(target);
        } else {
            route_.clear();
        }
    }
    if (route_.empty()) return from;
    while (route_.size() > 1 && flatDistance(from, route_.front()) < kCornerReached)
        route_.erase(route_.begin());
    if (route_.size() == 1) return target;
    return Vector3(route_.front().x, from.y, route_.front().z);
}

void enemyai::MoveTowards(const Vector3& target, float speed) {
    Vector3 position = transform().position();
    float step = speed * static_cast<float>(Time::deltaTime());
    Vector3 aim = NextAim(position, target);
    // A step that passes a corner goes on round it, so the pace is the same on a bent way.
    for (int turns = 0; turns < 4; ++turns) {
        Vector3 direction = aim - position;
        const float left = glm::length(direction);
        direction = left > 0.00001f ? direction / left : Vector3(0, 0, 0);
        if (aim == target || left > step || left <= 0.00001f) {
            position += direction * step;
            break;
        }
        position = aim;
        step -= left;
        aim = NextAim(position, target);
    }
    transform().setPosition(position);
    steppedTo_ = position;
    // Turn about the vertical only, toward where the person walks; standing right above or below
    // the point leaves the heading.
    const Vector3 lookPoint(aim.x, position.y, aim.z);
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
    // The shaker's routine runs on this person: after Varo's swat the first-person camera is
    // hidden, and a routine cannot run on a hidden object. The level-fail panel it schedules
    // comes on the camera all the same.
    StartRoutine(camerashake::instance->Shake(0.5f, 0.3f));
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
