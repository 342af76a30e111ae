#pragma once
// The device layer: what the game asks of the phone it thinks it runs on. Network reachability,
// opening web addresses, the share sheet (intent.h), the local clock and locale (clock.h,
// locale.h), screen sleep, quit, and the app's identity and build settings.
//
// All of it is static state used from the main thread. Headless is the default mode, so nothing
// is spawned and nothing touches a desktop until the app says it runs windowed.
#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/device/clock.h"
#include "platform/device/intent.h"
#include "platform/device/locale.h"

struct ifaddrs;

namespace mewo::platform {

enum class Reachability { NotReachable, ViaCarrier, ViaLocalNetwork };

// Screen-sleep timeout values besides a number of seconds (as the engine the game was made for has).
struct SleepTimeout {
    static constexpr int NeverSleep = -1;
    static constexpr int SystemSetting = -2;
};

class Device {
  public:
    // --- Mode -----------------------------------------------------------------------------------
    // Headless (the default): links and shares are only logged. Windowed: xdg-open, clipboard.
    static void setHeadless(bool headless);
    static bool headless();
    // Every setting back to its start-up value (tests use it between cases): headless, no
    // reachability override, the system clock and steady realtime, the locale from the
    // environment, no clipboard handler or notices, system sleep setting, no quit, xdg-open.
    static void reset();

    // --- Reachability ---------------------------------------------------------------------------
    // The override if one is set; else from the machine's interfaces (read at most once a second):
    // ViaLocalNetwork when an interface that is up, running and not loopback has an IPv4 or IPv6
    // address, else NotReachable.
    static Reachability reachability();
    // --network online = ViaLocalNetwork, offline = NotReachable; nullopt = the interfaces again.
    static void setReachabilityOverride(std::optional<Reachability> value);
    static std::optional<Reachability> reachabilityOverride();
    // The interface rule above applied to a getifaddrs list.
    static Reachability reachabilityOf(const ifaddrs* interfaces);

    // --- Web addresses --------------------------------------------------------------------------
    // Opens http:// and https:// addresses (scheme in any case, something after it, no whitespace
    // or control characters). Headless: logs info "[device] open <url>". Windowed: spawns
    // `xdg-open <url>` (argument vector, no shell; the child is reaped off the frame); a spawn
    // failure logs warning "[device] could not open <url>: <program>: <reason>" and returns
    // false. A refused address logs warning "[device] refused to open <url>" and returns false.
    // Control characters in logged addresses are written escaped (\n, \r, \t, \xNN).
    static bool openURL(std::string_view url);
    static bool isOpenableURL(std::string_view url);
    // The program openURL spawns windowed ("xdg-open"), found on PATH.
    static void setOpenCommand(std::string program);

    // --- Share ----------------------------------------------------------------------------------
    static Activity& currentActivity();
    // currentActivity().startActivity(intent).
    static bool share(const Intent& intent);
    // The renderer's clipboard hook (windowed shares); an empty function removes it.
    static void setClipboardHandler(std::function<void(const std::string&)> handler);
    // The oldest notice not yet taken (e.g. "Link copied to the clipboard"), for the renderer.
    static std::optional<std::string> takeNotice();

    // --- Local clock ----------------------------------------------------------------------------
    // The device's local date and time: by default the system's local time; after setClock, the
    // given moment plus the realtime that passed since; shiftClock moves either by a fixed amount.
    static LocalDateTime now();
    static void setClock(const LocalDateTime& start);
    static void shiftClock(std::chrono::seconds by);
    // Back to the system's local time, no shift.
    static void resetClock();
    static bool clockFixed();
    // Real seconds since start, as the app keeps them (headless: simulated). Default: a steady
    // clock. A fixed clock carries on from where it is when the source is replaced. Empty
    // function = the default.
    static void setRealtimeSource(std::function<double()> source);
    // --clock "YYYY-MM-DD HH:MM:SS" (also accepts the ISO 'T'); nullopt for anything else.
    static std::optional<LocalDateTime> parseClock(std::string_view text);

    // --- Locale ---------------------------------------------------------------------------------
    // The device's locale, a canonical known name. Set from --locale (resolved; an unknown name
    // logs warning "[device] unknown locale <name>, using en-US"); an empty name, or nothing
    // set, means the environment's (LC_ALL, LC_TIME, LANG; en-US when unknown).
    static void setLocale(std::string name);
    static const std::string& locale();
    static std::span<const LocaleInfo> knownLocales() { return mewo::platform::knownLocales(); }
    // The locale's short date + " " + long time, e.g. en-US "12/23/2026 3:05:09 PM", de-DE
    // "23.12.2026 15:05:09". An unknown locale name is read as en-US. Without a locale: the
    // device's.
    static std::string formatDateTime(const LocalDateTime& moment, std::string_view locale);
    static std::string formatDateTime(const LocalDateTime& moment) {
        return formatDateTime(moment, locale());
    }
    // The matching strict parser (see parseWithPattern); nullopt when the text is not that form.
    static std::optional<LocalDateTime> parseDateTime(std::string_view text, std::string_view locale);
    static std::optional<LocalDateTime> parseDateTime(std::string_view text) {
        return parseDateTime(text, locale());
    }
    static std::optional<LocalDateTime> parseIsoDateTime(std::string_view text) {
        return mewo::platform::parseIsoDateTime(text);
    }

    // --- Screen sleep and quit --------------------------------------------------------------------
    // Seconds, or SleepTimeout::NeverSleep / SystemSetting (the default). Only stored: the renderer
    // reads it (and disables the screen saver for NeverSleep).
    static void setSleepTimeout(int timeout);
    static void neverSleep() { setSleepTimeout(SleepTimeout::NeverSleep); }
    static int sleepTimeout();
    // Asks the app loop to end after the current frame; logs nothing.
    static void quit();
    static bool quitRequested();
    static void resetQuit();

    // --- Identity and build settings ----------------------------------------------------------------
    static std::string_view packageIdentifier();
    static std::string_view version();
    static std::string_view privacyPolicyAddress();
    // The store's details page of this app: MEWO_STORE_DETAILS_URL + "?id=" + the package id
    // (percent-encoded where it is not an unreserved URL character).
    static std::string storeDetailsAddress();
};

}  // namespace mewo::platform
