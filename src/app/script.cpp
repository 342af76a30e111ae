/*
 * Turns a text of line-based commands into a checked script and plays it against a running App.
 * Script::parse looks up each command in a shared registry and lets its check reject a badly
 * formed line, so ScriptPlayer::run and the command bodies can read arguments without testing them
 * again. During a run, select turns a selector into an object, field reads a value from it and
 * matches compares that value with the expected text. A failed command logs its script line and
 * sets a flag that becomes the exit code, but later lines still run. The registry fills itself
 * with the built-in commands on the first lookup.
 */
#include "app/script.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/app.h"
#include "platform/core/engine_internal.h"
#include "platform/device/device.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"

namespace mewo::app {

using namespace mewo::platform;

// ---- parsing ---------------------------------------------------------------------------------
namespace {

std::string trim(std::string_view s) {
    // The carriage return counts as a blank, so a script with CRLF line ends parses like one with
    // plain line feeds. A string of nothing but blanks gives an empty result.
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return "";
    const auto e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

// The rest of a line as a text: quotes are optional and keep leading and trailing blanks.
std::string textArg(const ScriptLine& l) {
    const std::string& r = l.rest;
    // The size test keeps a lone quote character from being taken as both the opening and the
    // closing quote; such a text is returned as it is.
    if (r.size() >= 2 && r.front() == '"' && r.back() == '"') return r.substr(1, r.size() - 2);
    return r;
}

std::string unquote(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// Parses the whole string as a finite number or gives nothing. The count of used characters
// rejects trailing text such as "3px", which stod alone would read as 3. stod throws on text
// without a number and on overflow, and the catch turns both into an empty result.
std::optional<double> number(const std::string& s) {
    if (s.empty()) return std::nullopt;
    try {
        std::size_t used = 0;
        const double v = std::stod(s, &used);
        if (used != s.size() || !std::isfinite(v)) return std::nullopt;
        return v;
    } catch (...) {
        return std::nullopt;
    }
}

// Goes through number, so the spelling may be that of a floating value: "2.0" and "1e3" give 2 and
// 1000, while "2.5" gives nothing.
std::optional<long> integer(const std::string& s) {
    auto v = number(s);
    if (!v || *v != std::floor(*v)) return std::nullopt;
    return static_cast<long>(*v);
}

using Check = std::function<std::optional<std::string>(const ScriptLine&)>;

// Builds a check that accepts min to max blank-separated words, both ends included. The closure
// keeps only the usage pointer and not a copy of the text, so callers must pass a string that
// outlives the registry, such as a literal.
Check argCount(std::size_t min, std::size_t max, const char* usage) {
    return [=](const ScriptLine& l) -> std::optional<std::string> {
        if (l.args.size() < min || l.args.size() > max) return std::string("usage: ") + usage;
        return std::nullopt;
    };
}

// Looks at the raw rest of the line instead of the word list, since the text may contain blanks.
// It keeps the usage pointer in the same way as argCount.
Check needsText(const char* usage) {
    return [=](const ScriptLine& l) -> std::optional<std::string> {
        if (l.rest.empty()) return std::string("usage: ") + usage;
        return std::nullopt;
    };
}

// A function-local static is built on first use, so commands can be added during static
// initialisation of another source file without depending on initialisation order.
std::vector<ScriptCommand>& registry() {
    static std::vector<ScriptCommand> commands;
    return commands;
}

}  // namespace

const std::vector<ScriptCommand>& scriptCommands();
void registerBuiltinCommands();

// Replaces a command of the same name, so names stay unique and the last registration wins. A
// command meant to override a built-in must therefore be added after the first call of
// scriptCommands, which registers the built-ins and would replace an earlier one.
void addScriptCommand(ScriptCommand command) {
    auto& r = registry();
    std::erase_if(r, [&](const ScriptCommand& c) { return c.name == command.name; });
    r.push_back(std::move(command));
}

// The static initialiser runs the registration once, on the first call. registerBuiltinCommands
// must not call this function itself, because that would re-enter an initialisation still in
// progress; it goes through addScriptCommand, which uses registry directly.
const std::vector<ScriptCommand>& scriptCommands() {
    static const bool once = (registerBuiltinCommands(), true);
    (void)once;
    return registry();
}

// The pointer refers into the registry's vector, so adding a command can invalidate it. Use it at
// once and don't store it.
static const ScriptCommand* findCommand(const std::string& name) {
    for (auto& c : scriptCommands())
        if (c.name == name) return &c;
    return nullptr;
}

// Parsing is all or nothing: the first unknown command or failed check gives an empty result and,
// if error is not null, a message of the form label:line: reason. An empty text gives a valid
// script with no lines.
std::optional<Script> Script::parse(const std::string& text, const std::string& label, std::string* error) {
    Script s;
    s.label = label;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are skipped, so messages show the position in the
        // source text.
        ++number;
        // A '#' starts a comment, unless it is inside quotes or starts a selector ("#id").
        std::string line;
        // Quote state starts afresh on each line. With a quote left open, a later '#' on that line
        // is kept as text.
        bool quoted = false;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '"') quoted = !quoted;
            if (c == '#' && !quoted && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
                // A '#' after a blank is kept when a character other than a space or another '#'
                // follows. So "click #42" keeps its selector and "wait 1 # pause" is cut after the
                // 1, but "wait 1 #pause" keeps "#pause" as a second word and fails the usage
                // check. In the first column '#' starts a comment whatever follows.
                const bool selector = i + 1 < raw.size() && raw[i + 1] != ' ' && raw[i + 1] != '#' && i > 0;
                if (!selector) break;
            }
            line.push_back(c);
        }
        line = trim(line);
        if (line.empty()) continue;
        ScriptLine l;
        l.number = number;
        const auto sp = line.find_first_of(" \t");
        l.command = line.substr(0, sp);
        // The rest keeps its inner spacing and quotes, while args is the same text split at blanks
        // without regard to quotes. For expect-log "a b" the rest is "a b" with its quotes, and
        // args holds two words with one quote each. Commands that take free text must therefore
        // read rest.
        l.rest = sp == std::string::npos ? "" : trim(line.substr(sp));
        std::istringstream words(l.rest);
        for (std::string w; words >> w;) l.args.push_back(w);
        // The name must be known at parse time, so commands of one's own have to be added before
        // the script is parsed.
        const ScriptCommand* c = findCommand(l.command);
        if (!c) {
            if (error) *error = fmt::format("{}:{}: unknown command \"{}\"", label, number, l.command);
            return std::nullopt;
        }
        // A check returns a reason on failure and nothing on success. The command bodies
        // dereference parsed numbers and index args on the strength of this call, so loosening a
        // check means revisiting the matching body.
        if (auto why = c->check(l)) {
            if (error) *error = fmt::format("{}:{}: {}: {}", label, number, l.command, *why);
            return std::nullopt;
        }
        s.lines.push_back(std::move(l));
    }
    return s;
}

