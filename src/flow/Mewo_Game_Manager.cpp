#include "flow/Mewo_Game_Manager.h"

#include <fmt/format.h>

#include <stdexcept>

#include "ads/AdmobAdsManager.h"
#include "flow/Mewo_Music_Manager.h"
#include "flow/vocabulary.h"
#include "platform/audio/audio.h"
#include "platform/store/store.h"
#include "platform/ui/settings.h"

namespace mewo {

Ref<Mewo_Game_Manager> Mewo_Game_Manager::instance;

void Mewo_Game_Manager::Awake() {
    instance = this;
}

namespace {

// The look to wear: the one last browsed to when it is unlocked. Browsing to a locked look stores
// it too, so a locked one falls back to the last explicit selection when that is unlocked, else
// to look 0, which is always unlocked.
int wornLook(const char* what, const char* browsedKey, const char* selectedKey, const char* unlockPrefix) {
    const int browsed = Store::GetInt(browsedKey, 0);
    if (isUnlocked(unlockPrefix, browsed)) return browsed;
    const int selected = Store::GetInt(selectedKey, 0);
    const int worn = isUnlocked(unlockPrefix, selected) ? selected : 0;
    Log::info(fmt::format("Mewo_Game_Manager: {} {} is locked; wearing {} {}", what, browsed, what, worn));
    return worn;
}

}  // namespace

void Mewo_Game_Manager::Start() {
    const int cat = wornLook("cat", keys::Cat_Material, keys::Selected_Cat, keys::Cat_Unlocked_);
    dress(Cat_Paw_Mesh, Cat_Paw_Materials, "Cat_Paw_Materials", keys::Cat_Material, cat);
    dress(Full_Cat_Mesh, Full_Cat_Materials, "Full_Cat_Materials", keys::Cat_Material, cat);
    dress(Varo_Mesh, Varo_Materials, "Varo_Materials", keys::Varo_Material,
          wornLook("Varo look", keys::Varo_Material, keys::Selected_Varo, keys::Varo_Unlocked_));
    applyFieldOfView();
}

void Mewo_Game_Manager::applyFieldOfView() {
    if (!fps_Camera || Store::KindOf(settings::FieldOfView) == Store::Kind::None) return;
    if (auto* cam = fps_Camera->GetComponent<Camera>())
        cam->fieldOfView = settings::read(settings::kFieldOfView);
}

void Mewo_Game_Manager::dress(const Ref<GameObject>& mesh, const std::vector<Asset<Material>>& list,
                              const char* listName, const char* key, int index) {
    auto* renderer = mesh->GetComponent<MeshRenderer>();
    if (!renderer) throw std::runtime_error(fmt::format("{} has no MeshRenderer", mesh->name));
    if (list.empty()) {
        Log::warning(
            fmt::format("Mewo_Game_Manager: {} is empty; {} keeps its material", listName, mesh->name));
        return;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
        // A stored index the scene has no appearance for (a menu with longer lists): the first one.
        Log::warning(fmt::format("Mewo_Game_Manager: {} {} has no entry in {} ({} entries); using entry 0",
                                 key, index, listName, list.size()));
        index = 0;
    }
    renderer->material = list[static_cast<std::size_t>(index)];
}

void Mewo_Game_Manager::Pause_Button_Func() {
    playClick();
    AdmobAdsManager::Instance->ShowInterstitial();
    Pause_Panel->SetActive(true);
    Time::setTimeScale(0.1f);
}

void Mewo_Game_Manager::Resume_Button_Func() {
    playClick();
    Time::setTimeScale(1);
    Pause_Panel->SetActive(false);
}

void Mewo_Game_Manager::Restart_Button_Func() {
    playClick();
    Time::setTimeScale(1);
    Loading_Panel->SetActive(true);
    AdmobAdsManager::Instance->ShowInterstitial();
    Scenes::LoadAsync(scenes::House);
}

void Mewo_Game_Manager::Home_Button_Func() {
    playClick();
    Time::setTimeScale(1);
    Store::Flush();
    AdmobAdsManager::Instance->ShowInterstitial();
    Loading_Panel->SetActive(true);
    Scenes::LoadAsync(scenes::MainMenu);
}

Routine Mewo_Game_Manager::Fail_Func() {
    return Fail_Func(Ref<Mewo_Game_Manager>(this));
}

Routine Mewo_Game_Manager::Fail_Func(Ref<Mewo_Game_Manager> self) {
    Log::info("Level_Fail");
    // Real time: a slowed or paused world does not stretch the wait.
    co_await Wait::realSeconds(4);
    Log::info("Level_Fail1");
    self->Fail_Panel->SetActive(true);
    Sound::play("game_over");
}

void Onebale_Script::OnEnable() {
    StartRoutine(Mewo_Game_Manager::instance->Fail_Func());
}

MEWO_REGISTER(Mewo_Game_Manager)
MEWO_REGISTER(Onebale_Script)

}  // namespace mewo
