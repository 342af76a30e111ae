/*
 * Holds the state of the whole menu in one object, while the method bodies are spread over three
 * source files that share it. Start applies the stored volume, then MainMenuFlow hides every panel
 * but the main one and refreshes the texts a frame later. The arrows move catIndex or varoIndex,
 * the appearance updates dress the preview, and buying, rewards and selecting write to the store.
 * UpdateUI redraws from the store and the two indices, so it has to follow each such change.
 * Open_world ends the menu by fading the music and loading the house.
 */
#pragma once
// The main menu: its panels and named buttons, the coin balance, the links and share sheet, the
// music volume, the hand-over to gameplay, and the cat and Varo selection with unlocking.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/render/components.h"
#include "platform/ui/feedback.h"
#include "platform/ui/ui.h"

namespace mewo {

using namespace mewo::platform;

struct Mewo_Manu_Manager : Behaviour {
    // Set in Start, not in Awake, so other objects cannot count on it during their own Awake. A
    // menu that starts later replaces the value.
    static Ref<Mewo_Manu_Manager> Instance;
    // Every unlock above index 0 costs this much per index.
    static constexpr std::int32_t PricePerIndex = 500;
    // What the free-coins rewarded ad pays.
    static constexpr std::int32_t RewardCoins = 50;

    Ref<GameObject> Menu_Panel;
    Ref<GameObject> Setting_Panel;
    Ref<GameObject> Cat_Selection;
    Ref<GameObject> Varo_Selection;
    Ref<GameObject> Mode_Selection;
    Ref<GameObject> Exit_Panel;
    Ref<GameObject> Loading_Panel;
    Ref<GameObject> Close;
    Ref<GameObject> Cat;
    Ref<GameObject> Cat_Camera;
    Ref<GameObject> Varo;
    Ref<GameObject> Varo_Camera;
    // The length of this list decides how many cats the arrows go through. Cat_Materials needs an
    // entry for each of those indices, or UpdateCatAppearance throws.
    std::vector<Asset<AnimatorController>> Cat_Animators;
    std::vector<Asset<Material>> Cat_Materials;
    std::vector<Asset<Material>> Varo_Materials;
    Ref<GameObject> Player;
    // Takes the animator controller of the browsed cat, while the material goes to the renderer on
    // Cat. Its object is hidden when Varo's looks are opened.
    Ref<Animator> Main_Cat;
    Ref<GameObject> Main_Varo;
    std::vector<Ref<Text>> Coins_Text;
    // The cat being browsed, not the chosen one: SelectCat writes the choice to the store under
    // Selected_Cat.
    std::int32_t catIndex = 0;
    std::int32_t varoIndex = 0;
    // Tells the arrows which index to move; the two SwitchTo methods set it.
    bool isSelectingVaro = false;
    Ref<GameObject> Buy_Cat_Button;
    Ref<GameObject> Buy_Varo_Button;
    Ref<GameObject> Select_Cat_Button;
    Ref<GameObject> Select_Varo_Button;
    Ref<Slider> Music_BG;
    // Start overwrites any value set beforehand with the music holder's BgMusic_. If that is
    // empty, InitializeMusic looks for an AudioSource itself.
    Ref<AudioSource> MusicSource;
    Ref<Text> Cat_Price_Text;
    Ref<Text> Varo_Price_Text;
    Ref<GameObject> Free_Unlock_Cat_Button;
    Ref<GameObject> Free_Unlock_Varo_Button;
    // The game's own short messages, one per panel that has them: a refused buy, a selection, where
    // a link went or that it could not open.
    std::vector<Ref<FeedbackText>> Feedback;

    // Needs the music holder's instance, which is set in that holder's Awake. The original volume
    // is applied after InitializeMusic, which would otherwise leave the music at the halved level
    // saved by the hand-over.
    void Start() override;

