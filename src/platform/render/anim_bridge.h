#pragma once
// What the renderer reads from the animation module's components (animator states, the outline
// highlight, particle systems, line renderers), in the renderer's own terms. The module is written
// alongside; a build without it draws none of these.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace mewo::platform::render {

struct AnimState {
    std::string state;
    float normalizedTime = 0;
};
// The current state of an enabled Animator on the object.
std::optional<AnimState> animatorStateOf(const GameObject& obj);

struct OutlineLook {
    Color color{1, 0.85f, 0.2f, 1};
    float width = 4;  // pixels at 1080 lines
};
// The object's outline highlight when it is switched on.
std::optional<OutlineLook> outlineOf(const GameObject& obj);

enum class ParticleShape { Droplet = 0, Puff = 1, Note = 2, Flake = 3 };
struct ParticleInstance {
    Vector3 position;
    float size = 0.1f;
    Color color;
    float rotation = 0;  // radians, about the view direction
    ParticleShape shape = ParticleShape::Droplet;
    float stretch = 1;  // width over height
};
// The live particles of a shown particle system on the object.
void particlesOf(const GameObject& obj, std::vector<ParticleInstance>& out);

struct LineStrip {
    std::vector<Vector3> points;  // world space
    Color startColor{1, 1, 1, 1}, endColor{1, 1, 1, 1};
    float startWidth = 0.05f, endWidth = 0.05f;
    bool loop = false;
};
// The line of an enabled line renderer on the object.
void linesOf(const GameObject& obj, std::vector<LineStrip>& out);

}  // namespace mewo::platform::render
