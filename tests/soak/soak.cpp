// The soak: hours of headless play from scene 0, through the menu into the house and around, with
// random inputs, network flaps and ad faults. It finds what to press by itself (every shown,
// interactable button and slider), so it keeps working as the scenes grow.
//
// Checks, failing the run (exit 1) when broken:
//   - no crash (the process survives; a sanitizer build reports what it finds);
//   - no error line outside the allow-list below;
//   - the time scale never stays away from 1 longer than the bound: the pause menu (0.1) and the
//     quest panels (0.001) must give it back when closed, so after kAwayBeforeRecovery seconds the
//     driver tries every shown button in turn, and only a scale still away after that is stuck;
//   - resident memory flat apart from puddles and thrown poop (they are kept by design; each is
//     allowed kBytesPerLitter on top of kSlackBytes).
#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/script.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/core/engine_internal.h"
#include "platform/core/log.h"
#include "platform/device/device.h"
#include "platform/ui/ui.h"

using namespace mewo;
using namespace mewo::platform;

namespace {

// Drives the game with weighted random actions and judges the run at its end. main() fills the
// options and seeds the driver, then Soak::run() loops: an action when one is due, one step(),
// check() to time how long the time scale has been away from 1, recover() to look for a way out,
// and scanLog() and sample() at their own intervals. These leave counters, error lines and memory
// samples in Soak, which report() and memoryFlat() turn into the exit status. The loop's intervals
// are measured in play(), which carries on over restarts.
constexpr double kAwayBeforeRecovery = 60;   // s of play with the time scale away from 1
constexpr double kRecoveryClickEvery = 0.5;  // s between the recovery's clicks
constexpr double kSlackBytes = 8.0 * 1024 * 1024;
constexpr double kBytesPerLitter = 16.0 * 1024;

// Error lines the random play provokes on purpose, each with why it is expected.
struct Allowed {
    // Matched with regex_search, so only the ^ and $ in the pattern itself anchor it: a pattern
    // without $ accepts whatever text follows, such as the reason after "with error : ".
    std::regex pattern;
    // Also the key under which scanLog() tallies the line, so patterns sharing one text would
    // share one count in the report.
    const char* why;
};
// The list is static so that the expressions are compiled once, not on each scan. scanLog() stops
// at the first pattern that matches, so a line is counted under one reason even if two would fit.
const std::vector<Allowed>& allowList() {
    static const std::vector<Allowed> list = {
        {std::regex("^SDK_Intialized( \\+ Second)?$"),
         "the ad manager's own progress lines on SDK start-up, written at error level by design"},
        {std::regex("^Load All Ads$"),
         "the ad manager's progress line when it loads every format (error level)"},
        {std::regex("^AdMob SDK not initialized yet, delaying LoadAllAds$"),
         "the ad manager asked to load before the SDK is up (network flaps delay it)"},
        {std::regex("^No internet, cannot load ads now$"),
         "ads asked for while the soak has the network off"},
        {std::regex(
             "^(App open|Rewarded interstitial|Rewarded Video) ad failed to (load an ad|open full screen "
             "content) with error : "),
         "the ad faults the soak injects: no fill, failed show, offline load"},
        {std::regex(
             "^Unexpected error: (App open ad|Rewarded interstitial) load event fired with +null ad and null "
             "error\\.$"),
         "the ad manager's line for a load outcome without ad or error"},
        {std::regex("^(Network unreachable\\.|No fill\\.|The consent form has already been shown\\.)$"),
         "consent update or form errors the ad manager logs as the SDK gives them (offline, no form)"},
    };
    return list;
}

// One reading of the run's state, stamped with play(). memoryFlat() picks its time windows from
// these stamps and finds the first house load by scene 2.
struct Sample {
    double play = 0;
    long rss = 0;
    long litter = 0;
    long objects = 0;
    int scene = -1;
};

// Reads the second field of /proc/self/statm, which counts resident pages, hence the
// multiplication by the page size. If the file cannot be read the result is 0, which memoryFlat()
// takes as no reading when the late samples show nothing else.
long residentBytes() {
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Builds the path from the object up to its root, putting each parent in front: Close under Panel
// gives /Panel/Close. Siblings of the same name get the same path, so they share one entry in
// clicked.
std::string pathOf(GameObject& o) {
    std::string p = o.name;
    for (Transform* t = o.transform().parent(); t; t = t->parent()) p = t->gameObject().name + "/" + p;
    return "/" + p;
}

struct Soak {
    app::Options options;
    double playSeconds = 120;
    std::mt19937_64 rng;
    std::unique_ptr<app::App> game;

    // statistics
    long frames = 0, clicks = 0, slides = 0, commands = 0, flaps = 0, adChanges = 0, backgrounds = 0,
         restarts = 0, recoveries = 0, logLines = 0, warnings = 0, clockJumps = 0;
    std::map<std::string, long> clicked;  // button path -> presses
    std::map<int, double> sceneSeconds;   // play per active scene
    std::map<std::string, long> allowedErrors;
    std::vector<std::string> unexpected;
    std::vector<Sample> samples;
    // Seconds of foreground play since the time scale was last seen at 1. check() keeps it and
    // recover() acts on it; maxAway holds the longest stretch for the report.
    double away = 0, maxAway = 0;
    float awayScale = 1;
    double nextRecoveryClick = 0;
    // Runs on from one recovery to the next and is reduced modulo the number of buttons shown at
    // that moment, so it stays in range when a click changes the set.
    std::size_t recoveryIndex = 0;
    bool failedStuck = false;
    std::string stuckReport;
    std::vector<std::string> scriptActions;  // script commands this build knows, as lines

    // Play time over the whole run: the present session's engine clock plus what earlier sessions
    // had reached. After a quit at 40 s, 12 s into the next session reads 52 s, given that the
    // engine clock counts from zero again.
    double play() const { return static_cast<double>(Engine::get().realUs()) * 1e-6 + restartedAt; }
    double restartedAt = 0;

    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
    // n must not be 0, as it is the divisor; the callers return early on an empty list or pass a
    // fixed table.
    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng() % n); }

