// Tests of the settings store on real files in temporary directories. Crash, permission and
// disk-full cases run in forked children, which report back through a pipe.
#include "platform/store/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "support/child.h"

namespace fs = std::filesystem;
using mewo::platform::Log;
using mewo::platform::LogLevel;
using mewo::platform::Store;
using mewo::testing::Checks;
using mewo::testing::ChildResult;
using mewo::testing::inChild;

namespace {

// Owns a fresh directory for one test and removes it again at the end of its scope. Tests that
// need several independent stores, such as those looping over cases, make one per round.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp writes the chosen name over the six X characters in place, so it needs a
        // writable buffer, not a string literal.
        std::string tmpl = (fs::temp_directory_path() / "mewo-store-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    // A test may leave a directory at mode 0500, whose entries an ordinary user cannot delete.
    // Giving the owner access back first lets remove_all empty it. Its error_code overload reports
    // a failed removal without throwing out of the destructor.
    ~TempDir() {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(path, ec)) {
            if (e.is_directory(ec)) ::chmod(e.path().c_str(), 0700);
        }
        ::chmod(path.c_str(), 0700);
        fs::remove_all(path, ec);
    }
    // The constructor does not create this subdirectory, so opening a store here also exercises
    // the creation of its directory. A test that puts a file here first must make the directory
    // itself: writeFile() does so, query() does not.
    fs::path dir() const { return path / "data"; }
    fs::path file() const { return dir() / "settings.sqlite3"; }
};

// A file that cannot be opened reads as an empty string, so a snapshot may be taken of a -wal that
// does not exist.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that ends with the statement, which flushes and closes it: the bytes
// are in the file by the time the function returns.
void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Equal arguments give equal bytes, so a test can compute the expected content a second time
// instead of keeping it. Each byte is the low eight bits of one draw.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen());
    return out;
}

// Keeps the permission bits and drops the file type: a regular file's 0100600 becomes 0600. The
// zeroed struct makes a path that cannot be examined yield 0, which matches none of the expected
// modes.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Returns copies of the error texts logged since the last Log::clear(). Warnings are left out, so
// tests that expect a certain number of errors must clear the log at the right moment and need not
// care about lines of other levels.
std::vector<std::string> errorLines() {
    std::vector<std::string> out;
    for (const auto& l : Log::lines()) {
        if (l.level == LogLevel::Error) out.push_back(l.text);
    }
    return out;
}

// Runs SQL on a file directly (not through the store), returning the first column of each row.
std::vector<std::string> query(const fs::path& file, const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    // The create flag lets tests build a database from nothing through this helper, though its
    // directory must already exist. A failed open or failing SQL is not reported; it shows as rows
    // missing from the result.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
        SQLITE_OK) {
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int, char** cols, char**) {
                // SQLite passes a NULL column as a null pointer, which must not reach the
                // std::string constructor. Other values arrive as text, which is why the tests
                // compare numbers as strings such as "2".
                static_cast<std::vector<std::string>*>(out)->push_back(cols[0] ? cols[0] : "NULL");
                // A nonzero return would make SQLite abort the query after this row.
                return 0;
            },
            &rows, nullptr);
    }
    // SQLite allocates a handle even for most failed opens, so it is closed on both paths; closing
    // a null handle does nothing.
    sqlite3_close(db);
    return rows;
}

// Lists the database files that opening a store has set aside. The pattern must match the whole
// name and allows only digits after the last dash, so `...-120000-1` counts, while the companion
// `...-120000-wal` does not and cannot inflate the number of files found.
std::vector<fs::path> movedAside(const fs::path& dir) {
    std::vector<fs::path> out;
    std::regex name(R"(settings\.sqlite3\.corrupt-\d{8}-\d{6}(-\d+)?)");
    for (const auto& e : fs::directory_iterator(dir)) {
        if (std::regex_match(e.path().filename().string(), name)) out.push_back(e.path());
    }
    return out;
}

// Tests run as root, where file modes do not stop writes (CAP_DAC_OVERRIDE). A child that drops
// the capabilities that bypass file permissions is held to chmod like any user, so chmod 0500 /
// 0400 really makes the store unwritable. For a non-root user this is a no-op.
bool dropFilePermissionOverrides() {
    // Version 3 of the capability interface describes 64 capabilities in two 32-bit halves, hence
    // the array of two. Pid 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    // The number of a capability selects the half and the bit in it: CAP_FOWNER is 3, so it is bit
    // 1u << 3 = 8 of data[0].
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        unsigned bit = 1u << (cap % 32);
        // Clearing the permitted set as well as the effective one means the process cannot raise
        // the capability again. That is why this is called in a forked child, where the test
        // process keeps its own rights.
        data[cap / 32].effective &= ~bit;
        data[cap / 32].permitted &= ~bit;
        data[cap / 32].inheritable &= ~bit;
    }
    // Giving up capabilities needs no privilege, so the call also succeeds for an ordinary user
    // who had none of them.
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Store and Log are process-wide, so what one test leaves in them would be seen by the next. The
// fixture closes the store on both sides of each test. The temporary directory is a member and
// thus outlives TearDown(): the store is closed before its files are deleted.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::setEcho(false);
        // Closed before the log is cleared, so that a line logged while closing cannot count
        // towards the coming test.
        Store::close();
        Log::clear();
    }
    void TearDown() override { Store::close(); }
    TempDir tmp;
};

// A valid, closed store holding `keys` 100-byte texts and an int.
void makeValidStore(const fs::path& dir, int keys = 8) {
    // The close at the end leaves the values in the database file itself, so callers can cut or
    // measure that one file. With 300 keys there are 30000 bytes of text, enough to span several
    // pages, so cutting the file in half removes real content.
    Store::open(dir);
    for (int i = 0; i < keys; ++i)
        Store::SetString("Key_" + std::to_string(i), std::string(100, 'a' + i % 26));
    Store::SetInt("Coins", 500);
    Store::close();
}

// ---- durability -------------------------------------------------------------------------------

