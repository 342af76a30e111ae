// The exact-geometry answer to "within the contact offset?" for boxes, spheres and capsules must be
// Bullet's own closest-point answer wherever it claims to be sure: a trigger pair decided by it
// gives the same enters and exits as one Bullet tested.
#include "platform/physics/nearness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

using mewo::platform::physics_detail::closestPointsWithin;
using mewo::platform::physics_detail::Nearness;

namespace {

constexpr btScalar kOffset = 0.01f;

// Bullet's closest-point test of two shapes in a bare collision world: the nearest point reported,
// or none.
struct Bullet {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};

    struct Nearest : btCollisionWorld::ContactResultCallback {
        bool any = false;
        btScalar distance = BT_LARGE_FLOAT;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            any = true;
            distance = std::min(distance, cp.getDistance());
            return 0;
        }
    };

    Nearest test(btCollisionShape& a, const btTransform& pa, btCollisionShape& b, const btTransform& pb) {
        btCollisionObject oa, ob;
        oa.setCollisionShape(&a);
        oa.setWorldTransform(pa);
        ob.setCollisionShape(&b);
        ob.setWorldTransform(pb);
        Nearest n;
        world.contactPairTest(&oa, &ob, n);
        return n;
    }
};

enum class Kind { Box, Sphere, Capsule };

std::unique_ptr<btCollisionShape> shapeOf(Kind kind, std::mt19937& rng) {
    std::uniform_real_distribution<float> size(0.04f, 0.8f);
    switch (kind) {
        case Kind::Box:  // thin boards (a margin cut down to a tenth of the thinnest side) included
            return std::make_unique<btBoxShape>(btVector3(size(rng), size(rng) * 0.5f, size(rng) * 0.2f));
        case Kind::Sphere:
            return std::make_unique<btSphereShape>(size(rng) * 0.5f);
        case Kind::Capsule:
            return std::make_unique<btCapsuleShape>(size(rng) * 0.3f, size(rng));
    }
    return nullptr;
}

btTransform randomPose(std::mt19937& rng, float spread) {
    std::uniform_real_distribution<float> unit(-1, 1);
    btQuaternion q(unit(rng), unit(rng), unit(rng), unit(rng) + 1.5f);
    q.normalize();
    return btTransform(q, btVector3(unit(rng), unit(rng), unit(rng)) * spread);
}

struct Case {
    const char* name;
    Kind a, b;
};

class nearnessAgrees : public ::testing::TestWithParam<Case> {};

// Random sizes and poses, from deep overlap to well apart; the two answers agree wherever the
// geometry claims to be sure, and it is sure of most pairs both ways.
TEST_P(nearnessAgrees, WithBulletsClosestPointsWhereverItIsSure) {
    const Case c = GetParam();
    std::mt19937 rng(20);
    Bullet bullet;
    int touching = 0, apart = 0, unsure = 0, close = 0;
    for (int i = 0; i < 4000; ++i) {
        auto a = shapeOf(c.a, rng), b = shapeOf(c.b, rng);
        const btTransform pa = randomPose(rng, 0.2f), pb = randomPose(rng, 0.6f);
        for (bool overlapOnly : {false, true}) {
            const Nearness n = closestPointsWithin(*a, pa, *a, *b, pb, *b, kOffset, overlapOnly);
            if (n == Nearness::Unsure) {
                ++unsure;
                continue;
            }
            const Bullet::Nearest got = bullet.test(*a, pa, *b, pb);
            const bool bulletTouches = got.any && got.distance <= kOffset;
            if (got.any && std::fabs(got.distance - kOffset) < 0.02f) ++close;
            SCOPED_TRACE(::testing::Message() << "case " << i << ", Bullet's distance " << got.distance);
            if (n == Nearness::Touching) {
                ++touching;
                EXPECT_TRUE(bulletTouches);
                if (overlapOnly) {
                    EXPECT_LT(got.distance, 0);
                }
            } else {
                ++apart;
                EXPECT_FALSE(bulletTouches);
            }
        }
    }
    EXPECT_GT(touching, 1000);
    EXPECT_GT(apart, 1000);
    EXPECT_GT(close, 150);  // sure answers within 2 cm of the offset
    EXPECT_LT(unsure, 400);
}

