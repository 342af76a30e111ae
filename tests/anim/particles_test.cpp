/*
 * Runs particle systems in small scenes and checks how many particles live, where they are and
 * which collisions they report. A Catcher on the same object as the system fetches the collision
 * events inside the callback and keeps copies, since the system holds them only for the frame they
 * happened in. Tests either call Emit for an exact number of particles or let the rate and bursts
 * run, then advance by frames of 1/60 s. Counts that depend on the rate allow a difference of one.
 */
#include "platform/anim/particles.h"

#include <gtest/gtest.h>

#include <map>

#include "../physics/world_fixture.h"
#include "platform/anim/random.h"
#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"

namespace mewo::platform::testing {
namespace {

// Keeps what each OnParticleCollision call saw.
struct Catcher : Behaviour {
    // Holds copies of the name and the events, so it can still be read long after the frame it
    // describes.
    struct Report {
        std::int64_t frame;
        std::string other;
        std::vector<ParticleCollisionEvent> events;
    };
    std::vector<Report> reports;
    std::vector<ParticleCollisionEvent> buffer;
    void OnParticleCollision(GameObject& other) override {
        // The events have to be fetched here, during the callback. The buffer is filled anew for
        // each object hit and then copied into the report.
        GetComponent<ParticleSystem>()->GetCollisionEvents(other, buffer);
        reports.push_back({Time::frameCount(), other.name, buffer});
    }
};

}  // namespace
}  // namespace mewo::platform::testing

using namespace mewo::platform;
using namespace mewo::platform::testing;
// The scenes below create the component by this name.
MEWO_REGISTER(Catcher)

namespace {

using anim = WorldFixture;

// A floor (top at y 0), a wall (face at x 2.5), a jet straight down from 2 units up and one
// toward the wall from 1 unit up.
constexpr const char* kRoom = R"({"objects": [
    {"name": "Floor", "transform": {"position": [0, -0.5, 0]},
     "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
    {"name": "Wall", "transform": {"position": [3, 2, 0]},
     "components": [{"type": "BoxCollider", "size": [1, 4, 20]}]},
    {"id": "down", "name": "Down", "transform": {"position": [0, 2, 0], "rotation": [90, 0, 0]},
     "components": [{"type": "ParticleSystem", "playOnAwake": false, "coneAngle": 0, "startSpeed": 10,
                     "collision": true, "rateOverTime": 0}, {"type": "Catcher"}]},
    {"id": "across", "name": "Across", "transform": {"position": [0, 1, 0], "rotation": [0, 90, 0]},
     "components": [{"type": "ParticleSystem", "playOnAwake": false, "coneAngle": 0, "startSpeed": 10,
                     "collision": true, "rateOverTime": 0}, {"type": "Catcher"}]}
]})";

