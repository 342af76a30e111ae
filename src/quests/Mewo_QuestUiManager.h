#pragma once
// The quest panels: the description panel the player reads and closes at the start, and the
// quest-complete presentation (a panel over a near-frozen game, confetti and 500 coins). The scene
// runs ShowQuestComplete each time the quest manager's coin-attraction effect is shown.
#include "platform/anim/particles.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace mewo {

using namespace mewo::platform;

struct Mewo_QuestUiManager : Behaviour {
    static constexpr int QuestReward = 500;
    // While the quest-complete panel is up the world runs a thousand times slower.
    static constexpr float CompletePanelTimeScale = 0.001f;

    // Set when the object starts.
    static Ref<Mewo_QuestUiManager> instance;

    Ref<GameObject> questCompletepanel;
    Ref<ParticleSystem> confettiFx;
    Ref<GameObject> questDescriptionPanel;
    // Optional: the quest-complete panel's line naming the mischief done, and each quest's name
    // (the quest list's own texts, by quest index).
    Ref<Text> completedQuestText;
    std::vector<Ref<Text>> questNames;

    void Start() override;

    void ShowQuestComplete();
    void CloseQuestDescription();
    void CloseQuestComplete();

    static void describe(Describe<Mewo_QuestUiManager>& d) {
        d.field("questCompletepanel", &Mewo_QuestUiManager::questCompletepanel)
            .field("confettiFx", &Mewo_QuestUiManager::confettiFx)
            .field("questDescriptionPanel", &Mewo_QuestUiManager::questDescriptionPanel)
            .field("completedQuestText", &Mewo_QuestUiManager::completedQuestText)
            .field("questNames", &Mewo_QuestUiManager::questNames)
            .method("ShowQuestComplete", &Mewo_QuestUiManager::ShowQuestComplete)
            .method("CloseQuestDescription", &Mewo_QuestUiManager::CloseQuestDescription)
            .method("CloseQuestComplete", &Mewo_QuestUiManager::CloseQuestComplete);
    }

  private:
    void nameCompletedQuest();
};

}  // namespace mewo
