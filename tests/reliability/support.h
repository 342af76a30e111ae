#pragma once
// Helpers of the reliability tests: scratch directories, child processes with their output, and
// the game's own executable.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace mewo::reliability {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

std::string readFile(const fs::path& p);
void writeFile(const fs::path& p, const std::string& bytes);

struct ChildOptions {
    // Root ignores file modes: drop the capabilities that let it, for the child and what it runs.
    bool withoutFileOverrides = false;
    std::vector<std::string> env;  // NAME=VALUE added to the environment
};

struct Finished {
    int status = 0;      // as from waitpid
    std::string output;  // standard output and error, interleaved
    bool exited(int code) const;
    std::string describe() const;  // "exit 1" / "signal 9", for messages
};

// Runs argv to its end.
Finished runToEnd(const std::vector<std::string>& argv, const ChildOptions& options = {});

// A running child whose standard output is read as it comes.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ~Child();
    // Reads what is available until `until` (or end of output); returns false at end of output.
    bool readUntil(std::chrono::steady_clock::time_point until);
    // SIGKILL, then reads the rest of the output and reaps the child.
    Finished kill();
    // Waits for the end without killing.
    Finished wait();
    const std::string& output() const { return out_; }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string out_;
    Finished reap();
};

// The database files the store moved aside beside it (their -wal/-shm companions not counted).
std::vector<fs::path> movedAside(const fs::path& dataDir);

// Writes `key` = `value` to the store on `dir` from a child that dies without closing it, as a killed
// game leaves it: the value is only in the -wal.
void leaveInWalOnly(const fs::path& dir, const std::string& key, int value);

// Lines of `output` at [error] level.
std::vector<std::string> errorLines(const std::string& output);

}  // namespace mewo::reliability
