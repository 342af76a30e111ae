// Reading a script: its file, its lines, the numbers in them, and the table of commands.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

#include "app/script.h"
#include "app/script_internal.h"
#include "platform/core/log.h"

namespace mewo::app {

// Turns script text into checked ScriptLines. load reads the file under a size limit and hands its
// text to parse, which drops comments, splits each line, finds its command in the table and runs
// that command's check; the first bad line refuses the whole script. The number parsers serve both
// the checks and the run steps, so the two accept the same spellings. The table receives the
// built-in commands at its first lookup, and commands from elsewhere must be added before a script
// that uses them is parsed.
std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return "";
    const auto e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

std::string unquote(const std::string& s) {
    // The size test keeps a lone quote from counting as both ends. Only the outer pair goes; inner
    // quotes stay.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

std::string textArg(const ScriptLine& l) {
    return unquote(l.rest);
}

std::string restAfter(const ScriptLine& l, std::size_t words) {
    std::size_t at = 0;
    // Each turn moves `at` past one word: in "hp int 7" it stops at 2, then at 6, and two skipped
    // words leave "7". Running out of words gives an empty text.
    for (std::size_t i = 0; i < words; ++i) {
        at = l.rest.find_first_not_of(" \t", at);
        if (at == std::string::npos) return "";
        at = l.rest.find_first_of(" \t", at);
        if (at == std::string::npos) return "";
    }
    return trim(std::string_view(l.rest).substr(at));
}

Check argCount(std::size_t min, std::size_t max, const char* usage) {
    // `usage` is captured as a pointer, so it must outlive the check; string literals do.
    return [=](const ScriptLine& l) -> std::optional<std::string> {
        if (l.args.size() < min || l.args.size() > max) return std::string("usage: ") + usage;
        return std::nullopt;
    };
}

Check needsText(const char* usage) {
    return [=](const ScriptLine& l) -> std::optional<std::string> {
        if (l.rest.empty()) return std::string("usage: ") + usage;
        return std::nullopt;
    };
}

// ---- numbers -----------------------------------------------------------------------------------
std::optional<double> parseNumber(std::string_view s, double lo, double hi) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars reads "inf" and "nan", and stops quietly at the 's' of "5s", hence the extra
    // tests. NaN must go before the range test, where it compares false with both bounds and would
    // pass.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

std::optional<std::int64_t> parseInteger(std::string_view s, std::int64_t lo, std::int64_t hi) {
    std::string_view digits = s;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t i = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
    // The integer path comes first so that values above 2^53 stay exact.
    if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() && digits.front() != '+')
        return i >= lo && i <= hi ? std::optional(i) : std::nullopt;
    if (ec == std::errc::result_out_of_range) return std::nullopt;
    // Whole numbers written as "3.0" or "1e3": exact only below 2^53.
    constexpr double exact = 9007199254740992.0;
    // Passes `s`, not `digits`: parseNumber drops one plus itself, so "++5" handed over as "+5"
    // would be accepted as 5.
    const auto v = parseNumber(s, -exact, exact);
    if (!v || *v != std::floor(*v)) return std::nullopt;
    const auto whole = static_cast<std::int64_t>(*v);
    if (whole < lo || whole > hi) return std::nullopt;
    return whole;
}

// ---- the script file ---------------------------------------------------------------------------
std::optional<std::string> readScriptFile(const std::string& path, std::string* error) {
    auto refuse = [&](const std::string& why) -> std::optional<std::string> {
        if (error) *error = "cannot read the script " + path + ": " + why;
        return std::nullopt;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return refuse(S_ISDIR(st.st_mode) ? "it is a directory" : std::strerror(errno));
    }
    std::string text;
    char buf[65536];
    // Reads until end of file without relying on a reported size, so a pipe works too.
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close may change errno.
            const int err = errno;
            ::close(fd);
            return refuse(std::strerror(err));
        }
        if (n == 0) break;
        // Tested before appending, so the text never exceeds the limit; a file of exactly that
        // size is accepted.
        if (text.size() + static_cast<std::size_t>(n) > kMaxScriptBytes) {
            ::close(fd);
            return refuse(fmt::format("it is larger than {} MiB", kMaxScriptBytes >> 20));
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// ---- the commands' table -----------------------------------------------------------------------
namespace {
std::vector<ScriptCommand>& registry() {
    static std::vector<ScriptCommand> commands;
    return commands;
}
}  // namespace

void addScriptCommand(ScriptCommand command) {
    auto& r = registry();
    // A later command replaces an earlier one of the same name, so names stay unique.
    std::erase_if(r, [&](const ScriptCommand& c) { return c.name == command.name; });
    r.push_back(std::move(command));
}

const std::vector<ScriptCommand>& scriptCommands() {
    // Registers the built-ins once. That step must go on using addScriptCommand, which reaches
    // registry() directly; calling scriptCommands() from it would re-enter this initialisation.
    static const bool once = (registerBuiltinCommands(), true);
    (void)once;
    return registry();
}

const ScriptCommand* findCommand(const std::string& name) {
    // The pointer leads into the vector, so adding a command may invalidate it.
    for (auto& c : scriptCommands())
        if (c.name == name) return &c;
    return nullptr;
}

// ---- lines -------------------------------------------------------------------------------------
std::optional<Script> Script::parse(const std::string& text, const std::string& label, std::string* error) {
    Script s;
    s.label = label;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines count too, so reported numbers match the file.
        ++number;
        // A '#' starts a comment, unless it is inside quotes or starts a selector ("#id").
        std::string line;
        bool quoted = false;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '"') quoted = !quoted;
            if (c == '#' && !quoted && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
                // In `click #play # go` the first '#' is kept and the second ends the line. `wait
                // 1 #pause` therefore has two arguments and fails its check.
                const bool selector = i + 1 < raw.size() && raw[i + 1] != ' ' && raw[i + 1] != '#' && i > 0;
                if (!selector) break;
            }
            line.push_back(c);
        }
        line = trim(line);
        if (line.empty()) continue;
        ScriptLine l;
        l.number = number;
        const auto sp = line.find_first_of(" \t");
        l.command = line.substr(0, sp);
        l.rest = sp == std::string::npos ? "" : trim(line.substr(sp));
        std::istringstream words(l.rest);
        // Quotes do not group words here: "a b" gives two args, so texts are taken from `rest`.
        for (std::string w; words >> w;) l.args.push_back(w);
        const ScriptCommand* c = findCommand(l.command);
        if (!c) {
            if (error) *error = fmt::format("{}:{}: unknown command \"{}\"", label, number, l.command);
            return std::nullopt;
        }
        if (auto why = c->check(l)) {
            if (error) *error = fmt::format("{}:{}: {}: {}", label, number, l.command, *why);
            return std::nullopt;
        }
        s.lines.push_back(std::move(l));
    }
    return s;
}

std::optional<Script> Script::load(const std::string& path, std::string* error) {
    auto text = readScriptFile(path, error);
    if (!text) return std::nullopt;
    return parse(*text, path, error);
}

}  // namespace mewo::app
