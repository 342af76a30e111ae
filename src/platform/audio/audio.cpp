/*
 * Turns playing sources and one-shot sounds into voices and mixes those into limited stereo
 * samples. Play() and Stop() only change a source's own state; frameEnd() reads that state, works
 * out gains and brings the voice list in line, and mix() plays the list on the audio device's
 * thread. Both hold mixMutex_ while they touch the voices. A source's position_ runs on frame time
 * and a voice's position on samples sent out, so playback state advances even with no output.
 */
#include "audio.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/core/engine_internal.h"
#include "platform/core/scene_loader.h"

namespace mewo::platform {

MEWO_SERVICE(Mixer, ServiceOrder::Audio)

namespace {
// Top bit of a voice key: set for one-shots, clear for sources, whose keys are built from small
// counters in frameEnd().
constexpr std::uint64_t kOneShot = 1ull << 63;
// Seconds over which a stopped voice fades out, so nothing clicks.
constexpr double kFade = 0.03;
// The limiter holds the sum under this and lets go over about 50 ms.
constexpr float kCeiling = 0.95f;
}  // namespace

void AudioSource::setVolume(float v) {
    if (std::isnan(v)) return;  // clamp would let it through to the mixer
    volume_ = std::clamp(v, 0.0f, 1.0f);
}

void AudioSource::Play() {
    if (!clip) {
        Log::warning(fmt::format("AudioSource on {} has no clip to play", gameObject().name));
        return;
    }
    playing_ = true;
    position_ = 0;
    // The new count changes the voice key, so a restart fades the old voice out and begins a fresh
    // one instead of moving its position.
    ++playCount_;
    if (auto* m = Engine::get().findService<Mixer>()) m->countPlay(clip.name);
}

void AudioSource::Stop() {
    playing_ = false;
    position_ = 0;
}

void AudioSource::Awake() {
    // describe() binds volume_ itself, so a value set through that field has not passed the clamp
    // yet.
    setVolume(volume_);
}

void AudioSource::OnEnable() {
    Engine::get().service<Mixer>().add(*this);
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    // Playback does not resume on the next enable; only playOnAwake or another Play() starts it
    // again.
    playing_ = false;
    if (auto* m = Engine::get().findService<Mixer>()) m->remove(*this);
}

void AudioSource::describe(Describe<AudioSource>& d) {
    d.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume_)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::playOnAwake)
        .field("music", &AudioSource::music)
        .field("spatial", &AudioSource::spatial)
        .field("minDistance", &AudioSource::minDistance)
        .field("maxDistance", &AudioSource::maxDistance)
        .property("isPlaying", &AudioSource::isPlaying)
        .property("playCount", &AudioSource::playCount)
        .property("time", &AudioSource::time)
        .method("Play", &AudioSource::Play)
        .method("Stop", &AudioSource::Stop);
}

void AudioListener::OnEnable() {
    Engine::get().service<Mixer>().addListener(*this);
}

void AudioListener::OnDisable() {
    if (auto* m = Engine::get().findService<Mixer>()) m->removeListener(*this);
}

Mixer::~Mixer() {
    for (auto& r : renders_) r.wait();
}

void Mixer::add(AudioSource& s) {
    for (auto& r : sources_)
        if (r.get() == &s) return;
    sources_.emplace_back(&s);
    // Each add hands out a fresh key, so a source that was removed and comes back does not match a
    // voice from before.
    sourceKeys_[&s] = nextKey_++;
}

void Mixer::remove(AudioSource& s) {
    std::erase_if(sources_, [&](const Ref<AudioSource>& r) { return !r || r.get() == &s; });
    sourceKeys_.erase(&s);
}

void Mixer::addListener(AudioListener& l) {
    // Removed first so that a listener shown again moves to the back, where listener() looks
    // first.
    removeListener(l);
    listeners_.emplace_back(&l);
}

void Mixer::removeListener(AudioListener& l) {
    std::erase_if(listeners_, [&](const Ref<AudioListener>& r) { return !r || r.get() == &l; });
}

