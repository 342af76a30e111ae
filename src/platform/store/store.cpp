#include "platform/store/store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/engine_internal.h"
#include "platform/core/log.h"

// File layout (SQLite, WAL journal, application_id 'MeWo'):
//   settings(key TEXT PRIMARY KEY, kind INTEGER, value) WITHOUT ROWID
//     kind 1: value INTEGER in the int32 range; kind 2: value REAL (NULL stands for NaN, which
//     SQLite cannot store as a REAL); kind 3: value TEXT.
//   one table per side table: "<name>"(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID
// Every statement that carries a key or value is prepared once with bound parameters. The only
// SQL built at run time names a side table, after validation against [A-Za-z_][A-Za-z0-9_]*.
//
// Durability: the connection runs with synchronous=NORMAL. In WAL mode each write commits by
// appending to the -wal file with write(2): once the call returns the data is in the kernel, so
// it survives a crash or kill -9 of the process, but not necessarily a power loss (no fsync per
// write, which would cost milliseconds on every slider move). Flush() runs a FULL checkpoint;
// under synchronous=NORMAL SQLite fsyncs the WAL before copying its frames into the database file
// and fsyncs the database file after (sqlite.org/pragma.html#pragma_synchronous; synchronous=FULL
// would only add an fsync per commit, the checkpoint's syncs are the same), so after a complete
// checkpoint everything written before Flush() is on disk. We fsync the directory entries we
// create (data dir, database file, moved-aside files) ourselves.

namespace mewo::platform {

MEWO_RESET_HOOK(store, Store::close)
namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "settings.sqlite3";
constexpr int kApplicationId = 0x4D65576F;  // "MeWo"
constexpr int kBusyTimeoutMs = 2000;
constexpr std::size_t kMaxSideTableName = 64;

constexpr const char* kCreateSettings =
    "CREATE TABLE IF NOT EXISTS settings("
    "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID";
constexpr const char* kSelectSettings = "SELECT key, kind, value FROM settings";
constexpr const char* kUpsertSettings =
    "INSERT INTO settings(key, kind, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
constexpr const char* kDeleteSetting = "DELETE FROM settings WHERE key = ?1";
constexpr const char* kDeleteAllSettings = "DELETE FROM settings";

// Variant index + 1 is the kind stored in the file.
using Value = std::variant<std::int32_t, float, std::string>;
using ValueMap = std::map<std::string, Value, std::less<>>;

struct StmtDeleter {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

struct SideTable {
    std::map<std::string, std::string, std::less<>> values;
    bool stored = false;  // backed by a table in the open file
    Stmt upsert, erase;
};

struct State {
    std::mutex mutex;
    ValueMap values;
    std::map<std::string, SideTable, std::less<>> sides;  // by lower-case name
    sqlite3* db = nullptr;
    Stmt upsert, erase, eraseAll;
    fs::path file;
    bool errorLogged = false;   // the one "kept in memory only" line of this session
    int batchDepth = 0;         // open Store::Batch scopes; writes wait for the outermost one's end
    bool flushPending = false;  // Flush() was asked for inside a batch
    bool syncsHeld = false;     // open(dir, true) until releaseSyncs(): see holdSyncs()
};

// Never destroyed, so a call from another static's destructor still finds a valid (memory-only)
// store; the database is closed at exit by closeAtExit.
State& state() {
    static State* s = new State;
    return *s;
}

std::string errnoText(int err) {
    return std::strerror(err);
}

bool isCorruption(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// ---- file system helpers -------------------------------------------------------------------

void syncDir(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool pathExists(const fs::path& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += std::string(suffix);
    return out;
}

// Creates dir and any missing parents with mode 0700 (whatever the umask). Existing directories
// are left as they are.
bool makeDataDir(const fs::path& dir, std::string& why) {
    fs::path p;
    for (const fs::path& part : dir) {
        if (part.empty()) continue;
        p /= part;
        struct stat st;
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                why = p.string() + " is not a directory";
                return false;
            }
            continue;
        }
        if (errno != ENOENT || (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST)) {
            why = p.string() + ": " + errnoText(errno);
            return false;
        }
        ::chmod(p.c_str(), 0700);
        syncDir(p.parent_path());
    }
    return true;
}

// Creates an empty database file with mode 0600 if there is none. SQLite would create it with
// 0644 & ~umask; it gives the -wal and -shm files the mode of the database file.
bool createFileIfMissing(const fs::path& file, std::string& why) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return true;
        why = errnoText(errno);
        return false;
    }
    ::fchmod(fd, 0600);
    ::fsync(fd);
    ::close(fd);
    syncDir(file.parent_path());
    return true;
}

