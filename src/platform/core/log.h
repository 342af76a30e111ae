#pragma once
// The engine log: three levels, echoed to standard output as "[level] text" and kept in memory so
// tests and scripts can look back at what was written. Every entry is one line of bounded length.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mewo::platform {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
  public:
    // A line keeps at most this many bytes of its text; the rest is cut, and said to be.
    static constexpr std::size_t kMaxLineBytes = 4096;
    // Writes `text` as one line: control characters escaped (\n, \t, \xHH...), cut to
    // kMaxLineBytes.
    static void write(LogLevel level, std::string_view text);
    static void info(std::string_view text) { write(LogLevel::Info, text); }
    static void warning(std::string_view text) { write(LogLevel::Warning, text); }
    static void error(std::string_view text) { write(LogLevel::Error, text); }

    // Everything written since start-up (or the last clear()).
    static const std::vector<LogLine>& lines();
    static void clear();
    // Standard-output echo; on by default in the game, tests turn it off.
    static void setEcho(bool on);
    static std::string_view levelName(LogLevel level);
    // `text` as write() keeps it.
    static std::string clean(std::string_view text);
    // "[info] text" form, as echoed.
    static std::string format(const LogLine& line);
};

}  // namespace mewo::platform