    void start() {
        game = std::make_unique<app::App>(options);
        game->start();
    }

    // Quitting ends a phone session: the player starts the game again on the same store.
    void restart() {
        // Taken before the shutdown, while the engine clock still belongs to the session that is
        // ending. play() already includes the earlier offset, so this is an assignment and not an
        // addition.
        restartedAt = play();
        // Must come before start(): there the new App is constructed before the assignment to game
        // destroys the old one, so the old session has to be shut down by then.
        game->shutdown();
        Device::resetQuit();
        ++restarts;
        start();
    }

    // Background frames count towards frames and play(), but not towards sceneSeconds. A quit is
    // handled after the frame is complete, so the restart does not happen in the middle of a game
    // step.
    void step() {
        game->step();
        ++frames;
        if (!game->inBackground()) sceneSeconds[Engine::get().activeSceneIndex()] += options.dt;
        if (game->quitRequested()) restart();
    }

    // Collects raw pointers that are good only for the present state of the scene. Fetch a new
    // list for each click and do not keep one over a step, as a click or a frame may change what
    // exists.
    std::vector<Button*> shownButtons() {
        std::vector<Button*> out;
        Engine::get().visit(
            [&](GameObject& o) {
                if (auto* b = o.GetComponent<Button>(); b && b->canBePressed()) out.push_back(b);
                return false;
            },
            false);
        return out;
    }

    void click(Button& b) {
        ++clicks;
        // Recorded before Click(), whose handlers may change the hierarchy or the button itself.
        ++clicked[pathOf(b.gameObject())];
        b.Click();
    }

    // Buttons never pressed yet are five times as likely: the run explores.
    void clickRandom() {
        auto buttons = shownButtons();
        if (buttons.empty()) return;
        std::vector<double> w;
        // Weights go by path, not by object, so a button stays known after its scene is loaded
        // again. With one new button beside five known ones the weights are 5 against 5, and the
        // new one is picked half the time.
        for (Button* b : buttons) w.push_back(clicked.count(pathOf(b->gameObject())) ? 1.0 : 5.0);
        std::discrete_distribution<std::size_t> d(w.begin(), w.end());
        click(*buttons[d(rng)]);
    }

