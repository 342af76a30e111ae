#include "platform/ui/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/core/log.h"
#include "platform/store/store.h"
#include "platform/ui/ui.h"

namespace mewo::platform::settings {

namespace {

// What was last reported of each key: one warning per bad value, however often it is read.
std::mutex warnedMutex;
std::map<std::string, std::string, std::less<>> warned;

void warnOnce(std::string_view key, const std::string& why, const std::string& def) {
    std::lock_guard lock(warnedMutex);
    auto it = warned.find(key);
    if (it != warned.end() && it->second == why) return;
    warned.insert_or_assign(std::string(key), why);
    Log::warning(fmt::format("[settings] {} {}: using the default {}", key, why, def));
}

void written(std::string_view key) {
    std::lock_guard lock(warnedMutex);
    if (auto it = warned.find(key); it != warned.end()) warned.erase(it);
}

std::string kindName(Store::Kind k) {
    switch (k) {
        case Store::Kind::Int:
            return "an int";
        case Store::Kind::Float:
            return "a float";
        case Store::Kind::Text:
            return "a text";
        case Store::Kind::None:
            break;
    }
    return "nothing";
}

bool knownKey(std::string_view name) {
    const auto& names = knownKeyNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

float read(const FloatSetting& s) {
    const Store::Kind kind = Store::KindOf(s.key);
    if (kind == Store::Kind::None) return s.def;
    if (kind != Store::Kind::Float) {
        warnOnce(s.key, "holds " + kindName(kind) + ", not a float", fmt::format("{}", s.def));
        return s.def;
    }
    const float v = Store::GetFloat(s.key, s.def);
    if (!std::isfinite(v) || v < s.min || v > s.max) {
        warnOnce(s.key, fmt::format("is {}, outside {}..{}", v, s.min, s.max), fmt::format("{}", s.def));
        return s.def;
    }
    return v;
}

int read(const IntSetting& s) {
    const Store::Kind kind = Store::KindOf(s.key);
    if (kind == Store::Kind::None) return s.def;
    if (kind != Store::Kind::Int) {
        warnOnce(s.key, "holds " + kindName(kind) + ", not an int", fmt::format("{}", s.def));
        return s.def;
    }
    const int v = Store::GetInt(s.key, s.def);
    if (v < s.min || v > s.max) {
        warnOnce(s.key, fmt::format("is {}, outside {}..{}", v, s.min, s.max), fmt::format("{}", s.def));
        return s.def;
    }
    return v;
}

bool write(const FloatSetting& s, float value) {
    if (!std::isfinite(value) || value < s.min || value > s.max) return false;
    Store::SetFloat(s.key, value);
    Store::Flush();
    written(s.key);
    return true;
}

bool write(const IntSetting& s, int value) {
    if (value < s.min || value > s.max) return false;
    Store::SetInt(s.key, value);
    Store::Flush();
    written(s.key);
    return true;
}

std::string keyFor(std::string_view action, std::string_view defaultKey) {
    const std::string key = std::string(KeyPrefix) + std::string(action);
    const Store::Kind kind = Store::KindOf(key);
    if (kind == Store::Kind::None) return std::string(defaultKey);
    if (kind != Store::Kind::Text) {
        warnOnce(key, "holds " + kindName(kind) + ", not a key name", std::string(defaultKey));
        return std::string(defaultKey);
    }
    std::string name = Store::GetString(key);
    if (!knownKey(name)) {
        warnOnce(key, "is \"" + name + "\", not a key", std::string(defaultKey));
        return std::string(defaultKey);
    }
    return name;
}

std::optional<std::string> keyConflict(std::string_view action, std::string_view key,
                                       const std::vector<Binding>& others) {
    for (const Binding& b : others)
        if (b.action != action && keyFor(b.action, b.defaultKey) == key) return b.action;
    return std::nullopt;
}

const std::vector<Binding>& movementBindings() {
    static const std::vector<Binding> b = {{"move_forward", "W"}, {"move_back", "S"}, {"move_left", "A"},
                                           {"move_right", "D"},   {"jump", "Space"},  {"crouch", "C"}};
    return b;
}

bool bindKey(std::string_view action, std::string_view key) {
    if (!knownKey(key)) return false;
    const std::string storeKey = std::string(KeyPrefix) + std::string(action);
    Store::SetString(storeKey, key);
    Store::Flush();
    written(storeKey);
    return true;
}

}  // namespace mewo::platform::settings
