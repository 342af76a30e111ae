#pragma once
// The player's settings on a panel (the menu's Settings and the pause panel): look sensitivity,
// inverted look, field of view, effects volume, fullscreen or window and its size, vsync, shadows
// and the render scale (the 3D view's share of the window's pixels). Each control shows the stored value when
// the panel is shown and writes (and flushes) its key when the player changes it; the window, the controller
// and the mixer read the keys when they need them. Every reference is optional: a panel carries the controls
// it wants.
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace mewo {

using namespace mewo::platform;

struct settingspanel : Behaviour {
    Ref<Slider> Sensitivity;
    Ref<Text> Sensitivity_Text;
    Ref<Text> Invert_Text;
    Ref<Slider> Field_Of_View;
    Ref<Text> Field_Of_View_Text;
    Ref<Slider> Effects_Volume;
    Ref<Text> Effects_Volume_Text;
    Ref<Text> Fullscreen_Text;
    Ref<Text> Window_Size_Text;
    Ref<Text> VSync_Text;
    Ref<Text> Shadows_Text;
    Ref<Text> Render_Scale_Text;

    void Awake() override;
    void OnEnable() override;

    void ToggleInvertLook();
    void ToggleFullscreen();
    void NextWindowSize();
    void ToggleVSync();
    void ToggleShadows();
    void NextRenderScale();

    static void describe(Describe<settingspanel>& d) {
        d.field("Sensitivity", &settingspanel::Sensitivity)
            .field("Sensitivity_Text", &settingspanel::Sensitivity_Text)
            .field("Invert_Text", &settingspanel::Invert_Text)
            .field("Field_Of_View", &settingspanel::Field_Of_View)
            .field("Field_Of_View_Text", &settingspanel::Field_Of_View_Text)
            .field("Effects_Volume", &settingspanel::Effects_Volume)
            .field("Effects_Volume_Text", &settingspanel::Effects_Volume_Text)
            .field("Fullscreen_Text", &settingspanel::Fullscreen_Text)
            .field("Window_Size_Text", &settingspanel::Window_Size_Text)
            .field("VSync_Text", &settingspanel::VSync_Text)
            .field("Shadows_Text", &settingspanel::Shadows_Text)
            .field("Render_Scale_Text", &settingspanel::Render_Scale_Text)
            .method("ToggleInvertLook", &settingspanel::ToggleInvertLook)
            .method("ToggleFullscreen", &settingspanel::ToggleFullscreen)
            .method("NextWindowSize", &settingspanel::NextWindowSize)
            .method("ToggleVSync", &settingspanel::ToggleVSync)
            .method("ToggleShadows", &settingspanel::ToggleShadows)
            .method("NextRenderScale", &settingspanel::NextRenderScale);
    }

  private:
    // Every control shows what is stored.
    void refresh();
    bool refreshing_ = false;  // moving the sliders to the stored values writes nothing
};

}  // namespace mewo
