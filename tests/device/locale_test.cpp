/*
 * Tests how a locale name is picked and tidied up. The table feeds values straight into
 * localeFromEnvironment, while the DeviceTest cases go through the process environment, which
 * Device::reset and an empty setLocale read. ScopedEnv changes that environment and puts it back
 * when the test body ends, before the fixture's TearDown resets Device again.
 */
#include <cstdlib>

#include "device_fixture.h"

namespace mewo::platform::testing {
namespace {

// A null pointer stands for an unset variable and "" for one set to nothing; both are passed over
// in favour of the next variable.
struct EnvCase {
    const char* lcAll;
    const char* lcTime;
    const char* lang;
    const char* expected;
};

class LocaleEnvTable : public ::testing::TestWithParam<EnvCase> {};

TEST_P(LocaleEnvTable, Resolves) {
    const EnvCase& c = GetParam();
    // Keeps unset and empty apart in failure messages, and avoids streaming a null pointer.
    auto show = [](const char* v) { return v ? std::string("\"") + v + "\"" : std::string("unset"); };
    EXPECT_EQ(localeFromEnvironment(c.lcAll, c.lcTime, c.lang), c.expected)
        << "LC_ALL=" << show(c.lcAll) << " LC_TIME=" << show(c.lcTime) << " LANG=" << show(c.lang);
}

// Names are matched without regard to case, with underscore or hyphen, and after dropping an
// encoding (.UTF-8) or modifier (@euro). A bare language gets its known locale, but a foreign
// region does not: de gives de-DE, de_AT gives en-US.
INSTANTIATE_TEST_SUITE_P(
    Values, LocaleEnvTable,
    ::testing::Values(
        EnvCase{nullptr, nullptr, nullptr, "en-US"}, EnvCase{"", "", "", "en-US"},
        EnvCase{nullptr, nullptr, "de_DE.UTF-8", "de-DE"}, EnvCase{"", "", "fr_FR.UTF-8", "fr-FR"},
        EnvCase{nullptr, "en_GB.UTF-8", "de_DE.UTF-8", "en-GB"},        // LC_TIME before LANG
        EnvCase{"ja_JP.UTF-8", "de_DE.UTF-8", "en_GB.UTF-8", "ja-JP"},  // LC_ALL before both
        EnvCase{"C", nullptr, "de_DE.UTF-8", "en-US"},                  // the first set value decides
        EnvCase{nullptr, "POSIX", "de_DE.UTF-8", "en-US"}, EnvCase{nullptr, nullptr, "C.UTF-8", "en-US"},
        EnvCase{nullptr, nullptr, "en_US.UTF-8", "en-US"}, EnvCase{nullptr, nullptr, "en_GB", "en-GB"},
        EnvCase{nullptr, nullptr, "ja_JP.eucJP", "ja-JP"}, EnvCase{nullptr, nullptr, "de_DE@euro", "de-DE"},
        EnvCase{nullptr, nullptr, "de_DE.ISO-8859-15@euro", "de-DE"},
        EnvCase{nullptr, nullptr, "fr-FR", "fr-FR"}, EnvCase{nullptr, nullptr, "EN_gb.utf8", "en-GB"},
        EnvCase{nullptr, nullptr, "de", "de-DE"}, EnvCase{nullptr, nullptr, "en", "en-US"},
        EnvCase{nullptr, nullptr, "ja", "ja-JP"}, EnvCase{nullptr, nullptr, "es_ES.UTF-8", "en-US"},
        EnvCase{nullptr, nullptr, "de_AT.UTF-8", "en-US"},  // only the known regions
        EnvCase{nullptr, nullptr, "fr_CA.UTF-8", "en-US"}, EnvCase{nullptr, nullptr, "_DE", "en-US"},
        EnvCase{nullptr, nullptr, "garbage", "en-US"}));

TEST(LocaleTest, KnownLocalesInOrder) {
    std::vector<std::string> names;
    for (const LocaleInfo& l : Device::knownLocales()) names.emplace_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"en-US", "en-GB", "de-DE", "fr-FR", "ja-JP"}));
}

// Sets or unsets an environment variable for one test.
class ScopedEnv {
  public:
    // The old value is copied, since setenv may invalidate the pointer from getenv. The name is
    // kept as a pointer only and must outlive the object, as a literal does.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        // An empty old_ means the variable did not exist, so it is removed again instead of being
        // left as "".
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(DeviceTest, DefaultLocaleComesFromTheEnvironment) {
    // LC_ALL has to be cleared, or a value from the machine running the test would win.
    ScopedEnv all("LC_ALL", nullptr), time("LC_TIME", "de_DE.UTF-8"), lang("LANG", "en_GB.UTF-8");
    // SetUp has already reset Device under the old environment, so a second reset is needed to
    // read the new one.
    Device::reset();
    EXPECT_EQ(Device::locale(), "de-DE");
}

TEST_F(DeviceTest, SetLocaleResolvesAndFallsBack) {
    ScopedEnv all("LC_ALL", "fr_FR.UTF-8");
    Device::setLocale("ja-JP");
    EXPECT_EQ(Device::locale(), "ja-JP");
    Device::setLocale("de_DE.UTF-8");
    EXPECT_EQ(Device::locale(), "de-DE");
    Device::setLocale("en-gb");
    EXPECT_EQ(Device::locale(), "en-GB");
    EXPECT_TRUE(logLines().empty());
    // An unknown name falls back to en-US, not to the environment's fr-FR, and is the only call
    // here that logs.
    Device::setLocale("xx-YY");
    EXPECT_EQ(Device::locale(), "en-US");
    EXPECT_EQ(logLines(), std::vector<std::string>{"[warning] [device] unknown locale xx-YY, using en-US"});
    Device::setLocale("");  // back to the environment's
    EXPECT_EQ(Device::locale(), "fr-FR");
}

}  // namespace
}  // namespace mewo::platform::testing
