/*
 * Parses named sounds from JSON into layers of timed events and synthesises them into sample
 * buffers. loadSounds() feeds each entry to AudioClip::parse(), which only describes the sound;
 * samples() computes the samples once, on its first call, by adding the layers' events into one
 * buffer. An event runs through oscillator or noise, then the filter if it has one, then the
 * envelope. Rendering uses a fixed noise seed and no clock, so a clip comes out the same on every
 * run. Mistakes in a description surface as a runtime_error with the sound's name, and from
 * loadSounds() with the file's too.
 */
#include "platform/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <stdexcept>

#include "platform/core/assets.h"
#include "platform/core/reflect.h"
#include "platform/core/scene_loader.h"

namespace mewo::platform {

namespace {

constexpr double kTau = 2 * std::numbers::pi;

// Marks a mistake in a sound's description. parse() catches it and adds the sound's name, so
// messages thrown here need not carry it.
struct Fault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

float frequencyOf(const Json& v) {
    if (v.is_number()) return v.get<float>();
    if (v.is_string()) return noteFrequency(v.get<std::string>());
    throw Fault("a frequency is a number of Hz or a note name such as \"A4\"");
}

// A note sequence: "C4 E4:2 r G4+B4:0.5 (x:0.5 r:0.5)x4". Each token is a note, a chord joined by
// '+', a rest "r" or a hit "x" (the layer's own pitch), with ":beats" (default: the last token's).
// A group in parentheses followed by "xN" repeats N times.
void parseNotes(const std::string& text, double beat, double legato, float hitFrequency, SynthLayer& layer) {
    std::vector<std::string> tokens;
    std::string cur;
    auto flush = [&] {
        if (!cur.empty()) tokens.push_back(cur);
        cur.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '|') {
            flush();
        } else if (c == '(') {
            flush();
            tokens.emplace_back("(");
        } else {
            // ")" ends the token before it but stays open itself, so a following "x4" joins it as
            // ")x4".
            if (c == ')') flush();
            cur += c;
        }
    }
    flush();
    // Expand groups from the innermost out.
    for (;;) {
        // The first ")" and the nearest "(" before it enclose no other group. "(x:0.5 r:0.5)x4"
        // splits into "(", "x:0.5", "r:0.5" and ")x4" and becomes eight tokens; an outer group
        // then copies the expanded result.
        auto close =
            std::find_if(tokens.begin(), tokens.end(), [](const std::string& t) { return t[0] == ')'; });
        if (close == tokens.end()) break;
        auto open = std::find(std::make_reverse_iterator(close), tokens.rend(), "(");
        if (open == tokens.rend()) throw Fault("\")\" without \"(\" in notes");
        int times = 1;
        if (close->size() > 2 && (*close)[1] == 'x')
            times = std::stoi(close->substr(2));
        else if (close->size() != 1)
            throw Fault("a group ends with \")\" or \")xN\"");
        const auto first = open.base();  // just after "("
        std::vector<std::string> body(first, close);
        std::vector<std::string> repeated;
        for (int i = 0; i < times; ++i) repeated.insert(repeated.end(), body.begin(), body.end());
        const auto at = tokens.erase(first - 1, close + 1);
        tokens.insert(at, repeated.begin(), repeated.end());
    }
    if (std::find(tokens.begin(), tokens.end(), "(") != tokens.end())
        throw Fault("\"(\" without \")\" in notes");