TEST_F(StoreTest, ValuesSurviveKillNineRightAfterTheWrite) {
    // The store is opened inside the child, while the parent has it closed: an SQLite connection
    // must not be carried across a fork. SIGKILL cannot be caught, so neither a destructor nor
    // Store::close() gets a chance to save anything.
    ChildResult child = inChild([&] {
        Store::open(tmp.dir());
        Store::SetInt("Coins", 250);
        Store::SetInt("Cat_Unlocked_3", 1);
        Store::SetFloat("MusicVolume", 0.35f);
        Store::SetString("LastClaimDate", "12/24/2024 7:15:03 PM");
        Store::sideSet("consent", "status", "obtained");
        Store::SetInt("PrivacyAccepted", 1);
        ::raise(SIGKILL);
        // Reached only if the signal failed to end the child. The text then becomes the report
        // printed by the assertion below.
        return std::string("still alive after SIGKILL");
    });
    // Without this check a child that ended normally could pass for a killed one, and the values
    // below would say nothing about a crash.
    ASSERT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL) << child.report;
    // Killed before any close or checkpoint: the values are only in the WAL.
    EXPECT_TRUE(fs::exists(tmp.dir() / "settings.sqlite3-wal"));

    // Opening is what recovers the log the child left behind. An empty error list at the end shows
    // that such a leftover WAL is taken as normal, not as damage.
    ASSERT_TRUE(Store::open(tmp.dir()));
    EXPECT_EQ(Store::GetInt("Coins"), 250);
    EXPECT_EQ(Store::GetInt("Cat_Unlocked_3"), 1);
    // The fallback differs from the stored value, so a lost key cannot pass. The comparison is
    // exact: the float has to come back with the same value, not a near one.
    EXPECT_EQ(Store::GetFloat("MusicVolume", 1.0f), 0.35f);
    EXPECT_EQ(Store::GetString("LastClaimDate"), "12/24/2024 7:15:03 PM");
    EXPECT_EQ(Store::sideGet("consent", "status"), "obtained");
    EXPECT_EQ(Store::GetInt("PrivacyAccepted"), 1);
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(StoreTest, FlushedAndUnflushedValuesSurviveCloseAndReopen) {
    ASSERT_TRUE(Store::open(tmp.dir()));
    Store::SetInt("Cat_Unlocked_2", 1);
    Store::SetFloat("MusicVolume", 0.5f);
    Store::Flush();
    Store::SetInt("Cat_Material", 2);  // never flushed
    Store::SetString("LastClaimDate", "today");
    // Written and deleted after the last Flush(), so the deletion too must reach the file by the
    // close alone; if only the write did, the key would be back after the reopen.
    Store::SetInt("Coins", 10);
    Store::DeleteKey("Coins");
    Store::close();

    ASSERT_TRUE(Store::open(tmp.dir()));
    EXPECT_EQ(Store::GetInt("Cat_Unlocked_2"), 1);
    EXPECT_EQ(Store::GetFloat("MusicVolume", 1.0f), 0.5f);
    EXPECT_EQ(Store::GetInt("Cat_Material"), 2);
    EXPECT_EQ(Store::GetString("LastClaimDate"), "today");
    EXPECT_FALSE(Store::HasKey("Coins"));
    EXPECT_TRUE(errorLines().empty());
}

// Separates what Flush() does from what a plain write does. The store stays open while its main
// file is copied, because closing would checkpoint the later write as well and hide the
// difference.
TEST_F(StoreTest, FlushCheckpointsIntoTheDatabaseFile) {
    ASSERT_TRUE(Store::open(tmp.dir()));
    Store::SetInt("Coins", 77);
    Store::Flush();
    Store::SetInt("gem", 4);  // after the flush: only in the WAL
    // The database file alone, without its WAL, holds exactly what was flushed.
    fs::path copy = tmp.path / "copy.sqlite3";
    fs::copy_file(tmp.file(), copy);
    // A single row means two things at once: the flushed key has reached the main file, and `gem`,
    // written afterwards, has not.
    EXPECT_EQ(query(copy, "SELECT key || '=' || value FROM settings ORDER BY key"),
              std::vector<std::string>{"Coins=77"});
    EXPECT_EQ(Store::GetInt("gem"), 4);
}

// ---- syncs held through the start-up -----------------------------------------------------------

// Counts the syncs SQLite makes on the files it opens (the directory syncs of new files come with
// them): while it lives, the default VFS is the system's own with each file's xSync counted.
class SyncCounter {
  public:
    SyncCounter() {
        // Looked up before the counter is registered; afterwards the default would be the counter
        // itself and each open would call back into it.
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "mewo-sync-counter";
        // Takes the place of the system's own pAppData in the copy. That is why open() hands the
        // original VFS, not this copy, to the system's xOpen.
        vfs_.pAppData = this;
        vfs_.xOpen = &open;
        // The 1 makes it the default, so connections opened from now on go through it without the
        // store knowing. A connection opened earlier keeps the VFS it began with and is not
        // counted, so a test must create the counter before Store::open().
        sqlite3_vfs_register(&vfs_, 1);
        // The count is static and outlives the object, so each new counter starts it again from
        // zero.
        syncs = 0;
    }
    // The store is closed first: the files of its connection use this counter's tables.
    ~SyncCounter() {
        Store::close();
        // Must happen before vfs_ is destroyed, since SQLite keeps a pointer to it in its list.
        // Registering the system's VFS again with 1 makes it the default once more.
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    // SQLite and pAppData hold the address of this very object; a copy would share neither and its
    // destructor would undo the registration of the first.
    SyncCounter(const SyncCounter&) = delete;
    SyncCounter& operator=(const SyncCounter&) = delete;
    static inline int syncs = 0;

  private:
    // The system's file opens in place; only its method table is swapped for a copy whose xSync
    // counts and passes on (one copy per table the system uses).
    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        auto* self = static_cast<SyncCounter*>(vfs->pAppData);
        const int rc = self->real_->xOpen(self->real_, name, file, flags, outFlags);
        // A failed open, or one that set no method table, leaves nothing to wrap and goes back to
        // SQLite as it is.
        if (rc != SQLITE_OK || !file->pMethods) return rc;
        // Files opened with the same system table share one copy, so the list grows with the
        // number of distinct tables, not with the number of files.
        for (auto& [original, counting] : self->tables_)
            if (original == file->pMethods) {
                file->pMethods = &counting;
                return rc;
            }
        // The whole table is copied before xSync is replaced, so reads, writes, locks and shared
        // memory go straight to the system's functions.
        self->tables_.push_back({file->pMethods, *file->pMethods});
        self->tables_.back().second.xSync = &sync;
        file->pMethods = &self->tables_.back().second;
        return rc;
    }
    // SQLite passes only the file, so the counter is found by its registered name, and the
    // original table by the address of the copy the file points to. The count rises before the
    // call: a sync that fails is counted too.
    static int sync(sqlite3_file* file, int flags) {
        ++syncs;
        for (auto& [original, counting] : instance().tables_)
            if (&counting == file->pMethods) return original->xSync(file, flags);
        // Reached only for a file whose table is not one of the copies. An error makes that
        // visible, where returning success would claim a sync that did not take place.
        return SQLITE_IOERR_FSYNC;
    }
    // The lookup by name works only while a counter is registered and assumes one at a time; the
    // tests keep each in a scope of its own.
    static SyncCounter& instance() {
        return *static_cast<SyncCounter*>(sqlite3_vfs_find("mewo-sync-counter")->pAppData);
    }
    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    // A list that never moves its elements once the files point into it.
    std::list<std::pair<const sqlite3_io_methods*, sqlite3_io_methods>> tables_;
};