    // Navigation and links (Mewo_Manu_Manager.cpp).
    Routine MainMenuFlow();
    void Buttons_Press(std::string Button_Name);
    void PlayButton();
    void ToggleCharacterSelection(bool isActive);
    void Open_world();
    // Waits half a second, then fades over one second: from 0.8 the volume passes 0.6 half-way and
    // ends at 0.4. It stores 0.8 as the original volume and 0.4 as the music volume. Without a
    // source it skips the fade and loads the house.
    Routine FadeOutHalfAndLoadScene();
    void ShareGame();
    void showbanner();
    void showinterads();
    void buttonclick();

    // Coins, browsing and unlocking (Mewo_Manu_Manager_selection.cpp).
    void givecoinss(int y);
    void rewarded_Func_coin();
    void Reward_coin();
    void SwitchToCatSelection();
    void SwitchToVaroSelection();
    Routine loadingclose();
    void Right_Arrow();
    void Left_Arrow();
    void UpdateCatAppearance();
    void UpdateVaroAppearance();
    bool IsCatUnlocked(std::int32_t index) const;
    bool IsVaroUnlocked(std::int32_t index) const;
    void UpdateUI();
    void UnlockCat();
    void UnlockVaro();
    void SelectCat();
    void SelectVaro();
    void rewarded_Func_Cat();
    void rewarded_Func_Varo();
    void Reward_Unlock_Cat();
    void Reward_Unlock_Varo();

    // Music volume (Mewo_Manu_Manager_music.cpp).
    void InitializeMusic();
    void UpdateVolume(float value);

    // Whether the hand-over to gameplay has begun (the open-world button was pressed).
    bool leavingMenu() const { return leaving_; }