    double cursor = 0;
    double beats = 1;
    for (const std::string& token : tokens) {
        const auto colon = token.find(':');
        const std::string pitch = token.substr(0, colon);
        // The length carries over: in "C4 E4:2 r" the rest lasts 2 beats as well.
        if (colon != std::string::npos) beats = std::stod(token.substr(colon + 1));
        if (beats <= 0) throw Fault("a note of no length in notes");
        if (pitch != "r") {
            SynthLayer::Event e;
            e.start = cursor * beat;
            // Legato shortens the sound, not the step: with beat 0.25 and legato 0.9, a 2-beat
            // note sounds for 0.45 s while the cursor moves on by 0.5 s.
            e.seconds = beats * beat * legato;
            if (pitch == "x") {
                e.frequencies.push_back(hitFrequency);
            } else {
                std::size_t from = 0;
                for (;;) {
                    const auto plus = pitch.find('+', from);
                    const std::string one = pitch.substr(from, plus - from);
                    e.frequencies.push_back(std::isdigit(static_cast<unsigned char>(one[0]))
                                                ? std::stof(one)
                                                : noteFrequency(one));
                    if (plus == std::string::npos) break;
                    from = plus + 1;
                }
            }
            layer.events.push_back(std::move(e));
        }
        cursor += beats;
    }
}

// Reads one layer; absent keys fall back to defaults. The order matters: events are made first,
// from notes or as a single event, and "repeat" then copies them all.
SynthLayer parseLayer(const Json& j) {
    SynthLayer l;
    const std::string wave = j.value("wave", "sine");
    if (wave == "sine")
        l.wave = SynthLayer::Wave::Sine;
    else if (wave == "triangle")
        l.wave = SynthLayer::Wave::Triangle;
    else if (wave == "square")
        l.wave = SynthLayer::Wave::Square;
    else if (wave == "saw")
        l.wave = SynthLayer::Wave::Saw;
    else if (wave == "noise")
        l.wave = SynthLayer::Wave::Noise;
    else
        throw Fault("\"wave\" must be sine, triangle, square, saw or noise");

    const float freq = j.contains("freq") ? frequencyOf(j["freq"]) : 440.0f;
    if (j.contains("notes")) {
        std::string notes;
        if (j["notes"].is_string()) {
            notes = j["notes"].get<std::string>();
        } else if (j["notes"].is_array()) {
            for (auto& line : j["notes"]) notes += line.get<std::string>() + " ";
        } else {
            throw Fault("\"notes\" is a text of notes or a list of them");
        }
        parseNotes(notes, j.value("beat", 0.25), j.value("legato", 0.9), freq, l);
        const double shift = j.value("at", 0.0);
        for (auto& e : l.events) e.start += shift;
    } else {
        SynthLayer::Event e;
        e.start = j.value("at", 0.0);
        e.seconds = j.value("seconds", 0.2);
        if (j.contains("chord")) {
            for (auto& f : j["chord"]) e.frequencies.push_back(frequencyOf(f));
        } else {
            e.frequencies.push_back(freq);
        }
        l.events.push_back(std::move(e));
    }
    if (j.contains("env")) {
        const auto& env = j["env"];
        if (!env.is_array() || env.size() != 4) throw Fault("\"env\" is [attack, decay, sustain, release]");
        l.attack = env[0].get<float>();
        l.decay = env[1].get<float>();
        l.sustain = env[2].get<float>();
        l.release = env[3].get<float>();
    }
    // "to" is turned into semitones relative to freq: 440 to 880 gives 12. An explicit "bend" on
    // the next line wins. With notes, each event bends by that interval from its own pitch.
    if (j.contains("to")) l.bend = 12.0f * std::log2(frequencyOf(j["to"]) / freq);
    l.bend = j.value("bend", l.bend);
    if (j.contains("fm")) {
        const auto& fm = j["fm"];
        if (!fm.is_array() || fm.size() < 2) throw Fault("\"fm\" is [ratio, index] or [ratio, index, decay]");
        l.fmRatio = fm[0].get<float>();
        l.fmIndex = fm[1].get<float>();
        if (fm.size() > 2) l.fmDecay = fm[2].get<float>();
    }
    if (j.contains("vibrato")) {
        l.vibratoRate = j["vibrato"].at(0).get<float>();
        l.vibratoDepth = j["vibrato"].at(1).get<float>();
    }
    if (j.contains("filter")) {
        const auto& f = j["filter"];
        const std::string type = f.value("type", "lowpass");
        if (type == "lowpass")
            l.filter = SynthLayer::Filter::Lowpass;
        else if (type == "highpass")
            l.filter = SynthLayer::Filter::Highpass;
        else if (type == "bandpass")
            l.filter = SynthLayer::Filter::Bandpass;
        else
            throw Fault("a filter's \"type\" is lowpass, highpass or bandpass");
        l.cutoff = frequencyOf(f.value("freq", Json(1000)));
        if (f.contains("to")) l.cutoffTo = frequencyOf(f["to"]);
        l.q = f.value("q", 0.707f);
    }
    if (j.contains("repeat")) {
        const auto& r = j["repeat"];
        const int count = r.value("count", 1);
        const double every = r.value("every", 0.1);
        const float semitones = r.value("semitones", 0.0f);
        const float fade = r.value("gain", 1.0f);
        // Copies go to a new list because l.events is still being read. With count 3, every 0.1,
        // semitones 12 and gain 0.5, the third copy (k = 2) starts 0.2 s later, at 4 times the
        // frequency and a quarter of the gain.
        std::vector<SynthLayer::Event> out;
        for (int k = 0; k < count; ++k)
            for (auto e : l.events) {
                e.start += k * every;
                for (float& f : e.frequencies) f *= std::pow(2.0f, k * semitones / 12);
                e.gain *= std::pow(fade, static_cast<float>(k));
                out.push_back(std::move(e));
            }
        l.events = std::move(out);
    }
    l.gain = j.value("gain", 1.0f);
    if (l.attack < 0 || l.decay < 0 || l.release < 0 || l.sustain < 0)
        throw Fault("an envelope time is negative");
    return l;
}

// The RBJ biquad, recomputed as its cutoff moves.
struct Biquad {
    // The x and y values hold the last two inputs and outputs. set() leaves them alone, so the
    // cutoff can move mid-sound without restarting the filter.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void set(SynthLayer::Filter type, double cutoff, double q) {
        // Held below half the sample rate, the limit of what samples can carry; the floor on q
        // keeps alpha finite.
        cutoff = std::clamp(cutoff, 20.0, AudioClip::kRate * 0.45);
        const double w = kTau * cutoff / AudioClip::kRate;
        const double alpha = std::sin(w) / (2 * std::max(0.05, q));
        const double c = std::cos(w);
        const double a0 = 1 + alpha;
        switch (type) {
            case SynthLayer::Filter::Lowpass:
                b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
                break;
            case SynthLayer::Filter::Highpass:
                b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
                break;
            case SynthLayer::Filter::Bandpass:
                b0 = alpha, b1 = 0, b2 = -alpha;
                break;
            case SynthLayer::Filter::None:
                b0 = a0, b1 = 0, b2 = 0;
                break;
        }
        a1 = -2 * c, a2 = 1 - alpha;
        b0 /= a0, b1 /= a0, b2 /= a0, a1 /= a0, a2 /= a0;
    }
    double step(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// phase counts cycles, not radians, and may be any size since the shape repeats every whole cycle.
// Noise yields 0 here because renderEvent() draws it from its own generator.
double wave(SynthLayer::Wave w, double phase) {
    const double frac = phase - std::floor(phase);
    switch (w) {
        case SynthLayer::Wave::Sine:
            return std::sin(kTau * phase);
        case SynthLayer::Wave::Triangle:
            return 4 * std::abs(frac - 0.5) - 1;
        case SynthLayer::Wave::Square:
            return std::tanh(4 * std::sin(kTau * phase));  // rounded edges: less buzz at this rate
        case SynthLayer::Wave::Saw:
            return 2 * frac - 1;
        case SynthLayer::Wave::Noise:
            return 0;
    }
    return 0;
}

// Gain at t seconds into an event held for `held` seconds. With attack 0.01, decay 0.1 and sustain
// 0.5, t = 0.06 is halfway down the decay: 1 - 0.5 * 0.5 = 0.75. The 1e-4 floors keep a zero time
// from dividing by 0.
double envelope(const SynthLayer& l, double t, double held) {
    auto level = [&](double u) {
        if (u < l.attack) return u / std::max(1e-4f, l.attack);
        u -= l.attack;
        if (u < l.decay) return 1 - (1 - l.sustain) * u / std::max(1e-4f, l.decay);
        return static_cast<double>(l.sustain);
    };
    if (t < held) return level(t);
    // Release starts from the level reached at `held`, even in mid-attack, so there is no step.
    // The squared curve is down to a quarter of that level halfway through.
    const double r = (t - held) / std::max(1e-4f, l.release);
    return r >= 1 ? 0 : level(held) * (1 - r) * (1 - r);
}

// Adds one event of a layer into `out` (which starts at clip time 0).
void renderEvent(const SynthLayer& l, const SynthLayer::Event& e, std::uint32_t& noise,
                 std::vector<float>& out) {
    const auto first = static_cast<std::size_t>(std::lround(e.start * AudioClip::kRate));
    const double span = e.seconds + l.release;
    const auto count = static_cast<std::size_t>(std::ceil(span * AudioClip::kRate));
    if (first >= out.size()) return;
    const std::size_t n = std::min(count, out.size() - first);
    std::vector<double> voice(n, 0.0);
    const std::size_t voices = l.wave == SynthLayer::Wave::Noise ? 1 : e.frequencies.size();
    // Dividing by the root of the count keeps chords from growing much louder than single notes:
    // four notes get 0.5 each.
    const double share = 1.0 / std::sqrt(static_cast<double>(std::max<std::size_t>(1, voices)));
    for (std::size_t v = 0; v < voices; ++v) {
        const double f0 = e.frequencies.empty() ? 440.0 : e.frequencies[v];
        double phase = 0, mod = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / AudioClip::kRate;
            double s;
            if (l.wave == SynthLayer::Wave::Noise) {
                // The generator's state lives in the caller, so successive noise events differ yet
                // repeat on every run. The low 8 bits, the least random ones of such a generator,
                // are dropped; the remaining 24 map to -1 up to just under 1.
                noise = noise * 1664525u + 1013904223u;
                s = (noise >> 8) / 8388608.0 - 1.0;
            } else {
                double f = f0;
                if (l.bend != 0 || l.vibratoDepth != 0) {
                    // Progress stops at the end of the held time, so the pitch stays at the bend's
                    // target through the release.
                    const double progress = e.seconds > 0 ? std::min(1.0, t / e.seconds) : 1.0;
                    const double semis =
                        l.bend * progress + l.vibratoDepth * std::sin(kTau * l.vibratoRate * t);
                    f *= std::pow(2.0, semis / 12);
                }
                double p = phase;
                if (l.fmIndex != 0) {
                    // The index is in radians and the phase in cycles, hence the division by kTau.
                    // A decay lets the tone start bright and grow plainer.
                    const double index = l.fmIndex * (l.fmDecay > 0 ? std::exp(-t / l.fmDecay) : 1.0);
                    p += index * std::sin(kTau * mod) / kTau;
                    mod += f * l.fmRatio / AudioClip::kRate;
                }
                s = wave(l.wave, p);
                // Phase is summed step by step rather than computed as f * t, so it stays
                // continuous while the pitch moves.
                phase += f / AudioClip::kRate;
            }
            voice[i] += s * share;
        }
    }
    Biquad filter;
    const bool sweep = l.cutoffTo > 0 && l.filter != SynthLayer::Filter::None;
    if (l.filter != SynthLayer::Filter::None) filter.set(l.filter, l.cutoff, l.q);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / AudioClip::kRate;
        double s = voice[i];
        if (l.filter != SynthLayer::Filter::None) {
            // Recomputed every 32 samples to save trigonometry. The cutoff moves by equal ratios:
            // from 4000 to 1000 it passes 2000 halfway through.
            if (sweep && i % 32 == 0) {
                const double progress = std::min(1.0, t / std::max(1e-3, span));
                filter.set(l.filter, l.cutoff * std::pow(l.cutoffTo / l.cutoff, progress), l.q);
            }
            s = filter.step(s);
        }
        out[first + i] += static_cast<float>(s * envelope(l, t, e.seconds) * e.gain * l.gain);
    }
}

}  // namespace