    void slideRandom() {
        std::vector<Slider*> sliders;
        Engine::get().visit(
            [&](GameObject& o) {
                if (auto* s = o.GetComponent<Slider>(); s && s->interactable && s->isActiveAndEnabled())
                    sliders.push_back(s);
                return false;
            },
            false);
        if (sliders.empty()) return;
        Slider* s = sliders[pick(sliders.size())];
        ++slides;
        s->setValue(static_cast<float>(uniform(s->minValue, s->maxValue)));
    }

    // Script commands run as the script player runs them (`key`, `teleport`... once they exist).
    void scriptAction() {
        if (scriptActions.empty()) return;
        std::string line = scriptActions[pick(scriptActions.size())];
        // findScriptActions() stores key lines without a duration; a random hold of 0.1 to 2 s is
        // added here, giving for instance "key jump 0.750000".
        if (line.starts_with("key ")) line += " " + std::to_string(uniform(0.1, 2.0));
        std::string error;
        auto s = app::Script::parse(line + "\n", "soak", &error);
        if (!s) return;
        ++commands;
        app::ScriptPlayer player(*game, std::move(*s));
        // The player steps the game itself, past step(), recover() and the main loop. The hook
        // therefore counts the frames and calls check(), or the time scale would go unwatched
        // while a key is held; sceneSeconds does not include these frames.
        player.afterStep = [this] {
            ++frames;
            check();
        };
        player.run(-1);
    }

    // Asks the parser about each line with a sample duration and keeps those it accepts. It only
    // parses and runs nothing, so run() can call it before the game is started.
    void findScriptActions() {
        for (const char* action :
             {"move_forward", "move_back", "move_left", "move_right", "jump", "crouch"}) {
            std::string line = std::string("key ") + action;
            std::string error;
            if (app::Script::parse(line + " 0.5\n", "probe", &error)) scriptActions.push_back(line);
        }
    }

    void networkFlap() {
        ++flaps;
        // Holds the state to switch to, not the present one: true when the network is reachable
        // now, so each call flips it.
        const bool offline = Device::reachability() != Reachability::NotReachable;
        Device::setReachabilityOverride(offline ? Reachability::NotReachable : Reachability::ViaLocalNetwork);
    }

    void adFault() {
        static const char* const profiles[] = {
            "fill=0",        "fill=1",       "fill=0.5",     "show_fail=1",      "show_fail=0",
            "show_fail=0.5", "viewer=close", "viewer=click", "viewer=watch",     "latency=4",
            "latency=0.5",   "length=1",     "length=30",    "consent=required", "consent=not_required",
        };
        ++adChanges;
        if (auto why = AdNetwork::get().applyProfile(profiles[pick(std::size(profiles))])) {
            // A refused profile goes into the same list as unexpected log errors, so a wrong entry
            // in the table above fails the run instead of quietly testing nothing.
            unexpected.push_back("[soak] ad profile refused: " + *why);
        }
    }

    // After every frame: the time scale, the log.
    void check() {
        const float scale = Engine::get().timeScale();
        const double dt = options.dt;
        // In the background the count is frozen, neither growing nor starting over, so a trip away
        // during a pause does not hide or lengthen it. A scale of exactly 1 clears it in either
        // case.
        if (game->inBackground() || scale == 1.0f) {
            if (scale == 1.0f) away = 0;
            return;
        }
        away += dt;
        awayScale = scale;
        maxAway = std::max(maxAway, away);
    }

