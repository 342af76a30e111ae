/*
 * Implements the ad objects the game holds, on top of AdNetwork, which decides load outcomes,
 * opens ads and runs the callbacks handed to deliver(). The full-screen formats share one load
 * path that creates the ad object only after a successful load. A banner exists before its first
 * load and then reloads itself on a timer. Callbacks can run after an ad is destroyed, so
 * destroyed_ is tested at delivery, and a banner's generation_ marks loads and refreshes that a
 * newer LoadAd() or Destroy() has replaced.
 */
#include "platform/ads_sdk/ad_formats.h"

#include <fmt/format.h>

#include "platform/ads_sdk/ad_network.h"

namespace mewo::platform {

// ---- full-screen formats ---------------------------------------------------------------------

void FullScreenAd::emit(std::function<void(FullScreenAd&)> event) {
    // The closure owns a reference, so the ad lives until the event is delivered. destroyed_ is
    // read at that point, so an event queued before the ad was destroyed is dropped.
    AdNetwork::get().deliver([self = shared_from_this(), event = std::move(event)] {
        if (!self->destroyed_) event(*self);
    });
}

void FullScreenAd::show(std::function<void(const Reward&)> reward) {
    auto error = AdNetwork::get().openAd(shared_from_this(), std::move(reward));
    // An empty result means the ad was opened; only a refusal is reported from here.
    if (!error) return;
    Log::info(fmt::format("[ads-sdk] {} {}: cannot open: {}", adFormatName(format_), unit_, error->message));
    // The error is copied because the local is gone by delivery. The handler is looked up then
    // too, so one set just after show() still hears the failure.
    emit([error = *error](FullScreenAd& a) {
        if (a.OnAdFullScreenContentFailed) a.OnAdFullScreenContentFailed(error);
    });
}

void FullScreenAd::requestLoad(AdFormat format, const std::string& unit,
                               std::function<void(std::optional<AdError>)> outcome) {
    // Drops the time that comes with the outcome; banners use it to plan their refresh,
    // full-screen ads have none.
    AdNetwork::get().requestLoad(format, unit,
                                 [outcome = std::move(outcome)](std::optional<AdError> error, std::int64_t) {
                                     outcome(std::move(error));
                                 });
}

template <class T>
void FullScreenAd::load(AdFormat format, const std::string& unit, AdLoadCallback<T> callback,
                        std::shared_ptr<T> (*make)(const std::string&)) {
    // `unit` is captured by value, since the caller's string may be gone when the outcome arrives.
    requestLoad(format, unit, [callback = std::move(callback), make, unit](std::optional<AdError> error) {
        std::shared_ptr<T> ad;
        // The callback gets either an ad and no error, or a null ad and the error. After delivery
        // the ad lives on only if the callback kept the pointer.
        if (!error) ad = make(unit);
        AdNetwork::get().deliver([callback, ad, error] {
            if (callback) callback(ad, error);
        });
    });
}

// The ad has to be owned by a shared_ptr from the start, because show() and emit() call
// shared_from_this(). The same holds for the three below.
std::shared_ptr<InterstitialAd> InterstitialAd::make(const std::string& u) {
    return std::shared_ptr<InterstitialAd>(new InterstitialAd(u));
}
std::shared_ptr<RewardedAd> RewardedAd::make(const std::string& u) {
    return std::shared_ptr<RewardedAd>(new RewardedAd(u));
}
std::shared_ptr<RewardedInterstitialAd> RewardedInterstitialAd::make(const std::string& u) {
    return std::shared_ptr<RewardedInterstitialAd>(new RewardedInterstitialAd(u));
}
std::shared_ptr<AppOpenAd> AppOpenAd::make(const std::string& u) {
    return std::shared_ptr<AppOpenAd>(new AppOpenAd(u));
}

void InterstitialAd::Load(const std::string& adUnitId, const AdRequest&,
                          AdLoadCallback<InterstitialAd> callback) {
    load<InterstitialAd>(AdFormat::Interstitial, adUnitId, std::move(callback), &InterstitialAd::make);
}

void RewardedAd::Load(const std::string& adUnitId, const AdRequest&, AdLoadCallback<RewardedAd> callback) {
    load<RewardedAd>(AdFormat::Rewarded, adUnitId, std::move(callback), &RewardedAd::make);
}

void RewardedInterstitialAd::Load(const std::string& adUnitId, const AdRequest&,
                                  AdLoadCallback<RewardedInterstitialAd> callback) {
    load<RewardedInterstitialAd>(AdFormat::RewardedInterstitial, adUnitId, std::move(callback),
                                 &RewardedInterstitialAd::make);
}

void AppOpenAd::Load(const std::string& adUnitId, const AdRequest&, AdLoadCallback<AppOpenAd> callback) {
    load<AppOpenAd>(AdFormat::AppOpen, adUnitId, std::move(callback), &AppOpenAd::make);
}

// ---- banners ---------------------------------------------------------------------------------

std::shared_ptr<BannerView> BannerView::Create(std::string adUnitId, AdSize size, AdPosition position) {
    std::shared_ptr<BannerView> view(new BannerView(std::move(adUnitId), size, position));
    AdNetwork::get().registerBanner(view);
    return view;
}

void BannerView::LoadAd(const AdRequest&) {
    if (destroyed_) return;
    // Outdates whatever an earlier call left pending. If load 1 is still waiting when LoadAd()
    // makes the generation 2, the outcome of 1 is ignored in loadFinished(), and so is any refresh
    // planned under 1.
    const std::uint64_t generation = ++generation_;
    // Weak, so that a waiting load doesn't keep a dropped banner alive.
    std::weak_ptr<BannerView> weak = weak_from_this();
    AdNetwork::get().requestLoad(AdFormat::Banner, unit_,
                                 [weak, generation](std::optional<AdError> error, std::int64_t when) {
                                     if (auto view = weak.lock())
                                         view->loadFinished(std::move(error), generation, when);
                                 });
}

// Ends both a requested load and a timed refresh. State changes at once, while listeners are told
// through deliver(), which is why destroyed_ is tested a second time there.
void BannerView::loadFinished(std::optional<AdError> error, std::uint64_t generation, std::int64_t whenUs) {
    if (destroyed_ || generation != generation_) return;
    auto self = shared_from_this();
    if (!error) {
        loaded_ = true;
        ++loads_;
        AdNetwork::get().deliver([self] {
            if (self->destroyed_) return;
            // A listener may add listeners: run the ones there were at the load.
            auto listeners = self->loadedListeners_;
            for (auto& listener : listeners)
                if (listener) listener();
        });
    } else {
        AdNetwork::get().deliver([self, error = *error] {
            if (!self->destroyed_ && self->OnBannerAdLoadFailed) self->OnBannerAdLoadFailed(error);
        });
    }
    // loaded_ stays true once a load has succeeded, so a failed refresh still plans the next one.
    // If the first load fails, no refresh is planned and the banner waits for another LoadAd().
    if (loaded_) scheduleRefresh(generation, whenUs);
}

// Counts from the time given with the last outcome, in microseconds, not from the moment this
// runs. The callback passes its own time on as the next base and keeps the same generation, so the
// chain goes on until LoadAd() or Destroy() changes it.
void BannerView::scheduleRefresh(std::uint64_t generation, std::int64_t fromUs) {
    std::weak_ptr<BannerView> weak = weak_from_this();
    AdNetwork& network = AdNetwork::get();
    network.scheduleAt(
        fromUs + std::llround(kRefreshSeconds * 1e6), [weak, generation, &network](std::int64_t due) {
            auto view = weak.lock();
            if (!view || view->destroyed_ || generation != view->generation_) return;
            view->loadFinished(network.loadOutcome(AdFormat::Banner, view->unit_), generation, due);
        });
}

void BannerView::Show() {
    if (!destroyed_) visible_ = true;
}

void BannerView::Hide() {
    // Needs no destroyed_ test: Destroy() leaves visible_ false as well.
    visible_ = false;
}

void BannerView::SetPosition(AdPosition position) {
    if (!destroyed_) position_ = position;
}

void BannerView::SetPosition(int code) {
    // A code that maps to no position leaves the banner where it is and logs a warning.
    if (auto p = adPositionFromCode(code)) {
        SetPosition(*p);
        return;
    }
    Log::warning(fmt::format("[ads-sdk] banner {}: unknown position code {}, staying {}", unit_, code,
                             adPositionName(position_)));
}

void BannerView::Destroy() {
    if (destroyed_) return;
    // Without this reference, unregisterBanner() could free the object while its own method is
    // still running.
    auto keep = shared_from_this();  // the network may hold the last reference
    destroyed_ = true;
    visible_ = false;
    // Makes pending loads and refreshes stale, so none of them plans another.
    ++generation_;
    AdNetwork::get().unregisterBanner(this);
}

std::optional<std::string> BannerView::GetResponseInfo() const {
    // Destroy() doesn't clear loaded_, so a banner that once loaded still answers after it is
    // destroyed.
    if (!loaded_) return std::nullopt;
    return std::string(adtext::ResponseInfo);
}

}  // namespace mewo::platform
