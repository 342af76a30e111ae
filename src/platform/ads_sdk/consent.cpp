/*
 * Answers the game's consent questions from the simulated network's state. Updates and form loads
 * wait out the profile's consent latency, then check the connection and deliver their outcome
 * through the network. Until an update succeeds, the status reads as unknown whatever the store
 * holds. A form is loaded first and then shown, and it can be spent only once.
 */
#include "platform/ads_sdk/consent.h"

#include <fmt/format.h>

#include "platform/ads_sdk/ad_network.h"
#include "platform/store/store.h"

namespace mewo::platform {

std::string_view consentStatusName(ConsentStatus status) {
    switch (status) {
        case ConsentStatus::Unknown:
            return "unknown";
        case ConsentStatus::NotRequired:
            return "not required";
        case ConsentStatus::Required:
            return "required";
        case ConsentStatus::Obtained:
            return "obtained";
    }
    return "unknown";
}

// The request is recorded at once, so lastRequest returns it even if the update later fails. The
// connection is tested after the latency, not at the call, and a failure leaves an already known
// status as it was.
void ConsentInformation::Update(const ConsentRequestParameters& parameters,
                                std::function<void(std::optional<FormError>)> onComplete) {
    AdNetwork& n = AdNetwork::get();
    n.consentRequest_ = parameters;
    Log::info("[ads-sdk] consent information update requested");
    n.scheduleAfter(n.profile_.consentLatency, [&n, onComplete = std::move(onComplete)](std::int64_t) {
        std::optional<FormError> error;
        if (!n.online()) {
            error = FormError{AdErrorCode::NetworkError, adtext::NetworkUnreachable};
            Log::info(fmt::format("[ads-sdk] consent information update failed: {}", error->message));
        } else {
            n.consentStatusKnown_ = true;
            Log::info(fmt::format("[ads-sdk] consent status {}", consentStatusName(GetConsentStatus())));
        }
        n.deliver([onComplete, error] {
            if (onComplete) onComplete(error);
        });
    });
}

bool ConsentInformation::IsConsentFormAvailable() {
    return AdNetwork::get().online();
}

ConsentStatus ConsentInformation::GetConsentStatus() {
    const AdNetwork& n = AdNetwork::get();
    // The order matters: a stored outcome counts only after a successful update and only while the
    // profile requires consent.
    if (!n.consentStatusKnown_) return ConsentStatus::Unknown;
    if (!n.profile().consentRequired) return ConsentStatus::NotRequired;
    return Store::sideGet(kStoreTable, kStoreKey) == "obtained" ? ConsentStatus::Obtained
                                                                : ConsentStatus::Required;
}

void ConsentInformation::Reset() {
    Store::sideDelete(kStoreTable, kStoreKey);
    AdNetwork::get().consentStatusKnown_ = false;
}

std::optional<ConsentRequestParameters> ConsentInformation::lastRequest() {
    return AdNetwork::get().consentRequest_;
}

void ConsentForm::Load(LoadCallback callback) {
    AdNetwork& n = AdNetwork::get();
    Log::info("[ads-sdk] consent form load requested");
    n.scheduleAfter(n.profile_.consentLatency, [&n, callback = std::move(callback)](std::int64_t) {
        // The constructor is private, so the form is made with new here; handing it to a
        // shared_ptr is what lets Show call shared_from_this.
        std::shared_ptr<ConsentForm> form;
        std::optional<FormError> error;
        if (!n.online())
            error = FormError{AdErrorCode::NetworkError, adtext::NetworkUnreachable};
        else
            form.reset(new ConsentForm());
        n.deliver([callback, form, error] {
            if (callback) callback(form, error);
        });
    });
}

void ConsentForm::Show(std::function<void(std::optional<FormError>)> onDismissed) {
    AdNetwork& n = AdNetwork::get();
    std::optional<FormError> error;
    if (used_) {
        error = FormError{AdErrorCode::AlreadyUsed, adtext::ConsentFormAlreadyShown};
    } else {
        // Marked before opening, so a form that fails to open is used up as well and a second Show
        // reports that it was already shown.
        used_ = true;
        error = n.openForm(shared_from_this(), onDismissed);
    }
    // Without an error nothing is delivered here, as the callback went to openForm.
    if (!error) return;
    Log::info(fmt::format("[ads-sdk] consent form cannot open: {}", error->message));
    n.deliver([onDismissed = std::move(onDismissed), error] {
        if (onDismissed) onDismissed(error);
    });
}

}  // namespace mewo::platform