// The game's start-up on an earlier session's store: its first writes start a new WAL, whose
// header and directory entry SQLite syncs at once unless the syncs are held; a Flush() syncs them
// all the same. (A store created new is switched to WAL with syncs, held or not.)
TEST_F(StoreTest, HeldSyncsLetTheFirstWritesWaitForNoDiskUntilAFlush) {
    // Built before the counter exists, so the syncs of creating the store stay out of the count.
    makeValidStore(tmp.dir());
    {
        SyncCounter counter;
        // The second argument opens the store with its syncs held until releaseSyncs(), a Flush()
        // or close brings them back into play.
        ASSERT_TRUE(Store::open(tmp.dir(), true));
        Store::SetInt("Coins", 40);
        Store::sideSet("consent", "status", "obtained");
        // Covers a setting and a side table, whose first write also creates the table; neither may
        // wait for the disk.
        EXPECT_EQ(SyncCounter::syncs, 0);
        Store::releaseSyncs();
        Store::SetInt("Coins", 41);
        Store::Flush();
        EXPECT_GT(SyncCounter::syncs, 0) << "the flush synced nothing";
        Store::close();
    }
    {
        // Unheld, the same first writes sync at once: what holding saves.
        SyncCounter counter;
        ASSERT_TRUE(Store::open(tmp.dir()));
        Store::SetInt("Coins", 42);
        EXPECT_GT(SyncCounter::syncs, 0);
        Store::close();
    }
    // By now the counter is gone and the system's VFS is the default again. The side value was
    // written while syncs were held and must have lasted through both sessions.
    ASSERT_TRUE(Store::open(tmp.dir()));
    EXPECT_EQ(Store::GetInt("Coins"), 42);
    EXPECT_EQ(Store::sideGet("consent", "status"), "obtained");
}

// Holding syncs gives up protection against power loss only. What a process has handed to the
// kernel stays in the page cache when that process is killed, so a reopen still finds it.
TEST_F(StoreTest, WritesMadeWithSyncsHeldSurviveKillNine) {
    ChildResult child = inChild([&] {
        Store::open(tmp.dir(), true);
        Store::SetInt("Coins", 250);
        Store::sideSet("consent", "status", "obtained");
        ::raise(SIGKILL);
        return std::string("still alive after SIGKILL");
    });
    ASSERT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGKILL) << child.report;
    ASSERT_TRUE(Store::open(tmp.dir()));
    EXPECT_EQ(Store::GetInt("Coins"), 250);
    EXPECT_EQ(Store::sideGet("consent", "status"), "obtained");
    EXPECT_TRUE(errorLines().empty());
}

// Closing checkpoints the WAL into the database file, synced, whether or not the syncs were still
// held; and no checkpoint runs while they are, however large the WAL grows (one under
// synchronous=OFF could leave the database file half written on power loss).
TEST_F(StoreTest, NoCheckpointRunsWhileSyncsAreHeldAndCloseSyncsAsEver) {
    ASSERT_TRUE(Store::open(tmp.dir(), true));
    // Measured after the open, so the creation of the file is already included and any later
    // growth comes from a checkpoint.
    const auto before = fs::file_size(tmp.file());
    // Well past the WAL size at which a commit checkpoints (1000 pages of 4 KiB).
    for (int i = 0; i < 1200; ++i) Store::SetString("Big_" + std::to_string(i), std::string(4096, 'x'));
    // 1200 values of 4096 bytes come to 4915200 bytes, above the 4096000 bytes of 1000 pages, so
    // an ordinary connection would have checkpointed during the loop.
    EXPECT_EQ(fs::file_size(tmp.file()), before) << "a checkpoint ran with the syncs held";
    Store::releaseSyncs();
    // One small commit is enough: the WAL is already over the limit, so the first commit after the
    // release finds a checkpoint due and the database file grows.
    Store::SetInt("Coins", 1);
    EXPECT_GT(fs::file_size(tmp.file()), before) << "the WAL is no longer checkpointed as it grows";

    // Ends the connection made on the system's VFS, so that the next open goes through the
    // counter.
    Store::close();
    {
        SyncCounter counter;
        ASSERT_TRUE(Store::open(tmp.dir(), true));
        Store::SetInt("Coins", 9);
        EXPECT_EQ(SyncCounter::syncs, 0);
        // Closed by hand, with the syncs never released, because the destructor would close the
        // store only after the expectation below had read the count.
        Store::close();
        EXPECT_GT(SyncCounter::syncs, 0) << "the closing checkpoint ran without syncing";
    }
    fs::path copy = tmp.path / "copy.sqlite3";
    fs::copy_file(tmp.file(), copy);
    // The copy is taken without any WAL, so finding 9 shows that the close moved the value into
    // the main file. SQLite removes the WAL when the last connection closes cleanly, which the
    // next check relies on.
    EXPECT_EQ(query(copy, "SELECT value FROM settings WHERE key = 'Coins'"), std::vector<std::string>{"9"});
    EXPECT_FALSE(fs::exists(fs::path(tmp.file().string() + "-wal")));
}

// ---- kinds and keys -------------------------------------------------------------------------------

TEST_F(StoreTest, ReadingAnotherKindYieldsTheDefault) {
    ASSERT_TRUE(Store::open(tmp.dir()));
    Store::SetInt("i", 5);
    Store::SetFloat("f", 2.5f);
    Store::SetString("s", "text");
    // The first pass reads what has just been written, the second what a new session loads from
    // the file; both have to agree on the kind of each value.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "in memory" : "after reopen");
        // One row gives the expected answer of the three getters for one key. The fallbacks -1,
        // -1.0f and "def" differ from the stored values: reading "f" as an int must give -1, not
        // 2.5 cut down to 2.
        struct Case {
            const char* key;
            int asInt;
            float asFloat;
            std::string asString;
        };
        for (const Case& c : {Case{"i", 5, -1.0f, "def"}, Case{"f", -1, 2.5f, "def"},
                              Case{"s", -1, -1.0f, "text"}, Case{"missing", -1, -1.0f, "def"}}) {
            SCOPED_TRACE(c.key);
            EXPECT_EQ(Store::GetInt(c.key, -1), c.asInt);
            EXPECT_EQ(Store::GetFloat(c.key, -1.0f), c.asFloat);
            EXPECT_EQ(Store::GetString(c.key, "def"), c.asString);
            // HasKey() asks about the key alone, whatever its kind.
            EXPECT_EQ(Store::HasKey(c.key), std::string(c.key) != "missing");
        }
        Store::close();
        ASSERT_TRUE(Store::open(tmp.dir()));
    }
}

