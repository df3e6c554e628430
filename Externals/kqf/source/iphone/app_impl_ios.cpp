// The App's platform part on the device: device facts from the hardware
// object, the screen through the shell's delegate, and the game's own
// services through the game delegate.
#include <string>

#include "kqf/app.h"
#include "kqf/app_impl.h"
#include "kqf/device.h"
#include "kqf/host.h"
#include "kqf/session.h"
#include "platform/application.h"
#include "platform/device.h"

namespace kqf {
namespace {

class AppImplIOS final : public AppImpl {
public:
    explicit AppImplIOS(App* app) : AppImpl(app) {
        mHardware = new UIDeviceHardware();
        app->SetMultitasking(platform::Device::IsMultitaskingSupported());
        if (Host* host = Host::GetInstance()) {
            WriteLaunchFacts(host->GetPropertyMap());
        }
    }

    std::string GetDeviceModelName() override {
        return mHardware != nullptr ? mHardware->platformString() : std::string("null");
    }

    void Present(int32_t screen) override {
        if (ShellDelegate* shell = GetShellDelegate()) {
            shell->Present(screen);
        }
    }

    bool IsViewControlled() override {
        ShellDelegate* shell = GetShellDelegate();
        return shell != nullptr && shell->WithViewController() &&
               mApp->GetCreationSettings()->autorotate;
    }

    const char* GetManufacturer() override { return "Apple"; }

    const char* GetOSVersion() override {
        mOSVersion = platform::Device::SystemVersion();
        return mOSVersion.c_str();
    }

    int32_t GetCoreCount() override {
        return mHardware != nullptr ? static_cast<int32_t>(mHardware->coreNumber()) : 0;
    }

    float GetFreeDiskSpace() override {
        return mHardware != nullptr ? static_cast<float>(mHardware->freeDiskSpace() / 1024) : 0.0f;
    }

    float GetCpuFrequencyMHz() override {
        return mHardware != nullptr ? static_cast<float>(mHardware->cpuFrequency()) / 1000000.0f
                                    : 0.0f;
    }

    float GetMetric() override { return -1.0f; }

    float GetTotalMemoryMB() override {
        return mHardware != nullptr ? static_cast<float>(mHardware->totalMemory()) / 1048576.0f
                                    : 0.0f;
    }

    float GetFreeMemoryMB() override {
        return mHardware != nullptr ? static_cast<float>(mHardware->freeMemory()) / 1048576.0f
                                    : 0.0f;
    }

    bool QVXLaunch(int32_t languageIndex, const char* version,
                   const std::function<void(bool)>& stateCallback) override {
        GameDelegateBridge* game = GetGameDelegateBridge();
        // The overlay keeps its own copy of the callback until it closes.
        return game != nullptr && game->QVXLaunch(languageIndex, version, stateCallback);
    }

    bool OpenURL(const char* url) override {
        if (url == nullptr) {
            return false;
        }
        platform::Application::Shared().OpenURL(url);
        return true;
    }

    bool PlayMovie(const char* path) override {
        GameDelegateBridge* game = GetGameDelegateBridge();
        return game != nullptr && path != nullptr && game->PlayMovieFile(path, false);
    }

    void ShowWelcomeScreen(int32_t languageIndex) override {
        if (GameDelegateBridge* game = GetGameDelegateBridge()) {
            game->WelcomeScreenLaunch(languageIndex);
        }
    }

    void PushLocalNotification(const char* title, const char* body, const char* extra,
                               int32_t delaySeconds) override {
        if (GameDelegateBridge* game = GetGameDelegateBridge()) {
            game->PushToMyself(title, body, extra, delaySeconds);
        }
    }

    void CloseWelcomeScreen() override {
        if (GameDelegateBridge* game = GetGameDelegateBridge()) {
            game->WelcomeScreenClose();
        }
    }

    bool SetOrientation(int32_t bit) override {
        platform::Application::Shared().SetStatusBarOrientation(
            bit == kOrientationLandscapeLeft ? platform::kInterfaceOrientationLandscapeLeft
                                             : platform::kInterfaceOrientationLandscapeRight,
            true);
        return true;
    }

    void SetKeyboardText(int32_t mode, const char* text) override {
        if (ShellDelegate* shell = GetShellDelegate()) {
            shell->SetKeyboardText(text != nullptr ? text : "");
        }
        if (Platform* input = mApp->GetPlatform()) {
            Keyboard::TextInput& state = input->GetKeyboard()->GetTextInput();
            state.show = mode;
            state.defaultText.clear();
        }
    }

    std::string GetKeyboardText() override {
        ShellDelegate* shell = GetShellDelegate();
        return shell != nullptr ? shell->GetKeyboardText() : std::string();
    }

    void InitView(CreationSettings* settings) override {
        mApp->SetRunning(true);
        if (ShellDelegate* shell = GetShellDelegate()) {
            shell->InitView(settings, mApp->GetPlatformInfo());
        }
        ApplyViewSettings(settings);
        if (Host* host = Host::GetInstance()) {
            WriteGraphicsFacts(host->GetPropertyMap());
        }
    }

private:
    std::string mOSVersion;
};

}  // namespace

AppImpl* App::CreateImpl(App* app) {
    return new AppImplIOS(app);
}

}  // namespace kqf
