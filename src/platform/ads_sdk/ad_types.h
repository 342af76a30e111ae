#pragma once
// The simulated ad network's vocabulary: formats, banner sizes and anchors, errors, rewards, paid
// values, and every fixed text the network hands back to the game.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mewo::platform {

enum class AdFormat { Banner = 0, Interstitial, Rewarded, RewardedInterstitial, AppOpen };
inline constexpr int kAdFormatCount = 5;
// "banner", "interstitial", "rewarded", "rewarded_interstitial", "app_open" (profile keys, log lines).
std::string_view adFormatName(AdFormat format);
std::optional<AdFormat> adFormatFromName(std::string_view name);

// The network's published sample units: always valid, whatever the game's own units are.
namespace testunits {
inline constexpr const char* AppId = "ca-app-pub-0000000000000000~0000000000";
inline constexpr const char* Banner = "ca-app-pub-3940256099942544/6300978111";
inline constexpr const char* Interstitial = "ca-app-pub-3940256099942544/1033173712";
inline constexpr const char* Rewarded = "ca-app-pub-3940256099942544/5224354917";
inline constexpr const char* RewardedInterstitial = "ca-app-pub-3940256099942544/5354046379";
inline constexpr const char* AppOpen = "ca-app-pub-3940256099942544/9257395921";
}  // namespace testunits

// Every text the network returns. None of them is one of the game's own texts.
namespace adtext {
// The response information of every ad that filled.
inline constexpr const char* ResponseInfo = "{ ResponseId: sim-000001, Network: simulated, Mediation: none }";
// Load errors.
inline constexpr const char* NoFill = "No fill.";
inline constexpr const char* NetworkUnreachable = "Network unreachable.";
inline constexpr const char* InvalidAdUnit = "Invalid ad unit id.";
// Show errors.
inline constexpr const char* AdNotReady = "The ad is not ready to be shown.";
inline constexpr const char* AdAlreadyShown = "The ad has already been shown.";
inline constexpr const char* AdDestroyed = "The ad has been destroyed.";
inline constexpr const char* OtherContentShowing = "Other full-screen content is showing.";
inline constexpr const char* ShowFailed = "The ad could not be shown.";
// Consent errors.
inline constexpr const char* ConsentFormAlreadyShown = "The consent form has already been shown.";
// What a shown ad pays (micros of the currency) and the reward a rewarded format grants.
inline constexpr std::int64_t PaidValue = 1500;
inline constexpr const char* PaidCurrency = "USD";
inline constexpr const char* RewardType = "points";
inline constexpr double RewardAmount = 10;
}  // namespace adtext

enum class AdErrorCode {
    InvalidRequest = 1,
    NetworkError = 2,
    NoFill = 3,
    NotReady = 4,
    AlreadyUsed = 5,
    OtherContentShowing = 6,
    ShowFailed = 7,
};

// A load or show error; its text form is the message.
struct AdError {
    AdErrorCode code;
    std::string message;
    const std::string& toString() const { return message; }
};

// A consent error (update, form load, form show); its text form is the message.
struct FormError {
    AdErrorCode code;
    std::string message;
    const std::string& toString() const { return message; }
};

// Nothing to fill in: every request is the same.
struct AdRequest {};

// What a shown ad paid.
struct AdValue {
    std::int64_t value = adtext::PaidValue;
    std::string currencyCode = adtext::PaidCurrency;
};

struct Reward {
    std::string type = adtext::RewardType;
    double amount = adtext::RewardAmount;
};

struct InitializationStatus {
    bool complete = true;
};

// Banner anchors, with the integer codes callers pass.
enum class AdPosition {
    Top = 0,
    Bottom = 1,
    TopLeft = 2,
    TopRight = 3,
    BottomLeft = 4,
    BottomRight = 5,
    Center = 6
};
std::optional<AdPosition> adPositionFromCode(int code);
std::string_view adPositionName(AdPosition position);

// Banner sizes in the network's size units (density-independent pixels).
struct AdSize {
    int width = 320;
    int height = 50;
    bool adaptive = false;
    // Stands for "the full width of the screen" in adaptive sizes.
    static constexpr int FullWidth = -1;
    static constexpr AdSize Banner() { return {320, 50, false}; }
    static constexpr AdSize MediumRectangle() { return {300, 250, false}; }
    // The anchored adaptive size for the current orientation: `width` (or the screen's) wide, 15% of
    // the screen's height tall, kept within 50..90 in portrait and 32..90 in landscape.
    static AdSize anchoredAdaptive(int width);
    bool operator==(const AdSize&) const = default;
};

}  // namespace mewo::platform