TEST_F(StoreTest, WritingAnotherKindReplacesValueAndKind) {
    ASSERT_TRUE(Store::open(tmp.dir()));
    Store::SetInt("k", 7);
    Store::SetString("k", "seven");
    Store::SetFloat("m", 1.5f);
    Store::SetInt("m", 3);
    Store::close();
    ASSERT_TRUE(Store::open(tmp.dir()));
    EXPECT_EQ(Store::GetInt("k", -1), -1);
    EXPECT_EQ(Store::GetString("k"), "seven");
    EXPECT_EQ(Store::GetFloat("m", -1.0f), -1.0f);
    EXPECT_EQ(Store::GetInt("m"), 3);
    // Two keys written twice each make two rows: a value of another kind takes the old row's place
    // instead of standing beside it.
    EXPECT_EQ(query(tmp.file(), "SELECT count(*) FROM settings"), std::vector<std::string>{"2"});
}

TEST_F(StoreTest, ValuesKeepTheirFullRange) {
    ASSERT_TRUE(Store::open(tmp.dir()));
    // The length is given because a string built from the bare literal would stop at the NUL and
    // hold just "a".
    const std::string withNul("a\0b", 3);
    Store::SetInt("min", INT32_MIN);
    Store::SetInt("max", INT32_MAX);
    // The smallest positive float, a subnormal. It would become 0 if any step on the way flushed
    // or rounded it.
    Store::SetFloat("tiny", 1e-45f);
    Store::SetFloat("third", 1.0f / 3.0f);
    Store::SetFloat("inf", -INFINITY);
    // SQLite stores a NaN bound as a double as NULL, so this value needs care to come back as a
    // NaN and not as missing. It is checked with isnan() because NaN compares unequal even to
    // itself.
    Store::SetFloat("nan", NAN);
    Store::SetString("empty", "");
    Store::SetString("nul", withNul);
    Store::SetString("utf8", "caf\xC3\xA9 \xF0\x9F\x90\x88");
    Store::close();
    ASSERT_TRUE(Store::open(tmp.dir()));
    EXPECT_EQ(Store::GetInt("min"), INT32_MIN);
    EXPECT_EQ(Store::GetInt("max"), INT32_MAX);
    EXPECT_EQ(Store::GetFloat("tiny"), 1e-45f);
    EXPECT_EQ(Store::GetFloat("third"), 1.0f / 3.0f);
    EXPECT_EQ(Store::GetFloat("inf"), -INFINITY);
    EXPECT_TRUE(std::isnan(Store::GetFloat("nan")));
    // An empty string is a value: the key exists, and the fallback must not be used in its place.
    EXPECT_TRUE(Store::HasKey("empty"));
    EXPECT_EQ(Store::GetString("empty", "def"), "");
    EXPECT_EQ(Store::GetString("nul"), withNul);
    EXPECT_EQ(Store::GetString("utf8"), "caf\xC3\xA9 \xF0\x9F\x90\x88");
    EXPECT_TRUE(errorLines().empty());
}

// The keys differ only in case, a trailing space or a shared prefix, and one is empty. Each has
// its own number, so if two fell together, one of the reads would return the wrong value.
TEST_F(StoreTest, KeysAreExactAndCaseSensitive) {
    const std::vector<std::pair<std::string, int>> keys = {
        {"Coins", 1},          {"coins", 2},           {"COINS", 3},         {"Coins ", 4},
        {"Cat_Unlocked_1", 5}, {"Cat_Unlocked_12", 6}, {"Cat_Unlocked_", 7}, {"", 8},
    };
    ASSERT_TRUE(Store::open(tmp.dir()));
    for (const auto& [key, value] : keys) Store::SetInt(key, value);
    Store::DeleteKey("cat_unlocked_1");  // no such key: deletes nothing
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& [key, value] : keys) EXPECT_EQ(Store::GetInt(key, -1), value) << '"' << key << '"';
        EXPECT_FALSE(Store::HasKey("Cat_Unlocked_2"));
        Store::close();
        ASSERT_TRUE(Store::open(tmp.dir()));
    }
    // This key is a prefix of `Cat_Unlocked_12`, which must survive the deletion.
    Store::DeleteKey("Cat_Unlocked_1");
    EXPECT_FALSE(Store::HasKey("Cat_Unlocked_1"));
    EXPECT_EQ(Store::GetInt("Cat_Unlocked_12"), 6);
}

TEST_F(StoreTest, KeysAndValuesWithSqlRoundTrip) {
    // Pasted into a statement, this text would end the quoted literal and drop the table. It
    // serves as key and as value; "%_*?" adds the wildcards of LIKE and GLOB.
    const std::string nasty = "x'); DROP TABLE settings;--";
    const std::vector<std::string> keys = {nasty, "\"quoted\" key", "semi;colon", "back\\slash", "%_*?"};
    ASSERT_TRUE(Store::open(tmp.dir()));
    Store::SetInt("Coins", 9);
    for (const auto& key : keys) Store::SetString(key, nasty + key);
    Store::close();
    ASSERT_TRUE(Store::open(tmp.dir()));
    EXPECT_EQ(Store::GetInt("Coins"), 9);
    for (const auto& key : keys) EXPECT_EQ(Store::GetString(key), nasty + key) << key;
    Store::DeleteKey(nasty);
    EXPECT_FALSE(Store::HasKey(nasty));
    Store::close();
    // Coins and five text keys make six rows; deleting one leaves five. The count also shows that
    // the table itself is still there.
    EXPECT_EQ(query(tmp.file(), "SELECT count(*) FROM settings"), std::vector<std::string>{"5"});
}

TEST_F(StoreTest, DeleteAllRemovesEverySettingButNotSideTables) {
    ASSERT_TRUE(Store::open(tmp.dir()));
    Store::SetInt("Coins", 3);
    Store::SetString("LastClaimDate", "x");
    Store::sideSet("consent", "status", "required");
    Store::DeleteAll();
    EXPECT_FALSE(Store::HasKey("Coins"));
    Store::close();
    ASSERT_TRUE(Store::open(tmp.dir()));
    // Checked again after a reopen: keys removed only from memory would be loaded back from the
    // file here.
    EXPECT_FALSE(Store::HasKey("Coins"));
    EXPECT_FALSE(Store::HasKey("LastClaimDate"));
    EXPECT_EQ(Store::sideGet("consent", "status"), "required");
}

// ---- invalid files --------------------------------------------------------------------------------

struct InvalidFileCase {
    const char* name;
    // Builds the damaged file in the given directory before the store under test is opened. It may
    // use the store itself to do so, provided it closes it again.
    std::function<void(const TempDir&)> make;
};

