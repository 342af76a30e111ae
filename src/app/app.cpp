/*
 * Brings the game up from its options, runs it a frame at a time and takes it down again. start()
 * sets up the device, random stream and ads, then picks and locks a data directory, opens the
 * store on it and builds scene 0 with other assets left pending. The first step() runs a frame and
 * releases the store's held syncs; a later one loads whatever is still pending before its frame.
 * The flags startingUp_ and restToRead_ carry that order from call to call. shutdown() also works
 * after a start() that threw part way.
 */
#include "app/app.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "app/demo_summary.h"
#include "app/script.h"
#include "platform/ads_sdk/ad_network.h"
#include "platform/anim/random.h"
#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"
#include "platform/device/device.h"
#include "platform/store/store.h"

namespace mewo::app {

using namespace mewo::platform;

App::App(Options options) : options_(std::move(options)) {}

// Covers an App destroyed without shutdown(). After shutdown() the path is already empty and this
// does nothing.
App::~App() {
    removeScratchDataDir();
}

void App::removeScratchDataDir() {
    if (scratchDataDir_.empty()) return;
    // With an error_code, remove_all reports filesystem errors there instead of throwing, which
    // matters because the destructor comes through here. A failed removal is ignored.
    std::error_code ec;
    std::filesystem::remove_all(scratchDataDir_, ec);
    scratchDataDir_.clear();
}

std::filesystem::path findAssetsDir(const char* argv0) {
    // A variable that is set but empty counts as unset. A non-empty one is returned unchecked;
    // start() looks for scene0.json in it later.
    if (const char* env = std::getenv("MEWO_ASSETS_DIR"); env && *env) return env;
    std::error_code ec;
    const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    if (!ec) {
        // Climbs from the executable's folder: /opt/mewo/bin/mewo tries /opt/mewo/bin/assets, then
        // /opt/mewo/assets, then /opt/assets. The root itself is not tried.
        for (auto dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
            if (std::filesystem::exists(dir / "assets" / "scenes" / "scene0.json")) return dir / "assets";
    }
    (void)argv0;
    return MEWO_SOURCE_ASSETS;
}

void App::start() {
    Engine::reset();
    Engine& engine = Engine::get();
    Device::setHeadless(options_.headless);
    Device::setRealtimeSource([] { return Time::realtime(); });
    if (options_.network) {
        if (*options_.network == "online")
            Device::setReachabilityOverride(Reachability::ViaLocalNetwork);
        else if (*options_.network == "offline")
            Device::setReachabilityOverride(Reachability::NotReachable);
        else
            throw std::invalid_argument("--network takes online or offline");
    }
    if (options_.clock) {
        auto when = Device::parseClock(*options_.clock);
        if (!when) throw std::invalid_argument("--clock takes \"YYYY-MM-DD HH:MM:SS\"");
        Device::setClock(*when);
    }
    if (options_.locale) Device::setLocale(*options_.locale);
    // One random stream for the game: the given seed, else (windowed) the clock; headless runs
    // without --seed use 0 so they repeat exactly.
    Random::seed(options_.seed.value_or(
        options_.headless
            ? 0
            : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())));
    if (options_.ads) {
        if (auto why = AdNetwork::get().applyProfile(*options_.ads))
            throw std::invalid_argument("--ads: " + *why);
    }
    // Windowed, the player acts on ads through the overlay; headless the profile's viewer does.
    AdNetwork::get().setAutoViewer(options_.headless);

    // The demo plays a whole first visit and checks it as such, so unless --data-dir names a
    // folder it runs on a fresh one of its own: the player's saved progress is neither read nor
    // changed by it, and it passes however often it runs.
    std::filesystem::path dataDir;
    if (options_.demo && !options_.dataDir) {
        // mkdtemp overwrites the six X's in place, so on success this same string holds the path
        // of the new directory.
        std::string pattern = (std::filesystem::temp_directory_path() / "mewo-demo-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch data directory for the demo (" + pattern +
                                     "): " + std::strerror(errno));
        scratchDataDir_ = pattern;
        Log::info(
            "[demo] on a scratch data directory, removed afterwards: your saved progress is left alone");
        dataDir = scratchDataDir_;
    } else {
        dataDir = Store::resolveDataDir(options_.dataDir);
    }
    // Locked before the store opens, so a second game stops here without having opened the first
    // one's data. Only Busy stops the start; any other lock state lets it go on.
    dataDirLock_ = DataDirLock(dataDir);
    if (dataDirLock_.state() == DataDirLock::State::Busy)
        throw DataDirInUse("another game is running on the data dir " + dataDir.string() +
                           "; quit it first, or give this one another --data-dir");
    // Nothing the start-up writes waits for the disk (see Store::open).
    Store::open(dataDir, true);
    startingUp_ = true;

    const auto& assets = options_.assetsDir;
    if (!std::filesystem::exists(assets / "scenes" / "scene0.json"))
        throw std::runtime_error("cannot find the game's assets (looked in " + assets.string() +
                                 "); set MEWO_ASSETS_DIR");
    engine.setAssetsDir(assets);
    if (std::filesystem::exists(assets / "layers.json")) Layers::load(assets / "layers.json");
    // The assets and templates are registered before loadSceneNow(), because building the scene
    // looks up the ones it needs.
    Assets::loadLazily(assets);
    engine.loadTemplateDirectoryLater(assets / "templates");
    restToRead_ = true;
    engine.loadSceneNow(0);
}

void App::step() {
    // Not before the first frame, which is the start-up's to show as soon as it can.
    if (restToRead_ && !startingUp_) readRest();
    Engine::get().frameFixed(options_.dt);
    endStartUp();
}

void App::endStartUp() {
    if (!startingUp_) return;
    startingUp_ = false;
    Store::releaseSyncs();
}

void App::readRest() {
    // Cleared before the loads, so if one throws, a later step() does not read again.
    restToRead_ = false;
    Assets::loadPending();
    Engine::get().loadPendingTemplates();
}

bool App::inBackground() const {
    // With no AppLifecycle service the game counts as being in the foreground.
    auto* life = Engine::get().findService<AppLifecycle>();
    return life && life->inBackground();
}

bool App::quitRequested() const {
    return Device::quitRequested();
}

std::optional<Script> scriptOf(const Options& o, std::string* error) {
    error->clear();
    // The demo script is found through assetsDir, so the caller fills that in before calling. The
    // demo also wins if a script file is set as well.
    if (o.demo) return Script::load((o.assetsDir / "demo.script").string(), error);
    if (o.scriptFile) return Script::load(*o.scriptFile, error);
    return std::nullopt;
}

int App::runHeadless(std::optional<Script> loaded) {
    const bool scripted = loaded.has_value();
    ScriptPlayer player(*this, scripted ? std::move(*loaded) : Script{});
    // An explicit --seconds wins in both cases. Without it a script run passes -1, which the
    // command line cannot give since it accepts only 0 and up, and a run with no script passes 10.
    const double limit = options_.seconds.value_or(scripted ? -1.0 : 10.0);
    const auto began = std::chrono::steady_clock::now();
    const int status = player.run(limit);
    // The summary reads the quest manager and the stored coins, so it has to come before
    // shutdown(). It is printed whatever the status.
    if (options_.demo)
        printDemoSummary(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
    return status;
}

void App::shutdown() {
    startingUp_ = false;
    restToRead_ = false;
    // The order matters: the engine goes before the store, and the store closes before the lock is
    // replaced by an empty one, so no other game can take the directory while this one still has
    // it open. The scratch directory is deleted last, once nothing here uses it.
    Engine::reset();
    Store::close();
    dataDirLock_ = DataDirLock();
    removeScratchDataDir();
}

}  // namespace mewo::app
