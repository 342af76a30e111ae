// The house holds what is thrown about in it: whatever the cat carries stays clear of walls,
// floors and furniture, and whatever it drops or flings comes to rest inside the house (or the
// fenced garden) above a floor, from every pick spot and from every wall in every direction. The
// people walk the house as solid, through its doorways; the cat walks through every door; attacks
// after the defeat view still end in the level-fail panel. `make sweep` runs the sweeps in full.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "antagonists/AICharacter.h"
#include "antagonists/enemyai.h"
#include "cat/Mewo_CameraRaycastThrow.h"
#include "platform/core/engine.h"
#include "platform/core/layers.h"
#include "platform/fps/controller.h"
#include "platform/nav/nav.h"
#include "platform/physics/physics.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"
#include "quests/Mewo_questmanager.h"
#include "support/scratch.h"

namespace mewo::testing {
namespace {

using namespace mewo::platform;
namespace fs = std::filesystem;

const fs::path kAssets = fs::path(MEWO_SOURCE_DIR) / "assets";

// An axis-aligned floor area: a room of the house, from its floor object.
struct Area {
    std::string key;
    Vector3 min, max;  // the floor's top at min.y
    bool contains(const Vector3& p, float margin = 0) const {
        return p.x >= min.x - margin && p.x <= max.x + margin && p.z >= min.z - margin &&
               p.z <= max.z + margin;
    }
};

struct house_holds : ::testing::Test, Scratch {
    std::vector<Area> rooms;

    void SetUp() override {
        openScratch("house-holds");
        ASSERT_FALSE(HasFatalFailure());
        if (fs::exists(kAssets / "layers.json")) Layers::load(kAssets / "layers.json");
        Assets::loadAll(kAssets);
        Engine::get().setAssetsDir(kAssets);
        Engine::get().loadTemplateDirectory(kAssets / "templates");
        Engine::get().loadSceneNow(2);
        frames(2);
        comp<Button>("questdescriptionclose").Click();
        frames(1);
        for (const char* key : {"hall", "living", "bedroom", "kitchen", "bathroom", "garage", "garden"}) {
            const Transform& floor = obj(std::string("floor_") + key).transform();
            const Vector3 c = floor.position(), s = floor.lossyScale();
            rooms.push_back({key, Vector3(c.x - s.x / 2, c.y + s.y / 2, c.z - s.z / 2),
                             Vector3(c.x + s.x / 2, c.y + s.y / 2, c.z + s.z / 2)});
        }
    }
    void TearDown() override { closeScratch(); }

    const Area& room(const std::string& key) const {
        return *std::find_if(rooms.begin(), rooms.end(), [&](const Area& a) { return a.key == key; });
    }
    // The room (or the garden) a point is over, if any.
    const Area* areaOf(const Vector3& p) const {
        for (const Area& a : rooms)
            if (a.contains(p)) return &a;
        return nullptr;
    }