TEST_F(anim, ParticlesReportCollisionPointAndNormalOnAFloorAndAWall) {
    load(kRoom);
    // The velocity is the one the particle arrives with, not one left over after the hit: a jet
    // going down at 10 units a second reports (0, -10, 0).
    struct Case {
        const char* jet;
        const char* surface;
        Vector3 point;
        Vector3 normal;
        Vector3 velocity;
    };
    const Case cases[] = {
        {"down", "Floor", {0, 0, 0}, {0, 1, 0}, {0, -10, 0}},
        {"across", "Wall", {2.5f, 1, 0}, {-1, 0, 0}, {10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jet);
        GameObject& jet = byId(c.jet);
        auto& ps = *jet.GetComponent<ParticleSystem>();
        // With a cone angle of 0 and no rate, the twenty particles share one path and land in the
        // same frame, which makes a single report possible.
        ps.Emit(20);
        EXPECT_EQ(ps.particleCount(), 20);
        // Half a second is ample: at 10 units a second the floor is reached in 0.2 s and the wall
        // in 0.25 s.
        frames(30);
        const auto& reports = jet.GetComponent<Catcher>()->reports;
        // This ends the test if the count is wrong, because the lines below index the first
        // report.
        ASSERT_EQ(reports.size(), 1u) << "twenty particles, one frame, one object: one report";
        EXPECT_EQ(reports[0].other, c.surface);
        ASSERT_EQ(reports[0].events.size(), 20u);
        for (const auto& e : reports[0].events) {
            EXPECT_NEAR(glm::length(e.intersection - c.point), 0, 1e-3);
            EXPECT_NEAR(glm::length(e.normal - c.normal), 0, 1e-4);
            EXPECT_NEAR(glm::length(e.velocity - c.velocity), 0, 1e-3);
            EXPECT_EQ(e.colliderComponent->gameObject().name, c.surface);
        }
        EXPECT_EQ(ps.particleCount(), 0) << "a particle that hits ends there";
    }
    std::vector<ParticleCollisionEvent> later;
    EXPECT_EQ(byId("down").GetComponent<ParticleSystem>()->GetCollisionEvents(*FindByName("Floor"), later), 0)
        << "the events belong to the frame they happened in";
}

TEST_F(anim, OneReportPerObjectPerFrameEvenWhenManyParticlesHitSeveral) {
    load(R"({"objects": [
        {"name": "West", "transform": {"position": [-5, -0.5, 0]},
         "components": [{"type": "BoxCollider", "size": [10, 1, 20]}]},
        {"name": "East", "transform": {"position": [5, -0.5, 0]},
         "components": [{"type": "BoxCollider", "size": [10, 1, 20]}]},
        {"id": "spray", "name": "Spray", "transform": {"position": [0, 1, 0], "rotation": [90, 0, 0]},
         "components": [{"type": "ParticleSystem", "playOnAwake": false, "coneAngle": 60, "startSpeed": 10,
                         "collision": true, "rateOverTime": 0}, {"type": "Catcher"}]}
    ]})");
    // A fixed seed keeps the spread of the cone the same on each run. Both floors must be hit and
    // the landings must fall in different frames, which an unlucky spread might not give.
    Random::seed(7);
    byId("spray").GetComponent<ParticleSystem>()->Emit(100);
    frames(30);
    const auto& reports = byId("spray").GetComponent<Catcher>()->reports;
    std::map<std::pair<std::int64_t, std::string>, int> perFrame;
    std::size_t events = 0;
    std::set<std::string> hit;
    for (const auto& r : reports) {
        // Counts the callbacks for each pair of frame and object. A second report about the same
        // pair would make the count 2.
        ++perFrame[{r.frame, r.other}];
        events += r.events.size();
        hit.insert(r.other);
        // The two floors meet at x = 0, so the sign of x alone tells which one a point belongs to.
        for (const auto& e : r.events) EXPECT_EQ(e.intersection.x < 0, r.other == "West");
    }
    for (const auto& [key, n] : perFrame) EXPECT_EQ(n, 1) << "frame " << key.first << ", " << key.second;
    EXPECT_EQ(events, 100u) << "every particle landed and was reported once";
    EXPECT_EQ(hit, (std::set<std::string>{"East", "West"}));
    // Two floors hit in a single frame would give just two pairs. A third proves that the hits
    // fell in more than one frame.
    EXPECT_GT(perFrame.size(), 2u) << "spread over frames and objects";
}

TEST_F(anim, HidingStopsAndClearsAndShowingPlaysOnAwakeAgain) {
    load(R"({"objects": [
        {"id": "holder", "name": "Holder", "active": false, "children": [
            {"id": "fx", "name": "Fx",
             "components": [{"type": "ParticleSystem", "rateOverTime": 10, "startLifetime": 5}]}]}
    ]})");
    ParticleSystem& ps = *byId("fx").GetComponent<ParticleSystem>();
    // The parent is inactive, so playOnAwake has not taken effect yet.
    EXPECT_FALSE(ps.isPlaying());
    byId("holder").SetActive(true);
    EXPECT_TRUE(ps.isPlaying()) << "plays on awake when first shown";
    // One second at 10 a second gives about 10, and with a lifetime of 5 s none has died.
    frames(60);
    EXPECT_NEAR(ps.particleCount(), 10, 1);
    byId("holder").SetActive(false);
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_EQ(ps.particleCount(), 0);
    byId("holder").SetActive(true);
    EXPECT_TRUE(ps.isPlaying()) << "and again each time it is shown";
    frames(30);
    // About 5 particles exist by now, and they outlive the next half second. After Stop the system
    // counts as not playing even though they remain, while one that reaches its duration is still
    // playing until its last particle dies, as the next test shows.
    ps.Stop();
    frames(30);
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_NEAR(ps.particleCount(), 5, 1) << "stopping ends the emission, not the particles";
}

