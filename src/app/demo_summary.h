#pragma once

namespace mewo::app {

// Writes the demo's closing summary to the engine log: every quest's count, the coins, the time.
void printDemoSummary(double wallSeconds);

}  // namespace mewo::app
