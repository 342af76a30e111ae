/*
 * Holds the static Device calls for reachability, web addresses, screen sleep, quit and app
 * identity, along with the shared state and the helpers that escape text for the log. Setters
 * write fields of the one DeviceState that state() returns and later calls read them, with no
 * lock, so they belong on one thread. openURL checks the address first, then either logs it or
 * spawns the opener and hands the child to a waiting thread. A process id goes into the state only
 * when that thread cannot start, and a later windowed openURL collects it.
 */
#include "platform/device/device.h"

#include <fmt/format.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/core/engine_internal.h"
#include "platform/core/log.h"
#include "platform/device/build_settings.h"
#include "platform/device/device_state.h"

// POSIX leaves this declaration to the program. It has to stay at global scope, since inside the
// namespace it would name a different variable. spawnOpener passes it on so that the child
// inherits the environment.
extern char** environ;

namespace mewo::platform {

MEWO_RESET_HOOK(device, Device::reset)
namespace detail {

DeviceState& state() {
    static DeviceState s;
    return s;
}

std::string escapeControl(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, because a plain char may be signed; UTF-8 bytes from 0x80 up would then be
        // negative and pass for control characters instead of being copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
            out += fmt::format("\\x{:02x}", byte);
        else
            out += c;
    }
    return out;
}

// Quotes and backslashes are escaped before control characters, so the backslashes that
// escapeControl adds are not doubled: a tab comes out as \t, not \\t.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return escapeControl(out + "\"");
}

}  // namespace detail

using detail::state;

namespace {

constexpr auto kInterfaceCacheTime = std::chrono::seconds(1);

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

void reapFinishedChildren() {
    auto& pending = state().unreapedChildren;
    // With WNOHANG, waitpid returns 0 for a child that is still running, which stays in the list;
    // an interrupted call also keeps it for the next try.
    std::erase_if(pending, [](pid_t pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno != EINTR);  // done, or not ours to wait for any more
    });
}

// Waits for the child off the main thread, so it never stays a zombie and the frame never blocks.
void reapLater(pid_t pid) {
    try {
        std::thread([pid] {
            // The exit status is dropped, so a true result from openURL means that the opener
            // started, not that it succeeded.
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        state().unreapedChildren.push_back(pid);  // reaped by a later openURL instead
    }
}

// Spawns `program url`; an empty result on success, else the reason.
std::string spawnOpener(const std::string& program, const std::string& url) {
    posix_spawnattr_t attributes;
    if (const int rc = posix_spawnattr_init(&attributes); rc != 0) return std::generic_category().message(rc);
    // The child starts with no blocked signals and no ignored ones, whatever the game set up.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // argv needs writable char pointers, hence the local copies, which outlive the spawn call.
    std::string arg0 = program, arg1 = url;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return std::generic_category().message(rc);
    reapLater(pid);
    return {};
}

}  // namespace

// --- Mode ---------------------------------------------------------------------------------------

void Device::setHeadless(bool headless) {
    state().headless = headless;
}
bool Device::headless() {
    return state().headless;
}

void Device::reset() {
    // The ids are taken out before the state is replaced and put back afterwards, because those
    // children still have to be waited for or they would stay zombies.
    std::vector<pid_t> children = std::move(state().unreapedChildren);
    state() = detail::DeviceState{};
    state().unreapedChildren = std::move(children);
}

// --- Reachability -------------------------------------------------------------------------------

Reachability Device::reachabilityOf(const ifaddrs* interfaces) {
    for (const ifaddrs* i = interfaces; i != nullptr; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) continue;
        // getifaddrs lists an interface once per address, and some entries have none. Entries of
        // other families, such as link-layer ones, are passed over, so the same interface can
        // still count through a later IPv4 or IPv6 entry.
        if (i->ifa_addr == nullptr) continue;
        const int family = i->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6) return Reachability::ViaLocalNetwork;
    }
    return Reachability::NotReachable;
}

// The override wins before the cache is looked at and leaves it untouched. A failed read is cached
// as NotReachable too, so it is tried again only after kInterfaceCacheTime, and its warning
// appears once until reset.
Reachability Device::reachability() {
    auto& s = state();
    if (s.reachabilityOverride) return *s.reachabilityOverride;
    const auto now = std::chrono::steady_clock::now();
    if (s.cachedReachability && now - s.cachedAt < kInterfaceCacheTime) return *s.cachedReachability;
    ifaddrs* interfaces = nullptr;
    Reachability value = Reachability::NotReachable;
    if (getifaddrs(&interfaces) == 0) {
        value = reachabilityOf(interfaces);
        freeifaddrs(interfaces);
    } else if (!s.interfaceErrorLogged) {
        s.interfaceErrorLogged = true;
        Log::warning(fmt::format("[device] cannot read the network interfaces: {}",
                                 std::generic_category().message(errno)));
    }
    s.cachedReachability = value;
    s.cachedAt = now;
    return value;
}

void Device::setReachabilityOverride(std::optional<Reachability> value) {
    state().reachabilityOverride = value;
}
std::optional<Reachability> Device::reachabilityOverride() {
    return state().reachabilityOverride;
}

// --- Web addresses ------------------------------------------------------------------------------

bool Device::isOpenableURL(std::string_view url) {
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;  // control characters and space
    }
    for (const std::string_view scheme : {"http://", "https://"})
        if (startsWithIgnoreCase(url, scheme)) return url.size() > scheme.size();
    return false;
}

bool Device::openURL(std::string_view url) {
    auto& s = state();
    if (!isOpenableURL(url)) {
        // Escaped here because a refused address may hold control characters; past this check url
        // has none and is logged as it stands.
        Log::warning(fmt::format("[device] refused to open {}", detail::escapeControl(url)));
        return false;
    }
    if (s.headless) {
        Log::info(fmt::format("[device] open {}", url));
        return true;
    }
    reapFinishedChildren();
    const std::string reason = spawnOpener(s.openCommand, std::string(url));
    if (!reason.empty()) {
        Log::warning(fmt::format("[device] could not open {}: {}: {}", url,
                                 detail::escapeControl(s.openCommand), reason));
        return false;
    }
    return true;
}

void Device::setOpenCommand(std::string program) {
    state().openCommand = std::move(program);
}

// --- Screen sleep and quit ----------------------------------------------------------------------

void Device::setSleepTimeout(int timeout) {
    state().sleepTimeout = timeout;
}
int Device::sleepTimeout() {
    return state().sleepTimeout;
}
void Device::quit() {
    state().quit = true;
}
bool Device::quitRequested() {
    return state().quit;
}
void Device::resetQuit() {
    state().quit = false;
}

// --- Identity and build settings ----------------------------------------------------------------

std::string_view Device::packageIdentifier() {
    return build::packageIdentifier;
}
std::string_view Device::version() {
    return build::version;
}
std::string_view Device::privacyPolicyAddress() {
    return build::privacyPolicyUrl;
}

std::string Device::storeDetailsAddress() {
    std::string address = std::string(build::storeDetailsUrl) + "?id=";
    // Encoding goes byte by byte, with fixed ASCII ranges instead of isalnum so that the C locale
    // cannot change the result: "a+b" becomes "a%2Bb".
    for (const char c : std::string_view(build::packageIdentifier)) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum || c == '-' || c == '.' || c == '_' || c == '~')
            address += c;
        else
            address += fmt::format("%{:02X}", byte);
    }
    return address;
}

}  // namespace mewo::platform
