#pragma once
// A small room for the first-person controller: a floor, a wall, a low step, a box too high to
// step onto, a gentle and a steep ramp, a low ceiling and a trigger, each in its own lane so a cat
// walking forward (+Z) from the lane's start meets only that one.
#include <gtest/gtest.h>

#include <string>

#include "platform/audio/audio.h"
#include "platform/core/engine_internal.h"
#include "platform/fps/controller.h"
#include "platform/ui/input.h"

namespace mewo::testing {

using namespace mewo::platform;

// Lane starts (x); the cat starts at z = 0 facing +Z.
inline constexpr float kWallLane = 0;      // a wall whose face is at z = 4.9
inline constexpr float kStepLane = -4;     // a 0.1 step from z = 2 to z = 4
inline constexpr float kBoxLane = 4;       // a 0.5 box whose face is at z = 1.5
inline constexpr float kGentleLane = -8;   // a 15 degree ramp rising from z = 1
inline constexpr float kSteepLane = 8;     // a 60 degree ramp rising from z = 1
inline constexpr float kCeilingLane = 12;  // a ceiling 0.4 above the floor from z = 2 to z = 4

// Records what enters and leaves its trigger.
struct TriggerProbe : Behaviour {
    std::vector<std::string> events;
    void OnTriggerEnter(Collider& other) override { events.push_back("enter:" + other.gameObject().tag); }
    void OnTriggerExit(Collider& other) override { events.push_back("exit:" + other.gameObject().tag); }
};

class FpsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        Engine::reset();
        auto step = std::make_shared<AudioClip>();
        step->name = "fps_step";
        Assets::add<AudioClip>("fps_step", step);
    }
    void TearDown() override { Engine::reset(); }

    // The cat as the house has it: tagged Player on layer 8, a kinematic capsule for triggers, the
    // head 0.35 up. `controller` is the controller's component type and extra fields.
    static std::string cat(float x, float y, float z, const std::string& controller = "FirstPersonController",
                           const std::string& fields = "") {
        return R"({"id": "cat", "name": "Cat", "tag": "Player", "layer": 8,
          "transform": {"position": [)" +
               std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + R"(]},
          "components": [{"type": ")" +
               controller + R"(", "cameraTransform": "#head", "footstepSound": "#steps/AudioSource")" +
               fields + R"(},
            {"type": "Rigidbody", "isKinematic": true}, {"type": "CapsuleCollider"}],
          "children": [{"id": "head", "name": "Head", "transform": {"position": [0, 0.35, 0]}},
                       {"id": "steps", "name": "Steps", "components": [{"type": "AudioSource", "clip": "@fps_step"}]}]})";
    }

    static std::string room(const std::string& extra) {
        return R"({"name": "FpsRoom", "objects": [
          {"id": "floor", "name": "Floor", "transform": {"position": [0, -0.5, 0]},
           "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
          {"id": "wall", "name": "Wall", "transform": {"position": [0, 1, 5]},
           "components": [{"type": "BoxCollider", "size": [2, 2, 0.2]}]},
          {"id": "step", "name": "Step", "transform": {"position": [-4, 0.05, 3]},
           "components": [{"type": "BoxCollider", "size": [2, 0.1, 2]}]},
          {"id": "box", "name": "Box", "transform": {"position": [4, 0.25, 2]},
           "components": [{"type": "BoxCollider", "size": [2, 0.5, 1]}]},
          {"id": "gentle", "name": "GentleRamp", "transform": {"position": [-8, 0.7007, 4.0], "rotation": [-15, 0, 0]},
           "components": [{"type": "BoxCollider", "size": [2, 0.2, 6]}]},
          {"id": "steep", "name": "SteepRamp", "transform": {"position": [8, 1.532, 2.0], "rotation": [-60, 0, 0]},
           "components": [{"type": "BoxCollider", "size": [2, 0.2, 4]}]},
          {"id": "ceiling", "name": "Ceiling", "transform": {"position": [12, 0.6, 3]},
           "components": [{"type": "BoxCollider", "size": [2, 0.4, 2]}]},
          {"id": "zone", "name": "Zone", "transform": {"position": [0, 0.6, -3]},
           "components": [{"type": "BoxCollider", "size": [1, 1, 1], "isTrigger": true}, {"type": "TriggerProbe"}]},
          )" + extra +
               "]}";
    }

    static void load(const std::string& catJson) {
        Engine::get().loadSceneFromText(room(catJson), "fps_room.json");
    }

    static void frames(int n) {
        for (int i = 0; i < n; ++i) Engine::get().frameFixed(1.0 / 60);
    }
    static void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
    static void hold(Action a, double s) { Engine::get().service<InputActions>().hold(a, s); }

    static GameObject& object(const std::string& id) {
        GameObject* o = Engine::get().findById(id);
        if (!o) throw std::runtime_error("no object #" + id);
        return *o;
    }
    static FirstPersonController& controller() {
        return *object("cat").GetComponent<FirstPersonController>();
    }
    static Vector3 feet() { return object("cat").transform().position(); }
    static Transform& head() { return object("head").transform(); }
    static int errors() {
        int n = 0;
        for (auto& l : Log::lines()) n += l.level == LogLevel::Error;
        return n;
    }
    static std::string errorLines() {
        std::string out;
        for (auto& l : Log::lines())
            if (l.level == LogLevel::Error) out += l.text + "\n";
        return out;
    }
};

}  // namespace mewo::testing
