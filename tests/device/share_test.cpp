/*
 * Checks the share path from building an intent to its visible result. An intent with an action, a
 * text and a type is wrapped in a chooser and handed to Device, which either writes one log line
 * or copies the text to the clipboard and leaves a notice. Headless mode and the presence of a
 * clipboard handler decide between the two. An action other than sending is refused with a
 * warning.
 */
#include "device_fixture.h"

namespace mewo::platform::testing {
namespace {

// The steps of the menu's ShareGame button.
Intent shareGameChooser() {
    Intent intent;
    intent.setAction(Intent::ACTION_SEND);
    intent.putExtra(Intent::EXTRA_TEXT, "Download link: " + Device::storeDetailsAddress());
    intent.setType("text/plain");
    return Intent::createChooser(intent, "Share via");
}

// Uses no device fixture, because it exercises the intent as a plain value: setters chain, a
// missing extra reads as nullopt, and an intent that is not a chooser has a null target.
TEST(IntentTest, HoldsActionExtrasTypeAndChooser) {
    EXPECT_STREQ(Intent::ACTION_SEND, "android.intent.action.SEND");
    EXPECT_STREQ(Intent::EXTRA_TEXT, "android.intent.extra.TEXT");
    Intent intent;
    intent.setAction(Intent::ACTION_SEND).putExtra(Intent::EXTRA_TEXT, "hello").setType("text/plain");
    EXPECT_EQ(intent.action(), "android.intent.action.SEND");
    EXPECT_EQ(intent.type(), "text/plain");
    EXPECT_EQ(intent.getStringExtra(Intent::EXTRA_TEXT), "hello");
    EXPECT_EQ(intent.getStringExtra("other"), std::nullopt);
    EXPECT_FALSE(intent.isChooser());
    EXPECT_EQ(intent.target(), nullptr);

    const Intent chooser = Intent::createChooser(intent, "Share via");
    intent.putExtra(Intent::EXTRA_TEXT, "changed later");  // the chooser keeps its own copy
    EXPECT_TRUE(chooser.isChooser());
    EXPECT_EQ(chooser.action(), "android.intent.action.CHOOSER");
    EXPECT_EQ(chooser.title(), "Share via");
    ASSERT_NE(chooser.target(), nullptr);
    EXPECT_EQ(chooser.target()->action(), Intent::ACTION_SEND);
    EXPECT_EQ(chooser.target()->getStringExtra(Intent::EXTRA_TEXT), "hello");
    // Copying a chooser must carry the wrapped intent along, so the copy's target is read as well.
    const Intent copy = chooser;
    EXPECT_EQ(copy.target()->getStringExtra(Intent::EXTRA_TEXT), "hello");
}

TEST_F(DeviceTest, HeadlessShareLogsTheIntent) {
    EXPECT_TRUE(Device::currentActivity().startActivity(shareGameChooser()));
    EXPECT_EQ(logLines(), std::vector<std::string>{
                              "[info] [device] share action=android.intent.action.SEND type=text/plain "
                              "title=\"Share via\" text=\"Download link: " +
                              Device::storeDetailsAddress() + "\""});
    EXPECT_EQ(Device::takeNotice(), std::nullopt);
}

// Headless mode takes precedence over the handler: the share is still logged once and the handler
// is not called.
TEST_F(DeviceTest, HeadlessShareIgnoresAnInstalledClipboard) {
    int calls = 0;
    Device::setClipboardHandler([&calls](const std::string&) { ++calls; });
    EXPECT_TRUE(Device::share(shareGameChooser()));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(logLines().size(), 1u);
}

TEST_F(DeviceTest, WindowedShareCopiesToTheClipboardWithANotice) {
    // Both conditions are needed for the clipboard path: headless mode off and a handler
    // installed. The handler then receives the bare text, without the title or type that the log
    // line would carry.
    Device::setHeadless(false);
    std::vector<std::string> clipboard;
    Device::setClipboardHandler([&clipboard](const std::string& text) { clipboard.push_back(text); });
    EXPECT_TRUE(Device::share(shareGameChooser()));
    EXPECT_EQ(clipboard, std::vector<std::string>{"Download link: " + Device::storeDetailsAddress()});
    EXPECT_EQ(Device::takeNotice(), "Link copied to the clipboard");
    // Taking the notice also clears it, so a second call finds nothing.
    EXPECT_EQ(Device::takeNotice(), std::nullopt);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(DeviceTest, WindowedShareWithoutAClipboardLogs) {
    Device::setHeadless(false);
    EXPECT_TRUE(Device::share(shareGameChooser()));
    ASSERT_EQ(logLines().size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check.
    EXPECT_EQ(logLines()[0].rfind("[info] [device] share action=android.intent.action.SEND ", 0), 0u);
    EXPECT_EQ(Device::takeNotice(), std::nullopt);
}

TEST_F(DeviceTest, BareSendIntentAndEscapedValues) {
    // No chooser wraps this intent, so the logged title is empty. Quotes, the newline and the
    // backslash are escaped, which keeps the entry on one line.
    Intent intent(Intent::ACTION_SEND);
    intent.putExtra(Intent::EXTRA_TEXT, "say \"hi\"\nC:\\cat").setType("text/plain");
    EXPECT_TRUE(Device::share(intent));
    EXPECT_EQ(logLines(),
              std::vector<std::string>{"[info] [device] share action=android.intent.action.SEND "
                                       "type=text/plain title=\"\" text=\"say \\\"hi\\\"\\nC:\\\\cat\""});
}

TEST_F(DeviceTest, OtherActionsHaveNoActivity) {
    // The warning names the wrapped intent's action, not the chooser's own.
    EXPECT_FALSE(Device::share(Intent::createChooser(Intent("android.intent.action.VIEW"), "Open")));
    EXPECT_EQ(logLines(),
              std::vector<std::string>{"[warning] [device] no activity for android.intent.action.VIEW"});
}

}  // namespace
}  // namespace mewo::platform::testing