bool writable(const fs::path& p, std::string& why) {
    if (::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) == 0) return true;
    why = errnoText(errno);
    return false;
}

constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// Renames file (and its -wal/-shm/-journal) to <file>.corrupt-<YYYYMMDD-HHMMSS>[-N].
std::optional<fs::path> moveAside(const fs::path& file, std::string& why) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path base = withSuffix(file, std::string(".corrupt-") + stamp);

    fs::path target = base;
    for (int n = 1;; ++n) {
        bool taken = pathExists(target);
        for (const char* c : kCompanions) taken = taken || pathExists(withSuffix(target, c));
        if (!taken) break;
        target = withSuffix(base, fmt::format("-{}", n));
    }
    if (::rename(file.c_str(), target.c_str()) != 0) {
        why = errnoText(errno);
        return std::nullopt;
    }
    for (const char* c : kCompanions) {
        fs::path from = withSuffix(file, c);
        if (!pathExists(from) || ::rename(from.c_str(), withSuffix(target, c).c_str()) == 0) continue;
        // A stale -wal left next to the fresh file would be replayed into it: it must go.
        if (::unlink(from.c_str()) != 0 && std::string_view(c) != "-shm") {
            why = from.string() + ": " + errnoText(errno);
            return std::nullopt;
        }
    }
    syncDir(file.parent_path());
    return target;
}

std::string uriPath(const fs::path& p) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : p.string()) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (plain || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// SQLite opens whatever it is given: a FIFO would block the open forever, a device or a directory
// would read as a broken store and be moved aside. Returns what the path is when it exists and is
// not a regular file (after links).
std::optional<std::string> notRegularFile(const fs::path& p, bool mustExist) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) {
        if (errno == ENOENT && !mustExist) return std::nullopt;
        return errno == ENOENT ? "a link to nothing" : errnoText(errno);
    }
    if (S_ISREG(st.st_mode)) return std::nullopt;
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    return "not a regular file";
}

// ---- SQLite helpers ----------------------------------------------------------------------

Stmt prepare(sqlite3* db, const std::string& sql, int* rc = nullptr) {
    sqlite3_stmt* st = nullptr;
    int r = sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc) *rc = r;
    if (r != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    return Stmt(st);
}

void bindText(sqlite3_stmt* st, int index, std::string_view text) {
    // A null data pointer would bind SQL NULL; an empty view must bind ''.
    sqlite3_bind_text64(st, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// Steps a bound write statement to completion and makes it ready for the next use.
int runWrite(sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string columnText(sqlite3_stmt* st, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, col))) : std::string();
}

std::optional<Value> rowValue(sqlite3_stmt* st) {
    int type = sqlite3_column_type(st, 2);
    switch (sqlite3_column_int64(st, 1)) {
        case 1: {
            if (type != SQLITE_INTEGER) return std::nullopt;
            sqlite3_int64 v = sqlite3_column_int64(st, 2);
            if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
                return std::nullopt;
            return Value(static_cast<std::int32_t>(v));
        }
        case 2:
            if (type == SQLITE_NULL) return Value(std::numeric_limits<float>::quiet_NaN());
            if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return std::nullopt;
            return Value(static_cast<float>(sqlite3_column_double(st, 2)));
        case 3:
            if (type != SQLITE_TEXT) return std::nullopt;
            return Value(columnText(st, 2));
        default:
            return std::nullopt;
    }
}

