// The clip descriptions: what the language means, and that every shipped sound renders sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/audio/audio.h"
#include "platform/core/engine_internal.h"

namespace mewo::platform {
namespace {

// Checks the sound description language from its text to the rendered samples, then the shipped
// sound bank. The hand-written cases parse a JSON string through clip() under the name "t" and
// look either at the events of the first layer or at the samples. The shipped cases share a
// fixture that loads the bank into Assets, and then look clips up by name. Rendered sound is
// measured by crossings, peaks and steps between samples, not compared with stored audio.
std::shared_ptr<AudioClip> clip(const char* json) {
    return AudioClip::parse("t", Json::parse(json));
}

TEST(Clips, NoteNamesAreEqualTemperedFromA4) {
    struct Case {
        const char* name;
        float hz;
    };
    // A semitone is a factor of 2^(1/12): C4 lies nine below A4, so 440 / 2^(9/12) = 261.63.
    for (const Case c : {Case{"A4", 440}, Case{"A3", 220}, Case{"C4", 261.63f}, Case{"C#5", 554.37f},
                         Case{"Eb3", 155.56f}, Case{"B0", 30.87f}}) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(noteFrequency(c.name), c.hz, 0.01f);
    }
    for (const char* bad : {"H4", "A", "A44", "a4", "C#"})
        EXPECT_THROW(noteFrequency(bad), std::runtime_error) << bad;
}

TEST(Clips, SequencesChordsGroupsAndRepeatsPlaceTheirEvents) {
    // A length stays in force for what follows, so the rest after E4:2 also lasts two beats. One
    // pass of the group takes 4 beats of 0.5 s, which puts its repeat at 0.5 + 2 = 2.5 and the
    // chord at 4.5.
    auto c = clip(R"({"wave": "square", "beat": 0.5, "legato": 0.5, "env": [0, 0, 1, 0.1],
                      "notes": "C4 (E4:2 r)x2 G4+B4:0.5"})");
    const auto& ev = c->layers.at(0).events;
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_DOUBLE_EQ(ev[1].start, 0.5);    // after C4's one beat
    EXPECT_DOUBLE_EQ(ev[1].seconds, 0.5);  // two beats at half legato
    EXPECT_DOUBLE_EQ(ev[2].start, 2.5);    // the rest keeps the group's two beats
    EXPECT_DOUBLE_EQ(ev[3].start, 4.5);
    EXPECT_EQ(ev[3].frequencies.size(), 2u);
    // The chord sounds for 0.5 beat * 0.5 s * 0.5 legato = 0.125 s, and the envelope's last value,
    // 0.1 s, is added after it.
    EXPECT_NEAR(c->length(), 4.5 + 0.125 + 0.1, 1e-6);

    auto r = clip(
        R"({"wave": "sine", "freq": "A4", "seconds": 0.1, "repeat": {"count": 3, "every": 0.2, "semitones": 12, "gain": 0.5}})");
    const auto& rep = r->layers.at(0).events;
    ASSERT_EQ(rep.size(), 3u);
    // Pitch step and gain compound from copy to copy: the third is two octaves up, 440 * 4 = 1760,
    // at gain 0.5 * 0.5 = 0.25.
    EXPECT_DOUBLE_EQ(rep[2].start, 0.4);
    EXPECT_FLOAT_EQ(rep[2].frequencies.at(0), 1760);
    EXPECT_FLOAT_EQ(rep[2].gain, 0.25f);
}

