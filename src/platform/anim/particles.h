#pragma once
// Particle systems: emission in a cone along the object's forward axis (+z), motion under gravity in
// world space, and world collisions found by ray-casting each particle's path through the physics
// world. A particle that hits something ends there and leaves a collision event; after the frame's
// particle step the system's object hears OnParticleCollision once per object hit.
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/service.h"

namespace mewo::platform {

class Collider;
class ParticleSystems;

struct Particle {
    Vector3 position{0, 0, 0};  // world
    Vector3 velocity{0, 0, 0};
    Color color;
    float size = 1;
    float lifetime = 1;   // at birth
    float remaining = 1;  // seconds left
};

struct ParticleCollisionEvent {
    Vector3 intersection{0, 0, 0};
    Vector3 normal{0, 0, 0};
    Vector3 velocity{0, 0, 0};  // the particle's, as it hit
    Ref<Collider> colliderComponent;
    Ref<GameObject> otherObject;  // the hit collider's body's object, else the collider's
};

class ParticleSystem : public Component {
  public:
    float duration = 5;  // one emission cycle
    bool loop = true;
    bool playOnAwake = true;  // and each time the object is shown
    float startLifetime = 5;
    float startSpeed = 5;
    float startSize = 1;
    Color startColor;
    float gravityModifier = 0;
    int maxParticles = 1000;
    float rateOverTime = 10;  // particles per second
    int burstCount = 0;       // emitted at burstTime of every cycle
    float burstTime = 0;
    float coneAngle = 25;  // degrees off the forward axis
    float coneRadius = 0;  // of the emitting disc
    bool collision = false;
    int collidesWith = -1;  // layer mask

    ~ParticleSystem() override;

    void Play();
    // Ends emission; live particles fly on unless `clear`.
    void Stop(bool clear = false);
    void Clear();
    // Emits n particles at once, playing or not.
    void Emit(int n);
    // From Play until emission has ended and the last particle is gone (or Stop).
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    // This frame's collision events against `other`, into `out` (cleared first); their number.
    int GetCollisionEvents(const GameObject& other, std::vector<ParticleCollisionEvent>& out) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static void describe(Describe<ParticleSystem>& d) {
        d.field("duration", &ParticleSystem::duration)
            .field("loop", &ParticleSystem::loop)
            .field("playOnAwake", &ParticleSystem::playOnAwake)
            .field("startLifetime", &ParticleSystem::startLifetime)
            .field("startSpeed", &ParticleSystem::startSpeed)
            .field("startSize", &ParticleSystem::startSize)
            .field("startColor", &ParticleSystem::startColor)
            .field("gravityModifier", &ParticleSystem::gravityModifier)
            .field("maxParticles", &ParticleSystem::maxParticles)
            .field("rateOverTime", &ParticleSystem::rateOverTime)
            .field("burstCount", &ParticleSystem::burstCount)
            .field("burstTime", &ParticleSystem::burstTime)
            .field("coneAngle", &ParticleSystem::coneAngle)
            .field("coneRadius", &ParticleSystem::coneRadius)
            .field("collision", &ParticleSystem::collision)
            .field("collidesWith", &ParticleSystem::collidesWith)
            .property("isPlaying", &ParticleSystem::isPlaying)
            .property("particleCount", &ParticleSystem::particleCount);
    }

  private:
    friend class ParticleSystems;
    void simulate(float dt);
    void spawn(int n);

    ParticleSystems* system_ = nullptr;
    std::vector<Particle> particles_;
    std::vector<ParticleCollisionEvent> events_;  // this frame's
    std::vector<Ref<GameObject>> hitOrder_;       // objects hit this frame, first hit first
    bool playing_ = false;
    bool emitting_ = false;
    float cycleTime_ = 0;
    float emitCarry_ = 0;
    bool burstDone_ = false;
};

// Moves every shown system in frame step 9, then reports their collisions.
class ParticleSystems : public Service {
  public:
    ~ParticleSystems() override;
    void particleStep(double dt) override;
    void add(ParticleSystem& s) { systems_.push_back(&s); }
    void remove(ParticleSystem& s);

  private:
    std::vector<ParticleSystem*> systems_;
};

}  // namespace mewo::platform
