#pragma once
// The ad formats of the simulated network: banner views and the full-screen formats
// (interstitial, rewarded, rewarded interstitial, app-open).
//
// Loads report to their callback through the engine's queue, never inside Load. A full-screen
// ad's events (paid, impression, clicked, opened, closed, failed to open) and a rewarded format's
// reward run on the main thread, once per event; a destroyed ad gets no further events.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads_sdk/ad_types.h"

namespace mewo::platform {

class AdNetwork;

template <class T>
using AdLoadCallback = std::function<void(std::shared_ptr<T>, std::optional<AdError>)>;

class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
  public:
    virtual ~FullScreenAd() = default;
    FullScreenAd(const FullScreenAd&) = delete;
    FullScreenAd& operator=(const FullScreenAd&) = delete;

    AdFormat format() const { return format_; }
    const std::string& adUnitId() const { return unit_; }
    // Loaded, not yet shown (or failed to show), not destroyed.
    bool CanShowAd() const { return !shown_ && !destroyed_; }
    // Releases the ad: it can no longer be shown and its pending events are dropped.
    void Destroy() { destroyed_ = true; }
    bool destroyed() const { return destroyed_; }
    std::optional<std::string> GetResponseInfo() const { return std::string(adtext::ResponseInfo); }

    std::function<void(const AdValue&)> OnAdPaid;
    std::function<void()> OnAdImpressionRecorded;
    std::function<void()> OnAdClicked;
    std::function<void()> OnAdFullScreenContentOpened;
    std::function<void()> OnAdFullScreenContentClosed;
    std::function<void(const AdError&)> OnAdFullScreenContentFailed;

  protected:
    FullScreenAd(AdFormat format, std::string unit) : format_(format), unit_(std::move(unit)) {}
    // Opens the ad over the game (the app goes to the background when the frame ends), or queues
    // its failed-to-open event. `reward` runs when a rewarded format has been watched to its end.
    void show(std::function<void(const Reward&)> reward);
    // Asks the network for an ad of `format`; `make` builds it when one filled, and `callback` gets
    // it (or the error) on the main thread.
    template <class T>
    static void load(AdFormat format, const std::string& unit, AdLoadCallback<T> callback,
                     std::shared_ptr<T> (*make)(const std::string&));

  private:
    friend class AdNetwork;
    static void requestLoad(AdFormat format, const std::string& unit,
                            std::function<void(std::optional<AdError>)> outcome);
    // Queues `event` for the main thread; it is dropped if the ad is destroyed meanwhile.
    void emit(std::function<void(FullScreenAd&)> event);

    AdFormat format_;
    std::string unit_;
    bool shown_ = false;
    bool destroyed_ = false;
};

class InterstitialAd final : public FullScreenAd {
  public:
    static void Load(const std::string& adUnitId, const AdRequest& request,
                     AdLoadCallback<InterstitialAd> callback);
    void Show() { show({}); }

  private:
    explicit InterstitialAd(std::string unit) : FullScreenAd(AdFormat::Interstitial, std::move(unit)) {}
    static std::shared_ptr<InterstitialAd> make(const std::string& unit);
};

class RewardedAd final : public FullScreenAd {
  public:
    static void Load(const std::string& adUnitId, const AdRequest& request,
                     AdLoadCallback<RewardedAd> callback);
    // `onUserEarnedReward` runs (on the main thread) when the viewer has watched to the end.
    void Show(std::function<void(const Reward&)> onUserEarnedReward) { show(std::move(onUserEarnedReward)); }

  private:
    explicit RewardedAd(std::string unit) : FullScreenAd(AdFormat::Rewarded, std::move(unit)) {}
    static std::shared_ptr<RewardedAd> make(const std::string& unit);
};

class RewardedInterstitialAd final : public FullScreenAd {
  public:
    static void Load(const std::string& adUnitId, const AdRequest& request,
                     AdLoadCallback<RewardedInterstitialAd> callback);
    void Show(std::function<void(const Reward&)> onUserEarnedReward) { show(std::move(onUserEarnedReward)); }

  private:
    explicit RewardedInterstitialAd(std::string unit)
        : FullScreenAd(AdFormat::RewardedInterstitial, std::move(unit)) {}
    static std::shared_ptr<RewardedInterstitialAd> make(const std::string& unit);
};

class AppOpenAd final : public FullScreenAd {
  public:
    static void Load(const std::string& adUnitId, const AdRequest& request,
                     AdLoadCallback<AppOpenAd> callback);
    void Show() { show({}); }

  private:
    explicit AppOpenAd(std::string unit) : FullScreenAd(AdFormat::AppOpen, std::move(unit)) {}
    static std::shared_ptr<AppOpenAd> make(const std::string& unit);
};

// A banner view: on screen from its creation (empty until an ad loads into it) until hidden or
// destroyed. Once an ad has loaded, the view refreshes every 60 s of real time while it exists,
// reporting each refresh as another load (or a load failure).
class BannerView : public std::enable_shared_from_this<BannerView> {
  public:
    static constexpr double kRefreshSeconds = 60;

    static std::shared_ptr<BannerView> Create(std::string adUnitId, AdSize size, AdPosition position);
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    // Starts a load (after initialisation and the banner latency); replaces any load in flight.
    void LoadAd(const AdRequest& request);
    void Show();
    void Hide();
    void SetPosition(AdPosition position);
    // An anchor code 0..6; another code writes a warning line and keeps the position.
    void SetPosition(int code);
    // Removes the view from the screen for good: no more loads, refreshes or events.
    void Destroy();

    // Runs on the main thread after every load into this view, refreshes included. Listeners add
    // up: each one runs once per load.
    void AddLoadedListener(std::function<void()> listener) {
        loadedListeners_.push_back(std::move(listener));
    }
    std::function<void(const AdError&)> OnBannerAdLoadFailed;
    // None until an ad has loaded into the view.
    std::optional<std::string> GetResponseInfo() const;

    const std::string& adUnitId() const { return unit_; }
    AdSize size() const { return size_; }
    AdPosition position() const { return position_; }
    bool visible() const { return visible_ && !destroyed_; }
    bool loaded() const { return loaded_; }
    bool destroyed() const { return destroyed_; }
    int loadCount() const { return loads_; }

  private:
    BannerView(std::string unit, AdSize size, AdPosition position)
        : unit_(std::move(unit)), size_(size), position_(position) {}
    void loadFinished(std::optional<AdError> error, std::uint64_t generation, std::int64_t whenUs);
    void scheduleRefresh(std::uint64_t generation, std::int64_t fromUs);

    std::string unit_;
    AdSize size_;
    AdPosition position_;
    bool visible_ = true;
    bool loaded_ = false;
    bool destroyed_ = false;
    int loads_ = 0;
    std::uint64_t generation_ = 0;  // bumped by every LoadAd and by Destroy
    std::vector<std::function<void()>> loadedListeners_;
};

}  // namespace mewo::platform
