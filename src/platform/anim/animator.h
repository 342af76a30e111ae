#pragma once
// Animation controllers (assets/controllers.json) and the Animator that runs one on an object.
//
// The file is one object of named controllers:
//
//   "Varo": {
//     "parameters": {"isWalking": "bool", "hurt": {"type": "bool", "default": false},
//                    "speed": {"type": "float", "default": 1}, "isPeed": "trigger"},
//     "defaultState": "Idle",
//     "states": {
//       "Idle":   {"length": 2, "loop": true},
//       "Attack": {"length": 1.2, "loop": true, "speed": 1,
//                  "events": [{"time": 0.3, "method": "Varo_Attack_On"},
//                             {"time": 0.8, "method": "Shout", "arg": "hey"}]}
//     },
//     "transitions": [
//       {"from": "any", "to": "Attack", "when": {"isAttacking": true}},
//       {"from": "Idle", "to": "Walk", "when": {"isWalking": true, "speed": [">", 0.1]}},
//       {"from": "Hit", "to": "Idle", "exitTime": 1}
//     ]
//   }
//
// Lengths and event times are seconds of the clip; exitTime is normalised (1 = the clip's end).
// A condition on a bool or trigger is true or false (a trigger only true); on a float ">" or "<"
// a threshold; on an int also "==" or "!=". A transition needs conditions, an exit time or both.
//
// Each frame an animator advances its state by the scaled frame time, fires the events of that
// state whose times it passed (a looping state fires them on every pass, one at the clip's end
// included), then takes the first transition that holds: any-state transitions first, in file
// order, then the current state's. An any-state transition never re-enters the current state; a
// trigger stays set until a transition that tests it is taken; leaving a state skips its later
// events.
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/service.h"

namespace mewo::platform {

struct AnimatorController {
    enum class ParameterType { Bool, Trigger, Float, Int };
    struct Parameter {
        std::string name;
        ParameterType type = ParameterType::Bool;
        float defaultValue = 0;  // bools and triggers as 0 / 1
    };
    struct Event {
        float time = 0;
        std::string method;
        Arg arg;  // monostate when the event names no argument
    };
    struct State {
        std::string name;
        float length = 1;
        bool loop = false;
        float speed = 1;
        std::vector<Event> events;  // by time
    };
    struct Condition {
        enum class Op { True, False, Greater, Less, Equal, NotEqual };
        int parameter = 0;
        Op op = Op::True;
        float threshold = 0;
    };
    struct Transition {
        int from = -1;  // -1: any state
        int to = 0;
        std::vector<Condition> conditions;
        bool hasExitTime = false;
        float exitTime = 0;
    };

    std::string name;
    std::vector<Parameter> parameters;
    std::vector<State> states;
    std::vector<Transition> transitions;
    int defaultState = 0;

    int findParameter(std::string_view n) const;
    int findState(std::string_view n) const;

    // Throws std::runtime_error naming `where` and the controller on a malformed description.
    static std::shared_ptr<AnimatorController> fromJson(const Json& j, const std::string& name,
                                                        const std::string& where);
};

// Reads every controller of the file into the assets ("@name"); throws naming the file.
void loadControllers(const std::filesystem::path& file);
void loadControllersFromText(const std::string& text, const std::string& label);

class AnimationSystem;

class Animator : public Behaviour {
  public:
    Asset<AnimatorController> controller;
    float speed = 1;

    ~Animator() override;

    const Asset<AnimatorController>& runtimeAnimatorController() const { return controller; }
    // A new controller starts from its own default state and parameter defaults.
    void setRuntimeAnimatorController(const Asset<AnimatorController>& c);

    // A parameter that does not exist (or is of another kind) writes one warning per name.
    void SetBool(const std::string& name, bool value);
    bool GetBool(const std::string& name) const;
    void SetTrigger(const std::string& name);
    void ResetTrigger(const std::string& name);
    void SetFloat(const std::string& name, float value);
    float GetFloat(const std::string& name) const;
    void SetInteger(const std::string& name, int value);
    int GetInteger(const std::string& name) const;
    bool HasParameter(const std::string& name) const;
    // The parameter's value for scripts and tests: false when there is none.
    bool parameterValue(const std::string& name, FieldValue& out) const;

    // What the renderer poses from.
    std::string currentStateName() const;
    bool IsInState(const std::string& state) const { return currentStateName() == state; }
    float stateTime() const { return time_; }  // seconds into the current state
    // Time in the state over the clip's length (grows past 1 as a clip loops or holds).
    float normalizedTime() const;
    // Jumps to a state from its start.
    void Play(const std::string& state);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static void describe(Describe<Animator>& d) {
        d.field("controller", &Animator::controller)
            .field("speed", &Animator::speed)
            .property("currentState", &Animator::currentStateName)
            .property("normalizedTime", &Animator::normalizedTime);
    }

  private:
    friend class AnimationSystem;
    void bind() const;  // (re)starts from the controller's defaults when it changed
    void advance(float dt);
    void enter(int state);
    void fire(const AnimatorController::Event& e);
    int parameter(const std::string& name, AnimatorController::ParameterType type, bool warn) const;

    AnimationSystem* system_ = nullptr;
    mutable std::shared_ptr<const AnimatorController> bound_;
    mutable std::vector<float> values_;
    mutable int state_ = -1;
    mutable float time_ = 0;
    mutable bool fresh_ = true;     // just entered: events at time 0 still due
    std::uint64_t generation_ = 0;  // bumps on every state change or controller swap
    bool wasDisabled_ = false;
    mutable std::set<std::string> warned_;
};

// Advances every shown, enabled animator in frame step 8.
class AnimationSystem : public Service {
  public:
    ~AnimationSystem() override;
    void animationStep(double dt) override;
    void add(Animator& a) { animators_.push_back(&a); }
    void remove(Animator& a);

  private:
    std::vector<Animator*> animators_;
};

}  // namespace mewo::platform
