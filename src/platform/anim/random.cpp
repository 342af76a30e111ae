/*
 * Supplies random numbers from one shared stream, and smooth noise that does not touch it. Floats,
 * integers and sphere points all draw from that stream, so a repeatable result needs the same seed
 * and the same order of calls. Perlin depends on its arguments and a fixed table alone, so calling
 * it never shifts the sequence.
 */
#include "random.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine_internal.h"

namespace mewo::platform {

// Seed 0 is also what stream() starts with, so a reset brings back the sequence of a fresh start.
MEWO_RESET_HOOK(random, [] { Random::seed(0); })

namespace {
// xoshiro256**, seeded through splitmix64: fast, and the same sequence everywhere.
struct Stream {
    std::uint64_t s[4];
    explicit Stream(std::uint64_t seed) { reseed(seed); }
    void reseed(std::uint64_t seed) {
        // The generator would stay at zero forever from an all-zero state. The mixing is
        // one-to-one and each word starts from a different seed, so the four words always differ
        // and at most one is zero, even for seed 0.
        for (auto& w : s) {
            seed += 0x9e3779b97f4a7c15ull;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
            w = z ^ (z >> 31);
        }
    }
    // k must be 1 to 63, since a shift by 64 is undefined; the callers pass 7 and 45.
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t next() {
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        // Taken before s[1] changes below, as the later step needs the old word.
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
};

Stream& stream() {
    static Stream st(0);
    return st;
}
}  // namespace

void Random::seed(std::uint64_t seed) {
    stream().reseed(seed);
}

float Random::value() {
    // 24 bits: every value is exact in a float, and 0 and 1 can both come up.
    return static_cast<float>(stream().next() >> 40) / 16777215.0f;
}

float Random::Range(float min, float max) {
    // Unlike the integer overload, max itself can come up.
    return min + (max - min) * value();
}

int Random::Range(int min, int max) {
    // max is excluded: Range(0, 3) gives 0, 1 or 2. An empty or reversed range returns min without
    // using a draw.
    if (max <= min) return min;
    // Widened first, because the span of the full int range does not fit in an int.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    // Unbiased: multiply-shift with rejection of the short end.
    std::uint64_t x = stream().next();
    // The high 64 bits of the product are the result, from 0 to span - 1; the low 64 bits decide
    // whether the draw is rejected.
    unsigned __int128 m = static_cast<unsigned __int128>(x) * span;
    auto low = static_cast<std::uint64_t>(m);
    if (low < span) {
        // This is 2^64 mod span, by unsigned wraparound. For span 3 it is 1, so only low == 0 is
        // redrawn. It is always below span, so the outer test skips the division for most draws.
        const std::uint64_t threshold = (0 - span) % span;
        while (low < threshold) {
            x = stream().next();
            m = static_cast<unsigned __int128>(x) * span;
            low = static_cast<std::uint64_t>(m);
        }
    }
    return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(m >> 64));
}

Vector3 Random::onUnitSphere() {
    // Equal slices of height on a sphere have equal area, so a uniform z and a uniform angle cover
    // it evenly.
    const float z = Range(-1.0f, 1.0f);
    const float a = Range(0.0f, 6.2831853f);
    const float r = std::sqrt(std::max(0.0f, 1 - z * z));
    return {r * std::cos(a), r * std::sin(a), z};
}

namespace {
// The reference permutation of improved noise.
constexpr unsigned char kPerm[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
    69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
    94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
    171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
    1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
    255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
    238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

int hash(int x, int y) {
    // Masking wraps the lattice, so a neighbour at 256 reads as 0 and the noise repeats every 256
    // units.
    return kPerm[(kPerm[x & 255] + y) & 255];
}

// Diagonal gradients only, so the noise varies along lattice lines too (a shake along y = 0).
float grad(int h, float x, float y) {
    return ((h & 1) ? x : -x) + ((h & 2) ? y : -y);
}

float fade(float t) {
    // Runs from 0 to 1 with slope and curvature zero at both ends, so neighbouring cells join
    // without a visible crease.
    return t * t * t * (t * (t * 6 - 15) + 10);
}
}  // namespace

float Perlin(float x, float y) {
    // Floor, not truncation, keeps negatives continuous: -0.25 falls in cell -1 with dx 0.75, and
    // the mask turns -1 into 255.
    const float fx = std::floor(x), fy = std::floor(y);
    const int xi = static_cast<int>(static_cast<long long>(fx) & 255);
    const int yi = static_cast<int>(static_cast<long long>(fy) & 255);
    const float dx = x - fx, dy = y - fy;
    const float u = fade(dx), v = fade(dy);
    // Each corner's gradient is applied to the offset from that corner. At whole coordinates the
    // blend is 0, so the result there is always 0.5.
    const float n00 = grad(hash(xi, yi), dx, dy);
    const float n10 = grad(hash(xi + 1, yi), dx - 1, dy);
    const float n01 = grad(hash(xi, yi + 1), dx, dy - 1);
    const float n11 = grad(hash(xi + 1, yi + 1), dx - 1, dy - 1);
    const float nx0 = n00 + u * (n10 - n00);
    const float nx1 = n01 + u * (n11 - n01);
    const float n = nx0 + v * (nx1 - nx0);  // within about -1..1
    return std::clamp(0.5f + 0.5f * n, 0.0f, 1.0f);
}

}  // namespace mewo::platform