double SynthLayer::end() const {
    double end = 0;
    for (auto& e : events) end = std::max(end, e.start + e.seconds + release);
    return end;
}

// Accepts A to G, an optional # or b and a single octave digit; anything else throws. Bb3 is 11 -
// 1 = 10 semitones above C, so 10 - 9 - 12 = -11 from A4, giving 440 * 2^(-11/12) = 233.1 Hz.
float noteFrequency(const std::string& name) {
    static const int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw Fault("\"" + name + "\" is not a note");
    int semis = kSemitone[name[0] - 'A'];
    std::size_t i = 1;
    if (name[i] == '#')
        ++semis, ++i;
    else if (name[i] == 'b')
        --semis, ++i;
    if (i + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[i])))
        throw Fault("\"" + name + "\" is not a note");
    const int octave = name[i] - '0';
    const int fromA4 = semis - 9 + (octave - 4) * 12;
    return 440.0f * std::pow(2.0f, fromA4 / 12.0f);
}

// Renders on first use; call_once makes other threads that ask meanwhile wait for the same result.
const std::vector<float>& AudioClip::samples() const {
    std::call_once(rendered_, [this] {
        const auto len = static_cast<std::size_t>(std::lround(seconds * kRate));
        // The work buffer covers tails beyond the clip's length. For a loop they are folded onto
        // the start by i % len, so a 0.5 s tail of a 2 s loop sounds under its first 0.5 s;
        // otherwise they are cut off.
        double rendered = seconds;
        for (auto& l : layers) rendered = std::max(rendered, l.end());
        std::vector<float> out(static_cast<std::size_t>(std::ceil(rendered * kRate)) + 1, 0.0f);
        // With no layers the clip is a plain tone at `frequency`, its 0.01 s release ending right
        // at the clip's length.
        if (layers.empty()) {
            SynthLayer tone;
            tone.events.push_back({0, std::max(0.0, seconds - 0.01), {frequency}, 1});
            tone.release = 0.01f;
            std::uint32_t seed = 1;
            renderEvent(tone, tone.events.back(), seed, out);
        }
        std::uint32_t seed = 0x9e3779b9u;
        for (auto& l : layers)
            for (auto& e : l.events) renderEvent(l, e, seed, out);
        samples_.assign(len, 0.0f);
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (i < len)
                samples_[i] += out[i] * gain;
            else if (loop && len > 0)
                samples_[i % len] += out[i] * gain;
        }
        // Set last, so it is not true before samples_ is complete.
        ready_ = true;
    });
    return samples_;
}

