#pragma once
// The house's mischief counters and the cat's hunger. Other components report mischief with
// Mewo_questmanager::Instance->dotheprogress(index); the manager counts it, shows the count on
// the quest's text and, the first time a quest reaches its target, shows the coin-attraction
// effect (the scene binds the quest-complete presentation and its payment to that moment).
// Hunger falls by one unit per second of game time; at 0 the food panel comes up.
//
// Quest indices: 0 projectile hits Varo, 1 car wrecked, 2 key collected, 3 thrown object hits
// Varo, 4 thrown object hits a person, 5 projectile hits a person, 6 "rad" picked up,
// 7 bazooka hits Varo, 8 poop caught by a spinning prop.
#include <cstdint>
#include <vector>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace mewo {

using namespace mewo::platform;

struct Mewo_questmanager : Behaviour {
    // Set when the manager's object starts; reports made before that find no manager.
    static Ref<Mewo_questmanager> Instance;

    // ---- quests (indexed by quest index; every list needs an entry for 0..8) --------------------
    Ref<GameObject> coinattraction;
    std::vector<Ref<Text>> texts;
    std::vector<std::int32_t> total;
    std::vector<std::int32_t> start;
    std::vector<bool> alreadygiven{false};
    // The quest that completed last (-1 before any): the quest-complete panel names it.
    int lastCompleted = -1;
    // The on-screen throw button; destroyaftersometime hides it.
    Ref<GameObject> throwbutton;

    // ---- hunger ----------------------------------------------------------------------------------
    // 100 is full; 0 or below is starving. Not clamped below 0.
    float hunger = 100;
    Ref<Image> image;
    Ref<GameObject> foodpanel;

    void Start() override;
    void Update() override;

    void dotheprogress(int x);
    int getLastCompleted() const { return lastCompleted; }
    void off();
    void showinter();

    void feed();
    void offf();
    void failpanel();

    static void describe(Describe<Mewo_questmanager>& d) {
        d.field("coinattraction", &Mewo_questmanager::coinattraction)
            .field("texts", &Mewo_questmanager::texts)
            .field("total", &Mewo_questmanager::total)
            .field("start", &Mewo_questmanager::start)
            .field("alreadygiven", &Mewo_questmanager::alreadygiven)
            .property("lastCompleted", &Mewo_questmanager::getLastCompleted)
            .field("throwbutton", &Mewo_questmanager::throwbutton)
            .field("hunger", &Mewo_questmanager::hunger)
            .field("image", &Mewo_questmanager::image)
            .field("foodpanel", &Mewo_questmanager::foodpanel)
            .method("dotheprogress", &Mewo_questmanager::dotheprogress)
            .method("off", &Mewo_questmanager::off)
            .method("showinter", &Mewo_questmanager::showinter)
            .method("feed", &Mewo_questmanager::feed)
            .method("offf", &Mewo_questmanager::offf)
            .method("failpanel", &Mewo_questmanager::failpanel);
    }
};

}  // namespace mewo