// Reads every settings row; rows that do not hold a usable value are counted and skipped.
int loadRows(sqlite3_stmt* select, ValueMap& out, int& skipped) {
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        if (sqlite3_column_type(select, 0) != SQLITE_TEXT) {
            ++skipped;
            continue;
        }
        if (std::optional<Value> v = rowValue(select)) {
            out.insert_or_assign(columnText(select, 0), std::move(*v));
        } else {
            ++skipped;
        }
    }
    sqlite3_reset(select);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Runs a pragma that returns one row and gives its first column as text.
std::optional<std::string> pragmaText(sqlite3* db, const char* sql, int& rc) {
    Stmt st = prepare(db, sql, &rc);
    if (!st) return std::nullopt;
    rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW) {
        rc = SQLITE_OK;
        return columnText(st.get(), 0);
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    return std::nullopt;
}

// ---- opening ------------------------------------------------------------------------------

struct Attempt {
    enum Status { Ok, Unwritable, Corrupt, Foreign } status = Ok;
    std::string reason;
    bool loaded = false;  // values were read from the file
};

Attempt failure(sqlite3* db, int rc, std::string_view what) {
    std::string reason = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    return {isCorruption(rc) ? Attempt::Corrupt : Attempt::Unwritable, std::move(reason)};
}

// SQLite's default size of the WAL, in pages, at which a commit checkpoints it.
constexpr int kWalAutoCheckpointPages = 1000;