    // Away too long: press every shown button in turn (the way out is one of them).
    void recover() {
        if (away < kAwayBeforeRecovery || play() < nextRecoveryClick) return;
        auto buttons = shownButtons();
        // Time for three rounds of clicks over the buttons shown now, plus 30 s to spare. With 10
        // buttons that is 60 + 0.5 * 3 * 10 + 30 = 105 s.
        const double bound =
            kAwayBeforeRecovery + kRecoveryClickEvery * 3 * static_cast<double>(buttons.size()) + 30;
        // Reported once per run, with the buttons shown at that moment. The clicking goes on
        // afterwards, so the rest of the run may still get out and be tested, but failedStuck
        // keeps the verdict.
        if (away > bound && !failedStuck) {
            failedStuck = true;
            stuckReport = fmt::format(
                "time scale stuck at {} for {:.1f} s of play (bound {:.1f} s); shown buttons:", awayScale,
                away, bound);
            for (Button* b : buttons) stuckReport += " " + pathOf(b->gameObject());
        }
        if (buttons.empty()) return;
        // True only within the first half second past the threshold, so a recovery is counted at
        // its first click and not at the later ones, which come at least 0.5 s apart.
        if (away - kAwayBeforeRecovery < kRecoveryClickEvery) ++recoveries;
        nextRecoveryClick = play() + kRecoveryClickEvery;
        click(*buttons[recoveryIndex++ % buttons.size()]);
    }

    void scanLog() {
        for (const LogLine& l : Log::lines()) {
            ++logLines;
            if (l.level == LogLevel::Warning) ++warnings;
            if (l.level != LogLevel::Error) continue;
            bool allowed = false;
            for (const Allowed& a : allowList()) {
                if (std::regex_search(l.text, a.pattern)) {
                    ++allowedErrors[a.why];
                    allowed = true;
                    break;
                }
            }
            // Capped at 50 so that an error repeated each frame does not fill memory and the
            // report. Lines past the cap are dropped, but the run has failed by then anyway.
            if (!allowed && unexpected.size() < 50)
                unexpected.push_back(fmt::format("at {:.1f} s: {}", play(), l.text));
        }
        // The game keeps its log in memory: cleared here, once read, so that it does not count as
        // the game's memory growth (its rate is in the report).
        Log::clear();
    }

    // Counts by exact object name. Renaming either object would take it out of the count, and its
    // memory would then be charged against the fixed slack in memoryFlat().
    long litter() {
        long n = 0, all = 0;
        Engine::get().visit(
            [&](GameObject& o) {
                ++all;
                if (o.name == "Puddle" || o.name == "Poop") ++n;
                return false;
            },
            true);
        return n;
    }

    void sample() {
        Sample s;
        s.play = play();
        s.rss = residentBytes();
        s.litter = litter();
        s.objects = static_cast<long>(Engine::get().objectCount());
        s.scene = Engine::get().activeSceneIndex();
        samples.push_back(s);
    }

    int run() {
        findScriptActions();
        start();
        double nextAction = 0, nextSample = 0, nextScan = 0, backgroundUntil = -1;
        // About 120 samples over a long run and never more than one a second by this interval:
        // 3600 s gives one each 30 s, the default 120 s one each second.
        const double sampleEvery = std::max(1.0, playSeconds / 120);
        while (play() < playSeconds) {
            if (play() >= nextAction && !game->inBackground()) {
                // The bounds are cumulative, so the shares are 58 clicks, 12 slider moves, 10
                // script commands, 8 network flaps, 8 ad faults, 2 trips to the background and 2
                // clock jumps in 100. Changing one bound also changes the share of the next
                // branch.
                const unsigned roll = rng() % 100;
                if (roll < 58)
                    clickRandom();
                else if (roll < 70)
                    slideRandom();
                else if (roll < 80)
                    scriptAction();
                else if (roll < 88)
                    networkFlap();
                else if (roll < 96)
                    adFault();
                else if (roll < 98) {
                    ++backgrounds;
                    Engine::get().service<AppLifecycle>().sendToBackground();
                    backgroundUntil = play() + uniform(0.5, 10);
                } else {
                    ++clockJumps;
                    Device::shiftClock(std::chrono::hours(24));
                }
                // Computed after the action, since a script command moves play() on by itself; the
                // pause of 0.05 to 1.5 s starts from its end.
                nextAction = play() + uniform(0.05, 1.5);
            }
            // A negative value means no return is due. This is checked outside the action block
            // because no actions are drawn while the game is in the background.
            if (backgroundUntil >= 0 && play() >= backgroundUntil) {
                backgroundUntil = -1;
                Engine::get().service<AppLifecycle>().bringToForeground();
            }
            step();
            check();
            recover();
            if (play() >= nextScan) {
                scanLog();
                nextScan = play() + 1;
            }
            if (play() >= nextSample) {
                sample();
                nextSample = play() + sampleEvery;
            }
        }
        // Reads what was logged since the last scan, and the sample after it lands at or past
        // playSeconds, so the last third has at least one reading.
        scanLog();
        sample();
        return report();
    }

