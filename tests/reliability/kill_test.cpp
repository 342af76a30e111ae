// kill -9 at random moments: a store-writing child in write storms (many rounds), and the real
// game playing a script (a few rounds). After each kill the store is reopened and must hold every
// value whose write call had returned. The store promises exactly that for a crash of the process
// (each write is in the kernel when the call returns); power loss is only covered after Flush,
// which a kill cannot test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "platform/core/log.h"
#include "platform/store/store.h"
#include "support.h"
#include "writer_ops.h"

namespace mewo::reliability {
namespace {

using platform::Log;
using platform::LogLevel;
using platform::Store;
using Clock = std::chrono::steady_clock;

long envOr(const char* name, long def) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 10) : def;
}

// Complete lines only: a line cut by the kill was never reported.
std::vector<std::string> completeLines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(out.substr(start, nl - start));
    return lines;
}

// Store lines at warning or error level since the last Log::clear().
std::string storeComplaints() {
    std::string out;
    for (const auto& l : Log::lines())
        if (l.level != LogLevel::Info) out += Log::format(l) + "\n";
    return out;
}

// Copies the store files (not the -shm index, which SQLite rebuilds) to `to`, so that the check
// can open them without checkpointing the original -wal: the next writer then recovers it.
void copyStore(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const char* suffix : {"", "-wal"}) {
        fs::path f = from / (std::string("settings.sqlite3") + suffix);
        if (fs::exists(f)) fs::copy_file(f, to / f.filename(), fs::copy_options::overwrite_existing);
    }
}

TEST(KillNine, StoreWriterKilledInWriteStormsKeepsEveryAcknowledgedWrite) {
    Log::setEcho(false);
    const long rounds = envOr("MEWO_KILL_ROUNDS", 200);
    const unsigned long long seed = static_cast<unsigned long long>(envOr("MEWO_KILL_SEED", 20261223));
    std::mt19937_64 rng(seed);
    TempDir t;
    const fs::path dir = t.path / "data";
    StoreModel expected;
    long acked = 0, beforeOpen = 0, inFlightLanded = 0, inFlightLost = 0, bigTexts = 0;

    for (long round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " (seed " + std::to_string(seed) + ")");
        // One kill in six lands during start-up or open; the rest in the storm.
        const auto delay = (rng() % 6 == 0) ? std::chrono::microseconds(rng() % 3000)
                                            : std::chrono::microseconds(3000 + rng() % 60000);
        Child child({MEWO_STORE_WRITER, dir.string(), std::to_string(rng())});
        child.readUntil(Clock::now() + delay);
        Finished end = child.kill();
        ASSERT_TRUE(WIFSIGNALED(end.status)) << "the writer ended by itself (" << end.describe() << "):\n"
                                             << end.output.substr(0, 2000);

        bool ready = false;
        std::optional<WriterOp> pending;
        for (const std::string& line : completeLines(end.output)) {
            if (line == "R") {
                ready = true;
            } else if (line.starts_with("B ")) {
                pending = WriterOp::decode(line.substr(2));
                ASSERT_TRUE(pending) << "bad report: " << line;
            } else if (line == "A") {
                ASSERT_TRUE(pending) << "acknowledgement without a call";
                pending->applyTo(expected);
                if (pending->kind == 's' && pending->value > 4096) ++bigTexts;
                pending.reset();
                ++acked;
            } else {
                FAIL() << "writer reported: " << line;
            }
        }
        if (!ready) ++beforeOpen;

        // Reopen: half the rounds in place, half on a copy (so the next writer finds the -wal the
        // killed one left).
        const bool inPlace = round % 2 == 0;
        TempDir copy;
        const fs::path checkDir = inPlace ? dir : copy.path / "data";
        if (!inPlace && fs::exists(dir)) copyStore(dir, checkDir);
        Log::clear();
        const bool persistent = Store::open(checkDir);
        EXPECT_EQ(storeComplaints(), "");
        EXPECT_TRUE(persistent) << "the store did not reopen for writing";
        StoreModel actual = StoreModel::read();
        Store::close();
        EXPECT_TRUE(movedAside(checkDir).empty()) << "the store moved its file aside";
        if (actual == expected) {
            if (pending && pending->kind != 'F') ++inFlightLost;
            continue;
        }
        if (pending) {
            StoreModel with = expected;
            pending->applyTo(with);
            if (actual == with) {
                expected = with;  // the call in flight had reached the file: that is allowed
                ++inFlightLanded;
                continue;
            }
        }
        FAIL() << "after the kill the store does not hold what was acknowledged:\n" << expected.diff(actual);
    }
    std::printf(
        "[kill-9] writer: %ld rounds, %ld killed before the store was open, %ld writes acknowledged, "
        "%ld multi-page texts, 0 lost; the call in flight landed %ld times, did not %ld times\n",
        rounds, beforeOpen, acked, bigTexts, inFlightLanded, inFlightLost);
}

