/*
 * Logs commands and held actions against a step counter and writes them out as a replayable
 * script. command and held describe the coming step, and step then closes it, so they must be
 * called first. script works on a copy of the runs and changes nothing, so recording can continue
 * afterwards.
 */
#include "platform/render/recorder.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

namespace mewo::platform::render {

void SessionRecorder::command(const std::string& line) {
    events_.push_back({steps_, line});
}

void SessionRecorder::held(Action action) {
    heldNow_[static_cast<std::size_t>(action)] = true;
}

void SessionRecorder::step() {
    for (std::size_t i = 0; i < kActionCount; ++i) {
        // The start is stored plus one because 0 means not held. An action held in steps 2 and 3
        // stores 3, and the first step without it records the run [2, 4).
        if (heldNow_[i] && open_[i] == 0) open_[i] = steps_ + 1;
        if (!heldNow_[i] && open_[i] != 0) {
            runs_.push_back({static_cast<Action>(i), open_[i] - 1, steps_});
            open_[i] = 0;
        }
        heldNow_[i] = false;
    }
    ++steps_;
}

std::string SessionRecorder::script(const std::vector<std::string>& header) const {
    // Runs still open at the end last until the end.
    std::vector<Run> runs = runs_;
    for (std::size_t i = 0; i < kActionCount; ++i)
        if (open_[i] != 0) runs.push_back({static_cast<Action>(i), open_[i] - 1, steps_});

    std::map<long, std::vector<std::string>> at;
    for (const Event& e : events_) at[e.step].push_back(e.line);
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return a.from != b.from ? a.from < b.from : a.action < b.action;
    });
    for (const Run& r : runs) {
        // Half a frame short of the run: held in exactly its frames, whatever the clock's rounding.
        const double seconds = (static_cast<double>(r.to - r.from) - 0.5) * dt_;
        at[r.from].push_back(fmt::format("key {} {:.6g}", actionName(r.action), seconds));
    }

    std::string out;
    for (const auto& h : header) out += "# " + h + "\n";
    long done = 0;
    // With entries at steps 0 and 5 and 8 steps in all, this writes the first lines, "frames 5",
    // the second lines, then "frames 3".
    for (const auto& [step, lines] : at) {
        if (step > done) out += fmt::format("frames {}\n", step - done);
        done = std::max(done, step);
        for (const auto& l : lines) out += l + "\n";
    }
    if (steps_ > done) out += fmt::format("frames {}\n", steps_ - done);
    return out;
}

}  // namespace mewo::platform::render
