// mewo_check_scene: loads scene files the way the game loads them, without a window, and says what
// the loader refuses. The house generator runs it on every scene it writes, before writing it.
//
//   mewo_check_scene [--assets DIR] [--index N] FILE...
//
// A file passes when its objects are built, brought to life and run for their first frame with no
// warning or error in the log. Each file is loaded alone, as the first scene of a fresh game: a scene
// that counts on objects an earlier scene keeps alive (the menu's music) reports them missing.
// Exit status 0 when every file passes, 1 with the loader's messages (one a line, on standard
// error) when one does not, 2 when the command line is wrong.
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/assets.h"
#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"
#include "platform/core/log.h"

namespace {

using namespace mewo::platform;

// The headless game's step.
constexpr double kFrame = 1.0 / 60;

int usage(const std::string& why) {
    std::cerr << "mewo_check_scene: " << why << "\n"
              << "usage: mewo_check_scene [--assets DIR] [--index N] FILE...\n";
    return 2;
}

// The build index a scene runs under: given, else the N of a file named sceneN.json.
int buildIndexOf(const std::filesystem::path& file, std::optional<int> given) {
    if (given) return *given;
    std::smatch m;
    const std::string name = file.filename().string();
    if (std::regex_match(name, m, std::regex(R"(scene(\d{1,3})\.json)"))) return std::stoi(m[1]);
    return -1;
}

// The problems of loading one file: the loader's refusal, or what the log says went wrong.
std::vector<std::string> check(const std::filesystem::path& assets, const std::filesystem::path& file,
                               int buildIndex) {
    std::vector<std::string> problems;
    Log::clear();
    // As the game starts: a fresh engine with the layers, the assets and the shared templates.
    Layers::reset();
    Engine::reset();
    Engine& engine = Engine::get();
    try {
        engine.setAssetsDir(assets);
        if (std::filesystem::exists(assets / "layers.json")) Layers::load(assets / "layers.json");
        Assets::loadAll(assets);
        engine.loadTemplateDirectory(assets / "templates");
    } catch (const std::exception& e) {
        problems.push_back(fmt::format("the game's assets in {} do not load: {}", assets.string(), e.what()));
        return problems;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problems.push_back(file.string() + ": cannot read the file");
        return problems;
    }
    std::ostringstream text;
    text << in.rdbuf();
    try {
        engine.loadSceneFromText(text.str(), file.string(), buildIndex);
        // The first frame, as the game runs it after a load: every component's Start.
        engine.frameFixed(kFrame);
    } catch (const std::exception& e) {
        problems.push_back(e.what());
    }
    for (const LogLine& l : Log::lines())
        if (l.level != LogLevel::Info)
            problems.push_back(fmt::format("{}: [{}] {}", file.string(), Log::levelName(l.level), l.text));
    Engine::reset();
    return problems;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path assets = MEWO_SOURCE_ASSETS;
    std::optional<int> index;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--assets" || a == "--index") {
            if (i + 1 >= argc) return usage(a + " needs a value");
            const std::string v = argv[++i];
            if (a == "--assets") {
                assets = v;
                continue;
            }
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < -1 || n > 999) return usage("--index takes a build index 0..999");
            index = static_cast<int>(n);
        } else if (a == "-h" || a == "--help") {
            usage("loads scene files as the game does and reports what the loader refuses");
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            return usage("unknown option " + a);
        } else {
            files.emplace_back(a);
        }
    }
    if (files.empty()) return usage("no scene file given");
    Log::setEcho(false);
    int status = 0;
    for (const auto& file : files) {
        for (const std::string& p : check(assets, file, buildIndexOf(file, index))) {
            std::cerr << p << "\n";
            status = 1;
        }
    }
    return status;
}
