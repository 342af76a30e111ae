#include "flow/Mewo_Music_Manager.h"

#include "platform/audio/audio.h"
#include "platform/ui/settings.h"

namespace mewo {

Ref<Mewo_Music_Manager> Mewo_Music_Manager::instance;

void Mewo_Music_Manager::Awake() {
    if (instance && instance.get() != this) {
        Destroy(gameObject());
        return;
    }
    instance = this;
    DontDestroyOnLoad(gameObject());
    // The player's effects volume from the start; the settings panel changes it from then on.
    Sound::setEffectsVolume(settings::read(settings::kEffectsVolume));
}

void Mewo_Music_Manager::buttonclick() {
    button_->Play();
}

void playClick() {
    Mewo_Music_Manager::instance->button_->Play();
}

MEWO_REGISTER(Mewo_Music_Manager)

}  // namespace mewo
