#include "platform/render/audio_device.h"

#include "platform/core/log.h"

namespace mewo::platform::render {

bool AudioDevice::open(Mixer& mixer) {
    close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::warning(std::string("[audio] no audio device (") + SDL_GetError() + "): the game runs silent");
        return false;
    }
    subsystem_ = true;
    mixer_ = &mixer;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &AudioDevice::callback;
    want.userdata = this;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        Log::warning(std::string("[audio] no audio device (") + SDL_GetError() + "): the game runs silent");
        close();
        return false;
    }
    rate_ = have.freq;
    mixer.setRendering(true);
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioDevice::close() {
    if (device_) SDL_CloseAudioDevice(device_);  // waits for a callback in progress
    device_ = 0;
    mixer_ = nullptr;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
}

void AudioDevice::callback(void* self, Uint8* stream, int bytes) {
    auto* d = static_cast<AudioDevice*>(self);
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    if (d->mixer_)
        d->mixer_->mix(out, frames, d->rate_);
    else
        std::fill(out, out + 2 * frames, 0.0f);
}

}  // namespace mewo::platform::render