TEST_F(StoreTest, InvalidFilesAreMovedAsideWithOneErrorLine) {
    const std::vector<InvalidFileCase> cases = {
        {"random bytes with -wal and -shm",
         [](const TempDir& t) {
             writeFile(t.file(), randomBytes(8192, 1));
             writeFile(t.dir() / "settings.sqlite3-wal", randomBytes(1000, 2));
             writeFile(t.dir() / "settings.sqlite3-shm", randomBytes(1000, 3));
         }},
        {"truncated valid store",
         [](const TempDir& t) {
             makeValidStore(t.dir(), 300);
             fs::resize_file(t.file(), fs::file_size(t.file()) / 2);
         }},
        {"only the first 50 bytes of a store",
         [](const TempDir& t) {
             makeValidStore(t.dir());
             // An SQLite header takes 100 bytes, so this file starts like a real database yet ends
             // inside its header.
             fs::resize_file(t.file(), 50);
         }},
        {"our file with a settings table of another schema",
         [](const TempDir& t) {
             fs::create_directories(t.dir());
             query(t.file(),
                   "PRAGMA application_id = 1298487151; CREATE TABLE settings(name TEXT, data BLOB)");
         }},
        {"our file with a settings table without a unique key",
         [](const TempDir& t) {
             fs::create_directories(t.dir());
             // The `AnotherProgramsFile...` test below creates the same table without the
             // application id. The id decides: with it the file counts as a broken store and is
             // moved, without it as someone else's and is left alone.
             query(
                 t.file(),
                 "PRAGMA application_id = 1298487151; CREATE TABLE settings(key TEXT, kind INTEGER, value)");
         }},
    };
    for (const InvalidFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        c.make(t);
        Store::close();
        // Drops whatever building the file has logged, so that the single line expected below
        // comes from the open.
        Log::clear();
        // Taken before the open, which renames the files. The -wal is compared only if there was
        // one.
        const std::string original = readFile(t.file());
        const bool hadWal = fs::exists(t.dir() / "settings.sqlite3-wal");
        const std::string originalWal = readFile(t.dir() / "settings.sqlite3-wal");

        // True although the old file was unusable: the store is writing to a fresh file, not
        // working in memory only.
        EXPECT_TRUE(Store::open(t.dir()));
        // An ASSERT, since the next check reads element 0 and must not run on an empty list.
        ASSERT_EQ(errorLines().size(), 1u);
        EXPECT_NE(errorLines()[0].find("[store] settings file " + t.file().string() +
                                       " is not a valid store; moved aside to "),
                  std::string::npos)
            << errorLines()[0];
        std::vector<fs::path> moved = movedAside(t.dir());
        ASSERT_EQ(moved.size(), 1u);
        // Moving must keep the bytes as they were, so the old settings could still be examined.
        // The -wal goes along under the new name with its usual ending, where SQLite would look
        // for it.
        EXPECT_EQ(readFile(moved[0]), original);
        if (hadWal) {
            EXPECT_EQ(readFile(moved[0].string() + "-wal"), originalWal);
        }
        // Starts from defaults, on a fresh file that keeps new writes.
        EXPECT_EQ(Store::GetInt("Coins", 7), 7);
        EXPECT_FALSE(Store::HasKey("Key_0"));
        EXPECT_TRUE(Store::persistent());
        Store::SetInt("Coins", 8);
        Store::close();
        Log::clear();
        // The second open has to find a valid store: no new error line, and still just one file
        // set aside.
        EXPECT_TRUE(Store::open(t.dir()));
        EXPECT_EQ(Store::GetInt("Coins"), 8);
        EXPECT_TRUE(errorLines().empty());
        EXPECT_EQ(movedAside(t.dir()).size(), 1u);
        Store::close();
    }
}

TEST_F(StoreTest, MovedAsideNameGetsASuffixWhenTaken) {
    // Take every name the next few seconds could produce.
    std::vector<std::string> taken;
    // The stamp in the name counts whole seconds. Offsets -1 to 3 occupy five names, so the open
    // below collides with one of them even if it starts a few seconds late.
    std::time_t now = std::time(nullptr);
    for (int s = -1; s <= 3; ++s) {
        std::time_t at = now + s;
        std::tm local{};
        localtime_r(&at, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        fs::path p = tmp.dir() / (std::string("settings.sqlite3.corrupt-") + stamp);
        writeFile(p, "older");
        taken.push_back(p.string());
    }
    // Content that differs from "older", so the check can tell the newly moved file from those
    // that were there before.
    writeFile(tmp.file(), randomBytes(4096, 9));
    EXPECT_TRUE(Store::open(tmp.dir()));
    EXPECT_EQ(errorLines().size(), 1u);
    std::vector<fs::path> moved = movedAside(tmp.dir());
    // The five names taken plus one new file make six. Fewer would mean that moving had
    // overwritten an older one.
    ASSERT_EQ(moved.size(), taken.size() + 1);
    for (const auto& p : moved) {
        bool older = std::find(taken.begin(), taken.end(), p.string()) != taken.end();
        EXPECT_EQ(readFile(p), older ? "older" : randomBytes(4096, 9)) << p;
        if (!older) {
            // The first free suffix is used: only the plain names are taken, so it has to be -1.
            EXPECT_TRUE(p.string().ends_with("-1")) << p;
        }
    }
}

TEST_F(StoreTest, AnotherProgramsFileIsNeitherTakenOverNorMovedAside) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"another application id", "PRAGMA application_id = 42; CREATE TABLE t(x); INSERT INTO t VALUES(1)"},
        {"no application id, tables of its own", "CREATE TABLE prefs(k TEXT, v TEXT)"},
        {"no application id, a settings table of its own",
         "CREATE TABLE settings(key TEXT, kind INTEGER, value)"},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        TempDir t;
        fs::create_directories(t.dir());
        query(t.file(), make);
        const std::string before = readFile(t.file());
        Store::close();
        Log::clear();
        // False means memory only. The settings of this run still work, as the read after the
        // write shows, but nothing may reach the foreign file.
        EXPECT_FALSE(Store::open(t.dir()));
        ASSERT_EQ(errorLines().size(), 1u);
        EXPECT_NE(errorLines()[0].find("belongs to another program"), std::string::npos) << errorLines()[0];
        Store::SetInt("Coins", 3);
        EXPECT_EQ(Store::GetInt("Coins"), 3);
        Store::Flush();
        Store::close();
        // Compared after a write, a flush and a close, the moments at which a store would touch
        // its file.
        EXPECT_EQ(readFile(t.file()), before);
        EXPECT_TRUE(movedAside(t.dir()).empty());
        EXPECT_FALSE(fs::exists(t.dir() / "settings.sqlite3-wal"));
        // Switching to WAL is recorded in the database header, so "delete" confirms that the store
        // did not even change the mode. This comes last because query() opens the file itself.
        EXPECT_EQ(query(t.file(), "PRAGMA journal_mode"), std::vector<std::string>{"delete"});
    }
}

// ---- batches ----------------------------------------------------------------------------------------