    int report() {
        bool ok = true;
        std::printf("[soak] %.0f s of play (%.2f h) in %ld frames at dt %g, seed %llu\n", playSeconds,
                    playSeconds / 3600, frames, options.dt,
                    static_cast<unsigned long long>(options.seed.value_or(0)));
        std::printf(
            "[soak] %ld clicks on %zu distinct buttons, %ld slider moves, %ld script commands, %ld network "
            "flaps, %ld ad profile changes, %ld trips to the background, %ld clock jumps, %ld restarts after "
            "quit\n",
            clicks, clicked.size(), slides, commands, flaps, adChanges, backgrounds, clockJumps, restarts);
        std::string sc;
        for (const auto& [scene, secs] : sceneSeconds) sc += fmt::format(" scene {} {:.0f} s,", scene, secs);
        if (!sc.empty()) sc.pop_back();
        std::printf("[soak] play in the foreground per scene:%s\n", sc.c_str());
        // step() adds an entry only for a scene that was active in a foreground frame, so a
        // missing key means the house was not seen there.
        if (!sceneSeconds.count(2)) {
            std::printf("[soak] FAILED: the run never reached the house (scene 2)\n");
            ok = false;
        }
        std::printf("[soak] log: %ld lines (%.1f per minute of play), %ld warnings\n", logLines,
                    logLines / (playSeconds / 60), warnings);
        for (const auto& [why, n] : allowedErrors)
            std::printf("[soak] allowed error lines: %ld x %s\n", n, why.c_str());
        std::printf("[soak] time scale: longest away from 1: %.1f s of play; recoveries needed: %ld\n",
                    maxAway, recoveries);
        if (failedStuck) {
            std::printf("[soak] FAILED: %s\n", stuckReport.c_str());
            ok = false;
        }
        if (!unexpected.empty()) {
            ok = false;
            std::printf("[soak] FAILED: unexpected error lines:\n");
            for (const auto& l : unexpected) std::printf("  %s\n", l.c_str());
        }
        // memoryFlat() stands first so that it runs and prints its figures even when an earlier
        // check has already failed.
        ok = memoryFlat() && ok;
        std::printf("[soak] %s\n", ok ? "passed" : "FAILED");
        return ok ? 0 : 1;
    }

