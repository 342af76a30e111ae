/*
 * Runs animation state machines read from JSON. Loading checks each controller and turns names
 * into indices, so the running code can index states and parameters directly. Each frame the
 * system advances the active animators: time moves on, the events passed are sent to the object's
 * components, and then at most one transition is taken. A changed controller is picked up lazily
 * by bind, which the accessors call first, and a generation counter lets a running step notice
 * that an event handler changed the state under it.
 */
#include "animator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/engine_internal.h"

namespace mewo::platform {

MEWO_SERVICE(AnimationSystem, ServiceOrder::Animation)

using P = AnimatorController::ParameterType;
using Op = AnimatorController::Condition::Op;

// ---- the controller asset ------------------------------------------------------------------------
int AnimatorController::findParameter(std::string_view n) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n) return static_cast<int>(i);
    return -1;
}

int AnimatorController::findState(std::string_view n) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}

namespace {
std::string_view kindName(P t) {
    switch (t) {
        case P::Bool:
            return "bool";
        case P::Trigger:
            return "trigger";
        case P::Float:
            return "float";
        case P::Int:
            return "int";
    }
    return "bool";
}
}  // namespace

// Reads parameters first, then states, then the default state and transitions, because the later
// parts are resolved to indices into the earlier ones. A failed check throws with the source and
// controller name, and unknown fields are refused rather than ignored.
std::shared_ptr<AnimatorController> AnimatorController::fromJson(const Json& j, const std::string& name,
                                                                 const std::string& where) {
    auto fail = [&](const std::string& what) -> void {
        throw std::runtime_error(fmt::format("{}: controller \"{}\": {}", where, name, what));
    };
    if (!j.is_object()) fail("expected an object");
    for (auto& [k, v] : j.items())
        if (k != "parameters" && k != "defaultState" && k != "states" && k != "transitions")
            fail("unknown field \"" + k + "\"");
    auto c = std::make_shared<AnimatorController>();
    c->name = name;

    if (j.contains("parameters")) {
        if (!j["parameters"].is_object()) fail("\"parameters\" must be an object of name: type");
        for (auto& [pname, pv] : j["parameters"].items()) {
            Parameter p;
            p.name = pname;
            std::string type;
            const Json* def = nullptr;
            if (pv.is_string()) {
                type = pv.get<std::string>();
            } else if (pv.is_object() && pv.contains("type") && pv["type"].is_string()) {
                type = pv["type"].get<std::string>();
                for (auto& [k, v] : pv.items())
                    if (k != "type" && k != "default")
                        fail("parameter \"" + pname + "\": unknown field \"" + k + "\"");
                if (pv.contains("default")) def = &pv["default"];
            } else {
                fail("parameter \"" + pname + "\": expected a type or {\"type\", \"default\"}");
            }
            if (type == "bool")
                p.type = P::Bool;
            else if (type == "trigger")
                p.type = P::Trigger;
            else if (type == "float")
                p.type = P::Float;
            else if (type == "int")
                p.type = P::Int;
            else
                fail("parameter \"" + pname + "\": unknown type \"" + type + "\"");
            if (def) {
                // Values of each type are kept as floats, a flag as 1 or 0, so a trigger may also
                // start set. An int default must be written as a whole number, while a float
                // default may be whole or not.
                const bool flag = p.type == P::Bool || p.type == P::Trigger;
                if (flag ? !def->is_boolean()
                         : (p.type == P::Int ? !def->is_number_integer() : !def->is_number()))
                    fail(fmt::format("parameter \"{}\": default must be a {}", pname, kindName(p.type)));
                p.defaultValue = flag ? (def->get<bool>() ? 1.0f : 0.0f) : def->get<float>();
            }
            c->parameters.push_back(std::move(p));
        }
    }

    if (!j.contains("states") || !j["states"].is_object() || j["states"].empty())
        fail("\"states\" must be an object of named states");
    for (auto& [sname, sv] : j["states"].items()) {
        const std::string at = "state \"" + sname + "\"";
        if (!sv.is_object()) fail(at + ": expected an object");
        State s;
        s.name = sname;
        for (auto& [k, v] : sv.items()) {
            if (k == "length") {
                if (!v.is_number() || !(v.get<float>() > 0)) fail(at + ": length must be a number above 0");
                s.length = v.get<float>();
            } else if (k == "loop") {
                if (!v.is_boolean()) fail(at + ": loop must be true or false");
                s.loop = v.get<bool>();
            } else if (k == "speed") {
                if (!v.is_number() || v.get<float>() < 0) fail(at + ": speed must be a number of 0 or more");
                s.speed = v.get<float>();
            } else if (k == "events") {
                // Only the shape is checked here: the events are read after this loop, when the
                // length they are checked against is known whatever the field order.
                if (!v.is_array()) fail(at + ": events must be a list");
            } else {
                fail(at + ": unknown field \"" + k + "\"");
            }
        }
        if (!sv.contains("length")) fail(at + ": needs a length");
        if (sv.contains("events"))
            for (auto& ev : sv["events"]) {
                Event e;
                if (!ev.is_object() || !ev.contains("time") || !ev["time"].is_number() ||
                    !ev.contains("method") || !ev["method"].is_string())
                    fail(at + ": an event needs a time and a method");
                for (auto& [k, v] : ev.items())
                    if (k != "time" && k != "method" && k != "arg")
                        fail(at + ": event: unknown field \"" + k + "\"");
                e.time = ev["time"].get<float>();
                e.method = ev["method"].get<std::string>();
                if (e.time < 0 || e.time > s.length)
                    fail(fmt::format("{}: event {} at {} is outside the clip (0..{})", at, e.method, e.time,
                                     s.length));
                if (ev.contains("arg")) {
                    const Json& a = ev["arg"];
                    if (a.is_boolean())
                        e.arg = a.get<bool>();
                    else if (a.is_number_integer())
                        e.arg = a.get<int>();
                    else if (a.is_number())
                        e.arg = a.get<float>();
                    else if (a.is_string())
                        e.arg = a.get<std::string>();
                    else
                        fail(at + ": event " + e.method + ": arg must be a bool, number or string");
                }
                s.events.push_back(std::move(e));
            }
        // The step fires events in list order, so they must be in time order; the stable sort
        // keeps events at the same time in the order they were read.
        std::stable_sort(s.events.begin(), s.events.end(),
                         [](const Event& a, const Event& b) { return a.time < b.time; });
        c->states.push_back(std::move(s));
    }

    if (!j.contains("defaultState") || !j["defaultState"].is_string()) fail("needs a \"defaultState\"");
    c->defaultState = c->findState(j["defaultState"].get<std::string>());
    if (c->defaultState < 0)
        fail("defaultState \"" + j["defaultState"].get<std::string>() + "\" is not a state");

    if (j.contains("transitions")) {
        if (!j["transitions"].is_array()) fail("\"transitions\" must be a list");
        int index = 0;
        for (auto& tv : j["transitions"]) {
            const std::string at = fmt::format("transition {}", index++);
            if (!tv.is_object() || !tv.contains("from") || !tv["from"].is_string() || !tv.contains("to") ||
                !tv["to"].is_string())
                fail(at + ": needs \"from\" and \"to\"");
            Transition t;
            for (auto& [k, v] : tv.items())
                if (k != "from" && k != "to" && k != "when" && k != "exitTime")
                    fail(at + ": unknown field \"" + k + "\"");
            const std::string from = tv["from"].get<std::string>();
            // -1 marks a transition from any state, but it is also what findState returns for a
            // missing one, so the check below has to look at the name as well.
            t.from = from == "any" ? -1 : c->findState(from);
            if (from != "any" && t.from < 0) fail(at + ": \"" + from + "\" is not a state");
            t.to = c->findState(tv["to"].get<std::string>());
            if (t.to < 0) fail(at + ": \"" + tv["to"].get<std::string>() + "\" is not a state");
            if (tv.contains("exitTime")) {
                if (!tv["exitTime"].is_number() || tv["exitTime"].get<float>() < 0)
                    fail(at + ": exitTime must be a number of 0 or more");
                t.hasExitTime = true;
                t.exitTime = tv["exitTime"].get<float>();
            }
            if (tv.contains("when")) {
                if (!tv["when"].is_object())
                    fail(at + ": \"when\" must be an object of parameter: condition");
                for (auto& [pname, cv] : tv["when"].items()) {
                    Condition cond;
                    cond.parameter = c->findParameter(pname);
                    if (cond.parameter < 0) fail(at + ": \"" + pname + "\" is not a parameter");
                    const P type = c->parameters[static_cast<std::size_t>(cond.parameter)].type;
                    if (type == P::Bool || type == P::Trigger) {
                        if (!cv.is_boolean() || (type == P::Trigger && !cv.get<bool>()))
                            fail(fmt::format("{}: \"{}\" is a {}: test it with {}", at, pname, kindName(type),
                                             type == P::Trigger ? "true" : "true or false"));
                        cond.op = cv.get<bool>() ? Op::True : Op::False;
                    } else {
                        if (!cv.is_array() || cv.size() != 2 || !cv[0].is_string() || !cv[1].is_number())
                            fail(fmt::format("{}: \"{}\" is a {}: test it with [\">\", number]", at, pname,
                                             kindName(type)));
                        const std::string op = cv[0].get<std::string>();
                        if (op == ">")
                            cond.op = Op::Greater;
                        else if (op == "<")
                            cond.op = Op::Less;
                        else if (type == P::Int && op == "==")
                            cond.op = Op::Equal;
                        else if (type == P::Int && op == "!=")
                            cond.op = Op::NotEqual;
                        else
                            fail(fmt::format("{}: \"{}\" cannot be tested with \"{}\"", at, pname, op));
                        cond.threshold = cv[1].get<float>();
                    }
                    t.conditions.push_back(cond);
                }
            }
            // With neither, the transition would hold on every step and leave the state at once.
            if (t.conditions.empty() && !t.hasExitTime) fail(at + ": needs conditions, an exit time or both");
            c->transitions.push_back(std::move(t));
        }
    }
    return c;
}