TEST_F(StoreTest, ABatchReachesTheFileWholeOrNotAtAll) {
    // The file size limit lets the -wal take one more page: one transaction of a batch fits, the
    // second of three separate writes would not.
    for (const bool roomForOnePage : {true, false}) {
        SCOPED_TRACE(roomForOnePage ? "room for one page" : "no room at all");
        TempDir t;
        // The size limit applies to the whole process, so it is set in a child and cannot hinder
        // the test process or later cases.
        ChildResult child = inChild([&] {
            Checks check;
            ::signal(SIGXFSZ, SIG_IGN);
            check(Store::open(t.dir()), "open");
            // Committed before the limit is set: this is the value that must still be in the file
            // when the batch does not fit.
            Store::SetInt("Coins", 100);
            struct stat wal {};
            ::stat((t.dir() / "settings.sqlite3-wal").c_str(), &wal);
            // A WAL frame is a 24-byte header and one page, here 4096 bytes, so 4120 more bytes
            // hold exactly one frame. The settings changed here fit on one page and need one frame
            // if committed together. With SIGXFSZ ignored, a write past the limit returns an error
            // instead of killing the child.
            rlimit limit{static_cast<rlim_t>(wal.st_size + (roomForOnePage ? 4096 + 24 : 0)), RLIM_INFINITY};
            check(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "setrlimit");
            {
                // The batch lasts as long as this object: the closing brace commits the writes
                // together.
                Store::Batch claim;
                Store::SetInt("Coins", 150);
                Store::SetInt("CurrentDay", 1);
                Store::SetString("LastClaimDate", "12/25/2026 10:00:00 AM");
                Store::Flush();  // inside: waits for the batch's end
                check(Store::GetInt("Coins") == 150, "a write in a batch is read at once");
            }
            // The commit has been tried by now. If it failed, the store must have switched to
            // memory, and the values of the batch must still be readable there.
            check(Store::persistent() == roomForOnePage, "on the file exactly when the batch fitted");
            check(Store::GetString("LastClaimDate") == "12/25/2026 10:00:00 AM", "kept in memory either way");
            return check.failures;  // the child then ends with _exit: nothing more reaches the file
        });
        EXPECT_EQ(child.report, "");
        // The parent has no size limit and sees only what the child got into the file: either the
        // whole batch or the state before it.
        ASSERT_TRUE(Store::open(t.dir()));
        if (roomForOnePage) {
            EXPECT_EQ(Store::GetInt("Coins"), 150);
            EXPECT_EQ(Store::GetInt("CurrentDay"), 1);
            EXPECT_EQ(Store::GetString("LastClaimDate"), "12/25/2026 10:00:00 AM");
        } else {
            EXPECT_EQ(Store::GetInt("Coins"), 100);
            EXPECT_FALSE(Store::HasKey("CurrentDay"));
            EXPECT_FALSE(Store::HasKey("LastClaimDate"));
        }
        Store::close();
    }
}

// ---- unwritable stores --------------------------------------------------------------------------

// Exercises the in-memory fallback and counts error lines; the store must behave normally.
std::string useWhileUnwritable(Checks& check) {
    // Expects a store whose file cannot be written and a log cleared before that was noticed,
    // since it counts error lines from there. It returns the failures gathered in `check`,
    // including those the caller added before; an empty string means success.
    Store::SetInt("Coins", 40);
    Store::SetInt("Coins", 41);
    Store::SetFloat("MusicVolume", 0.25f);
    Store::SetString("LastClaimDate", "now");
    Store::SetInt("tmp", 1);
    Store::DeleteKey("tmp");
    // With no file to write to, a flush must be harmless and must not log a second error.
    Store::Flush();
    check(Store::sideSet("consent", "status", "obtained"), "sideSet");
    check(Store::sideGet("consent", "status") == "obtained", "sideGet");
    check(Store::GetInt("Coins") == 41, "Coins");
    check(Store::GetFloat("MusicVolume") == 0.25f, "MusicVolume");
    check(Store::GetString("LastClaimDate") == "now", "LastClaimDate");
    check(!Store::HasKey("tmp"), "tmp deleted");
    check(!Store::persistent(), "memory only");
    std::vector<std::string> errors = errorLines();
    // The reason is reported once, not for each of the writes above, so a store that stays
    // unwritable does not flood the log.
    check(errors.size() == 1, "exactly one error line, got " + std::to_string(errors.size()));
    for (const auto& e : errors)
        check(e.starts_with("[store] ") && e.find("in memory only") != std::string::npos, e);
    return check.failures;
}

TEST_F(StoreTest, StoreThatCannotBeCreatedKeepsWorkingInMemory) {
    // These are unwritable even for root.
    const std::vector<std::pair<const char*, std::function<fs::path(const TempDir&)>>> cases = {
        {"data dir under a regular file",
         [](const TempDir& t) {
             writeFile(t.path / "a-file", "x");
             // Creating a directory below a regular file fails for any user, because a path
             // component is not a directory.
             return t.path / "a-file" / "mewo";
         }},
        {"data dir under /proc", [](const TempDir&) { return fs::path("/proc/self/mewo-store-test/mewo"); }},
        {"settings file is a directory",
         [](const TempDir& t) {
             fs::create_directories(t.file());
             // The name the database file should have is taken by a directory, which SQLite cannot
             // open as a file.
             return t.dir();
         }},
    };
    for (const auto& [name, makeDir] : cases) {
        SCOPED_TRACE(name);
        TempDir t;
        fs::path dir = makeDir(t);
        Store::close();
        Log::clear();
        EXPECT_FALSE(Store::open(dir));
        Checks check;
        EXPECT_EQ(useWhileUnwritable(check), "");
        // The path stays the one the store was asked to use, even though nothing could be created
        // there.
        EXPECT_EQ(Store::filePath(), dir / "settings.sqlite3");
    }
}