// While syncs are held the connection runs with synchronous=OFF and never checkpoints: the first
// write of a session, which starts a new WAL, then writes its header and creates its file without
// syncing them (with synchronous=NORMAL it waits for both, a millisecond or more on a real disk).
// Each commit still goes to the WAL with write(2), so it survives a crash or kill -9 of the
// process as before; power loss is covered by the next checkpoint, as before, which runs only
// once synchronous is NORMAL again and then syncs the WAL (its header and directory entry
// included) before copying it: a checkpoint under OFF could leave the database file half written.
void holdSyncs(State& s) {
    sqlite3_exec(s.db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(s.db, 0);
}

void releaseSyncs(State& s) {
    if (!s.syncsHeld) return;
    s.syncsHeld = false;
    if (!s.db) return;
    sqlite3_exec(s.db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(s.db, kWalAutoCheckpointPages);
}

void dropDatabase(State& s) {
    // Closing checkpoints the WAL: never with the syncs held.
    releaseSyncs(s);
    s.upsert.reset();
    s.erase.reset();
    s.eraseAll.reset();
    for (auto& [name, side] : s.sides) {
        side.upsert.reset();
        side.erase.reset();
        side.stored = false;
    }
    if (s.db) sqlite3_close_v2(s.db);
    s.db = nullptr;
}

void closeAtExit() {
    State& s = state();
    std::unique_lock lock(s.mutex, std::try_to_lock);
    if (lock.owns_lock()) dropDatabase(s);
}

// Opens s.file read-write, checks it and loads it into s.values. On anything but Ok the caller
// drops the connection.
Attempt attach(State& s) {
    int rc = sqlite3_open_v2(s.file.c_str(), &s.db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) return failure(s.db, rc, "open");
    sqlite3_extended_result_codes(s.db, 1);
    sqlite3_busy_timeout(s.db, kBusyTimeoutMs);
    // Until the file is known to be ours and sound, closing must not checkpoint into it nor
    // delete its -wal: a file that gets moved aside keeps what it held.
    sqlite3_db_config(s.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    std::optional<std::string> check = pragmaText(s.db, "PRAGMA quick_check", rc);
    if (rc != SQLITE_OK) return failure(s.db, rc, "quick_check");
    if (check != "ok") return {Attempt::Corrupt, "quick_check: " + check.value_or("no result")};

    std::optional<std::string> appId = pragmaText(s.db, "PRAGMA application_id", rc);
    if (rc != SQLITE_OK) return failure(s.db, rc, "application_id");
    if (appId && *appId != "0" && *appId != std::to_string(kApplicationId))
        return {Attempt::Foreign, "application id " + *appId};

    std::optional<std::string> existing =
        pragmaText(s.db, "SELECT type FROM sqlite_master WHERE name = 'settings' COLLATE NOCASE", rc);
    if (rc != SQLITE_OK) return failure(s.db, rc, "schema");

    Attempt result;
    if (existing) {
        // The table exists: it is usable if our statements compile against it.
        Stmt select = prepare(s.db, kSelectSettings, &rc);
        if (select) s.upsert = prepare(s.db, kUpsertSettings, &rc);
        if (s.upsert) s.erase = prepare(s.db, kDeleteSetting, &rc);
        if (s.erase) s.eraseAll = prepare(s.db, kDeleteAllSettings, &rc);
        if (!s.eraseAll) {
            if ((rc & 0xff) == SQLITE_ERROR) {
                return {Attempt::Corrupt, std::string("unusable settings table: ") + sqlite3_errmsg(s.db)};
            }
            return failure(s.db, rc, "schema");
        }
        int skipped = 0;
        rc = loadRows(select.get(), s.values, skipped);
        if (rc != SQLITE_OK) return failure(s.db, rc, "read");
        result.loaded = true;
        if (skipped > 0) {
            Log::warning(fmt::format("[store] settings file {} has {} unusable rows; they are ignored",
                                     s.file.string(), skipped));
        }
    }

    if (sqlite3_db_readonly(s.db, "main") == 1)
        return {Attempt::Unwritable, "the file is read-only", result.loaded};
    std::optional<std::string> mode = pragmaText(s.db, "PRAGMA journal_mode=WAL", rc);
    if (rc != SQLITE_OK) {
        Attempt a = failure(s.db, rc, "journal_mode");
        a.loaded = result.loaded;
        return a;
    }
    if (mode != "wal")
        return {Attempt::Unwritable, "cannot use WAL (journal mode " + mode.value_or("?") + ")",
                result.loaded};
    if (s.syncsHeld)
        holdSyncs(s);
    else
        sqlite3_exec(s.db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);

    // Creates the table if needed and stamps the file as ours; as it always writes, it also
    // proves that the file can be written.
    std::string setup = std::string("BEGIN IMMEDIATE; ") + kCreateSettings +
                        "; PRAGMA application_id = " + std::to_string(kApplicationId) + "; COMMIT;";
    rc = sqlite3_exec(s.db, setup.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        Attempt a = failure(s.db, rc, "write");
        sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
        a.loaded = result.loaded;
        return a;
    }
    if (!existing) {
        s.upsert = prepare(s.db, kUpsertSettings, &rc);
        if (s.upsert) s.erase = prepare(s.db, kDeleteSetting, &rc);
        if (s.erase) s.eraseAll = prepare(s.db, kDeleteAllSettings, &rc);
        if (!s.eraseAll) return {Attempt::Unwritable, std::string("prepare: ") + sqlite3_errmsg(s.db)};
    }
    sqlite3_db_config(s.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return result;
}

// What a file holds, read without writing or creating anything: no -shm (the WAL index is kept in
// memory by the exclusive locking mode; "unix-none" takes no file locks, which a read-only file on
// a full or read-only disk could not always take either), nothing checkpointed, nothing deleted.
// The data dir lock keeps another game from writing meanwhile.
struct Inspection {
    enum Verdict { Ours, Foreign, Unreadable } verdict = Unreadable;
    std::string reason;  // Foreign: whose it seems to be
    ValueMap values;     // Ours: the settings it holds
};

// True when the file starts as every SQLite database does. Only such a file is inspected: on
// anything else (an empty file, noise) a connection without locks might take a -wal beside it for
// stale and delete it, where the store's own connection moves it aside with the file.
bool looksLikeDatabase(const fs::path& file) {
    static constexpr char kMagic[] = "SQLite format 3";  // with its NUL: 16 bytes
    char head[100] = {};
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kMagic, sizeof kMagic) == 0;
}

Inspection inspect(const fs::path& file) {
    Inspection in;
    if (!looksLikeDatabase(file)) {
        in.reason = "not a database";
        return in;
    }
    // Without a -wal everything is in the database file, and immutable=1 reads it alone; with a
    // -wal, a read-only connection needs either a -shm or the exclusive locking mode set below.
    std::error_code ec;
    const bool hasWal = fs::file_size(withSuffix(file, "-wal"), ec) > 0 && !ec;
    std::string uri = "file:" + uriPath(file) + (hasWal ? "?mode=ro&vfs=unix-none" : "?immutable=1");
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
    std::optional<std::string> appId;
    if (rc == SQLITE_OK) appId = pragmaText(db, "PRAGMA application_id", rc);
    std::vector<std::string> tables;
    if (rc == SQLITE_OK) {
        Stmt st = prepare(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", &rc);
        while (st && (rc = sqlite3_step(st.get())) == SQLITE_ROW) tables.push_back(columnText(st.get(), 0));
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
        in.reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return in;
    }
    const bool ours = appId == std::to_string(kApplicationId);
    // A file with no id and nothing in it (created empty, by us or by SQLite) is ours to set up.
    if (!ours && !(appId == "0" && tables.empty())) {
        in.verdict = Inspection::Foreign;
        in.reason = "application id " + appId.value_or("?") + ", tables: ";
        for (std::size_t i = 0; i < tables.size() && i < 5; ++i) in.reason += (i ? ", " : "") + tables[i];
        if (tables.size() > 5) in.reason += fmt::format(" and {} more", tables.size() - 5);
        if (tables.empty()) in.reason += "none";
        sqlite3_close_v2(db);
        return in;
    }
    in.verdict = Inspection::Ours;
    if (std::find(tables.begin(), tables.end(), "settings") != tables.end()) {
        Stmt select = prepare(db, kSelectSettings, &rc);
        int skipped = 0;
        if (select) rc = loadRows(select.get(), in.values, skipped);
        if (rc != SQLITE_OK) {
            in.values.clear();
            in.verdict = Inspection::Unreadable;
            in.reason = sqlite3_errmsg(db);
        }
    }
    sqlite3_close_v2(db);
    return in;
}

void resetSession(State& s) {
    dropDatabase(s);
    s.values.clear();
    s.sides.clear();
    s.file.clear();
    s.errorLogged = false;
}

void memoryOnly(State& s, const std::string& line) {
    dropDatabase(s);
    if (!s.errorLogged) Log::error(line);
    s.errorLogged = true;
}

std::string keptInMemory(std::string_view reason) {
    return fmt::format("({}); settings are kept in memory only for this run", reason);
}

// A write (or flush) failed: from now on the store lives in memory only.
void writeFailed(State& s, int rc) {
    std::string reason = s.db ? sqlite3_errmsg(s.db) : sqlite3_errstr(rc);
    memoryOnly(s,
               fmt::format("[store] writing settings file {} failed ({}); settings are kept in memory only "
                           "for the rest of this run",
                           s.file.string(), reason));
}

// ---- values -------------------------------------------------------------------------------

bool sameValue(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (const float* f = std::get_if<float>(&a)) {
        return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    }
    return a == b;
}

void setValue(std::string_view key, Value v) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(key);
    if (it != s.values.end() && sameValue(it->second, v)) return;
    if (it == s.values.end())
        it = s.values.emplace(std::string(key), std::move(v)).first;
    else
        it->second = std::move(v);
    if (!s.db) return;

    sqlite3_stmt* st = s.upsert.get();
    bindText(st, 1, key);
    sqlite3_bind_int(st, 2, static_cast<int>(it->second.index()) + 1);
    std::visit(
        [st](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::int32_t>) {
                sqlite3_bind_int(st, 3, value);
            } else if constexpr (std::is_same_v<T, float>) {
                if (std::isnan(value))
                    sqlite3_bind_null(st, 3);
                else
                    sqlite3_bind_double(st, 3, value);
            } else {
                bindText(st, 3, value);
            }
        },
        it->second);
    if (int rc = runWrite(st); rc != SQLITE_OK) writeFailed(s, rc);
}

template <class T>
T getValue(std::string_view key, T def) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(key);
    if (it == s.values.end()) return def;
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return def;
}

// ---- side tables --------------------------------------------------------------------------

std::string quotedName(const std::string& name) {
    return "\"" + name + "\"";
}

void attachSide(State& s, const std::string& name, SideTable& t) {
    std::string table = quotedName(name);
    int rc = sqlite3_exec(s.db,
                          ("CREATE TABLE IF NOT EXISTS " + table +
                           "(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID")
                              .c_str(),
                          nullptr, nullptr, nullptr);
    Stmt select;
    if (rc == SQLITE_OK) select = prepare(s.db, "SELECT key, value FROM " + table, &rc);
    if (select)
        t.upsert =
            prepare(s.db,
                    "INSERT INTO " + table +
                        "(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                    &rc);
    if (t.upsert) t.erase = prepare(s.db, "DELETE FROM " + table + " WHERE key = ?1", &rc);
    if (!t.erase) {
        if ((rc & 0xff) != SQLITE_ERROR) return writeFailed(s, rc);
        Log::warning(fmt::format("[store] side table {} in {} cannot be used ({}); it is kept in memory only",
                                 name, s.file.string(), sqlite3_errmsg(s.db)));
        t.upsert.reset();
        return;
    }
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        t.values.insert_or_assign(columnText(select.get(), 0), columnText(select.get(), 1));
    }
    if (rc != SQLITE_DONE) return writeFailed(s, rc);
    t.stored = true;
}

SideTable* side(State& s, std::string_view table) {
    if (!Store::validSideTableName(table)) {
        Log::warning(fmt::format("[store] invalid side table name \"{}\"; ignored", table));
        return nullptr;
    }
    std::string name(table);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto [it, inserted] = s.sides.try_emplace(name);
    if (inserted && s.db) attachSide(s, name, it->second);
    return &it->second;
}

// Flush's work: a full checkpoint of the WAL into the database file.
void checkpoint(State& s) {
    releaseSyncs(s);
    int frames = -1, copied = -1;
    int rc = sqlite3_wal_checkpoint_v2(s.db, "main", SQLITE_CHECKPOINT_FULL, &frames, &copied);
    if ((rc & 0xff) == SQLITE_BUSY || (rc == SQLITE_OK && copied < frames)) {
        // Only another process using the file can hold the checkpoint back.
        Log::warning(
            fmt::format("[store] flush of {} could not complete: the file is in use", s.file.string()));
    } else if (rc != SQLITE_OK) {
        writeFailed(s, rc);
    }
}

}  // namespace

