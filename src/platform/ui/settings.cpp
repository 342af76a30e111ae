/*
 * Reads and writes player settings and key bindings through Store, checking values in both
 * directions. Reading compares the stored kind first, then the range or key name, and falls back
 * to the default without correcting what is stored. Writing refuses bad values, flushes at once
 * and clears the key's warning record. That record is shared by the numeric settings and the
 * bindings, under a mutex.
 */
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
// Maps a key to the last complaint about it. std::less<> lets find take a string_view without
// building a string.
std::map<std::string, std::string, std::less<>> warned;

void warnOnce(std::string_view key, const std::string& why, const std::string& def) {
    std::lock_guard lock(warnedMutex);
    auto it = warned.find(key);
    // The complaint's text includes the value, so a field of view stored as 200 is logged once
    // however often it is read, and a later 300 is logged again.
    if (it != warned.end() && it->second == why) return;
    warned.insert_or_assign(std::string(key), why);
    Log::warning(fmt::format("[settings] {} {}: using the default {}", key, why, def));
}

// Forgets the key's last complaint after a good write, so the same bad value turning up later is
// reported anew.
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

// The stored value when it is of `kind` and in range (and a number), else the default with a
// warning.
template <class S, class V>
V readChecked(const S& s, Store::Kind kind, const char* kindWord, V (*get)(std::string_view, V)) {
    const Store::Kind stored = Store::KindOf(s.key);
    // A key never written skips the range test, so a default may lie outside it: kWindowWidth
    // gives 0 although its range is 320..7680, and write refuses that same 0.
    if (stored == Store::Kind::None) return s.def;
    if (stored != kind) {
        warnOnce(s.key, "holds " + kindName(stored) + ", not " + kindWord, fmt::format("{}", s.def));
        return s.def;
    }
    // The getter runs only once the kind is known to match.
    const V v = get(s.key, s.def);
    // NaN compares false with both bounds, so the range tests alone would let it through.
    if (!std::isfinite(static_cast<double>(v)) || v < s.min || v > s.max) {
        warnOnce(s.key, fmt::format("is {}, outside {}..{}", v, s.min, s.max), fmt::format("{}", s.def));
        return s.def;
    }
    return v;
}

}  // namespace

float read(const FloatSetting& s) {
    return readChecked<FloatSetting, float>(s, Store::Kind::Float, "a float", &Store::GetFloat);
}

int read(const IntSetting& s) {
    return readChecked<IntSetting, std::int32_t>(s, Store::Kind::Int, "an int", &Store::GetInt);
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

// With "jump" and "Space" this looks up Key_jump: a stored "J" gives J, while a missing key, a
// number or an unknown name gives Space. Only the last two warn.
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
    // Compares the keys in force, not the defaults: once jump has moved from Space to J, J
    // conflicts and Space is free. The action itself is skipped, so choosing its present key again
    // is no conflict.
    for (const Binding& b : others)
        if (b.action != action && keyFor(b.action, b.defaultKey) == key) return b.action;
    return std::nullopt;
}

const std::vector<Binding>& movementBindings() {
    static const std::vector<Binding> b = {{"move_forward", "W"}, {"move_back", "S"}, {"move_left", "A"},
                                           {"move_right", "D"},   {"jump", "Space"},  {"crouch", "C"}};
    return b;
}

// Checks only that the key name is known. Whether another action already has the key is a separate
// question, answered by keyConflict.
bool bindKey(std::string_view action, std::string_view key) {
    if (!knownKey(key)) return false;
    const std::string storeKey = std::string(KeyPrefix) + std::string(action);
    Store::SetString(storeKey, key);
    Store::Flush();
    written(storeKey);
    return true;
}

}  // namespace mewo::platform::settings
