#include "audio.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/core/engine_internal.h"
#include "platform/core/scene_loader.h"

namespace mewo::platform {

double AudioClip::length() const {
    if (kind != Kind::Tune) return seconds;
    double total = 0;
    for (auto& n : notes) total += n.seconds;
    return total;
}

float AudioClip::sample(double t) const {
    constexpr double kTau = 6.283185307179586;
    switch (kind) {
        case Kind::Tone: {
            const double fade = std::min(1.0, std::min(t, seconds - t) / 0.01);  // no clicks at the ends
            return static_cast<float>(std::sin(kTau * frequency * t) * std::max(0.0, fade));
        }
        case Kind::Noise: {
            // Deterministic hash noise, fading out over the clip.
            auto n = static_cast<std::uint32_t>(t * 44100.0);
            n = (n << 13) ^ n;
            const double v =
                1.0 - ((n * (n * n * 15731u + 789221u) + 1376312589u) & 0x7fffffffu) / 1073741824.0;
            return static_cast<float>(v *
                                      std::max(0.0, 1.0 - t / std::max(1e-3, static_cast<double>(seconds))));
        }
        case Kind::Tune: {
            double start = 0;
            for (auto& note : notes) {
                if (t < start + note.seconds) {
                    if (note.frequency <= 0) return 0;
                    const double local = t - start;
                    const double env = std::min(1.0, std::min(local, note.seconds - local) / 0.02);
                    // A soft square-ish voice: fundamental plus a third harmonic.
                    const double w = std::sin(kTau * note.frequency * local) +
                                     0.3 * std::sin(3 * kTau * note.frequency * local);
                    return static_cast<float>(w * 0.75 * std::max(0.0, env));
                }
                start += note.seconds;
            }
            return 0;
        }
    }
    return 0;
}

void loadSounds(const std::filesystem::path& file) {
    if (!std::filesystem::exists(file)) return;
    const Json j = readJsonFile(file);
    auto bad = [&](const std::string& name, const std::string& why) {
        throw std::runtime_error(file.string() + ": sound \"" + name + "\": " + why);
    };
    if (!j.is_object()) throw std::runtime_error(file.string() + ": expected an object of named sounds");
    for (auto& [name, s] : j.items()) {
        auto clip = std::make_shared<AudioClip>();
        clip->name = name;
        const std::string kind = s.value("kind", "");
        if (kind == "tone") {
            clip->kind = AudioClip::Kind::Tone;
            clip->frequency = s.value("frequency", 440.0f);
            clip->seconds = s.value("seconds", 0.1f);
        } else if (kind == "noise") {
            clip->kind = AudioClip::Kind::Noise;
            clip->seconds = s.value("seconds", 0.2f);
        } else if (kind == "tune") {
            clip->kind = AudioClip::Kind::Tune;
            const float beat = s.value("beat", 0.25f);
            if (!s.contains("notes") || !s["notes"].is_array()) bad(name, "a tune needs \"notes\"");
            for (auto& n : s["notes"]) {
                if (!n.is_array() || n.size() != 2) bad(name, "each note is [frequency, beats]");
                clip->notes.push_back({n[0].get<float>(), n[1].get<float>() * beat});
            }
        } else {
            bad(name, "\"kind\" must be tone, noise or tune");
        }
        clip->gain = s.value("gain", 0.5f);
        if (clip->length() <= 0) bad(name, "has no length");
        Assets::add<AudioClip>(name, clip);
    }
}

void AudioSource::setVolume(float v) {
    volume_ = std::clamp(v, 0.0f, 1.0f);
}

void AudioSource::Play() {
    if (!clip) {
        Log::warning(fmt::format("AudioSource on {} has no clip to play", gameObject().name));
        return;
    }
    playing_ = true;
    position_ = 0;
    ++playCount_;
}

void AudioSource::Stop() {
    playing_ = false;
    position_ = 0;
}

void AudioSource::Awake() {
    setVolume(volume_);
}

void AudioSource::OnEnable() {
    Engine::get().service<Mixer>().add(*this);
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    playing_ = false;
    if (auto* m = Engine::get().findService<Mixer>()) m->remove(*this);
}

void AudioSource::describe(Describe<AudioSource>& d) {
    d.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume_)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .property("isPlaying", &AudioSource::isPlaying)
        .property("playCount", &AudioSource::playCount)
        .property("time", &AudioSource::time)
        .method("Play", &AudioSource::Play)
        .method("Stop", &AudioSource::Stop);
}

void Mixer::add(AudioSource& s) {
    for (auto& r : sources_)
        if (r.get() == &s) return;
    sources_.emplace_back(&s);
}

void Mixer::remove(AudioSource& s) {
    std::erase_if(sources_, [&](const Ref<AudioSource>& r) { return !r || r.get() == &s; });
}

void Mixer::frameEnd(double dt) {
    std::vector<Voice> voices;
    std::erase_if(sources_, [](const Ref<AudioSource>& r) { return !r; });
    for (auto& r : sources_) {
        AudioSource& s = *r;
        if (!s.playing_ || !s.clip) continue;
        const double len = s.clip->length();
        s.position_ += dt;
        if (s.position_ >= len) {
            if (s.loop) {
                s.position_ = std::fmod(s.position_, len);
            } else {
                s.playing_ = false;
                s.position_ = 0;
                continue;
            }
        }
        voices.push_back({s.clip.ptr.get(), s.clip.ptr, s.position_, s.volume_, s.loop});
    }
    std::lock_guard lock(mixMutex_);
    voices_ = std::move(voices);
}

void Mixer::mix(float* out, int frames, int rate) {
    std::lock_guard lock(mixMutex_);
    std::fill(out, out + frames, 0.0f);
    for (auto& v : voices_) {
        const double len = v.clip->length();
        for (int i = 0; i < frames; ++i) {
            double t = v.position + static_cast<double>(i) / rate;
            if (t >= len) {
                if (!v.loop) break;
                t = std::fmod(t, len);
            }
            out[i] += v.clip->sample(t) * v.clip->gain * v.volume * masterVolume;
        }
        v.position += static_cast<double>(frames) / rate;
        if (v.loop && v.position >= len) v.position = std::fmod(v.position, len);
    }
    for (int i = 0; i < frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

namespace {
const bool soundsLoader = [] {
    Assets::registerLoader("sounds",
                           [](const std::filesystem::path& dir) { loadSounds(dir / "sounds.json"); });
    return true;
}();
}  // namespace

MEWO_REGISTER(AudioSource)

}  // namespace mewo::platform
