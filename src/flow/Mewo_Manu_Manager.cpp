// Main menu: start-up, the named buttons, links and share, and the hand-over to gameplay.
#include "flow/Mewo_Manu_Manager.h"

#include <algorithm>

#include "ads/AdmobAdsManager.h"
#include "flow/Mewo_Music_Manager.h"
#include "flow/vocabulary.h"
#include "platform/device/device.h"
#include "platform/store/store.h"

namespace mewo {

Ref<Mewo_Manu_Manager> Mewo_Manu_Manager::Instance;

void Mewo_Manu_Manager::Start() {
    Instance = this;
    // Gameplay may have left the game slowed down under its pause panel.
    Time::setTimeScale(1);
    const std::string coins = std::to_string(Store::GetInt(keys::Coins, 0));
    for (const Ref<Text>& text : Coins_Text) text->text = coins;
    MusicSource = Mewo_Music_Manager::instance->BgMusic_;
    InitializeMusic();
    // Brings back the menu volume that was halved on the way into gameplay.
    if (MusicSource)
        MusicSource->setVolume(Store::GetFloat(keys::OriginalMusicVolume, MusicSource->volume()));
    StartRoutine(MainMenuFlow());
    showbanner();
}

Routine Mewo_Manu_Manager::MainMenuFlow() {
    for (const Ref<GameObject>* panel : {&Menu_Panel, &Setting_Panel, &Exit_Panel, &Mode_Selection,
                                         &Cat_Selection, &Varo_Selection, &Loading_Panel})
        (*panel)->SetActive(false);
    Menu_Panel->SetActive(true);
    co_await Wait::frame();
    UpdateUI();
}

void Mewo_Manu_Manager::Buttons_Press(std::string Button_Name) {
    const std::string& name = Button_Name;  // matched exactly, case included
    if (name == "Start") {
        Menu_Panel->SetActive(false);
        SwitchToCatSelection();
    } else if (name == "Next_To_Mode") {
        Cat_Selection->SetActive(false);
        Mode_Selection->SetActive(true);
    } else if (name == "Next_To_Varo") {
        Mode_Selection->SetActive(false);
        SwitchToVaroSelection();
    } else if (name == "Back_To_Mode") {
        Varo_Selection->SetActive(false);
        Mode_Selection->SetActive(true);
    } else if (name == "Back_To_Main_menu") {
        Menu_Panel->SetActive(true);
        Mode_Selection->SetActive(false);
    } else if (name == "Back_TO_Menu") {
        Menu_Panel->SetActive(true);
        ToggleCharacterSelection(false);
        Setting_Panel->SetActive(false);
    } else if (name == "Setting") {
        Menu_Panel->SetActive(false);
        Setting_Panel->SetActive(true);
    } else if (name == "Exit") {
        Exit_Panel->SetActive(true);
        Menu_Panel->SetActive(false);
    } else if (name == "Yes") {
        Device::quit();
    } else if (name == "No") {
        Exit_Panel->SetActive(false);
        Menu_Panel->SetActive(true);
    } else if (name == "Rate_Us") {
        openLink(Device::storeDetailsAddress(), "the store page");
    } else if (name == "More_Games_Link") {
        openLink("", "more games");
    } else if (name == "Privacy_Policy") {
        openLink(std::string(Device::privacyPolicyAddress()), "the privacy policy");
    } else {
        return;  // not one of the menu's names: no action, no sound
    }
    playClick();
}

void Mewo_Manu_Manager::openLink(const std::string& url, const std::string& where) {
    if (Device::openURL(url))
        say("Opening " + where + " in your browser");
    else if (url.empty())
        say("No page for " + where + " yet");
    else
        say("Cannot open " + where + " on this device");
}

void Mewo_Manu_Manager::PlayButton() {
    playClick();
    Menu_Panel->SetActive(false);
    Mode_Selection->SetActive(true);
    Setting_Panel->SetActive(false);
    Exit_Panel->SetActive(false);
    Cat_Selection->SetActive(false);
    Varo_Selection->SetActive(false);
}

void Mewo_Manu_Manager::ToggleCharacterSelection(bool isActive) {
    Cat_Selection->SetActive(isActive);
    Varo_Selection->SetActive(isActive);
}

void Mewo_Manu_Manager::Open_world() {
    // A second press while the hand-over runs would store the half-faded volume as the menu's own.
    if (leaving_) return;
    leaving_ = true;
    playClick();
    Store::SetInt(keys::Mode_Number, 1);
    StartRoutine(FadeOutHalfAndLoadScene());
}

Routine Mewo_Manu_Manager::FadeOutHalfAndLoadScene() {
    Loading_Panel->SetActive(true);
    co_await Wait::seconds(0.5);
    if (MusicSource) {
        AudioSource& music = *MusicSource;
        const float start = music.volume();
        Store::SetFloat(keys::OriginalMusicVolume, start);
        const float target = start * 0.5f;
        const double duration = 1.0;
        double elapsed = 0;
        do {
            elapsed += Time::deltaTime();
            const double t = std::clamp(elapsed / duration, 0.0, 1.0);
            music.setVolume(static_cast<float>(start + t * (target - start)));
            co_await Wait::frame();
        } while (elapsed < duration);
        music.setVolume(target);
        Store::SetFloat(keys::MusicVolume, target);
        Store::Flush();
        // The holder's music already lives across scenes; moving it out of the holder would break it up.
        if (music.gameObject().owner() != Owner::Persistent) DontDestroyOnLoad(music.gameObject());
    }
    Scenes::LoadAsync(scenes::House);
}

void Mewo_Manu_Manager::ShareGame() {
    const std::string text = "Download link: " + Device::storeDetailsAddress();
    Intent intent;
    intent.setAction(Intent::ACTION_SEND);
    intent.putExtra(Intent::EXTRA_TEXT, text);
    intent.setType("text/plain");
    Activity& activity = Device::currentActivity();
    const Intent chooser = Intent::createChooser(intent, "Share via");
    const bool shared = activity.startActivity(chooser);
    // The device's word on what became of it (a windowed share copies the link), else ours, on the
    // panel in view; with no message text shown, the notice is left for whoever shows it.
    if (!feedbackShown()) return;
    if (auto notice = Device::takeNotice())
        say(*notice);
    else
        say(shared ? "Shared: " + text : "Sharing is not available on this device");
}

void Mewo_Manu_Manager::showbanner() {
    AdmobAdsManager::Instance->ShowSmallBanner1(2);
    AdmobAdsManager::Instance->ShowSmallBanner(3);
}

void Mewo_Manu_Manager::showinterads() {
    AdmobAdsManager::Instance->ShowInterstitial();
}

void Mewo_Manu_Manager::buttonclick() {
    playClick();
}

MEWO_REGISTER(Mewo_Manu_Manager)

}  // namespace mewo