void loadControllersFromText(const std::string& text, const std::string& label) {
    Json j;
    try {
        // The last two arguments make the parser throw on bad input and skip comments in the text.
        j = Json::parse(text, nullptr, true, true);
    } catch (const std::exception& e) {
        throw std::runtime_error(label + ": not valid JSON: " + e.what());
    }
    if (!j.is_object()) throw std::runtime_error(label + ": expected an object of named controllers");
    // Check every controller before any is added, so a bad file changes nothing.
    std::vector<std::shared_ptr<AnimatorController>> parsed;
    for (auto& [name, cj] : j.items()) parsed.push_back(AnimatorController::fromJson(cj, name, label));
    for (auto& c : parsed) Assets::add<AnimatorController>(c->name, c);
}

void loadControllers(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot read the file");
    std::stringstream ss;
    ss << in.rdbuf();
    loadControllersFromText(ss.str(), file.string());
}

namespace {
// The initializer registers the loader as a side effect; the constant exists only to make it run.
// A directory without controllers.json is not an error and adds nothing.
const bool controllersLoader = [] {
    Assets::registerLoader<AnimatorController>("controllers", [](const std::filesystem::path& dir) {
        if (std::filesystem::exists(dir / "controllers.json")) loadControllers(dir / "controllers.json");
    });
    return true;
}();
}  // namespace

