/*
 * Simulates an ad network in real time with one timer queue, one seeded random stream and a single
 * slot for full-screen content. Initialisations and loads become timers; pump fires the due ones,
 * then lets the automatic viewer act on whatever is open. openAd and openForm fill the slot and
 * send the app to the background; finishOpen empties it, queues the closing events and brings the
 * app back.
 */
#include "platform/ads_sdk/ad_network.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/ads_sdk/ad_formats.h"
#include "platform/core/engine_internal.h"
#include "platform/device/device.h"
#include "platform/store/store.h"

namespace mewo::platform {

MEWO_SERVICE(AdNetwork, ServiceOrder::AdNetwork)

namespace {
std::int64_t toUs(double seconds) {
    return std::llround(std::max(0.0, seconds) * 1e6);
}
double toSeconds(std::int64_t us) {
    return static_cast<double>(us) * 1e-6;
}
std::string unitText(const std::string& unit) {
    return unit.empty() ? std::string("(no unit id)") : unit;
}
}  // namespace

AdNetwork& AdNetwork::get() {
    return Engine::get().service<AdNetwork>();
}

// profile_ is declared before random_, so its seed is already set when the stream is built from
// it. Keep the members in that order.
AdNetwork::AdNetwork() : random_(profile_.seed) {}
AdNetwork::~AdNetwork() = default;

// ---- profile ---------------------------------------------------------------------------------

void AdNetwork::setProfile(const AdProfile& profile) {
    // Compared before the copy overwrites the old seed. With an unchanged seed the stream carries
    // on instead of repeating its draws.
    const bool reseed = profile.seed != profile_.seed;
    profile_ = profile;
    if (reseed) random_.seed(profile_.seed);
}

std::optional<std::string> AdNetwork::applyProfile(std::string_view text) {
    // Parsing onto a copy of the current profile keeps the settings that the text doesn't name.
    AdProfile p = profile_;
    if (auto error = AdProfile::parse(text, p)) return error;
    setProfile(p);
    Log::info("[ads-sdk] profile " + profile_.describe());
    return std::nullopt;
}

void AdNetwork::setScreenSize(int width, int height) {
    screenWidth_ = std::max(1, width);
    screenHeight_ = std::max(1, height);
}

// ---- the network's clock ---------------------------------------------------------------------

void AdNetwork::scheduleAt(std::int64_t dueUs, std::function<void(std::int64_t)> fire) {
    // The sequence number keeps timers with the same due time apart and fires them in the order
    // they were added.
    timers_.emplace(std::make_pair(dueUs, ++timerSeq_), std::move(fire));
}

void AdNetwork::scheduleAfter(double seconds, std::function<void(std::int64_t)> fire) {
    scheduleAt(Engine::get().realUs() + toUs(seconds), std::move(fire));
}

void AdNetwork::afterInitialisation(std::function<void(std::int64_t)> start) {
    if (initialized_)
        start(Engine::get().realUs());
    else
        waitingForInit_.push_back(std::move(start));
}

void AdNetwork::frameEnd(double) {
    pump();
}
// While content holds the app in the background no frame ends, so timers and the automatic viewer
// depend on this call.
void AdNetwork::idle() {
    pump();
}

void AdNetwork::pump() {
    const std::int64_t now = Engine::get().realUs();
    // A timer may add timers (due now, even): they run in this same pass.
    while (!timers_.empty() && timers_.begin()->first.first <= now) {
        // The node leaves the map before its callback runs, so the callback can add timers freely.
        // It gets the due time, not the present one, so late pumping doesn't stretch chained
        // delays: an initialisation due at 1.0 s but pumped at 1.3 s starts a waiting 0.5 s load
        // that is due at 1.5 s, not 1.8 s.
        auto node = timers_.extract(timers_.begin());
        node.mapped()(node.key().first);
    }
    if (!open_ || !autoViewer_) return;
    const std::int64_t elapsed = now - open_->openedUs;
    switch (profile_.viewer) {
        case AdViewer::Watch:
            if (elapsed >= open_->lengthUs) finishOpen(true, true);
            break;
        case AdViewer::Close:
            // With a length of 5 s the viewer leaves at the first pump from 2.5 s on, without
            // reward or consent.
            if (elapsed >= open_->lengthUs / 2) finishOpen(false, false);
            break;
        case AdViewer::Click:
            // Forms are left out because click() would consent and empty open_, which the next
            // line reads. A form waits its full length instead, then gets consent.
            if (!open_->clicked && !open_->form) click();
            if (elapsed >= open_->lengthUs) finishOpen(true, true);
            break;
    }
}

bool AdNetwork::online() const {
    return Device::reachability() != Reachability::NotReachable;
}

bool AdNetwork::draw(double probability) {
    // Certain outcomes take no number from the stream, so changing a probability from 1 to 0.5
    // shifts the draws that follow.
    if (probability >= 1) return true;
    if (probability <= 0) return false;
    // 53 random bits as a number in [0, 1): the same on every platform for a given seed.
    const double u = static_cast<double>(random_() >> 11) * 0x1.0p-53;
    return u < probability;
}

void AdNetwork::deliver(std::function<void()> fn) {
    Engine::get().post(std::move(fn));
}

// ---- initialisation and loads ----------------------------------------------------------------

void AdNetwork::initialize(std::function<void(const InitializationStatus&)> onComplete) {
    Log::info("[ads-sdk] initialisation requested");
    scheduleAfter(profile_.initLatency, [this, onComplete = std::move(onComplete)](std::int64_t due) {
        if (!initialized_) {
            initialized_ = true;
            Log::info("[ads-sdk] initialisation complete");
            // The flag is already set and the list moved out, so a load asked for from here on
            // starts at once instead of joining the list being walked. Later completions skip this
            // block and only report.
            auto waiting = std::move(waitingForInit_);
            waitingForInit_.clear();
            for (auto& start : waiting) start(due);
        }
        deliver([onComplete] {
            if (onComplete) onComplete(InitializationStatus{});
        });
    });
}

void AdNetwork::requestLoad(AdFormat format, const std::string& unit,
                            std::function<void(std::optional<AdError>, std::int64_t)> outcome) {
    Log::info(fmt::format("[ads-sdk] {} load requested: {}{}", adFormatName(format), unitText(unit),
                          initialized_ ? "" : " (waits for initialisation)"));
    // Latency is read when the load starts, but reachability and fill are judged when it falls
    // due, so a connection lost in between fails the load.
    afterInitialisation([this, format, unit, outcome = std::move(outcome)](std::int64_t start) {
        scheduleAt(start + toUs(profile_.format(format).latency),
                   [this, format, unit, outcome](std::int64_t due) {
                       auto error = loadOutcome(format, unit);
                       outcome(std::move(error), due);
                   });
    });
}

std::optional<AdError> AdNetwork::loadOutcome(AdFormat format, const std::string& unit) {
    std::optional<AdError> error;
    // An empty unit or an offline device fails before the draw, so neither uses up a random
    // number.
    if (unit.empty())
        error = AdError{AdErrorCode::InvalidRequest, adtext::InvalidAdUnit};
    else if (!online())
        error = AdError{AdErrorCode::NetworkError, adtext::NetworkUnreachable};
    else if (!draw(profile_.format(format).fill))
        error = AdError{AdErrorCode::NoFill, adtext::NoFill};
    if (error)
        Log::info(
            fmt::format("[ads-sdk] {} {}: no ad: {}", adFormatName(format), unitText(unit), error->message));
    else
        Log::info(fmt::format("[ads-sdk] {} {}: filled", adFormatName(format), unitText(unit)));
    return error;
}

// ---- full-screen content ---------------------------------------------------------------------

std::optional<AdError> AdNetwork::openAd(std::shared_ptr<FullScreenAd> ad,
                                         std::function<void(const Reward&)> reward) {
    if (ad->destroyed_) return AdError{AdErrorCode::NotReady, adtext::AdDestroyed};
    if (ad->shown_) return AdError{AdErrorCode::AlreadyUsed, adtext::AdAlreadyShown};
    // Checked before the ad is marked as shown, so an ad refused because something else is open
    // can still be shown later.
    if (open_) return AdError{AdErrorCode::OtherContentShowing, adtext::OtherContentShowing};
    ad->shown_ = true;  // shown or failed, an ad is used once
    if (draw(profile_.showFail)) return AdError{AdErrorCode::ShowFailed, adtext::ShowFailed};
    OpenContent c;
    c.format = ad->format();
    c.unitId = ad->adUnitId();
    c.openedUs = Engine::get().realUs();
    c.lengthUs = toUs(profile_.length);
    c.ad = ad;
    c.reward = std::move(reward);
    open_ = std::move(c);
    Log::info(fmt::format("[ads-sdk] {} {}: on screen for {} s", adFormatName(ad->format()),
                          unitText(ad->adUnitId()), profile_.length));
    ad->emit([](FullScreenAd& a) {
        if (a.OnAdFullScreenContentOpened) a.OnAdFullScreenContentOpened();
    });
    ad->emit([](FullScreenAd& a) {
        if (a.OnAdImpressionRecorded) a.OnAdImpressionRecorded();
    });
    ad->emit([](FullScreenAd& a) {
        if (a.OnAdPaid) a.OnAdPaid(AdValue{});
    });
    Engine::get().service<AppLifecycle>().sendToBackground();
    return std::nullopt;
}

std::optional<FormError> AdNetwork::openForm(std::shared_ptr<ConsentForm> form,
                                             std::function<void(std::optional<FormError>)> dismissed) {
    if (open_) return FormError{AdErrorCode::OtherContentShowing, adtext::OtherContentShowing};
    OpenContent c;
    // A form leaves format, unitId, ad and reward at their defaults, so code must test this flag
    // before it uses ad.
    c.form = true;
    c.openedUs = Engine::get().realUs();
    c.lengthUs = toUs(profile_.length);
    c.consentForm = std::move(form);
    c.dismissed = std::move(dismissed);
    open_ = std::move(c);
    Log::info("[ads-sdk] consent form on screen");
    Engine::get().service<AppLifecycle>().sendToBackground();
    return std::nullopt;
}

void AdNetwork::finishOpen(bool watchedToEnd, bool consented) {
    // Something must be open when this is called. The slot is emptied first, so new content can
    // open by the time the queued closing events run.
    OpenContent c = std::move(*open_);
    open_.reset();
    const double seconds = toSeconds(Engine::get().realUs() - c.openedUs);
    if (c.form) {
        // Stored before the dismissal is queued, so that callback already finds the consent. A
        // refusal writes nothing and leaves any earlier value in place.
        if (consented)
            Store::sideSet(ConsentInformation::kStoreTable, ConsentInformation::kStoreKey, "obtained");
        Log::info(fmt::format("[ads-sdk] consent form closed after {} s: {}", seconds,
                              consented ? "consent given" : "no consent"));
        deliver([dismissed = std::move(c.dismissed)] {
            if (dismissed) dismissed(std::nullopt);
        });
    } else {
        const bool rewards = watchedToEnd && c.reward;
        Log::info(fmt::format("[ads-sdk] {} {}: closed after {} s, {}{}{}", adFormatName(c.format),
                              unitText(c.unitId), seconds,
                              watchedToEnd ? "watched to the end" : "closed early",
                              c.clicked ? ", clicked" : "", rewards ? ", reward earned" : ""));
        // A click made while the ad was open is queued here, ahead of the reward and the closed
        // event.
        if (c.clicked)
            c.ad->emit([](FullScreenAd& a) {
                if (a.OnAdClicked) a.OnAdClicked();
            });
        // The reward is the viewer's once earned: it is delivered even if the ad is destroyed first.
        if (rewards) deliver([reward = std::move(c.reward)] { reward(Reward{}); });
        c.ad->emit([](FullScreenAd& a) {
            if (a.OnAdFullScreenContentClosed) a.OnAdFullScreenContentClosed();
        });
    }
    Engine::get().service<AppLifecycle>().bringToForeground();
}

bool AdNetwork::watch() {
    if (!open_) return false;
    finishOpen(true, true);
    return true;
}

bool AdNetwork::close() {
    if (!open_) return false;
    // A 5 s ad closed at 4.9 s earns nothing; closed at 5 s or later it counts as watched and its
    // reward is due. A form closed here gets no consent, however long it was open.
    const bool played = Engine::get().realUs() - open_->openedUs >= open_->lengthUs;
    finishOpen(played && !open_->form, false);
    return true;
}

bool AdNetwork::click() {
    if (!open_) return false;
    if (open_->form) {
        finishOpen(true, true);
        return true;
    }
    // A repeat click changes nothing but still returns true, so closing reports one click at most.
    if (!open_->clicked) {
        open_->clicked = true;
        Log::info(
            fmt::format("[ads-sdk] {} {}: clicked", adFormatName(open_->format), unitText(open_->unitId)));
    }
    return true;
}

std::optional<OpenContentInfo> AdNetwork::openContent() const {
    if (!open_) return std::nullopt;
    OpenContentInfo info;
    info.consentForm = open_->form;
    info.format = open_->format;
    info.unitId = open_->unitId;
    info.length = toSeconds(open_->lengthUs);
    // Content can outstay its length when the automatic viewer is off: 7 s into a 5 s ad leaves -2
    // s, reported as 0.
    const std::int64_t left = open_->lengthUs - (Engine::get().realUs() - open_->openedUs);
    info.secondsLeft = toSeconds(std::max<std::int64_t>(0, left));
    info.rewarded = !open_->form && static_cast<bool>(open_->reward);
    info.clicked = open_->clicked;
    return info;
}

// ---- banners ---------------------------------------------------------------------------------

void AdNetwork::registerBanner(const std::shared_ptr<BannerView>& view) {
    banners_.push_back(view);
}

void AdNetwork::unregisterBanner(const BannerView* view) {
    // Matches by address, so an unknown pointer removes nothing. The list's share may be the last
    // one, and the view is then freed here.
    std::erase_if(banners_, [view](const std::shared_ptr<BannerView>& b) { return b.get() == view; });
}

std::vector<BannerInfo> AdNetwork::banners() const {
    std::vector<BannerInfo> out;
    for (const auto& b : banners_)
        out.push_back({b->adUnitId(), b->size(), b->position(), b->visible(), b->loaded()});
    return out;
}

}  // namespace mewo::platform
