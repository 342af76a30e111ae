// Script commands of the ad network: change its profile, act on what it shows.
#include "app/script.h"
#include "platform/ads_sdk/ad_network.h"

namespace mewo::app {
namespace {

using namespace mewo::platform;

// Initialising this constant is what registers both commands, during static initialisation; its
// value carries no information.
const bool registered = [] {
    addScriptCommand({"ads",
                      [](const ScriptLine& l) -> std::optional<std::string> {
                          if (l.rest.empty()) return "usage: ads KEY=VALUE...";
                          // Parsed into a throwaway profile, so checking a line reports its
                          // mistakes without changing the live network's settings.
                          AdProfile probe;
                          if (auto why = AdProfile::parse(l.rest, probe)) return *why;
                          return std::nullopt;
                      },
                      [](ScriptPlayer& p, const ScriptLine& l) {
                          // The network can still refuse a profile when the command runs; its
                          // reason then becomes the script's failure message.
                          if (auto why = AdNetwork::get().applyProfile(l.rest)) return p.fail(l, *why);
                          return true;
                      }});
    addScriptCommand({"ad",
                      [](const ScriptLine& l) -> std::optional<std::string> {
                          // Exactly one of three words gets through, so the final branch of the
                          // choice below can only mean click.
                          if (l.args.size() != 1 ||
                              (l.args[0] != "watch" && l.args[0] != "close" && l.args[0] != "click"))
                              return "usage: ad watch|close|click";
                          return std::nullopt;
                      },
                      [](ScriptPlayer& p, const ScriptLine& l) {
                          AdNetwork& net = AdNetwork::get();
                          const bool done = l.args[0] == "watch"   ? net.watch()
                                            : l.args[0] == "close" ? net.close()
                                                                   : net.click();
                          // Whichever action was asked for, false is reported as there being
                          // nothing open to act on.
                          if (!done) return p.fail(l, "no ad or consent form is open");
                          return true;
                      }});
    return true;
}();

}  // namespace
}  // namespace mewo::app