// ---- Store ----------------------------------------------------------------------------------

bool Store::open(const fs::path& dataDirArg, bool syncsHeld) {
    const fs::path dataDir = dataDirArg.empty() ? fs::path(".") : dataDirArg;
    State& s = state();
    std::lock_guard lock(s.mutex);
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(closeAtExit); });

    resetSession(s);
    s.syncsHeld = syncsHeld;
    s.file = dataDir / kFileName;
    std::string why;
    if (!makeDataDir(dataDir, why)) {
        memoryOnly(s,
                   fmt::format("[store] cannot create data dir {} {}", dataDir.string(), keptInMemory(why)));
        return false;
    }
    if (!createFileIfMissing(s.file, why)) {
        memoryOnly(
            s, fmt::format("[store] cannot create settings file {} {}", s.file.string(), keptInMemory(why)));
        return false;
    }

    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const fs::path f = withSuffix(s.file, suffix);
        if (auto what = notRegularFile(f, *suffix == '\0')) {
            memoryOnly(s,
                       fmt::format("[store] {} is {}, not a regular file; it is left as it is and settings "
                                   "are kept in memory only for this run",
                                   f.string(), *what));
            return false;
        }
    }
    auto notOurs = [&](const std::string& whose) {
        memoryOnly(s,
                   fmt::format("[store] settings file {} belongs to another program ({}); it is left as it "
                               "is and settings are kept in memory only for this run",
                               s.file.string(), whose));
    };
    // Whose the file is, and what it holds, before anything could change it.
    Inspection seen = inspect(s.file);
    if (seen.verdict == Inspection::Foreign) {
        notOurs(seen.reason);
        return false;
    }

    // Checked before SQLite touches anything: a read-only connection would leave read-only -wal
    // and -shm files behind, which keep the store read-only after the file is made writable again.
    Attempt a;
    if (!writable(dataDir, why))
        a = {Attempt::Unwritable, "the data dir is not writable: " + why};
    else if (!writable(s.file, why))
        a = {Attempt::Unwritable, "the file is not writable: " + why};
    else
        a = attach(s);
    if (a.status == Attempt::Foreign) {
        dropDatabase(s);
        s.values.clear();
        notOurs(a.reason);
        return false;
    }
    if (a.status == Attempt::Corrupt) {
        dropDatabase(s);
        s.values.clear();
        std::optional<fs::path> moved = moveAside(s.file, why);
        if (!moved) {
            memoryOnly(
                s,
                fmt::format("[store] settings file {} is not a valid store ({}) and cannot be moved aside {}",
                            s.file.string(), a.reason, keptInMemory(why)));
            return false;
        }
        Log::error(fmt::format(
            "[store] settings file {} is not a valid store; moved aside to {} and starting from defaults "
            "({})",
            s.file.string(), moved->string(), a.reason));
        if (!createFileIfMissing(s.file, why)) {
            memoryOnly(s, fmt::format("[store] cannot create settings file {} {}", s.file.string(),
                                      keptInMemory(why)));
            return false;
        }
        a = attach(s);
        if (a.status != Attempt::Ok) a.status = Attempt::Unwritable;
    }
    if (a.status == Attempt::Unwritable) {
        dropDatabase(s);
        // What was read before writing failed (a full disk, a read-only one) is the player's
        // progress for this run.
        if (!a.loaded) s.values = std::move(seen.values);
        memoryOnly(s, fmt::format("[store] cannot write settings file {} {}", s.file.string(),
                                  keptInMemory(a.reason)));
        return false;
    }
    return true;
}

