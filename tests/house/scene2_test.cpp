// Scene 2 loaded the way the game loads it, in the real engine: it builds without a warning or an
// error, every room has its floor under its centre, every named point stands on its surface, the
// doorways are open where the doors are, and Varo can walk her patrol on the navigation mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"
#include "platform/core/scene_loader.h"
#include "platform/nav/nav.h"
#include "platform/physics/physics.h"
#include "platform/render/ui_draw.h"
#include "platform/ui/ui.h"
#include "support/play.h"

using namespace mewo::platform;

namespace {

const std::filesystem::path kAssets = std::filesystem::path(MEWO_SOURCE_DIR) / "assets";

// The ids of the scene file whose names start with `prefix`, in file order.
std::vector<std::string> idsStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    const Json scene = readJsonFile(kAssets / "scenes" / "scene2.json");
    std::function<void(const Json&)> walk = [&](const Json& list) {
        for (const Json& o : list) {
            if (o.contains("id") && o["id"].get<std::string>().rfind(prefix, 0) == 0)
                out.push_back(o["id"].get<std::string>());
            if (o.contains("children")) walk(o["children"]);
        }
    };
    walk(scene["objects"]);
    return out;
}

std::string describeLog() {
    std::string s;
    for (const LogLine& l : Log::lines())
        if (l.level != LogLevel::Info) s += "\n  " + l.text;
    return s;
}

struct house_scene2 : ::testing::Test, mewo::testing::Play {
    // Start-up as the app does it, then scene 2 straight away.
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        Layers::reset();
        Engine::reset();
        Engine& engine = Engine::get();
        engine.setAssetsDir(kAssets);
        if (std::filesystem::exists(kAssets / "layers.json")) Layers::load(kAssets / "layers.json");
        Assets::loadAll(kAssets);
        engine.loadTemplateDirectory(kAssets / "templates");
        engine.loadSceneNow(2);
    }
    void TearDown() override { Engine::reset(); }
};

TEST_F(house_scene2, LoadsAndRunsWithoutAWarningOrAnError) {
    frames(10);
    EXPECT_EQ(Engine::get().activeSceneIndex(), 2);
    int bad = 0;
    for (const LogLine& l : Log::lines())
        if (l.level != LogLevel::Info) ++bad;
    EXPECT_EQ(bad, 0) << "log:" << describeLog();
}

TEST_F(house_scene2, EveryRoomHasItsFloorUnderItsCentre) {
    const char* rooms[] = {"hall", "living", "bedroom", "kitchen", "bathroom", "garage", "garden"};
    EXPECT_EQ(FindGameObjectsWithTag("Room").size(), std::size(rooms));
    for (const char* key : rooms) {
        SCOPED_TRACE(key);
        GameObject& room = obj(std::string("room_") + key);
        EXPECT_EQ(room.tag, "Room");
        const Vector3 centre = room.transform().position();
        RaycastHit hit;
        ASSERT_TRUE(
            Physics::Raycast(centre + Vector3(0, 1.2f, 0), Vector3(0, -1, 0), 3, Physics::AllLayers, hit));
        EXPECT_EQ(hit.gameObject.get(), &obj(std::string("floor_") + key)) << "hit " << hit.gameObject->name;
        EXPECT_NEAR(hit.point.y, 0, 1e-3);
    }
}

// Every UI picture of the house is one the window knows how to draw (an unknown name would come
// out as a plain white box).
TEST_F(house_scene2, EveryPictureIsOneTheRendererDraws) {
    const std::set<std::string>& sprites = render::UiPainter::spriteNames();
    int pictures = 0;
    Engine::get().visit(
        [&](GameObject& o) {
            if (auto* image = o.GetComponent<Image>()) {
                EXPECT_TRUE(sprites.count(image->sprite)) << o.path() << ": \"" << image->sprite << "\"";
                ++pictures;
            }
            return false;
        },
        true);
    EXPECT_GT(pictures, 20);
}

