/*
 * Tests which addresses Device::openURL accepts and what it then does. Headless, it only writes a
 * log line, so the table can compare return value and log exactly. Windowed, it starts the opener
 * program, which is played here by a small shell script or by a path that does not exist. Tests
 * for the windowed mode have to switch headless off first, because the fixture's reset turns it
 * on.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "device_fixture.h"

namespace mewo::platform::testing {
namespace {

struct UrlCase {
    const char* name;
    // A std::string, not a C string, so that the nul_inside row can carry a zero byte in the
    // middle.
    std::string url;
    bool allowed;
    std::string line;  // the one log line openURL writes, headless
};

class OpenUrlTable : public DeviceTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(OpenUrlTable, HeadlessOpensOrRefusesWithTheExactLine) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(Device::isOpenableURL(c.url), c.allowed);
    EXPECT_EQ(Device::openURL(c.url), c.allowed);
    // Exactly one line after both calls shows that isOpenableURL itself logs nothing.
    EXPECT_EQ(logLines(), std::vector<std::string>{c.line});
}

// Allowed are http and https in any letter case, with something after the slashes and no spaces or
// control characters. Refused addresses are logged with control characters escaped, so the newline
// row stays one log line and cannot pass its tail off as a second entry. The length 23 in
// nul_inside is 21 characters up to the last slash, the zero byte and the x; without it the string
// would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Addresses, OpenUrlTable,
    ::testing::Values(
        UrlCase{"http", "http://mewo.example/", true, "[info] [device] open http://mewo.example/"},
        UrlCase{"https", "https://store.mewo.example/apps/details?id=com.mewo.housecat", true,
                "[info] [device] open https://store.mewo.example/apps/details?id=com.mewo.housecat"},
        UrlCase{"upper_case_scheme", "HTTPS://MEWO.EXAMPLE/Privacy", true,
                "[info] [device] open HTTPS://MEWO.EXAMPLE/Privacy"},
        UrlCase{"mixed_case_scheme", "hTtP://mewo.example", true, "[info] [device] open hTtP://mewo.example"},
        UrlCase{"ftp", "ftp://mewo.example/file", false,
                "[warning] [device] refused to open ftp://mewo.example/file"},
        UrlCase{"javascript", "javascript:alert(1)", false,
                "[warning] [device] refused to open javascript:alert(1)"},
        UrlCase{"file", "file:///etc/passwd", false, "[warning] [device] refused to open file:///etc/passwd"},
        UrlCase{"empty", "", false, "[warning] [device] refused to open "},
        UrlCase{"scheme_only", "https://", false, "[warning] [device] refused to open https://"},
        UrlCase{"no_slashes", "https:mewo.example", false,
                "[warning] [device] refused to open https:mewo.example"},
        UrlCase{"leading_space", " https://mewo.example", false,
                "[warning] [device] refused to open  https://mewo.example"},
        UrlCase{"inner_space", "https://mewo.example/a b", false,
                "[warning] [device] refused to open https://mewo.example/a b"},
        UrlCase{"newline", "https://mewo.example/\n[info] forged", false,
                "[warning] [device] refused to open https://mewo.example/\\n[info] forged"},
        UrlCase{"tab", "https://mewo.example/\tx", false,
                "[warning] [device] refused to open https://mewo.example/\\tx"},
        UrlCase{"carriage_return", "https://mewo.example/\r", false,
                "[warning] [device] refused to open https://mewo.example/\\r"},
        UrlCase{"escape_char", "https://mewo.example/\x1b[2J", false,
                "[warning] [device] refused to open https://mewo.example/\\x1b[2J"},
        UrlCase{"delete_char", "https://mewo.example/\x7f", false,
                "[warning] [device] refused to open https://mewo.example/\\x7f"},
        UrlCase{"nul_inside", std::string("https://mewo.example/\0x", 23), false,
                "[warning] [device] refused to open https://mewo.example/\\x00x"},
        UrlCase{"option_like", "--help", false, "[warning] [device] refused to open --help"}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, HeadlessIsTheDefaultAndSpawnsNothing) {
    EXPECT_TRUE(Device::headless());
    Device::setOpenCommand("/nonexistent/mewo-opener");  // would fail loudly if it were spawned
    EXPECT_TRUE(Device::openURL("https://mewo.example"));
    EXPECT_EQ(logLines(), std::vector<std::string>{"[info] [device] open https://mewo.example"});
}

// Windowed runs spawn the opener with an argument vector. A stand-in opener records its argument,
// which arrives whole and untouched by any shell.
TEST_F(DeviceTest, WindowedSpawnsTheOpenerWithTheAddressAsOneArgument) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    const std::string dir = ::testing::TempDir() + "mewo-device-opener-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string opener = dir + "/opener", record = dir + "/argument";
    {
        // The block closes the script before it is started: the text must be flushed, and Linux
        // refuses to execute a file that is still open for writing.
        std::ofstream script(opener);
        // The script writes the argument count and the first argument to a temporary file and then
        // renames it, so the loop below never reads a half-written record.
        script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << record << ".tmp' && mv '" << record
               << ".tmp' '" << record << "'\n";
    }
    ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
    Device::setHeadless(false);
    Device::setOpenCommand(opener);
    // Full of characters a shell would expand, split on or treat as quotes; one pass through a
    // shell would change the recorded text.
    const std::string url = "https://mewo.example/a?b=c&d=$(id)`id`;id|id>x'\"*";
    EXPECT_TRUE(Device::openURL(url));
    EXPECT_TRUE(logLines().empty());

    std::string recorded;
    // The opener runs as a separate process, so its record is polled for, up to 500 times 10 ms,
    // about five seconds. A file that is not there yet leaves recorded empty.
    for (int i = 0; i < 500 && recorded.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(record);
        // Using a zero byte as the delimiter reads the whole file instead of stopping at a line
        // end.
        std::getline(in, recorded, '\0');
    }
    // The leading 1 is the argument count, which shows the address was not split.
    EXPECT_EQ(recorded, "1|" + url);
    std::filesystem::remove_all(dir);
}

TEST_F(DeviceTest, WindowedSpawnFailureIsAWarning) {
    Device::setHeadless(false);
    Device::setOpenCommand("/nonexistent/mewo-opener");
    // The failure to start is known by the time openURL returns, so it can be both the result and
    // the logged reason.
    EXPECT_FALSE(Device::openURL("https://mewo.example"));
    EXPECT_EQ(logLines(), std::vector<std::string>{"[warning] [device] could not open https://mewo.example: "
                                                   "/nonexistent/mewo-opener: No such file or directory"});
}

TEST_F(DeviceTest, WindowedStillRefusesBadAddresses) {
    Device::setHeadless(false);
    Device::setOpenCommand("/nonexistent/mewo-opener");
    EXPECT_FALSE(Device::openURL("file:///etc/passwd"));
    // The line is the refusal, not "could not open", although the opener does not exist: the
    // address is checked before anything is started.
    EXPECT_EQ(logLines(), std::vector<std::string>{"[warning] [device] refused to open file:///etc/passwd"});
}

}  // namespace
}  // namespace mewo::platform::testing
