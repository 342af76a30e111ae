// `mewo --headless` plays without loading the window module or anything it brings: SDL and its
// chain (X11, Wayland, the sound servers, D-Bus), GL, ImGui. The dynamic loader's own account
// (LD_DEBUG=files) lists every object the run loads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path dir;
    Scratch() {
        std::string t = (fs::temp_directory_path() / "mewo-headless-libs-XXXXXX").string();
        if (mkdtemp(t.data())) dir = t;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The file names of every object the loader loaded for `args`, and the run's exit status.
std::set<std::string> loadedBy(const Scratch& s, const std::string& args, int* status) {
    const std::string cmd = "LD_DEBUG=files LD_DEBUG_OUTPUT='" + (s.dir / "ld").string() +
                            "' '" MEWO_EXE "' " + args + " > '" + (s.dir / "out.txt").string() + "' 2>&1";
    *status = std::system(cmd.c_str());
    std::set<std::string> names;
    const std::regex opened(R"(file=(\S+) \[0\];  (generating link map|needed by|dynamically loaded by))");
    for (const auto& entry : fs::directory_iterator(s.dir)) {
        if (entry.path().filename().string().rfind("ld.", 0) != 0) continue;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, opened)) names.insert(fs::path(m[1].str()).filename().string());
    }
    return names;
}

TEST(Headless, PlaysWithoutLoadingAnyWindowGlUiOrSoundLibrary) {
    Scratch s;
    ASSERT_FALSE(s.dir.empty());
    std::ofstream(s.dir / "run.script") << "frames 3\nquit\n";
    int status = -1;
    const auto loaded = loadedBy(s,
                                 "--headless --script '" + (s.dir / "run.script").string() +
                                     "' --data-dir '" + (s.dir / "data").string() + "'",
                                 &status);
    ASSERT_EQ(status, 0) << "the run itself failed";
    ASSERT_TRUE(loaded.count("libstdc++.so.6")) << "the loader's account was not read";
    const std::regex window(
        R"(^lib(SDL|GL|EGL|X|xcb|wayland|decor|pulse|asound|dbus|imgui|sndfile|mewo_render\.|)"
        R"(mewo_window|BulletSoftBody|stb))");
    for (const auto& name : loaded)
        EXPECT_FALSE(std::regex_search(name, window)) << name << " is loaded headless";
    // The game is linked into the program whole: none of its modules is loaded as a library (what
    // the test run itself preloads, as the sanitizer run does, is not the program's).
    const char* preload = std::getenv("LD_PRELOAD");
    const std::string preloaded = preload ? preload : "";
    for (const auto& name : loaded) {
        if (preloaded.find(name) != std::string::npos) continue;
        EXPECT_NE(name.rfind("libmewo_", 0), 0u) << name << " is loaded headless";
    }
    EXPECT_TRUE(fs::exists(MEWO_WINDOW_MODULE)) << "the window module is built for windowed runs";
}

}  // namespace
