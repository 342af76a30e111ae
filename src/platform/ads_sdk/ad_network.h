#pragma once
// The simulated ad network: an engine service that stands in for the phone's advertising SDK.
//
// Everything the network tells the game arrives through Engine::post, so it runs in step 1 of a
// later frame, never inside the call that asked for it. Timings are real time: loads and
// initialisations complete after the profile's latency, banners refresh every 60 s, and full-screen
// content stays open for the profile's ad length while the app sits in the background (no frames;
// the app loop calls Engine::idle, which reaches this service's idle()).
//
// The profile says how the network behaves (fill rate and latency per format, show failures, what
// the viewer does, ad length, whether consent is required, and the seed of the network's own
// random stream). Reachability is the device's.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ads_sdk/ad_types.h"
#include "platform/ads_sdk/consent.h"
#include "platform/core/engine.h"
#include "platform/core/service.h"

namespace mewo::platform {

class FullScreenAd;
class BannerView;
class ConsentForm;
class ConsentInformation;

enum class AdViewer {
    Watch,  // watches every ad to its end
    Close,  // closes every ad halfway through (no reward)
    Click,  // clicks the ad at once, then watches it to its end
};
std::string_view adViewerName(AdViewer viewer);

struct AdProfile {
    struct Format {
        double fill = 1;       // 0..1: share of online loads that fill
        double latency = 0.5;  // real seconds from request (or initialisation) to outcome
    };
    std::array<Format, kAdFormatCount> formats{};
    double initLatency = 0.5;     // real seconds for an initialisation to complete
    double consentLatency = 0.5;  // real seconds for a consent update or form load
    double showFail = 0;          // 0..1: share of shows that fail to open
    AdViewer viewer = AdViewer::Watch;
    double length = 5;  // real seconds a full-screen ad (or consent form) stays open
    bool consentRequired = false;
    std::uint64_t seed = 1;

    Format& format(AdFormat f) { return formats[static_cast<std::size_t>(f)]; }
    const Format& format(AdFormat f) const { return formats[static_cast<std::size_t>(f)]; }

    // Applies "key=value" settings separated by commas or blanks onto `profile`. Keys: fill,
    // latency (every format, the initialisation and consent), show_fail, viewer (watch, close,
    // click), length, consent (required, not_required), seed; and per format fill.<format>,
    // latency.<format> (formats: banner, interstitial, rewarded, rewarded_interstitial, app_open;
    // latency also takes init and consent). Returns the reason when a setting is wrong, and then
    // leaves `profile` as it was.
    static std::optional<std::string> parse(std::string_view text, AdProfile& profile);
    // "fill=1,latency=0.5,..." (per-format values only where they differ from the first format's).
    std::string describe() const;
};

// What is open on screen, for the renderer's overlay and for scripts.
struct OpenContentInfo {
    bool consentForm = false;
    AdFormat format = AdFormat::Interstitial;  // ads only
    std::string unitId;                        // ads only
    double length = 0;                         // seconds the content stays open headless
    double secondsLeft = 0;                    // until the end of the ad (0 once it has played)
    bool rewarded = false;                     // a reward is earned by watching to the end
    bool clicked = false;
};

struct BannerInfo {
    std::string unitId;
    AdSize size;
    AdPosition position = AdPosition::Top;
    bool visible = false;
    bool loaded = false;
};

class AdNetwork : public Service {
  public:
    // The engine's network (created on first use; a fresh one after Engine::reset()).
    static AdNetwork& get();

    AdNetwork();
    ~AdNetwork() override;

    // ---- profile -----------------------------------------------------------------------------
    const AdProfile& profile() const { return profile_; }
    // Replaces the profile; a new seed restarts the network's random stream.
    void setProfile(const AdProfile& profile);
    // Changes the profile from "key=value,..." (see AdProfile::parse) and logs the whole profile;
    // returns the reason when a setting is wrong, and then changes nothing.
    std::optional<std::string> applyProfile(std::string_view text);

    // ---- SDK-wide settings -------------------------------------------------------------------
    // The game asks for its events on the main thread; they always are delivered there, through
    // the engine's queue. Kept so the game's start-up can be checked.
    void setRaiseAdEventsOnMainThread(bool on) { raiseOnMainThread_ = on; }
    bool raiseAdEventsOnMainThread() const { return raiseOnMainThread_; }
    // The screen, in size units, that adaptive banners are measured against (default a landscape
    // phone, 732 x 412).
    void setScreenSize(int width, int height);
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }

