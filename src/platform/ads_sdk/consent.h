#pragma once
// The network's user-consent component. The status is unknown until an information update
// succeeds; then it is "not required" when the profile says consent is not required, else
// "obtained" once the viewer has consented on a form (kept in the network's own table of the
// settings-store file, so it holds across runs) and "required" until then.
//
// Updates and form loads need the network and complete after the profile's consent latency; a
// form is available whenever the device is online. A form is full-screen content, shown once.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads_sdk/ad_types.h"

namespace mewo::platform {

enum class ConsentStatus { Unknown, NotRequired, Required, Obtained };
std::string_view consentStatusName(ConsentStatus status);

enum class DebugGeography { Disabled, EEA, NotEEA };

struct ConsentDebugSettings {
    DebugGeography debugGeography = DebugGeography::Disabled;
    std::vector<std::string> testDeviceHashedIds;
};

struct ConsentRequestParameters {
    bool tagForUnderAgeOfConsent = false;
    std::optional<ConsentDebugSettings> debugSettings;
};

class ConsentInformation {
  public:
    // The store table and key that keep the outcome.
    static constexpr const char* kStoreTable = "ads_sdk_consent";
    static constexpr const char* kStoreKey = "status";

    // Fails with "Network unreachable." while offline.
    static void Update(const ConsentRequestParameters& parameters,
                       std::function<void(std::optional<FormError>)> onComplete);
    static bool IsConsentFormAvailable();
    static ConsentStatus GetConsentStatus();
    // Forgets the stored outcome; the status is unknown again until the next update.
    static void Reset();
    // The parameters of the last update asked for (tests and diagnostics).
    static std::optional<ConsentRequestParameters> lastRequest();
};

class ConsentForm : public std::enable_shared_from_this<ConsentForm> {
  public:
    using LoadCallback = std::function<void(std::shared_ptr<ConsentForm>, std::optional<FormError>)>;
    // Fails with "Network unreachable." while offline.
    static void Load(LoadCallback callback);
    // Opens the form over the game (the app goes to the background when the frame ends);
    // `onDismissed` runs when the viewer has closed it, with an error when it could not be shown.
    void Show(std::function<void(std::optional<FormError>)> onDismissed);
    bool used() const { return used_; }

  private:
    ConsentForm() = default;
    bool used_ = false;
};

}  // namespace mewo::platform
