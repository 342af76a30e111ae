/*
 * Stands before the main menu: once consent is stored, at start or through Accept, it swaps the
 * privacy panel for the loading panel and loads the menu after a wait.
 */
#include "flow/Privacy_Policy.h"

#include "flow/vocabulary.h"
#include "platform/device/device.h"
#include "platform/store/store.h"

namespace mewo {

void Privacy_Policy::Start() {
    Device::neverSleep();
    Store::SetInt(keys::MenuSet, 0);
    // With nothing stored the default 0 leaves the panels as they are until Accept is called.
    if (Store::GetInt(keys::PrivacyAccepted, 0) == 1) {
        Privacy_Panel->SetActive(false);
        Loading_Panel->SetActive(true);
        StartRoutine(Load_Next_Scene());
    }
}

void Privacy_Policy::Accept() {
    Privacy_Panel->SetActive(false);
    Loading_Panel->SetActive(true);
    Store::SetInt(keys::PrivacyAccepted, 1);
    StartRoutine(Load_Next_Scene());
    Store::SetInt(keys::MenuSet, 0);
}

void Privacy_Policy::Url_Open(std::string url_call) {
    Device::openURL(url_call);
}

Routine Privacy_Policy::Load_Next_Scene() {
    // The two waits add up to four seconds on the loading panel.
    co_await Wait::seconds(2);
    co_await Wait::seconds(2);
    Scenes::Load(scenes::MainMenu);
}

MEWO_REGISTER(Privacy_Policy)
MEWO_REGISTER(dontdestroy)

}  // namespace mewo
