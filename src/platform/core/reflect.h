#pragma once
// The registry of component types: names, described fields (scene data, copies, scripts) and
// registered methods (scheduled calls, UI bindings, animation events).
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "assets.h"
#include "gameobject.h"
#include "json_fwd.h"

namespace mewo::platform {

// What a script or a test sees of a field's value.
struct FieldValue {
    enum class Kind { Number, Bool, Text, Vector, Reference, List, Other } kind = Kind::Other;
    double number = 0;
    bool boolean = false;  // Bool value, or Reference: set
    std::string text;      // Text value, or Reference: the target's name
    Vector4 vec{0, 0, 0, 0};
    int dims = 0;
    std::vector<FieldValue> items;
    GameObject* target = nullptr;  // Reference: the object referred to

    static FieldValue num(double v) {
        FieldValue f;
        f.kind = Kind::Number;
        f.number = v;
        return f;
    }
    static FieldValue flag(bool v) {
        FieldValue f;
        f.kind = Kind::Bool;
        f.boolean = v;
        return f;
    }
    static FieldValue str(std::string v) {
        FieldValue f;
        f.kind = Kind::Text;
        f.text = std::move(v);
        return f;
    }
    static FieldValue vector(Vector4 v, int dims) {
        FieldValue f;
        f.kind = Kind::Vector;
        f.vec = v;
        f.dims = dims;
        return f;
    }
    static FieldValue ref(bool set, std::string name) {
        FieldValue f;
        f.kind = Kind::Reference;
        f.boolean = set;
        f.text = std::move(name);
        return f;
    }
    std::string toString() const;
};

// Where a scene file's references are looked up while it loads.
class LoadContext {
  public:
    virtual ~LoadContext() = default;
    // "#id" (an object of this file) or "$name" (a template).
    virtual GameObject* object(const std::string& ref) = 0;
    // "#id/Type", "$name/Type", or "#id" (the first component that `accepts`).
    virtual Component* component(const std::string& ref, const std::function<bool(const Component&)>& accepts,
                                 const std::string& wantedType) = 0;
    virtual const TypeInfo* type(const std::string& name) = 0;
    [[noreturn]] virtual void fail(const std::string& message) = 0;
};

// Maps objects of a copied source to their copies.
struct Remap {
    std::unordered_map<const Object*, Object*> map;
    template <class T>
    T* operator()(T* p) const {
        if (!p) return p;
        auto it = map.find(static_cast<const Object*>(p));
        return it == map.end() ? p : static_cast<T*>(it->second);
    }
};

using Arg = std::variant<std::monostate, bool, int, float, std::string, Ref<GameObject>>;
enum class ArgKind { None, Bool, Int, Float, String, Object };
std::string_view argKindName(ArgKind k);

struct MethodInfo {
    std::string name;
    ArgKind arg = ArgKind::None;
    std::function<void(Component&, const Arg&)> call;
};

struct FieldInfo {
    std::string name;
    std::function<void(Component&, const Json&, LoadContext&)> load;
    std::function<void(const Component&, Component&, const Remap&)> copy;
    std::function<FieldValue(const Component&)> value;
};

enum Hook : unsigned {
    HookAwake = 1u << 0,
    HookOnEnable = 1u << 1,
    HookOnDisable = 1u << 2,
    HookStart = 1u << 3,
    HookUpdate = 1u << 4,
    HookFixedUpdate = 1u << 5,
    HookOnDestroy = 1u << 6,
    HookCollision = 1u << 7,
    HookTrigger = 1u << 8,
    HookParticle = 1u << 9,
    HookPause = 1u << 10,
};

struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::function<bool(const Component&)> isInstance;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    bool isBehaviour = false;
    unsigned hooks = 0;

    const FieldInfo* findField(std::string_view n) const;
    const MethodInfo* findMethod(std::string_view n) const;
};

// One call of a registered method, authored in scene data: button clicks, slider changes,
// animation events, shown/hidden events.
struct Binding {
    Ref<Component> target;
    const MethodInfo* method = nullptr;
    Arg arg;
};
using Bindings = std::vector<Binding>;
// Runs each binding, guarded; `value` stands in for the argument of methods bound without one
// where the caller has a value of its own (a slider's new value).
void invokeBindings(const Bindings& bindings);
void invokeMethod(Component& target, const MethodInfo& method, const Arg& arg);

