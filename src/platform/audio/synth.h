#pragma once
// Sound clips synthesised from their descriptions in assets/sounds.json. A clip is a sum of layers;
// a layer is one voice (a waveform with an envelope, optional pitch bend, FM, vibrato and a
// filter) played for each of its events: one note, a chord, a repeated hit or a whole sequence of
// notes. Clips are rendered once, on first use, to samples at kRate.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

namespace mewo::platform {

struct SynthLayer {
    enum class Wave { Sine, Triangle, Square, Saw, Noise };
    enum class Filter { None, Lowpass, Highpass, Bandpass };
    struct Event {
        double start = 0;                // seconds into the clip
        double seconds = 0;              // how long the note is held (the release follows)
        std::vector<float> frequencies;  // one voice each; noise ignores them
        float gain = 1;
    };
    Wave wave = Wave::Sine;
    std::vector<Event> events;
    float attack = 0.005f, decay = 0.05f, sustain = 1, release = 0.03f;
    float bend = 0;                               // semitones the pitch moves over each held note
    float fmRatio = 0, fmIndex = 0, fmDecay = 0;  // a sine modulator at ratio x the note
    float vibratoRate = 0, vibratoDepth = 0;      // Hz, semitones
    Filter filter = Filter::None;
    float cutoff = 1000, cutoffTo = 0, q = 0.707f;  // cutoffTo 0: no sweep
    float gain = 1;
    // Where the last event's release ends.
    double end() const;
};

struct AudioClip {
    static constexpr int kRate = 32000;
    std::string name;
    float gain = 0.5f;
    // A clip without layers is a plain sine of `frequency` for `seconds`.
    float frequency = 440;
    float seconds = 0.1f;  // length of one pass; 0 in a description: up to the last release
    // Looping clips fold what rings past the end into the start, so the seam does not click.
    bool loop = false;
    std::vector<SynthLayer> layers;

    double length() const { return seconds; }
    // The rendered pass, gain applied (rendered on the first call, from any thread).
    const std::vector<float>& samples() const;
    // Whether samples() has been rendered (the audio thread only plays rendered clips).
    bool rendered() const { return ready_; }
    // Linear interpolation of samples() at t seconds (0 past the end).
    float sampleAt(double t) const;
    // Largest absolute sample of the rendered pass.
    float peak() const;

    // Reads one clip; throws std::runtime_error naming the clip and the fault.
    static std::shared_ptr<AudioClip> parse(const std::string& name, const nlohmann::json& description);

  private:
    mutable std::once_flag rendered_;
    mutable std::vector<float> samples_;
    mutable std::atomic<bool> ready_{false};
};

// Reads assets/sounds.json: {"name": clip description, ...}, into the asset library.
void loadSounds(const std::filesystem::path& file);

// "A4" -> 440, "C#5", "Eb3"; throws on anything else.
float noteFrequency(const std::string& name);

}  // namespace mewo::platform
