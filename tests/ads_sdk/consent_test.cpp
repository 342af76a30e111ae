// User consent: information updates, forms as full-screen content, and the outcome kept in the
// network's own table of the store file.
#include <stdlib.h>

#include <filesystem>

#include "ads_test_support.h"

namespace mewo::testing {
namespace {

// Checks the consent flow: an update makes the status known, a form is loaded and shown, and the
// viewer's answer decides what is stored. The three helpers turn the callback calls into plain
// ones by stepping the engine until the callback has run, so the tests read as a sequence of
// update, loadForm and show. The base SetUp is used as it is, without starting the ad network,
// because consent does not wait for initialisation; only the test that also needs an ad
// initialises it.
class ads_sdk_consent : public AdsTest {
  protected:
    // Runs an update to its end; the error it reported, if any.
    std::optional<FormError> update() {
        std::optional<FormError> error;
        bool done = false;
        ConsentInformation::Update(ConsentRequestParameters{}, [&](std::optional<FormError> e) {
            error = e;
            done = true;
        });
        EXPECT_FALSE(done) << "never inside the call";
        // A function that returns a value cannot use ASSERT, so a timeout is recorded as a failure
        // and the empty error is still returned, which the caller would read as success.
        EXPECT_TRUE(runUntil([&] { return done; }, 5));
        return error;
    }
    std::shared_ptr<ConsentForm> loadForm(std::optional<FormError>* errorOut = nullptr) {
        std::shared_ptr<ConsentForm> form;
        std::optional<FormError> error;
        bool done = false;
        ConsentForm::Load([&](std::shared_ptr<ConsentForm> f, std::optional<FormError> e) {
            form = f;
            error = e;
            done = true;
        });
        EXPECT_TRUE(runUntil([&] { return done; }, 5));
        // Written on success too, as an empty value, so the caller's variable never keeps an older
        // error. The returned form is null when the load failed.
        if (errorOut) *errorOut = error;
        return form;
    }
    // Shows `form` and lets the viewer (the profile's, or `act`) deal with it; the dismissal.
    std::optional<FormError> show(ConsentForm& form, const std::function<void()>& act = {}) {
        std::optional<FormError> error;
        bool dismissed = false;
        form.Show([&](std::optional<FormError> e) {
            error = e;
            dismissed = true;
        });
        // Runs after Show has opened the form but before any time passes, so a command given here
        // comes ahead of the profile's automatic viewer.
        if (act) act();
        EXPECT_TRUE(runUntil([&] { return dismissed; }, 20));
        return error;
    }
};

TEST_F(ads_sdk_consent, StatusComesFromAnUpdateThatNeedsTheNetwork) {
    EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Unknown);
    setOnline(false);
    auto error = update();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->toString(), "Network unreachable.");
    EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Unknown);
    EXPECT_FALSE(ConsentInformation::IsConsentFormAvailable());

    setOnline(true);
    // Availability follows the connection alone; no update has succeeded yet at this point.
    EXPECT_TRUE(ConsentInformation::IsConsentFormAvailable());
    EXPECT_FALSE(update());
    EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::NotRequired);
    profile("consent=required");
    // Once an update has succeeded, a changed profile shows in the status without another update.
    // Before that, the status stays Unknown whatever the profile says.
    EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Required);
}

TEST_F(ads_sdk_consent, TheUpdateKeepsWhatWasAskedFor) {
    ConsentRequestParameters request;
    request.tagForUnderAgeOfConsent = false;
    request.debugSettings = ConsentDebugSettings{DebugGeography::EEA, {"TEST-DEVICE"}};
    ConsentInformation::Update(request, {});
    // Read without stepping the engine: the request is kept as soon as Update is called, not when
    // it completes. An empty callback is accepted.
    auto kept = ConsentInformation::lastRequest();
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->tagForUnderAgeOfConsent);
    ASSERT_TRUE(kept->debugSettings);
    EXPECT_EQ(kept->debugSettings->debugGeography, DebugGeography::EEA);
    EXPECT_EQ(kept->debugSettings->testDeviceHashedIds, std::vector<std::string>{"TEST-DEVICE"});
}

