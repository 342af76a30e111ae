/*
 * Checks the random source, the Perlin noise and two visual components against fixed ranges,
 * repeatability and state changes. The first two tests take thousands of samples and judge bounds,
 * spread and slope over the whole set. The random stream is static state shared by the process, so
 * the test that draws from it seeds it first. The component test loads a small JSON scene and
 * finds its objects by id.
 */
#include "platform/anim/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "../physics/world_fixture.h"
#include "platform/anim/visuals.h"

using namespace mewo::platform;
using namespace mewo::platform::testing;

namespace {

using anim = WorldFixture;

TEST_F(anim, TheRandomStreamRepeatsForASeedAndKeepsToItsRanges) {
    Random::seed(2024);
    std::vector<float> first;
    for (int i = 0; i < 5; ++i) first.push_back(Random::value());
    Random::seed(2024);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Random::value(), first[static_cast<std::size_t>(i)]);

    // The fixed seed makes all 20000 draws the same on each run, so the statistical checks below
    // cannot pass one time and fail the next.
    Random::seed(1);
    std::set<int> ints;
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        const float f = Random::Range(-150.0f, 150.0f);
        ASSERT_GE(f, -150.0f);
        ASSERT_LE(f, 150.0f);
        sum += f;
        const int n = Random::Range(3, 7);
        ASSERT_GE(n, 3);
        ASSERT_LT(n, 7) << "the top of an int range is never drawn";
        ints.insert(n);
        const float v = Random::value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
    }
    EXPECT_EQ(ints, (std::set<int>{3, 4, 5, 6}));
    // A uniform spread over 300 units has a standard deviation near 87, so the mean of 20000 draws
    // strays by about 0.6; a tolerance of 3 is roughly five times that.
    EXPECT_NEAR(sum / 20000, 0, 3) << "centred";
    EXPECT_EQ(Random::Range(5, 5), 5);
    // An empty or reversed int range gives back its first argument.
    EXPECT_EQ(Random::Range(9, 2), 9);
    EXPECT_EQ(Random::Range(2.5f, 2.5f), 2.5f);
    EXPECT_NEAR(glm::length(Random::onUnitSphere()), 1, 1e-5);
}

TEST_F(anim, PerlinNoiseIsDeterministicSmoothAndWithinZeroToOne) {
    float lo = 1, hi = 0, lineLo = 1, lineHi = 0, steepest = 0;
    for (int i = 0; i < 2000; ++i) {
        // x runs from -7 to about 20.4 and y cycles between -3 and about 5.7, so negative
        // coordinates and many lattice cells are covered.
        const float x = static_cast<float>(i) * 0.0137f - 7, y = static_cast<float>(i % 97) * 0.091f - 3;
        const float n = Perlin(x, y);
        lo = std::min(lo, n);
        hi = std::max(hi, n);
        EXPECT_EQ(n, Perlin(x, y));
        steepest = std::max(steepest, std::fabs(Perlin(x + 0.001f, y) - n) / 0.001f);
        // Along y = 0, as a shake samples it.
        const float t = static_cast<float>(i) * 0.005f;
        // Steps of 0.125 along y = 0 land between lattice points as well as on them.
        lineLo = std::min(lineLo, Perlin(t * 25, 0));
        lineHi = std::max(lineHi, Perlin(t * 25, 0));
    }
    EXPECT_GE(lo, 0.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_GT(hi - lo, 0.5f) << "it uses the range";
    EXPECT_GT(lineHi - lineLo, 0.4f) << "it varies along a lattice line too";
    EXPECT_LT(steepest, 4.0f) << "no jumps";
    // Points one unit apart must differ, so the noise does not repeat with every cell.
    EXPECT_NE(Perlin(0.3f, 0.7f), Perlin(1.3f, 0.7f));
}

TEST_F(anim, LineRendererPointsAndOutlineSwitch) {
    load(R"({"objects": [
        {"id": "line", "name": "Line", "transform": {"position": [1, 0, 0]},
         "components": [{"type": "LineRenderer", "positions": [[0, 0, 0], [0, 1, 0]], "startWidth": 0.2,
                         "useWorldSpace": false}]},
        {"id": "cup", "name": "Cup", "components": [{"type": "Outline", "enabled": false}]}
    ]})");
    LineRenderer& line = *byId("line").GetComponent<LineRenderer>();
    EXPECT_EQ(line.positionCount(), 2);
    EXPECT_EQ(line.worldPositions()[1], Vector3(1, 1, 0)) << "in the object's space when not in world space";
    line.setPositionCount(3);
    line.SetPosition(2, Vector3(0, 0, 5));
    EXPECT_EQ(line.GetPosition(2), Vector3(0, 0, 5));
    // With three points the last valid index is 2, so this call logs an error and leaves the count
    // alone.
    line.SetPosition(3, Vector3(9));
    EXPECT_EQ(errorsContaining("SetPosition(3) is outside 0..2"), 1);
    EXPECT_EQ(line.positionCount(), 3);
    line.setPositionCount(0);
    EXPECT_EQ(line.positionCount(), 0);

    Outline& outline = *byId("cup").GetComponent<Outline>();
    EXPECT_FALSE(outline.highlighted());
    outline.setEnabled(true);
    EXPECT_TRUE(outline.highlighted());
    byId("cup").SetActive(false);
    EXPECT_FALSE(outline.highlighted()) << "a hidden object shows no highlight";
}

}  // namespace