    // Nobody walks about and nothing pauses the game while things are thrown.
    void quietHouse() {
        for (const char* id : {"varo", "person_cook", "person_tinkerer", "adtimer", "questui"})
            obj(id).SetActive(false);
    }
    // Out of the way on the lawn between throws, each thing on its own spot.
    static void park(GameObject& thing, std::size_t k) {
        thing.transform().setPosition(Vector3(4 + 1.5f * static_cast<float>(k), 0.3f, -7));
        if (auto* body = thing.GetComponent<Rigidbody>()) body->setVelocity(Vector3(0));
    }
    static FirstPersonController& controller() { return comp<FirstPersonController>("cat"); }
    static Mewo_CameraRaycastThrow& hands() { return comp<Mewo_CameraRaycastThrow>("cat"); }
    static void put(const Vector3& feet, float yaw, float pitch) {
        // A finished quest's panel would slow the game down to a crawl.
        obj("questcompletepanel").SetActive(false);
        Time::setTimeScale(1);
        controller().teleport(feet);
        controller().setLook(yaw, pitch);
    }
    // Takes `thing` into the cat's paws: it lies in the view and the pick action takes it.
    static bool take(GameObject& thing) {
        const Transform& eye = obj("cat_fps_camera").transform();
        thing.transform().setPosition(eye.position() + eye.forward() * 0.8f);
        thing.transform().setRotation(Quaternion(1, 0, 0, 0));
        if (auto* body = thing.GetComponent<Rigidbody>()) {
            body->setVelocity(Vector3(0));
            body->setAngularVelocity(Vector3(0));
        }
        frames(1);
        // The pick action itself: a "rad" thing offers the ad control rather than the pick control.
        hands().shoot();
        return hands().pickedObject.get() == &thing;
    }
};

// Where the cat stands for the sweeps: on every pick spot, and pressed against every wall of
// every room (at five places along it, wherever a wall and not a doorway or a
// piece of furniture is there), facing it.
struct Stand {
    std::string where;
    Vector3 feet;
    float yaw;  // toward the wall, or 0 on a pick spot
};

std::vector<Stand> stands(const house_holds& h) {
    std::vector<Stand> out;
    for (int i = 1; Engine::get().findById("spot_pick_" + std::to_string(i)); ++i) {
        const std::string id = "spot_pick_" + std::to_string(i);
        out.push_back({id, Play::obj(id).transform().position(), 0});
    }
    const float inset = 0.075f + 0.2f + 0.03f;  // half a wall, the cat's radius, a little air
    for (const Area& a : h.rooms) {
        struct Side {
            const char* name;
            Vector3 from, to, out;  // along the wall's inner line; toward the wall
            float yaw;
        };
        const float y = a.min.y;
        const Side sides[] = {
            {"south", {a.min.x, y, a.min.z + inset}, {a.max.x, y, a.min.z + inset}, {0, 0, -1}, 180},
            {"north", {a.min.x, y, a.max.z - inset}, {a.max.x, y, a.max.z - inset}, {0, 0, 1}, 0},
            {"west", {a.min.x + inset, y, a.min.z}, {a.min.x + inset, y, a.max.z}, {-1, 0, 0}, 270},
            {"east", {a.max.x - inset, y, a.min.z}, {a.max.x - inset, y, a.max.z}, {1, 0, 0}, 90},
        };
        for (const Side& s : sides)
            for (float f : {0.15f, 0.35f, 0.5f, 0.65f, 0.85f}) {
                const Vector3 feet = s.from + (s.to - s.from) * f;
                // A wall right ahead at knee and at head height, also half a metre to either side
                // (no doorway beside the cat), and room for the cat to stand.
                const Vector3 along = glm::normalize(s.to - s.from) * 0.5f;
                RaycastHit hit;
                bool wall = true;
                for (const Vector3& aside : {Vector3(0), along, -along})
                    for (float up : {0.3f, 1.2f})
                        wall =
                            wall && Physics::Raycast(feet + aside + Vector3(0, up, 0), s.out, 0.5f, 1, hit);
                if (!wall) continue;
                const auto around = Physics::OverlapCapsule(feet + Vector3(0, 0.25f, 0),
                                                            feet + Vector3(0, 0.3f, 0), 0.18f, 1);
                if (std::any_of(around.begin(), around.end(),
                                [](const OverlapHit& o) { return o.depth > 0.01f; }))
                    continue;
                out.push_back({fmt::format("{} {} wall at {}", a.key, s.name, f), feet, s.yaw});
            }
    }
    return out;
}

// The things the cat can take and fling, one of each kind: a household thing, a "rad" thing, each
// gun pick-up, and a thrown poop taken up again.
std::vector<std::string> kinds() {
    return {"pick_1", "rad_1", "gun_pickup_1", "gun_pickup_2", "gun_pickup_3", "gun_pickup_4", "poop"};
}

GameObject& thingOf(const std::string& kind) {
    if (kind != "poop") return Play::obj(kind);
    static Ref<GameObject> poop;
    if (!poop || poop->pendingDestroy()) {
        GameObject* t = Engine::get().findTemplate("poop");
        if (!t) throw std::runtime_error("no poop template");
        poop.reset(&Instantiate(*t, Vector3(7.5f, 0.5f, 5), Quaternion(1, 0, 0, 0)));
    }
    return *poop;
}

// Whether the sweeps run in full (every stand, kind, direction and pitch): `make sweep`. Under
// `make test` each stand is taken at every pitch, with the direction and the kind going round.
bool fullSweep() {
    const char* v = getenv("MEWO_HOLDS_SWEEP");
    return v && std::string(v) == "full";
}

const float kPitches[] = {0, 45, -30};  // level, 45° down, 30° up (the controller's pitch is down-positive)

TEST_F(house_holds, EverythingDroppedOrFlungComesToRestInsideTheHouseOrTheGardenAboveAFloor) {
    quietHouse();
    const std::vector<Stand> all = stands(*this);
    for (const Area& a : rooms)
        ASSERT_GE(std::count_if(all.begin(), all.end(),
                                [&](const Stand& st) { return st.where.rfind(a.key + " ", 0) == 0; }),
                  4)
            << "walls to stand against in the " << a.key;
    const std::vector<std::string> things = kinds();
    for (std::size_t k = 0; k < things.size(); ++k) park(thingOf(things[k]), k);
    std::vector<std::string> escapes;
    int throws = 0, n = 0;
    for (const Stand& st : all)
        for (float pitch : kPitches) {
            ++n;
            for (int dir = 0; dir < 8; ++dir)
                for (std::size_t k = 0; k < things.size(); ++k) {
                    if (!fullSweep() && (dir != n % 8 || k != n % things.size())) continue;
                    GameObject& thing = thingOf(things[k]);
                    put(room("hall").min + Vector3(2, 0, 5), 0, 0);
                    if (!take(thing)) {
                        escapes.push_back(fmt::format("{}: could not take {}", st.where, things[k]));
                        continue;
                    }
                    const float yaw = st.yaw + 45.0f * static_cast<float>(dir);
                    put(st.feet, yaw, pitch);
                    frames(1);
                    comp<Button>("hud_drop_button").Click();
                    ++throws;
                    Ref<GameObject> alive(&thing);
                    Ref<Rigidbody> body(thing.GetComponent<Rigidbody>());
                    // On the way it may dig into a wall or a floor for a step; where it stops counts.
                    for (int f = 0; f < 240 && body && (f < 60 || glm::length(body->velocity()) > 0.2f); ++f)
                        step();
                    // A poop landing in the living room's fan is taken by it.
                    if (!alive || alive->pendingDestroy()) continue;
                    const Vector3 p = thing.transform().position();
                    const Area* a = areaOf(p);
                    if (!a || p.y < a->min.y - 0.01f || (a->key != "garden" && p.y > 2.6f))
                        escapes.push_back(
                            fmt::format("{} from {} (yaw {}, pitch {}) at ({:.2f} {:.2f} {:.2f})", things[k],
                                        st.where, yaw, pitch, p.x, p.y, p.z));
                    park(thing, k);
                }
        }
    EXPECT_GT(throws, 300);
    EXPECT_TRUE(escapes.empty()) << escapes.size() << " of " << throws << " left the house, first:\n"
                                 << [&] {
                                        std::string s;
                                        for (std::size_t i = 0; i < escapes.size() && i < 12; ++i)
                                            s += "  " + escapes[i] + "\n";
                                        return s;
                                    }();
}

TEST_F(house_holds, WhatTheCatCarriesStaysClearOfWallsAndFloorsAsItWalksIntoEveryWall) {
    quietHouse();
    const std::vector<Stand> all = stands(*this);
    const std::vector<std::string> things = kinds();
    for (std::size_t k = 0; k < things.size(); ++k) park(thingOf(things[k]), k);
    auto& input = Engine::get().service<InputActions>();
    std::vector<std::string> poking;
    int walks = 0, n = 0;
    for (const Stand& st : all) {
        if (st.where.rfind("spot_pick_", 0) == 0) continue;
        const Area& a = *areaOf(st.feet);
        // The wall's inner faces: half a wall in from the wall lines (a fence is thinner).
        const float half = a.key == "garden" ? 0.05f : 0.075f, hair = 0.01f;
        for (float pitch : {0.0f, 49.0f, -30.0f}) {
            ++n;
            for (std::size_t k = 0; k < things.size(); ++k) {
                if (!fullSweep() && k != static_cast<std::size_t>(n) % things.size()) continue;
                // The cash gun stays hidden where it lay: nothing is carried.
                if (things[k] == "gun_pickup_4") continue;
                GameObject& thing = thingOf(things[k]);
                put(room("hall").min + Vector3(2, 0, 5), 0, 0);
                if (!take(thing)) {
                    poking.push_back(fmt::format("{}: could not take {}", st.where, things[k]));
                    continue;
                }
                ++walks;
                put(st.feet, st.yaw, pitch);
                input.moveAxis = Vector2(0, 1);
                for (int f = 0; f < 30; ++f) {
                    step();
                    Vector3 lo, hi;
                    if (!thing.GetComponent<Collider>()->worldBounds(lo, hi)) continue;
                    const bool out = lo.x < a.min.x + half - hair || hi.x > a.max.x - half + hair ||
                                     lo.z < a.min.z + half - hair || hi.z > a.max.z - half + hair ||
                                     lo.y < a.min.y - hair;
                    if (out) {
                        poking.push_back(
                            fmt::format("{} at {} (pitch {}): ({:.2f} {:.2f} {:.2f})..({:.2f} {:.2f} {:.2f})",
                                        things[k], st.where, pitch, lo.x, lo.y, lo.z, hi.x, hi.y, hi.z));
                        break;
                    }
                }
                input.moveAxis = Vector2(0, 0);
                comp<Button>("hud_drop_button").Click();
                park(thing, k);
            }
        }
    }
    EXPECT_GT(walks, 100);
    EXPECT_TRUE(poking.empty()) << poking.size() << " of " << walks
                                << " poked into a wall or a floor, first:\n"
                                << [&] {
                                       std::string s;
                                       for (std::size_t i = 0; i < poking.size() && i < 12; ++i)
                                           s += "  " + poking[i] + "\n";
                                       return s;
                                   }();
}

// ---- solid walls for the people ----------------------------------------------------------------

// What a person's feet must never be inside: every wall piece and sill standing on the floor and
// every solid piece of furniture, from the house's own objects, less a hair for touching.
struct Box {
    std::string what;
    Vector3 min, max;
    bool holds(const Vector3& p) const {
        return p.x > min.x && p.x < max.x && p.z > min.z && p.z < max.z && p.y >= min.y - 0.05f &&
               p.y < max.y;
    }
};

std::vector<Box> solidBoxes() {
    std::vector<Box> out;
    Engine::get().visit(
        [&](GameObject& o) {
            const Transform* parent = o.transform().parent();
            const bool wall = o.name == "Wall" || o.name == "Sill";
            const bool furniture =
                parent && parent->gameObject().CompareTag("Room") && o.name != "Floor" && o.name != "Ceiling";
            auto* c = o.GetComponent<Collider>();
            if ((!wall && !furniture) || !c || c->isTrigger || o.GetComponent<Rigidbody>()) return false;
            Vector3 lo, hi;
            if (!c->worldBounds(lo, hi) || lo.y > 0.3f || hi.y < 0.3f) return false;
            const Vector3 hair(0.02f, 0, 0.02f);
            out.push_back({o.path(), lo + hair, hi - hair});
            return false;
        },
        false);
    return out;
}

// The first solid box a point is inside, if any.
const Box* insideSolid(const std::vector<Box>& boxes, const Vector3& p) {
    for (const Box& b : boxes)
        if (b.holds(p)) return &b;
    return nullptr;
}

TEST_F(house_holds, PeopleChasingFromEveryRoomIntoTheHallAndTheGardenGoThroughTheDoorways) {
    const std::vector<Box> solid = solidBoxes();
    ASSERT_GT(solid.size(), 60u) << "wall pieces and furniture found";
    for (const char* id : {"varo", "person_tinkerer", "adtimer", "questui"}) obj(id).SetActive(false);
    enemyai& cook = comp<enemyai>("person_cook");
    // Far enough never to let go across the house; the pace and the reach are the cook's own.
    cook.loseChaseDistance = 100;
    // Nothing lies about on the floors: a person walking into a thing is shaken back where they
    // were, again at every touch, and would stand there.
    Engine::get().visit(
        [](GameObject& o) {
            if (o.GetComponent<Rigidbody>() && o.layer == Layers::NameToLayer("PickObjects"))
                o.SetActive(false);
            return false;
        },
        false);
    const Vector3 targets[] = {room("hall").min + Vector3(2, 0, 5), Vector3(10.75f, 0, -3)};
    for (const char* from : {"living", "bedroom", "kitchen", "bathroom", "garage", "hall"})
        for (const Vector3& target : targets) {
            const Area& r = room(from);
            SCOPED_TRACE(fmt::format("from the {} to ({} {})", from, target.x, target.z));
            // The middle of the room, or a clear spot beside it.
            Vector3 start = (r.min + r.max) * 0.5f;
            start.y = 0;
            NavMeshHit on;
            ASSERT_TRUE(Navigation::SamplePosition(start, on, 3));
            start = Vector3(on.position.x, 0, on.position.z);
            obj("person_cook").transform().setPosition(start);
            put(target, 0, 0);
            obj("gm_level_fail_panel").SetActive(false);
            Time::setTimeScale(1);
            cook.isChasing = true;
            std::string crossed;
            bool reached = false;
            for (int f = 0; f < 60 * 20 && !reached; ++f) {
                step();
                const Vector3 at = obj("person_cook").transform().position();
                if (const Box* b = insideSolid(solid, at); b && crossed.empty())
                    crossed = fmt::format("inside {} at ({:.2f} {:.2f})", b->what, at.x, at.z);
                reached = distance(at, obj("cat").transform().position()) <= cook.attackDistance;
            }
            EXPECT_TRUE(crossed.empty()) << crossed;
            EXPECT_TRUE(reached) << "the cook never reached the cat";
            cook.isChasing = false;
        }
}

TEST_F(house_holds, VaroAndThePeopleWalkTheirRoundsWithoutEnteringAWall) {
    const std::vector<Box> solid = solidBoxes();
    obj("adtimer").SetActive(false);
    obj("questui").SetActive(false);
    put(Vector3(10, 0, -10), 0, 0);  // in the garden's corner, out of everyone's way
    std::set<std::string> visited;
    std::vector<std::string> crossed;
    for (int f = 0; f < 60 * 120; ++f) {
        step();
        for (const char* who : {"varo", "person_cook", "person_tinkerer"}) {
            const Vector3 at = obj(who).transform().position();
            if (const Box* b = insideSolid(solid, at); b && crossed.size() < 5)
                crossed.push_back(fmt::format("{} inside {} at ({:.2f} {:.2f})", who, b->what, at.x, at.z));
        }
        if (const Area* a = areaOf(obj("varo").transform().position())) visited.insert(a->key);
    }
    EXPECT_TRUE(crossed.empty()) << crossed.front();
    EXPECT_EQ(visited.size(), 7u) << "Varo's round takes her through every room and the garden";
}

// ---- doors ---------------------------------------------------------------------------------------

TEST_F(house_holds, WalkingStraightAtAnyDoorFromEitherSideTakesTheCatThroughWithinThreeSeconds) {
    quietHouse();
    auto& input = Engine::get().service<InputActions>();
    for (const char* id : {"door_front", "door_living", "door_bedroom", "door_kitchen", "door_bathroom",
                           "door_garage", "door_patio"})
        for (float side : {-1.0f, 1.0f}) {
            SCOPED_TRACE(fmt::format("{} from its {} side", id, side < 0 ? "-z" : "+z"));
            const Transform& door = obj(id).transform();
            const Vector3 across = door.forward() * side;  // from the start side through the door
            // Two metres out, or nearer where something stands there (the car beside the garage door).
            Vector3 start = door.position() - across * 2.0f;
            for (float back = 2.0f; back > 1.0f; back -= 0.1f) {
                start = door.position() - across * back;
                const auto around = Physics::OverlapCapsule(start + Vector3(0, 0.25f, 0),
                                                            start + Vector3(0, 0.3f, 0), 0.2f, 1);
                if (std::none_of(around.begin(), around.end(),
                                 [](const OverlapHit& o) { return o.depth > 0.01f; }))
                    break;
            }
            put(start, glm::degrees(std::atan2(across.x, across.z)), 0);
            frames(1);
            input.moveAxis = Vector2(0, 1);
            float through = -2;
            for (int f = 0; f < 180 && through < 0.5f; ++f) {
                step();
                through = glm::dot(obj("cat").transform().position() - door.position(), across);
            }
            input.moveAxis = Vector2(0, 0);
            EXPECT_GE(through, 0.5f) << "the cat stopped " << -through << " short of the far side";
            // Let the door close behind before the next one.
            frames(90);
        }
}

TEST_F(house_holds, AnAttackAfterTheDefeatViewWritesNoErrorAndTheLevelFailPanelFollows) {
    for (const char* id : {"varo", "person_tinkerer", "adtimer", "questui"}) obj(id).SetActive(false);
    // The defeat view: the first-person camera hidden, the third-person one in use.
    obj("cat_fps_camera").SetActive(false);
    put(Vector3(11.5f, 0, 2.2f), 0, 0);
    obj("person_cook").transform().setPosition(Vector3(11.5f, 0, 1.2f));
    comp<enemyai>("person_cook").isChasing = true;
    const std::size_t from = Log::lines().size();
    auto attacked = [&] {
        return std::any_of(Log::lines().begin() + static_cast<long>(from), Log::lines().end(),
                           [](const LogLine& l) { return l.text == "Enemy Attacks Player!"; });
    };
    ASSERT_TRUE(runUntil(attacked, 2));
    put(Vector3(10, 0, -10), 0, 0);  // off into the garden: one attack
    seconds(1.9);
    EXPECT_FALSE(shown("gm_level_fail_panel")) << "before the shake has ended and a second gone by";
    seconds(0.2);
    EXPECT_TRUE(shown("gm_level_fail_panel"));
    for (std::size_t i = from; i < Log::lines().size(); ++i)
        EXPECT_EQ(Log::lines()[i].level, LogLevel::Info) << Log::lines()[i].text;
}
}  // namespace
}  // namespace mewo::testing
