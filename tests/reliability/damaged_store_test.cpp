// The real game on a damaged store file, a damaged -wal, and a data dir it may not write: it must
// not crash, must say on the log what happened, and must keep what can be kept (a damaged file is
// moved aside, never deleted; an unwritable store keeps its values for the run).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>

#include "platform/core/log.h"
#include "platform/store/store.h"
#include "support.h"

namespace mewo::reliability {
namespace {

using platform::Log;
using platform::Store;

// The generator is seeded by the caller and mt19937 gives the same sequence for the same seed, so
// a failing case fails on the same bytes again. Each byte is the low eight bits of one draw, so
// NULs and newlines can occur.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen());
    return out;
}

// A store holding Coins 500 and 40 texts of 300 bytes, checkpointed into the database file.
void makeStore(const fs::path& dir) {
    // The ASSERT below needs a void function, and its failure returns from this helper alone, not
    // from the test that called it.
    Log::setEcho(false);
    ASSERT_TRUE(Store::open(dir));
    Store::SetInt("Coins", 500);
    // The letters cycle through the alphabet, so Note_3 is 300 times 'd', which the garbage -wal
    // case asks for. The 12,000 bytes of text also push the file past two 4096-byte pages, which
    // the page cases below rely on.
    for (int i = 0; i < 40; ++i)
        Store::SetString("Note_" + std::to_string(i), std::string(300, 'a' + i % 26));
    // The damage cases edit settings.sqlite3 directly, so the values must be in that file and not
    // just in its -wal.
    Store::Flush();
    Store::close();
}

// A store with Coins 500 in the database file and Late 7 only in its -wal, as a killed game
// leaves it: the writes are made in a child that dies without closing.
void makeStoreWithWal(const fs::path& dir) {
    makeStore(dir);
    // This must follow makeStore: Coins has to be in the database file already, so that damage to
    // the -wal can cost Late but not Coins.
    leaveInWalOnly(dir, "Late", 7);
    // Without a -wal on disk the cases built on this helper would pass or fail for the wrong
    // reason.
    ASSERT_TRUE(fs::exists(dir / "settings.sqlite3-wal"));
}

// Runs the game to its end on the given data dir. The script is written to the scratch dir,
// outside the data dir, so damaging or locking the store does not touch it; a second call
// overwrites the first script. Callers set readOnly where the outcome hangs on permission bits,
// which a process with root's rights would pass over.
Finished play(const fs::path& dir, const fs::path& scratch, const std::string& script,
              bool readOnly = false) {
    const fs::path file = scratch / "run.script";
    writeFile(file, script);
    ChildOptions o;
    o.withoutFileOverrides = readOnly;
    return runToEnd({MEWO_GAME, "--headless", "--script", file.string(), "--data-dir", dir.string()}, o);
}

// Keeps only the error lines tagged [store], in output order, so errors from other parts of the
// game do not upset the counts the tests make.
std::vector<std::string> storeErrors(const std::string& output) {
    std::vector<std::string> out;
    for (const auto& l : errorLines(output))
        if (l.find("[store]") != std::string::npos) out.push_back(l);
    return out;
}

struct DamageCase {
    const char* name;
    // Gets an existing, empty data dir and must leave a settings.sqlite3 in it, since the test
    // reads that file straight afterwards.
    std::function<void(const fs::path& dir)> damage;
    bool movedAside;        // the file is not a store any more: moved aside, start from defaults
    std::string mustStill;  // expect-key lines that must still pass
};

TEST(DamagedStore, GameStartsSaysWhatHappenedAndKeepsWhatItCan) {
    // An empty mustStill means that no old value is asked for. Otherwise its text must end in a
    // newline, because more script lines are appended to it.
    const std::vector<DamageCase> cases = {
        {"garbage file", [](const fs::path& d) { writeFile(d / "settings.sqlite3", randomBytes(8192, 1)); },
         true, ""},
        {"text file", [](const fs::path& d) { writeFile(d / "settings.sqlite3", "Coins=500\n"); }, true, ""},
        {"truncated inside the header",
         [](const fs::path& d) {
             makeStore(d);
             // An SQLite header is 100 bytes long, so 60 bytes cut it short.
             fs::resize_file(d / "settings.sqlite3", 60);
         },
         true, ""},
        {"truncated to half",
         [](const fs::path& d) {
             makeStore(d);
             // The header survives here, but the page count it records is larger than what is left
             // of the file.
             fs::resize_file(d / "settings.sqlite3", fs::file_size(d / "settings.sqlite3") / 2);
         },
         true, ""},
        {"truncated to one page",
         [](const fs::path& d) {
             makeStore(d);
             // Page one holds the header and the schema, so the file still looks like a database
             // while the pages its tables point to are gone.
             fs::resize_file(d / "settings.sqlite3", 4096);
         },
         true, ""},
        {"a page overwritten",
         [](const fs::path& d) {
             makeStore(d);
             std::string bytes = readFile(d / "settings.sqlite3");
             const std::string noise = randomBytes(4096, 2);
             // Bytes 4096 to 8191 are the second page. The replacement has the same length, so
             // header and file size stay right and only the page's content gives the damage away.
             bytes.replace(4096, 4096, noise);
             writeFile(d / "settings.sqlite3", bytes);
         },
         true, ""},
        {"empty file (a store never written)",
         [](const fs::path& d) { writeFile(d / "settings.sqlite3", ""); }, false, "expect-key Coins none\n"},
        {"garbage -wal beside a sound file",
         [](const fs::path& d) {
             makeStore(d);
             // SQLite takes a -wal only if its header and frame checksums fit, which random bytes
             // do not, so the database file counts alone.
             writeFile(d / "settings.sqlite3-wal", randomBytes(10000, 3));
         },
         false, "expect-key Coins 500\nexpect-key Note_3 \"" + std::string(300, 'd') + "\"\n"},
        {"-wal cut in its last frame",
         [](const fs::path& d) {
             makeStoreWithWal(d);
             fs::path wal = d / "settings.sqlite3-wal";
             // A frame that is not whole is not replayed, and the commit it ends is dropped with
             // it. The script therefore asks for Coins, which is in the database file, and not for
             // Late.
             fs::resize_file(wal, fs::file_size(wal) - 100);
         },
         false, "expect-key Coins 500\n"},
        {"-wal intact (killed game)", [](const fs::path& d) { makeStoreWithWal(d); }, false,
         "expect-key Coins 500\nexpect-key Late 7\n"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const fs::path dir = t.path / "data";
        fs::create_directories(dir);
        c.damage(dir);
        // Taken after the damage and before the game starts, to compare with the file that was
        // moved aside.
        const std::string before = readFile(dir / "settings.sqlite3");

        // The old values are checked before After is written, so one run shows both what survived
        // and that the store takes new values.
        Finished first = play(dir, t.path, c.mustStill + "set-key After int 7\nexpect-key After 7\nwait 1\n");
        EXPECT_TRUE(first.exited(0)) << first.describe() << "\n" << first.output.substr(0, 3000);
        const auto errors = storeErrors(first.output);
        const auto aside = movedAside(dir);
        if (c.movedAside) {
            // ASSERT rather than EXPECT, because errors[0] is read next; the same holds for
            // aside[0] below.
            ASSERT_EQ(errors.size(), 1u) << first.output.substr(0, 3000);
            EXPECT_NE(errors[0].find("is not a valid store; moved aside to"), std::string::npos) << errors[0];
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(readFile(aside[0]), before) << "the damaged file must be kept as it was";
            EXPECT_NE(errors[0].find(aside[0].string()), std::string::npos) << "the line names where it went";
        } else {
            // The message is built only when the check fails, and then errors has a first element.
            EXPECT_TRUE(errors.empty()) << errors[0];
            EXPECT_TRUE(aside.empty());
        }
        // What the first run wrote after the damage is kept, and the store is sound again.
        Finished second = play(dir, t.path, c.mustStill + "expect-key After 7\n");
        EXPECT_TRUE(second.exited(0)) << second.describe() << "\n" << second.output.substr(0, 3000);
        EXPECT_TRUE(storeErrors(second.output).empty());
        // The count stays at one or zero, so the second start did not move the new store aside as
        // well.
        EXPECT_EQ(movedAside(dir).size(), aside.size());
    }
}

struct ReadOnlyCase {
    const char* name;
    std::function<void(const fs::path& dir)> lock;
};

TEST(ReadOnlyDataDir, GameRunsOnWhatItCanReadAndLeavesTheFileAlone) {
    const std::vector<ReadOnlyCase> cases = {
        {"data dir 0500", [](const fs::path& d) { ::chmod(d.c_str(), 0500); }},
        {"store file 0400", [](const fs::path& d) { ::chmod((d / "settings.sqlite3").c_str(), 0400); }},
        {"data dir and its parent 0500",
         [](const fs::path& d) {
             ::chmod(d.c_str(), 0500);
             ::chmod(d.parent_path().c_str(), 0500);
         }},
    };
    for (const ReadOnlyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        // The extra "home" level lets a case lock the parent of the data dir while t.path stays
        // writable for run.script.
        const fs::path dir = t.path / "home" / "data";
        makeStore(dir);
        const std::string before = readFile(dir / "settings.sqlite3");
        c.lock(dir);

        Finished run = play(
            dir, t.path, "expect-key Coins 500\nset-key Coins int 501\nexpect-key Coins 501\nwait 2\n", true);
        EXPECT_TRUE(run.exited(0)) << run.describe() << "\n" << run.output.substr(0, 3000);
        const auto errors = storeErrors(run.output);
        ASSERT_EQ(errors.size(), 1u) << run.output.substr(0, 3000);
        EXPECT_NE(errors[0].find("settings are kept in memory only"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find((dir / "settings.sqlite3").string()), std::string::npos) << errors[0];

        ::chmod(dir.parent_path().c_str(), 0700);
        ::chmod(dir.c_str(), 0700);
        ::chmod((dir / "settings.sqlite3").c_str(), 0600);
        // The run saw 501, yet the bytes must equal those read before the lock: the new value
        // lived in memory alone.
        EXPECT_EQ(readFile(dir / "settings.sqlite3"), before) << "the read-only file was changed";
        EXPECT_TRUE(movedAside(dir).empty());
        EXPECT_FALSE(fs::exists(dir / "settings.sqlite3-wal"));
        // Writable again: the game is back on the file, with the values from before.
        Finished again = play(dir, t.path, "expect-key Coins 500\nset-key Coins int 502\n", true);
        // Exit 0 needs Coins to be 500 again, so the 501 of the locked run did not come back.
        EXPECT_TRUE(again.exited(0)) << again.output.substr(0, 3000);
        EXPECT_TRUE(storeErrors(again.output).empty());
    }
}

TEST(ReadOnlyDataDir, DataDirThatCannotBeCreatedRunsInMemory) {
    TempDir t;
    writeFile(t.path / "a-file", "x");
    // The path leads through a regular file, so creating the directory fails whatever the
    // permissions are, and play needs no readOnly here.
    const fs::path dir = t.path / "a-file" / "mewo";
    Finished run = play(dir, t.path, "set-key Coins int 5\nexpect-key Coins 5\nwait 1\n");
    EXPECT_TRUE(run.exited(0)) << run.describe() << "\n" << run.output.substr(0, 3000);
    const auto errors = storeErrors(run.output);
    ASSERT_EQ(errors.size(), 1u) << run.output.substr(0, 3000);
    EXPECT_NE(errors[0].find("cannot create data dir"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace mewo::reliability