TEST_F(StoreTest, ReadOnlyStoreKeepsItsValuesAndWorksInMemory) {
    // Each entry takes away write access and returns a path that must then refuse to be opened for
    // writing, which the child uses to check the setup.
    const std::vector<std::pair<const char*, std::function<fs::path(const TempDir&)>>> cases = {
        {"data dir 0500",
         [](const TempDir& t) {
             ::chmod(t.dir().c_str(), 0500);
             // In a directory without write permission the existing file can still be opened for
             // writing, so the probe is a new file. SQLite would likewise be unable to create its
             // -wal and -shm there.
             return t.dir() / "probe";
         }},
        {"file 0400",
         [](const TempDir& t) {
             ::chmod(t.file().c_str(), 0400);
             return t.file();
         }},
    };
    for (const auto& [name, makeReadOnly] : cases) {
        SCOPED_TRACE(name);
        TempDir t;
        ASSERT_TRUE(Store::open(t.dir()));
        Store::SetInt("Coins", 42);
        Store::SetString("LastClaimDate", "yesterday");
        Store::sideSet("consent", "status", "required");
        Store::close();
        const std::string before = readFile(t.file());
        fs::path mustFail = makeReadOnly(t);

        ChildResult child = inChild([&] {
            if (!dropFilePermissionOverrides()) return std::string("cannot drop capabilities");
            // Proves that the permissions really bite before the store is tried. If this open
            // succeeded, for instance because a capability was left, the checks after it would
            // mean nothing.
            int fd = ::open(mustFail.c_str(), O_WRONLY | O_CREAT, 0600);
            if (fd >= 0) return "setup: " + mustFail.string() + " is still writable";
            Log::clear();
            Checks check;
            check(!Store::open(t.dir()), "open reports memory only");
            // Being unable to write must not cost the player's values: they are read from the
            // file, and only changes stay in memory.
            check(Store::GetInt("Coins") == 42, "Coins read from the read-only file");
            check(Store::GetString("LastClaimDate") == "yesterday", "LastClaimDate read from the file");
            return useWhileUnwritable(check);
        });
        EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
        EXPECT_EQ(child.report, "");

        // The file was neither changed nor moved aside, and no read-only -wal/-shm was left
        // behind: once writable again (for a non-root user too), the store is fully back.
        ::chmod(t.dir().c_str(), 0700);
        ::chmod(t.file().c_str(), 0600);
        EXPECT_EQ(readFile(t.file()), before);
        EXPECT_TRUE(movedAside(t.dir()).empty());
        EXPECT_FALSE(fs::exists(t.dir() / "settings.sqlite3-shm"));
        EXPECT_FALSE(fs::exists(t.dir() / "settings.sqlite3-wal"));
        // Repeated without the capabilities, because root could write whatever the modes say. An
        // error here would mean that the earlier run left something behind that blocks an ordinary
        // user.
        child = inChild([&] {
            if (!dropFilePermissionOverrides()) return std::string("cannot drop capabilities");
            Log::clear();
            Checks check;
            check(Store::open(t.dir()), "open writes to the file again");
            check(Store::GetInt("Coins") == 42, "Coins");
            Store::SetInt("Coins", 43);
            check(Store::persistent() && errorLines().empty(), "no errors");
            return check.failures;
        });
        EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
        EXPECT_EQ(child.report, "");
        ASSERT_TRUE(Store::open(t.dir()));
        // The child wrote 43 and ended without closing the store, so this open also has to pick
        // the value up from the WAL.
        EXPECT_EQ(Store::GetInt("Coins"), 43);
        Store::close();
    }
}

TEST_F(StoreTest, WriteFailureMidRunSwitchesToMemoryOnly) {
    // A file size limit makes the WAL unable to grow: the write fails as on a full disk.
    ChildResult child = inChild([&] {
        Checks check;
        ::signal(SIGXFSZ, SIG_IGN);
        check(Store::open(tmp.dir()), "open");
        Store::SetInt("Coins", 1);
        Store::SetString("Before", "kept");
        struct stat wal {};
        ::stat((tmp.dir() / "settings.sqlite3-wal").c_str(), &wal);
        // The limit equals the present size of the WAL, so not a single further frame can be
        // added, while everything already committed stays readable.
        rlimit limit{static_cast<rlim_t>(wal.st_size), RLIM_INFINITY};
        check(::setrlimit(RLIMIT_FSIZE, &limit) == 0, "setrlimit");
        Log::clear();
        const std::string big(200000, 'b');
        Store::SetString("Big", big);
        check(!Store::persistent(), "switched to memory after the failed write");
        // The write that fails must not be lost for the running session: it is kept in memory
        // along with the ones after it.
        check(Store::GetString("Big") == big, "failed write still visible");
        for (int i = 0; i < 20; ++i) Store::SetString("More_" + std::to_string(i), big);
        check(Store::GetString("More_19") == big, "later writes work in memory");
        // Twenty more writes followed the failure, yet there is one line: once in memory, the
        // store no longer tries the file.
        check(errorLines().size() == 1, "exactly one error line");
        check(!errorLines().empty() && errorLines()[0].starts_with("[store] writing settings file"),
              "error text");
        return useWhileUnwritable(check);
    });
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
    EXPECT_EQ(child.report, "");

    ASSERT_TRUE(Store::open(tmp.dir()));
    // The child later set Coins to 41 in memory. Finding 1 shows that nothing written after the
    // failure reached the file, and that what was committed before it is intact.
    EXPECT_EQ(Store::GetInt("Coins"), 1);
    EXPECT_EQ(Store::GetString("Before"), "kept");
    EXPECT_FALSE(Store::HasKey("Big"));
    EXPECT_TRUE(errorLines().empty());
    EXPECT_TRUE(movedAside(tmp.dir()).empty());
}

// ---- files, directories, side tables -----------------------------------------------------------------

