// Running a script: its lines between frames, the frames its waits take, and what it reports.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/script.h"
#include "app/script_internal.h"
#include "platform/core/engine_internal.h"

namespace mewo::app {

using namespace mewo::platform;

ScriptPlayer::ScriptPlayer(App& app, Script script) : app_(app), script_(std::move(script)) {
    logStart_ = Log::lines().size();
    viewpoint = []() -> std::optional<Vector3> {
        if (GameObject* cam = FindWithTag("MainCamera")) return cam->transform().position();
        if (GameObject* p = FindWithTag("Player")) return p->transform().position();
        return std::nullopt;
    };
}

void ScriptPlayer::advance(long frames) {
    for (long i = 0; i < frames && !quit_; ++i) {
        app_.step();
        if (afterStep) afterStep();
        if (app_.quitRequested()) quit_ = true;
    }
}

bool ScriptPlayer::fail(const ScriptLine& line, const std::string& message) {
    failed_ = true;
    Log::error(fmt::format("script {}:{}: {}", script_.label, line.number, message));
    return false;
}

void ScriptPlayer::say(const std::string& text) {
    Log::info("[script] " + text);
}

void ScriptPlayer::mark() {
    logStart_ = Log::lines().size();
}

long ScriptPlayer::framesOf(const ScriptLine& l) const {
    if (l.command == "frames") return static_cast<long>(*parseInteger(l.args[0], 0, kMaxScriptFrames));
    return std::lround(*parseNumber(l.args[0], 0, kMaxScriptSeconds) / app_.dt());
}

int ScriptPlayer::run(double limitSeconds) {
    const long limitFrames = limitSeconds >= 0 ? std::lround(limitSeconds / app_.dt()) : -1;
    long ran = 0;
    const auto& lines = script_.lines;
    auto takesTime = [](const ScriptLine& l) { return l.command == "wait" || l.command == "frames"; };
    std::size_t next = 0;
    bool cut = false;  // the line at `next` took frames the time limit did not have
    int quitAt = 0;    // the line during which the game quit
    for (; next < lines.size() && !quitAt; ++next) {
        const ScriptLine& l = lines[next];
        if (takesTime(l)) {
            long n = framesOf(l);
            if (limitFrames >= 0 && n > limitFrames - ran) {
                n = limitFrames - ran;
                cut = true;
            }
            advance(n);
            ran += n;
            // A wait that the game's quitting ended has done what it was for.
            if (cut && !quit_) break;
        } else {
            findCommand(l.command)->run(*this, l);
        }
        // What the line logged reaches a pipe or a file as the script plays, not at exit.
        std::fflush(stdout);
        if (quit_ || app_.quitRequested()) quitAt = l.number;
    }
    // Once the game has quit, waits have nothing left to wait for; any other line is a failure.
    if (quitAt)
        while (next < lines.size() && takesTime(lines[next])) ++next;
    if (next < lines.size()) {
        const std::size_t left = lines.size() - next - 1;
        const std::string after =
            left ? fmt::format(" (the {} line{} after it did not run)", left, left == 1 ? "" : "s") : "";
        if (quitAt)
            fail(lines[next], fmt::format("not run: the game quit at line {}{}", quitAt, after));
        else
            fail(lines[next],
                 fmt::format("cut short: --seconds {} ended the run here{}", limitSeconds, after));
    }
    if (limitFrames >= 0 && !quit_ && !app_.quitRequested()) advance(limitFrames - ran);
    return failed_ ? 1 : 0;
}

}  // namespace mewo::app
