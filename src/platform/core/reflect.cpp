#include "reflect.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine_internal.h"

namespace mewo::platform {

namespace scene_data {
bool isNull(const Json& j) {
    return j.is_null();
}
bool isBool(const Json& j) {
    return j.is_boolean();
}
bool isNumber(const Json& j) {
    return j.is_number();
}
bool isInteger(const Json& j) {
    return j.is_number_integer();
}
bool isString(const Json& j) {
    return j.is_string();
}
bool isArray(const Json& j) {
    return j.is_array();
}
bool boolean(const Json& j) {
    return j.get<bool>();
}
double number(const Json& j) {
    return j.get<double>();
}
long long integer(const Json& j) {
    return j.get<long long>();
}
std::string text(const Json& j) {
    return j.get<std::string>();
}
std::size_t size(const Json& j) {
    return j.size();
}
const Json& at(const Json& j, std::size_t i) {
    return j[i];
}
std::optional<long long> whole(const Json& j) {
    if (j.is_number_unsigned()) {
        const auto u = j.get<unsigned long long>();
        if (!std::in_range<long long>(u)) return std::nullopt;
        return static_cast<long long>(u);
    }
    if (j.is_number_integer()) return j.get<long long>();
    if (!j.is_number()) return std::nullopt;
    const double d = j.get<double>();
    // 2^63 is the first double that a long long cannot hold.
    if (!std::isfinite(d) || d != std::floor(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<long long>(d);
}
}  // namespace scene_data

namespace detail {
std::string typeNameOf(const std::type_info& t) {
    int status = 0;
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string s = (status == 0 && d) ? d : t.name();
    std::free(d);
    auto colon = s.rfind("::");
    return colon == std::string::npos ? s : s.substr(colon + 2);
}
}  // namespace detail

namespace {
std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>>& types() {
    static std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> t;
    return t;
}
struct AssetLoaders {
    struct Loader {
        std::string name;
        std::function<void(const std::filesystem::path&)> load;
        bool* pending;  // the kind's flag: read at its first look-up
    };
    std::vector<Loader> list;
    std::filesystem::path dir;
};
AssetLoaders& loaders() {
    static AssetLoaders l;
    return l;
}
}  // namespace

TypeInfo& Registry::create(const std::string& name) {
    auto& t = types();
    auto it = t.find(name);
    if (it != t.end()) throw std::logic_error("component type registered twice: " + name);
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    TypeInfo& ref = *info;
    t.emplace(name, std::move(info));
    return ref;
}

const TypeInfo* Registry::find(std::string_view name) {
    auto& t = types();
    auto it = t.find(name);
    return it == t.end() ? nullptr : it->second.get();
}

std::vector<const TypeInfo*> Registry::all() {
    std::vector<const TypeInfo*> out;
    for (auto& [n, t] : types()) out.push_back(t.get());
    return out;
}

const FieldInfo* TypeInfo::findField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::findMethod(std::string_view n) const {
    for (auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

std::string_view argKindName(ArgKind k) {
    switch (k) {
        case ArgKind::None:
            return "none";
        case ArgKind::Bool:
            return "bool";
        case ArgKind::Int:
            return "int";
        case ArgKind::Float:
            return "float";
        case ArgKind::String:
            return "string";
        case ArgKind::Object:
            return "object";
    }
    return "none";
}

std::string FieldValue::toString() const {
    switch (kind) {
        case Kind::Number:
            return fmt::format("{}", static_cast<float>(number));
        case Kind::Bool:
            return boolean ? "true" : "false";
        case Kind::Text:
            return "\"" + text + "\"";
        case Kind::Vector: {
            std::string s = "(";
            for (int i = 0; i < dims; ++i) s += fmt::format("{}{}", i ? " " : "", vec[i]);
            return s + ")";
        }
        case Kind::Reference:
            return boolean ? "set" : "empty";
        case Kind::List: {
            std::string s = "[";
            for (std::size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i].toString();
            return s + "]";
        }
        case Kind::Other:
            return "?";
    }
    return "?";
}

void invokeMethod(Component& target, const MethodInfo& method, const Arg& arg) {
    if (target.pendingDestroy()) return;
    guarded(target, method.name, [&] { method.call(target, arg); });
}

void invokeBindings(const Bindings& bindings) {
    for (const Binding& b : bindings) {
        if (!b.method) continue;
        if (!b.target) {
            Log::error(fmt::format("{}: missing reference to the binding's target", b.method->name));
            continue;
        }
        invokeMethod(*b.target, *b.method, b.arg);
    }
}

void Codec<Binding>::load(const Json& j, Binding& b, LoadContext& ctx) {
    if (!j.is_object()) ctx.fail("expected a binding {target, component, method, arg}");
    for (auto& [k, v] : j.items())
        if (k != "target" && k != "component" && k != "method" && k != "arg")
            ctx.fail("unknown binding field \"" + k + "\"");
    if (!j.contains("target") || !j["target"].is_string()) ctx.fail("binding without a \"target\"");
    if (!j.contains("component") || !j["component"].is_string()) ctx.fail("binding without a \"component\"");
    if (!j.contains("method") || !j["method"].is_string()) ctx.fail("binding without a \"method\"");
    const std::string typeName = j["component"].get<std::string>();
    const TypeInfo* t = ctx.type(typeName);
    const std::string methodName = j["method"].get<std::string>();
    const MethodInfo* m = t->findMethod(methodName);
    if (!m) ctx.fail(fmt::format("{} has no method \"{}\"", typeName, methodName));
    Component* c = ctx.component(
        j["target"].get<std::string>() + "/" + typeName, [t](const Component& x) { return t->isInstance(x); },
        typeName);
    b.target.reset(c);
    b.method = m;
    const bool has = j.contains("arg");
    const Json& a = has ? j["arg"] : Json();
    auto mismatch = [&] {
        ctx.fail(fmt::format("{}.{} takes {} as its argument", typeName, methodName, argKindName(m->arg)));
    };
    switch (m->arg) {
        case ArgKind::None:
            if (has) mismatch();
            b.arg = std::monostate{};
            break;
        case ArgKind::Bool:
            if (!a.is_boolean()) mismatch();
            b.arg = a.get<bool>();
            break;
        case ArgKind::Int: {
            const auto w = a.is_number_integer() ? scene_data::whole(a) : std::nullopt;
            if (!w || !std::in_range<int>(w.value_or(0))) mismatch();
            b.arg = static_cast<int>(w.value_or(0));
            break;
        }
        case ArgKind::Float:
            if (!a.is_number() || !std::isfinite(a.get<double>()) ||
                std::fabs(a.get<double>()) > std::numeric_limits<float>::max())
                mismatch();
            b.arg = a.get<float>();
            break;
        case ArgKind::String:
            if (!a.is_string()) mismatch();
            b.arg = a.get<std::string>();
            break;
        case ArgKind::Object:
            if (!a.is_string()) mismatch();
            b.arg = Ref<GameObject>(ctx.object(a.get<std::string>()));
            break;
    }
}

FieldValue Codec<Binding>::value(const Binding& b) {
    return FieldValue::str(b.method ? (b.target ? b.target->typeName() + "." : std::string()) + b.method->name
                                    : "");
}

void Assets::registerLoader(const std::string& name, std::function<void(const std::filesystem::path&)> load,
                            bool* pending) {
    for (auto& l : loaders().list)
        if (l.name == name) {
            l.load = std::move(load);
            l.pending = pending;
            return;
        }
    loaders().list.push_back({name, std::move(load), pending});
}

void Assets::loadAll(const std::filesystem::path& assetsDir) {
    loaders().dir = assetsDir;
    for (auto& l : loaders().list) {
        *l.pending = false;
        l.load(assetsDir);
    }
}

void Assets::loadLazily(const std::filesystem::path& assetsDir) {
    loaders().dir = assetsDir;
    for (auto& l : loaders().list) *l.pending = true;
}

void Assets::readPending(bool* pending) {
    for (auto& l : loaders().list) {
        if (l.pending != pending || !*pending) continue;
        // Cleared first, so a bad file is reported once, at the look-up that read it.
        *pending = false;
        l.load(loaders().dir);
    }
}

void Assets::loadPending() {
    for (auto& l : loaders().list) readPending(l.pending);
}

const std::filesystem::path& Assets::directory() {
    return loaders().dir;
}

// The transform is part of every object; registered under its plain name.
MEWO_REGISTER(Transform)

}  // namespace mewo::platform
