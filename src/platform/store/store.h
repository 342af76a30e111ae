#pragma once
// The game's settings store: one per process, a flat map from exact, case-sensitive text keys to
// 32-bit signed ints, 32-bit floats and texts. Reads come from memory; every write is also written
// through to SQLite at once (<data dir>/settings.sqlite3, WAL), so it survives a crash or kill of
// the process; Flush() makes everything written so far survive power loss too.
//
// Failures never reach the caller: a file that is not a valid store is moved aside
// (settings.sqlite3.corrupt-<YYYYMMDD-HHMMSS>) and the store starts from defaults; a store that
// cannot be written (read-only, disk full, open failure) keeps working in memory for the rest of
// the session, with what the file held, and logs a single error line. Only a regular file that is
// this game's (its application id, or an empty database) is ever written: a FIFO, a device, a
// directory or another program's SQLite file is left untouched and the store runs in memory. Before open()
// and after close() the store is memory-only and starts empty. Calls are serialised by an internal mutex.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mewo::platform {

class Store {
  public:
    // Opens (creating if needed) <dataDir>/settings.sqlite3 and loads it into memory, replacing
    // whatever the store held. Missing directories are created 0700, the file 0600. Returns true
    // when writes go to the file, false when the store fell back to memory only.
    // With syncsHeld, the file syncs of the session's first writes (a millisecond or more on a
    // real disk: the game's start-up writes) wait until releaseSyncs(), Flush() or close(). Every
    // write still survives a crash or kill of the process at once; power loss is covered after
    // the next Flush(), as always.
    static bool open(const std::filesystem::path& dataDir, bool syncsHeld = false);
    // Ends what open(dir, true) held back; the syncs themselves come with the next Flush().
    static void releaseSyncs();
    // Whether the syncs are held (open(dir, true) and no releaseSyncs(), Flush() or close() since).
    static bool syncsHeld();
    // Closes the file; the store is then memory-only and empty, as if open() was never called.
    static void close();
    // The --data-dir value if given, else $MEWO_DATA_DIR, else $XDG_DATA_HOME/mewo, else
    // $HOME/.local/share/mewo. Empty values count as unset; a relative $XDG_DATA_HOME is ignored.
    static std::filesystem::path resolveDataDir(std::optional<std::string> cliDataDir = std::nullopt);

    // Each key holds one kind: a getter of another kind returns its default, a setter of another
    // kind replaces the value and its kind.
    static std::int32_t GetInt(std::string_view key, std::int32_t def = 0);
    static void SetInt(std::string_view key, std::int32_t value);
    static float GetFloat(std::string_view key, float def = 0.0f);
    static void SetFloat(std::string_view key, float value);
    static std::string GetString(std::string_view key, std::string_view def = {});
    static void SetString(std::string_view key, std::string_view value);
    static bool HasKey(std::string_view key);
    enum class Kind { None, Int, Float, Text };
    // The kind a key holds (None when never written).
    static Kind KindOf(std::string_view key);
    static void DeleteKey(std::string_view key);
    // Deletes every settings key (side tables are kept).
    static void DeleteAll();
    // Checkpoints the WAL into the database file with a full sync (inside a Batch: once it ends).
    static void Flush();

    // While one lives, the writes made go to the file as one transaction when the outermost one
    // ends: all of them or, when that fails (a full disk), none (the store then keeps them in
    // memory only, as after any failed write). Reads see each write at once, as always.
    class Batch {
      public:
        Batch();
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
    };

    // Side tables: small text key/value tables of other platform modules, kept in the same file
    // (same write-through and memory fallback) but apart from the settings keys. Table names
    // match [A-Za-z_][A-Za-z0-9_]*, at most 64 characters, are case-insensitive (as SQL names are)
    // and may not be "settings" or begin with "sqlite_"; a call with another name logs a warning
    // and does nothing (sideGet returns nullopt, the others false). Tables are created on demand.
    static std::optional<std::string> sideGet(std::string_view table, std::string_view key);
    static bool sideSet(std::string_view table, std::string_view key, std::string_view value);
    static bool sideDelete(std::string_view table, std::string_view key);
    static bool validSideTableName(std::string_view table);

    // True while writes go to the file (open() succeeded and nothing has failed since).
    static bool persistent();
    // <data dir>/settings.sqlite3 of the last open(), empty before open() and after close().
    static std::filesystem::path filePath();
};

// An advisory lock on a data dir, held while the object lives: two games on one store would each
// write from their own copy of the values, and the later writes of one would silently undo the
// other's. flock(2) on the directory itself: it creates nothing, so a read-only data dir can be
// locked too, and the kernel drops it when the process dies, however it dies.
class DataDirLock {
  public:
    enum class State { Held, Busy, Unavailable };
    DataDirLock() = default;
    // Creates the dir (0700) when it is missing, then takes the lock without waiting. Busy: another
    // process holds it. Unavailable: the dir cannot be created or opened (the store then runs in
    // memory, and says so itself).
    explicit DataDirLock(const std::filesystem::path& dataDir);
    ~DataDirLock();
    DataDirLock(DataDirLock&& other) noexcept;
    DataDirLock& operator=(DataDirLock&& other) noexcept;
    State state() const { return state_; }

  private:
    int fd_ = -1;
    State state_ = State::Unavailable;
};

}  // namespace mewo::platform
