// What a script names and compares: selectors, fields of objects, expected values.
#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "app/script.h"
#include "app/script_internal.h"
#include "platform/core/engine_internal.h"

namespace mewo::app {

using namespace mewo::platform;

// Splits `Type.field` or `Type.field[3]` at the first dot. It returns false when either side is
// empty, when the text after an opening bracket does not end in `]`, or when the index does not
// parse as zero or more. `Spawner.items[2]` gives `Spawner`, `items` and 2; without brackets the
// index is -1. The outputs may be partly written on failure, so callers read them only after true.
bool splitFieldRef(const std::string& fieldRef, std::string* type, std::string* field, int* index) {
    const auto dot = fieldRef.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == fieldRef.size()) return false;
    *type = fieldRef.substr(0, dot);
    std::string f = fieldRef.substr(dot + 1);
    *index = -1;
    if (auto br = f.find('['); br != std::string::npos) {
        if (f.back() != ']') return false;
        // The digits between the brackets: in `items[12]` the bracket is at 5 and the size is 9,
        // so two characters are taken from position 6. The upper limit is there so that the result
        // fits an int.
        auto i = parseInteger(f.substr(br + 1, f.size() - br - 2), 0, std::numeric_limits<int>::max());
        if (!i || *i < 0) return false;
        *index = static_cast<int>(*i);
        f = f.substr(0, br);
    }
    *field = f;
    // `Type.[0]` passes the dot check but has no name left once the bracket part is cut off.
    return !f.empty();
}

namespace {

// First component of a registered type, in hierarchy order: shown objects first, then hidden ones.
Component* firstComponent(const TypeInfo& t) {
    Component* found = nullptr;
    // The second pass, over hidden objects too, runs only when the first found nothing, so a shown
    // object wins over a hidden one that stands earlier in the hierarchy.
    for (bool inactive : {false, true}) {
        Engine::get().visit(
            [&](GameObject& o) {
                for (auto& c : o.components())
                    if (t.isInstance(*c)) {
                        found = c.get();
                        return true;
                    }
                return false;
            },
            inactive);
        if (found) break;
    }
    return found;
}

}  // namespace

