#pragma once
// Layer names 0..31, read from assets/layers.json.
#include <filesystem>
#include <string>

namespace mewo::platform {

struct Layers {
    static void load(const std::filesystem::path& file);
    static void reset();
    // -1 when the name is unknown.
    static int NameToLayer(const std::string& name);
    static std::string LayerToName(int layer);
    // Mask of the named layers; an unknown name writes one error line and adds nothing.
    static int GetMask(std::initializer_list<std::string> names);
};

}  // namespace mewo::platform
