/*
 * Converts ad formats and anchor positions to and from names and codes, and sizes adaptive banners
 * from the network's screen. The name tables are indexed by enum value, so their order must follow
 * the enums.
 */
#include "platform/ads_sdk/ad_types.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/ads_sdk/ad_network.h"

namespace mewo::platform {

namespace {
constexpr std::array<std::string_view, kAdFormatCount> kFormatNames = {"banner", "interstitial", "rewarded",
                                                                       "rewarded_interstitial", "app_open"};
// The length also sets the range adPositionFromCode accepts: 6 gives the last entry, while 7 and
// -1 give none.
constexpr std::array<std::string_view, 7> kPositionNames = {
    "top", "bottom", "top-left", "top-right", "bottom-left", "bottom-right", "centre"};
}  // namespace

std::string_view adFormatName(AdFormat format) {
    return kFormatNames[static_cast<std::size_t>(format)];
}

std::optional<AdFormat> adFormatFromName(std::string_view name) {
    for (std::size_t i = 0; i < kFormatNames.size(); ++i)
        if (kFormatNames[i] == name) return static_cast<AdFormat>(i);
    return std::nullopt;
}

std::optional<AdPosition> adPositionFromCode(int code) {
    if (code < 0 || code >= static_cast<int>(kPositionNames.size())) return std::nullopt;
    return static_cast<AdPosition>(code);
}

std::string_view adPositionName(AdPosition position) {
    return kPositionNames[static_cast<std::size_t>(position)];
}

AdSize AdSize::anchoredAdaptive(int width) {
    const AdNetwork& network = AdNetwork::get();
    const int screenWidth = network.screenWidth();
    const int screenHeight = network.screenHeight();
    const bool landscape = screenWidth > screenHeight;
    const int w = width == FullWidth || width <= 0 ? screenWidth : width;
    // Height follows the screen, not the banner's width: a landscape screen 412 high gives 61.8,
    // rounded to 62. A portrait one 732 high gives 110, which the clamp cuts to 90.
    const int h = static_cast<int>(std::lround(0.15 * screenHeight));
    return {w, std::clamp(h, landscape ? 32 : 50, 90), true};
}

}  // namespace mewo::platform
