#pragma once
// Records a windowed session as a headless script: what the player did between frames (button
// clicks, slider moves, ad controls, going to the background and back) and which input actions
// were held in each frame, replayed with `frames N`, `click`, `slide`, `ad`, `background`,
// `foreground` and `key ACTION SECONDS` lines. While recording, the window feeds every device
// input through held actions a frame at a time, so the replay sees exactly what the game saw.
#include <array>
#include <string>
#include <vector>

#include "platform/ui/input.h"

namespace mewo::platform::render {

class SessionRecorder {
  public:
    explicit SessionRecorder(double dt) : dt_(dt) {}

    // Something done before the next frame, as a script line ("click /Canvas/Play").
    void command(const std::string& line);
    // `action` is held during the next frame.
    void held(Action action);
    // One step of the game's clock passed (a frame, or idle time in the background).
    void step();
    long steps() const { return steps_; }

    // The whole script: `header` lines as comments, then the session.
    std::string script(const std::vector<std::string>& header) const;

  private:
    struct Event {
        long step;
        std::string line;
    };
    struct Run {
        Action action;
        long from, to;  // steps [from, to)
    };
    double dt_;
    long steps_ = 0;
    std::vector<Event> events_;
    std::vector<Run> runs_;
    std::array<long, kActionCount> open_{};  // start of the current run + 1, 0 when not held
    std::array<bool, kActionCount> heldNow_{};
};

}  // namespace mewo::platform::render
