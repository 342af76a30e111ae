// The music-volume setting, the fade into gameplay and the volume brought back on return.
#include <nlohmann/json.hpp>

#include "menu_fixture.h"

namespace mewo::testing {
namespace {

using menu_music = MenuTest;

TEST_F(menu_music, FirstStartPlaysAtFullVolumeAndWritesNothing) {
    start();
    EXPECT_FLOAT_EQ(slider().value(), 1.0f);
    EXPECT_FLOAT_EQ(music().volume(), 1.0f);
    EXPECT_EQ(menu().MusicSource.get(), &music());
    // Setting the slider at start-up must not store it as a change.
    EXPECT_EQ(Store::KindOf("MusicVolume"), Store::Kind::None);
    EXPECT_EQ(Store::KindOf("OriginalMusicVolume"), Store::Kind::None);
}

TEST_F(menu_music, TheSliderSetsTheVolumeAndStoresItAtOnce) {
    start();
    slider().setValue(0.3f);
    EXPECT_FLOAT_EQ(music().volume(), 0.3f);
    EXPECT_FLOAT_EQ(Store::GetFloat("MusicVolume"), 0.3f);
    EXPECT_EQ(flushed("MusicVolume"), "0.3");
}

TEST_F(menu_music, OutOfRangeValuesAreStoredAsTheyAreAndAppliedClamped) {
    Json& s = component("slider", "Slider");
    s["minValue"] = -1;
    s["maxValue"] = 2;
    start();
    struct Case {
        float value, volume;
    };
    for (const Case c : {Case{1.5f, 1.0f}, Case{-0.5f, 0.0f}, Case{0.25f, 0.25f}, Case{2.0f, 1.0f}}) {
        SCOPED_TRACE(c.value);
        slider().setValue(c.value);
        EXPECT_FLOAT_EQ(music().volume(), c.volume);
        EXPECT_FLOAT_EQ(Store::GetFloat("MusicVolume"), c.value);
    }
    // Read back at the next start: the slider shows it, the music plays it clamped.
    Scenes::Load(1);
    frames(3);
    EXPECT_FLOAT_EQ(slider().value(), 2.0f);
    EXPECT_FLOAT_EQ(music().volume(), 1.0f);
}

TEST_F(menu_music, OpenWorldFadesToHalfThenLoadsTheHouse) {
    start();
    const int clicksBefore = clicks();
    menu().Open_world();
    EXPECT_EQ(clicks() - clicksBefore, 1);
    EXPECT_EQ(Store::GetInt("Mode_Number"), 1);
    EXPECT_TRUE(shown("loading"));

    frames(29);  // the loading panel holds the music for 0.5 s
    EXPECT_FLOAT_EQ(music().volume(), 1.0f);
    EXPECT_EQ(Store::KindOf("OriginalMusicVolume"), Store::Kind::None);
    frames(1);
    EXPECT_FLOAT_EQ(Store::GetFloat("OriginalMusicVolume"), 1.0f);
    EXPECT_NEAR(music().volume(), 1.0f - 0.5f / 60, 1e-4);

    frames(29);  // halfway through the second
    EXPECT_NEAR(music().volume(), 0.75f, 0.01f);
    EXPECT_EQ(Store::KindOf("MusicVolume"), Store::Kind::None);

    frames(28);  // not quite there yet
    EXPECT_GT(music().volume(), 0.5f);
    EXPECT_EQ(Store::KindOf("MusicVolume"), Store::Kind::None);
    EXPECT_EQ(Scenes::activeIndex(), 1);

    frames(4);
    EXPECT_FLOAT_EQ(music().volume(), 0.5f);
    EXPECT_FLOAT_EQ(Store::GetFloat("MusicVolume"), 0.5f);
    EXPECT_EQ(flushed("MusicVolume"), "0.5");
    EXPECT_EQ(flushed("OriginalMusicVolume"), "1");
    frames(3);
    EXPECT_EQ(Scenes::activeIndex(), 2);

    // The music plays on at half in the house, still held by the music holder.
    AudioSource& m = music();
    EXPECT_TRUE(m.isPlaying());
    EXPECT_FLOAT_EQ(m.volume(), 0.5f);
    EXPECT_EQ(m.playCount(), 1);
    ASSERT_NE(m.transform().parent(), nullptr);
    EXPECT_EQ(&m.transform().parent()->gameObject(), &Mewo_Music_Manager::instance->gameObject());
    EXPECT_EQ(Mewo_Music_Manager::instance->BgMusic_.get(), &m);
}

TEST_F(menu_music, ASecondOpenWorldPressDoesNotRestartTheFade) {
    start();
    menu().Open_world();
    frames(40);
    const int clicksBefore = clicks();
    menu().Open_world();
    EXPECT_EQ(clicks(), clicksBefore);
    frames(70);
    EXPECT_EQ(Scenes::activeIndex(), 2);
    EXPECT_FLOAT_EQ(Store::GetFloat("OriginalMusicVolume"), 1.0f);
    EXPECT_FLOAT_EQ(Store::GetFloat("MusicVolume"), 0.5f);
    EXPECT_EQ(logCount(LogLevel::Warning, ""), 0);
}

TEST_F(menu_music, TheMenuVolumeComesBackAfterAVisitToGameplay) {
    start();
    slider().setValue(0.8f);
    menu().Open_world();
    seconds(2);
    ASSERT_EQ(Scenes::activeIndex(), 2);
    EXPECT_FLOAT_EQ(music().volume(), 0.4f);

    Scenes::Load(1);
    frames(3);
    ASSERT_EQ(Scenes::activeIndex(), 1);
    EXPECT_FLOAT_EQ(music().volume(), 0.8f);
    EXPECT_FLOAT_EQ(slider().value(), 0.4f);
    EXPECT_FALSE(menu().leavingMenu());

    // A later change of the slider gives way to the stored menu volume at the next start.
    slider().setValue(0.6f);
    EXPECT_FLOAT_EQ(music().volume(), 0.6f);
    Scenes::Load(1);
    frames(3);
    EXPECT_FLOAT_EQ(slider().value(), 0.6f);
    EXPECT_FLOAT_EQ(music().volume(), 0.8f);
}

TEST_F(menu_music, WithoutAMusicSourceTheSliderIsLeftAloneAndTheGameStillStarts) {
    component("music", "Mewo_Music_Manager").erase("BgMusic_");
    node("bgmusic")["active"] = false;
    node("click")["active"] = false;  // played all the same, but not a candidate for the music
    start();
    EXPECT_EQ(warnings("No AudioSource found for music control!"), 1);
    EXPECT_FALSE(menu().MusicSource);
    slider().setValue(0.3f);
    EXPECT_EQ(Store::KindOf("MusicVolume"), Store::Kind::None);
    menu().UpdateVolume(0.3f);
    EXPECT_EQ(warnings("MusicSource not assigned!"), 1);
    EXPECT_EQ(Store::KindOf("MusicVolume"), Store::Kind::None);

    menu().Open_world();
    EXPECT_TRUE(shown("loading"));
    frames(29);
    EXPECT_EQ(Scenes::activeIndex(), 1);
    frames(3);
    EXPECT_EQ(Scenes::activeIndex(), 2);
    EXPECT_EQ(Store::KindOf("OriginalMusicVolume"), Store::Kind::None);
    EXPECT_EQ(Store::KindOf("MusicVolume"), Store::Kind::None);
}

TEST_F(menu_music, WithoutTheHoldersMusicAnyShownSoundSourceIsTaken) {
    component("music", "Mewo_Music_Manager").erase("BgMusic_");
    node("bgmusic")["active"] = false;
    node("click")["active"] = false;
    node("menu")["children"].push_back(Json::parse(
        R"({"id": "radio", "name": "Radio", "components": [{"type": "AudioSource", "clip": "@menu_tune"}]})"));
    start();
    EXPECT_EQ(warnings("No AudioSource found"), 0);
    EXPECT_EQ(menu().MusicSource.get(), obj("radio").GetComponent<AudioSource>());
    slider().setValue(0.7f);
    EXPECT_FLOAT_EQ(obj("radio").GetComponent<AudioSource>()->volume(), 0.7f);
    // A source of the menu scene is taken along into gameplay.
    menu().Open_world();
    seconds(2);
    ASSERT_EQ(Scenes::activeIndex(), 2);
    GameObject* radio = FindByName("Radio");
    ASSERT_NE(radio, nullptr);
    EXPECT_FLOAT_EQ(radio->GetComponent<AudioSource>()->volume(), 0.35f);
}

}  // namespace
}  // namespace mewo::testing