// ---- the player ------------------------------------------------------------------------------
ScriptPlayer::ScriptPlayer(App& app, Script script) : app_(app), script_(std::move(script)) {
    // Starts at the current end of the log, so messages written before the player existed don't
    // count for the log expectations.
    logStart_ = Log::lines().size();
    // Default reference point for "tag:" selectors, which pick the nearest object: the main camera
    // if there is one, else the player, else no point at all. It is looked up again on each call,
    // so it follows moving objects and scene changes.
    viewpoint = []() -> std::optional<Vector3> {
        if (GameObject* cam = FindWithTag("MainCamera")) return cam->transform().position();
        if (GameObject* p = FindWithTag("Player")) return p->transform().position();
        return std::nullopt;
    };
}

// Steps up to the given number of frames and stops early on a quit request. The afterStep hook
// also runs for the frame that raised the request, because the request is read after it. A count
// of zero or less does nothing.
void ScriptPlayer::advance(long frames) {
    for (long i = 0; i < frames && !quit_; ++i) {
        app_.step();
        if (afterStep) afterStep();
        if (app_.quitRequested()) quit_ = true;
    }
}

// Records the failure for the exit code and returns false, so a command body can end with "return
// p.fail(...)". It does not stop the script.
bool ScriptPlayer::fail(const ScriptLine& line, const std::string& message) {
    failed_ = true;
    Log::error(fmt::format("script {}:{}: {}", script_.label, line.number, message));
    return false;
}

void ScriptPlayer::say(const std::string& text) {
    Log::info("[script] " + text);
}