INSTANTIATE_TEST_SUITE_P(, nearnessAgrees,
                         ::testing::Values(Case{"BoxBox", Kind::Box, Kind::Box},
                                           Case{"BoxSphere", Kind::Box, Kind::Sphere},
                                           Case{"SphereBox", Kind::Sphere, Kind::Box},
                                           Case{"BoxCapsule", Kind::Box, Kind::Capsule},
                                           Case{"CapsuleBox", Kind::Capsule, Kind::Box}),
                         [](const auto& info) { return std::string(info.param.name); });

// A box resting on a floor (faces 0 apart) and one hovering 3 mm above the offset are sure
// answers; one at the offset itself is left to Bullet.
TEST(nearness, FaceToFaceAtTheLimit) {
    btBoxShape floor(btVector3(5, 0.1f, 5)), box(btVector3(0.3f, 0.3f, 0.3f));
    const btTransform floorPose(btQuaternion::getIdentity(), btVector3(0, -0.1f, 0));
    auto at = [&](float gap, float turn) {
        return btTransform(btQuaternion(btVector3(0, 1, 0), turn), btVector3(0.4f, 0.3f + gap, -1));
    };
    for (float turn : {0.0f, 0.4f, 1.3f}) {
        EXPECT_EQ(closestPointsWithin(box, at(0, turn), box, floor, floorPose, floor, kOffset, false),
                  Nearness::Touching);
        EXPECT_EQ(closestPointsWithin(box, at(0.013f, turn), box, floor, floorPose, floor, kOffset, false),
                  Nearness::Apart);
        EXPECT_EQ(closestPointsWithin(box, at(kOffset, turn), box, floor, floorPose, floor, kOffset, false),
                  Nearness::Unsure);
        // Merely touching is not surely overlapping.
        EXPECT_EQ(closestPointsWithin(box, at(0, turn), box, floor, floorPose, floor, kOffset, true),
                  Nearness::Unsure);
        EXPECT_EQ(closestPointsWithin(box, at(-0.05f, turn), box, floor, floorPose, floor, kOffset, true),
                  Nearness::Touching);
    }
}

// Small shapes: Bullet reports points only within its contact breaking threshold (a fiftieth of a
// shape's size), so a 20 cm box 7 mm from a ball is apart to it, not touching.
TEST(nearness, SmallShapesTouchOnlyWithinBulletsBreakingThreshold) {
    Bullet bullet;
    btBoxShape box(btVector3(0.1f, 0.1f, 0.1f));
    btSphereShape ball(0.1f);
    const btTransform boxPose = btTransform::getIdentity();
    ASSERT_LT(box.getContactBreakingThreshold(gContactBreakingThreshold), 0.006f);
    for (float gap : {0.001f, 0.007f, 0.03f}) {
        SCOPED_TRACE(gap);
        const btTransform ballPose(btQuaternion::getIdentity(), btVector3(0, 0.2f + gap, 0));
        const Nearness n = closestPointsWithin(box, boxPose, box, ball, ballPose, ball, kOffset, false);
        const Bullet::Nearest got = bullet.test(box, boxPose, ball, ballPose);
        const bool bulletTouches = got.any && got.distance <= kOffset;
        EXPECT_EQ(n, gap < 0.0015f ? Nearness::Touching : gap < 0.01f ? Nearness::Unsure : Nearness::Apart);
        if (n != Nearness::Unsure) {
            EXPECT_EQ(n == Nearness::Touching, bulletTouches);
        }
    }
}

TEST(nearness, LeavesOtherShapesAndBulletsOwnShortcutsToBullet) {
    btSphereShape ball(0.3f);
    btCapsuleShape capsule(0.2f, 1);
    btBoxShape box(btVector3(0.3f, 0.3f, 0.3f));
    btCylinderShape cylinder(btVector3(0.3f, 0.3f, 0.3f));
    const btTransform here = btTransform::getIdentity();
    const btTransform there(btQuaternion::getIdentity(), btVector3(0.2f, 0, 0));
    EXPECT_EQ(closestPointsWithin(ball, here, ball, ball, there, ball, kOffset, false), Nearness::Unsure);
    EXPECT_EQ(closestPointsWithin(capsule, here, capsule, ball, there, ball, kOffset, false),
              Nearness::Unsure);
    EXPECT_EQ(closestPointsWithin(capsule, here, capsule, capsule, there, capsule, kOffset, false),
              Nearness::Unsure);
    EXPECT_EQ(closestPointsWithin(cylinder, here, cylinder, box, there, box, kOffset, false),
              Nearness::Unsure);
    EXPECT_EQ(closestPointsWithin(box, here, box, ball, there, ball, kOffset, false), Nearness::Touching);
}

}  // namespace
