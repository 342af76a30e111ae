#pragma once
// The daily reward: one claim per local calendar day through a cycle of days (5 by default) that
// wraps around and pays its fixed amounts through the menu manager.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/device/clock.h"
#include "platform/ui/ui.h"

namespace mewo {

using namespace mewo::platform;

// One day of the row: "claim" or "claimed", and a highlight on the day the button will pay.
struct dailyrewarditem : Behaviour {
    Ref<GameObject> claimText;
    Ref<GameObject> claimedText;
    Ref<GameObject> highlight;  // optional
    std::string information;
    std::string icon;  // sprite name

    void SetState(bool isCurrentDay, bool isClaimed);
    // What the unclaimed day's claim text says: its authored text ("Claim") on the day the button
    // pays now, else when the day comes ("Tomorrow", "In 3 days").
    void ShowWhen(std::int32_t daysAway);

    static void describe(Describe<dailyrewarditem>& d) {
        d.field("claimText", &dailyrewarditem::claimText)
            .field("claimedText", &dailyrewarditem::claimedText)
            .field("highlight", &dailyrewarditem::highlight)
            .field("information", &dailyrewarditem::information)
            .field("icon", &dailyrewarditem::icon);
    }

  private:
    std::optional<std::string> claimLabel_;  // the authored claim text
};

struct dailyreward : Behaviour {
    Ref<Button> getButton;
    std::int32_t maxDays = 5;
    // Index = day - 1; an entry below 1 marks a special day that pays no coins.
    std::vector<std::int32_t> dailyCoins{50, 0, 150, 0, 200};
    Ref<GameObject> information;
    std::vector<Ref<dailyrewarditem>> rewardItems;
    Ref<Image> informationicon;
    Ref<Text> informationtext;
    std::int32_t currentDay = 0;
    LocalDateTime lastClaimDate;

    void Start() override;
    void OnGetButtonPressed();
    bool CanClaimReward() const;
    void LoadData();
    void SaveData();
    void UpdateGetButton();
    void UpdateRewardItemsUI();

    // The day the next claim pays (1 after the last day of the cycle).
    std::int32_t nextDay() const;
    // What a claim of `day` pays: days 1, 3 and 5 of the cycle, unless the day is special.
    static std::int32_t coinsForDay(std::int32_t day);
    std::string lastClaimText() const { return lastClaimDate.iso(); }

    static void describe(Describe<dailyreward>& d) {
        d.field("getButton", &dailyreward::getButton)
            .field("maxDays", &dailyreward::maxDays)
            .field("dailyCoins", &dailyreward::dailyCoins)
            .field("information", &dailyreward::information)
            .field("rewardItems", &dailyreward::rewardItems)
            .field("informationicon", &dailyreward::informationicon)
            .field("informationtext", &dailyreward::informationtext)
            .field("currentDay", &dailyreward::currentDay)
            .property("lastClaimDate", &dailyreward::lastClaimText)
            .method("OnGetButtonPressed", &dailyreward::OnGetButtonPressed);
    }

  private:
    // The stored claim time read with the locale's form, ISO 8601, or another known locale's form.
    static std::optional<LocalDateTime> readClaimTime(const std::string& text);
};

}  // namespace mewo
