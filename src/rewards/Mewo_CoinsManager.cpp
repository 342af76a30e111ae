/*
 * Keeps the balance in the store alone, with no copy here: a grant writes it at once, and the text
 * catches up when the delayed turnoff reads it back.
 */
#include "rewards/Mewo_CoinsManager.h"

#include <algorithm>
#include <limits>
#include <string>

#include "flow/vocabulary.h"
#include "platform/audio/audio.h"
#include "platform/store/store.h"

namespace mewo {

Ref<Mewo_CoinsManager> Mewo_CoinsManager::instance;

void Mewo_CoinsManager::Start() {
    instance = this;
    showBalance();
}

void Mewo_CoinsManager::addupdateUI(int x) {
    const std::int32_t coins = Store::GetInt(keys::Coins, 0);
    const std::int32_t gems = Store::GetInt(keys::gem, 0);
    Store::SetInt(keys::Coins, addCoins(coins, x));
    // The gem grant is the same whatever x is.
    Store::SetInt(keys::gem, addCoins(gems, GemsPerGrant));
    particle->SetActive(true);
    Sound::play("coins");
    Invoke("turnoff", EffectSeconds);
}

void Mewo_CoinsManager::turnoff() {
    // Read afresh, so coins from several grants made during the effect all show.
    showBalance();
    particle->SetActive(false);
}

void Mewo_CoinsManager::showBalance() {
    text->text = std::to_string(Store::GetInt(keys::Coins, 0));
}

MEWO_REGISTER(Mewo_CoinsManager)

}  // namespace mewo
