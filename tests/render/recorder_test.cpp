// Recorded sessions: the script text, and a replay that holds the same actions in the same frames.
#include "platform/render/recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace mewo::platform::render {
namespace {

// A run of n frames is written as n - 0.5 frames of time: with frames of 0.02 s, two frames of
// move_forward become 0.03 and one of jump 0.01. The half frame keeps small clock differences from
// adding or losing a frame on replay.
TEST(Recorder, WritesCommandsBetweenFramesAndHeldActionsAsKeyLines) {
    SessionRecorder r(0.02);
    r.step();
    r.step();
    r.command("click /Canvas/Play");
    r.held(Action::MoveForward);
    r.step();
    r.held(Action::MoveForward);
    r.held(Action::Jump);
    r.step();
    r.step();
    r.command("ad close");
    r.held(Action::LookLeft);  // still held when the session ends
    r.step();
    // The "frames" lines in the text add up to the same six: 2 + 1 + 2 + 1.
    EXPECT_EQ(r.steps(), 6);
    const std::string text = r.script({"a session", "replay it"});
    EXPECT_EQ(text,
              "# a session\n"
              "# replay it\n"
              "frames 2\n"
              "click /Canvas/Play\n"
              "key move_forward 0.03\n"
              "frames 1\n"
              "key jump 0.01\n"
              "frames 2\n"
              "ad close\n"
              "key look_left 0.01\n"
              "frames 1\n");
}

// Replays key lines the way the `key` command does (InputActions::hold), on the headless runner's
// clock (frames of rounded microseconds), and says which actions each frame saw held.
std::vector<std::set<Action>> replay(const std::string& script, double dt, long frames) {
    // Holds are filed under the frame they start in, which is the sum of the "frames" counts read
    // before the key line. Other commands and # lines are passed over.
    std::map<long, std::vector<std::pair<Action, double>>> holds;
    std::istringstream in(script);
    long at = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string cmd;
        words >> cmd;
        if (cmd == "frames") {
            long n;
            words >> n;
            at += n;
        } else if (cmd == "key") {
            std::string name;
            double seconds;
            words >> name >> seconds;
            holds[at].emplace_back(*actionByName(name), seconds);
        }
    }
    InputActions input;
    std::vector<std::set<Action>> seen;
    for (long f = 0; f < frames; ++f) {
        // Holds start before the frame is read and time is taken off in frameEnd, so even a
        // half-frame hold is seen once.
        for (auto& [a, s] : holds[f]) input.hold(a, s);
        std::set<Action> now;
        for (std::size_t i = 0; i < kActionCount; ++i)
            if (input.held(static_cast<Action>(i))) now.insert(static_cast<Action>(i));
        seen.push_back(now);
        // Rounding the frame's two ends, not its length, keeps errors from piling up. At 1/60 s
        // the frames last 16667, 16666 and 16667 microseconds, together exactly 50000.
        const auto before = std::llround(static_cast<double>(f) * dt * 1e6);
        const auto after = std::llround(static_cast<double>(f + 1) * dt * 1e6);
        input.frameEnd(static_cast<double>(after - before) * 1e-6);
    }
    return seen;
}

TEST(Recorder, AReplayHoldsEachActionInExactlyTheRecordedFrames) {
    for (double dt : {1.0 / 60, 1.0 / 30, 0.0123}) {
        SessionRecorder r(dt);
        std::vector<std::set<Action>> live;
        const long frames = 400;
        for (long f = 0; f < frames; ++f) {
            std::set<Action> now;
            // Overlapping runs of every length, short taps included.
            if ((f / 7) % 2 == 0) now.insert(Action::MoveForward);
            if (f % 5 == 0 || f % 5 == 1) now.insert(Action::LookRight);
            if (f % 13 == 3) now.insert(Action::Jump);
            // The longest run, 230 frames from 101 to 330, tests whether the written seconds stay
            // within half a frame over a long hold.
            if (f > 100 && f < 331) now.insert(Action::MoveLeft);
            for (Action a : now) r.held(a);
            live.push_back(now);
            r.step();
        }
        const auto seen = replay(r.script({}), dt, frames);
        ASSERT_EQ(seen.size(), live.size());
        for (long f = 0; f < frames; ++f)
            EXPECT_EQ(seen[static_cast<std::size_t>(f)], live[static_cast<std::size_t>(f)])
                << "dt " << dt << " frame " << f;
    }
}

}  // namespace
}  // namespace mewo::platform::render
