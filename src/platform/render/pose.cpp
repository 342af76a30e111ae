/*
 * Turns state and object names into motions and body part roles by substring matching, then
 * computes a part's extra offset and rotation from short sine and ramp formulas. Matching and
 * posing keep no state, so equal inputs give equal poses, and a role without a formula in the
 * given motion gets the identity pose. StrideClock is the stateful piece: it sums ground distance
 * per walker into a cycle count that can stand in for normalizedTime when walking or running.
 */
#include "platform/render/pose.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

namespace mewo::platform::render {

namespace {
std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values, which a plain char may hold for bytes outside
    // ASCII, hence the cast to unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
bool has(const std::string& s, std::string_view w) {
    return s.find(w) != std::string::npos;
}

Quaternion euler(float x, float y, float z) {
    return eulerToQuat({x, y, z});
}
constexpr float kTau = 2 * std::numbers::pi_v<float>;
}  // namespace

// The first match wins, so the order of the tests matters: "hit_react" also contains "hit" and
// must be caught as Hurt before the attack words are tried, and "paw_attack" becomes Swipe.
Motion motionForState(std::string_view stateName) {
    const std::string s = lower(stateName);
    if (has(s, "hurt") || has(s, "damage") || has(s, "hit_react") || has(s, "stun") || has(s, "peed"))
        return Motion::Hurt;
    if (has(s, "swipe") || has(s, "paw")) return Motion::Swipe;
    if (has(s, "attack") || has(s, "swat") || has(s, "punch") || has(s, "slap") || has(s, "hit"))
        return Motion::Attack;
    if (has(s, "run") || has(s, "chase") || has(s, "angry")) return Motion::Run;
    if (has(s, "walk") || has(s, "patrol") || has(s, "move")) return Motion::Walk;
    return Motion::Idle;
}

PartRole roleForName(std::string_view name) {
    const std::string s = lower(name);
    auto side = [&]() -> int {  // -1 left, 1 right, 0 unknown
        if (has(s, "left")) return -1;
        if (has(s, "right")) return 1;
        // Trailing digits and separators are skipped, so "leg_r.001" is judged by its 'r'. The
        // letter counts only when it stands alone, follows a separator or is a capital in the
        // original name: "ArmL" is left, but "armor" has no side.
        const auto last = s.find_last_not_of("0123456789 ._-");
        if (last == std::string::npos) return 0;
        const bool separated = last == 0 || s[last - 1] == '_' || s[last - 1] == '.' || s[last - 1] == ' ' ||
                               s[last - 1] == '-' || std::isupper(static_cast<unsigned char>(name[last]));
        if (s[last] == 'l' && separated) return -1;
        if (s[last] == 'r' && separated) return 1;
        if (s.rfind("l_", 0) == 0) return -1;
        if (s.rfind("r_", 0) == 0) return 1;
        return 0;
    };
    if (has(s, "head")) return PartRole::Head;
    if (has(s, "tail")) return PartRole::Tail;
    // An unknown side yields 0 and falls to the left limb, so a plain "Arm" still moves.
    if (has(s, "arm") || has(s, "hand")) return side() > 0 ? PartRole::RightArm : PartRole::LeftArm;
    if (has(s, "leg") || has(s, "foot")) return side() > 0 ? PartRole::RightLeg : PartRole::LeftLeg;
    return PartRole::Other;
}

PartPose poseFor(Motion motion, PartRole role, float normalizedTime, float seconds) {
    PartPose p;
    // Cyclic motions use the fraction and one-shot motions the clamped value: at 2.25, loop is
    // 0.25 while once stays at 1, the end of the motion.
    const float loop = normalizedTime - std::floor(normalizedTime);
    const float once = std::clamp(normalizedTime, 0.0f, 1.0f);
    const float stride = std::sin(loop * kTau);
    switch (motion) {
        case Motion::Idle:
            if (role == PartRole::Root) p.offset.y = 0.01f * std::sin(seconds * 2.0f);
            if (role == PartRole::Tail) p.rotation = euler(0, 15 * std::sin(seconds * 1.7f), 0);
            if (role == PartRole::Head) p.rotation = euler(0, 4 * std::sin(seconds * 0.6f), 0);
            break;
        case Motion::Walk:
        case Motion::Run: {
            const float amount = motion == Motion::Run ? 1.6f : 1.0f;
            // Two steps per cycle: the body bobs at twice the stride frequency.
            if (role == PartRole::Root) {
                p.offset.y = 0.04f * amount * std::abs(std::sin(loop * kTau));
                p.rotation = euler(motion == Motion::Run ? 8.0f : 2.0f, 0, 2.5f * stride);
            }
            // Each arm swings with the opposite leg: the left arm and right leg share a sign, as
            // do the right arm and left leg.
            if (role == PartRole::LeftArm) p.rotation = euler(28 * amount * stride, 0, 0);
            if (role == PartRole::RightArm) p.rotation = euler(-28 * amount * stride, 0, 0);
            if (role == PartRole::LeftLeg) p.rotation = euler(-24 * amount * stride, 0, 0);
            if (role == PartRole::RightLeg) p.rotation = euler(24 * amount * stride, 0, 0);
            if (role == PartRole::Head) p.rotation = euler(3 * std::sin(loop * 2 * kTau), 0, 0);
            if (role == PartRole::Tail) p.rotation = euler(0, 25 * std::sin(loop * kTau + 1.0f), 0);
            break;
        }
        // swing runs from 0 to -1 at 0.35, up to 1.6 at 0.6 and back to 0 at 1. The pieces meet at
        // those points, so changing one constant alone makes the pose jump.
        case Motion::Attack: {
            // Wind up over the first third, strike through the middle, settle back.
            const float swing = once < 0.35f  ? -once / 0.35f
                                : once < 0.6f ? -1 + 2.6f * (once - 0.35f) / 0.25f
                                              : 1.6f * (1 - (once - 0.6f) / 0.4f);
            if (role == PartRole::Root) p.rotation = euler(10 * std::max(0.0f, swing), 8 * swing, 0);
            if (role == PartRole::RightArm) p.rotation = euler(-70 * swing, 0, -20 * std::max(0.0f, -swing));
            if (role == PartRole::LeftArm) p.rotation = euler(-15 * swing, 0, 0);
            if (role == PartRole::Head) p.rotation = euler(6 * swing, 0, 0);
            break;
        }
        // fade falls from 1 to 0 over the clip, so the recoil ends at rest. The shake runs on
        // seconds, which keeps its speed independent of the clip's length.
        case Motion::Hurt: {
            const float fade = 1 - once;
            const float shake = std::sin(seconds * 40) * fade;
            if (role == PartRole::Root) {
                p.rotation = euler(-14 * fade, 0, 6 * shake);
                p.offset = {0.03f * shake, 0, -0.08f * fade};
            }
            if (role == PartRole::Head) p.rotation = euler(-20 * fade, 0, 0);
            if (role == PartRole::LeftArm) p.rotation = euler(-50 * fade, 0, -25 * fade);
            if (role == PartRole::RightArm) p.rotation = euler(-50 * fade, 0, 25 * fade);
            break;
        }
        case Motion::Swipe: {
            // The paw reaches forward and sweeps across, then returns.
            const float reach = std::sin(once * std::numbers::pi_v<float>);
            // Only the root moves. Sideways it is at 0.125 a quarter of the way through, 0 at the
            // middle and -0.125 at three quarters.
            if (role == PartRole::Root) {
                p.offset = {0.25f * std::cos(once * std::numbers::pi_v<float>) * reach, 0.06f * reach,
                            0.35f * reach};
                p.rotation = euler(-35 * reach, 0, 40 * (once - 0.5f) * reach);
            }
            break;
        }
    }
    return p;
}

float StrideClock::cycle(const void* who, const Vector3& position, float stride, double now) {
    auto [it, fresh] = tracks_.try_emplace(who, Track{position, 0, now});
    Track& t = it->second;
    if (!fresh) {
        const Vector3 d = position - t.last;
        // A jump of metres in a frame is a teleport, not a stride.
        float ground = std::sqrt(d.x * d.x + d.z * d.z);
        if (ground > 1.0f) ground = 0;
        // With a stride of 1.3, moving 0.13 adds 0.1 of a cycle. The floor of 0.1 prevents
        // division by zero.
        t.cycles += ground / std::max(0.1f, stride);
        t.last = position;
        t.seen = now;
    }
    if (now - lastSweep_ > 5) {
        // The current track was seen at now, so it survives the sweep and t stays valid for the
        // return.
        std::erase_if(tracks_, [now](const auto& kv) { return now - kv.second.seen > 5; });
        lastSweep_ = now;
    }
    return t.cycles;
}

}  // namespace mewo::platform::render