    // The rewarded-ad calls name their payout methods as text, such as "Reward_coin", and the same
    // text is registered here, so a renamed method has to change in both places.
    static void describe(Describe<Mewo_Manu_Manager>& d) {
        d.field("Menu_Panel", &Mewo_Manu_Manager::Menu_Panel)
            .field("Setting_Panel", &Mewo_Manu_Manager::Setting_Panel)
            .field("Cat_Selection", &Mewo_Manu_Manager::Cat_Selection)
            .field("Varo_Selection", &Mewo_Manu_Manager::Varo_Selection)
            .field("Mode_Selection", &Mewo_Manu_Manager::Mode_Selection)
            .field("Exit_Panel", &Mewo_Manu_Manager::Exit_Panel)
            .field("Loading_Panel", &Mewo_Manu_Manager::Loading_Panel)
            .field("Close", &Mewo_Manu_Manager::Close)
            .field("Cat", &Mewo_Manu_Manager::Cat)
            .field("Cat_Camera", &Mewo_Manu_Manager::Cat_Camera)
            .field("Varo", &Mewo_Manu_Manager::Varo)
            .field("Varo_Camera", &Mewo_Manu_Manager::Varo_Camera)
            .field("Cat_Animators", &Mewo_Manu_Manager::Cat_Animators)
            .field("Cat_Materials", &Mewo_Manu_Manager::Cat_Materials)
            .field("Varo_Materials", &Mewo_Manu_Manager::Varo_Materials)
            .field("Player", &Mewo_Manu_Manager::Player)
            .field("Main_Cat", &Mewo_Manu_Manager::Main_Cat)
            .field("Main_Varo", &Mewo_Manu_Manager::Main_Varo)
            .field("Coins_Text", &Mewo_Manu_Manager::Coins_Text)
            .field("catIndex", &Mewo_Manu_Manager::catIndex)
            .field("varoIndex", &Mewo_Manu_Manager::varoIndex)
            .field("isSelectingVaro", &Mewo_Manu_Manager::isSelectingVaro)
            .field("Buy_Cat_Button", &Mewo_Manu_Manager::Buy_Cat_Button)
            .field("Buy_Varo_Button", &Mewo_Manu_Manager::Buy_Varo_Button)
            .field("Select_Cat_Button", &Mewo_Manu_Manager::Select_Cat_Button)
            .field("Select_Varo_Button", &Mewo_Manu_Manager::Select_Varo_Button)
            .field("Music_BG", &Mewo_Manu_Manager::Music_BG)
            .field("MusicSource", &Mewo_Manu_Manager::MusicSource)
            .field("Cat_Price_Text", &Mewo_Manu_Manager::Cat_Price_Text)
            .field("Varo_Price_Text", &Mewo_Manu_Manager::Varo_Price_Text)
            .field("Free_Unlock_Cat_Button", &Mewo_Manu_Manager::Free_Unlock_Cat_Button)
            .field("Free_Unlock_Varo_Button", &Mewo_Manu_Manager::Free_Unlock_Varo_Button)
            .field("Feedback", &Mewo_Manu_Manager::Feedback)
            .property("leavingMenu", &Mewo_Manu_Manager::leavingMenu)
            .method("Buttons_Press", &Mewo_Manu_Manager::Buttons_Press)
            .method("PlayButton", &Mewo_Manu_Manager::PlayButton)
            .method("ToggleCharacterSelection", &Mewo_Manu_Manager::ToggleCharacterSelection)
            .method("Open_world", &Mewo_Manu_Manager::Open_world)
            .method("ShareGame", &Mewo_Manu_Manager::ShareGame)
            .method("givecoinss", &Mewo_Manu_Manager::givecoinss)
            .method("InitializeMusic", &Mewo_Manu_Manager::InitializeMusic)
            .method("UpdateVolume", &Mewo_Manu_Manager::UpdateVolume)
            .method("showbanner", &Mewo_Manu_Manager::showbanner)
            .method("showinterads", &Mewo_Manu_Manager::showinterads)
            .method("buttonclick", &Mewo_Manu_Manager::buttonclick)
            .method("rewarded_Func_coin", &Mewo_Manu_Manager::rewarded_Func_coin)
            .method("Reward_coin", &Mewo_Manu_Manager::Reward_coin)
            .method("Right_Arrow", &Mewo_Manu_Manager::Right_Arrow)
            .method("Left_Arrow", &Mewo_Manu_Manager::Left_Arrow)
            .method("UpdateUI", &Mewo_Manu_Manager::UpdateUI)
            .method("UnlockCat", &Mewo_Manu_Manager::UnlockCat)
            .method("UnlockVaro", &Mewo_Manu_Manager::UnlockVaro)
            .method("SelectCat", &Mewo_Manu_Manager::SelectCat)
            .method("SelectVaro", &Mewo_Manu_Manager::SelectVaro)
            .method("rewarded_Func_Cat", &Mewo_Manu_Manager::rewarded_Func_Cat)
            .method("rewarded_Func_Varo", &Mewo_Manu_Manager::rewarded_Func_Varo)
            .method("Reward_Unlock_Cat", &Mewo_Manu_Manager::Reward_Unlock_Cat)
            .method("Reward_Unlock_Varo", &Mewo_Manu_Manager::Reward_Unlock_Varo);
    }

  private:
    // Open_world sets this and nothing in the class clears it, since the hand-over ends by loading
    // another scene.
    bool leaving_ = false;
    // A buy the balance cannot pay says how much is missing.
    void refusedBuy(std::int32_t index, bool alreadyUnlocked);
    void say(const std::string& message) { FeedbackText::sayOnShown(Feedback, message); }
    // An empty list, or one with only empty entries, gives false, and ShareGame then returns
    // before it takes the device's notice.
    bool feedbackShown() const {
        return std::any_of(Feedback.begin(), Feedback.end(), [](const Ref<FeedbackText>& f) {
            return f && f->gameObject().activeInHierarchy();
        });
    }
    // Opens a link and says where it went, or that it could not.
    void openLink(const std::string& url, const std::string& where);
};

}  // namespace mewo
