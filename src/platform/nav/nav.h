#pragma once
// The navigation mesh, baked with Recast from the colliders of objects marked navStatic, and the
// agents that walk on it through Detour's crowd.
//
// The mesh is baked when a scene has been built (and when the service is first used), from the
// solid, enabled colliders of every object that is marked navStatic and would be shown. Points
// handed to the agents are snapped onto the mesh within a search box around them; a point with no
// mesh nearby is refused, and one above or below the mesh is reached only at its foot.
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/service.h"

namespace mewo::platform {

class NavMeshAgent;
namespace nav_detail {
struct NavImpl;
}

struct NavMeshHit {
    Vector3 position{0, 0, 0};
    float distance = 0;
    bool hit = false;
};

// Sized for the people of the house: a 1 m door leaves a 0.4 m lane, stairs and door sills pass.
struct NavMeshBuildSettings {
    float agentRadius = 0.3f;
    float agentHeight = 1.8f;
    float agentClimb = 0.35f;
    float agentSlope = 45;  // degrees
    float cellSize = 0.1f;
    float cellHeight = 0.05f;
    // Half size of the box searched when a point is snapped onto the mesh.
    Vector3 searchExtents{2, 4, 2};
};

class Navigation : public Service {
  public:
    Navigation();
    ~Navigation() override;

    NavMeshBuildSettings settings;

    // Rebuilds the mesh from the navStatic objects now; agents are put back where they stand.
    void bake();
    bool hasMesh() const;
    int polygonCount() const;
    int triangleCount() const;  // of the source geometry of the last bake

    void navigationStep(double dt) override;
    void sceneSwitched() override;

    // Whether the scene has a navigation mesh at all (a bare room has none).
    static bool HasMesh();
    // The nearest point of the mesh within maxDistance of `source`.
    static bool SamplePosition(const Vector3& source, NavMeshHit& hit, float maxDistance);
    // The corners of the path between two points (both snapped onto the mesh), start and end
    // included; false when there is none.
    static bool CalculatePath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners);

    nav_detail::NavImpl& impl() { return *impl_; }

  private:
    std::unique_ptr<nav_detail::NavImpl> impl_;
};

class NavMeshAgent : public Behaviour {
  public:
    float speed = 3.5f;
    float angularSpeed = 120;  // degrees per second
    float acceleration = 8;
    float stoppingDistance = 0;
    float radius = 0.5f;
    float height = 2;
    bool updateRotation = true;

    ~NavMeshAgent() override;

    // Walks to the point of the mesh nearest `target`. False (and the old path kept) when the agent
    // is not on the mesh or there is no mesh near the target. Never clears isStopped.
    bool SetDestination(const Vector3& target);
    Vector3 destination() const { return destination_; }
    bool isStopped() const { return stopped_; }
    // Stopping zeroes the velocity at once; resuming walks on to the destination.
    void setIsStopped(bool stopped);
    Vector3 velocity() const;
    // From SetDestination until the next navigation step.
    bool pathPending() const { return pending_; }
    // Along the path; infinity while the path is pending, 0 without a destination.
    float remainingDistance() const;
    bool hasPath() const { return hasDestination_ && !arrived_; }
    bool isOnNavMesh() const { return index_ >= 0; }
    // Puts the agent at the mesh point nearest `position` and drops its path.
    bool Warp(const Vector3& position);
    void ResetPath();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static void describe(Describe<NavMeshAgent>& d) {
        d.field("speed", &NavMeshAgent::speed)
            .field("angularSpeed", &NavMeshAgent::angularSpeed)
            .field("acceleration", &NavMeshAgent::acceleration)
            .field("stoppingDistance", &NavMeshAgent::stoppingDistance)
            .field("radius", &NavMeshAgent::radius)
            .field("height", &NavMeshAgent::height)
            .field("updateRotation", &NavMeshAgent::updateRotation)
            .property("isStopped", &NavMeshAgent::isStopped)
            .property("velocity", &NavMeshAgent::velocity)
            .property("pathPending", &NavMeshAgent::pathPending)
            .property("remainingDistance", &NavMeshAgent::remainingDistance)
            .property("destination", &NavMeshAgent::destination);
    }

  private:
    friend struct nav_detail::NavImpl;
    Navigation* nav_ = nullptr;
    int index_ = -1;  // in the crowd; -1 while off the mesh
    bool stopped_ = false;
    bool pending_ = false;
    bool hasDestination_ = false;
    bool arrived_ = false;
    bool warnedOffMesh_ = false;
    Vector3 destination_{0, 0, 0};
    std::uint64_t version_ = ~0ull;  // transform version after the agent's own write
    // Parameters the crowd has.
    float builtSpeed_ = -1, builtAcceleration_ = -1, builtRadius_ = -1, builtHeight_ = -1;
    mutable std::int64_t remainingFrame_ = -1;  // navigation step the cached distance is from
    mutable float remaining_ = 0;
};

}  // namespace mewo::platform
