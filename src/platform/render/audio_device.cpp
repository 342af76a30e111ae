#include "platform/render/audio_device.h"

#include <dlfcn.h>

#include "platform/core/log.h"

namespace mewo::platform::render {

namespace {

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// On a machine without a sound card ALSA writes a line to stderr for every step of its search,
// before SDL says once that there is no device; that one warning line is ours to write. SDL loads
// the same libasound, so the handler set here is the one it meets. Without ALSA nothing happens.
void quietAlsa() {
    static const bool once = [] {
        void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);  // kept loaded for SDL
        if (!lib) return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(lib, "snd_lib_error_set_handler")))
            set(&ignoreAlsaError);
        return true;
    }();
    (void)once;
}

}  // namespace

bool AudioDevice::open(Mixer& mixer) {
    close();
    quietAlsa();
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
