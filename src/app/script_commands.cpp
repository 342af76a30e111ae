// The script commands every run knows: inputs, time, the store, expectations and scenes.
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "app/app.h"
#include "app/script.h"
#include "app/script_internal.h"
#include "platform/core/engine_internal.h"
#include "platform/device/device.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"

namespace mewo::app {

using namespace mewo::platform;

namespace {

// Supplies the built-in commands that drive the scene, change the clock, network and store, and
// test the outcome. registerBuiltinCommands enters each one in the shared table as a pair of
// functions. The first sees only the line, while the script is parsed, and returns a reason to
// refuse it; the second runs later with the player, and can dereference parsed numbers because the
// first has accepted them. A failing step goes through ScriptPlayer::fail, which marks the run as
// failed but lets later lines go on. The log expectations share a start index held by the player,
// which `mark` moves.
constexpr double kFloatMax = std::numeric_limits<float>::max();

// How far `clock +N<unit>` may move the clock: a century either way.
std::int64_t clockSpan(char unit) {
    // A century is 100 x 365.25 = 36525 days, or 876600 hours. Any unit but 'd' counts as hours.
    return unit == 'd' ? 36525 : 36525 * 24;
}

}  // namespace

namespace {

// Serves expect-log and expect-no-log: looks for a plain, case-sensitive substring in the lines
// from logStart() on, so what was logged before the player was made or before the last `mark` does
// not count. `wanted` is the outcome that passes.
bool expectLog(ScriptPlayer& p, const ScriptLine& l, bool wanted) {
    const std::string text = textArg(l);
    const auto& lines = Log::lines();
    bool found = false;
    // One hit settles either command, so the search ends there.
    for (std::size_t i = p.logStart(); i < lines.size() && !found; ++i)
        found = lines[i].text.find(text) != std::string::npos;
    if (found == wanted) return true;
    return p.fail(l,
                  wanted ? "no log line contains \"" + text + "\"" : "a log line contains \"" + text + "\"");
}

std::optional<Arg> parseArg(ScriptPlayer& p, ArgKind kind, const std::string& raw, std::string* why) {
    switch (kind) {
        case ArgKind::None:
            // Text after a method without a parameter is refused rather than ignored.
            if (!raw.empty()) *why = "takes no argument";
            return raw.empty() ? std::optional<Arg>(Arg{}) : std::nullopt;
        case ArgKind::Bool:
            if (raw == "true" || raw == "false") return Arg(raw == "true");
            *why = "takes true or false";
            return std::nullopt;
        case ArgKind::Int:
            // The bounds keep the cast to int exact: 2147483648 is refused instead of wrapping,
            // while "1e3" arrives as 1000.
            if (auto i = parseInteger(raw, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
                return Arg(static_cast<int>(*i));
            *why = "takes a whole number that fits 32 bits";
            return std::nullopt;
        case ArgKind::Float:
            if (auto n = parseNumber(raw, -kFloatMax, kFloatMax)) return Arg(static_cast<float>(*n));
            *why = "takes a finite number";
            return std::nullopt;
        case ArgKind::String:
            // Every text is accepted, even none: a bare `call Type.method` passes an empty string.
            return Arg(unquote(raw));
        case ArgKind::Object:
            if (GameObject* o = p.select(raw, why)) return Arg(Ref<GameObject>(o));
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// The lambdas are stored in the table and outlive this call, so they must not capture locals by
// reference. Commands are found by name, so their order here does not matter.
void registerBuiltinCommands() {
    auto add = [](const char* name, Check check, std::function<bool(ScriptPlayer&, const ScriptLine&)> run) {
        addScriptCommand({name, std::move(check), std::move(run)});
    };
    // Placeholder for commands the player carries out itself: ScriptPlayer::run recognises `wait`
    // and `frames` by name and advances the game instead of calling this. Renaming either one here
    // alone would leave a step that does nothing.
    auto nothing = [](ScriptPlayer&, const ScriptLine&) { return true; };

    add(
        "wait",
        [](const ScriptLine& l) -> std::optional<std::string> {
            // Same bounds as in ScriptPlayer::framesOf, which dereferences the parsed number
            // untested; widening them only here would let through a line it cannot read.
            if (l.args.size() != 1 || !parseNumber(l.args[0], 0, kMaxScriptSeconds))
                return fmt::format("usage: wait SECONDS (0 to {:g})", kMaxScriptSeconds);
            return std::nullopt;
        },
        nothing);
    add(
        "frames",
        [](const ScriptLine& l) -> std::optional<std::string> {
            // Zero is valid and advances nothing. These bounds also have to match framesOf.
            if (l.args.size() != 1 || !parseInteger(l.args[0], 0, kMaxScriptFrames))
                return fmt::format("usage: frames N (0 to {})", kMaxScriptFrames);
            return std::nullopt;
        },
        nothing);

    // The selector must be one word, since args are split on blanks; a path with a blank in it is
    // refused as a usage error.
    add("click", argCount(1, 1, "click SELECTOR"), [](ScriptPlayer& p, const ScriptLine& l) {
        std::string why;
        GameObject* o = p.select(l.args[0], &why);
        if (!o) return p.fail(l, why);
        auto* b = o->GetComponent<Button>();
        // Each obstacle has its own message, and Click() is reached only when the button exists,
        // is shown and can be pressed.
        if (!b) return p.fail(l, o->name + " has no Button");
        if (!o->activeInHierarchy()) return p.fail(l, o->name + " is not shown");
        if (!b->canBePressed()) return p.fail(l, o->name + " is not interactable");
        b->Click();
        return true;
    });

    add(
        "slide",
        [](const ScriptLine& l) -> std::optional<std::string> {
            // Held to the float range because the run step narrows the number to float; 1e39 is a
            // valid double but is refused here.
            if (l.args.size() != 2 || !parseNumber(l.args[1], -kFloatMax, kFloatMax))
                return "usage: slide SELECTOR VALUE";
            return std::nullopt;
        },
        [](ScriptPlayer& p, const ScriptLine& l) {
            std::string why;
            GameObject* o = p.select(l.args[0], &why);
            if (!o) return p.fail(l, why);
            auto* s = o->GetComponent<Slider>();
            if (!s) return p.fail(l, o->name + " has no Slider");
            if (!s->isActiveAndEnabled() || !s->interactable) return p.fail(l, o->name + " cannot be moved");
            // Needs no bounds of its own: the check has already applied them to this same word.
            s->setValue(static_cast<float>(*parseNumber(l.args[1])));
            return true;
        });

    add(
        "call",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.empty() || l.args[0].find('.') == std::string::npos)
                return "usage: call Type.method [ARG]";
            return std::nullopt;
        },
        [](ScriptPlayer& p, const ScriptLine& l) {
            const std::string& fieldRef = l.args[0];
            // Splits at the first dot, which the check guarantees: "Shop.Buy" gives the type
            // "Shop" and the method "Buy".
            const std::string type = fieldRef.substr(0, fieldRef.find('.'));
            const std::string method = fieldRef.substr(fieldRef.find('.') + 1);
            // Type and method are looked up before any object, so a misspelt name is reported as
            // such even when the scene has no object of that type.
            const TypeInfo* t = Registry::find(type);
            if (!t) return p.fail(l, "unknown component type " + type);
            const MethodInfo* m = t->findMethod(method);
            if (!m) return p.fail(l, type + " has no method " + method);
            std::string why;
            // The bare type name doubles as the selector; the component is then fetched by that
            // name from the object found.
            GameObject* o = p.select(type, &why);
            if (!o) return p.fail(l, why);
            // The whole remainder is the argument, so a text with blanks needs no quotes: `call
            // Shop.Say hello there` passes "hello there".
            const std::string raw = restAfter(l, 1);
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
            Device::setReachabilityOverride(l.args[0] == "online" ? Reachability::ViaLocalNetwork
                                                                  : Reachability::NotReachable);
            return true;
        });

    add("background", argCount(0, 0, "background"), [](ScriptPlayer&, const ScriptLine&) {
        // This line asks for no frames itself; a `wait` or `frames` after it is what spends time
        // in the background.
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
            // Uses the unquoted rest, not args, because a date with a time contains a blank and
            // would be split in two.
            const std::string a = unquote(l.rest);
            // The shortest shift has three characters, as in "+1d". N lies between the sign and
            // the unit: "+36h" has size 4, so substr(1, 2) gives "36". N may have a minus of its
            // own, so "+-2d" goes back two days.
            if (a.size() >= 3 && a[0] == '+' && (a.back() == 'd' || a.back() == 'h') &&
                parseInteger(a.substr(1, a.size() - 2), -clockSpan(a.back()), clockSpan(a.back())))
                return std::nullopt;
            if (Device::parseClock(a)) return std::nullopt;
            return fmt::format(
                "usage: clock +Nd | +Nh | \"YYYY-MM-DD HH:MM:SS\" (N within {} days or {} hours)",
                clockSpan('d'), clockSpan('h'));
        },
        [](ScriptPlayer&, const ScriptLine& l) {
            const std::string a = unquote(l.rest);
            if (a[0] == '+') {
                // Needs 64 bits: 36525 days x 86400 is 3155760000 seconds, more than a 32-bit int
                // holds. "+36h" shifts by 36 x 3600 = 129600 seconds.
                const std::int64_t n =
                    *parseInteger(a.substr(1, a.size() - 2), -clockSpan(a.back()), clockSpan(a.back()));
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
            if (l.args.size() < 2 || !parseInteger(l.args[0], 0, std::numeric_limits<std::int64_t>::max()))
                return "usage: expect-log-count N TEXT";
            return std::nullopt;
        },
        [](ScriptPlayer& p, const ScriptLine& l) {
            const std::int64_t want = *parseInteger(l.args[0], 0, std::numeric_limits<std::int64_t>::max());
            // Skips only the count: for `expect-log-count 2 2 coins` the text is "2 coins".
            const std::string text = unquote(restAfter(l, 1));
            std::int64_t n = 0;
            const auto& lines = Log::lines();
            // Counts lines, not occurrences, so a line holding the text twice adds one. It cannot
            // stop early as expectLog does, because too many matches fail as well.
            for (std::size_t i = p.logStart(); i < lines.size(); ++i)
                if (lines[i].text.find(text) != std::string::npos) ++n;
            if (n == want) return true;
            return p.fail(l, fmt::format("{} log lines contain \"{}\", expected {}", n, text, want));
        });

    add(
        "expect-time-scale",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.size() != 1 || !parseNumber(l.args[0])) return "usage: expect-time-scale X";
            return std::nullopt;
        },
        [](ScriptPlayer& p, const ScriptLine& l) {
            const double want = *parseNumber(l.args[0]);
            // The tolerance is absolute: against an expected 0.5, a scale of 0.50005 passes and
            // 0.5002 fails.
            if (std::fabs(Time::timeScale() - want) <= 1e-4) return true;
            return p.fail(l, fmt::format("time scale is {}, expected {}", Time::timeScale(), want));
        });

    // Registers both commands from one body. `active` is captured by value because the lambda is
    // called long after the loop has ended.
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
            if (l.args.size() != 1 || !parseInteger(l.args[0], 0, std::numeric_limits<int>::max()))
                return "usage: expect-scene N";
            return std::nullopt;
        },
        [](ScriptPlayer& p, const ScriptLine& l) {
            const std::int64_t want = *parseInteger(l.args[0], 0, std::numeric_limits<int>::max());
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
            const std::string want = restAfter(l, 1);
            FieldValue actual;
            // The kind the key was stored with picks the getter, so the script need not name it.
            switch (Store::KindOf(key)) {
                case Store::Kind::None:
                    // `expect-key KEY none` asserts that the key was never written. For a key that
                    // has a value, "none" is compared like any other expected text.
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
            // The count is tested first because the conditions below read args[1] and args[2].
            if (l.args.size() < 3 || (l.args[1] != "int" && l.args[1] != "float" && l.args[1] != "text"))
                return "usage: set-key KEY int|float|text VALUE";
            if (l.args[1] == "int" && !parseInteger(l.args[2], std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max()))
                return "an int value must be a whole number from -2147483648 to 2147483647";
            if (l.args[1] == "int" || l.args[1] == "float") {
                // A number is exactly one word, whereas a text runs to the end of the line.
                if (l.args.size() != 3) return "usage: set-key KEY int|float VALUE";
            }
            if (l.args[1] == "float" && !parseNumber(l.args[2], -kFloatMax, kFloatMax))
                return "a float value must be a finite number within the 32-bit float range";
            return std::nullopt;
        },
        [](ScriptPlayer&, const ScriptLine& l) {
            const std::string& key = l.args[0];
            if (l.args[1] == "int") {
                Store::SetInt(key, static_cast<std::int32_t>(*parseInteger(l.args[2], INT32_MIN, INT32_MAX)));
            } else if (l.args[1] == "float") {
                Store::SetFloat(key, static_cast<float>(*parseNumber(l.args[2])));
            } else {
                // Skips the key and the kind: `set-key title text "big cat"` stores big cat
                // without the quotes, and a value of "" stores an empty text.
                Store::SetString(key, unquote(restAfter(l, 2)));
            }
            return true;
        });

    // Reports and never fails, even at zero. The name must match exactly, and all of the line
    // after the command is the name.
    add("count", needsText("count NAME"), [](ScriptPlayer& p, const ScriptLine& l) {
        const std::string name = textArg(l);
        long n = 0;
        Engine::get().visit(
            [&](GameObject& o) {
                if (o.name == name) ++n;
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
            // The value is everything after the first two words, so one with blanks, such as (1,
            // 2, 3), is compared whole.
            if (ScriptPlayer::matches(*v, restAfter(l, 2), &why)) return true;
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
        // Moves the start of the log search to the present end of the log; the expect-log family
        // then sees only later lines.
        p.mark();
        return true;
    });

    add(
        "load",
        [](const ScriptLine& l) -> std::optional<std::string> {
            if (l.args.size() != 1 || !parseInteger(l.args[0], 0, std::numeric_limits<int>::max()))
                return "usage: load N (a build index)";
            return std::nullopt;
        },
        [](ScriptPlayer& p, const ScriptLine& l) {
            const int index = static_cast<int>(*parseInteger(l.args[0], 0, std::numeric_limits<int>::max()));
            // Whether the scene exists is tested when the line runs, not when it is parsed, so a
            // wrong index fails this step and the rest of the script still plays.
            if (!std::filesystem::exists(Engine::get().scenePath(index)))
                return p.fail(l, fmt::format("there is no scene {}", index));
            Scenes::Load(index);
            return true;
        });

    add("quit", argCount(0, 0, "quit"), [](ScriptPlayer&, const ScriptLine&) {
        // The player looks for a quit after each line it runs. Waits directly after this one are
        // then skipped, and the first other line is reported as not run.
        Device::quit();
        return true;
    });
}

}  // namespace mewo::app
