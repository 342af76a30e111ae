/*
 * Emits particles, moves them and tells the emitter's components what they hit. Each component
 * joins the service's list in Awake and leaves it in OnDestroy. A service step runs in two passes:
 * simulate moves every active system and records its hits, and only then are the listeners called.
 * events_ and hitOrder_ carry the hits from the first pass to the second, and each simulate
 * empties them.
 */
#include "particles.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"
#include "random.h"

namespace mewo::platform {

MEWO_SERVICE(ParticleSystems, ServiceOrder::Particles)

ParticleSystem::~ParticleSystem() {
    if (system_) system_->remove(*this);
}

void ParticleSystem::Awake() {
    system_ = &Engine::get().service<ParticleSystems>();
    system_->add(*this);
}

void ParticleSystem::OnEnable() {
    if (playOnAwake) {
        // Play returns early while playing and emitting, so dropping the flag first makes the
        // cycle start from zero even if Play has already run.
        playing_ = false;
        Play();
    }
}

void ParticleSystem::OnDisable() {
    Stop(true);
    // Disabling a system between the two passes of a step also drops its hits not yet reported.
    events_.clear();
    hitOrder_.clear();
}

void ParticleSystem::OnDestroy() {
    if (system_) system_->remove(*this);
    system_ = nullptr;
}

void ParticleSystem::Play() {
    // A running cycle is left alone, but one whose emission has ended starts again, with its live
    // particles kept.
    if (playing_ && emitting_) return;
    playing_ = emitting_ = true;
    cycleTime_ = 0;
    emitCarry_ = 0;
    burstDone_ = false;
}

void ParticleSystem::Stop(bool clear) {
    playing_ = emitting_ = false;
    if (clear) Clear();
}

void ParticleSystem::Clear() {
    particles_.clear();
}

void ParticleSystem::Emit(int n) {
    spawn(n);
}

void ParticleSystem::spawn(int n) {
    const Transform& t = transform();
    const Vector3 origin = t.position();
    const Quaternion rot = t.rotation();
    // The cone's cap spans cosines from cosMax to 1: at 0 degrees every particle goes straight
    // ahead, at 180 the cap is the whole sphere.
    const float cosMax = std::cos(glm::radians(std::clamp(coneAngle, 0.0f, 180.0f)));
    // Particles beyond maxParticles are dropped, not queued, and a zero or negative n spawns none.
    for (int i = 0; i < n && static_cast<int>(particles_.size()) < maxParticles; ++i) {
        // Uniform over the cone's cap around +z, then over the emitting disc.
        const float cosT = 1 - Random::value() * (1 - cosMax);
        const float sinT = std::sqrt(std::max(0.0f, 1 - cosT * cosT));
        const float phi = Random::Range(0.0f, 6.2831853f);
        const Vector3 dir(sinT * std::cos(phi), sinT * std::sin(phi), cosT);
        Vector3 offset(0);
        if (coneRadius > 0) {
            // The square root spreads points evenly by area: a draw of 0.25 lands at half the
            // radius, inside which lies a quarter of the disc.
            const float r = coneRadius * std::sqrt(Random::value());
            const float a = Random::Range(0.0f, 6.2831853f);
            offset = Vector3(r * std::cos(a), r * std::sin(a), 0);
        }
        Particle p;
        p.position = origin + rot * offset;
        p.velocity = rot * dir * startSpeed;
        p.color = startColor;
        p.size = startSize;
        p.lifetime = p.remaining = startLifetime;
        particles_.push_back(p);
    }
}

void ParticleSystem::simulate(float dt) {
    events_.clear();
    hitOrder_.clear();
    // The old hits are already cleared here, so a step with no time reports none; the negated test
    // also turns away NaN.
    if (!(dt > 0)) return;
    if (playing_ && emitting_) {
        cycleTime_ += dt;
        if (burstCount > 0 && !burstDone_ && cycleTime_ >= burstTime) {
            burstDone_ = true;
            spawn(burstCount);
        }
        // The fraction is carried between steps: at rate 10 and dt 0.016 each step adds 0.16, so
        // the seventh reaches 1.12, spawns one particle and keeps 0.12.
        emitCarry_ += std::max(0.0f, rateOverTime) * dt;
        const int n = static_cast<int>(std::floor(emitCarry_));
        emitCarry_ -= static_cast<float>(n);
        spawn(n);
        if (cycleTime_ >= duration) {
            if (loop && duration > 0) {
                // The overshoot stays in the next cycle: 5.01 with duration 5 becomes 0.01. The
                // test above keeps a zero duration out of fmod.
                cycleTime_ = std::fmod(cycleTime_, duration);
                burstDone_ = false;
            } else {
                emitting_ = false;
            }
        }
    }
    const Vector3 g = Physics::gravity() * gravityModifier;
    // Survivors are packed to the front in place; kept never passes i, so no unread particle is
    // overwritten.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < particles_.size(); ++i) {
        Particle p = particles_[i];
        p.remaining -= dt;
        p.velocity += g * dt;
        const Vector3 to = p.position + p.velocity * dt;
        if (collision) {
            const Vector3 path = to - p.position;
            const float len = glm::length(path);
            RaycastHit hit;
            // The ray covers just this step's path, and a particle that did not move is skipped
            // because its direction would divide by zero. This comes before the lifetime test, so
            // a particle in its last step can still hit.
            if (len > 0 && Physics::Raycast(p.position, path / len, len, collidesWith, hit)) {
                events_.push_back({hit.point, hit.normal, p.velocity, hit.collider, hit.gameObject});
                GameObject* other = hit.gameObject.get();
                if (std::none_of(hitOrder_.begin(), hitOrder_.end(),
                                 [&](const Ref<GameObject>& r) { return r.get() == other; }))
                    hitOrder_.emplace_back(other);
                continue;  // a particle that hits ends there
            }
        }
        if (p.remaining <= 0) continue;
        p.position = to;
        particles_[kept++] = p;
    }
    particles_.resize(kept);
    if (!emitting_ && particles_.empty()) playing_ = false;
}