const AudioListener* Mixer::listener() const {
    for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it)
        if (*it && (*it)->gameObject().activeInHierarchy()) return it->get();
    return nullptr;
}

int Mixer::plays(const std::string& clip) const {
    auto it = plays_.find(clip);
    return it == plays_.end() ? 0 : it->second;
}

void Mixer::playOnce(const std::string& name, std::optional<Vector3> at, float volume, float pitch) {
    countPlay(name);
    Asset<AudioClip> clip = Assets::find<AudioClip>(name);
    if (!clip) return;
    // Held until frameEnd(), which works out the gains. The pitch floor keeps the division of
    // length by pitch there finite.
    newShots_.push_back(
        {kOneShot | nextKey_++, clip, at, std::clamp(volume, 0.0f, 1.0f), std::max(0.05f, pitch)});
}

// Gain is full up to minDistance, then falls as minDistance / d. With a range of 1.5..30, 6 away
// gives 0.25; 27 away gives 1.5 / 27 = 0.056, halved by the edge fade to 0.028. Without a listener
// both sides get full gain.
std::pair<float, float> Mixer::place(const Vector3& at, float minDistance, float maxDistance) const {
    const AudioListener* heard = listener();
    if (!heard) return {1, 1};
    const Transform& ear = heard->transform();
    const Vector3 to = at - ear.position();
    const float d = glm::length(to);
    if (d >= maxDistance) return {0, 0};
    float gain = minDistance / std::max(minDistance, d);
    // Fade the last fifth of the range to nothing rather than cutting off.
    const float edge = std::clamp((maxDistance - d) / (0.2f * maxDistance), 0.0f, 1.0f);
    gain *= edge;
    // The factor 0.8 keeps the far ear audible: straight to the right, left gets sqrt(0.2) = 0.45
    // and right is capped at 1. Almost on top of the listener there is no usable direction, so pan
    // is 0.
    const float pan = d > 1e-3f ? 0.8f * glm::dot(to / d, ear.right()) : 0.0f;
    return {gain * std::min(1.0f, std::sqrt(1 - pan)), gain * std::min(1.0f, std::sqrt(1 + pan))};
}

void Mixer::prepare(const std::shared_ptr<const AudioClip>& clip) {
    if (!rendering_ || clip->rendered()) return;
    // Short clips render in well under a millisecond; long ones (the music) take a moment:
    // render them off the frame, and the voice joins when they are done.
    if (clip->length() < 5) {
        clip->samples();
        return;
    }
    if (!renderingClips_.insert(clip.get()).second) return;  // already on its way
    // The lambda holds its own shared_ptr, which keeps the clip alive for the whole render.
    renders_.push_back(std::async(std::launch::async, [clip] { clip->samples(); }));
}