// The rendered pitch: zero crossings of a plain tone, and of one that slides an octave up.
TEST(Clips, TonesAndSlidesSoundAtTheirPitch) {
    auto crossings = [](const std::vector<float>& s, std::size_t from, std::size_t to) {
        int n = 0;
        // A cycle changes sign twice. A sample of exactly zero counts as positive, so touching
        // zero from above adds nothing.
        for (std::size_t i = from + 1; i < to; ++i) n += (s[i - 1] < 0) != (s[i] < 0);
        return n;
    };
    const int rate = AudioClip::kRate;
    auto tone = clip(R"({"wave": "sine", "freq": 500, "seconds": 1, "env": [0, 0, 1, 0.01], "gain": 1})");
    EXPECT_NEAR(crossings(tone->samples(), 0, rate / 2), 500, 2);  // 250 cycles in half a second
    EXPECT_NEAR(tone->peak(), 1.0f, 0.01f);

    auto slide =
        clip(R"({"wave": "sine", "freq": 200, "to": 400, "seconds": 1, "env": [0, 0, 1, 0.01], "gain": 1})");
    const int early = crossings(slide->samples(), 0, rate / 10);
    const int late = crossings(slide->samples(), rate * 9 / 10, rate);
    // Steady tones of 200 and 400 Hz would give 40 and 80 crossings in a tenth of a second. The
    // pitch moves within both windows, hence the tolerance.
    EXPECT_NEAR(late, 2 * early, 6);

    // A lowpass takes the highs out of noise: far less sample-to-sample movement.
    auto roughness = [](const std::vector<float>& s) {
        double d = 0, e = 0;
        // Dividing by the summed level takes loudness out of the measure; otherwise a filter that
        // only made the noise quieter would pass.
        for (std::size_t i = 1; i < s.size(); ++i) d += std::abs(s[i] - s[i - 1]), e += std::abs(s[i]);
        return d / e;
    };
    auto raw = clip(R"({"wave": "noise", "seconds": 0.5, "env": [0, 0, 1, 0.01]})");
    auto dull = clip(
        R"({"wave": "noise", "seconds": 0.5, "env": [0, 0, 1, 0.01], "filter": {"type": "lowpass", "freq": 300}})");
    EXPECT_LT(roughness(dull->samples()), roughness(raw->samples()) / 5);
}

TEST(Clips, BadDescriptionsNameTheSoundAndTheFault) {
    struct Case {
        const char* json;
        const char* says;
    };
    for (const Case c :
         {Case{R"({"wave": "buzz"})", "\"wave\" must be"},
          Case{R"({"notes": "C4 (E4"})", "\"(\" without \")\""},
          Case{R"({"notes": "C4 E4)x2"})", "\")\" without \"(\""},
          Case{R"({"notes": "C4 Q4"})", "\"Q4\" is not a note"}, Case{R"({"env": [0.1, 0.1]})", "\"env\" is"},
          Case{R"({"filter": {"type": "notch"}})", "lowpass, highpass or bandpass"},
          Case{R"({"layers": []})", "\"layers\""},
          Case{R"({"seconds": 0, "env": [0, 0, 1, 0]})", "has no length"}}) {
        SCOPED_TRACE(c.json);
        try {
            AudioClip::parse("broken", Json::parse(c.json));
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("sound \"broken\""), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

struct ShippedClips : ::testing::Test {
    // Runs once before the first test of the suite, so the tests must leave the loaded clips
    // unchanged for each other.
    static void SetUpTestSuite() {
        loadSounds(std::filesystem::path(MEWO_SOURCE_DIR) / "assets/sounds.json");
    }
};

TEST_F(ShippedClips, EverySoundIsAudibleAndInsideTheRange) {
    const auto names = Assets::names<AudioClip>();
    // Without a minimum count, an empty bank would pass the loop below unchecked.
    ASSERT_GE(names.size(), 30u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const AudioClip& c = *Assets::find<AudioClip>(name);
        EXPECT_GT(c.length(), 0);
        EXPECT_LE(c.peak(), 1.0f);
        EXPECT_GT(c.peak(), 0.05f);
    }
}

// The loops: no step at the seam bigger than the sound makes anyway, so the loop does not click.
TEST_F(ShippedClips, LoopsJoinWithoutAClick) {
    for (const char* name : {"menu_tune", "pee", "chase", "ambience"}) {
        SCOPED_TRACE(name);
        const AudioClip& c = *Assets::find<AudioClip>(name);
        ASSERT_TRUE(c.loop);
        const auto& s = c.samples();
        float biggest = 0;
        for (std::size_t i = 1; i < s.size(); ++i) biggest = std::max(biggest, std::abs(s[i] - s[i - 1]));
        EXPECT_LE(std::abs(s.front() - s.back()), biggest);
    }
}

// The menu music runs over a minute before it comes round, and never falls silent on the way.
TEST_F(ShippedClips, TheMenuMusicIsOverAMinuteAndKeepsPlaying) {
    const AudioClip& c = *Assets::find<AudioClip>("menu_tune");
    EXPECT_GE(c.length(), 60.0);
    const auto& s = c.samples();
    const std::size_t second = AudioClip::kRate;
    // Only whole seconds are measured: a clip of 61.5 s gives 61 windows, and its last half second
    // is not looked at.
    for (std::size_t from = 0; from + second <= s.size(); from += second) {
        double sum = 0;
        for (std::size_t i = from; i < from + second; ++i) sum += s[i] * s[i];
        EXPECT_GT(std::sqrt(sum / second), 0.02) << "second " << from / second;
    }
}

}  // namespace
}  // namespace mewo::platform
