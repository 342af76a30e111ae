// The closing lines of the bundled demo: what the visit did to the quests, the coins it left, and
// how long it took in game time and on the wall clock.
#include "app/demo_summary.h"

#include <fmt/format.h>

#include "flow/vocabulary.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/store/store.h"
#include "quests/Mewo_questmanager.h"

namespace mewo::app {

using namespace mewo::platform;

void printDemoSummary(double wallSeconds) {
    Log::info("[demo] summary");
    if (Mewo_questmanager* q = Mewo_questmanager::Instance.get()) {
        int done = 0;
        for (std::size_t i = 0; i < q->total.size(); ++i) {
            const bool complete = i < q->alreadygiven.size() && q->alreadygiven[i];
            done += complete ? 1 : 0;
            const int count = i < q->start.size() ? q->start[i] : 0;
            Log::info(
                fmt::format("[demo] quest {}: {}/{}{}", i, count, q->total[i], complete ? " complete" : ""));
        }
        Log::info(fmt::format("[demo] quests complete: {} of {}", done, q->total.size()));
    } else {
        Log::info("[demo] quests: the visit ended outside the house");
    }
    Log::info(fmt::format("[demo] coins: {}", Store::GetInt(keys::Coins)));
    Log::info(fmt::format("[demo] time: {:.1f} s of play in {:.2f} s", Time::realtime(), wallSeconds));
}

}  // namespace mewo::app
