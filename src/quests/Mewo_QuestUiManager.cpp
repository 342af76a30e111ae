/*
 * Shows and closes the quest panels and sets the time scale to match. Completion takes the quest's
 * index from the quest manager and pays through the coins manager. Closing either panel puts the
 * time scale back to 1.
 */
#include "quests/Mewo_QuestUiManager.h"

#include "flow/Mewo_Music_Manager.h"
#include "platform/audio/audio.h"
#include "quests/Mewo_questmanager.h"
#include "rewards/Mewo_CoinsManager.h"

namespace mewo {

Ref<Mewo_QuestUiManager> Mewo_QuestUiManager::instance;

void Mewo_QuestUiManager::Start() {
    instance = this;
}

void Mewo_QuestUiManager::ShowQuestComplete() {
    Sound::play("quest_complete");
    // Slowdown and payment depend on the panel being set; the sound and confetti do not.
    if (questCompletepanel) {
        Time::setTimeScale(CompletePanelTimeScale);
        nameCompletedQuest();
        questCompletepanel->SetActive(true);
        // The coin text refreshes after 3 s of game time, which at this time scale is 3000 s, so
        // in practice after the panel closes.
        Mewo_CoinsManager::instance->addupdateUI(QuestReward);
    }
    if (confettiFx) confettiFx->Play();
}

void Mewo_QuestUiManager::nameCompletedQuest() {
    if (!completedQuestText) return;
    const int i = Mewo_questmanager::Instance ? Mewo_questmanager::Instance->lastCompleted : -1;
    // Index -1, an index past the list and an unset entry all leave the line blank.
    const bool known =
        i >= 0 && static_cast<std::size_t>(i) < questNames.size() && questNames[static_cast<std::size_t>(i)];
    completedQuestText->text = known ? "Done: " + questNames[static_cast<std::size_t>(i)]->text : "";
}

void Mewo_QuestUiManager::CloseQuestDescription() {
    playClick();
    questDescriptionPanel->SetActive(false);
    Time::setTimeScale(1);
}

void Mewo_QuestUiManager::CloseQuestComplete() {
    playClick();
    questCompletepanel->SetActive(false);
    Time::setTimeScale(1);
}

MEWO_REGISTER(Mewo_QuestUiManager)

}  // namespace mewo