TEST_F(anim, EmissionRateBurstsLifetimeDurationAndGravity) {
    load(R"({"objects": [
        {"id": "once", "name": "Once",
         "components": [{"type": "ParticleSystem", "loop": false, "duration": 0.5,
            "rateOverTime": 20, "startLifetime": 0.3, "burstCount": 5, "burstTime": 0.25}]},
        {"id": "capped", "name": "Capped", "components": [{"type": "ParticleSystem", "rateOverTime": 1000,
            "maxParticles": 50}]},
        {"id": "drop", "name": "Drop", "transform": {"position": [0, 10, 0]}, "components": [
            {"type": "ParticleSystem", "playOnAwake": false, "startSpeed": 0, "gravityModifier": 1}]}
    ]})");
    ParticleSystem& once = *byId("once").GetComponent<ParticleSystem>();
    frames(16);  // 0.27 s: 5 from the rate, 5 from the burst at 0.25 s
    EXPECT_NEAR(once.particleCount(), 10, 1);
    frames(15);  // 0.52 s: emission over, particles younger than 0.3 s left
    EXPECT_FALSE(once.isEmitting());
    EXPECT_TRUE(once.isPlaying()) << "playing while its particles live";
    // The clock reaches 0.85 s. The last particles appeared by 0.5 s and live for 0.3 s, so they
    // are gone by 0.8 s.
    frames(20);
    EXPECT_EQ(once.particleCount(), 0);
    EXPECT_FALSE(once.isPlaying());

    // At 1000 a second the limit of 50 is reached within a few frames, and the count then stays
    // exactly there.
    EXPECT_EQ(byId("capped").GetComponent<ParticleSystem>()->particleCount(), 50);

    ParticleSystem& drop = *byId("drop").GetComponent<ParticleSystem>();
    drop.Emit(1);
    frames(60);
    ASSERT_EQ(drop.particleCount(), 1);
    // Falling for one second from rest gives 10 - 4.905 = 5.095. The tolerance of 0.1 leaves room
    // for moving in steps: adding the velocity once a frame can be off by about 0.5 * 9.81 / 60 =
    // 0.08.
    EXPECT_NEAR(drop.particles()[0].position.y, 10 - 0.5f * 9.81f, 0.1f);
    EXPECT_NEAR(drop.particles()[0].velocity.y, -9.81f, 0.01f);
}

TEST_F(anim, TheSameSeedGivesTheSameParticles) {
    auto run = [this](std::uint64_t seed) {
        // Each run starts with an empty engine and seeds before loading, so no random number is
        // drawn for the particles ahead of the seed.
        Engine::reset();
        Random::seed(seed);
        load(R"({"objects": [{"id": "p", "name": "P", "components": [
            {"type": "ParticleSystem", "coneAngle": 40, "coneRadius": 0.5, "rateOverTime": 30}]}]})");
        frames(20);
        // The positions are copied out because the next run resets the engine and the system with
        // it.
        std::vector<Vector3> at;
        for (const Particle& p : byId("p").GetComponent<ParticleSystem>()->particles())
            at.push_back(p.position);
        return at;
    };
    const auto a = run(11), b = run(11), c = run(12);
    // Without this check two empty lists would pass as equal.
    ASSERT_FALSE(a.empty());
    // Exact equality is intended: the same seed must give the same draws in the same order, down
    // to the last bit.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

}  // namespace
