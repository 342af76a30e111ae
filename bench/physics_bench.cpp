// One fixed physics step of a room with 300 dynamic bodies falling onto a floor and each other,
// among walls, furniture and a few trigger volumes (doors).
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"

using namespace mewo::platform;

namespace {

// Builds the JSON text of one scene object that has a collider but no Rigidbody. Sizes are full
// extents around the centre: the floor, 1 high at y = -0.5, has its top at y = 0. The name is
// pasted in without escaping, so it must hold no quotes or backslashes.
std::string box(const std::string& name, float x, float y, float z, float sx, float sy, float sz,
                bool trigger = false) {
    // Doubled braces are fmt's escape for literal ones, and the bool prints as true or false,
    // which is valid JSON.
    return fmt::format(R"({{"name": "{}", "transform": {{"position": [{}, {}, {}]}},
        "components": [{{"type": "BoxCollider", "isTrigger": {}, "size": [{}, {}, {}]}}]}})",
                       name, x, y, z, trigger, sx, sy, sz);
}

std::string roomScene() {
    std::vector<std::string> parts = {
        box("Floor", 0, -0.5f, 0, 20, 1, 20),    box("North", 0, 1.5f, 10, 20, 3, 0.2f),
        box("South", 0, 1.5f, -10, 20, 3, 0.2f), box("East", 10, 1.5f, 0, 0.2f, 3, 20),
        box("West", -10, 1.5f, 0, 0.2f, 3, 20),
    };
    // Four columns by three rows: x runs -7.5, -2.5, 2.5, 7.5 and z runs -6, 0, 6. A centre at 0.4
    // stands the 0.8 high table on the floor.
    for (int i = 0; i < 12; ++i)
        parts.push_back(box(fmt::format("Table{}", i), -7.5f + static_cast<float>(i % 4) * 5, 0.4f,
                            -6 + static_cast<float>(i / 4) * 6, 1.5f, 0.8f, 1));
    for (int i = 0; i < 6; ++i)
        parts.push_back(
            box(fmt::format("Door{}", i), -7.5f + static_cast<float>(i) * 3, 1, 9, 1, 2, 1, true));
    // 300 bodies, boxes and balls, in a loose grid from 1.5 to 4 units up.
    for (int i = 0; i < 300; ++i) {
        // Columns run from x = -8.5 to 8.5. As 15 is a multiple of 3, the i % 3 shift depends on
        // the column alone.
        const float x = -8.5f + static_cast<float>(i % 15) * 1.2f + 0.1f * static_cast<float>(i % 3);
        const float z = -8 + static_cast<float>((i / 15) % 10) * 1.7f;
        // The first 150 bodies form the lower layer (y 1.5 to 1.8), the rest the upper one (3.5 to
        // 3.8), over the same x and z.
        const float y = 1.5f + static_cast<float>(i / 150) * 2 + 0.05f * static_cast<float>(i % 7);
        // A third of the bodies are balls. This text goes in as a format argument, not as a format
        // string, so its braces stay single.
        const char* shape = i % 3 == 0 ? R"({"type": "SphereCollider", "radius": 0.3})"
                                       : R"({"type": "BoxCollider", "size": [0.5, 0.4, 0.6]})";
        // Tilt, turn and mass derive from the index, so every run gets the same scene. Body 10 has
        // rotation [10, 170, 0] and mass 3.
        parts.push_back(fmt::format(
            R"({{"name": "Body{}", "transform": {{"position": [{}, {}, {}], "rotation": [{}, {}, 0]}},
            "components": [{{"type": "Rigidbody", "mass": {}}}, {}]}})",
            i, x, y, z, (i * 37) % 90, (i * 53) % 180, 1 + i % 4, shape));
    }
    std::string objects;
    // The separator goes before each part but the first, since JSON allows no trailing comma.
    for (std::size_t i = 0; i < parts.size(); ++i) objects += (i ? ",\n" : "") + parts[i];
    return R"({"objects": [)" + objects + "]}";
}

// Measured while the pile is still moving: the scene starts over every 120 steps (2.4 s).
void BM_PhysicsStep300Bodies(benchmark::State& state) {
    Log::setEcho(false);
    const std::string scene = roomScene();
    int step = 0;
    for (auto _ : state) {
        // Step 0 passes this test too, so the first iteration loads the scene before anything is
        // stepped.
        if (step % 120 == 0) {
            state.PauseTiming();
            Engine::reset();
            Engine::get().loadSceneFromText(scene, "physics_bench.json", 0);
            Physics::SyncTransforms();
            state.ResumeTiming();
        }
        ++step;
        Engine::get().frameFixed(0.02);  // one frame, one fixed step
    }
    // Read before the reset below, while the last scene is still loaded.
    state.counters["bodies"] = static_cast<double>(Engine::get().service<PhysicsWorld>().bodyCount());
    Engine::reset();
}
BENCHMARK(BM_PhysicsStep300Bodies)->Unit(benchmark::kMicrosecond);

// ---- the room of falling boxes, ours against Bullet on its own ----------------------------------
// A 20 × 20 m floor, four walls and N boxes of 0.4 m in three layers, at 50 Hz: 50 frames fall
// untimed, then 500 are timed (`sleeping` 1: first 1,000 untimed frames, by which the pile is at
// rest). The same scene is built straight on Bullet in the same binary as the reference.
struct RoomBox {
    float x, y, z;
};
// Splits n cubes into three layers, rounding up, each filling a square grid from the (-9, -9)
// corner. For n = 100 that is 34 per layer, side 6 and pitch 1.2; for n = 1000 it is 334, side 19
// and pitch about 0.95. The pitch stays above the 0.4 m cube size for the counts used here, so no
// cubes start overlapped.
std::vector<RoomBox> roomBoxes(int n) {
    std::vector<RoomBox> out;
    const int perLayer = (n + 2) / 3;
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(perLayer))));
    const float pitch = std::min(18.0f / static_cast<float>(side), 1.2f);
    for (int i = 0; i < n; ++i) {
        const int layer = i / perLayer, k = i % perLayer;
        out.push_back({-9 + pitch * (0.5f + static_cast<float>(k % side)),
                       0.5f + 0.6f * static_cast<float>(layer),
                       -9 + pitch * (0.5f + static_cast<float>(k / side))});
    }
    return out;
}

