// Fuzz target: the headless script parser. Any text must either parse or be refused with an
// error of the form "<label>:<line>: <reason>"; a crash or an exception is a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/script.h"
#include "platform/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mewo::platform::Log::setEcho(false);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto script = mewo::app::Script::parse(text, "fuzz.script", &error);
    if (!script && error.rfind("fuzz.script:", 0) != 0) {
        std::fprintf(stderr, "refused without a located error: \"%s\"\n", error.c_str());
        std::abort();
    }
    if (script) {
        for (const auto& line : script->lines) {
            if (line.command.empty() || line.number < 1) {
                std::fprintf(stderr, "parsed line %d has no command\n", line.number);
                std::abort();
            }
        }
    }
    return 0;
}