// ---- field codecs ---------------------------------------------------------------------------
// Codecs read scene data through these few calls, so that the JSON library itself stays out of
// every component's source.
namespace scene_data {
bool isNull(const Json& j);
bool isBool(const Json& j);
bool isNumber(const Json& j);
bool isInteger(const Json& j);
bool isString(const Json& j);
bool isArray(const Json& j);
bool boolean(const Json& j);
double number(const Json& j);
long long integer(const Json& j);
std::string text(const Json& j);
std::size_t size(const Json& j);
const Json& at(const Json& j, std::size_t i);
// The number as a whole number when it is one that fits 64 bits (an integer, or a double with
// nothing after the point); nullopt otherwise.
std::optional<long long> whole(const Json& j);
}  // namespace scene_data

template <class T, class = void>
struct Codec;

template <class T>
struct Codec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static void load(const Json& j, T& v, LoadContext& ctx) {
        if (!scene_data::isNumber(j)) ctx.fail("expected a number");
        if constexpr (std::is_integral_v<T>) {
            // A value the field cannot hold is an error of the scene, not a number to wrap.
            const auto w = scene_data::whole(j);
            if (!w) ctx.fail("expected a whole number");
            if (!std::in_range<T>(w.value_or(0)))
                ctx.fail(std::to_string(w.value_or(0)) + " is out of range (from " +
                         std::to_string(std::numeric_limits<T>::min()) + " to " +
                         std::to_string(std::numeric_limits<T>::max()) + ")");
            v = static_cast<T>(w.value_or(0));
        } else {
            const double d = scene_data::number(j);
            if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max()))
                ctx.fail("the number is out of range");
            v = static_cast<T>(d);
        }
    }
    static void copy(const T& s, T& d, const Remap&) { d = s; }
    static FieldValue value(const T& v) { return FieldValue::num(static_cast<double>(v)); }
};

template <>
struct Codec<bool> {
    static void load(const Json& j, bool& v, LoadContext& ctx) {
        if (!scene_data::isBool(j)) ctx.fail("expected true or false");
        v = scene_data::boolean(j);
    }
    static void copy(const bool& s, bool& d, const Remap&) { d = s; }
    static FieldValue value(bool v) { return FieldValue::flag(v); }
};

template <>
struct Codec<std::string> {
    static void load(const Json& j, std::string& v, LoadContext& ctx) {
        if (!scene_data::isString(j)) ctx.fail("expected a string");
        v = scene_data::text(j);
    }
    static void copy(const std::string& s, std::string& d, const Remap&) { d = s; }
    static FieldValue value(const std::string& v) { return FieldValue::str(v); }
};

template <int N>
struct VecCodec {
    template <class V>
    static void load(const Json& j, V& v, LoadContext& ctx) {
        const std::string expected = "expected " + std::to_string(N) + " numbers";
        if (!scene_data::isArray(j) || scene_data::size(j) != static_cast<std::size_t>(N)) ctx.fail(expected);
        for (int i = 0; i < N; ++i) {
            const Json& x = scene_data::at(j, static_cast<std::size_t>(i));
            if (!scene_data::isNumber(x)) ctx.fail(expected);
            v[i] = static_cast<float>(scene_data::number(x));
        }
    }
};
template <>
struct Codec<Vector2> {
    static void load(const Json& j, Vector2& v, LoadContext& ctx) { VecCodec<2>::load(j, v, ctx); }
    static void copy(const Vector2& s, Vector2& d, const Remap&) { d = s; }
    static FieldValue value(const Vector2& v) { return FieldValue::vector({v.x, v.y, 0, 0}, 2); }
};
template <>
struct Codec<Vector3> {
    static void load(const Json& j, Vector3& v, LoadContext& ctx) { VecCodec<3>::load(j, v, ctx); }
    static void copy(const Vector3& s, Vector3& d, const Remap&) { d = s; }
    static FieldValue value(const Vector3& v) { return FieldValue::vector({v.x, v.y, v.z, 0}, 3); }
};
template <>
struct Codec<Color> {
    // [r, g, b] or [r, g, b, a], 0..1
    static void load(const Json& j, Color& c, LoadContext& ctx) {
        const std::size_t n = scene_data::isArray(j) ? scene_data::size(j) : 0;
        if (n != 3 && n != 4) ctx.fail("expected a colour [r, g, b(, a)]");
        float v[4] = {1, 1, 1, 1};
        for (std::size_t i = 0; i < n; ++i) {
            if (!scene_data::isNumber(scene_data::at(j, i))) ctx.fail("expected a colour [r, g, b(, a)]");
            v[i] = static_cast<float>(scene_data::number(scene_data::at(j, i)));
        }
        c = {v[0], v[1], v[2], v[3]};
    }
    static void copy(const Color& s, Color& d, const Remap&) { d = s; }
    static FieldValue value(const Color& c) { return FieldValue::vector({c.r, c.g, c.b, c.a}, 4); }
};

