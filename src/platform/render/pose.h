#pragma once
// Simple procedural poses from an animator's state: the renderer moves a model's parts (by their
// names: head, arms, legs, tail, paw) for walking, running, attacking, swatting, being hurt and a
// paw's swipe. Drawing only: transforms, physics and game code never see these offsets.
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/math.h"

namespace mewo::platform::render {

enum class Motion { Idle, Walk, Run, Attack, Hurt, Swipe };
// From a state name: "Walking" -> Walk, "Varo_Attack" -> Attack, "hurt" -> Hurt, ...
Motion motionForState(std::string_view stateName);

enum class PartRole { Root, Head, LeftArm, RightArm, LeftLeg, RightLeg, Tail, Other };
// From an object's name: "Head", "ArmL", "Left_Arm", "leg_r", "Tail", ... (case-insensitive).
PartRole roleForName(std::string_view name);

// An extra rotation about the part's pivot and an offset, in the part's parent space.
struct PartPose {
    Vector3 offset{0, 0, 0};
    Quaternion rotation{1, 0, 0, 0};
    bool identity() const { return offset == Vector3(0) && rotation == Quaternion(1, 0, 0, 0); }
};

// The pose of one part for a motion at `normalizedTime` (state time / clip length; the whole
// part of it counts loops) and `seconds` of animation time (for idle breathing and shakes).
PartPose poseFor(Motion motion, PartRole role, float normalizedTime, float seconds);

// Walking and running poses step with the ground covered, not with the clock: whoever moves
// faster strides faster, and whoever stands still stops stepping. Keeps one track per walker.
class StrideClock {
  public:
    // Metres of ground per walking cycle (two steps); running covers more per cycle.
    static constexpr float kWalkStride = 1.3f, kRunStride = 2.0f;
    // The cycle count of `who`, now at `position` (only horizontal movement counts); `now` in
    // seconds, to forget walkers not seen for a while. A new walker starts at 0.
    float cycle(const void* who, const Vector3& position, float stride, double now);

  private:
    struct Track {
        Vector3 last;
        float cycles = 0;
        double seen = 0;
    };
    std::unordered_map<const void*, Track> tracks_;
    double lastSweep_ = 0;
};

}  // namespace mewo::platform::render
