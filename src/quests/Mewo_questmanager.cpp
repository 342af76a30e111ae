#include "quests/Mewo_questmanager.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "ads/AdmobAdsManager.h"
#include "flow/Mewo_Game_Manager.h"

namespace mewo {

Ref<Mewo_questmanager> Mewo_questmanager::Instance;

void Mewo_questmanager::Start() {
    Instance = this;
}

void Mewo_questmanager::Update() {
    hunger -= static_cast<float>(Time::deltaTime());
    image->setFillAmount(hunger * 0.01f);
    if (hunger <= 0) foodpanel->SetActive(true);
}

void Mewo_questmanager::dotheprogress(int x) {
    // Checked against every list first, so a bad index changes nothing.
    const std::size_t entries = std::min({start.size(), total.size(), texts.size(), alreadygiven.size()});
    if (x < 0 || static_cast<std::size_t>(x) >= entries)
        throw std::out_of_range(
            fmt::format("quest index {} is outside the quest lists ({} entries)", x, entries));
    const auto i = static_cast<std::size_t>(x);

    start[i] += 1;
    if (!alreadygiven[i]) texts[i]->text = std::to_string(start[i]);
    if (start[i] >= total[i] && !alreadygiven[i]) {
        // Still up from another quest's completion: shown afresh, so what the scene binds to its
        // showing (the quest-complete presentation and its coins) happens for this quest too.
        lastCompleted = x;
        if (coinattraction->activeSelf()) coinattraction->SetActive(false);
        coinattraction->SetActive(true);
        Invoke("off", 4);
        alreadygiven[i] = true;
    }
}

void Mewo_questmanager::off() {
    coinattraction->SetActive(false);
}

void Mewo_questmanager::showinter() {
    AdmobAdsManager::Instance->ShowInterstitial();
}

void Mewo_questmanager::feed() {
    AdmobAdsManager::Instance->ShowRewardedVideo(AdmobAdsManager::RewardUserDelegate(*this, "offf"));
}

void Mewo_questmanager::offf() {
    foodpanel->SetActive(false);
    hunger = 100;
}

void Mewo_questmanager::failpanel() {
    offf();
    StartRoutine(Mewo_Game_Manager::instance->Fail_Func());
}

MEWO_REGISTER(Mewo_questmanager)

}  // namespace mewo
