#include "log.h"

#include <fmt/format.h>

#include <cstdio>

namespace mewo::platform {
namespace {
std::vector<LogLine>& store() {
    static std::vector<LogLine> lines;
    return lines;
}
bool& echo() {
    static bool on = true;
    return on;
}
}  // namespace

void Log::write(LogLevel level, std::string_view text) {
    store().push_back({level, std::string(text)});
    if (echo()) {
        std::string line = format(store().back());
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}

const std::vector<LogLine>& Log::lines() {
    return store();
}
void Log::clear() {
    store().clear();
}
void Log::setEcho(bool on) {
    echo() = on;
    if (on) std::fflush(stdout);
}

std::string_view Log::levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

std::string Log::format(const LogLine& line) {
    return fmt::format("[{}] {}", levelName(line.level), line.text);
}

}  // namespace mewo::platform