TEST_F(ads_sdk_consent, AFormIsFullScreenContentAndTheViewerDecides) {
    profile("consent=required,length=2");
    ASSERT_FALSE(update());

    // Closed: still required.
    auto form = loadForm();
    ASSERT_TRUE(form);
    profile("viewer=close");
    std::optional<FormError> e;
    bool dismissed = false;
    // Show is called directly rather than through the helper, because the checks below need the
    // form while it is still open.
    form->Show([&](std::optional<FormError> err) {
        e = err;
        dismissed = true;
    });
    EXPECT_TRUE(inBackground());
    auto info = network().openContent();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->consentForm);
    ASSERT_TRUE(runUntil([&] { return dismissed; }, 10));
    EXPECT_FALSE(e);
    EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Required);
    // Closing without an answer writes nothing, so a later run would have to ask again.
    EXPECT_EQ(Store::sideGet(ConsentInformation::kStoreTable, ConsentInformation::kStoreKey), std::nullopt);

    // A form is shown once.
    auto again = show(*form);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toString(), adtext::ConsentFormAlreadyShown);

    // Watched (or clicked): obtained, and kept in the network's table.
    for (const char* action : {"watch", "click"}) {
        // The first pass leaves the status Obtained; without the reset the second pass would prove
        // nothing about a click. The viewer is still set to close, so consent here comes from the
        // command.
        ConsentInformation::Reset();
        ASSERT_FALSE(update());
        auto fresh = loadForm();
        ASSERT_TRUE(fresh);
        EXPECT_FALSE(show(*fresh, [&] {
            EXPECT_TRUE(std::string(action) == "watch" ? network().watch() : network().click());
        })) << action;
        EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Obtained) << action;
        EXPECT_EQ(Store::sideGet(ConsentInformation::kStoreTable, ConsentInformation::kStoreKey),
                  std::optional<std::string>("obtained"));
        EXPECT_FALSE(Store::HasKey(ConsentInformation::kStoreKey)) << "not a settings key";
    }
}

TEST_F(ads_sdk_consent, AFormCannotLoadOfflineOrOpenOverAnAd) {
    setOnline(false);
    std::optional<FormError> error;
    EXPECT_FALSE(loadForm(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->toString(), "Network unreachable.");

    setOnline(true);
    network().initialize({});
    run(1);
    std::shared_ptr<InterstitialAd> ad;
    InterstitialAd::Load(testunits::Interstitial, AdRequest{},
                         [&](std::shared_ptr<InterstitialAd> a, std::optional<AdError>) { ad = a; });
    // Waiting for the form also brings in the ad, which was asked for first; the assertion below
    // confirms both.
    auto form = loadForm();
    ASSERT_TRUE(ad && form);
    ad->Show();
    std::optional<FormError> shown;
    form->Show([&](std::optional<FormError> e) { shown = e; });
    ASSERT_TRUE(runUntil([&] { return shown.has_value(); }, 10));
    EXPECT_EQ(shown->toString(), adtext::OtherContentShowing);
}

TEST_F(ads_sdk_consent, TheOutcomeOutlivesTheRun) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mewo-ads-consent-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the string's own buffer, so the path may be copied from
    // tmpl only after this call.
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    const std::filesystem::path dir = tmpl;
    ASSERT_TRUE(Store::open(dir));
    profile("consent=required");
    ASSERT_FALSE(update());
    auto form = loadForm();
    ASSERT_TRUE(form);
    EXPECT_FALSE(show(*form));  // the default viewer watches: consent given
    Store::close();

    // The next run: a fresh engine and network over the same file.
    SetUp();
    ASSERT_TRUE(Store::open(dir));
    profile("consent=required");
    // The stored outcome is not reported until an update succeeds; it then takes precedence over
    // consent=required.
    EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Unknown);
    ASSERT_FALSE(update());
    EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Obtained);
    ConsentInformation::Reset();
    EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Unknown);
    ASSERT_FALSE(update());
    // Required again rather than Obtained, so Reset dropped the stored outcome as well as the
    // current status.
    EXPECT_EQ(ConsentInformation::GetConsentStatus(), ConsentStatus::Required);
    // The store has to let go of its file before the directory is deleted.
    Store::close();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mewo::testing
