#pragma once
// The one manager of the house: dresses the cat and Varo in the appearances chosen in the menu,
// answers the pause, resume, restart and home buttons, holds the objects the defeat view switches,
// and hands out the failure sequence that ends a game.
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/components.h"

namespace mewo {

using namespace mewo::platform;

struct Mewo_Game_Manager : Behaviour {
    static Ref<Mewo_Game_Manager> instance;

    Ref<GameObject> Damage_Panel;
    Ref<GameObject> Fail_Panel;
    Ref<GameObject> Pause_Panel;
    Ref<GameObject> Cat_Paw;
    Ref<GameObject> Full_Cat;
    Ref<GameObject> fps_Camera;
    Ref<GameObject> third_person_Camera;
    Ref<GameObject> Cat_Paw_Mesh;
    Ref<GameObject> Full_Cat_Mesh;
    Ref<GameObject> Loading_Panel;
    Ref<GameObject> Varo_Mesh;
    std::vector<Ref<GameObject>> UI_Buttons;
    std::vector<Asset<Material>> Cat_Paw_Materials;
    std::vector<Asset<Material>> Full_Cat_Materials;
    std::vector<Asset<Material>> Varo_Materials;

    void Awake() override;
    void Start() override;

    void Pause_Button_Func();
    void Resume_Button_Func();
    void Restart_Button_Func();
    void Home_Button_Func();

    // The player's field of view on the first-person camera, once the setting has been made.
    void applyFieldOfView();

    // A new failure sequence, not started: the caller runs it on its own object, so it ends when
    // that object is hidden or destroyed.
    Routine Fail_Func();

    static void describe(Describe<Mewo_Game_Manager>& d) {
        d.field("Damage_Panel", &Mewo_Game_Manager::Damage_Panel)
            .field("Fail_Panel", &Mewo_Game_Manager::Fail_Panel)
            .field("Pause_Panel", &Mewo_Game_Manager::Pause_Panel)
            .field("Cat_Paw", &Mewo_Game_Manager::Cat_Paw)
            .field("Full_Cat", &Mewo_Game_Manager::Full_Cat)
            .field("fps_Camera", &Mewo_Game_Manager::fps_Camera)
            .field("third_person_Camera", &Mewo_Game_Manager::third_person_Camera)
            .field("Cat_Paw_Mesh", &Mewo_Game_Manager::Cat_Paw_Mesh)
            .field("Full_Cat_Mesh", &Mewo_Game_Manager::Full_Cat_Mesh)
            .field("Loading_Panel", &Mewo_Game_Manager::Loading_Panel)
            .field("Varo_Mesh", &Mewo_Game_Manager::Varo_Mesh)
            .field("UI_Buttons", &Mewo_Game_Manager::UI_Buttons)
            .field("Cat_Paw_Materials", &Mewo_Game_Manager::Cat_Paw_Materials)
            .field("Full_Cat_Materials", &Mewo_Game_Manager::Full_Cat_Materials)
            .field("Varo_Materials", &Mewo_Game_Manager::Varo_Materials)
            .method("Pause_Button_Func", &Mewo_Game_Manager::Pause_Button_Func)
            .method("Resume_Button_Func", &Mewo_Game_Manager::Resume_Button_Func)
            .method("Restart_Button_Func", &Mewo_Game_Manager::Restart_Button_Func)
            .method("Home_Button_Func", &Mewo_Game_Manager::Home_Button_Func);
    }

  private:
    // The sequence itself holds the manager weakly: it may outlive it on a caller's object.
    static Routine Fail_Func(Ref<Mewo_Game_Manager> self);
    // Gives the renderer on `mesh` entry `index` of `list` (entry 0 when there is no such entry).
    void dress(const Ref<GameObject>& mesh, const std::vector<Asset<Material>>& list, const char* listName,
               const char* key, int index);
};

// Starts the gameplay manager's failure sequence on its own object each time that object is shown
// (on the damage panel, Varo's swat ends the game this way).
struct Onebale_Script : Behaviour {
    void OnEnable() override;
};

}  // namespace mewo
