#pragma once
// Saved progress and scene vocabulary: every settings key, tag, layer name, animation parameter and
// scene build index the game uses. All exact, case-sensitive strings.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/store/store.h"

namespace mewo {

namespace keys {
// int, default 0; 1 skips the privacy panel.
inline constexpr const char* PrivacyAccepted = "PrivacyAccepted";
// int, written 0, never read.
inline constexpr const char* MenuSet = "MenuSet";
// int, default 0: the coin balance.
inline constexpr const char* Coins = "Coins";
// int, default 0: gems, +2 per in-game coin grant.
inline constexpr const char* gem = "gem";
// int, default 0: appearance indices used in gameplay.
inline constexpr const char* Cat_Material = "Cat_Material";
inline constexpr const char* Varo_Material = "Varo_Material";
// int, written on Select; the house falls back to it when the browsed look is locked.
inline constexpr const char* Selected_Cat = "Selected_Cat";
inline constexpr const char* Selected_Varo = "Selected_Varo";
// int prefixes; see unlockKey.
inline constexpr const char* Cat_Unlocked_ = "Cat_Unlocked_";
inline constexpr const char* Varo_Unlocked_ = "Varo_Unlocked_";
// int, written 1 on the open-world button, never read.
inline constexpr const char* Mode_Number = "Mode_Number";
// float, default 1.0.
inline constexpr const char* MusicVolume = "MusicVolume";
// float, default: the music source's current volume.
inline constexpr const char* OriginalMusicVolume = "OriginalMusicVolume";
// int, default 0: last claimed day of the daily-reward cycle.
inline constexpr const char* CurrentDay = "CurrentDay";
// text, default empty: local date and time of the last claim.
inline constexpr const char* LastClaimDate = "LastClaimDate";
}  // namespace keys

// A stored count plus `amount`: counts are 32-bit, and a sum past the range stops at its end
// instead of wrapping round (the coin balance, gems).
inline std::int32_t addCoins(std::int32_t balance, std::int64_t amount) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(balance) + amount,
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// "Cat_Unlocked_" + 12 -> "Cat_Unlocked_12": plain decimal digits, nothing in between.
inline std::string unlockKey(const char* prefix, std::int32_t index) {
    return prefix + std::to_string(index);
}
// Index 0 counts as unlocked without ever being written.
inline std::int32_t unlockDefault(std::int32_t index) {
    return index == 0 ? 1 : 0;
}
// Exactly 1 counts as unlocked.
inline bool isUnlocked(const char* prefix, std::int32_t index) {
    return platform::Store::GetInt(unlockKey(prefix, index), unlockDefault(index)) == 1;
}

namespace tags {
inline constexpr const char* Player = "Player";
inline constexpr const char* Enemy = "Enemy";
inline constexpr const char* Human = "Human";
inline constexpr const char* PickObjects = "PickObjects";
inline constexpr const char* rad = "rad";
inline constexpr const char* gun1 = "gun1";
inline constexpr const char* gun2 = "gun2";
inline constexpr const char* gun3 = "gun3";
inline constexpr const char* gun4 = "gun4";
inline constexpr const char* child = "child";
inline constexpr const char* Cat_Attack = "Cat_Attack";
inline constexpr const char* reward = "reward";
}  // namespace tags

namespace layers {
// The default pair that Mewo_IgnoreLayerCollision keeps apart.
inline constexpr const char* abcc = "abcc";
inline constexpr const char* PickObjects = "PickObjects";
// Gun mode aims at this layer alone.
inline constexpr const char* GunTarget = "GunTarget";
}  // namespace layers

namespace anim {
inline constexpr const char* isWalking = "isWalking";
inline constexpr const char* isAttacking = "isAttacking";
inline constexpr const char* hurt = "hurt";
inline constexpr const char* isMoving = "isMoving";
inline constexpr const char* isIdle = "isIdle";
inline constexpr const char* isAttack = "isAttack";
inline constexpr const char* isPeed = "isPeed";
inline constexpr const char* isDamage = "isDamage";
inline constexpr const char* Attack = "Attack";
inline constexpr const char* on = "on";
}  // namespace anim

// The quests' indices, as reported to Mewo_questmanager::dotheprogress.
namespace quests {
inline constexpr int GunHitsVaro = 0;  // a gun's shot (not the bazooka's) hits Varo
inline constexpr int CarWrecked = 1;   // reported on every hit once the car is wrecked
inline constexpr int KeyCollected = 2;
inline constexpr int ThrownHitsVaro = 3;   // something thrown hits Varo
inline constexpr int ThrownHitsHuman = 4;  // something thrown hits a person
inline constexpr int GunHitsHuman = 5;     // a gun's shot (not the bazooka's) hits a person
inline constexpr int RadPickedUp = 6;      // an object tagged "rad" is picked up
inline constexpr int BazookaHitsVaro = 7;
inline constexpr int PoopCaught = 8;  // a thrown poop lands in the spinning prop
}  // namespace quests

namespace scenes {
inline constexpr int StartupGate = 0;
inline constexpr int MainMenu = 1;
inline constexpr int House = 2;
}  // namespace scenes

}  // namespace mewo
