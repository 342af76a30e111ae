#pragma once
// Sound clips (procedural descriptions from assets/sounds.json), sound sources and the mixer.
// Headless the mixer is silent but still advances play positions; windowed the renderer's audio
// device pulls samples from it.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/service.h"

namespace mewo::platform {

struct AudioClip {
    enum class Kind { Tone, Noise, Tune };
    struct Note {
        float frequency;  // 0 = rest
        float seconds;
    };
    std::string name;
    Kind kind = Kind::Tone;
    float frequency = 440;  // tone
    float seconds = 0.1f;   // tone and noise
    float gain = 0.5f;
    std::vector<Note> notes;  // tune
    // Length of one pass in seconds.
    double length() const;
    // The clip's waveform at time t (0..length), -1..1 before gain.
    float sample(double t) const;
};

// Reads assets/sounds.json: {"name": {"kind": "tone"|"noise"|"tune", ...}}.
void loadSounds(const std::filesystem::path& file);

class AudioSource : public Behaviour {
  public:
    Asset<AudioClip> clip;
    bool loop = false;
    bool playOnAwake = false;

    float volume() const { return volume_; }
    void setVolume(float v);
    // From the start, also when already playing.
    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    double time() const { return position_; }
    // How many times Play() started this source (tests and the demo summary use it).
    int playCount() const { return playCount_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    static void describe(Describe<AudioSource>& d);

  private:
    friend class Mixer;
    float volume_ = 1;
    bool playing_ = false;
    double position_ = 0;
    int playCount_ = 0;
};

// Advances every playing source on real time and mixes them for an audio device.
class Mixer : public Service {
  public:
    void add(AudioSource& s);
    void remove(AudioSource& s);
    void frameEnd(double unscaledDt) override;
    // Fills `out` (mono float samples at `rate` Hz) from the sources' current positions.
    // Called from the audio device's thread: works on a snapshot taken at each frame end.
    void mix(float* out, int frames, int rate);
    float masterVolume = 1;

  private:
    struct Voice {
        const AudioClip* clip;
        std::shared_ptr<const AudioClip> keep;
        double position;
        float volume;
        bool loop;
    };
    std::vector<Ref<AudioSource>> sources_;
    std::mutex mixMutex_;
    std::vector<Voice> voices_;
};

}  // namespace mewo::platform