TEST_F(StoreTest, CreatesPrivateDirectoriesAndFiles) {
    const fs::path dir = tmp.path / "a" / "b" / "mewo";
    const mode_t old = ::umask(0);  // the modes must not depend on the umask
    // The result is kept and checked after the umask is back, since a failing ASSERT returns at
    // once and would leave the changed umask to the tests that follow.
    const bool opened = Store::open(dir);
    ::umask(old);
    ASSERT_TRUE(opened);
    Store::SetInt("Coins", 1);
    // The parents the store had to create are as private as the last directory; with a umask of 0,
    // a plain mkdir with mode 0777 would show here.
    for (const fs::path& d : {tmp.path / "a", tmp.path / "a" / "b", dir}) EXPECT_EQ(modeOf(d), 0700u) << d;
    for (const char* f : {"settings.sqlite3", "settings.sqlite3-wal", "settings.sqlite3-shm"}) {
        // The -wal and -shm exist while the store is open, so they are examined before any close.
        ASSERT_TRUE(fs::exists(dir / f)) << f;
        EXPECT_EQ(modeOf(dir / f), 0600u) << f;
    }
    EXPECT_EQ(Store::filePath(), dir / "settings.sqlite3");
    EXPECT_EQ(query(dir / "settings.sqlite3", "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

TEST_F(StoreTest, SideTablesRoundTripApartFromSettings) {
    ASSERT_TRUE(Store::open(tmp.dir()));
    // A table that was never written answers like a missing key: no value, rather than an empty
    // string.
    EXPECT_EQ(Store::sideGet("consent", "status"), std::nullopt);
    EXPECT_TRUE(Store::sideSet("consent", "status", "obtained"));
    EXPECT_TRUE(Store::sideSet("consent", "x'); DROP TABLE settings;--", "v'\"; --"));
    // Created in mixed case but expected as `ad_network_2` in the table list below, so the name is
    // brought to lower case on its way to the file.
    EXPECT_TRUE(Store::sideSet("Ad_Network_2", "status", "other"));
    EXPECT_TRUE(Store::sideSet("consent", "gone", "soon"));
    EXPECT_TRUE(Store::sideDelete("consent", "gone"));
    Store::SetInt("Coins", 5);
    // A key in a side table must not appear among the settings, and the check is repeated after
    // the reopen.
    EXPECT_FALSE(Store::HasKey("status"));
    Store::close();

    EXPECT_EQ(query(tmp.file(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (std::vector<std::string>{"ad_network_2", "consent", "settings"}));
    ASSERT_TRUE(Store::open(tmp.dir()));
    EXPECT_EQ(Store::sideGet("consent", "status"), "obtained");
    EXPECT_EQ(Store::sideGet("CONSENT", "status"), "obtained");  // SQL names are case-insensitive
    EXPECT_EQ(Store::sideGet("consent", "x'); DROP TABLE settings;--"), "v'\"; --");
    EXPECT_EQ(Store::sideGet("consent", "gone"), std::nullopt);
    EXPECT_EQ(Store::sideGet("ad_network_2", "status"), "other");
    EXPECT_EQ(Store::sideGet("consent", "Status"), std::nullopt);  // keys are exact
    EXPECT_EQ(Store::GetInt("Coins"), 5);
    EXPECT_FALSE(Store::HasKey("status"));
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(StoreTest, SideTablesRejectBadNames) {
    ASSERT_TRUE(Store::open(tmp.dir()));
    // Names become part of the SQL text, where they cannot be bound as parameters, so the rules
    // are strict: ASCII letters, digits and underscores, no leading digit, at most 64 characters.
    // `settings` in any case is the store's own table, and names starting with `sqlite_` are
    // reserved by SQLite.
    const std::vector<std::string> bad = {"",
                                          "1abc",
                                          "a-b",
                                          "a b",
                                          "x; DROP TABLE settings",
                                          "t\"",
                                          "caf\xC3\xA9",
                                          "settings",
                                          "Settings",
                                          "sqlite_master",
                                          "SQLITE_x",
                                          std::string(65, 'a'),
                                          std::string("a\0b", 3)};
    for (const std::string& name : bad) {
        SCOPED_TRACE(name);
        Log::clear();
        EXPECT_FALSE(Store::validSideTableName(name));
        EXPECT_FALSE(Store::sideSet(name, "k", "v"));
        EXPECT_EQ(Store::sideGet(name, "k"), std::nullopt);
        EXPECT_FALSE(Store::sideDelete(name, "k"));
        // Three lines for four calls: set, get and delete warn once each, while
        // validSideTableName() only answers and logs nothing.
        ASSERT_EQ(Log::lines().size(), 3u);
        EXPECT_EQ(Log::lines()[0].level, LogLevel::Warning);
        EXPECT_TRUE(Log::lines()[0].text.starts_with("[store] invalid side table name"));
    }
    // Names close to the rejected ones: `sqlite` lacks the reserved underscore and `settings_2`
    // only begins like the main table. The 64-character name below is the longest allowed; 65 is
    // in the rejected list.
    for (const char* good : {"consent", "_x", "A9", "sqlite", "settings_2"}) {
        EXPECT_TRUE(Store::validSideTableName(good)) << good;
    }
    EXPECT_TRUE(Store::validSideTableName(std::string(64, 'a')));
    Store::close();
    // group_concat puts the table names into one row, so the result shows that no rejected name
    // left a table behind.
    EXPECT_EQ(query(tmp.file(), "SELECT group_concat(name) FROM sqlite_master WHERE type = 'table'"),
              std::vector<std::string>{"settings"});
}

// Code may use the store before, or without, opening it. This is the plain in-memory mode: unlike
// a store that failed to open, it is no error and logs nothing.
TEST_F(StoreTest, WorksInMemoryWhenNeverOpened) {
    EXPECT_FALSE(Store::persistent());
    EXPECT_EQ(Store::filePath(), fs::path());
    EXPECT_EQ(Store::GetInt("Cat_Unlocked_0", 1), 1);
    Store::SetInt("Coins", 3);
    Store::SetFloat("MusicVolume", 0.5f);
    Store::SetString("LastClaimDate", "d");
    Store::Flush();
    EXPECT_TRUE(Store::sideSet("consent", "status", "obtained"));
    EXPECT_EQ(Store::GetInt("Coins"), 3);
    EXPECT_EQ(Store::GetFloat("MusicVolume"), 0.5f);
    EXPECT_EQ(Store::GetString("LastClaimDate"), "d");
    EXPECT_EQ(Store::sideGet("consent", "status"), "obtained");
    EXPECT_TRUE(Log::lines().empty());
    Store::close();  // a new session starts empty
    EXPECT_FALSE(Store::HasKey("Coins"));
}

TEST_F(StoreTest, ResolveDataDirFollowsTheOrderOfSources) {
    struct Case {
        // An empty optional means the option was not given. In the three fields after it, a null
        // pointer stands for an unset variable and "" for one set to nothing; `put` below keeps
        // the two apart.
        std::optional<std::string> cli;
        const char* mewo;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // The option wins over MEWO_DATA_DIR, then XDG_DATA_HOME, then HOME. The first two are used as
    // given, even if the option is relative; the others get a subdirectory. Empty counts as not
    // given, and a relative XDG_DATA_HOME is passed over, so "relative/xdg" with home "/home/p"
    // ends at "/home/p/.local/share/mewo".
    const std::vector<Case> cases = {
        {"/cli", "/env", "/xdg", "/home/p", "/cli"},
        {std::nullopt, "/env", "/xdg", "/home/p", "/env"},
        {"", "/env", "/xdg", "/home/p", "/env"},
        {std::nullopt, nullptr, "/xdg", "/home/p", "/xdg/mewo"},
        {std::nullopt, "", "/xdg", "/home/p", "/xdg/mewo"},
        {std::nullopt, nullptr, nullptr, "/home/p", "/home/p/.local/share/mewo"},
        {std::nullopt, nullptr, "", "/home/p", "/home/p/.local/share/mewo"},
        {std::nullopt, nullptr, "relative/xdg", "/home/p", "/home/p/.local/share/mewo"},
        {"rel/dir", nullptr, nullptr, "/home/p", "rel/dir"},
    };
    // Copies the text, because the pointer from getenv() may no longer be valid once setenv()
    // changes the variable.
    auto saved = [](const char* n) -> std::optional<std::string> {
        const char* v = std::getenv(n);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto oldMewo = saved("MEWO_DATA_DIR"), oldXdg = saved("XDG_DATA_HOME"), oldHome = saved("HOME");
    auto put = [](const char* n, const char* v) { v ? ::setenv(n, v, 1) : ::unsetenv(n); };
    for (const Case& c : cases) {
        put("MEWO_DATA_DIR", c.mewo);
        put("XDG_DATA_HOME", c.xdg);
        put("HOME", c.home);
        // An EXPECT, not an ASSERT: after a mismatch the loop goes on and the environment is still
        // restored below.
        EXPECT_EQ(Store::resolveDataDir(c.cli), fs::path(c.expected)) << c.expected;
    }
    // Later tests run in the same process and find their temporary directory through the
    // environment, so each variable gets its old value back or is unset again if it had none.
    put("MEWO_DATA_DIR", oldMewo ? oldMewo->c_str() : nullptr);
    put("XDG_DATA_HOME", oldXdg ? oldXdg->c_str() : nullptr);
    put("HOME", oldHome ? oldHome->c_str() : nullptr);
}

}  // namespace