// ---- Animator -------------------------------------------------------------------------------------
Animator::~Animator() {
    // When OnDestroy has run, system_ is null and this does nothing; otherwise the system would be
    // left with a dangling pointer.
    if (system_) system_->remove(*this);
}

void Animator::Awake() {
    system_ = &Engine::get().service<AnimationSystem>();
    system_->add(*this);
    bind();
}

void Animator::OnEnable() {
    // Shown again: back to the default state with default parameters, as a fresh start.
    if (wasDisabled_) {
        // Dropping bound_ makes bind see a change and rebuild the values and state even though the
        // controller is the same. The new generation ends a step that is still firing events.
        bound_.reset();
        bind();
        ++generation_;
    }
    wasDisabled_ = false;
}

void Animator::OnDisable() {
    wasDisabled_ = true;
}

void Animator::OnDestroy() {
    if (system_) system_->remove(*this);
    system_ = nullptr;
}

// Brings the runtime state in line with the controller field, which may have been assigned
// directly. It does nothing while the same controller is bound; otherwise the parameters return to
// their defaults and the default state starts at time 0. Losing the controller leaves state_ at -1
// and values_ empty.
void Animator::bind() const {
    if (bound_ == controller.ptr) return;
    bound_ = controller.ptr;
    values_.clear();
    state_ = -1;
    time_ = 0;
    fresh_ = true;
    if (!bound_) return;
    for (auto& p : bound_->parameters) values_.push_back(p.defaultValue);
    state_ = bound_->defaultState;
}

