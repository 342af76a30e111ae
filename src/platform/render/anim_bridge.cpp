/*
 * Turns the state of an object's components into plain structs the renderer can draw from. Each of
 * the four public functions looks up one component on the object. If it is missing or has nothing
 * to show, the optional ones return nullopt and the vector ones leave `out` as it was. Particles
 * take the longest path: the object's name picks a shape, then each particle's index and age set
 * its spin, stretch, size and tint. Walking and running also depend on a stride clock that lives
 * across calls.
 */
#include "platform/render/anim_bridge.h"

#include <cctype>
#include <cmath>

#include "platform/anim/animator.h"
#include "platform/anim/particles.h"
#include "platform/anim/visuals.h"
#include "platform/render/pose.h"

namespace mewo::platform::render {

namespace {
// The cast to unsigned char matters because std::tolower is undefined for negative values, which a
// plain char can hold.
std::string lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Particle systems carry no look of their own: the object's name says what they throw.
ParticleShape shapeFor(const GameObject& obj) {
    // Climbs from the object to the root, and the nearest name holding a known word wins. Within
    // one name the order of the tests decides, so "CashSmoke" gives Note, not Puff.
    for (const GameObject* o = &obj; o;
         o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr) {
        const std::string n = lower(o->name);
        auto has = [&](const char* w) { return n.find(w) != std::string::npos; };
        if (has("money") || has("cash") || has("bill") || has("note") || has("dollar"))
            return ParticleShape::Note;
        if (has("confetti") || has("celebrat") || has("party")) return ParticleShape::Flake;
        if (has("smoke") || has("dust") || has("steam") || has("puff") || has("muzzle") || has("cloud"))
            return ParticleShape::Puff;
        if (has("pee") || has("drop") || has("water") || has("splash") || has("stream"))
            return ParticleShape::Droplet;
    }
    return ParticleShape::Droplet;
}

// Repeatable value in 0 up to but not including 1, in steps of 1/1024. Index 0 gives exactly 0.
float hash01(std::size_t i) {
    std::size_t v = i * 2654435761u;
    v ^= v >> 13;
    return static_cast<float>(v % 1024) / 1024.0f;
}

Color confettiColour(std::size_t i) {
    static const Color palette[] = {{0.95f, 0.3f, 0.35f, 1},  {0.3f, 0.7f, 0.95f, 1},
                                    {0.98f, 0.85f, 0.2f, 1},  {0.4f, 0.85f, 0.4f, 1},
                                    {0.85f, 0.45f, 0.95f, 1}, {1.0f, 0.6f, 0.2f, 1}};
    return palette[i % 6];
}
}  // namespace

std::optional<AnimState> animatorStateOf(const GameObject& obj) {
    auto* a = obj.GetComponent<Animator>();
    if (!a || !a->isActiveAndEnabled() || !a->controller) return std::nullopt;
    AnimState s{a->currentStateName(), a->normalizedTime()};
    const Motion m = motionForState(s.state);
    if (m == Motion::Walk || m == Motion::Run) {
        // Walk and run replace the animator's own time with one worked out from position and clock
        // time. All objects share this static clock, so the object's address goes in too.
        static StrideClock strides;
        s.normalizedTime = strides.cycle(
            &obj, obj.transform().position(),
            m == Motion::Run ? StrideClock::kRunStride : StrideClock::kWalkStride, Time::time());
    }
    return s;
}

std::optional<OutlineLook> outlineOf(const GameObject& obj) {
    auto* o = obj.GetComponent<Outline>();
    if (!o || !o->highlighted()) return std::nullopt;
    return OutlineLook{o->outlineColor, o->outlineWidth};
}

void particlesOf(const GameObject& obj, std::vector<ParticleInstance>& out) {
    auto* ps = obj.GetComponent<ParticleSystem>();
    if (!ps || ps->particles().empty()) return;
    const ParticleShape shape = shapeFor(obj);
    std::size_t i = 0;
    for (const Particle& p : ps->particles()) {
        ParticleInstance q;
        q.position = p.position;
        q.size = p.size;
        q.color = p.color;
        q.shape = shape;
        const float age = p.lifetime > 0 ? 1 - p.remaining / p.lifetime : 0;
        // The seed follows the particle's place in the list, so its look holds steady between
        // frames only while its index does.
        const float seed = hash01(i);
        switch (shape) {
            case ParticleShape::Note:
                // Bank notes tumble: a 2:1 note turning as it flies.
                q.stretch = 2;
                // The seed also sets the direction of turn: 0.75 adds 2.25 radians over a
                // lifetime, 0.25 takes 2.25 away.
                q.rotation = seed * 6.283f + age * 9.0f * (seed - 0.5f);
                q.size = p.size * 0.6f;
                break;
            case ParticleShape::Flake:
                // Only nearly white flakes get a palette colour, so a tint set on the system
                // survives.
                if (p.color.r > 0.95f && p.color.g > 0.95f && p.color.b > 0.95f) q.color = confettiColour(i);
                q.rotation = seed * 6.283f + age * 12.0f;
                q.stretch = 0.6f + seed * 0.8f;
                q.size = p.size * 0.5f;
                break;
            case ParticleShape::Puff:
                // Grows from 0.6 to 2 times its size while fading out; at age 0.5 it is 1.3 times
                // the size with 0.4 of the alpha.
                q.size = p.size * (0.6f + age * 1.4f);
                q.color.a = p.color.a * (1 - age) * 0.8f;
                q.rotation = seed * 6.283f;
                break;
            case ParticleShape::Droplet:
                break;
        }
        out.push_back(q);
        ++i;
    }
}

void linesOf(const GameObject& obj, std::vector<LineStrip>& out) {
    auto* l = obj.GetComponent<LineRenderer>();
    if (!l || !l->isActiveAndEnabled() || l->positions.empty()) return;
    LineStrip s;
    s.points = l->worldPositions();
    s.startColor = l->startColor;
    s.endColor = l->endColor;
    s.startWidth = l->startWidth;
    s.endWidth = l->endWidth;
    s.loop = l->loop;
    out.push_back(std::move(s));
}

}  // namespace mewo::platform::render