    // Peak resident memory of the last third of the run against that of the first third, both
    // counted from a warm-up after the house (the largest scene) was first loaded, allowing for the
    // litter added in between.
    bool memoryFlat() {
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer keeps freed memory in quarantine: resident size says nothing here.
        std::printf("[soak] memory: not judged under AddressSanitizer (its quarantine holds freed memory)\n");
        return true;
#endif
        double house = -1;
        for (const Sample& s : samples)
            if (s.scene == 2) {
                house = s.play;
                break;
            }
        if (house < 0) return false;
        // The warm-up is a tenth of the remaining run, at most 60 s. In a 120 s run with the house
        // first sampled at 20 s it is 10 s, so counting starts at 30 s, each third is 30 s long,
        // and the windows are 30 to 60 s and from 90 s on.
        const double from = house + std::min(60.0, (playSeconds - house) / 10);
        const double third = (playSeconds - from) / 3;
        const double warm = from;
        long firstPeak = 0, lastPeak = 0, firstLitter = -1, lastLitter = 0;
        for (const Sample& s : samples) {
            if (s.play >= warm && s.play < warm + third) {
                firstPeak = std::max(firstPeak, s.rss);
                // The lowest early count is set against the highest late one, which gives the
                // widest litter allowance the samples support.
                if (firstLitter < 0 || s.litter < firstLitter) firstLitter = s.litter;
            }
            if (s.play >= playSeconds - third) {
                lastPeak = std::max(lastPeak, s.rss);
                lastLitter = std::max(lastLitter, s.litter);
            }
        }
        if (firstLitter < 0 || lastPeak == 0) {
            std::printf("[soak] memory: not judged, the run is too short after the house was loaded\n");
            return true;
        }
        // 512 more pieces allow 8 MB + 512 * 16 KB = 16 MB. Less litter late than early, as after
        // a scene reload, counts as 0, so the allowance does not fall below the slack.
        const double allowed =
            kSlackBytes + kBytesPerLitter * static_cast<double>(std::max(0L, lastLitter - firstLitter));
        const double grew = static_cast<double>(lastPeak - firstPeak);
        const long maxLitter = std::max_element(samples.begin(), samples.end(), [](auto& a, auto& b) {
                                   return a.litter < b.litter;
                               })->litter;
        std::printf(
            "[soak] memory: resident peak %.1f MB early, %.1f MB late (grew %.1f MB, allowed %.1f MB); "
            "puddles and poop: %ld early, %ld late, at most %ld\n",
            firstPeak / 1048576.0, lastPeak / 1048576.0, grew / 1048576.0, allowed / 1048576.0, firstLitter,
            lastLitter, maxLitter);
        if (grew > allowed) {
            std::printf("[soak] FAILED: memory grew beyond what the litter explains\n");
            return false;
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    Soak soak;
    soak.options.headless = true;
    std::uint64_t seed = 1;
    std::string dataDir, samplesFile;
    CLI::App cli{"Headless soak of the game with random play, network flaps and ad faults"};
    cli.add_option("--play-seconds", soak.playSeconds, "Seconds of play (frames x dt, background included)");
    cli.add_option("--seed", seed, "Seed of the game and of the driver's choices");
    cli.add_option("--dt", soak.options.dt, "Fixed step in seconds");
    cli.add_option("--data-dir", dataDir, "Store directory (default: a fresh temporary one)");
    cli.add_option("--samples", samplesFile, "Write the memory samples as CSV to this file");
    // The macro returns from main itself on a bad option or on --help, before any directory is
    // made.
    CLI11_PARSE(cli, argc, argv);

    Log::setEcho(false);
    std::string tmp;
    if (dataDir.empty()) {
        tmp = (std::filesystem::temp_directory_path() / "mewo-soak-XXXXXX").string();
        // mkdtemp writes the final name over the XXXXXX in tmp's own buffer, so tmp must be a
        // writable string and is the real path afterwards. Status 2 sets this failure apart from a
        // failed run, which gives 1.
        if (!::mkdtemp(tmp.data())) return 2;
        dataDir = tmp;
    }
    soak.options.dataDir = dataDir;
    soak.options.seed = seed;
    soak.options.assetsDir = app::findAssetsDir(argv[0]);
    soak.rng.seed(seed);
    // Stays 1 if run() throws, so an exception counts as a failed run while the samples taken so
    // far are still written below.
    int status = 1;
    try {
        status = soak.run();
    } catch (const std::exception& e) {
        std::printf("[soak] FAILED: %s\n", e.what());
    }
    if (!samplesFile.empty()) {
        std::ofstream out(samplesFile);
        out << "play_s,rss_bytes,puddles_and_poop,objects,scene\n";
        for (const Sample& s : soak.samples)
            out << s.play << "," << s.rss << "," << s.litter << "," << s.objects << "," << s.scene << "\n";
    }
    // Comes before the directory is removed, as the game has its store there until it is shut
    // down.
    if (soak.game) soak.game->shutdown();
    // tmp is filled only when this run made the directory itself; one given with --data-dir is
    // left in place.
    if (!tmp.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(tmp, ec);
    }
    return status;
}
