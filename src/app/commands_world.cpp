// Script commands and fields that need the world: an animator's parameters, putting the player
// somewhere, turning the view, holding the player's input actions.
#include <cmath>
#include <limits>
#include <string>

#include "app/script.h"
#include "platform/anim/animator.h"
#include "platform/core/engine_internal.h"
#include "platform/fps/controller.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"
#include "platform/ui/input.h"

namespace mewo::app {
namespace {

using namespace mewo::platform;

// The centre of what a player sees of an object: its colliders' bounds, else its position.
Vector3 centreOf(GameObject& o) {
    Vector3 lo, hi;
    bool any = false;
    // The first collider that has bounds sets the box and later ones grow it; without `any`, the
    // starting values of lo and hi would be mixed in. Boxes (0,0,0)-(1,2,1) and (1,0,0)-(3,1,1)
    // join to (0,0,0)-(3,2,1), with centre (1.5,1,0.5).
    for (Collider* c : o.GetComponentsInChildren<Collider>()) {
        Vector3 a, b;
        if (!c->worldBounds(a, b)) continue;
        lo = any ? glm::min(lo, a) : a;
        hi = any ? glm::max(hi, b) : b;
        any = true;
    }
    return any ? (lo + hi) * 0.5f : o.transform().position();
}

// The object that moves when the player moves: the one tagged "Player".
GameObject* player() {
    return FindWithTag("Player");
}

// Turns `view` (a camera, or the player's body for yaw) toward `target`.
void face(Transform& body, Transform* camera, const Vector3& target) {
    Vector3 flat = target - body.position();
    // Without the height the body only turns about the vertical and stays upright; looking up or
    // down is left to the camera.
    flat.y = 0;
    // A target straight above or below leaves almost no flat direction, and normalising a zero
    // vector gives NaN, so the body keeps its heading.
    if (glm::length(flat) > 1e-4f) body.setRotation(lookRotation(glm::normalize(flat)));
    // The camera is turned after the body, so if it hangs under the body, that turn cannot carry
    // it off the target again.
    if (camera && camera != &body) {
        const Vector3 d = target - camera->position();
        if (glm::length(d) > 1e-4f) camera->setRotation(lookRotation(glm::normalize(d)));
    }
}

// The player's controller, when it has one: moving and turning go through it so its own view
// state agrees with what the script did.
FirstPersonController* controllerOf(GameObject* player) {
    return player ? player->GetComponent<FirstPersonController>() : nullptr;
}

// Built from the action table, so the usage text lists whatever actions exist without being
// edited.
std::string keyUsage() {
    std::string names;
    for (std::size_t i = 0; i < kActionCount; ++i) {
        if (i) names += ", ";
        names += actionName(static_cast<Action>(i));
    }
    return "usage: key ACTION SECONDS (ACTION: " + names + ")";
}

std::optional<double> parseSeconds(const std::string& text) {
    // The same upper limit as --seconds on the command line; negative times are refused.
    return parseNumber(text, 0, kMaxScriptSeconds);
}

// X Y Z: three finite numbers a float can hold.
std::optional<Vector3> parsePoint(const ScriptLine& l) {
    if (l.args.size() != 3) return std::nullopt;
    constexpr double most = std::numeric_limits<float>::max();
    Vector3 p;
    for (int i = 0; i < 3; ++i) {
        // The range is checked while the value is still a double, because converting one beyond a
        // float's range is undefined.
        auto v = parseNumber(l.args[static_cast<std::size_t>(i)], -most, most);
        if (!v) return std::nullopt;
        p[i] = static_cast<float>(*v);
    }
    return p;
}

const bool registered = [] {
    // Lets scripts read an animator's parameters as if they were fields. Another kind of
    // component, or a name the animator does not know, gives nullopt.
    addFieldExtension([](Component& c, const std::string& name) -> std::optional<FieldValue> {
        auto* a = dynamic_cast<Animator*>(&c);
        FieldValue v;
        if (a && a->parameterValue(name, v)) return v;
        return std::nullopt;
    });

    addScriptCommand({"teleport",
                      [](const ScriptLine& l) -> std::optional<std::string> {
                          // One argument is taken as a selector without looking it up, since the
                          // object may exist only once the script is running. Three must parse as
                          // a point, and any other count, such as `teleport 1 2`, is refused.
                          if (l.args.size() == 1 || parsePoint(l)) return std::nullopt;
                          return "usage: teleport SELECTOR | X Y Z";
                      },
                      [](ScriptPlayer& p, const ScriptLine& l) {
                          GameObject* me = player();
                          if (!me) return p.fail(l, "there is no player (an object tagged Player)");
                          Transform& body = me->transform();
                          Vector3 spot;
                          // Set only for a selector: the player ends up facing the object, while a
                          // plain X Y Z leaves the view as it was.
                          std::optional<Vector3> look;
                          if (auto point = parsePoint(l)) {
                              spot = *point;
                          } else {
                              std::string why;
                              GameObject* o = p.select(l.args[0], &why);
                              if (!o) return p.fail(l, why);
                              const Vector3 c = centreOf(*o);
                              // The player lands 1.5 units from the object's centre, on the side
                              // it already stands. With the centre at (4,1,0) and the player at
                              // (0,0,0), away flattens to (-4,0,0) and the spot is (2.5,1,0),
                              // which the floor probe then lowers.
                              Vector3 away = body.position() - c;
                              away.y = 0;
                              // A player right above, below or at the centre has no side to keep,
                              // so the spot goes behind the object. If its forward is vertical,
                              // that flattens to nothing too and a fixed direction is used, so
                              // normalize never gets a near-zero vector.
                              if (glm::length(away) < 1e-3f) away = -o->transform().forward();
                              away.y = 0;
                              if (glm::length(away) < 1e-3f) away = Vector3(0, 0, -1);
                              spot = c + glm::normalize(away) * 1.5f;
                              look = c;
                          }
                          // Onto the floor below the spot (ignoring the player itself). The probe starts
                          // a metre up, under the ceiling of the room the spot is in.
                          RaycastHit hit;
                          const Vector3 from = spot + Vector3(0, 1, 0);
                          // This drops the player's whole layer and not just its own colliders, so
                          // a floor on that layer would not be found either.
                          const int mask = Physics::DefaultRaycastLayers & ~(1 << me->layer);
                          // With no floor within 50 units below the probe's start, the spot keeps
                          // the height it was given.
                          if (Physics::Raycast(from, Vector3(0, -1, 0), 50, mask, hit)) spot.y = hit.point.y;
                          if (auto* fpc = controllerOf(me)) {
                              // Moved first, then turned: the direction to the target depends on
                              // where the player stands.
                              fpc->teleport(spot);
                              if (look) fpc->lookAt(*look);
                              return true;
                          }
                          body.setPosition(spot);
                          // Otherwise the speed of a fall or run from before the jump would carry
                          // on at the new place.
                          if (auto* rb = me->GetComponent<Rigidbody>()) rb->setVelocity(Vector3(0));
                          if (look) {
                              Camera* cam = Camera::active();
                              face(body, cam ? &cam->transform() : nullptr, *look);
                          }
                          return true;
                      }});

    addScriptCommand({"look-at",
                      [](const ScriptLine& l) -> std::optional<std::string> {
                          if (l.args.size() != 1) return "usage: look-at SELECTOR";
                          return std::nullopt;
                      },
                      [](ScriptPlayer& p, const ScriptLine& l) {
                          std::string why;
                          GameObject* o = p.select(l.args[0], &why);
                          if (!o) return p.fail(l, why);
                          Camera* cam = Camera::active();
                          GameObject* me = player();
                          // Either one is enough to go on. Past this test, a missing player means
                          // there is a camera, which the last branch below relies on.
                          if (!cam && !me) return p.fail(l, "there is no camera or player to turn");
                          const Vector3 target = centreOf(*o);
                          // controllerOf() accepts a null player, so this needs no test of its
                          // own.
                          if (auto* fpc = controllerOf(me)) {
                              fpc->lookAt(target);
                              return true;
                          }
                          if (me)
                              face(me->transform(), cam ? &cam->transform() : nullptr, target);
                          else
                              face(cam->transform(), &cam->transform(), target);
                          return true;
                      }});

    addScriptCommand({"key",
                      [](const ScriptLine& l) -> std::optional<std::string> {
                          // All three conditions are tested here so that running the command can
                          // dereference both parsed values without checking them again.
                          if (l.args.size() != 2 || !actionByName(l.args[0]) || !parseSeconds(l.args[1]))
                              return keyUsage();
                          return std::nullopt;
                      },
                      [](ScriptPlayer&, const ScriptLine& l) {
                          Engine::get().service<InputActions>().hold(*actionByName(l.args[0]),
                                                                     *parseSeconds(l.args[1]));
                          return true;
                      }});
    return true;
}();

}  // namespace
}  // namespace mewo::app