// The game, playing from scene 0 while its script writes keys; "count" lines acknowledge them.
TEST(KillNine, GameKilledWhilePlayingKeepsEveryAcknowledgedKey) {
    Log::setEcho(false);
    const long rounds = envOr("MEWO_GAME_KILL_ROUNDS", 8);
    std::mt19937_64 rng(static_cast<unsigned long long>(envOr("MEWO_KILL_SEED", 20261223)) + 1);
    TempDir t;
    const fs::path dir = t.path / "data";
    std::vector<std::pair<std::string, std::string>> ackedKeys;  // key, expected value text
    long acked = 0, beforeFirstAck = 0;
    // Line-buffered output, so an acknowledgement is on the pipe as soon as it is written.
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    ChildOptions opts;
    opts.env.push_back("ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0");

    for (long round = 0; round < rounds; ++round) {
        SCOPED_TRACE("game round " + std::to_string(round));
        // Through the privacy gate into the menu, where the game writes keys of its own too. While
        // an app-open ad holds the game in the background a wait costs almost nothing, so the
        // writes run for a few seconds at most; a wait the kill always cuts keeps the game alive
        // after them, so every round ends by the kill.
        std::ostringstream script;
        script << "network online\nclick #accept\nwait 4.1\nclick #claim\n";
        std::vector<std::pair<std::string, std::string>> writes;
        for (int i = 0; i < 1000; ++i) {
            const std::string key = "Reliability_" + std::to_string(round) + "_" + std::to_string(i);
            const std::string value = std::to_string(static_cast<int>(rng() % 100000));
            script << "set-key " << key << " int " << value << "\ncount ack_" << i << "\n";
            script << (i % 10 == 9 ? "wait 3600\n" : "frames 1\n");
            writes.emplace_back(key, value);
        }
        script << "wait 1000000000\n";
        const fs::path file = t.path / ("round" + std::to_string(round) + ".script");
        writeFile(file, script.str());
        Child game({"/usr/bin/stdbuf", "-oL", MEWO_GAME, "--headless", "--script", file.string(),
                    "--data-dir", dir.string()},
                   opts);
        game.readUntil(Clock::now() + std::chrono::milliseconds(100 + rng() % 1500));
        Finished end = game.kill();
        ASSERT_TRUE(WIFSIGNALED(end.status)) << "the game ended before the kill (" << end.describe() << ")";
        int last = -1;
        for (const std::string& line : completeLines(end.output)) {
            const std::string tag = "[script] count ack_";
            if (auto at = line.find(tag); at != std::string::npos)
                last = std::stoi(line.substr(at + tag.size()));
            // The game writes some of its own progress lines at error level; the store's are faults.
            EXPECT_FALSE(line.starts_with("[error] [store]")) << line;
        }
        // Later writes of a key replace earlier ones: keep the last acknowledged value of each.
        std::map<std::string, std::string> latest;
        for (int i = 0; i <= last; ++i) latest[writes[i].first] = writes[i].second;
        for (auto& kv : latest) ackedKeys.push_back(kv);
        acked += last + 1;
        if (last < 0) ++beforeFirstAck;

        // Restart the game on the store and check every acknowledged key so far.
        std::ostringstream check;
        for (const auto& [key, value] : ackedKeys) check << "expect-key " << key << " " << value << "\n";
        const fs::path checkFile = t.path / "check.script";
        writeFile(checkFile, check.str());
        Finished restart =
            runToEnd({MEWO_GAME, "--headless", "--script", checkFile.string(), "--data-dir", dir.string()});
        EXPECT_TRUE(restart.exited(0)) << restart.describe() << "\n" << restart.output.substr(0, 4000);
        for (const std::string& line : errorLines(restart.output))
            if (line.find("[store]") != std::string::npos) ADD_FAILURE() << line;
        EXPECT_TRUE(movedAside(dir).empty());
        if (HasFailure()) break;
    }
    std::printf(
        "[kill-9] game: %ld rounds (%ld killed before its first acknowledged write), %ld key writes "
        "acknowledged before the kill, %zu keys checked on restart, 0 lost\n",
        rounds, beforeFirstAck, acked, ackedKeys.size());
}

}  // namespace
}  // namespace mewo::reliability
