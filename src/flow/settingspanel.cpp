/*
 * Ties the settings panel's controls to the stored settings. Sliders write through listeners added
 * in Awake(), buttons through the Toggle and Next methods, and each change ends in refresh(),
 * which reads the store again and redraws the controls. The store is thus the single source of
 * what is shown, and refreshing_ keeps that redraw from being taken for player input.
 */
#include "flow/settingspanel.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "flow/Mewo_Game_Manager.h"
#include "flow/Mewo_Music_Manager.h"
#include "platform/audio/audio.h"
#include "platform/ui/settings.h"

namespace mewo {

namespace {

// The window sizes the size button steps through.
constexpr std::pair<int, int> kWindowSizes[] = {{1280, 720}, {1600, 900}, {1920, 1080}, {1024, 576}};
// The render scales the render scale button steps through, from the sharpest down.
constexpr float kRenderScales[] = {1.0f, 0.75f, 0.5f};

void show(const Ref<Text>& t, const std::string& s) {
    if (t) t->text = s;
}

std::string onOff(bool on) {
    return on ? "On" : "Off";
}

// Any stored value other than 1 counts as off, so it turns to 1.
void toggle(const settings::IntSetting& s) {
    playClick();
    settings::write(s, settings::read(s) == 1 ? 0 : 1);
}

}  // namespace

// The listeners are added here and not in OnEnable(), which runs at each showing and would add
// them again.
void settingspanel::Awake() {
    auto listen = [this](const Ref<Slider>& slider, const settings::FloatSetting& s) {
        if (!slider) return;
        // `s` can be captured by reference because it names a namespace-level setting, not a
        // local.
        slider->AddListener([this, &s](float v) {
            if (refreshing_) return;
            settings::write(s, std::clamp(v, s.min, s.max));
            // Settings are told apart by address. These two need a push to take effect at once:
            // the volume goes to the mixer, and the field of view to the game manager where the
            // scene has one.
            if (&s == &settings::kEffectsVolume) Sound::setEffectsVolume(settings::read(s));
            if (&s == &settings::kFieldOfView && Mewo_Game_Manager::instance)
                Mewo_Game_Manager::instance->applyFieldOfView();
            refresh();
        });
    };
    listen(Sensitivity, settings::kMouseSensitivity);
    listen(Field_Of_View, settings::kFieldOfView);
    listen(Effects_Volume, settings::kEffectsVolume);
}

void settingspanel::OnEnable() {
    refresh();
}

void settingspanel::refresh() {
    // setValue() may call the listeners from Awake(). Without the flag they would write the value
    // back and call refresh() again from inside itself.
    refreshing_ = true;
    const float sensitivity = settings::read(settings::kMouseSensitivity);
    const float fov = settings::read(settings::kFieldOfView);
    const float effects = settings::read(settings::kEffectsVolume);
    if (Sensitivity) Sensitivity->setValue(sensitivity);
    if (Field_Of_View) Field_Of_View->setValue(fov);
    if (Effects_Volume) Effects_Volume->setValue(effects);
    refreshing_ = false;
    show(Sensitivity_Text, fmt::format("Look sensitivity: {:.1f}x", sensitivity));
    show(Invert_Text, "Invert look: " + onOff(settings::read(settings::kInvertLook) == 1));
    // Rounded, not cut off: 59.6 shows as 60. The two escaped bytes are the degree sign in UTF-8.
    show(Field_Of_View_Text, fmt::format("Field of view: {}\xc2\xb0", static_cast<int>(std::lround(fov))));
    show(Effects_Volume_Text,
         fmt::format("Effects volume: {}%", static_cast<int>(std::lround(effects * 100))));
    const bool fullscreen = settings::read(settings::kFullscreen) == 1;
    show(Fullscreen_Text, fullscreen ? "Display: Fullscreen" : "Display: Window");
    // Both must be above zero to count as a chosen size.
    const int w = settings::read(settings::kWindowWidth), h = settings::read(settings::kWindowHeight);
    show(Window_Size_Text,
         w > 0 && h > 0 ? fmt::format("Window size: {} x {}", w, h) : "Window size: as started");
    show(VSync_Text, "Vsync: " + onOff(settings::read(settings::kVSync) == 1));
    show(Shadows_Text, "Shadows: " + onOff(settings::read(settings::kShadows) == 1));
    show(Render_Scale_Text,
         fmt::format("Render scale: {}%",
                     static_cast<int>(std::lround(settings::read(settings::kResolutionScale) * 100))));
}

void settingspanel::ToggleInvertLook() {
    toggle(settings::kInvertLook);
    refresh();
}

void settingspanel::ToggleFullscreen() {
    toggle(settings::kFullscreen);
    refresh();
}

void settingspanel::ToggleVSync() {
    toggle(settings::kVSync);
    refresh();
}

void settingspanel::ToggleShadows() {
    toggle(settings::kShadows);
    refresh();
}

void settingspanel::NextWindowSize() {
    playClick();
    const int w = settings::read(settings::kWindowWidth), h = settings::read(settings::kWindowHeight);
    // A size outside the table, or none stored, leaves 0 and so picks 1280 x 720. From 1920 x 1080
    // (index 2) the step goes to 1024 x 576, and from there the modulo leads back to index 0.
    std::size_t next = 0;
    for (std::size_t i = 0; i < std::size(kWindowSizes); ++i)
        if (kWindowSizes[i] == std::pair{w, h}) next = (i + 1) % std::size(kWindowSizes);
    settings::write(settings::kWindowWidth, kWindowSizes[next].first);
    settings::write(settings::kWindowHeight, kWindowSizes[next].second);
    refresh();
}

void settingspanel::NextRenderScale() {
    playClick();
    // The next choice below the stored scale (one stored between two choices goes to the lower),
    // and from the lowest back to the sharpest.
    const float now = settings::read(settings::kResolutionScale);
    // The loop takes the first scale below the stored one, so the table must stay in descending
    // order. 0.8 goes to 0.75, 0.75 to 0.5, and 0.5 finds none and keeps 1.0. The small margin
    // stops a stored 0.75 that reads back a hair higher from choosing 0.75 again.
    float next = kRenderScales[0];
    for (float s : kRenderScales)
        if (s < now - 1e-4f) {
            next = s;
            break;
        }
    settings::write(settings::kResolutionScale, next);
    refresh();
}

MEWO_REGISTER(settingspanel)

}  // namespace mewo
