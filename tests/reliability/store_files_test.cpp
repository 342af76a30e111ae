// The real game on data dirs that are not plainly its own: files that are not regular files,
// another program's SQLite file, a full or read-only disk, and a second game on the same dir.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/store/store.h"
#include "support.h"

namespace mewo::reliability {
namespace {

using platform::Log;
using platform::Store;
using Clock = std::chrono::steady_clock;

// Stops a game that would hang (a FIFO opened for reading) instead of the whole test run.
Finished playFor(const fs::path& dir, const fs::path& scratch, const std::string& script) {
    // The script lies in the scratch directory, next to the data dir and not in it, so it never
    // shows up in a listing of the data dir.
    const fs::path file = scratch / "run.script";
    writeFile(file, script);
    // timeout ends with its own code 124 when the 30 seconds run out, so a hang reaches the caller
    // as a failed exited(0) and not as a blocked run.
    return runToEnd({"/usr/bin/timeout", "30", MEWO_GAME, "--headless", "--script", file.string(),
                     "--data-dir", dir.string()});
}

// Narrows errorLines to those that carry the store's tag, so an error from another part of the
// game does not upset the tests that count exactly one store error.
std::vector<std::string> storeErrors(const std::string& output) {
    std::vector<std::string> out;
    for (const auto& l : errorLines(output))
        if (l.find("[store]") != std::string::npos) out.push_back(l);
    return out;
}

void sql(const fs::path& file, const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // An EXPECT and not an ASSERT: after a failed statement the function still goes on to close
    // the handle, and the message is read while the handle is open.
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A store of the game's holding Coins 500 and PrivacyAccepted 1, checkpointed into the file.
void makeStore(const fs::path& dir) {
    Log::setEcho(false);
    // The store is closed again before this returns, because callers go on to open the same
    // directory from other processes.
    ASSERT_TRUE(Store::open(dir));
    Store::SetInt("Coins", 500);
    Store::SetInt("PrivacyAccepted", 1);
    Store::Flush();
    Store::close();
}

// One way to put something foreign where the store belongs. `make` sets it up in the data dir,
// with `elsewhere` as a sibling directory for link targets, and runs before the first snapshot.
struct NotOursCase {
    const char* name;
    std::function<void(const fs::path& dir, const fs::path& elsewhere)> make;
    std::string says;  // the one store error line contains this
};

TEST(StoreFiles, WhatIsNotTheGamesOwnIsLeftAsItIsAndTheGameRunsInMemory) {
    const std::vector<NotOursCase> cases = {
        {"a FIFO for the store",
         [](const fs::path& d, const fs::path&) { ::mkfifo((d / "settings.sqlite3").c_str(), 0600); },
         "settings.sqlite3 is a FIFO, not a regular file"},
        {"a FIFO for its -wal",
         [](const fs::path& d, const fs::path&) {
             // The store is made and closed first, so the main file is a good one of the game's
             // and the FIFO beside it is the only thing wrong.
             makeStore(d);
             ::mkfifo((d / "settings.sqlite3-wal").c_str(), 0600);
         },
         "settings.sqlite3-wal is a FIFO, not a regular file"},
        {"a device for the store",
         [](const fs::path& d, const fs::path&) { fs::create_symlink("/dev/null", d / "settings.sqlite3"); },
         "settings.sqlite3 is a device, not a regular file"},
        {"a link to nothing",
         [](const fs::path& d, const fs::path& e) {
             // The target is never created. Opening the path in a mode that creates files would
             // make gone.db in `elsewhere`, and the snapshot's listing would show it.
             fs::create_symlink(e / "gone.db", d / "settings.sqlite3");
         },
         "settings.sqlite3 is a link to nothing, not a regular file"},
        {"another program's database (no application id, its own tables)",
         [](const fs::path& d, const fs::path&) {
             // No application_id is set here, so SQLite reports its default 0, which is the id the
             // expected message names.
             sql(d / "settings.sqlite3",
                 "CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);"
                 "INSERT INTO notes(body) VALUES('keep me')");
         },
         "belongs to another program (application id 0, tables: notes)"},
        {"another program's database behind a link",
         [](const fs::path& d, const fs::path& e) {
             // The id 42 and the table t must both come back in the error line, which shows that
             // they were read from the linked file.
             sql(e / "theirs.db", "PRAGMA application_id = 42; CREATE TABLE t(x); INSERT INTO t VALUES(1)");
             fs::create_symlink(e / "theirs.db", d / "settings.sqlite3");
         },
         "belongs to another program (application id 42, tables: t)"},
        {"a table named like ours in a file without our id",
         [](const fs::path& d, const fs::path&) {
             // A matching table name is not enough to claim a file: with application id 0 it must
             // still be reported as another program's.
             sql(d / "settings.sqlite3", "CREATE TABLE settings(name TEXT, data BLOB)");
         },
         "belongs to another program (application id 0, tables: settings)"},
    };
    for (const NotOursCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const fs::path dir = t.path / "data", elsewhere = t.path / "elsewhere";
        fs::create_directories(dir);
        fs::create_directories(elsewhere);
        c.make(dir, elsewhere);
        // Collects the bytes of the regular files and the names in both directories. The bytes
        // reveal a write, even one through a link; the names reveal a -wal, -shm or renamed file
        // left behind.
        auto snapshot = [&] {
            std::string all;
            for (const fs::path& f : {dir / "settings.sqlite3", elsewhere / "theirs.db"}) {
                // The keyword struct is needed because stat is also the name of the function
                // called on the next line.
                struct stat st {};
                // stat follows links, so a linked database is read while a linked device is not.
                // Reading a FIFO here would block the test, as nobody writes to it.
                if (::stat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                    all += f.string() + "=" + readFile(f) + "\n";
            }
            for (const auto& e : fs::directory_iterator(dir)) all += e.path().filename().string() + ";";
            for (const auto& e : fs::directory_iterator(elsewhere)) all += e.path().filename().string() + ";";
            return all;
        };
        // Taken after `make` and before the game starts, so whatever differs later is the game's
        // doing.
        const std::string before = snapshot();

        // The script writes 7 and reads it back in the same run, so falling back to memory must
        // still give a working store, not just a game that starts.
        Finished run = playFor(dir, t.path, "set-key After int 7\nexpect-key After 7\nwait 1\n");
        EXPECT_TRUE(run.exited(0)) << run.describe() << "\n" << run.output.substr(0, 3000);
        const auto errors = storeErrors(run.output);
        // The size is asserted before errors[0] is touched, since indexing an empty vector is
        // undefined.
        ASSERT_EQ(errors.size(), 1u) << run.output.substr(0, 3000);
        EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("settings are kept in memory only"), std::string::npos) << errors[0];
        EXPECT_EQ(snapshot(), before) << "the file, or what lies beside it, was changed";
    }
}

// Runs `inside` in a new user and mount namespace with a 512 KB tmpfs at `mnt`; skips where the
// kernel does not allow unprivileged namespaces.
Finished inSmallDisk(const fs::path& mnt, const std::string& inside) {
    // Mapping to root inside the new user namespace is what permits the mount. The tmpfs vanishes
    // with the namespace, so nothing has to be unmounted before the temporary directory is
    // removed. The path stands in single quotes for the shell and so must not contain one.
    return runToEnd({"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
                     "mount -t tmpfs -o size=512k tmpfs '" + mnt.string() + "' && " + inside});
}

struct SmallDiskCase {
    const char* name;
    bool withWal;           // a killed game left Late 7 in the -wal only
    std::string afterCopy;  // shell: what becomes of the disk once the store is on it
};

TEST(StoreFiles, SavedProgressIsReadOnAFullOrReadOnlyDisk) {
    {
        // A trial mount that runs only `true`: when unshare or mount is refused the exit code is
        // not 0, and the test is skipped instead of failing.
        TempDir probe;
        if (!inSmallDisk(probe.path, "true").exited(0))
            GTEST_SKIP() << "no unprivileged mount namespaces here";
    }
    // dd has no count, so it writes until no space is left and then fails. The semicolon lets the
    // shell go on despite that failure.
    const std::string fill = "dd if=/dev/zero of=\"$D/fill\" bs=4096 2>/dev/null; ";
    const std::vector<SmallDiskCase> cases = {
        {"full disk", false, fill},
        {"full disk, a killed game's -wal", true, fill},
        {"read-only disk, a killed game's -wal", true, "mount -o remount,ro \"$M\"; "},
    };
    for (const SmallDiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        const fs::path src = t.path / "store", mnt = t.path / "mnt";
        fs::create_directories(mnt);
        // The store is made on the ordinary disk and copied later, because the small disk exists
        // only inside the namespace of the shell that mounts it.
        makeStore(src);
        if (c.withWal) {
            leaveInWalOnly(src, "Late", 7);
            // Without a -wal the case would be the same as the one with a cleanly closed store, so
            // its presence is checked first.
            ASSERT_TRUE(fs::exists(src / "settings.sqlite3-wal"));
        }
        // The saved values are checked before anything is set, so they can only come from the
        // disk; Late comes from the -wal. Then Coins goes from 500 to 501 and must read back
        // although the disk takes no write.
        writeFile(t.path / "run.script", std::string("expect-key Coins 500\nexpect-key PrivacyAccepted 1\n") +
                                             (c.withWal ? "expect-key Late 7\n" : "") +
                                             "set-key Coins int 501\nexpect-key Coins 501\nwait 2\n");
        // The copy comes before `afterCopy`, which fills or locks the disk and relies on the
        // variables M and D. The shell's own status would be that of echo, so the game's status is
        // printed as text and searched for in the output.
        Finished run =
            inSmallDisk(mnt, "M='" + mnt.string() + "'; D=\"$M/data\"; cp -a '" + src.string() +
                                 "' \"$D\" && " + c.afterCopy + "'" + MEWO_GAME + "' --headless --script '" +
                                 (t.path / "run.script").string() + "' --data-dir \"$D\"; echo exit=$?");
        EXPECT_NE(run.output.find("exit=0"), std::string::npos) << run.output.substr(0, 4000);
        const auto errors = storeErrors(run.output);
        ASSERT_EQ(errors.size(), 1u) << run.output.substr(0, 4000);
        EXPECT_NE(errors[0].find("settings are kept in memory only"), std::string::npos) << errors[0];
    }
}

TEST(StoreFiles, ASecondGameOnTheSameDataDirSaysSoAndLeavesTheFirstAlone) {
    Log::setEcho(false);
    TempDir t;
    const fs::path dir = t.path / "data";
    // The count comes after set-key, so its line in the output means that Coins has been set. The
    // very long wait keeps the game running until it is killed.
    writeFile(t.path / "first.script", "set-key Coins int 100000\ncount started\nwait 1000000000\n");
    // Output to a pipe is normally buffered in blocks; with line buffering the awaited line
    // arrives while the game still runs. stdbuf replaces itself with the game through exec, so the
    // child's pid is the game's.
    Child first({"/usr/bin/stdbuf", "-oL", MEWO_GAME, "--headless", "--script",
                 (t.path / "first.script").string(), "--data-dir", dir.string()});
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    // Reads in slices of 50 ms, so the wait ends soon after the line appears and takes the full 30
    // seconds only if it does not.
    while (first.output().find("count started") == std::string::npos && Clock::now() < deadline)
        first.readUntil(Clock::now() + std::chrono::milliseconds(50));
    ASSERT_NE(first.output().find("count started"), std::string::npos) << first.output();

    // Had the second game run its script, Coins would be 5, which the last check of this test
    // would notice.
    writeFile(t.path / "second.script", "set-key Coins int 5\n");
    Finished second = runToEnd({MEWO_GAME, "--headless", "--script", (t.path / "second.script").string(),
                                "--data-dir", dir.string()});
    EXPECT_TRUE(second.exited(1)) << second.describe() << "\n" << second.output;
    // Counts errors of every kind, not just the store's: the refusal must be the only one.
    const auto errors = errorLines(second.output);
    ASSERT_EQ(errors.size(), 1u) << second.output;
    EXPECT_EQ(errors[0], "[error] another game is running on the data dir " + dir.string() +
                             "; quit it first, or give this one another --data-dir");

    // The first game is still there and still owns its progress; once it is gone the dir is free.
    EXPECT_TRUE(first.readUntil(Clock::now() + std::chrono::milliseconds(200))) << "the first game ended";
    // A SIGKILL gives the game no chance to close its store. kill() returns after the process is
    // reaped, so the next game cannot meet it still running.
    first.kill();
    writeFile(t.path / "check.script", "expect-key Coins 100000\n");
    // Exit 0 here needs two things: the dead game no longer holds the directory, and Coins is
    // 100000, neither lost in the kill nor replaced by 5.
    Finished check = runToEnd({MEWO_GAME, "--headless", "--script", (t.path / "check.script").string(),
                               "--data-dir", dir.string()});
    EXPECT_TRUE(check.exited(0)) << check.output.substr(0, 3000);
}

}  // namespace
}  // namespace mewo::reliability
