#pragma once
// The in-play coin balance and the way gameplay pays coins: a grant adds to the stored balance and
// 2 to the gem count at once, shows the coin effect, and refreshes the text 3 s of game time later.
// Grants become durable at the store's next flush (Home flushes).
#include <cstdint>

#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace mewo {

using namespace mewo::platform;

struct Mewo_CoinsManager : Behaviour {
    static constexpr std::int32_t GemsPerGrant = 2;
    static constexpr float EffectSeconds = 3;

    // Set when the object starts; the latest one wins.
    static Ref<Mewo_CoinsManager> instance;

    Ref<Text> text;
    Ref<GameObject> particle;

    void Start() override;
    void addupdateUI(int x);
    void turnoff();

    static void describe(Describe<Mewo_CoinsManager>& d) {
        d.field("text", &Mewo_CoinsManager::text)
            .field("particle", &Mewo_CoinsManager::particle)
            .method("addupdateUI", &Mewo_CoinsManager::addupdateUI)
            .method("turnoff", &Mewo_CoinsManager::turnoff);
    }

  private:
    void showBalance();
};

}  // namespace mewo