// A point's y is the surface it stands on: straight down from just above it, that surface is hit
// right there (a point floating over it, or sunk into a table, misses by more than the tolerance).
TEST_F(house_scene2, NamedPointsStandOnTheirSurfaces) {
    // The house's own surfaces, not what the fragments put on the points.
    const int kHouseLayers = 1 << 0;
    std::vector<std::string> ids;
    for (const char* prefix : {"spot_", "patrol_", "loop_", "spawn_"})
        for (auto& id : idsStartingWith(prefix)) ids.push_back(id);
    ASSERT_GT(ids.size(), 80u);
    const float above = 0.3f;
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const Vector3 p = obj(id).transform().position();
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(p + Vector3(0, above, 0), Vector3(0, -1, 0), 1, kHouseLayers, hit));
        EXPECT_NEAR(hit.distance, above, 0.01f) << "hit " << hit.gameObject->name;
    }
}

// Through each door's opening, at the middle and near both jambs, the first thing in the way is
// the door's own leaf, not a wall: the opening is cut as wide as the door, and the leaf fills it.
TEST_F(house_scene2, DoorLeavesFillOpeningsCutInTheWalls) {
    const auto doors = FindGameObjectsWithTag("Door");
    EXPECT_EQ(doors.size(), 7u);
    for (GameObject* door : doors) {
        SCOPED_TRACE(door->name);
        auto* trigger = door->GetComponent<BoxCollider>();
        ASSERT_NE(trigger, nullptr);
        EXPECT_TRUE(trigger->isTrigger);
        const float width = trigger->size.x;
        EXPECT_GE(width, 1.2f);
        const Transform& t = door->transform();
        for (float along : {-(width / 2 - 0.1f), 0.0f, width / 2 - 0.1f}) {
            for (float side : {-1.0f, 1.0f}) {
                const Vector3 from =
                    t.position() + t.right() * along + Vector3(0, 1, 0) - t.forward() * (side * 1.5f);
                RaycastHit hit;
                ASSERT_TRUE(Physics::Raycast(from, t.forward() * side, 3, Physics::AllLayers, hit));
                const GameObject* leaf = hit.gameObject.get();
                EXPECT_EQ(leaf->transform().parent(), &door->transform()) << "hit " << leaf->name;
                EXPECT_NEAR(hit.distance, 1.5f, 0.05f);
            }
        }
    }
}

// Varo walks her loop on the navigation mesh: every patrol point is on it and each leg, the one
// from her spawn included, has a whole path (through the doorways, around the furniture).
TEST_F(house_scene2, VaroCanWalkHerWholePatrolOnTheNavigationMesh) {
    Navigation& nav = Engine::get().service<Navigation>();
    ASSERT_TRUE(nav.hasMesh());
    const auto patrol = idsStartingWith("patrol_");
    ASSERT_GE(patrol.size(), 8u);
    for (const std::string& id : patrol) {
        SCOPED_TRACE(id);
        NavMeshHit hit;
        ASSERT_TRUE(Navigation::SamplePosition(obj(id).transform().position(), hit, 0.3f));
        EXPECT_LT(hit.distance, 0.1f);
    }
    std::vector<std::string> legs{"spawn_varo"};
    legs.insert(legs.end(), patrol.begin(), patrol.end());
    legs.push_back(patrol.front());
    for (std::size_t i = 0; i + 1 < legs.size(); ++i) {
        SCOPED_TRACE(legs[i] + " -> " + legs[i + 1]);
        const Vector3 from = obj(legs[i]).transform().position(),
                      to = obj(legs[i + 1]).transform().position();
        std::vector<Vector3> corners;
        ASSERT_TRUE(Navigation::CalculatePath(from, to, corners));
        ASSERT_FALSE(corners.empty());
        const Vector3 end = corners.back();
        EXPECT_LT(std::hypot(end.x - to.x, end.z - to.z), 0.2f) << "the path stops short of the point";
    }
}

}  // namespace
