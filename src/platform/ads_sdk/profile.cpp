// The network profile: parsing "key=value" settings and writing them back.
#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "platform/ads_sdk/ad_network.h"

namespace mewo::platform {

namespace {

constexpr const char* kKeys = "fill, latency, show_fail, viewer, length, consent, seed";
constexpr double kMaxSeconds = 1e8;  // keeps every time in range of the engine's microsecond clocks

// Succeeds only when the entire text is a number: "0.5x" stops early and an empty text does not
// parse. The isfinite test is needed because from_chars also accepts "inf" and "nan".
std::optional<double> number(std::string_view text) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Reads an unsigned 64-bit value, so "-1" and a number too large for it are refused, and "1.5" is
// refused because ".5" is left over.
std::optional<std::uint64_t> whole(std::string_view text) {
    std::uint64_t v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

std::string badValue(std::string_view key, std::string_view wants, std::string_view value) {
    return fmt::format("ads setting {} takes {}, not \"{}\"", key, wants, value);
}

// One setting onto `p`; the reason when it is wrong.
std::optional<std::string> applyOne(std::string_view key, std::string_view value, AdProfile& p) {
    // Splits at the first dot: "latency.app_open" gives base "latency" and which "app_open".
    std::string_view base = key;
    std::string_view which;
    if (auto dot = key.find('.'); dot != std::string_view::npos) {
        base = key.substr(0, dot);
        which = key.substr(dot + 1);
    }
    // A bare trailing dot counts as per format too, so "fill." goes to the name lookup with an
    // empty name instead of changing every format.
    const bool perFormat = !which.empty() || key.find('.') != std::string_view::npos;
    if (perFormat && base != "fill" && base != "latency")
        return fmt::format("ads setting {} cannot be given per format", base);

    if (base == "fill" || base == "show_fail") {
        auto v = number(value);
        if (!v || *v < 0 || *v > 1) return badValue(key, "a number from 0 to 1", value);
        if (base == "show_fail") {
            p.showFail = *v;
        } else if (!perFormat) {
            // The plain key overwrites each format, so order counts: "fill=1,fill.banner=0" leaves
            // banner at 0, while the reverse order ends with 1 everywhere.
            for (auto& f : p.formats) f.fill = *v;
        } else if (auto f = adFormatFromName(which)) {
            p.format(*f).fill = *v;
        } else {
            return fmt::format(
                "ads setting {}: unknown format \"{}\" (banner, interstitial, rewarded, "
                "rewarded_interstitial, app_open)",
                key, which);
        }
        return std::nullopt;
    }
    if (base == "latency" || base == "length") {
        auto v = number(value);
        // A latency of 0 is allowed, a length of 0 is not; both stop at kMaxSeconds.
        const bool ok = v && (base == "length" ? *v > 0 : *v >= 0) && *v <= kMaxSeconds;
        if (!ok)
            return badValue(key, base == "length" ? "a number of seconds above 0" : "a number of seconds",
                            value);
        if (base == "length") {
            p.length = *v;
        } else if (!perFormat) {
            // Plain latency also covers initialization and consent, so an exception such as
            // "latency.init=0" has to come after it.
            for (auto& f : p.formats) f.latency = *v;
            p.initLatency = *v;
            p.consentLatency = *v;
        } else if (which == "init") {
            p.initLatency = *v;
        } else if (which == "consent") {
            p.consentLatency = *v;
        } else if (auto f = adFormatFromName(which)) {
            p.format(*f).latency = *v;
        } else {
            return fmt::format(
                "ads setting {}: unknown format \"{}\" (banner, interstitial, rewarded, "
                "rewarded_interstitial, app_open, init, consent)",
                key, which);
        }
        return std::nullopt;
    }
    if (base == "viewer") {
        if (value == "watch")
            p.viewer = AdViewer::Watch;
        else if (value == "close")
            p.viewer = AdViewer::Close;
        else if (value == "click")
            p.viewer = AdViewer::Click;
        else
            return badValue(key, "watch, close or click", value);
        return std::nullopt;
    }
    if (base == "consent") {
        if (value == "required")
            p.consentRequired = true;
        else if (value == "not_required")
            p.consentRequired = false;
        else
            return badValue(key, "required or not_required", value);
        return std::nullopt;
    }
    if (base == "seed") {
        auto v = whole(value);
        if (!v) return badValue(key, "a whole number", value);
        p.seed = *v;
        return std::nullopt;
    }
    return fmt::format("unknown ads setting \"{}\" (keys: {})", key, kKeys);
}

}  // namespace

std::string_view adViewerName(AdViewer viewer) {
    switch (viewer) {
        case AdViewer::Watch:
            return "watch";
        case AdViewer::Close:
            return "close";
        case AdViewer::Click:
            return "click";
    }
    return "watch";
}

// Settings are applied to a copy that replaces the profile only after the last item has passed, so
// an error anywhere leaves the profile untouched. Keys that are not mentioned keep their current
// values. Returns the reason on failure, nothing on success.
std::optional<std::string> AdProfile::parse(std::string_view text, AdProfile& profile) {
    AdProfile p = profile;
    std::size_t i = 0;
    bool any = false;
    while (i < text.size()) {
        // Commas, spaces and tabs all separate, so "fill=1, seed=2" yields an empty item between
        // the comma and the space, which is skipped below.
        const std::size_t end = text.find_first_of(", \t", i);
        const std::string_view item =
            text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
        i = end == std::string_view::npos ? text.size() : end + 1;
        if (item.empty()) continue;
        any = true;
        const std::size_t eq = item.find('=');
        // An empty key is refused here; an empty value, as in "seed=", passes and is refused by
        // applyOne.
        if (eq == std::string_view::npos || eq == 0)
            return fmt::format("ads setting \"{}\" is not of the form key=value", item);
        if (auto error = applyOne(item.substr(0, eq), item.substr(eq + 1), p)) return error;
    }
    // Text that is empty or holds only separators is an error, not a request to change nothing.
    if (!any) return std::string("no ads settings given (key=value,...; keys: ") + kKeys + ")";
    profile = p;
    return std::nullopt;
}

// Writes the form that parse reads. The first format's fill and latency serve as the plain keys
// and only differing formats follow, which works because parse applies items from left to right:
// with fill 1 everywhere but 0.5 for app_open, the text has "fill=1" and later
// "fill.app_open=0.5".
std::string AdProfile::describe() const {
    std::string out = fmt::format("fill={},latency={}", formats[0].fill, formats[0].latency);
    for (int i = 1; i < kAdFormatCount; ++i) {
        const auto& f = formats[static_cast<std::size_t>(i)];
        const auto name = adFormatName(static_cast<AdFormat>(i));
        if (f.fill != formats[0].fill) out += fmt::format(",fill.{}={}", name, f.fill);
        if (f.latency != formats[0].latency) out += fmt::format(",latency.{}={}", name, f.latency);
    }
    // Reading the plain latency back sets these two as well, so they are written only when they
    // differ from it.
    if (initLatency != formats[0].latency) out += fmt::format(",latency.init={}", initLatency);
    if (consentLatency != formats[0].latency) out += fmt::format(",latency.consent={}", consentLatency);
    out += fmt::format(",show_fail={},viewer={},length={},consent={},seed={}", showFail, adViewerName(viewer),
                       length, consentRequired ? "required" : "not_required", seed);
    return out;
}

}  // namespace mewo::platform