// Resolves a selector by its form: `/` starts a path, `#` an id and `tag:` a tag; anything else is
// a component type, optionally with a field that refers to an object. Each failure goes through
// miss, which returns null and writes the reason only if the caller passed somewhere to put it.
GameObject* ScriptPlayer::select(const std::string& selector, std::string* error) const {
    auto miss = [&](const std::string& why) -> GameObject* {
        if (error) *error = why;
        return nullptr;
    };
    if (selector.empty()) return miss("empty selector");
    if (selector[0] == '/') {
        GameObject* o = FindByPath(selector);
        return o ? o : miss("no object at " + selector);
    }
    if (selector[0] == '#') {
        GameObject* o = Engine::get().findById(selector.substr(1));
        return o ? o : miss("no object with id " + selector);
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (selector.rfind("tag:", 0) == 0) {
        const std::string tag = selector.substr(4);
        // The viewpoint callback may be unset or give no position. Then each distance is 0, the
        // strict comparison below never replaces the first object, and that one is returned;
        // otherwise the nearest wins and a tie keeps the earlier.
        const auto from = viewpoint ? viewpoint() : std::nullopt;
        GameObject* best = nullptr;
        float bestDist = 0;
        for (GameObject* o : FindGameObjectsWithTag(tag)) {
            const float d = from ? glm::length(o->transform().position() - *from) : 0;
            if (!best || d < bestDist) {
                best = o;
                bestDist = d;
            }
        }
        return best ? best : miss("no shown object tagged " + tag);
    }
    std::string type, fieldName;
    int index = -1;
    // A selector that does not split is looked up whole as a type name, so a badly written index
    // normally ends in the message about an unknown component type.
    const bool hasField = splitFieldRef(selector, &type, &fieldName, &index);
    const TypeInfo* t = Registry::find(hasField ? type : selector);
    if (!t) return miss("unknown component type " + (hasField ? type : selector));
    Component* c = firstComponent(*t);
    if (!c) return miss("no object carries a " + t->name);
    if (!hasField) return &c->gameObject();
    const FieldInfo* f = t->findField(fieldName);
    if (!f) return miss(t->name + " has no field " + fieldName);
    const FieldValue v = f->value(*c);
    // ref points at v or at an entry inside it, so v has to live until the function returns.
    const FieldValue* ref = &v;
    if (index >= 0) {
        // An index on something that is not a list counts as a missing entry, like one past the
        // end: with 3 items, 2 is the last accepted.
        if (v.kind != FieldValue::Kind::List || index >= static_cast<int>(v.items.size()))
            return miss(fmt::format("{}.{} has no entry {}", t->name, fieldName, index));
        ref = &v.items[static_cast<std::size_t>(index)];
    }
    // A list field named without an index is refused here too: one of its entries has to be
    // picked.
    if (ref->kind != FieldValue::Kind::Reference) return miss(selector + " is not a reference");
    return ref->target ? ref->target : miss(selector + " is empty");
}

// Reads one field of an object. `GameObject` and `Transform` are answered from the object itself,
// other types through its components; the index is applied last, to whichever value came out.
std::optional<FieldValue> ScriptPlayer::field(GameObject& obj, const std::string& fieldRef,
                                              std::string* error) const {
    auto miss = [&](const std::string& why) -> std::optional<FieldValue> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::string type, name;
    int index = -1;
    if (!splitFieldRef(fieldRef, &type, &name, &index)) return miss("expected Type.field, got " + fieldRef);
    std::optional<FieldValue> v;
    if (type == "GameObject") {
        if (name == "activeSelf")
            v = FieldValue::flag(obj.activeSelf());
        else if (name == "activeInHierarchy")
            v = FieldValue::flag(obj.activeInHierarchy());
        else if (name == "name")
            v = FieldValue::str(obj.name);
        else if (name == "tag")
            v = FieldValue::str(obj.tag);
        else if (name == "layer")
            v = FieldValue::num(obj.layer);
        else
            return miss("GameObject has no field " + name);
    } else if (type == "Transform") {
        const Transform& t = obj.transform();
        auto vec = [](Vector3 p) { return FieldValue::vector({p.x, p.y, p.z, 0}, 3); };
        if (name == "position")
            v = vec(t.position());
        else if (name == "localPosition")
            v = vec(t.localPosition());
        else if (name == "eulerAngles")
            v = vec(t.eulerAngles());
        else if (name == "localEulerAngles")
            v = vec(t.localEulerAngles());
        else if (name == "localScale")
            v = vec(t.localScale());
        else
            return miss("Transform has no field " + name);
    } else {
        const TypeInfo* t = Registry::find(type);
        if (!t) return miss("unknown component type " + type);
        Component* c = nullptr;
        // The first matching component is the one read; a second of the same type on this object
        // cannot be reached this way.
        for (auto& comp : obj.components())
            if (t->isInstance(*comp)) {
                c = comp.get();
                break;
            }
        if (!c) return miss(obj.name + " has no " + type);
        // The order decides who answers for a name: `enabled` first, then the extensions, then the
        // registered fields. An extension can therefore replace a registered field but not
        // `enabled`.
        if (name == "enabled") {
            v = FieldValue::flag(c->enabledSelf());
        } else if (auto ext = fieldExtension(*c, name)) {
            v = std::move(ext);
        } else {
            const FieldInfo* f = t->findField(name);
            if (!f || !f->value) return miss(type + " has no field " + name);
            v = f->value(*c);
        }
    }
    // v holds a value here, because each branch above either fills it or has returned a miss.
    if (index >= 0) {
        if (v->kind != FieldValue::Kind::List || index >= static_cast<int>(v->items.size()))
            return miss(fmt::format("{} has no entry {}", fieldRef.substr(0, fieldRef.find('[')), index));
        return v->items[static_cast<std::size_t>(index)];
    }
    return v;
}

// Compares a value with the text a script expects. The kind of the value, not the look of the
// text, chooses the rule, and why is written only on a mismatch.
bool ScriptPlayer::matches(const FieldValue& a, const std::string& expectedRaw, std::string* why) {
    const std::string e = trim(expectedRaw);
    auto no = [&] {
        if (why) *why = "is " + a.toString() + ", expected " + e;
        return false;
    };
    switch (a.kind) {
        case FieldValue::Kind::Number: {
            auto n = parseNumber(e);
            // Text that is not a number is a mismatch. The tolerance lets 2.50005 pass for 2.5,
            // but not 2.5002.
            return n && std::fabs(*n - a.number) <= 1e-4 ? true : no();
        }
        case FieldValue::Kind::Bool:
            return (e == "true" && a.boolean) || (e == "false" && !a.boolean) ? true : no();
        case FieldValue::Kind::Text:
            return unquote(e) == a.text ? true : no();
        case FieldValue::Kind::Reference:
            // The words `set` and `empty` are tested before the name, so an object that bears one
            // of them as its name must be written in quotes.
            if (e == "set") return a.boolean ? true : no();
            if (e == "empty") return !a.boolean ? true : no();
            return a.boolean && unquote(e) == a.text ? true : no();
        case FieldValue::Kind::Vector: {
            // A vector is written as `(1 0 2.5)`. Parts are split at white space alone, so a comma
            // would stay attached to its number.
            if (e.size() < 2 || e.front() != '(' || e.back() != ')') return no();
            std::istringstream in(e.substr(1, e.size() - 2));
            std::vector<std::string> parts;
            for (std::string p; in >> p;) parts.push_back(p);
            // With the counts equal, the loop below cannot read past the end of parts.
            if (static_cast<int>(parts.size()) != a.dims) return no();
            for (int i = 0; i < a.dims; ++i) {
                auto n = parseNumber(parts[static_cast<std::size_t>(i)]);
                if (!n || std::fabs(*n - a.vec[i]) > 1e-4) return no();
            }
            return true;
        }
        case FieldValue::Kind::List:
            // Lists are compared as text, so spacing and number format must agree exactly and the
            // numeric tolerance does not apply.
            return a.toString() == e ? true : no();
        case FieldValue::Kind::Other:
            return no();
    }
    return no();
}

// ---- extensions of `print` / `expect-field` ----------------------------------------------------
namespace {
// The list is built on the first call, so an extension added while other source files initialise
// their statics finds it ready, whatever order they run in.
std::vector<std::function<std::optional<FieldValue>(Component&, const std::string&)>>& extensions() {
    static std::vector<std::function<std::optional<FieldValue>(Component&, const std::string&)>> e;
    return e;
}
}  // namespace

void addFieldExtension(std::function<std::optional<FieldValue>(Component&, const std::string&)> fn) {
    extensions().push_back(std::move(fn));
}

// Asks the extensions in the order they were added; the first to return a value wins, and nullopt
// passes the question on.
std::optional<FieldValue> fieldExtension(Component& c, const std::string& name) {
    for (auto& fn : extensions())
        if (auto v = fn(c, name)) return v;
    return std::nullopt;
}

}  // namespace mewo::app
