// The real game on damaged or hostile scene data (a copy of the assets with one scene replaced)
// and on a damaged stored setting: a load error that names the file, the object and the field, a
// check that holds, never a crash, a wrapped number or a NaN passed on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/store/store.h"
#include "support.h"

namespace mewo::reliability {
namespace {

using platform::Log;
using platform::Store;

struct SceneCase {
    const char* name;
    std::string scene0;  // replaces assets/scenes/scene0.json
    std::string script;
    int exit;
    std::string line;  // a line of the output contains this
};

// Opens depth objects and then closes as many, so the JSON is well formed and only its depth is
// unusual. The innermost children list is empty.
std::string nested(int depth) {
    std::string s = R"({"name": "Deep", "objects": [)";
    for (int i = 0; i < depth; ++i) s += R"({"name": "L", "children": [)";
    for (int i = 0; i < depth; ++i) s += "]}";
    return s + "]}";
}

// The fields go in right after the name, so they must start with a comma. They may also close this
// object and open siblings, as the Walker and panel rows do, but must leave the last object open
// for the brace added here.
std::string oneObject(const std::string& fields) {
    return R"({"name": "Hostile", "objects": [{"id": "it", "name": "It")" + fields + "}]}";
}

TEST(HostileScene, OutOfRangeDataIsALoadErrorAndTheBakeChecksItsGrid) {
    // Wrapped values would look harmless: 4294967297 is 2^32 + 1 and would become 1 in 32 bits.
    // Depth 200 is under the limit of 256 and must load. Exit 1 means the scene was refused; the
    // floor and check interval rows expect 0, because there the game reports the value and carries
    // on.
    const std::vector<SceneCase> cases = {
        {"children nested 12,000 deep", nested(12000), "frames 1\n", 1, "scene0.json: /L/L/L"},
        {"children nested 12,000 deep, the reason", nested(12000), "frames 1\n", 1,
         ": children: objects nest deeper than 256 levels"},
        {"children nested 200 deep load", nested(200), "frames 1\n", 0, ""},
        {"an int field beyond 32 bits",
         oneObject(R"(, "components": [{"type": "dailyreward", "maxDays": 4294967297}])"), "frames 1\n", 1,
         "scene0.json: /It: dailyreward.maxDays: 4294967297 is out of range (from -2147483648 to "
         "2147483647)"},
        {"an int field beyond 64 bits",
         oneObject(R"(, "components": [{"type": "dailyreward", "maxDays": 18446744073709551615}])"),
         "frames 1\n", 1, "dailyreward.maxDays: expected a whole number"},
        {"a whole-looking double beyond 64 bits",
         oneObject(R"(, "components": [{"type": "dailyreward", "maxDays": 1e300}])"), "frames 1\n", 1,
         "dailyreward.maxDays: expected a whole number"},
        {"a float field beyond a float",
         oneObject(R"(, "components": [{"type": "AudioSource", "volume": 1e39}])"), "frames 1\n", 1,
         "AudioSource.volume: the number is out of range"},
        {"a walkable floor scaled to 1e30",
         oneObject(R"(, "navStatic": true, "transform": {"scale": [1e30, 1, 1e30]},
                    "components": [{"type": "BoxCollider"}]}, {"name": "Walker", "components": [{"type": "NavMeshAgent"}])"),
         "frames 3\n", 0,
         "[error] [nav] navigation bake skipped: the walkable colliders span 1e+30 x 1 x 1e+30 m"},
        {"a check interval the clock cannot count",
         oneObject(
             R"(, "components": [{"type": "InternetChecker", "checkInterval": 1e-30, "noInternetPanel": "#panel"}]},
                    {"id": "panel", "name": "NoInternet")"),
         "network offline\nframes 2\nexpect-active #panel\n", 0,
         "InternetChecker: checkInterval must be at least 0.001 s (it is 1e-30); checking every 5 s"},
    };
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const fs::path assets = t.path / "assets";
        // The whole tree is copied for each case, so the other assets are in place and the
        // originals are not touched when scene0.json is replaced.
        fs::copy(MEWO_ASSETS, assets, fs::copy_options::recursive);
        writeFile(assets / "scenes" / "scene0.json", c.scene0);
        writeFile(t.path / "run.script", c.script);
        ChildOptions o;
        o.env.push_back("MEWO_ASSETS_DIR=" + assets.string());
        // timeout ends the game after 60 seconds and then exits with 124, which no case expects,
        // so a hang shows up as a wrong exit status.
        Finished run = runToEnd({"/usr/bin/timeout", "60", MEWO_GAME, "--headless", "--script",
                                 (t.path / "run.script").string(), "--data-dir", (t.path / "data").string()},
                                o);
        EXPECT_TRUE(run.exited(c.exit)) << run.describe() << ", expected exit " << c.exit << "\n"
                                        << run.output.substr(0, 3000);
        // An empty line is found in any output, so the row with 200 levels rests on its exit
        // status.
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output.substr(0, 3000);
    }
}

TEST(HostileSetting, ANaNMusicVolumeNeitherMovesTheSliderNorReachesTheMusic) {
    Log::setEcho(false);
    TempDir t;
    const fs::path dir = t.path / "data";
    ASSERT_TRUE(Store::open(dir));
    // The script has no click on #accept, so consent must already be stored for the game to reach
    // scene 1 by itself.
    Store::SetInt("PrivacyAccepted", 1);
    Store::SetFloat("MusicVolume", std::nanf(""));  // kept as SQL NULL, read back as NaN
    Store::SetFloat("OriginalMusicVolume", std::nanf(""));
    // Closed before the game starts, so that the child opens a finished store that this process no
    // longer holds.
    Store::close();
    writeFile(t.path / "run.script",
              "wait 4.1\nexpect-scene 1\nexpect-field #musicslider Slider.value 1\n"
              "expect-field #bgmusic AudioSource.volume 1\n");
    // Both the slider and the music must read 1. A NaN that got through would not equal 1 and
    // would fail the script.
    Finished run = runToEnd(
        {MEWO_GAME, "--headless", "--script", (t.path / "run.script").string(), "--data-dir", dir.string()});
    // The script's expectations decide the exit status, so this one check covers the scene, the
    // slider and the volume.
    EXPECT_TRUE(run.exited(0)) << run.output.substr(0, 4000);
}

}  // namespace
}  // namespace mewo::reliability
