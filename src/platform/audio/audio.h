#pragma once
// Sound sources, the listener and the mixer. Clips are synthesised (synth.h). Headless the mixer
// is silent but still advances play positions and counts what was played; windowed the renderer's
// audio device pulls stereo samples from it. In the world, a source's volume and pan follow its
// distance and direction from the shown AudioListener (the player's camera).
#include <atomic>
#include <cmath>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/synth.h"
#include "platform/core/engine.h"
#include "platform/core/service.h"

namespace mewo::platform {

class AudioSource : public Behaviour {
  public:
    Asset<AudioClip> clip;
    bool loop = false;
    bool playOnAwake = false;
    // Music plays at its own volume; every other source also follows the mixer's effects volume.
    bool music = false;
    // Heard from its object's place in the world (else the same everywhere).
    bool spatial = false;
    float minDistance = 1.5f;  // full volume up to here
    float maxDistance = 30;    // silent from here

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

// Where the player hears from: the shown listener's position and its right-hand side.
class AudioListener : public Behaviour {
  public:
    void OnEnable() override;
    void OnDisable() override;
    static void describe(Describe<AudioListener>&) {}
};

// On a floor: the clip the player's footsteps make on it.
class FootstepSurface : public Component {
  public:
    Asset<AudioClip> clip;
    static void describe(Describe<FootstepSurface>& d) { d.field("clip", &FootstepSurface::clip); }
};

// Advances every playing source and mixes them for an audio device.
class Mixer : public Service {
  public:
    static constexpr int kMaxVoices = 32;
    // What was sent to the output by mix(): before and after the limiter that keeps it in -1..1.
    struct Meter {
        double sumSquares = 0;
        std::int64_t samples = 0;
        float peakIn = 0;   // loudest sum of the voices
        float peakOut = 0;  // loudest sample sent out
        double rms() const { return samples ? std::sqrt(sumSquares / static_cast<double>(samples)) : 0; }
    };

    ~Mixer() override;
    void add(AudioSource& s);
    void remove(AudioSource& s);
    // The listener shown last is the one the player hears from.
    void addListener(AudioListener& l);
    void removeListener(AudioListener& l);
    void frameEnd(double unscaledDt) override;
    void sceneSwitched() override;
    void idle() override;

    // Plays the named clip once, from a point in the world or (no point) the same everywhere, at
    // `volume` 0..1 and `pitch` times its speed. Counted like a source's Play(), also when the
    // library has no clip of that name.
    void playOnce(const std::string& clip, std::optional<Vector3> at, float volume = 1, float pitch = 1);
    // How often each clip was started, by name, since the engine started.
    int plays(const std::string& clip) const;
    void countPlay(const std::string& clip) { plays_[clip]++; }
    const std::map<std::string, int>& playCounts() const { return plays_; }

    // Fills `out` (interleaved stereo float samples at `rate` Hz). Called from the audio device's
    // thread; the voices it plays are set up at each frame end.
    void mix(float* out, int frames, int rate);
    // An output pulls samples from now on: clips are rendered as their sounds start.
    void setRendering(bool on) { rendering_ = on; }
    bool rendering() const { return rendering_; }
    Meter meter();
    void resetMeter();

    float masterVolume = 1;
    // The gain on every source that is not music (the player's effects setting), 0..1.
    float effectsVolume() const { return effectsVolume_; }
    void setEffectsVolume(float v);

  private:
    struct Voice {
        std::uint64_t key;  // a source's id and play, or a one-shot's id
        std::shared_ptr<const AudioClip> clip;
        double position = 0;  // seconds into the clip
        double pitch = 1;
        float left = 0, right = 0;              // gains now (ramped toward the targets per block)
        float targetLeft = 0, targetRight = 0;  // gains from the last frame end
        bool loop = false, music = false, fading = false;
        double age = 0;  // seconds of frames since it started (headless tidying)
    };
    struct OneShot {
        std::uint64_t key;
        Asset<AudioClip> clip;
        std::optional<Vector3> at;
        float volume;
        float pitch;
    };
    // Stereo gains of a sound at `at` for the current listener.
    std::pair<float, float> place(const Vector3& at, float minDistance, float maxDistance) const;
    void prepare(const std::shared_ptr<const AudioClip>& clip);

    std::vector<Ref<AudioSource>> sources_;
    std::map<const AudioSource*, std::uint64_t> sourceKeys_;
    std::vector<OneShot> newShots_;
    std::vector<Ref<AudioListener>> listeners_;
    const AudioListener* listener() const;
    std::map<std::string, int> plays_;
    std::uint64_t nextKey_ = 1;
    std::atomic<bool> rendering_{false};
    std::vector<std::future<void>> renders_;
    std::set<const AudioClip*> renderingClips_;  // long clips being rendered off the frame

    std::mutex mixMutex_;  // guards what the audio thread reads below
    std::vector<Voice> voices_;
    float effectsVolume_ = 1;
    bool paused_ = false;
    float limiter_ = 1;
    Meter meter_;
};

// The one-line play calls of the game's components.
namespace Sound {
// Once, from a point in the world: volume and pan follow the listener.
void play(std::string_view clip, const Vector3& at, float volume = 1, float pitch = 1);
// Once, the same everywhere (the screens' sounds).
void play(std::string_view clip, float volume = 1);
// The mixer's gain on every sound that is not music (the player's effects volume).
void setEffectsVolume(float v);
float effectsVolume();
}  // namespace Sound

}  // namespace mewo::platform
