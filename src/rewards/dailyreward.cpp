#include "rewards/dailyreward.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "flow/Mewo_Manu_Manager.h"
#include "flow/Mewo_Music_Manager.h"
#include "flow/vocabulary.h"
#include "platform/device/device.h"
#include "platform/store/store.h"

namespace mewo {

namespace {

// Entry `day - 1` of an authored per-day list; maxDays must not outrun the lists.
template <class T>
const T& dayEntry(const std::vector<T>& list, std::int32_t day, const char* listName) {
    if (day < 1 || static_cast<std::size_t>(day) > list.size())
        throw std::out_of_range(
            fmt::format("{} has no entry for day {} (it has {})", listName, day, list.size()));
    return list[static_cast<std::size_t>(day - 1)];
}

}  // namespace

void dailyrewarditem::SetState(bool isCurrentDay, bool isClaimed) {
    claimText->SetActive(!isClaimed);
    claimedText->SetActive(isClaimed);
    if (highlight) highlight->SetActive(isCurrentDay && !isClaimed);
}

void dailyrewarditem::ShowWhen(std::int32_t daysAway) {
    auto* t = claimText ? claimText->GetComponentInChildren<Text>(true) : nullptr;
    if (!t) return;
    if (!claimLabel_) claimLabel_ = t->text;
    t->text = daysAway <= 0 ? *claimLabel_ : daysAway == 1 ? "Tomorrow" : fmt::format("In {} days", daysAway);
}

void dailyreward::Start() {
    LoadData();
    UpdateGetButton();
    UpdateRewardItemsUI();
}

std::int32_t dailyreward::nextDay() const {
    return currentDay < 0 || currentDay >= maxDays ? 1 : currentDay + 1;
}

std::int32_t dailyreward::coinsForDay(std::int32_t day) {
    switch (day) {
        case 1:
            return 50;
        case 3:
            return 150;
        case 5:
            return 200;
        default:
            return 0;
    }
}

bool dailyreward::CanClaimReward() const {
    return Device::now().date() > lastClaimDate.date();
}

void dailyreward::OnGetButtonPressed() {
    if (!CanClaimReward()) return;
    const std::int32_t day = nextDay();
    // Everything the claim touches is looked up first, so a broken panel cannot pay without
    // recording the claim.
    const bool special = dayEntry(dailyCoins, day, "dailyCoins") < 1;
    const dailyrewarditem& item = *dayEntry(rewardItems, day, "rewardItems");
    const std::int32_t coins = special ? 0 : coinsForDay(day);
    Mewo_Manu_Manager* menu = coins > 0 ? &*Mewo_Manu_Manager::Instance : nullptr;
    GameObject& panel = *information;
    Text& text = *informationtext;
    Image& icon = *informationicon;

    {
        // The coins, the day and the claim time reach the file together or not at all: a claim
        // cut by a full disk is never paid without being recorded.
        Store::Batch claim;
        currentDay = day;
        if (special)
            Log::info("Special Reward");
        else if (menu)
            menu->givecoinss(coins);
        panel.SetActive(true);
        text.text = item.information;
        icon.sprite = item.icon;
        lastClaimDate = Device::now();
        SaveData();
    }
    Mewo_Music_Manager::instance->buttonclick();
    UpdateGetButton();
    UpdateRewardItemsUI();
}

void dailyreward::LoadData() {
    currentDay = Store::GetInt(keys::CurrentDay, 0);
    const std::string stored = Store::GetString(keys::LastClaimDate, "");
    if (stored.empty()) {
        lastClaimDate = LocalDateTime::earliest();
        return;
    }
    if (auto when = readClaimTime(stored)) {
        lastClaimDate = *when;
        return;
    }
    // The day of the cycle is kept; only the time of the last claim is lost.
    Log::warning(
        fmt::format("Daily reward: cannot read the last claim time {:?}; the reward can be claimed", stored));
    lastClaimDate = LocalDateTime::earliest();
}

std::optional<LocalDateTime> dailyreward::readClaimTime(const std::string& text) {
    if (auto when = Device::parseDateTime(text)) return when;
    if (auto when = Device::parseIsoDateTime(text)) return when;
    // Written before the device's locale changed. The known forms never read one text two ways
    // (the ones that share a form share its meaning), so the first that fits is the claim time.
    for (const LocaleInfo& locale : Device::knownLocales())
        if (auto when = Device::parseDateTime(text, locale.name)) return when;
    return std::nullopt;
}

void dailyreward::SaveData() {
    Store::SetInt(keys::CurrentDay, currentDay);
    Store::SetString(keys::LastClaimDate, Device::formatDateTime(lastClaimDate));
    Store::Flush();
}

void dailyreward::UpdateGetButton() {
    getButton->interactable = CanClaimReward();
}

void dailyreward::UpdateRewardItemsUI() {
    const bool claimable = CanClaimReward();
    std::int32_t claimed = std::max(0, std::min(currentDay, maxDays));
    // A finished cycle: the next claim starts a fresh row.
    if (claimable && claimed >= maxDays) claimed = 0;
    const std::int32_t next = nextDay();
    for (std::size_t i = 0; i < rewardItems.size(); ++i) {
        const auto day = static_cast<std::int32_t>(i) + 1;
        rewardItems[i]->SetState(claimable && day == next, day <= claimed);
        // Days ahead say when they come, not "Claim": the next one today if the button is on,
        // else tomorrow, and one more day for each after it.
        if (day > claimed) rewardItems[i]->ShowWhen(day - next + (claimable ? 0 : 1));
    }
}

MEWO_REGISTER(dailyreward)
MEWO_REGISTER(dailyrewarditem)

}  // namespace mewo