template <class T>
struct Codec<Ref<T>> {
    static void load(const Json& j, Ref<T>& r, LoadContext& ctx) {
        if (scene_data::isNull(j)) {
            r.reset();
            return;
        }
        if (!scene_data::isString(j)) ctx.fail("expected a reference \"#id\"");
        const std::string s = scene_data::text(j);
        if constexpr (std::is_same_v<T, GameObject>) {
            r.reset(ctx.object(s));
        } else if constexpr (std::is_same_v<T, Transform>) {
            r.reset(&ctx.object(s)->transform());
        } else {
            Component* c = ctx.component(
                s, [](const Component& x) { return dynamic_cast<const T*>(&x) != nullptr; },
                refTypeName<T>());
            r.reset(dynamic_cast<T*>(c));
        }
    }
    static void copy(const Ref<T>& s, Ref<T>& d, const Remap& m) { d.reset(m(s.get())); }
    static FieldValue value(const Ref<T>& r);
};

template <class T>
struct Codec<Asset<T>> {
    static void load(const Json& j, Asset<T>& a, LoadContext& ctx) {
        if (scene_data::isNull(j)) {
            a = {};
            return;
        }
        if (!scene_data::isString(j) || scene_data::text(j).rfind('@', 0) != 0)
            ctx.fail("expected an asset \"@name\"");
        const std::string name = scene_data::text(j).substr(1);
        a = Assets::find<T>(name);
        if (!a) ctx.fail("unknown asset @" + name);
    }
    static void copy(const Asset<T>& s, Asset<T>& d, const Remap&) { d = s; }
    static FieldValue value(const Asset<T>& a) { return FieldValue::ref(static_cast<bool>(a), a.name); }
};

template <class T>
struct Codec<std::vector<T>> {
    static void load(const Json& j, std::vector<T>& v, LoadContext& ctx) {
        if (!scene_data::isArray(j)) ctx.fail("expected a list");
        v.clear();
        v.resize(scene_data::size(j));
        for (std::size_t i = 0; i < v.size(); ++i) Codec<T>::load(scene_data::at(j, i), v[i], ctx);
    }
    static void copy(const std::vector<T>& s, std::vector<T>& d, const Remap& m) {
        d.clear();
        d.resize(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) Codec<T>::copy(s[i], d[i], m);
    }
    static FieldValue value(const std::vector<T>& v) {
        FieldValue f;
        f.kind = FieldValue::Kind::List;
        for (auto& x : v) f.items.push_back(Codec<T>::value(x));
        return f;
    }
};

// A list of flags in scene data ([true, false, ...]); std::vector<bool> has no element references,
// so the generic list codec cannot fill it.
template <>
struct Codec<std::vector<bool>> {
    static void load(const Json& j, std::vector<bool>& v, LoadContext& ctx) {
        if (!scene_data::isArray(j)) ctx.fail("expected a list");
        v.clear();
        for (std::size_t i = 0; i < scene_data::size(j); ++i) {
            const Json& item = scene_data::at(j, i);
            if (!scene_data::isBool(item)) ctx.fail("expected true or false");
            v.push_back(scene_data::boolean(item));
        }
    }
    static void copy(const std::vector<bool>& s, std::vector<bool>& d, const Remap&) { d = s; }
    static FieldValue value(const std::vector<bool>& v) {
        FieldValue f;
        f.kind = FieldValue::Kind::List;
        for (bool b : v) f.items.push_back(FieldValue::flag(b));
        return f;
    }
};

