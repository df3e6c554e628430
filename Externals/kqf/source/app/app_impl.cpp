/*
 * Keeps the process-wide delegate pointers and carries out the app's set-up and tear-down.
 * Building an AppImpl looks up the host once and hands its event manager and property map to the
 * session, or null for both when no host exists yet, so the host has to come first. View settings
 * then flow through InitView to the App, and destruction frees the macro player and the device
 * hardware. The actions from QVXLaunch to SetKeyboardText do nothing or return false.
 */
#include "kqf/app_impl.h"

#include <atomic>

#include "kqf/app.h"
#include "kqf/device.h"
#include "kqf/host.h"
#include "kqf/macro_player.h"

namespace kqf {
namespace {

std::atomic<ShellDelegate*> gShell{nullptr};
std::atomic<GameDelegateBridge*> gGameBridge{nullptr};

EventManager* HostEvents() {
    Host* host = Host::GetInstance();
    return host != nullptr ? &host->GetEventManager() : nullptr;
}

PropertyMap* HostProperties() {
    Host* host = Host::GetInstance();
    return host != nullptr ? &host->GetPropertyMap() : nullptr;
}

}  // namespace

void SetShellDelegate(ShellDelegate* delegate) {
    gShell.store(delegate);
}

ShellDelegate* GetShellDelegate() {
    return gShell.load();
}

void SetGameDelegateBridge(GameDelegateBridge* bridge) {
    gGameBridge.store(bridge);
}

GameDelegateBridge* GetGameDelegateBridge() {
    return gGameBridge.load();
}

AppImpl::AppImpl(App* app) : mApp(app), mSession(app, HostEvents(), HostProperties()) {}

AppImpl::~AppImpl() {
    SetMacroPlayer(nullptr);
    ReleaseDeviceHardware();
}

// The callback is not invoked; the false result is the only answer.
bool AppImpl::QVXLaunch(int32_t, const char*, const std::function<void(bool)>&) {
    return false;
}

bool AppImpl::OpenURL(const char*) {
    return false;
}

bool AppImpl::PlayMovie(const char*) {
    return false;
}

void AppImpl::ShowWelcomeScreen(int32_t) {}

void AppImpl::PushLocalNotification(const char*, const char*, const char*, int32_t) {}

void AppImpl::CloseWelcomeScreen() {}

void AppImpl::SetKeyboardText(int32_t, const char*) {}

// Takes ownership of a player made with new. Passing the current one again is a no-op; otherwise
// it would be deleted and then kept.
void AppImpl::SetMacroPlayer(MacroPlayer* player) {
    if (player != mMacroPlayer) {
        delete mMacroPlayer;
        mMacroPlayer = player;
    }
}

void AppImpl::ReleaseDeviceHardware() {
    delete mHardware;
    mHardware = nullptr;
}

void AppImpl::InitView(CreationSettings* settings) {
    mApp->SetRunning(true);
    ApplyViewSettings(settings);
}

void AppImpl::ApplyViewSettings(CreationSettings* settings) {
    mApp->SetScreenMetrics(settings->width, settings->height, settings->contentScale);
    if (settings->supportedOrientations == 0) {
        settings->supportedOrientations = kOrientationLandscapeRight | kOrientationLandscapeLeft;
    }
    const int32_t initial = settings->initialOrientation;
    // Bit test: an initial orientation of 0, or one outside the supported mask, is skipped.
    if ((initial & mApp->GetSupportedOrientations()) != 0) {
        mApp->ApplyInitialOrientation(initial);
        SetOrientation(initial);
    }
}

}  // namespace kqf
