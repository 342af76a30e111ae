// The real game given hostile command lines and scripts: each must end with the right exit
// status and one clear line saying what was wrong, never a crash, a hang or a silent success.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "support.h"

namespace mewo::reliability {
namespace {

using platform::Log;

// Through the privacy gate into the menu.
const std::string kToMenu = "network online\nclick #accept\nwait 4.1\n";

// One start of the game and what must come of it. The last two members have defaults, so most rows
// can stop after the expected line.
struct RunCase {
    const char* name;
    std::string script;             // written to run.script, unless `scriptPath` says otherwise
    std::vector<std::string> args;  // after --headless; {script} and {data} are replaced
    int exit;
    // May contain {script}, which is replaced by the real path. An empty string is found in the
    // first complete line, so such a row asks only for the exit status and some output.
    std::string line;  // a line of the output must contain this
    // Called after run.script is written, so it may change that file's mode or return another path
    // altogether.
    std::function<std::string(const fs::path& scratch)> scriptPath = nullptr;
    bool withoutFileOverrides = false;
};

// A placeholder is replaced only when it is the whole argument; "x{data}" would be passed on as it
// is. The loop copies each argument, so the case itself stays unchanged.
std::vector<std::string> argvOf(const RunCase& c, const std::string& script, const std::string& data) {
    std::vector<std::string> argv = {MEWO_GAME, "--headless"};
    for (std::string a : c.args) {
        if (a == "{script}") a = script;
        if (a == "{data}") a = data;
        argv.push_back(a);
    }
    return argv;
}

// The part must lie within one line, so a message broken by a stray newline is not found. Text
// after the last newline is not searched: in "a\nbc" the part "b" gives false.
bool hasLine(const std::string& output, const std::string& part) {
    std::size_t start = 0;
    for (std::size_t nl; (nl = output.find('\n', start)) != std::string::npos; start = nl + 1)
        if (output.substr(start, nl - start).find(part) != std::string::npos) return true;
    return false;
}

// Runs each case in a temporary dir of its own. The checks are EXPECTs, so one failing case does
// not keep the later ones from running.
void runCases(const std::vector<RunCase>& cases) {
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir t;
        std::string script = (t.path / "run.script").string();
        writeFile(script, c.script);
        // From here on script is the path the game gets, which the expected line must name too.
        if (c.scriptPath) script = c.scriptPath(t.path);
        ChildOptions o;
        o.withoutFileOverrides = c.withoutFileOverrides;
        Finished run = runToEnd(argvOf(c, script, (t.path / "data").string()), o);
        EXPECT_TRUE(run.exited(c.exit)) << run.describe() << ", expected exit " << c.exit << "\n"
                                        << run.output.substr(0, 3000);
        std::string want = c.line;
        // Replaces the first {script} only; 8 is the length of that placeholder.
        if (auto at = want.find("{script}"); at != std::string::npos) want.replace(at, 8, script);
        EXPECT_TRUE(hasLine(run.output, want)) << "no line contains: " << want << "\n"
                                               << run.output.substr(0, 3000);
    }
}

// Arguments shared by the script cases, still with their placeholders, which argvOf fills in for
// each run.
const std::vector<std::string> kScript = {"--script", "{script}", "--data-dir", "{data}"};

// Works on a copy, so kScript stays the same for the next caller. The extra options come after the
// shared ones.
std::vector<std::string> withScript(std::vector<std::string> more) {
    std::vector<std::string> a = kScript;
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// These scripts fail before a line of them can run, which is exit 2, as for a bad option. A script
// that starts and then fails gives 1 in the cases further down.
TEST(HostileScript, UnreadableScriptsAreBadUsage) {
    runCases({
        {"a directory", "", kScript, 2, "cannot read the script {script}: it is a directory",
         [](const fs::path& t) {
             // The path exists and can be opened, so a mere existence check would let it through.
             fs::create_directories(t / "dir.script");
             return (t / "dir.script").string();
         }},
        {"a file it may not read", "wait 1\n", kScript, 2,
         "cannot read the script {script}: Permission denied",
         [](const fs::path& t) {
             ::chmod((t / "run.script").c_str(), 0);
             // run.script was written before this call, so only its mode stands in the way. The
             // row also sets withoutFileOverrides, since root could read the file despite mode 0.
             return (t / "run.script").string();
         },
         true},
        {"a missing file", "", kScript, 2, "cannot read the script {script}: No such file or directory",
         [](const fs::path& t) { return (t / "missing.script").string(); }},
        {"endless input", "", kScript, 2, "cannot read the script /dev/zero: it is larger than 16 MiB",
         [](const fs::path&) { return std::string("/dev/zero"); }},
    });
}

TEST(HostileScript, NumbersOutOfRangeAreRefusedWhenTheScriptIsRead) {
    // Many values lie just past a limit, where a careless conversion would wrap or round.
    // 4294967296 is 2^32 and would become scene 0 in 32 bits; 1e39 is above the largest float,
    // about 3.4e38; 36526 days is one more than 100 years of 365.25 days.
    runCases({
        {"a scene index beyond 32 bits", "load 4294967296\n", kScript, 2,
         "run.script:1: load: usage: load N"},
        {"an int key beyond 32 bits", "set-key a int 3000000000\n", kScript, 2,
         "run.script:1: set-key: an int value must be a whole number from -2147483648 to 2147483647"},
        {"an int key below 32 bits", "set-key a int -2147483649\n", kScript, 2,
         "run.script:1: set-key: an int"},
        {"a float key beyond a float", "set-key a float 1e39\n", kScript, 2,
         "run.script:1: set-key: a float value must be a finite number"},
        {"an endless wait", "wait 1e300\n", kScript, 2,
         "run.script:1: wait: usage: wait SECONDS (0 to 1e+09)"},
        {"a NaN wait", "wait nan\n", kScript, 2, "run.script:1: wait: usage"},
        {"a frame count beyond 64 bits", "frames 99999999999999999999\n", kScript, 2,
         "run.script:1: frames: usage"},
        {"a clock leap beyond any date", "clock +1e300d\n", kScript, 2, "run.script:1: clock: usage"},
        {"a clock leap beyond 64 bits", "clock +99999999999999999999h\n", kScript, 2,
         "run.script:1: clock: usage"},
        {"a clock leap of more than a century", "clock +36526d\n", kScript, 2, "run.script:1: clock: usage"},
        {"a teleport to NaN", "teleport nan nan nan\n", kScript, 2, "run.script:1: teleport: usage"},
        {"a teleport beyond a float", "teleport 1e39 0 0\n", kScript, 2, "run.script:1: teleport: usage"},
        {"a key held forever", "key jump inf\n", kScript, 2, "run.script:1: key: usage"},
        {"a key held for 1e300 s", "key jump 1e300\n", kScript, 2, "run.script:1: key: usage"},
        {"a slider moved to NaN", "slide #volume nan\n", kScript, 2, "run.script:1: slide: usage"},
    });
}

TEST(HostileScript, ValuesAndTextsAreTakenByPosition) {
    // In "set-key text text text two" the first text is the key, the second the kind, and "text
    // two" the value. Looking for the kind by searching the line would split it in the wrong
    // place. The quotes around "  padded  " keep the outer spaces.
    runCases({
        {"a text key whose name holds its kind",
         "set-key mytext text hello\nexpect-key mytext \"hello\"\nset-key text text text two\n"
         "expect-key text \"text two\"\nset-key q text \"  padded  \"\nexpect-key q \"  padded  \"\n",
         kScript, 0, ""},
        {"a count whose name holds the count's own word", "count count\nexpect-log count count = 0\n",
         kScript, 0, "[script] count count = 0"},
    });
}

TEST(HostileScript, LinesThatDidNotRunFailTheRun) {
    runCases({
        {"expectations after Exit and Yes",
         kToMenu + "click #exitbutton\nclick #yes\nwait 1\nexpect-key PrivacyAccepted 1\nexpect-scene 1\n",
         kScript, 1, "run.script:7: not run: the game quit at line 5 (the 1 line after it did not run)"},
        {"a line after quit", "quit\nexpect-scene 0\n", kScript, 1,
         "run.script:2: not run: the game quit at line 1"},
        {"only waits after quit", "quit\nwait 1\nframes 3\n", kScript, 0, ""},
        {"--seconds ending inside a wait", "wait 3\nexpect-key Nope none\n", withScript({"--seconds", "1"}),
         1, "run.script:1: cut short: --seconds 1 ended the run here (the 1 line after it did not run)"},
        {"--seconds ending before a later wait", "wait 1\nexpect-key Nope none\nwait 0.5\n",
         withScript({"--seconds", "1.2"}), 1, "run.script:3: cut short: --seconds 1.2 ended the run here"},
        {"--seconds the script fits in", "wait 1\nexpect-key Nope none\n", withScript({"--seconds", "2"}), 0,
         ""},
    });
}

TEST(HostileCommandLine, BadNumbersAreBadUsage) {
    // The seed rows sit on both sides of the 64-bit limit: 18446744073709551615 is accepted and
    // one more is refused. Some rows give only the start of the message, as hasLine looks for a
    // part of a line.
    runCases({
        {"--dt nan", "", withScript({"--dt", "nan"}), 2, "--dt: nan is not a number from 0.0001 to 1"},
        {"--dt 0", "", withScript({"--dt", "0"}), 2, "--dt: 0 is not a number"},
        {"--seconds nan", "", withScript({"--seconds", "nan"}), 2,
         "--seconds: nan is not a number from 0 to 1e+09"},
        {"--seconds 1e300", "", withScript({"--seconds", "1e300"}), 2, "--seconds: 1e300 is not a number"},
        {"--seconds -1", "", withScript({"--seconds", "-1"}), 2, "--seconds: -1 is not a number"},
        {"--seed -5", "", withScript({"--seed", "-5"}), 2,
         "--seed: -5 is not a whole number from 0 to 18446744073709551615"},
        {"--seed 2^64", "", withScript({"--seed", "18446744073709551616"}), 2,
         "--seed: 18446744073709551616 is not a whole number"},
        {"--seed 2^64 - 1", "expect-scene 0\n", withScript({"--seed", "18446744073709551615"}), 0, ""},
        {"--version", "", {"--version"}, 0, "mewo 0.1.0"},
    });
}

TEST(HostileScript, ControlCharactersReachTheLogEscaped) {
    TempDir t;
    // The name holds a real escape byte and a real newline, both of which are legal in a file name
    // and end up in the error message.
    const fs::path script = t.path / "bad\x1b[2Jname\n.script";
    writeFile(script, "count a\x1b[31mred\x07\nfrobnicate\n");
    Finished run = runToEnd(
        {MEWO_GAME, "--headless", "--script", script.string(), "--data-dir", (t.path / "d").string()});
    EXPECT_TRUE(run.exited(2)) << run.describe();
    // No raw escape byte may appear anywhere in the output, not just in the error line.
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x07'), std::string::npos);
    EXPECT_TRUE(
        hasLine(run.output, "[error] " + t.path.string() + "/bad\\x1b[2Jname\\n.script:2: unknown command"))
        << run.output;
}

struct CleanCase {
    const char* name;
    std::string text;
    std::string kept;
};

TEST(LogLine, ControlCharactersAreEscapedAndLongTextsCut) {
    // Ten bytes over the limit, hence "10 more bytes cut" in the table.
    const std::string longText(Log::kMaxLineBytes + 10, 'x');
    // A two-byte UTF-8 letter straddling the cut: it is dropped whole, not halved.
    const std::string straddling = std::string(Log::kMaxLineBytes - 1, 'y') + "\xc3\xa9" + "zz";
    // The straddling text keeps kMaxLineBytes - 1 bytes, as one more would split the letter; its
    // two bytes and "zz" make the 4 that are cut. The NUL row passes its length of 9, because a
    // plain literal would end at the NUL.
    const std::vector<CleanCase> cases = {
        {"plain text", "Coins 500, caf\xc3\xa9", "Coins 500, caf\xc3\xa9"},
        {"line breaks", "one\ntwo\r\nthree", "one\\ntwo\\r\\nthree"},
        {"a tab, an escape and a NUL", std::string("a\tb\x1b[2J\0c", 9), "a\\tb\\x1b[2J\\x00c"},
        {"delete", "a\x7f", "a\\x7f"},
        {"a text longer than a line", longText,
         std::string(Log::kMaxLineBytes, 'x') + "... (10 more bytes cut)"},
        {"a letter at the cut", straddling,
         std::string(Log::kMaxLineBytes - 1, 'y') + "... (4 more bytes cut)"},
    };
    for (const CleanCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Log::clean(c.text), c.kept);
    }
    // What write() keeps is the cleaned text, so the look-back of scripts sees the same line.
    Log::setEcho(false);
    // Empties the log so that the count below sees this one warning.
    Log::clear();
    Log::warning(std::string(50 << 20, 'd'));
    ASSERT_EQ(Log::lines().size(), 1u);
    // The 40 spare bytes leave room for the note about the cut, which is 29 characters long with
    // an eight-digit count. The text written is 50 MiB.
    EXPECT_LE(Log::lines()[0].text.size(), Log::kMaxLineBytes + 40);
    Log::clear();
}

}  // namespace
}  // namespace mewo::reliability