template <>
struct Codec<Binding> {
    static void load(const Json& j, Binding& b, LoadContext& ctx);
    static void copy(const Binding& s, Binding& d, const Remap& m) {
        d.target.reset(m(s.target.get()));
        d.method = s.method;
        d.arg = s.arg;
        if (auto* o = std::get_if<Ref<GameObject>>(&s.arg)) d.arg = Ref<GameObject>(m(o->get()));
    }
    static FieldValue value(const Binding& b);
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_enum_v<T>>> {
    static void load(const Json& j, T& v, LoadContext& ctx) {
        const auto w = scene_data::isInteger(j) ? scene_data::whole(j) : std::nullopt;
        if (!w || !std::in_range<int>(w.value_or(0))) ctx.fail("expected a whole number that fits 32 bits");
        v = static_cast<T>(static_cast<int>(w.value_or(0)));
    }
    static void copy(const T& s, T& d, const Remap&) { d = s; }
    static FieldValue value(const T& v) { return FieldValue::num(static_cast<double>(static_cast<int>(v))); }
};

// ---- registry -------------------------------------------------------------------------------
class Registry {
  public:
    template <class T>
    static const TypeInfo& get();
    template <class T>
    static const TypeInfo& add(const char* name);
    static const TypeInfo* find(std::string_view name);
    static std::vector<const TypeInfo*> all();

  private:
    template <class T>
    static const TypeInfo*& slot() {
        static const TypeInfo* info = nullptr;
        return info;
    }
    static TypeInfo& create(const std::string& name);
};

template <class T>
class Describe {
  public:
    explicit Describe(TypeInfo& info) : info_(info) {}

