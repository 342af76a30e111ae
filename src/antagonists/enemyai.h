#pragma once
// A person of the house (tagged "Human") walking a fixed loop of waypoints, straight at each one.
// Struck by a fast thrown object or peed on, the person runs after the cat and attacks it; every
// attack shakes the camera half a second later. People move their own transform, not through an
// agent; where a wall stands between them and where they are going, they take the way round that
// the house's navigation mesh gives (through the doorways), at the same speed.
#include <vector>

#include "platform/anim/animator.h"
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct enemyai : Behaviour {
    Ref<Animator> anim;
    std::vector<Ref<Transform>> waypoints;
    float patrolSpeed = 2;
    int currentWaypoint = 0;
    float chaseSpeed = 4;
    float attackDistance = 1.5f;
    float loseChaseDistance = 8;
    float attackCooldown = 1;
    float lastAttackTime = 0;
    Ref<Transform> player;
    bool isChasing = false;
    bool isPaused = false;

    void Start() override;
    void Update() override;
    void OnCollisionEnter(const Collision& collision) override;

    // Peed on: frozen for `duration` seconds, then chasing. A running pause is not extended.
    void PeedOn(float duration);
    void ShakeCamera();

    static void describe(Describe<enemyai>& d) {
        d.field("anim", &enemyai::anim)
            .field("waypoints", &enemyai::waypoints)
            .field("patrolSpeed", &enemyai::patrolSpeed)
            .field("currentWaypoint", &enemyai::currentWaypoint)
            .field("chaseSpeed", &enemyai::chaseSpeed)
            .field("attackDistance", &enemyai::attackDistance)
            .field("loseChaseDistance", &enemyai::loseChaseDistance)
            .field("attackCooldown", &enemyai::attackCooldown)
            .field("lastAttackTime", &enemyai::lastAttackTime)
            .field("player", &enemyai::player)
            .field("isChasing", &enemyai::isChasing)
            .field("isPaused", &enemyai::isPaused)
            .method("PeedOn", &enemyai::PeedOn)
            .method("ShakeCamera", &enemyai::ShakeCamera);
    }

  private:
    void Patrol();
    void Chase();
    void AttackPlayer();
    void MoveTowards(const Vector3& target, float speed);
    Routine PausePatrol(float duration);
    Vector3 NextAim(const Vector3& from, const Vector3& target);

    // The way round to `routeTarget_`: the corners still ahead, the last one the target's foot.
    std::vector<Vector3> route_;
    Vector3 routeTarget_{0, 0, 0};
    Vector3 steppedTo_{0, 0, 0};  // where the last step put the person
    bool routed_ = false;
};

}  // namespace mewo