// Setting the controller that is already bound keeps its state and values, since bind sees no
// change, but events still to fire in the current step are dropped.
void Animator::setRuntimeAnimatorController(const Asset<AnimatorController>& c) {
    controller = c;
    bind();
    ++generation_;
}

// Turns a name into an index into values_, or -1 when there is no controller or no parameter of
// that name and type. The typed setters and getters go through here, so with a wrong name a set
// does nothing and a get returns false or 0.
int Animator::parameter(const std::string& name, P type, bool warn) const {
    bind();
    if (!bound_) {
        if (warn && warned_.insert("").second)
            Log::warning(
                fmt::format("Animator on {}: no controller to set \"{}\" on", gameObject().path(), name));
        return -1;
    }
    const int i = bound_->findParameter(name);
    if (i < 0 || bound_->parameters[static_cast<std::size_t>(i)].type != type) {
        // insert tells whether the name is new, so a call repeated each frame logs one warning.
        // The key is the name alone: asking again with another type logs nothing more.
        if (warn && warned_.insert(name).second)
            Log::warning(fmt::format("Animator on {}: controller {} has no {} parameter \"{}\"",
                                     gameObject().path(), bound_->name, kindName(type), name));
        return -1;
    }
    return i;
}

void Animator::SetBool(const std::string& name, bool value) {
    if (int i = parameter(name, P::Bool, true); i >= 0)
        values_[static_cast<std::size_t>(i)] = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(const std::string& name) const {
    const int i = parameter(name, P::Bool, true);
    return i >= 0 && values_[static_cast<std::size_t>(i)] != 0;
}
// The trigger stays set until a transition that tests it is taken, ResetTrigger is called or the
// animator is rebound, so it may be set before the transition can happen.
void Animator::SetTrigger(const std::string& name) {
    if (int i = parameter(name, P::Trigger, true); i >= 0) values_[static_cast<std::size_t>(i)] = 1;
}
void Animator::ResetTrigger(const std::string& name) {
    if (int i = parameter(name, P::Trigger, true); i >= 0) values_[static_cast<std::size_t>(i)] = 0;
}
void Animator::SetFloat(const std::string& name, float value) {
    if (int i = parameter(name, P::Float, true); i >= 0) values_[static_cast<std::size_t>(i)] = value;
}
float Animator::GetFloat(const std::string& name) const {
    const int i = parameter(name, P::Float, true);
    return i >= 0 ? values_[static_cast<std::size_t>(i)] : 0.0f;
}
void Animator::SetInteger(const std::string& name, int value) {
    if (int i = parameter(name, P::Int, true); i >= 0)
        values_[static_cast<std::size_t>(i)] = static_cast<float>(value);
}
int Animator::GetInteger(const std::string& name) const {
    const int i = parameter(name, P::Int, true);
    return i >= 0 ? static_cast<int>(values_[static_cast<std::size_t>(i)]) : 0;
}
bool Animator::HasParameter(const std::string& name) const {
    bind();
    return bound_ && bound_->findParameter(name) >= 0;
}

// Reads a parameter of whatever type without logging, unlike the typed getters; on false, out is
// left alone. Ints come back as plain numbers, triggers as flags.
bool Animator::parameterValue(const std::string& name, FieldValue& out) const {
    bind();
    if (!bound_) return false;
    const int i = bound_->findParameter(name);
    if (i < 0) return false;
    const float v = values_[static_cast<std::size_t>(i)];
    switch (bound_->parameters[static_cast<std::size_t>(i)].type) {
        case P::Bool:
        case P::Trigger:
            out = FieldValue::flag(v != 0);
            break;
        case P::Float:
        case P::Int:
            out = FieldValue::num(v);
            break;
    }
    return true;
}

std::string Animator::currentStateName() const {
    bind();
    return bound_ && state_ >= 0 ? bound_->states[static_cast<std::size_t>(state_)].name : std::string();
}

// Counts passes instead of wrapping: 3 seconds into a clip of length 2 gives 1.5. It goes past 1
// in clips that do not loop as well, since time_ is not held at the end.
float Animator::normalizedTime() const {
    bind();
    if (!bound_ || state_ < 0) return 0;
    return time_ / bound_->states[static_cast<std::size_t>(state_)].length;
}

// Playing the current state restarts it from time 0, and an unknown name leaves the running state
// alone.
void Animator::Play(const std::string& state) {
    bind();
    const int s = bound_ ? bound_->findState(state) : -1;
    if (s < 0) {
        Log::warning(fmt::format("Animator on {}: no state \"{}\" to play", gameObject().path(), state));
        return;
    }
    enter(s);
}

// fresh_ lets events at time 0 fire on the next step, and the new generation tells a step still
// firing events of the old state to stop.
void Animator::enter(int state) {
    state_ = state;
    time_ = 0;
    fresh_ = true;
    ++generation_;
}

void Animator::fire(const AnimatorController::Event& e) {
    // Every component of the object that has the method hears it, as with any scheduled call.
    struct Target {
        Component* c;
        const MethodInfo* m;
        std::shared_ptr<detail::Anchor> anchor;
    };
    // The targets are gathered before any is called, because a method may add or remove components
    // and so change the list being walked. The anchor outlives the component and tells whether an
    // earlier call destroyed it.
    std::vector<Target> targets;
    for (auto& c : gameObject().components())
        if (const MethodInfo* m = c->type().findMethod(e.method); m && c->isActiveAndEnabled())
            targets.push_back({c.get(), m, c->anchor()});
    if (targets.empty()) {
        reportError("Animator", "event",
                    fmt::format("no component of {} has a method \"{}\" (state {})", gameObject().path(),
                                e.method, currentStateName()));
        return;
    }
    for (auto& t : targets) {
        if (!t.anchor->alive) continue;
        // The event's argument is fitted to what the method takes: 2.7 becomes 2 for an int method
        // and 3 becomes 3.0 for a float one. Other mismatches, such as a string for an int, give
        // false, zero or an empty string, and the method is still called.
        Arg arg;
        switch (t.m->arg) {
            case ArgKind::None:
                break;
            case ArgKind::Bool:
                if (auto* b = std::get_if<bool>(&e.arg))
                    arg = *b;
                else
                    arg = false;
                break;
            case ArgKind::Int:
                if (auto* i = std::get_if<int>(&e.arg))
                    arg = *i;
                else if (auto* f = std::get_if<float>(&e.arg))
                    arg = static_cast<int>(*f);
                else
                    arg = 0;
                break;
            case ArgKind::Float:
                if (auto* f = std::get_if<float>(&e.arg))
                    arg = *f;
                else if (auto* i = std::get_if<int>(&e.arg))
                    arg = static_cast<float>(*i);
                else
                    arg = 0.0f;
                break;
            case ArgKind::String:
                if (auto* s = std::get_if<std::string>(&e.arg))
                    arg = *s;
                else
                    arg = std::string();
                break;
            case ArgKind::Object:
                arg = Ref<GameObject>();
                break;
        }
        invokeMethod(*t.c, *t.m, arg);
    }
}

// One frame of this animator: move time, fire the events passed, then take the first transition
// that holds. Time left over after a transition is not carried into the new state.
void Animator::advance(float dt) {
    bind();
    if (!bound_ || state_ < 0) return;
    const std::shared_ptr<const AnimatorController> ctrl = bound_;  // an event may swap it
    const auto& st = ctrl->states[static_cast<std::size_t>(state_)];
    // Compared after each event. Entering a state, setRuntimeAnimatorController and re-enabling
    // raise the counter, so a difference means the state taken above may no longer be the current
    // one.
    const std::uint64_t gen = generation_;
    const float prev = time_;
    // Time never runs backwards: a negative speed is held to standing still, as the event window
    // relies on prev not being past time_.
    time_ += std::max(0.0f, dt * speed * st.speed);
    const bool fresh = fresh_;
    // Cleared before the events fire, so that an event which enters a state can set it again for
    // the next step.
    fresh_ = false;

    // Events at k * length + t for each pass k the window (prev, time] crosses; a fresh state
    // includes its start.
    auto due = [&](float at) { return (at > prev || (fresh && at == prev)) && at <= time_; };
    // With a looping length of 2, an event at 0.5 and a step from 1.9 to 2.6, the passes are 0 and
    // 1: 0.5 is behind the window, 2.5 is in it and fires once. A clip that does not loop has pass
    // 0 only, so its events are not repeated.
    const float len = st.length;
    const long long firstPass = st.loop ? static_cast<long long>(std::floor(prev / len)) : 0;
    // The cap bounds the work of a huge step or a tiny length to 1001 passes; events past it are
    // not made up later, as time_ has already moved on.
    const long long lastPass =
        st.loop ? std::min(static_cast<long long>(std::floor(time_ / len)), firstPass + 1000) : 0;
    // Held apart from the animator, because an event may destroy it; alive has to be tested first,
    // before a member is read.
    const std::shared_ptr<detail::Anchor> self = anchor();
    for (long long k = firstPass; k <= lastPass; ++k)
        for (const auto& e : st.events) {
            if (!due(static_cast<float>(k) * len + e.time)) continue;
            fire(e);
            if (!self->alive || generation_ != gen || !isActiveAndEnabled())
                return;  // gone, left the state, off
        }

    const float normalized = time_ / len;
    // The exit time, if given, and each condition must hold together. The exit time is in clip
    // lengths and counts passes, so 1.5 on a looping state of length 2 is met from 3 seconds on.
    auto holds = [&](const AnimatorController::Transition& t) {
        if (t.hasExitTime && normalized < t.exitTime) return false;
        for (const auto& c : t.conditions) {
            const float v = values_[static_cast<std::size_t>(c.parameter)];
            switch (c.op) {
                case Op::True:
                    if (v == 0) return false;
                    break;
                case Op::False:
                    if (v != 0) return false;
                    break;
                case Op::Greater:
                    if (!(v > c.threshold)) return false;
                    break;
                case Op::Less:
                    if (!(v < c.threshold)) return false;
                    break;
                case Op::Equal:
                    if (v != c.threshold) return false;
                    break;
                case Op::NotEqual:
                    if (v == c.threshold) return false;
                    break;
            }
        }
        return true;
    };
    // Uses up the triggers this transition tested and leaves others set for later ones.
    auto take = [&](const AnimatorController::Transition& t) {
        for (const auto& c : t.conditions)
            if (ctrl->parameters[static_cast<std::size_t>(c.parameter)].type == P::Trigger)
                values_[static_cast<std::size_t>(c.parameter)] = 0;
        enter(t.to);
    };
    // Transitions from any state win over the state's own, each group in file order. The test of
    // t.to keeps them from restarting the current state on every step while their conditions hold.
    for (const auto& t : ctrl->transitions)
        if (t.from < 0 && t.to != state_ && holds(t)) return take(t);
    for (const auto& t : ctrl->transitions)
        if (t.from == state_ && holds(t)) return take(t);
}

// ---- AnimationSystem ------------------------------------------------------------------------------
AnimationSystem::~AnimationSystem() {
    // An animator may outlive the system; without this its destructor would call remove on a
    // destroyed object.
    for (Animator* a : animators_)
        if (a) a->system_ = nullptr;
}

void AnimationSystem::remove(Animator& a) {
    // The slot is emptied, not erased, because an event can remove an animator while animationStep
    // is walking the list by index.
    for (auto& p : animators_)
        if (p == &a) p = nullptr;
}

void AnimationSystem::animationStep(double dt) {
    // Animators made by an event this frame start next frame.
    const std::size_t n = animators_.size();
    // Walked by index and read afresh each time, since an animator added by an event may move the
    // list's storage. A slot may also have become null earlier in the same step.
    for (std::size_t i = 0; i < n; ++i) {
        Animator* a = animators_[i];
        if (a && a->isActiveAndEnabled()) a->advance(static_cast<float>(dt));
    }
    std::erase(animators_, nullptr);
}

MEWO_REGISTER(Animator)

}  // namespace mewo::platform