    template <class B, class F>
    Describe& field(const char* name, F B::*member) {
        static_assert(std::is_base_of_v<B, T>);
        FieldInfo f;
        f.name = name;
        const char* fieldName = name;
        f.load = [member, fieldName](Component& c, const Json& j, LoadContext& ctx) {
            F& slot = static_cast<T&>(c).*member;
            Codec<F>::load(j, slot, ctx);
            if constexpr (requires { slot.setFieldName(fieldName); }) slot.setFieldName(fieldName);
        };
        f.copy = [member](const Component& s, Component& d, const Remap& m) {
            Codec<F>::copy(static_cast<const T&>(s).*member, static_cast<T&>(d).*member, m);
        };
        f.value = [member](const Component& c) { return Codec<F>::value(static_cast<const T&>(c).*member); };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    // A read-only value for scripts and tests (not in scene data, not copied).
    template <class B, class R>
    Describe& property(const char* name, R (B::*getter)() const) {
        FieldInfo f;
        f.name = name;
        f.value = [getter](const Component& c) {
            return Codec<std::decay_t<R>>::value((static_cast<const T&>(c).*getter)());
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }

    template <class B>
    Describe& method(const char* name, void (B::*fn)()) {
        return add(name, ArgKind::None, [fn](Component& c, const Arg&) { (static_cast<T&>(c).*fn)(); });
    }
    template <class B>
    Describe& method(const char* name, void (B::*fn)(bool)) {
        return add(name, ArgKind::Bool,
                   [fn](Component& c, const Arg& a) { (static_cast<T&>(c).*fn)(std::get<bool>(a)); });
    }
    template <class B>
    Describe& method(const char* name, void (B::*fn)(int)) {
        return add(name, ArgKind::Int,
                   [fn](Component& c, const Arg& a) { (static_cast<T&>(c).*fn)(std::get<int>(a)); });
    }
    template <class B>
    Describe& method(const char* name, void (B::*fn)(float)) {
        return add(name, ArgKind::Float,
                   [fn](Component& c, const Arg& a) { (static_cast<T&>(c).*fn)(std::get<float>(a)); });
    }
    template <class B>
    Describe& method(const char* name, void (B::*fn)(std::string)) {
        return add(name, ArgKind::String,
                   [fn](Component& c, const Arg& a) { (static_cast<T&>(c).*fn)(std::get<std::string>(a)); });
    }
    template <class B>
    Describe& method(const char* name, void (B::*fn)(const std::string&)) {
        return add(name, ArgKind::String,
                   [fn](Component& c, const Arg& a) { (static_cast<T&>(c).*fn)(std::get<std::string>(a)); });
    }
    template <class B>
    Describe& method(const char* name, void (B::*fn)(Ref<GameObject>)) {
        return add(name, ArgKind::Object, [fn](Component& c, const Arg& a) {
            (static_cast<T&>(c).*fn)(std::get<Ref<GameObject>>(a));
        });
    }
    template <class B>
    Describe& method(const char* name, void (B::*fn)(GameObject&)) {
        return add(name, ArgKind::Object, [fn](Component& c, const Arg& a) {
            (static_cast<T&>(c).*fn)(*std::get<Ref<GameObject>>(a));
        });
    }

  private:
    Describe& add(const char* name, ArgKind kind, std::function<void(Component&, const Arg&)> call) {
        info_.methods.push_back({name, kind, std::move(call)});
        return *this;
    }
    TypeInfo& info_;
};

namespace detail {
template <class T>
unsigned hooksOf() {
    using V = void (Component::*)();
    unsigned h = 0;
    if (!std::is_same_v<decltype(&T::Awake), V>) h |= HookAwake;
    if (!std::is_same_v<decltype(&T::OnEnable), V>) h |= HookOnEnable;
    if (!std::is_same_v<decltype(&T::OnDisable), V>) h |= HookOnDisable;
    if (!std::is_same_v<decltype(&T::Start), V>) h |= HookStart;
    if (!std::is_same_v<decltype(&T::Update), V>) h |= HookUpdate;
    if (!std::is_same_v<decltype(&T::FixedUpdate), V>) h |= HookFixedUpdate;
    if (!std::is_same_v<decltype(&T::OnDestroy), V>) h |= HookOnDestroy;
    if (!std::is_same_v<decltype(&T::OnCollisionEnter), void (Component::*)(const Collision&)>)
        h |= HookCollision;
    if (!std::is_same_v<decltype(&T::OnTriggerEnter), void (Component::*)(Collider&)> ||
        !std::is_same_v<decltype(&T::OnTriggerExit), void (Component::*)(Collider&)>)
        h |= HookTrigger;
    if (!std::is_same_v<decltype(&T::OnParticleCollision), void (Component::*)(GameObject&)>)
        h |= HookParticle;
    if (!std::is_same_v<decltype(&T::OnApplicationPause), void (Component::*)(bool)>) h |= HookPause;
    return h;
}
}  // namespace detail

template <class T>
const TypeInfo& Registry::add(const char* name) {
    if (slot<T>()) return *slot<T>();
    TypeInfo& info = create(name);
    info.create = [] { return std::unique_ptr<Component>(new T()); };
    info.isInstance = [](const Component& c) {
        if constexpr (std::is_same_v<T, Component>)
            return true;
        else
            return dynamic_cast<const T*>(&c) != nullptr;
    };
    info.isBehaviour = std::is_base_of_v<Behaviour, T>;
    info.hooks = detail::hooksOf<T>();
    slot<T>() = &info;
    if constexpr (requires(Describe<T> & d) { T::describe(d); }) {
        Describe<T> d(info);
        T::describe(d);
    }
    return info;
}

template <class T>
const TypeInfo& Registry::get() {
    if (const TypeInfo* i = slot<T>()) return *i;
    return add<T>(detail::typeNameOf(typeid(T)).c_str());
}

template <class T>
std::string refTypeName() {
    if constexpr (std::is_same_v<T, GameObject>) {
        return "GameObject";
    } else if constexpr (std::is_base_of_v<Component, T>) {
        return Registry::get<T>().name;
    } else {
        return detail::typeNameOf(typeid(T));
    }
}

template <class T>
FieldValue Codec<Ref<T>>::value(const Ref<T>& r) {
    if (!r) return FieldValue::ref(false, "");
    GameObject* obj;
    if constexpr (std::is_same_v<T, GameObject>)
        obj = r.get();
    else
        obj = &r->gameObject();
    FieldValue f = FieldValue::ref(true, obj->name);
    f.target = obj;
    return f;
}

template <class T>
T& GameObject::AddComponent() {
    return static_cast<T&>(*AddComponentByType(Registry::get<T>()));
}

}  // namespace mewo::platform

// Registers a component type under its own name, for scene data and copies.
#define MEWO_REGISTER(T)                                                     \
    namespace {                                                              \
    [[maybe_unused]] const ::mewo::platform::TypeInfo& mewo_registered_##T = \
        ::mewo::platform::Registry::add<T>(#T);                              \
    }
