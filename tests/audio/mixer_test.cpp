// The mixer: what reaches the sound card from the playing sources and one-shots.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/engine_internal.h"

namespace mewo::platform {
namespace {

struct MixerTest : ::testing::Test {
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        Engine::reset();
        Assets::add<AudioClip>("test_tone", AudioClip::parse("test_tone", Json::parse(R"(
            {"wave": "sine", "freq": 300, "seconds": 2, "env": [0.001, 0, 1, 0.01], "gain": 0.5})")));
        Engine::get().service<Mixer>().setRendering(true);
    }
    void TearDown() override { Engine::reset(); }
    static void load(const std::string& json) { Engine::get().loadSceneFromText(json, "test.json", 0); }
    static AudioSource& source(const std::string& id) {
        return *Engine::get().findById(id)->GetComponent<AudioSource>();
    }
    struct Peaks {
        float left = 0, right = 0;
    };
    // Peaks of one mixed block after a frame (the first block ramps in: measure the second).
    static Peaks peaks() {
        Engine::get().frameFixed(1.0 / 60);
        std::vector<float> out(2 * 2400);
        Mixer& mixer = Engine::get().service<Mixer>();
        mixer.mix(out.data(), 2400, 48000);
        mixer.mix(out.data(), 2400, 48000);
        Peaks p;
        for (std::size_t i = 0; i < out.size(); i += 2) {
            p.left = std::max(p.left, std::abs(out[i]));
            p.right = std::max(p.right, std::abs(out[i + 1]));
        }
        return p;
    }
    static float peak() { return peaks().left; }
};

TEST_F(MixerTest, EffectsVolumeScalesEverySourceButMusic) {
    load(R"({"objects": [
        {"id": "music", "name": "Music", "components": [{"type": "AudioSource", "clip": "@test_tone", "music": true, "playOnAwake": true}]},
        {"id": "fx", "name": "Fx", "components": [{"type": "AudioSource", "clip": "@test_tone"}]}]})");
    Mixer& mixer = Engine::get().service<Mixer>();
    EXPECT_FLOAT_EQ(mixer.effectsVolume(), 1.0f);
    const float music = peak();
    ASSERT_GT(music, 0.4f);

    source("music").Stop();
    source("fx").Play();
    const float fx = peak();
    EXPECT_NEAR(fx, music, 0.02f);
    mixer.setEffectsVolume(0.5f);
    EXPECT_NEAR(peak(), fx * 0.5f, 0.02f);
    mixer.setEffectsVolume(0);
    EXPECT_EQ(peak(), 0.0f);
    // A one-shot is an effect too.
    Sound::play("test_tone");
    EXPECT_EQ(peak(), 0.0f);

    // Music is untouched by the effects volume.
    source("fx").Stop();
    source("music").Play();
    EXPECT_NEAR(peak(), music, 0.02f);

    mixer.setEffectsVolume(3);
    EXPECT_FLOAT_EQ(mixer.effectsVolume(), 1.0f);
    mixer.setEffectsVolume(-1);
    EXPECT_FLOAT_EQ(mixer.effectsVolume(), 0.0f);
}

// The listener at the origin faces +Z, so +X is on its right.
TEST_F(MixerTest, VolumeAndPanFollowDistanceAndDirection) {
    load(R"({"objects": [
        {"id": "ear", "name": "Ear", "components": [{"type": "AudioListener"}]},
        {"id": "s", "name": "Source", "transform": {"position": [0, 0, 1]},
         "components": [{"type": "AudioSource", "clip": "@test_tone", "spatial": true, "loop": true, "playOnAwake": true,
                         "minDistance": 1, "maxDistance": 20}]}]})");
    Transform& s = Engine::get().findById("s")->transform();
    const Peaks ahead = peaks();
    EXPECT_GT(ahead.left, 0.4f);
    EXPECT_NEAR(ahead.left, ahead.right, 0.01f);

    s.setPosition({3, 0, 0});
    const Peaks right = peaks();
    EXPECT_GT(right.right, 2 * right.left);
    EXPECT_NEAR(right.right, ahead.right / 3, 0.03f);  // inverse distance past minDistance

    s.setPosition({-6, 0, 0});
    const Peaks left = peaks();
    EXPECT_GT(left.left, 2 * left.right);
    EXPECT_LT(left.left, right.right);

    s.setPosition({0, 0, 25});
    const Peaks far = peaks();
    EXPECT_EQ(far.left, 0.0f);
    EXPECT_EQ(far.right, 0.0f);

    // Turning the listener round swaps the sides.
    s.setPosition({3, 0, 0});
    Engine::get().findById("ear")->transform().setRotation(eulerToQuat({0, 180, 0}));
    const Peaks turned = peaks();
    EXPECT_GT(turned.left, 2 * turned.right);
}

TEST_F(MixerTest, OneShotsPlayOnceAndAreCountedByClip) {
    load(R"({"objects": []})");
    Mixer& mixer = Engine::get().service<Mixer>();
    Sound::play("test_tone", 0.5f);
    Sound::play("test_tone", Vector3(0, 0, 2));
    EXPECT_EQ(mixer.plays("test_tone"), 2);
    EXPECT_GT(peak(), 0.3f);
    // Past its two seconds it has run out.
    for (int i = 0; i < 150; ++i) Engine::get().frameFixed(1.0 / 60);
    EXPECT_EQ(peak(), 0.0f);
    Sound::play("no_such_sound");
    EXPECT_EQ(mixer.plays("no_such_sound"), 1);
    EXPECT_EQ(peak(), 0.0f);
}

// Twelve loud tones at once sum to several times full scale: the limiter turns them down rather
// than letting the output square off at the rails.
TEST_F(MixerTest, TheLimiterKeepsManyLoudSoundsUnderFullScale) {
    load(R"({"objects": []})");
    Mixer& mixer = Engine::get().service<Mixer>();
    for (int i = 0; i < 12; ++i) Sound::play("test_tone");
    const float p = peak();
    EXPECT_LT(p, 0.96f);
    EXPECT_GT(p, 0.8f);
    EXPECT_GT(mixer.meter().peakIn, 2.0f);
    EXPECT_LT(mixer.meter().peakOut, 0.96f);
}

TEST_F(MixerTest, ASoundHeldInTheBackgroundIsSilentUntilTheGameReturns) {
    load(
        R"({"objects": [{"id": "fx", "name": "Fx", "components": [{"type": "AudioSource", "clip": "@test_tone", "loop": true, "playOnAwake": true}]}]})");
    EXPECT_GT(peak(), 0.4f);
    Engine::get().service<Mixer>().idle();
    std::vector<float> out(2 * 480);
    Engine::get().service<Mixer>().mix(out.data(), 480, 48000);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0.0f);
    EXPECT_GT(peak(), 0.4f);
}

// A long clip (the music) renders off the frame: its voice joins once the samples are ready, and
// one render serves every frame that asks meanwhile.
TEST_F(MixerTest, ALongClipJoinsOnceRenderedOffTheFrame) {
    auto song = AudioClip::parse("long_song",
                                 Json::parse(R"({"wave": "sine", "freq": 220, "seconds": 6, "gain": 0.5})"));
    Assets::add<AudioClip>("long_song", song);
    load(
        R"({"objects": [{"id": "m", "name": "M", "components": [{"type": "AudioSource", "clip": "@long_song", "music": true, "playOnAwake": true}]}]})");
    for (int i = 0; i < 400 && !song->rendered(); ++i) {
        Engine::get().frameFixed(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(song->rendered());
    EXPECT_GT(peak(), 0.4f);
}

}  // namespace
}  // namespace mewo::platform