void Mixer::frameEnd(double dt) {
    std::erase_if(renders_, [](std::future<void>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    std::erase_if(renderingClips_, [](const AudioClip* c) { return c->rendered(); });
    std::erase_if(sources_, [](const Ref<AudioSource>& r) { return !r; });

    struct Want {
        std::uint64_t key;
        std::shared_ptr<const AudioClip> clip;
        float left, right;
        bool loop, music;
        double pitch;
    };
    std::vector<Want> wants;
    for (auto& r : sources_) {
        AudioSource& s = *r;
        if (!s.playing_ || !s.clip) continue;
        const double len = s.clip->length();
        s.position_ += dt;
        if (s.position_ >= len) {
            if (s.loop) {
                // Keeps the overshoot: 2.05 s into a 2 s loop becomes 0.05 s, so the loop stays in
                // time.
                s.position_ = std::fmod(s.position_, len);
            } else {
                s.playing_ = false;
                s.position_ = 0;
                continue;
            }
        }
        auto [l, rgt] = s.spatial ? place(s.transform().position(), s.minDistance, s.maxDistance)
                                  : std::pair<float, float>{1, 1};
        // Source key above, play count in the low 20 bits: key 3 on its second play gives 3 *
        // 1048576 + 2 = 3145730. A restart thus looks like a new voice.
        const std::uint64_t key =
            (sourceKeys_[&s] << 20) | (static_cast<std::uint64_t>(s.playCount_) & 0xfffff);
        wants.push_back({key, s.clip.ptr, l * s.volume_, rgt * s.volume_, s.loop, s.music, 1.0});
    }
    for (auto& shot : newShots_) {
        auto [l, r] = shot.at ? place(*shot.at, 1.5f, 30.0f) : std::pair<float, float>{1, 1};
        wants.push_back(
            {shot.key, shot.clip.ptr, l * shot.volume, r * shot.volume, false, false, shot.pitch});
    }
    newShots_.clear();
    // Done before the lock, so rendering a short clip here does not make the audio thread wait.
    for (auto& w : wants) prepare(w.clip);

    std::lock_guard lock(mixMutex_);
    paused_ = false;
    for (auto& v : voices_) {
        v.age += dt;
        if (v.key & kOneShot) continue;  // one-shots keep their place and run out by themselves
        auto it = std::find_if(wants.begin(), wants.end(), [&](const Want& w) { return w.key == v.key; });
        if (it == wants.end()) {
            // Age restarts once, when the fade begins, so the tidying below counts from the stop.
            if (!v.fading) v.age = 0;
            v.fading = true;
            v.targetLeft = v.targetRight = 0;
        } else {
            v.targetLeft = it->left, v.targetRight = it->right;
            wants.erase(it);
        }
    }
    for (auto& w : wants) {
        Voice v;
        v.key = w.key;
        v.clip = w.clip;
        v.pitch = w.pitch;
        v.loop = w.loop;
        v.music = w.music;
        v.targetLeft = w.left, v.targetRight = w.right;
        // A one-shot starts at its gains; a source ramps in from silence over the first block.
        if (w.key & kOneShot) v.left = w.left, v.right = w.right;
        voices_.push_back(std::move(v));
    }
    // Without an output nothing plays the voices down: tidy them by the frames' time.
    std::erase_if(voices_, [](const Voice& v) {
        // A fading voice goes after 0.12 s. One that does not loop goes 0.25 s past its end: a 2 s
        // clip at pitch 0.5 lasts 4 s and goes after 4.25 s.
        return (v.fading && v.age > kFade * 4) || (!v.loop && v.age > v.clip->length() / v.pitch + 0.25);
    });
    // Too many at once: the quietest one-shots give way.
    while (voices_.size() > kMaxVoices) {
        auto quietest = std::min_element(voices_.begin(), voices_.end(), [](const Voice& a, const Voice& b) {
            const bool as = a.key & kOneShot, bs = b.key & kOneShot;
            // One-shots sort before sources, so a source is dropped only when no one-shot is left.
            if (as != bs) return as;
            return a.targetLeft + a.targetRight < b.targetLeft + b.targetRight;
        });
        voices_.erase(quietest);
    }
}

void Mixer::sceneSwitched() {
    std::lock_guard lock(mixMutex_);
    // A scene's one-shots end with it.
    for (auto& v : voices_)
        if (v.key & kOneShot) v.fading = true, v.targetLeft = v.targetRight = 0;
}

void Mixer::idle() {
    // The app is in the background (a full-screen ad): the game holds its sound.
    std::lock_guard lock(mixMutex_);
    // Holds until the next frameEnd() clears it; voices keep their positions meanwhile, as mix()
    // returns before touching them.
    paused_ = true;
}

void Mixer::setEffectsVolume(float v) {
    std::lock_guard lock(mixMutex_);
    effectsVolume_ = std::clamp(v, 0.0f, 1.0f);
}

Mixer::Meter Mixer::meter() {
    std::lock_guard lock(mixMutex_);
    return meter_;
}

void Mixer::resetMeter() {
    std::lock_guard lock(mixMutex_);
    meter_ = {};
}

void Mixer::mix(float* out, int frames, int rate) {
    // Being called at all means an output exists, so clips get rendered even if setRendering() was
    // not used.
    rendering_ = true;
    std::lock_guard lock(mixMutex_);
    std::fill(out, out + 2 * frames, 0.0f);
    if (paused_ || frames <= 0) return;
    const double step = 1.0 / rate;
    for (auto& v : voices_) {
        if (!v.clip->rendered()) continue;  // still rendering: joins a moment late
        const double len = v.clip->length();
        const float scale = masterVolume * (v.music ? 1.0f : effectsVolume_);
        // Gains move linearly across the block, so a change made at a frame end does not click.
        const float dl = (v.targetLeft - v.left) / static_cast<float>(frames);
        const float dr = (v.targetRight - v.right) / static_cast<float>(frames);
        for (int i = 0; i < frames; ++i) {
            if (v.position >= len) {
                if (!v.loop) break;
                v.position = std::fmod(v.position, len);
            }
            const float s = v.clip->sampleAt(v.position) * scale;
            v.left += dl, v.right += dr;
            out[2 * i] += s * v.left;
            out[2 * i + 1] += s * v.right;
            v.position += step * v.pitch;
        }
        // Set exactly, since the summed steps may miss the target by a rounding error and the fade
        // test below compares with 0.
        v.left = v.targetLeft, v.right = v.targetRight;
    }
    std::erase_if(voices_, [](const Voice& v) {
        return (v.fading && v.left == 0 && v.right == 0) || (!v.loop && v.position >= v.clip->length());
    });
    // A peak limiter: instant attack, so nothing leaves above the ceiling.
    const float release = 1.0f - std::exp(-1.0f / (0.05f * static_cast<float>(rate)));
    for (int i = 0; i < 2 * frames; i += 2) {
        const float peak = std::max(std::abs(out[i]), std::abs(out[i + 1]));
        meter_.peakIn = std::max(meter_.peakIn, peak);
        // A peak of 1.9 gives 0.95 / 1.9 = 0.5 at once. In quiet afterwards the gain closes about
        // 63% of the gap to 1 in 50 ms, reaching about 0.82. One gain for both channels keeps the
        // stereo balance.
        const float want = peak * limiter_ > kCeiling ? kCeiling / peak : 1.0f;
        limiter_ = want < limiter_ ? want : limiter_ + (1.0f - limiter_) * release;
        for (int c = 0; c < 2; ++c) {
            out[i + c] = std::clamp(out[i + c] * limiter_, -1.0f, 1.0f);
            meter_.peakOut = std::max(meter_.peakOut, std::abs(out[i + c]));
            meter_.sumSquares += static_cast<double>(out[i + c]) * out[i + c];
        }
        meter_.samples += 2;
    }
}

namespace Sound {

// A name the library lacks is still counted (scenes without the game's sounds, as in small test
// fixtures, stay quiet); the shipped sounds are checked against the game's play calls by tests.
void play(std::string_view clip, const Vector3& at, float volume, float pitch) {
    Engine::get().service<Mixer>().playOnce(std::string(clip), at, volume, pitch);
}

void play(std::string_view clip, float volume) {
    Engine::get().service<Mixer>().playOnce(std::string(clip), std::nullopt, volume, 1);
}

void setEffectsVolume(float v) {
    Engine::get().service<Mixer>().setEffectsVolume(v);
}

float effectsVolume() {
    return Engine::get().service<Mixer>().effectsVolume();
}

}  // namespace Sound

namespace {
// The constant exists to run this lambda during static initialisation, which registers the loader
// without an explicit call.
const bool soundsLoader = [] {
    Assets::registerLoader<AudioClip>(
        "sounds", [](const std::filesystem::path& dir) { loadSounds(dir / "sounds.json"); });
    return true;
}();
}  // namespace

MEWO_REGISTER(AudioSource)
MEWO_REGISTER(AudioListener)
MEWO_REGISTER(FootstepSurface)

}  // namespace mewo::platform
