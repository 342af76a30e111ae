#pragma once
// The one music holder: background music and the click sound every button plays. The first holder
// wins and survives scene loads.
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"

namespace mewo {

using namespace mewo::platform;

struct Mewo_Music_Manager : Behaviour {
    static Ref<Mewo_Music_Manager> instance;

    Ref<AudioSource> BgMusic_;
    Ref<AudioSource> Music_;
    Ref<AudioSource> button_;
    std::vector<Asset<AudioClip>> Audios;

    void Awake() override;
    void buttonclick();

    static void describe(Describe<Mewo_Music_Manager>& d) {
        d.field("BgMusic_", &Mewo_Music_Manager::BgMusic_)
            .field("Music_", &Mewo_Music_Manager::Music_)
            .field("button_", &Mewo_Music_Manager::button_)
            .field("Audios", &Mewo_Music_Manager::Audios)
            .method("buttonclick", &Mewo_Music_Manager::buttonclick);
    }
};

// Plays the music holder's click sound, as nearly every button does.
void playClick();

}  // namespace mewo
