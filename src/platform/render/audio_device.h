#pragma once
// The sound card: an SDL audio device that pulls stereo samples from the engine's mixer. Without a
// device the game runs silent after one warning line.
#include <SDL2/SDL.h>

#include "platform/audio/audio.h"

namespace mewo::platform::render {

class AudioDevice {
  public:
    AudioDevice() = default;
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;
    ~AudioDevice() { close(); }

    // Starts playback from `mixer`, which must outlive the device (close first); false when there
    // is no device.
    bool open(Mixer& mixer);
    // Stops the callback; safe to call twice.
    void close();
    bool isOpen() const { return device_ != 0; }
    int rate() const { return rate_; }

  private:
    static void callback(void* self, Uint8* stream, int bytes);
    SDL_AudioDeviceID device_ = 0;
    Mixer* mixer_ = nullptr;
    int rate_ = 0;
    bool subsystem_ = false;
};

}  // namespace mewo::platform::render
