/*
 * Keeps one table of 32 layer names and translates between names, indices and bit masks. The table
 * starts with built-in names; load resets it to those and then lays the file's entries over them.
 * Lookups scan the table in index order, and an empty string marks an unused slot.
 */
#include "layers.h"

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine_internal.h"
#include "log.h"

namespace mewo::platform {

MEWO_RESET_HOOK(layers, Layers::reset)
namespace {
// A static inside a function is built at first use, so the table is ready even for code that runs
// during static initialisation.
std::array<std::string, 32>& names() {
    static std::array<std::string, 32> n = [] {
        std::array<std::string, 32> a;
        a[0] = "Default";
        a[1] = "TransparentFX";
        a[2] = "Ignore Raycast";
        a[4] = "Water";
        a[5] = "UI";
        return a;
    }();
    return n;
}
}  // namespace

void Layers::reset() {
    auto& n = names();
    // Empties all 32 slots first, so names from an earlier file do not survive.
    n = {};
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
}

void Layers::load(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error(file.string() + ": cannot read");
    nlohmann::json j;
    try {
        // The last two arguments make errors throw and let the file contain comments.
        j = nlohmann::json::parse(in, nullptr, true, true);
    } catch (const std::exception& e) {
        throw std::runtime_error(file.string() + ": not valid JSON: " + e.what());
    }
    if (!j.is_object())
        throw std::runtime_error(file.string() + ": expected an object of \"index\": \"name\"");
    // Done after the checks above, so an unreadable or malformed file leaves the current names in
    // place.
    reset();
    for (auto& [k, v] : j.items()) {
        int index = -1;
        try {
            // A key that is not a number throws and leaves -1, which the range check below
            // rejects.
            index = std::stoi(k);
        } catch (...) {
        }
        if (index < 0 || index > 31 || !v.is_string())
            throw std::runtime_error(file.string() + ": layer \"" + k + "\": expected 0..31 and a name");
        names()[static_cast<std::size_t>(index)] = v.get<std::string>();
    }
}

int Layers::NameToLayer(const std::string& name) {
    // Unused slots hold empty strings, so an empty name would otherwise match the first of them.
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i)
        if (names()[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

std::string Layers::LayerToName(int layer) {
    if (layer < 0 || layer > 31) return "";
    return names()[static_cast<std::size_t>(layer)];
}

// "Water" (4) and "UI" (5) give 16 | 32 = 48. Layer 31 uses the sign bit, so test a mask with &
// and not with > 0.
int Layers::GetMask(std::initializer_list<std::string> list) {
    int mask = 0;
    for (auto& n : list) {
        int l = NameToLayer(n);
        if (l < 0)
            Log::error("layer \"" + n + "\" is not defined");
        else
            mask |= 1 << l;
    }
    return mask;
}

}  // namespace mewo::platform
