#pragma once
// Scratch folders for tests: made fresh under the temporary directory with a unique name (tests of
// several builds may run at once), and removed with everything in them when the test is done.
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace mewo::testing {

// Makes <tmp>/mewo-<label>-XXXXXX. Characters of `label` that a folder name should not carry (the
// "/" of a parameterised test's name) become '-', so the folder is one level deep and goes whole.
inline std::filesystem::path makeTempDir(std::string label) {
    std::replace_if(
        label.begin(), label.end(),
        [](char c) { return !(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'); }, '-');
    std::string pattern = (std::filesystem::temp_directory_path() / ("mewo-" + label + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make the folder " + pattern + ": " + std::strerror(errno));
    return pattern;
}

// A scratch folder that lives as long as the object.
struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const std::string& label) : path(makeTempDir(label)) {}
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

}  // namespace mewo::testing