void Store::close() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    resetSession(s);
}

void Store::releaseSyncs() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    mewo::platform::releaseSyncs(s);
}

bool Store::syncsHeld() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.syncsHeld && s.db;
}

fs::path Store::resolveDataDir(std::optional<std::string> cliDataDir) {
    if (cliDataDir && !cliDataDir->empty()) return fs::path(*cliDataDir);
    auto env = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v ? std::string(v) : std::string();
    };
    if (std::string dir = env("MEWO_DATA_DIR"); !dir.empty()) return fs::path(dir);
    // XDG base directory rules: relative values are invalid and ignored.
    if (std::string xdg = env("XDG_DATA_HOME"); !xdg.empty() && fs::path(xdg).is_absolute()) {
        return fs::path(xdg) / "mewo";
    }
    std::string home = env("HOME");
    if (home.empty()) {
        std::vector<char> buf(16384);
        passwd pw{};
        passwd* found = nullptr;
        if (getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) {
            home = found->pw_dir;
        }
    }
    // With no home at all, the same layout under the working directory.
    return (home.empty() ? fs::path() : fs::path(home)) / ".local" / "share" / "mewo";
}

std::int32_t Store::GetInt(std::string_view key, std::int32_t def) {
    return getValue<std::int32_t>(key, def);
}
void Store::SetInt(std::string_view key, std::int32_t value) {
    setValue(key, Value(value));
}
float Store::GetFloat(std::string_view key, float def) {
    return getValue<float>(key, def);
}
void Store::SetFloat(std::string_view key, float value) {
    setValue(key, Value(value));
}
std::string Store::GetString(std::string_view key, std::string_view def) {
    return getValue<std::string>(key, std::string(def));
}
void Store::SetString(std::string_view key, std::string_view value) {
    setValue(key, Value(std::string(value)));
}