int untimedFrames(const benchmark::State& state) {
    return state.range(1) ? 1000 : 50;
}

void BM_RoomOurs(benchmark::State& state) {
    Log::setEcho(false);
    std::vector<std::string> parts = {
        box("Floor", 0, -0.5f, 0, 20, 1, 20), box("North", 0, 1.5f, 10, 20, 3, 0.2f),
        box("South", 0, 1.5f, -10, 20, 3, 0.2f), box("East", 10, 1.5f, 0, 0.2f, 3, 20),
        box("West", -10, 1.5f, 0, 0.2f, 3, 20)};
    // No mass or friction is given, so the engine's defaults apply, while the Bullet counterpart
    // sets 1 and 0.6 itself. Changing those defaults changes what the comparison means.
    for (const RoomBox& b : roomBoxes(static_cast<int>(state.range(0))))
        parts.push_back(fmt::format(R"({{"name": "Box", "transform": {{"position": [{}, {}, {}]}},
            "components": [{{"type": "Rigidbody"}}, {{"type": "BoxCollider", "size": [0.4, 0.4, 0.4]}}]}})",
                                    b.x, b.y, b.z));
    std::string objects;
    for (std::size_t i = 0; i < parts.size(); ++i) objects += (i ? ",\n" : "") + parts[i];
    const std::string scene = R"({"objects": [)" + objects + "]}";
    for (auto _ : state) {
        state.PauseTiming();
        Engine::reset();
        Engine::get().loadSceneFromText(scene, "room_bench.json", 0);
        for (int f = 0; f < untimedFrames(state); ++f) Engine::get().frameFixed(0.02);
        state.ResumeTiming();
        // One iteration covers all 500 frames, so divide the reported time by 500 for the cost of
        // a step.
        for (int f = 0; f < 500; ++f) Engine::get().frameFixed(0.02);
    }
    state.counters["timed_frames"] = 500;
    Engine::reset();
}

void BM_RoomRawBullet(benchmark::State& state) {
    const std::vector<RoomBox> boxes = roomBoxes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // The world keeps pointers to these four objects, so they are declared before it and
        // outlive it.
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher(&config);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
        world.setGravity(btVector3(0, -9.81f, 0));
        std::vector<std::unique_ptr<btCollisionShape>> shapes;
        std::vector<std::unique_ptr<btCollisionObject>> statics;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        auto addStatic = [&](float x, float y, float z, float sx, float sy, float sz) {
            // btBoxShape takes half extents: the 20 × 1 × 20 floor becomes (10, 0.5, 10).
            shapes.push_back(std::make_unique<btBoxShape>(btVector3(sx / 2, sy / 2, sz / 2)));
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shapes.back().get());
            o->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(x, y, z)));
            o->setFriction(0.6f);
            // Static objects collide with every group but their own, which spares
            // floor-against-wall pairs.
            world.addCollisionObject(o.get(), btBroadphaseProxy::StaticFilter,
                                     btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            statics.push_back(std::move(o));
        };
        addStatic(0, -0.5f, 0, 20, 1, 20);
        addStatic(0, 1.5f, 10, 20, 3, 0.2f);
        addStatic(0, 1.5f, -10, 20, 3, 0.2f);
        addStatic(10, 1.5f, 0, 0.2f, 3, 20);
        addStatic(-10, 1.5f, 0, 0.2f, 3, 20);
        // Half extents again, for a 0.4 m cube. All bodies share this one shape, and the raw
        // pointer stays valid because the vector owns it through a unique_ptr.
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.2f, 0.2f, 0.2f)));
        btCollisionShape* cube = shapes.back().get();
        btVector3 inertia;
        // Bullet does not derive inertia from the mass by itself; left at zero, the cubes could
        // not rotate.
        cube->calculateLocalInertia(1, inertia);
        for (const RoomBox& b : boxes) {
            // With no motion state, the body takes its starting pose from m_startWorldTransform.
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, cube, inertia);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(b.x, b.y, b.z));
            info.m_friction = 0.6f;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(bodies.back().get());
        }
        // Zero substeps makes Bullet advance by exactly the 0.02 s passed, one step per call, with
        // no time accumulated or interpolated.
        for (int f = 0; f < untimedFrames(state); ++f) world.stepSimulation(0.02f, 0, 0.02f);
        state.ResumeTiming();
        for (int f = 0; f < 500; ++f) world.stepSimulation(0.02f, 0, 0.02f);
        state.PauseTiming();
        // Bodies and statics are declared after the world and so destroyed before it; they must
        // leave it first, or it would hold dangling pointers.
        for (auto& b : bodies) world.removeRigidBody(b.get());
        for (auto& o : statics) world.removeCollisionObject(o.get());
        state.ResumeTiming();
    }
    state.counters["timed_frames"] = 500;
}

// The order of the arguments matters: range(0) is read as the box count and range(1) as the
// sleeping flag.
void roomArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"boxes", "sleeping"});
    for (int sleeping : {0, 1})
        for (int n : {100, 300, 1000}) b->Args({n, sleeping});
    b->Iterations(3)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_RoomOurs)->Apply(roomArgs);
BENCHMARK(BM_RoomRawBullet)->Apply(roomArgs);

}  // namespace