int ParticleSystem::GetCollisionEvents(const GameObject& other,
                                       std::vector<ParticleCollisionEvent>& out) const {
    out.clear();
    for (const auto& e : events_)
        if (e.otherObject.get() == &other) out.push_back(e);
    return static_cast<int>(out.size());
}

// ---- ParticleSystems ------------------------------------------------------------------------------
ParticleSystems::~ParticleSystems() {
    // Components that outlive the service must not call remove on it from their destructors.
    for (ParticleSystem* s : systems_)
        if (s) s->system_ = nullptr;
}

void ParticleSystems::remove(ParticleSystem& s) {
    // The slot is emptied rather than erased because a listener may destroy a system while
    // particleStep is indexing the list.
    for (auto& p : systems_)
        if (p == &s) p = nullptr;
}

void ParticleSystems::particleStep(double dt) {
    // Systems added by a listener wait for the next step; indexing also survives the list
    // reallocating as it grows.
    const std::size_t n = systems_.size();
    {
        // No game code runs while particles move: one sync of the world serves every ray.
        PhysicsQueryBatch batch;
        for (std::size_t i = 0; i < n; ++i)
            if (ParticleSystem* s = systems_[i]; s && s->isActiveAndEnabled())
                s->simulate(static_cast<float>(dt));
    }
    // Then the reports: once per system and object hit, to the system's own object.
    for (std::size_t i = 0; i < n; ++i) {
        ParticleSystem* s = systems_[i];
        if (!s || s->hitOrder_.empty()) continue;
        // A copy, since a listener that disables this system clears hitOrder_ during the loop.
        const auto hits = s->hitOrder_;
        // The anchor is held here so that it can still be asked about the system after the system
        // is gone; it must be checked before s is used again.
        const std::shared_ptr<detail::Anchor> alive = s->anchor();
        for (const Ref<GameObject>& other : hits) {
            if (!alive->alive) break;  // torn down by a listener
            if (!other || other->pendingDestroy()) continue;
            GameObject& self = s->gameObject();
            if (self.pendingDestroy() || !self.activeInHierarchy()) break;
            // Listeners are gathered before any is called, as a handler may change the component
            // list; each anchor then shows whether its component still exists.
            std::vector<std::pair<Component*, std::shared_ptr<detail::Anchor>>> listeners;
            for (auto& c : self.components())
                if ((c->type().hooks & HookParticle) && c->isActiveAndEnabled())
                    listeners.emplace_back(c.get(), c->anchor());
            for (auto& [c, anchor] : listeners)
                if (anchor->alive && other)
                    guarded(*c, "OnParticleCollision", [&, comp = c] { comp->OnParticleCollision(*other); });
        }
    }
    std::erase(systems_, nullptr);
}

MEWO_REGISTER(ParticleSystem)

}  // namespace mewo::platform
