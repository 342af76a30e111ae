// Fuzz target: scene data, as Engine::loadSceneFromText reads a scene file. Any input must either
// build a scene or be refused with a SceneLoadError; another exception or a crash is a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

#include "platform/core/engine_internal.h"
#include "platform/core/layers.h"
#include "platform/core/log.h"
#include "platform/device/device.h"

using namespace mewo::platform;

namespace {

void setUpOnce() {
    static const bool ready = [] {
        Log::setEcho(false);
        Engine::reset();
        Device::setHeadless(true);
        const std::filesystem::path assets = MEWO_SOURCE_ASSETS;
        Engine& engine = Engine::get();
        engine.setAssetsDir(assets);
        Layers::load(assets / "layers.json");
        Assets::loadAll(assets);
        engine.loadTemplateDirectory(assets / "templates");
        return true;
    }();
    (void)ready;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    setUpOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        Engine::get().loadSceneFromText(text, "fuzz.json");
    } catch (const SceneLoadError&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "loadSceneFromText threw %s instead of SceneLoadError: %s\n", typeid(e).name(),
                     e.what());
        std::abort();
    }
    // The log is kept in memory; a long run must not grow it.
    Log::clear();
    return 0;
}