bool Store::HasKey(std::string_view key) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.values.find(key) != s.values.end();
}

Store::Kind Store::KindOf(std::string_view key) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.values.find(key);
    if (it == s.values.end()) return Kind::None;
    return static_cast<Kind>(it->second.index() + 1);
}

void Store::DeleteKey(std::string_view key) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (auto it = s.values.find(key); it != s.values.end()) s.values.erase(it);
    if (!s.db) return;
    bindText(s.erase.get(), 1, key);
    if (int rc = runWrite(s.erase.get()); rc != SQLITE_OK) writeFailed(s, rc);
}

void Store::DeleteAll() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.values.clear();
    if (!s.db) return;
    if (int rc = runWrite(s.eraseAll.get()); rc != SQLITE_OK) writeFailed(s, rc);
}

void Store::Flush() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.db) return;
    if (s.batchDepth > 0) {
        s.flushPending = true;  // a checkpoint cannot run inside the batch's transaction
        return;
    }
    checkpoint(s);
}

Store::Batch::Batch() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.batchDepth++ > 0 || !s.db) return;
    if (int rc = sqlite3_exec(s.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK)
        writeFailed(s, rc);
}

Store::Batch::~Batch() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.batchDepth == 0 || --s.batchDepth > 0) return;  // closed meanwhile, or an inner batch
    const bool flush = std::exchange(s.flushPending, false);
    if (!s.db) return;
    if (int rc = sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
        // Closing the connection rolls the whole batch back: none of it reaches the file.
        writeFailed(s, rc);
        return;
    }
    if (flush) checkpoint(s);
}

