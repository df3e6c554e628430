#include "push_endpoint.h"

#include "GameDelegate/GameDelegate.h"
#include "game_trace.h"
#include "kqf/app.h"
#include "online_manager.h"
#include "platform/settings.h"
#include "text_manager.h"

namespace {

// Read by completions that may run on the online client's thread.
std::atomic<CPushEndpointRegistrar*> gRegistrar{nullptr};

}  // namespace

int32_t MapLanguageIndex(int32_t index) {
    // Indices 3 to 14 the mask selects are renumbered; the others stay.
    static constexpr int32_t kTable[] = {4, 3, 8, 5, 6, 7, 4, 4, 12, 11, 4, 15};
    static constexpr uint32_t kMask = 2879;
    if (index < 3 || index > 14 || (kMask & (1u << (index - 3))) == 0) {
        return index;
    }
    return kTable[index - 3];
}

CWelcomeScreenControl& CWelcomeScreenControl::Get() {
    static CWelcomeScreenControl control;
    return control;
}

bool LaunchPromotionOverlay(int32_t languageIndex, const char* version,
                            const std::function<void(bool)>& stateCallback) {
    if (kqf::App* app = kqf::App::GetInstance()) {
        return app->QVXLaunch(languageIndex, version, stateCallback);
    }
    IPromotionScreens* screens = PromotionScreens();
    return screens != nullptr && screens->LaunchOverlay(languageIndex, version, stateCallback);
}

void CWelcomeScreenControl::Show() {
    mShown = true;
    CTextManager* texts = CTextManager::GetInstance();
    const int32_t language = MapLanguageIndex(texts != nullptr ? texts->GetLanguage() : 0);
    // The page is the application delegate's; a game without its shell
    // reaches the delegate's promotion screens directly.
    if (kqf::App* app = kqf::App::GetInstance()) {
        app->ShowWelcomeScreen(language);
    } else if (IPromotionScreens* screens = PromotionScreens()) {
        screens->LaunchWelcomeScreen(language);
    }
}

void CWelcomeScreenControl::Close() {
    if (kqf::App* app = kqf::App::GetInstance()) {
        app->CloseWelcomeScreen();
    } else if (IPromotionScreens* screens = PromotionScreens()) {
        screens->CloseWelcomeScreen();
    }
}

CPushEndpointRegistrar::CPushEndpointRegistrar(IPushEndpointService* service) : mService(service) {
    gRegistrar = this;
}

CPushEndpointRegistrar::~CPushEndpointRegistrar() {
    CPushEndpointRegistrar* self = this;
    gRegistrar.compare_exchange_strong(self, nullptr);
}

CPushEndpointRegistrar* CPushEndpointRegistrar::GetInstance() {
    return gRegistrar.load();
}

void CPushEndpointRegistrar::Update() {
    COnlineManager* online = COnlineManager::GetInstance();
    if (online == nullptr || !online->IsServicesInitialised() || mRequested.load()) {
        return;
    }
    mRequested.store(true);
    Register();
}

void CPushEndpointRegistrar::Register() {
    if (mService == nullptr) {
        return;
    }
    GameTrace("PushEndpoint.Register");
    // A request the service refuses at once gets no reply: the run makes
    // no other attempt. An error reply asks for one more, from the next
    // update; the completion finds the registrar through the instance, as
    // it may come after this one went.
    mService->RegisterEndpoint(kAccountType, DevicePushToken(), kTransport, [](int32_t error) {
        CPushEndpointRegistrar* registrar = gRegistrar.load();
        if (error != 0 && registrar != nullptr) {
            registrar->mRequested.store(false);
        }
    });
}

std::string DevicePushToken() {
    return platform::GetSetting("push.token", "");
}

int32_t COfflinePushEndpointService::RegisterEndpoint(int32_t /*accountType*/,
                                                      const std::string& /*endpoint*/,
                                                      int32_t /*transport*/,
                                                      std::function<void(int32_t)> /*completion*/) {
    return kNotConnected;
}
