// Main menu: the coin balance, browsing the cats and Varo's looks, unlocking and selecting them.
#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "ads/AdmobAdsManager.h"
#include "flow/Mewo_Manu_Manager.h"
#include "flow/Mewo_Music_Manager.h"
#include "flow/vocabulary.h"
#include "platform/audio/audio.h"
#include "platform/store/store.h"

namespace mewo {

namespace {

// Entry `index` of an authored list, or an error that names the list (the lists must match).
template <class T>
const T& entry(const std::vector<T>& list, std::int32_t index, const char* listName) {
    // A cat index is wrapped by the length of Cat_Animators but is also used on Cat_Materials.
    // With five animators and four materials, index 4 ends here with "Cat_Materials has no entry 4
    // (it has 4)".
    if (index < 0 || static_cast<std::size_t>(index) >= list.size())
        throw std::out_of_range(fmt::format("{} has no entry {} (it has {})", listName, index, list.size()));
    return list[static_cast<std::size_t>(index)];
}

std::string priceText(bool isUnlocked, std::int32_t index) {
    return isUnlocked ? "Unlocked" : "Price: " + std::to_string(index * Mewo_Manu_Manager::PricePerIndex);
}

// Pays for index `index` of one list when the balance allows and it is still locked.
bool buy(const char* prefix, std::int32_t index) {
    // A false result means either too few coins or a look already unlocked; the callers check the
    // unlock again to tell the two apart.
    const std::int32_t coins = Store::GetInt(keys::Coins, 0);
    const std::int32_t price = index * Mewo_Manu_Manager::PricePerIndex;
    // The exact price is enough: index 3 costs 3 * 500 = 1500, and a balance of 1500 goes down to
    // 0.
    if (coins < price) return false;
    // Keeps a second press from charging again for the same look.
    if (isUnlocked(prefix, index)) return false;
    Store::SetInt(keys::Coins, coins - price);
    Store::SetInt(unlockKey(prefix, index), 1);
    // Flushed once, after both the payment and the unlock are written, so that the two are saved
    // together.
    Store::Flush();
    return true;
}

// "Selected" on the select button of the chosen look, "Select" on the others.
void markSelected(GameObject& button, bool selected) {
    if (auto* t = button.GetComponentInChildren<Text>(true))
        t->text = selected ? "Selected \xe2\x9c\x93" : "Select";
}

}  // namespace

// The class keeps no copy of the balance: a change goes through the store, and UpdateUI has to
// follow for the coin texts to show it.
void Mewo_Manu_Manager::givecoinss(int y) {
    Store::SetInt(keys::Coins, addCoins(Store::GetInt(keys::Coins, 0), y));
    Sound::play("coins");
    UpdateUI();
}

// Pays nothing itself: the ad is given the name of Reward_coin, which does the payout.
void Mewo_Manu_Manager::rewarded_Func_coin() {
    playClick();
    AdmobAdsManager::Instance->ShowRewardedVideo(RewardUserDelegate(*this, "Reward_coin"));
}

void Mewo_Manu_Manager::Reward_coin() {
    Store::SetInt(keys::Coins, addCoins(Store::GetInt(keys::Coins, 0), RewardCoins));
    Store::Flush();
    UpdateUI();
}

// Switches cameras and models as pairs, so the cat is shown and Varo is not. catIndex is left
// alone, so the player comes back to the cat last browsed.
void Mewo_Manu_Manager::SwitchToCatSelection() {
    isSelectingVaro = false;
    StartRoutine(loadingclose());
    Cat_Selection->SetActive(true);
    Varo_Selection->SetActive(false);
    Cat_Camera->SetActive(true);
    Varo_Camera->SetActive(false);
    Main_Varo->SetActive(false);
    Main_Cat->gameObject().SetActive(true);
    Mode_Selection->SetActive(false);
}

void Mewo_Manu_Manager::SwitchToVaroSelection() {
    isSelectingVaro = true;
    Mode_Selection->SetActive(false);
    Cat_Selection->SetActive(false);
    Varo_Selection->SetActive(true);
    Cat_Camera->SetActive(false);
    Varo_Camera->SetActive(true);
    Main_Varo->SetActive(true);
    Main_Cat->gameObject().SetActive(false);
}

// Each opening of the cat selection starts its own wait, so several can run at once; showing Close
// again does no more than the first time.
Routine Mewo_Manu_Manager::loadingclose() {
    co_await Wait::seconds(4);
    Close->SetActive(true);
}

void Mewo_Manu_Manager::Right_Arrow() {
    const auto n = static_cast<std::int32_t>(isSelectingVaro ? Varo_Materials.size() : Cat_Animators.size());
    // Avoids a remainder by zero below, and returns before the click so that an empty list stays
    // silent.
    if (n == 0) return;
    playClick();
    if (isSelectingVaro) {
        varoIndex = (varoIndex + 1) % n;
        UpdateVaroAppearance();
    } else {
        catIndex = (catIndex + 1) % n;
        UpdateCatAppearance();
    }
    UpdateUI();
}

void Mewo_Manu_Manager::Left_Arrow() {
    const auto n = static_cast<std::int32_t>(isSelectingVaro ? Varo_Materials.size() : Cat_Animators.size());
    if (n == 0) return;
    playClick();
    if (isSelectingVaro) {
        // n is added first because % on a negative number gives no positive result in C++. With
        // four looks, index 0 becomes (0 + 4 - 1) % 4 = 3.
        varoIndex = (varoIndex + n - 1) % n;
        UpdateVaroAppearance();
    } else {
        catIndex = (catIndex + n - 1) % n;
        UpdateCatAppearance();
    }
    UpdateUI();
}

void Mewo_Manu_Manager::UpdateCatAppearance() {
    auto* renderer = Cat->GetComponent<MeshRenderer>();
    if (!renderer) {
        Log::error("Cat does not have a Renderer component!");
        return;
    }
    // Both entries are looked up before anything is assigned, so a missing one throws while the
    // cat still has its old material and controller.
    const Asset<Material>& material = entry(Cat_Materials, catIndex, "Cat_Materials");
    const Asset<AnimatorController>& controller = entry(Cat_Animators, catIndex, "Cat_Animators");
    Animator& animator = *Main_Cat;
    renderer->material = material;
    animator.setRuntimeAnimatorController(controller);
    // Saves the look being browsed, even a locked one; the confirmed choice is kept apart under
    // Selected_Cat.
    Store::SetInt(keys::Cat_Material, catIndex);
}

void Mewo_Manu_Manager::UpdateVaroAppearance() {
    auto* renderer = Varo->GetComponent<MeshRenderer>();
    if (!renderer) {
        Log::error("Varo does not have a Renderer component!");
        return;
    }
    renderer->material = entry(Varo_Materials, varoIndex, "Varo_Materials");
    Store::SetInt(keys::Varo_Material, varoIndex);
}

bool Mewo_Manu_Manager::IsCatUnlocked(std::int32_t index) const {
    return isUnlocked(keys::Cat_Unlocked_, index);
}

bool Mewo_Manu_Manager::IsVaroUnlocked(std::int32_t index) const {
    return isUnlocked(keys::Varo_Unlocked_, index);
}

// Refreshes both selections, whichever is open. A locked look shows its buy and free-unlock
// buttons, an unlocked one its select button instead.
void Mewo_Manu_Manager::UpdateUI() {
    const std::string coins = std::to_string(Store::GetInt(keys::Coins, 0));
    for (const Ref<Text>& text : Coins_Text) text->text = coins;
    const bool a = IsCatUnlocked(catIndex);
    const bool b = IsVaroUnlocked(varoIndex);
    Buy_Cat_Button->SetActive(!a);
    Select_Cat_Button->SetActive(a);
    Buy_Varo_Button->SetActive(!b);
    Select_Varo_Button->SetActive(b);
    Free_Unlock_Cat_Button->SetActive(!a);
    Free_Unlock_Varo_Button->SetActive(!b);
    Cat_Price_Text->text = priceText(a, catIndex);
    Varo_Price_Text->text = priceText(b, varoIndex);
    // The chosen look's select button says so.
    markSelected(*Select_Cat_Button, catIndex == Store::GetInt(keys::Selected_Cat, 0));
    // With nothing stored the default is 0, so Varo's first look counts as selected.
    markSelected(*Select_Varo_Button, varoIndex == Store::GetInt(keys::Selected_Varo, 0));
}

void Mewo_Manu_Manager::UnlockCat() {
    if (buy(keys::Cat_Unlocked_, catIndex))
        UpdateUI();
    else
        refusedBuy(catIndex, IsCatUnlocked(catIndex));
}

void Mewo_Manu_Manager::UnlockVaro() {
    if (buy(keys::Varo_Unlocked_, varoIndex))
        UpdateUI();
    else
        refusedBuy(varoIndex, IsVaroUnlocked(varoIndex));
}

void Mewo_Manu_Manager::refusedBuy(std::int32_t index, bool alreadyUnlocked) {
    if (alreadyUnlocked) return;
    // After a failed buy, a look that is still locked means the balance is below the price, so
    // this is at least 1. Index 3 with 320 coins gives 1500 - 320 = 1180.
    const std::int64_t missing =
        static_cast<std::int64_t>(index) * PricePerIndex - Store::GetInt(keys::Coins, 0);
    say(fmt::format("Not enough coins: {} more needed", missing));
}

void Mewo_Manu_Manager::SelectCat() {
    playClick();
    if (!IsCatUnlocked(catIndex)) return;
    // Stored before UpdateUI, which compares catIndex with this value to mark the button.
    Store::SetInt(keys::Selected_Cat, catIndex);
    Log::info(fmt::format("Cat {} selected!", catIndex));
    UpdateUI();
    say("Selected: this cat plays in the house");
}

void Mewo_Manu_Manager::SelectVaro() {
    playClick();
    if (!IsVaroUnlocked(varoIndex)) return;
    Store::SetInt(keys::Selected_Varo, varoIndex);
    Log::info(fmt::format("Varo {} selected!", varoIndex));
    UpdateUI();
    say("Selected: Varo wears this look in the house");
}

// No index goes with the ad: Reward_Unlock_Cat opens the cat that catIndex points to when the
// reward arrives.
void Mewo_Manu_Manager::rewarded_Func_Cat() {
    playClick();
    AdmobAdsManager::Instance->ShowRewardedVideo(RewardUserDelegate(*this, "Reward_Unlock_Cat"));
}

void Mewo_Manu_Manager::rewarded_Func_Varo() {
    playClick();
    AdmobAdsManager::Instance->ShowRewardedVideo(RewardUserDelegate(*this, "Reward_Unlock_Varo"));
}

void Mewo_Manu_Manager::Reward_Unlock_Cat() {
    playClick();
    if (IsCatUnlocked(catIndex)) return;
    // Writes the same key as buy, so IsCatUnlocked treats an earned cat like a paid one. The coins
    // are not touched.
    Store::SetInt(unlockKey(keys::Cat_Unlocked_, catIndex), 1);
    Store::Flush();
    UpdateUI();
}

void Mewo_Manu_Manager::Reward_Unlock_Varo() {
    playClick();
    // A look that is already unlocked needs no second write or refresh.
    if (IsVaroUnlocked(varoIndex)) return;
    Store::SetInt(unlockKey(keys::Varo_Unlocked_, varoIndex), 1);
    Store::Flush();
    UpdateUI();
}

}  // namespace mewo
