#pragma once
// The running game: start-up from the command line, the headless frame loop, and the hooks the
// script player drives.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/script.h"
#include "platform/store/store.h"

namespace mewo::app {

// Another game holds the data dir: this one must not start on it.
struct DataDirInUse : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    bool headless = false;
    std::optional<std::string> scriptFile;
    bool demo = false;
    std::optional<double> seconds;
    double dt = 1.0 / 60.0;
    std::optional<std::uint64_t> seed;
    std::optional<std::string> dataDir;
    std::optional<std::string> network;
    std::optional<std::string> ads;
    std::optional<std::string> clock;
    std::optional<std::string> locale;
    std::filesystem::path assetsDir;
};

class App {
  public:
    explicit App(Options options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    // Sets up the device, the store, the assets and scene 0. Throws std::runtime_error with a
    // message for the user when something the game needs is broken, DataDirInUse when another
    // game runs on the same data dir.
    // Scene 0 is built from what it needs: the other assets and the templates are read when first
    // looked up, and at the latest before the second frame (readRest), so a bad file still stops
    // the game as it starts, with the same message.
    void start();
    // One step of the fixed clock: a frame, or only real time passing while in the background.
    // The first one ends the start-up (endStartUp); the second reads the rest first.
    void step();
    // The first frame has run: the store's file syncs, held back while the game starts, are
    // released (the windowed loop, which runs its frames itself, calls this after the first).
    void endStartUp();
    // Reads the assets and templates not read yet; throws as start() does on a bad file.
    void readRest();
    bool inBackground() const;
    bool quitRequested() const;
    double dt() const { return options_.dt; }
    const Options& options() const { return options_; }
    // Headless: runs the script (the demo's, or none: --seconds of frames, 10 by default);
    // returns the exit status.
    int runHeadless(std::optional<Script> script);
    void shutdown();

  private:
    Options options_;
    void removeScratchDataDir();
    // The demo's own data directory, made at start and removed at shutdown (see start()).
    std::filesystem::path scratchDataDir_;
    platform::DataDirLock dataDirLock_;
    bool startingUp_ = false;
    bool restToRead_ = false;
};

// The script a run plays: --script FILE, or the demo's with --demo; nullopt with `error` empty when
// there is none, with `error` set when it cannot be read or does not parse.
std::optional<Script> scriptOf(const Options& options, std::string* error);

// Where the game's assets are: $MEWO_ASSETS_DIR, else the folder beside the executable, else the
// source tree the build came from.
std::filesystem::path findAssetsDir(const char* argv0);

}  // namespace mewo::app