// Moves the start of the searched log range to the current end, so later log expectations ignore
// what was written so far.
void ScriptPlayer::mark() {
    logStart_ = Log::lines().size();
}

// Plays the lines in order and returns 1 if any command failed, else 0. A negative limit means no
// limit; otherwise the limit is a budget of frames which the waits use up. When the script ends
// before the budget does, the remaining frames are still played.
int ScriptPlayer::run(double limitSeconds) {
    // Seconds become whole frames by rounding. With a dt of 0.02, a limit of 2 seconds is 100
    // frames; -1 marks a run without a limit.
    const long limitFrames = limitSeconds >= 0 ? std::lround(limitSeconds / app_.dt()) : -1;
    long ran = 0;
    auto budgetLeft = [&] { return limitFrames < 0 || ran < limitFrames; };
    for (const ScriptLine& l : script_.lines) {
        // Tested before each line, so once the budget is used up the remaining lines are skipped,
        // including expectations placed straight after the last wait. A limit of 0 runs no
        // command.
        if (quit_ || app_.quitRequested() || !budgetLeft()) break;
        // These two are handled here and not in their registered bodies because their length has
        // to be cut to the remaining budget and counted.
        if (l.command == "wait" || l.command == "frames") {
            long n = l.command == "wait" ? std::lround(*number(l.args[0]) / app_.dt()) : *integer(l.args[0]);
            // With 100 frames allowed and 50 already played, a wait of 150 frames is cut to 50.
            if (limitFrames >= 0) n = std::min(n, limitFrames - ran);
            advance(n);
            ran += n;
            continue;
        }
        // The name is looked up again without a null test because parse accepted only known
        // commands. The result is ignored on purpose of control flow: a failure is already
        // recorded by fail, and the next line runs anyway.
        findCommand(l.command)->run(*this, l);
    }
    if (limitFrames >= 0 && !quit_ && !app_.quitRequested()) advance(limitFrames - ran);
    return failed_ ? 1 : 0;
}

// Splits at the first dot and takes an optional index: "Bag.slots[2]" gives "Bag", "slots" and 2,
// and "Bag.size" gives index -1. A missing type, field name or closing bracket and a negative
// index are refused. The outputs may be partly written when it returns false, so callers must not
// use them then.
bool splitFieldRef(const std::string& fieldRef, std::string* type, std::string* field, int* index) {
    const auto dot = fieldRef.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == fieldRef.size()) return false;
    *type = fieldRef.substr(0, dot);
    std::string f = fieldRef.substr(dot + 1);
    *index = -1;
    if (auto br = f.find('['); br != std::string::npos) {
        if (f.back() != ']') return false;
        // For "slots[12]" the bracket is at 5 and the size is 9, so two characters are taken from
        // position 6, giving "12". Empty brackets give an empty string, which integer refuses.
        auto i = integer(f.substr(br + 1, f.size() - br - 2));
        if (!i || *i < 0) return false;
        *index = static_cast<int>(*i);
        f = f.substr(0, br);
    }
    *field = f;
    return !f.empty();
}

