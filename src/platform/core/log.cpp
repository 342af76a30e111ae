/*
 * Collects log lines in memory and, while echo is on, also prints them to standard output. Text
 * passes through clean before it is stored, which shortens long lines and escapes control
 * characters. The printed line is made from the stored one, so both show the same text. The list
 * and the echo switch are shared by the whole process and take no lock.
 */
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

// Control characters would let a text from outside (a script, a path, a stored value) forge
// lines or move the terminal's cursor: they are written as \n, \r, \t or \xHH.
void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char ch : text) {
        // Plain char may be signed, and bytes from 0x80 up would then be negative and fail the
        // test below. As unsigned they pass, which keeps UTF-8 text intact.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7f) {
            out.push_back(ch);
            continue;
        }
        out.push_back('\\');
        switch (c) {
            case '\n':
                out.push_back('n');
                break;
            case '\r':
                out.push_back('r');
                break;
            case '\t':
                out.push_back('t');
                break;
            default:
                out.push_back('x');
                // High half first, then low: byte 0x1b becomes \x1b.
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
        }
    }
}

}  // namespace

// The limit counts bytes before escaping, so the result can be longer than kMaxLineBytes.
std::string Log::clean(std::string_view text) {
    std::string out;
    if (text.size() > kMaxLineBytes) {
        // text[keep] is the first byte dropped. If it continues a character, the cut moves back to
        // that character's lead byte, so a two-byte character across the limit is dropped whole.
        std::size_t keep = kMaxLineBytes;
        // Not inside a UTF-8 sequence.
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xc0) == 0x80) --keep;
        appendEscaped(out, text.substr(0, keep));
        out += fmt::format("... ({} more bytes cut)", text.size() - keep);
        return out;
    }
    appendEscaped(out, text);
    return out;
}

void Log::write(LogLevel level, std::string_view text) {
    store().push_back({level, clean(text)});
    if (echo()) {
        std::string line = format(store().back());
        // Added after escaping, so it is the one raw line break in the output.
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}

// Refers to the live list: a later write may move its elements, so do not hold on to one of them
// across logging.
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
    // Reached only by a value outside the enumeration, since the switch returns for each named
    // level.
    return "info";
}

std::string Log::format(const LogLine& line) {
    return fmt::format("[{}] {}", levelName(line.level), line.text);
}

}  // namespace mewo::platform
