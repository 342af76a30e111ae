// A frame of a small room with the cat's look-at step (its ray and the highlight as the view moves
// between household objects), with no puddles and with 10,000 puddles copied from the shipped
// template. Puddles carry no collider and no behaviour, so they should cost the frame nothing.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <vector>

#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"
#include "platform/render/components.h"

using namespace mewo::platform;

namespace {

std::string catRoom() {
    std::vector<std::string> parts = {
        R"({"name": "Floor", "transform": {"position": [0, -0.5, 0]}, "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]})",
        R"({"name": "North", "transform": {"position": [0, 1.5, 10]}, "components": [{"type": "BoxCollider", "size": [20, 3, 0.2]}]})",
        R"({"name": "South", "transform": {"position": [0, 1.5, -10]}, "components": [{"type": "BoxCollider", "size": [20, 3, 0.2]}]})",
        R"({"id": "cat", "name": "Cat", "tag": "Player", "components": [
            {"type": "Mewo_CameraRaycastThrow", "pee": "#pee", "gunbutton": "#gunbtn", "adbutton": "#adctl/Button",
             "throwButton": "#pick/Button", "dropButton": "#drop/Button", "playerCamera": "#eye/Camera",
             "targetLayer": 64, "Object_Pos": "#hold", "Pick_Button": "#pick", "Drop_Button": "#drop",
             "crosshair": "#crosshair/Image", "Life": "#life/Text"}],
           "children": [{"id": "eye", "name": "Eye", "transform": {"position": [0, 1, 0]}, "components": [{"type": "Camera"}],
                         "children": [{"id": "hold", "name": "Hold", "transform": {"position": [0, -0.2, 0.6]}}]}]})",
        R"({"id": "crosshair", "name": "Crosshair", "components": [{"type": "Image"}]})",
        R"({"id": "pick", "name": "Pick", "active": false, "components": [{"type": "Button"}]})",
        R"({"id": "adctl", "name": "Ad", "active": false, "components": [{"type": "Button"}]})",
        R"({"id": "drop", "name": "Drop", "active": false, "components": [{"type": "Button"}]})",
        R"({"id": "gunbtn", "name": "GunButton", "active": false})",
        R"({"id": "life", "name": "Life", "components": [{"type": "Text"}]})",
        R"({"id": "pee", "name": "Pee", "active": false})",
    };
    // Household objects in a ring around the cat, every other one a pick-up.
    for (int i = 0; i < 16; ++i) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / 16;
        parts.push_back(fmt::format(
            R"({{"name": "Thing{}", "tag": "{}", "layer": 6, "transform": {{"position": [{}, 1, {}]}},
                "components": [{{"type": "BoxCollider", "size": [0.6, 0.6, 0.6]}}, {{"type": "Rigidbody", "useGravity": false}},
                               {{"type": "MeshRenderer"}}, {{"type": "Outline", "enabled": false}}]}})",
            i, i % 2 ? "PickObjects" : "Untagged", 4 * std::sin(a), 4 * std::cos(a)));
    }
    std::string objects;
    for (std::size_t i = 0; i < parts.size(); ++i) objects += (i ? ",\n" : "") + parts[i];
    return R"({"objects": [)" + objects + "]}";
}

// One 60 Hz frame; the view turns a little each frame, so the looked-at object (and with it the
// highlight) changes every few frames.
void BM_CatLookAtFrame(benchmark::State& state) {
    Log::setEcho(false);
    Engine::reset();
    const auto assets = std::filesystem::path(MEWO_SOURCE_DIR) / "assets";
    Assets::loadAll(assets);
    Engine::get().loadTemplateDirectory(assets / "templates");
    Engine::get().loadSceneFromText(catRoom(), "cat_bench.json", 2);
    GameObject* puddle = Engine::get().findTemplate("puddle");
    const int puddles = static_cast<int>(state.range(0));
    for (int i = 0; i < puddles; ++i) {
        const Vector3 at(-9.5f + 0.19f * static_cast<float>(i % 100), 0.01f,
                         -9.5f + 0.19f * static_cast<float>(i / 100));
        Instantiate(*puddle, at, Quaternion(1, 0, 0, 0));
    }
    for (int i = 0; i < 3; ++i) Engine::get().frameFixed(1.0 / 60);
    Transform& eye = Engine::get().findById("eye")->transform();
    float yaw = 0;
    for (auto _ : state) {
        yaw += 3;
        eye.setLocalEulerAngles(Vector3(0, yaw, 0));
        Engine::get().frameFixed(1.0 / 60);
    }
    state.counters["objects"] = static_cast<double>(Engine::get().objectCount());
    Engine::reset();
}
BENCHMARK(BM_CatLookAtFrame)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