namespace {

// First component of a registered type, in hierarchy order: shown objects first, then hidden ones.
Component* firstComponent(const TypeInfo& t) {
    Component* found = nullptr;
    // The pass that takes in hidden objects runs only if the first pass found nothing, so a shown
    // object wins over a hidden one that comes earlier in the hierarchy.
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

// The start of the selector decides its meaning: "/" a path, "#" an id, "tag:" the nearest object
// with that tag. Anything else is a component type, or a Type.field reference that is followed to
// its target. Returns null on a miss and writes the reason if error is not null.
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
    if (selector.rfind("tag:", 0) == 0) {
        const std::string tag = selector.substr(4);
        const auto from = viewpoint ? viewpoint() : std::nullopt;
        GameObject* best = nullptr;
        float bestDist = 0;
        for (GameObject* o : FindGameObjectsWithTag(tag)) {
            // Without a viewpoint each distance is 0, and since only a strictly smaller distance
            // replaces the best, the first object returned wins. The same rule settles ties:
            // distances 5, 3, 3 pick the second object.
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
    // When the split fails, the whole selector is taken as a type name, and the split's outputs
    // are left unused.
    const bool hasField = splitFieldRef(selector, &type, &fieldName, &index);
    const TypeInfo* t = Registry::find(hasField ? type : selector);
    if (!t) return miss("unknown component type " + (hasField ? type : selector));
    Component* c = firstComponent(*t);
    if (!c) return miss("no object carries a " + t->name);
    if (!hasField) return &c->gameObject();
    const FieldInfo* f = t->findField(fieldName);
    if (!f) return miss(t->name + " has no field " + fieldName);
    const FieldValue v = f->value(*c);
    // Points into the local value v, either at v itself or at one of its list entries, so v has to
    // stay alive until the target is read.
    const FieldValue* ref = &v;
    if (index >= 0) {
        if (v.kind != FieldValue::Kind::List || index >= static_cast<int>(v.items.size()))
            return miss(fmt::format("{}.{} has no entry {}", t->name, fieldName, index));
        ref = &v.items[static_cast<std::size_t>(index)];
    }
    if (ref->kind != FieldValue::Kind::Reference) return miss(selector + " is not a reference");
    return ref->target ? ref->target : miss(selector + " is empty");
}

}  // namespace mewo::app

namespace mewo::app {

// Reads Type.field or Type.field[index] from the given object only; unlike select it does not
// search other objects. GameObject and Transform are answered by fixed names here, while other
// types go through the Registry. Gives nothing on a miss and writes the reason if error is not
// null.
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
        // The value holds four numbers; the dimension 3 tells matches to compare just the first
        // three.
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
        // If the object carries several components of the type, the first one is read.
        for (auto& comp : obj.components())
            if (t->isInstance(*comp)) {
                c = comp.get();
                break;
            }
        if (!c) return miss(obj.name + " has no " + type);
        // The order sets the precedence: "enabled" is answered first, then the extensions, then
        // the registered fields. An extension can therefore hide a registered field of the same
        // name, but not "enabled".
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
    // An index is applied after the value is read, so it works for extension fields too. Indexing
    // something that is not a list, or past its end, is a miss: index 3 on a list of three entries
    // gives "has no entry 3".
    if (index >= 0) {
        if (v->kind != FieldValue::Kind::List || index >= static_cast<int>(v->items.size()))
            return miss(fmt::format("{} has no entry {}", fieldRef.substr(0, fieldRef.find('[')), index));
        return v->items[static_cast<std::size_t>(index)];
    }
    return v;
}

// Compares a value with the text from a script, by the rules of the value's kind. The expected
// text is trimmed first, so callers may pass the raw remainder of a line. The reason is written
// only on a mismatch and only if why is not null.
bool ScriptPlayer::matches(const FieldValue& a, const std::string& expectedRaw, std::string* why) {
    const std::string e = trim(expectedRaw);
    auto no = [&] {
        if (why) *why = "is " + a.toString() + ", expected " + e;
        return false;
    };
    switch (a.kind) {
        case FieldValue::Kind::Number: {
            auto n = number(e);
            // The tolerance absorbs float rounding: a stored 0.1f is about 0.1000000015 as a
            // double and still matches "0.1".
            return n && std::fabs(*n - a.number) <= 1e-4 ? true : no();
        }
        case FieldValue::Kind::Bool:
            return (e == "true" && a.boolean) || (e == "false" && !a.boolean) ? true : no();
        case FieldValue::Kind::Text:
            return unquote(e) == a.text ? true : no();
        case FieldValue::Kind::Reference:
            // The bare words "set" and "empty" test whether the reference has a target; other text
            // is compared with the value's own text. The words are tested before quotes are
            // removed, so a quoted "set" is compared as text.
            if (e == "set") return a.boolean ? true : no();
            if (e == "empty") return !a.boolean ? true : no();
            return a.boolean && unquote(e) == a.text ? true : no();
        case FieldValue::Kind::Vector: {
            // Expects components in parentheses separated by blanks, as in (1 2.5 0), with as many
            // as the value has dimensions. Commas fail, because "1," is not a number.
            if (e.size() < 2 || e.front() != '(' || e.back() != ')') return no();
            std::istringstream in(e.substr(1, e.size() - 2));
            std::vector<std::string> parts;
            for (std::string p; in >> p;) parts.push_back(p);
            if (static_cast<int>(parts.size()) != a.dims) return no();
            for (int i = 0; i < a.dims; ++i) {
                auto n = number(parts[static_cast<std::size_t>(i)]);
                if (!n || std::fabs(*n - a.vec[i]) > 1e-4) return no();
            }
            return true;
        }
        case FieldValue::Kind::List:
            // A list is compared with its whole printed form, so spacing and entry order have to
            // match exactly. Copy the expected text from the output of print, or test single
            // entries by index.
            return a.toString() == e ? true : no();
        case FieldValue::Kind::Other:
            return no();
    }
    return no();
}

// ---- extensions of `print` / `expect-field` ----------------------------------------------------
namespace {
std::vector<std::function<std::optional<FieldValue>(Component&, const std::string&)>>& extensions() {
    static std::vector<std::function<std::optional<FieldValue>(Component&, const std::string&)>> e;
    return e;
}
}  // namespace

// Extensions are asked in the order they were added and the first one that answers wins, the
// reverse of addScriptCommand, where the last registration wins.
void addFieldExtension(std::function<std::optional<FieldValue>(Component&, const std::string&)> fn) {
    extensions().push_back(std::move(fn));
}

std::optional<FieldValue> fieldExtension(Component& c, const std::string& name) {
    for (auto& fn : extensions())
        if (auto v = fn(c, name)) return v;
    return std::nullopt;
}

// ---- the commands ------------------------------------------------------------------------------
namespace {

// Serves both expect-log and expect-no-log: looks for the text as a case-sensitive substring of
// the log lines since the last mark and succeeds if the outcome equals wanted. It checks only what
// has been logged up to now and does not wait for a line to appear.
bool expectLog(ScriptPlayer& p, const ScriptLine& l, bool wanted) {
    const std::string text = textArg(l);
    const auto& lines = Log::lines();
    bool found = false;
    for (std::size_t i = p.logStart(); i < lines.size() && !found; ++i)
        found = lines[i].text.find(text) != std::string::npos;
    if (found == wanted) return true;
    return p.fail(l,
                  wanted ? "no log line contains \"" + text + "\"" : "a log line contains \"" + text + "\"");
}

// Turns the raw text after a method name into the argument kind the method declares. An empty
// optional means failure and leaves a reason in why, which must not be null here. For an object,
// select writes the reason.
std::optional<Arg> parseArg(ScriptPlayer& p, ArgKind kind, const std::string& raw, std::string* why) {
    switch (kind) {
        case ArgKind::None:
            if (!raw.empty()) *why = "takes no argument";
            // An engaged optional holding an empty Arg is the success value for a method without
            // an argument, distinct from the empty optional that reports an error.
            return raw.empty() ? std::optional<Arg>(Arg{}) : std::nullopt;
        case ArgKind::Bool:
            if (raw == "true" || raw == "false") return Arg(raw == "true");
            *why = "takes true or false";
            return std::nullopt;
        case ArgKind::Int:
            if (auto i = integer(raw)) return Arg(static_cast<int>(*i));
            *why = "takes a whole number";
            return std::nullopt;
        case ArgKind::Float:
            if (auto n = number(raw)) return Arg(static_cast<float>(*n));
            *why = "takes a number";
            return std::nullopt;
        case ArgKind::String:
            return Arg(unquote(raw));
        case ArgKind::Object:
            if (GameObject* o = p.select(raw, why)) return Arg(Ref<GameObject>(o));
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Adds the built-in commands. Each pairs a check, run at parse time on the text alone, with a body
// that runs during play and may look at objects, the log or the store. Conditions that depend on
// the running app, such as whether an object exists, belong in the body.
void registerBuiltinCommands() {
    auto add = [](const char* name, Check check, std::function<bool(ScriptPlayer&, const ScriptLine&)> run) {
        addScriptCommand({name, std::move(check), std::move(run)});
    };
    // Body for wait and frames, which ScriptPlayer::run carries out itself. They are registered so
    // that parse knows their names and checks their arguments.
    auto nothing = [](ScriptPlayer&, const ScriptLine&) { return true; };

    add(
        "wait",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.size() != 1 || !number(l.args[0]) || *number(l.args[0]) < 0)
                return "usage: wait SECONDS";
            return std::nullopt;
        },
        nothing);
    add(
        "frames",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.size() != 1 || !integer(l.args[0]) || *integer(l.args[0]) < 0)
                return "usage: frames N";
            return std::nullopt;
        },
        nothing);

    // Tests the object step by step before pressing, so the message says which condition failed.
    // The test for being shown is needed because select can also return hidden objects.
    add("click", argCount(1, 1, "click SELECTOR"), [](ScriptPlayer& p, const ScriptLine& l) {
        std::string why;
        GameObject* o = p.select(l.args[0], &why);
        if (!o) return p.fail(l, why);
        auto* b = o->GetComponent<Button>();
        if (!b) return p.fail(l, o->name + " has no Button");
        if (!o->activeInHierarchy()) return p.fail(l, o->name + " is not shown");
        if (!b->canBePressed()) return p.fail(l, o->name + " is not interactable");
        b->Click();
        return true;
    });

    // Sets the value directly through the Slider instead of imitating a drag, and refuses a slider
    // that is disabled, hidden or not interactable.
    add(
        "slide",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.size() != 2 || !number(l.args[1])) return "usage: slide SELECTOR VALUE";
            return std::nullopt;
        },
        [](ScriptPlayer& p, const ScriptLine& l) {
            std::string why;
            GameObject* o = p.select(l.args[0], &why);
            if (!o) return p.fail(l, why);
            auto* s = o->GetComponent<Slider>();
            if (!s) return p.fail(l, o->name + " has no Slider");
            if (!s->isActiveAndEnabled() || !s->interactable) return p.fail(l, o->name + " cannot be moved");
            s->setValue(static_cast<float>(*number(l.args[1])));
            return true;
        });

    // Calls a registered method on the first object that carries the type, with shown objects
    // preferred as in select. Only the dot is checked at parse time; the type, the method and the
    // argument are resolved when the line runs.
    add(
        "call",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.empty() || l.args[0].find('.') == std::string::npos)
                return "usage: call Type.method [ARG]";
            return std::nullopt;
        },
        [](ScriptPlayer& p, const ScriptLine& l) {
            const std::string& fieldRef = l.args[0];
            const std::string type = fieldRef.substr(0, fieldRef.find('.'));
            const std::string method = fieldRef.substr(fieldRef.find('.') + 1);
            const TypeInfo* t = Registry::find(type);
            if (!t) return p.fail(l, "unknown component type " + type);
            const MethodInfo* m = t->findMethod(method);
            if (!m) return p.fail(l, type + " has no method " + method);
            std::string why;
            GameObject* o = p.select(type, &why);
            if (!o) return p.fail(l, why);
            // Takes everything after the method name, so a string argument may contain blanks: for
            // call Shop.buy "big box" the first 8 characters are skipped and parseArg removes the
            // quotes, giving big box.
            const std::string raw = trim(l.rest.substr(fieldRef.size()));
            auto arg = parseArg(p, m->arg, raw, &why);
            if (!arg) return p.fail(l, fieldRef + " " + why);
            invokeMethod(*o->GetComponentByTypeName(type), *m, *arg);
            return true;
        });

    add(
        "network",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.size() != 1 || (l.args[0] != "online" && l.args[0] != "offline"))
                return "usage: network online|offline";
            return std::nullopt;
        },
        [](ScriptPlayer&, const ScriptLine& l) {
            // The check has let through only the two words, so whatever is not "online" here is
            // "offline".
            Device::setReachabilityOverride(l.args[0] == "online" ? Reachability::ViaLocalNetwork
                                                                  : Reachability::NotReachable);
            return true;
        });

    add("background", argCount(0, 0, "background"), [](ScriptPlayer&, const ScriptLine&) {
        Engine::get().service<AppLifecycle>().sendToBackground();
        return true;
    });
    add("foreground", argCount(0, 0, "foreground"), [](ScriptPlayer&, const ScriptLine&) {
        Engine::get().service<AppLifecycle>().bringToForeground();
        return true;
    });

    add(
        "clock",
        [](const ScriptLine& l) -> std::optional<std::string> {
            // Reads the whole rest and not args, because a date and time contains a blank and
            // would be split into two words.
            const std::string a = unquote(l.rest);
            // Three characters are the least a shift can have: the plus sign, one digit and the
            // unit. For "+2d" the part between sign and unit is "2".
            if (a.size() >= 3 && a[0] == '+' && (a.back() == 'd' || a.back() == 'h') &&
                integer(a.substr(1, a.size() - 2)))
                return std::nullopt;
            if (Device::parseClock(a)) return std::nullopt;
            return "usage: clock +Nd | +Nh | \"YYYY-MM-DD HH:MM:SS\"";
        },
        [](ScriptPlayer&, const ScriptLine& l) {
            const std::string a = unquote(l.rest);
            if (a[0] == '+') {
                const long n = *integer(a.substr(1, a.size() - 2));
                // The shift is passed in seconds: "+2d" gives 172800 and "+3h" gives 10800.
                Device::shiftClock(std::chrono::seconds(n * (a.back() == 'd' ? 86400 : 3600)));
            } else {
                Device::setClock(*Device::parseClock(a));
            }
            return true;
        });

    add("expect-log", needsText("expect-log TEXT"),
        [](ScriptPlayer& p, const ScriptLine& l) { return expectLog(p, l, true); });
    add("expect-no-log", needsText("expect-no-log TEXT"),
        [](ScriptPlayer& p, const ScriptLine& l) { return expectLog(p, l, false); });
    add(
        "expect-log-count",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.size() < 2 || !integer(l.args[0]) || *integer(l.args[0]) < 0)
                return "usage: expect-log-count N TEXT";
            return std::nullopt;
        },
        [](ScriptPlayer& p, const ScriptLine& l) {
            const long want = *integer(l.args[0]);
            // A copy of the line with the count cut off lets textArg apply its quote rules to the
            // text alone, while the original line stays available for the failure message.
            ScriptLine rest = l;
            rest.rest = trim(l.rest.substr(l.args[0].size()));
            const std::string text = textArg(rest);
            long n = 0;
            const auto& lines = Log::lines();
            // Counts lines and not occurrences, so a line that contains the text twice adds one.
            // The number must match exactly; 0 acts like expect-no-log.
            for (std::size_t i = p.logStart(); i < lines.size(); ++i)
                if (lines[i].text.find(text) != std::string::npos) ++n;
            if (n == want) return true;
            return p.fail(l, fmt::format("{} log lines contain \"{}\", expected {}", n, text, want));
        });

    add(
        "expect-time-scale",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.size() != 1 || !number(l.args[0])) return "usage: expect-time-scale X";
            return std::nullopt;
        },
        [](ScriptPlayer& p, const ScriptLine& l) {
            const double want = *number(l.args[0]);
            if (std::fabs(Time::timeScale() - want) <= 1e-4) return true;
            return p.fail(l, fmt::format("time scale is {}, expected {}", Time::timeScale(), want));
        });

    // One body serves both commands. The flag is captured by value because the closure is kept in
    // the registry long after the loop variable is gone.
    for (bool active : {true, false}) {
        add(active ? "expect-active" : "expect-inactive",
            argCount(1, 1, active ? "expect-active SELECTOR" : "expect-inactive SELECTOR"),
            [active](ScriptPlayer& p, const ScriptLine& l) {
                std::string why;
                GameObject* o = p.select(l.args[0], &why);
                if (!o) return active ? p.fail(l, why) : true;  // a missing object is not shown
                if (o->activeInHierarchy() == active) return true;
                return p.fail(l, l.args[0] + (active ? " is not shown" : " is shown"));
            });
    }

    add(
        "expect-scene",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.size() != 1 || !integer(l.args[0])) return "usage: expect-scene N";
            return std::nullopt;
        },
        [](ScriptPlayer& p, const ScriptLine& l) {
            const long want = *integer(l.args[0]);
            if (Scenes::activeIndex() == want) return true;
            return p.fail(l, fmt::format("scene {} is running, expected {}", Scenes::activeIndex(), want));
        });

    add(
        "expect-key",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.size() < 2) return "usage: expect-key KEY VALUE";
            return std::nullopt;
        },
        [](ScriptPlayer& p, const ScriptLine& l) {
            const std::string& key = l.args[0];
            const std::string want = trim(l.rest.substr(key.size()));
            FieldValue actual;
            // The kind under which the key is stored picks the getter and thereby the comparison:
            // numbers match within the tolerance, text must be equal. The word "none" passes for a
            // key that was never written; for a text key it is compared as ordinary text.
            switch (Store::KindOf(key)) {
                case Store::Kind::None:
                    if (want == "none") return true;
                    return p.fail(l, key + " was never written, expected " + want);
                case Store::Kind::Int:
                    actual = FieldValue::num(Store::GetInt(key));
                    break;
                case Store::Kind::Float:
                    actual = FieldValue::num(Store::GetFloat(key));
                    break;
                case Store::Kind::Text:
                    actual = FieldValue::str(Store::GetString(key));
                    break;
            }
            std::string why;
            if (ScriptPlayer::matches(actual, want, &why)) return true;
            return p.fail(l, key + " " + why);
        });

    add(
        "set-key",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.size() < 3 || (l.args[1] != "int" && l.args[1] != "float" && l.args[1] != "text"))
                return "usage: set-key KEY int|float|text VALUE";
            // Numbers are checked at parse time, so the body can dereference the parsed value
            // directly.
            if (l.args[1] == "int" && !integer(l.args[2])) return "an int value must be a whole number";
            if (l.args[1] == "float" && !number(l.args[2])) return "a float value must be a number";
            return std::nullopt;
        },
        [](ScriptPlayer&, const ScriptLine& l) {
            const std::string& key = l.args[0];
            if (l.args[1] == "int") {
                Store::SetInt(key, static_cast<std::int32_t>(*integer(l.args[2])));
            } else if (l.args[1] == "float") {
                Store::SetFloat(key, static_cast<float>(*number(l.args[2])));
            } else {
                const auto at = l.rest.find(l.args[1]) + l.args[1].size();
                Store::SetString(key, unquote(trim(l.rest.substr(at))));
            }
            return true;
        });

    // Reports how many objects have exactly this name, hidden ones included, and has no expected
    // value to fail on.
    add("count", needsText("count NAME"), [](ScriptPlayer& p, const ScriptLine& l) {
        const std::string name = textArg(l);
        long n = 0;
        Engine::get().visit(
            [&](GameObject& o) {
                if (o.name == name) ++n;
                // Returning false keeps the visit going, so objects after the first match are
                // counted too.
                return false;
            },
            true);
        p.say(fmt::format("count {} = {}", name, n));
        return true;
    });

    add(
        "expect-field",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.size() < 3) return "usage: expect-field SELECTOR Type.field VALUE";
            return std::nullopt;
        },
        [](ScriptPlayer& p, const ScriptLine& l) {
            std::string why;
            GameObject* o = p.select(l.args[0], &why);
            if (!o) return p.fail(l, why);
            auto v = p.field(*o, l.args[1], &why);
            if (!v) return p.fail(l, why);
            // The search for the field starts after the selector, so a selector that contains the
            // same text is not matched by mistake. For "Bag.owner Bag.owner set" it starts at 9,
            // finds the second Bag.owner at 10 and leaves " set", which matches trims.
            const auto at = l.rest.find(l.args[1], l.args[0].size()) + l.args[1].size();
            if (ScriptPlayer::matches(*v, l.rest.substr(at), &why)) return true;
            return p.fail(l, l.args[0] + " " + l.args[1] + " " + why);
        });

    add("print", argCount(2, 2, "print SELECTOR Type.field"), [](ScriptPlayer& p, const ScriptLine& l) {
        std::string why;
        GameObject* o = p.select(l.args[0], &why);
        if (!o) return p.fail(l, why);
        auto v = p.field(*o, l.args[1], &why);
        if (!v) return p.fail(l, why);
        p.say(fmt::format("{} {} = {}", l.args[0], l.args[1], v->toString()));
        return true;
    });

    add("mark", argCount(0, 0, "mark"), [](ScriptPlayer& p, const ScriptLine&) {
        p.mark();
        return true;
    });

    add(
        "load",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.size() != 1 || !integer(l.args[0]) || *integer(l.args[0]) < 0) return "usage: load N";
            return std::nullopt;
        },
        [](ScriptPlayer& p, const ScriptLine& l) {
            const int index = static_cast<int>(*integer(l.args[0]));
            // Tested when the line runs, so a missing scene file becomes a script failure with its
            // line number and Scenes::Load is not called.
            if (!std::filesystem::exists(Engine::get().scenePath(index)))
                return p.fail(l, fmt::format("there is no scene {}", index));
            Scenes::Load(index);
            return true;
        });

    add("quit", argCount(0, 0, "quit"), [](ScriptPlayer&, const ScriptLine&) {
        Device::quit();
        return true;
    });
}

}  // namespace mewo::app
