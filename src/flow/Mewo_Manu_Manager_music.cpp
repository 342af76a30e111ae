// Main menu: the music-volume setting and its slider.
#include <algorithm>

#include "flow/Mewo_Manu_Manager.h"
#include "flow/vocabulary.h"
#include "platform/store/store.h"

namespace mewo {

void Mewo_Manu_Manager::InitializeMusic() {
    if (!MusicSource) MusicSource = FindObjectOfType<AudioSource>();
    if (!MusicSource) {
        Log::warning("No AudioSource found for music control!");
        return;
    }
    const float v = Store::GetFloat(keys::MusicVolume, 1.0f);
    if (Music_BG) {
        Music_BG->setValue(v);
        // Added after the value is set, so setting it does not write the volume back.
        Music_BG->AddListener(
            [self = Ref<Mewo_Manu_Manager>(this)](float value) { self->UpdateVolume(value); });
    }
    MusicSource->setVolume(v);
}

void Mewo_Manu_Manager::UpdateVolume(float value) {
    if (!MusicSource) {
        Log::warning("MusicSource not assigned!");
        return;
    }
    MusicSource->setVolume(std::clamp(value, 0.0f, 1.0f));
    Store::SetFloat(keys::MusicVolume, value);
    Store::Flush();
}

}  // namespace mewo