float AudioClip::sampleAt(double t) const {
    const auto& s = samples();
    const double x = t * kRate;
    if (x < 0 || s.empty()) return 0;
    const auto i = static_cast<std::size_t>(x);
    // The last sample has no right neighbour and is returned as it is; beyond it there is silence.
    if (i + 1 >= s.size()) return i < s.size() ? s[i] : 0.0f;
    const float f = static_cast<float>(x - static_cast<double>(i));
    return s[i] + (s[i + 1] - s[i]) * f;
}

float AudioClip::peak() const {
    float p = 0;
    for (float v : samples()) p = std::max(p, std::abs(v));
    return p;
}

std::shared_ptr<AudioClip> AudioClip::parse(const std::string& name, const Json& d) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    try {
        if (!d.is_object()) throw Fault("a sound is an object");
        if (d.contains("layers")) {
            if (!d["layers"].is_array() || d["layers"].empty()) throw Fault("\"layers\" is a list of layers");
            for (auto& l : d["layers"]) clip->layers.push_back(parseLayer(l));
        } else {
            // A one-layer sound keeps its layer's keys at the top; its "gain" is the clip's.
            Json layer = d;
            // Left in, it would apply in both the layer and the clip: 0.5 would act as 0.25.
            layer.erase("gain");
            clip->layers.push_back(parseLayer(layer));
        }
        clip->gain = d.value("gain", 0.5f);
        clip->loop = d.value("loop", false);
        double length = d.value("length", 0.0);
        if (length <= 0)
            for (auto& l : clip->layers) length = std::max(length, l.end());
        clip->seconds = static_cast<float>(length);
        // The mixer wraps looping positions with fmod by the length, which needs it above 0.
        if (clip->seconds <= 0) throw Fault("has no length");
    } catch (const Fault& e) {
        throw std::runtime_error("sound \"" + name + "\": " + e.what());
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("sound \"" + name + "\": " + e.what());
    } catch (const std::logic_error& e) {  // a bad number in notes
        throw std::runtime_error("sound \"" + name + "\": bad number in notes (" + e.what() + ")");
    }
    return clip;
}

// A missing file is no error and adds nothing. The first bad sound stops the load with a message
// naming the file; sounds before it have already been added.
void loadSounds(const std::filesystem::path& file) {
    if (!std::filesystem::exists(file)) return;
    const Json j = readJsonFile(file);
    if (!j.is_object()) throw std::runtime_error(file.string() + ": expected an object of named sounds");
    for (auto& [name, d] : j.items()) {
        try {
            Assets::add<AudioClip>(name, AudioClip::parse(name, d));
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(file.string() + ": " + e.what());
        }
    }
}

}  // namespace mewo::platform
