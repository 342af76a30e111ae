#include "controller.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine_internal.h"
#include "platform/ui/input.h"
#include "platform/ui/settings.h"

namespace mewo::platform {

namespace {

constexpr Vector3 kUp{0, 1, 0};
constexpr Vector3 kDown{0, -1, 0};
constexpr float kTiny = 1e-6f;

float wrapDegrees(float a) {
    a = std::fmod(a, 360.0f);
    if (a < 0) a += 360.0f;
    return a >= 360.0f ? 0.0f : a;
}

float yawOf(const Quaternion& q) {
    const Vector3 f = q * Vector3(0, 0, 1);
    if (f.x * f.x + f.z * f.z < kTiny) return 0;
    return glm::degrees(std::atan2(f.x, f.z));
}

float pitchOf(const Quaternion& q) {
    const Vector3 f = q * Vector3(0, 0, 1);
    return glm::degrees(std::asin(std::clamp(-f.y, -1.0f, 1.0f)));
}

bool sameRotation(const Quaternion& a, const Quaternion& b) {
    return std::abs(glm::dot(a, b)) > 0.999999f;
}

Vector3 flat(Vector3 v) {
    v.y = 0;
    return v;
}

}  // namespace

float FirstPersonController::currentHeight() const {
    const float low = std::min(crouchHeight, height);
    return height + (low - height) * crouch_;
}

void FirstPersonController::Awake() {
    yaw_ = wrapDegrees(yawOf(transform().rotation()));
    if (cameraTransform) {
        pitch_ = std::clamp(pitchOf(cameraTransform->localRotation()), -maxPitch, maxPitch);
    }
    fitCollider();
    applyLook();
}

int FirstPersonController::sweepMask() const {
    const int own = gameObject().layer;
    auto bits = static_cast<std::uint32_t>(collisionMask);
    if (own >= 0 && own < 32) {
        bits &= ~(1u << own);
        for (int l = 0; l < 32; ++l)
            if (Physics::GetIgnoreLayerCollision(own, l)) bits &= ~(1u << l);
    }
    return static_cast<int>(bits);
}

void FirstPersonController::capsuleAt(const Vector3& feet, float h, Vector3& p1, Vector3& p2,
                                      float& r) const {
    r = std::max(0.01f, std::min(radius, h * 0.5f));
    p1 = feet + Vector3(0, r, 0);
    p2 = feet + Vector3(0, std::max(r, h - r), 0);
}

FirstPersonController::Sweep FirstPersonController::sweep(const Vector3& feet, const Vector3& dir,
                                                          float dist) const {
    Sweep s;
    if (!(dist > 0)) return s;
    Vector3 p1, p2;
    float r;
    capsuleAt(feet, currentHeight(), p1, p2, r);
    if (Physics::CapsuleCast(p1, p2, r, dir, dist + skinWidth, mask_, s.info, &gameObject())) {
        s.hit = true;
        s.travel = std::clamp(s.info.distance - skinWidth, 0.0f, dist);
    } else {
        s.travel = dist;
    }
    return s;
}

bool FirstPersonController::walkable(const Vector3& normal) const {
    return normal.y >= std::cos(glm::radians(std::clamp(slopeLimit, 0.0f, 90.0f))) - 1e-4f;
}

// The step sounds like the floor under it: the clip of the floor's FootstepSurface, else the
// source's own.
void FirstPersonController::playFootstep(const Vector3& feet) {
    AudioSource& source = *footstepSound;
    if (!defaultStep_) defaultStep_ = source.clip;
    RaycastHit floor;
    const FootstepSurface* surface = nullptr;
    if (Physics::Raycast(feet + kUp * 0.1f, kDown, 0.4f, mask_, floor))
        surface = floor.collider->gameObject().GetComponent<FootstepSurface>();
    source.clip = surface && surface->clip ? surface->clip : defaultStep_;
    source.Play();
}

bool FirstPersonController::standable(const RaycastHit& hit, const Vector3& feet) const {
    if (walkable(hit.normal)) return true;
    // On an edge the contact normal leans however far the capsule hangs over it; what counts is
    // the surface just beyond the edge.
    Vector3 away = flat(hit.point - feet);
    const float len = glm::length(away);
    if (len < 1e-4f) return false;
    away /= len;
    RaycastHit below;
    const Vector3 from = hit.point + kUp * 0.02f + away * 0.02f;
    return Physics::Raycast(from, kDown, 0.05f, mask_, below) && walkable(below.normal);
}

FirstPersonController::Ground FirstPersonController::probeGround(const Vector3& feet, float reach) const {
    Ground g;
    const Sweep s = sweep(feet, kDown, reach);
    if (!s.hit) return g;
    const Vector3 at = feet + kDown * s.travel;
    if (!standable(s.info, at)) return g;
    g.found = true;
    g.distance = s.travel;
    g.normal = s.info.normal;
    return g;
}

void FirstPersonController::pushOut(Vector3& feet) const {
    for (int i = 0; i < 3; ++i) {
        Vector3 p1, p2;
        float r;
        capsuleAt(feet, currentHeight(), p1, p2, r);
        bool moved = false;
        for (const OverlapHit& o : Physics::OverlapCapsule(p1, p2, r, mask_, &gameObject())) {
            if (o.depth <= 1e-4f) continue;
            // Swept, so being squeezed out of one thing never pushes the cat through another.
            const Sweep s = sweep(feet, o.normal, o.depth + skinWidth * 0.5f);
            feet += o.normal * s.travel;
            moved = moved || s.travel > 1e-5f;
        }
        if (!moved) return;
    }
}

// Collide and slide: walkable surfaces are climbed along their plane, anything steeper stops the
// part of the move that goes into it and lets the rest run along it.
Vector3 FirstPersonController::slide(Vector3 feet, const Vector3& delta) const {
    Vector3 rest = delta;
    for (int i = 0; i < 4; ++i) {
        const float len = glm::length(rest);
        if (len < kTiny) break;
        const Vector3 dir = rest / len;
        const Sweep s = sweep(feet, dir, len);
        feet += dir * s.travel;
        if (!s.hit) break;
        rest = dir * (len - s.travel);
        Vector3 n = s.info.normal;
        if (!walkable(n)) {
            n = flat(n);
            const float nl = glm::length(n);
            if (nl < 1e-4f) break;
            n /= nl;
        }
        rest -= n * glm::dot(rest, n);
        // Wedged into a corner: what is left would go back the way it came.
        if (glm::dot(rest, delta) <= 0) break;
    }
    return feet;
}

// On the ground: along the floor, and where that is blocked, also stepping up, across and down
// (low steps, slopes under a low ceiling), keeping whichever gets further. Either way the feet are
// snapped back onto the ground below, down steps and slopes.
Vector3 FirstPersonController::moveGrounded(const Vector3& feet, const Vector3& delta) {
    const float snap = stepOffset + skinWidth;
    const float wanted = glm::length(delta);
    Vector3 best = slide(feet, delta);
    Ground ground = probeGround(best, snap);
    float progress = glm::length(flat(best - feet));
    if (wanted > kTiny && progress < wanted - 1e-4f && stepOffset > 0) {
        const float up = sweep(feet, kUp, stepOffset).travel;
        const Vector3 p = slide(feet + kUp * up, delta);
        const Ground g = probeGround(p, up + snap);
        const float stepped = glm::length(flat(p - feet));
        if (g.found && (p.y - g.distance) - feet.y <= stepOffset + 1e-3f && stepped > progress + 1e-5f) {
            best = p;
            ground = g;
            progress = stepped;
        }
    }
    grounded_ = ground.found;
    if (ground.found) best.y -= ground.distance;
    return best;
}

void FirstPersonController::moveVertical(Vector3& feet, float dy) {
    if (dy > 0) {
        const Sweep s = sweep(feet, kUp, dy);
        feet += kUp * s.travel;
        if (s.hit) verticalSpeed_ = std::min(verticalSpeed_, 0.0f);  // head against the ceiling
        return;
    }
    Vector3 rest(0, dy, 0);
    for (int i = 0; i < 4; ++i) {
        const float len = glm::length(rest);
        if (len < kTiny) break;
        const Vector3 dir = rest / len;
        const Sweep s = sweep(feet, dir, len);
        feet += dir * s.travel;
        if (!s.hit) break;
        if (standable(s.info, feet)) {
            grounded_ = true;
            verticalSpeed_ = 0;
            break;
        }
        // Too steep to stand on: slide down along it.
        rest = dir * (len - s.travel);
        rest -= s.info.normal * glm::dot(rest, s.info.normal);
    }
}

void FirstPersonController::fitCollider() {
    auto* c = GetComponent<CapsuleCollider>();
    if (!c) return;
    const float h = currentHeight();
    c->direction = 1;
    c->radius = std::min(radius, h * 0.5f);
    c->height = h;
    c->center = Vector3(0, h * 0.5f, 0);
}

void FirstPersonController::applyLook() {
    transform().setRotation(eulerToQuat(Vector3(0, yaw_, 0)));
    appliedBody_ = transform().rotation();
    if (cameraTransform) {
        cameraTransform->setLocalRotation(eulerToQuat(Vector3(pitch_, 0, 0)));
        appliedHead_ = cameraTransform->localRotation();
    }
    applied_ = true;
}

// Other code may have turned the body or the head since the last frame (a cut to a new view);
// carry on from there instead of snapping back.
void FirstPersonController::syncFromTransforms() {
    if (!applied_) return;
    if (!sameRotation(transform().rotation(), appliedBody_))
        yaw_ = wrapDegrees(yawOf(transform().rotation()));
    if (cameraTransform && !sameRotation(cameraTransform->localRotation(), appliedHead_))
        pitch_ = std::clamp(pitchOf(cameraTransform->localRotation()), -maxPitch, maxPitch);
}

void FirstPersonController::setLook(float yawDeg, float pitchDeg) {
    yaw_ = wrapDegrees(yawDeg);
    pitch_ = std::clamp(pitchDeg, -maxPitch, maxPitch);
    applyLook();
}

void FirstPersonController::lookAt(const Vector3& worldPoint) {
    const Vector3 eye = cameraTransform ? cameraTransform->position()
                                        : transform().position() + kUp * (currentHeight() * 0.8f);
    const Vector3 d = worldPoint - eye;
    const float across = glm::length(flat(d));
    if (glm::length(d) < 1e-5f) return;
    const float newYaw = across > 1e-5f ? glm::degrees(std::atan2(d.x, d.z)) : yaw_;
    setLook(newYaw, glm::degrees(std::atan2(-d.y, across)));
}

void FirstPersonController::teleport(const Vector3& position) {
    transform().setPosition(position);
    verticalSpeed_ = 0;
    velocity_ = Vector3(0);
    stepTravel_ = 0;
    mask_ = sweepMask();
    grounded_ = probeGround(position, skinWidth * 2 + 0.01f).found;
}

void FirstPersonController::Update() {
    auto& input = Engine::get().service<InputActions>();
    mask_ = sweepMask();

    // Looking answers the hand at its own pace, also when the game's time runs slow.
    syncFromTransforms();
    // The player's sensitivity and inversion apply to every look input alike.
    Vector2 look =
        input.look(Time::unscaledDeltaTime()) * lookSensitivity * settings::read(settings::kMouseSensitivity);
    if (settings::read(settings::kInvertLook) == 1) look.y = -look.y;
    yaw_ = wrapDegrees(yaw_ + look.x);
    pitch_ = std::clamp(pitch_ + look.y, -maxPitch, maxPitch);
    applyLook();

    const bool jumpHeld = input.jump();
    const bool jumpPressed = jumpHeld && !jumpWas_;
    jumpWas_ = jumpHeld;

    const auto dt = static_cast<float>(Time::deltaTime());
    if (!(dt > 0)) {
        velocity_ = Vector3(0);
        return;
    }

    // Every query below leaves the cat itself out, and nothing else moves until it is done: one
    // bringing-up-to-date of the physics world serves them all.
    PhysicsQueryBatch batch;
    const Vector3 start = transform().position();
    Vector3 feet = start;

    // Crouching: down while asked, up again only where there is room.
    const float range = height - std::min(crouchHeight, height);
    if (range > 1e-4f) {
        const float target = input.crouch() ? 1.0f : 0.0f;
        const float stepAmount = crouchTransitionSpeed > 0 ? crouchTransitionSpeed * dt / range : 1.0f;
        float next = crouch_;
        if (target > crouch_) next = std::min(target, crouch_ + stepAmount);
        if (target < crouch_) {
            next = std::max(target, crouch_ - stepAmount);
            // The taller capsule must not poke into a ceiling.
            if (sweep(feet, kUp, (crouch_ - next) * range).hit) next = crouch_;
        }
        if (next != crouch_) {
            crouch_ = next;
            fitCollider();
        }
    }
    // The head goes down with the capsule; moved by the change only, so whatever else moves the
    // camera (a shake) keeps its part.
    if (cameraTransform) {
        const float offset = currentHeight() - height;
        if (offset != headOffset_) {
            Vector3 p = cameraTransform->localPosition();
            p.y += offset - headOffset_;
            cameraTransform->setLocalPosition(p);
            headOffset_ = offset;
        }
    }

    pushOut(feet);

    Vector2 move = input.move();
    if (glm::length(move) > 1) move = glm::normalize(move);
    const Quaternion body = eulerToQuat(Vector3(0, yaw_, 0));
    const float speed = walkSpeed * (1 + (crouchSpeedFactor - 1) * crouch_);
    const Vector3 delta = (body * Vector3(1, 0, 0) * move.x + body * Vector3(0, 0, 1) * move.y) * speed * dt;

    if (grounded_ && jumpPressed && jumpHeight > 0 && gravity > 0) {
        verticalSpeed_ = std::sqrt(2 * gravity * jumpHeight);
        grounded_ = false;
    }

    const bool wasGrounded = grounded_;
    if (grounded_) {
        feet = moveGrounded(feet, delta);
        if (grounded_) verticalSpeed_ = 0;
    } else {
        feet = slide(feet, delta);
    }
    if (!grounded_) {
        // The average of the speeds before and after keeps the jump's height exact.
        const float before = verticalSpeed_;
        verticalSpeed_ -= gravity * dt;
        moveVertical(feet, (before + verticalSpeed_) * 0.5f * dt);
    }

    if (wasGrounded && grounded_ && footstepDistance > 0) {
        stepTravel_ += glm::length(flat(feet - start));
        if (stepTravel_ >= footstepDistance) {
            stepTravel_ = std::fmod(stepTravel_, footstepDistance);
            if (footstepSound) playFootstep(feet);
        }
    }

    velocity_ = (feet - start) / dt;
    transform().setPosition(feet);
}

MEWO_REGISTER(FirstPersonController)

}  // namespace mewo::platform