std::optional<std::string> Store::sideGet(std::string_view table, std::string_view key) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    SideTable* t = side(s, table);
    if (!t) return std::nullopt;
    auto it = t->values.find(key);
    if (it == t->values.end()) return std::nullopt;
    return it->second;
}

bool Store::sideSet(std::string_view table, std::string_view key, std::string_view value) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    SideTable* t = side(s, table);
    if (!t) return false;
    auto it = t->values.find(key);
    if (it != t->values.end() && it->second == value) return true;
    if (it == t->values.end())
        t->values.emplace(std::string(key), std::string(value));
    else
        it->second = std::string(value);
    if (!t->stored || !s.db) return true;
    bindText(t->upsert.get(), 1, key);
    bindText(t->upsert.get(), 2, value);
    if (int rc = runWrite(t->upsert.get()); rc != SQLITE_OK) writeFailed(s, rc);
    return true;
}

bool Store::sideDelete(std::string_view table, std::string_view key) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    SideTable* t = side(s, table);
    if (!t) return false;
    if (auto it = t->values.find(key); it != t->values.end()) t->values.erase(it);
    if (!t->stored || !s.db) return true;
    bindText(t->erase.get(), 1, key);
    if (int rc = runWrite(t->erase.get()); rc != SQLITE_OK) writeFailed(s, rc);
    return true;
}

bool Store::validSideTableName(std::string_view table) {
    if (table.empty() || table.size() > kMaxSideTableName) return false;
    auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!alpha(table[0])) return false;
    for (char c : table) {
        if (!alpha(c) && !digit(c)) return false;
    }
    std::string lower(table);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower != "settings" && !lower.starts_with("sqlite_");
}

bool Store::persistent() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.db != nullptr;
}

fs::path Store::filePath() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.file;
}

DataDirLock::DataDirLock(const fs::path& dataDir) {
    std::string why;
    if (!makeDataDir(dataDir.empty() ? fs::path(".") : dataDir, why)) return;
    fd_ = ::open(dataDir.empty() ? "." : dataDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Held;
        return;
    }
    state_ = errno == EWOULDBLOCK ? State::Busy : State::Unavailable;
    ::close(fd_);
    fd_ = -1;
}

DataDirLock::~DataDirLock() {
    if (fd_ >= 0) ::close(fd_);
}

DataDirLock::DataDirLock(DataDirLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(std::exchange(other.state_, State::Unavailable)) {}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        state_ = std::exchange(other.state_, State::Unavailable);
    }
    return *this;
}

}  // namespace mewo::platform
