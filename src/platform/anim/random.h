#pragma once
// The game's one random stream and 2D gradient noise. The stream is drawn in call order, so a run
// with the same seed, script and clock repeats exactly; particle systems draw from it too.
#include <cstdint>

#include "platform/core/math.h"

namespace mewo::platform {

struct Random {
    static void seed(std::uint64_t seed);
    // In [0, 1], both ends included.
    static float value();
    // In [min, max], both ends included.
    static float Range(float min, float max);
    // In [min, max): max itself is never drawn; min when max <= min.
    static int Range(int min, int max);
    // A uniformly distributed unit vector.
    static Vector3 onUnitSphere();
};

// Smooth 2D gradient noise in 0..1, the same for the same arguments on every run.
float Perlin(float x, float y);

}  // namespace mewo::platform