    // ---- initialisation ----------------------------------------------------------------------
    // Every call completes once, after the profile's initialisation latency, online or not. Loads
    // requested before the first completion wait for it.
    void initialize(std::function<void(const InitializationStatus&)> onComplete);
    bool initialized() const { return initialized_; }

    // ---- the viewer --------------------------------------------------------------------------
    // Act on the open full-screen ad or consent form; false when nothing is open.
    // watch: the ad plays to its end and closes (rewarded formats reward); on a consent form the
    //        viewer consents and the form closes.
    // close: closes at once (a reward only if the ad had already played to its end); a consent
    //        form closes without consent.
    // click: clicks the ad, which stays open; on a consent form, consents as watch does.
    bool watch();
    bool close();
    bool click();
    bool hasOpenContent() const { return open_.has_value(); }
    std::optional<OpenContentInfo> openContent() const;
    // Headless the profile's viewer acts on open content by itself (the default); a windowed app
    // turns this off and lets the player press the overlay's controls.
    void setAutoViewer(bool on) { autoViewer_ = on; }
    bool autoViewer() const { return autoViewer_; }

    // Every banner view that exists (not destroyed), in creation order.
    std::vector<BannerInfo> banners() const;

    // ---- Service -----------------------------------------------------------------------------
    void frameEnd(double unscaledDt) override;
    void idle() override;

  private:
    friend class FullScreenAd;
    friend class BannerView;
    friend class ConsentForm;
    friend class ConsentInformation;

    struct OpenContent {
        bool form = false;
        AdFormat format = AdFormat::Interstitial;
        std::string unitId;
        std::int64_t openedUs = 0;
        std::int64_t lengthUs = 0;
        bool clicked = false;
        std::shared_ptr<FullScreenAd> ad;
        std::function<void(const Reward&)> reward;
        std::shared_ptr<ConsentForm> consentForm;
        std::function<void(std::optional<FormError>)> dismissed;
    };

    // Runs `fire(due)` once real time reaches `dueUs`, from frameEnd or idle.
    void scheduleAt(std::int64_t dueUs, std::function<void(std::int64_t)> fire);
    void scheduleAfter(double seconds, std::function<void(std::int64_t)> fire);
    // Runs `start(when)` once the network is initialised (at once when it is).
    void afterInitialisation(std::function<void(std::int64_t)> start);
    // A load of `format` for `unit`: after initialisation and the format's latency, `outcome` gets
    // the error, or none when the ad filled (`outcome` runs in the network, not in game code).
    void requestLoad(AdFormat format, const std::string& unit,
                     std::function<void(std::optional<AdError>, std::int64_t)> outcome);
    std::optional<AdError> loadOutcome(AdFormat format, const std::string& unit);
    bool online() const;
    bool draw(double probability);
    void deliver(std::function<void()> fn);
    void pump();

    // Full-screen content.
    std::optional<AdError> openAd(std::shared_ptr<FullScreenAd> ad,
                                  std::function<void(const Reward&)> reward);
    std::optional<FormError> openForm(std::shared_ptr<ConsentForm> form,
                                      std::function<void(std::optional<FormError>)> dismissed);
    void finishOpen(bool watchedToEnd, bool consented);
    // The network keeps every banner view on screen until it is destroyed, as the phone does.
    void registerBanner(const std::shared_ptr<BannerView>& view);
    void unregisterBanner(const BannerView* view);

    AdProfile profile_;
    std::mt19937_64 random_;
    bool raiseOnMainThread_ = false;
    int screenWidth_ = 732;
    int screenHeight_ = 412;
    bool initialized_ = false;
    bool initialising_ = false;
    std::vector<std::function<void(std::int64_t)>> waitingForInit_;
    std::map<std::pair<std::int64_t, std::uint64_t>, std::function<void(std::int64_t)>> timers_;
    std::uint64_t timerSeq_ = 0;
    std::optional<OpenContent> open_;
    bool autoViewer_ = true;
    std::vector<std::shared_ptr<BannerView>> banners_;
    // Consent: unknown until an update succeeds.
    bool consentStatusKnown_ = false;
    std::optional<ConsentRequestParameters> consentRequest_;
};

}  // namespace mewo::platform
