// The application object's platform part, and the two interfaces through
// which it reaches the layers above the framework: the shell's application
// delegate (window, view, OpenGL context, keyboard) and the game's delegate
// (promotion overlay, welcome screen, local notifications, movies). Both are
// installed by their owners; without them the calls do nothing and answer
// their failure values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "kqf/session.h"

class UIDeviceHardware;

namespace platform {
class GLContext;
}

namespace kqf {

class App;
class MacroPlayer;
struct CreationSettings;
struct PlatformInfo;

// The calls the framework makes on the shell's application delegate. The
// shell installs its shared delegate with SetShellDelegate.
class ShellDelegate {
public:
    virtual ~ShellDelegate() = default;
    // Completes the settings, creates the rendering framework with its
    // contexts (filling the platform info), the window and the view, and
    // starts the frame driver.
    virtual void InitView(CreationSettings* settings, PlatformInfo* info) = 0;
    virtual bool Prepare(int32_t screen) = 0;
    virtual void Present(int32_t screen) = 0;
    virtual platform::GLContext* GetMainContext() = 0;
    // 0xFFFFFFFF for a screen without a view.
    virtual uint32_t GetFrameBufferAtScreenIndex(int32_t screen) = 0;
    virtual void GetWindowSizeAtScreenIndex(int32_t screen, int32_t* width, int32_t* height) = 0;
    virtual bool WithViewController() = 0;
    virtual void UpdateKeyboard(bool show, const std::wstring& defaultText, int32_t defaultTextId,
                                int32_t type) = 0;
    virtual std::string GetKeyboardText() = 0;
    virtual void SetKeyboardText(const char* text) = 0;
};
void SetShellDelegate(ShellDelegate* delegate);
ShellDelegate* GetShellDelegate();

// The calls the framework makes on the game's delegate class.
class GameDelegateBridge {
public:
    virtual ~GameDelegateBridge() = default;
    // Shows the promotion overlay; the callback hears true when it opens and
    // false when it closes. False when it cannot start.
    virtual bool QVXLaunch(int32_t languageIndex, const char* version,
                           std::function<void(bool)> stateCallback) = 0;
    virtual void WelcomeScreenLaunch(int32_t languageIndex) = 0;
    virtual void WelcomeScreenClose() = 0;
    // A local notification and an alert after `delaySeconds`.
    virtual void PushToMyself(const char* title, const char* body, const char* extra,
                              int32_t delaySeconds) = 0;
    // Plays a full-screen movie; false when it cannot be played.
    virtual bool PlayMovieFile(const char* path, bool flipped) = 0;
};
void SetGameDelegateBridge(GameDelegateBridge* bridge);
GameDelegateBridge* GetGameDelegateBridge();

// The platform-neutral platform part: every operation answers its neutral
// default. The App owns it.
class AppImpl {
public:
    explicit AppImpl(App* app);
    virtual ~AppImpl();
    AppImpl(const AppImpl&) = delete;
    AppImpl& operator=(const AppImpl&) = delete;

    virtual std::string GetDeviceModelName() { return "null"; }
    virtual void Present(int32_t screen) { (void)screen; }
    virtual void ReservedHook4() {}
    virtual bool IsViewControlled() { return false; }
    virtual const char* GetManufacturer() { return nullptr; }
    virtual const char* GetOSVersion() { return nullptr; }
    virtual int32_t GetCoreCount() { return 0; }
    // Kilobytes.
    virtual float GetFreeDiskSpace() { return 4294967296.0f; }
    virtual float GetCpuFrequencyMHz() { return 0.0f; }
    virtual float GetMetric() { return 0.0f; }
    virtual float GetTotalMemoryMB() { return 0.0f; }
    virtual float GetFreeMemoryMB() { return 0.0f; }
    virtual void ReservedHook14() {}
    virtual void ReservedHook15() {}
    virtual bool QVXLaunch(int32_t languageIndex, const char* version,
                           const std::function<void(bool)>& stateCallback);
    virtual bool OpenURL(const char* url);
    virtual bool ReservedHook18() { return true; }
    virtual bool ReservedHook19() { return true; }
    virtual bool PlayMovie(const char* path);
    virtual void ShowWelcomeScreen(int32_t languageIndex);
    virtual void PushLocalNotification(const char* title, const char* body, const char* extra,
                                       int32_t delaySeconds);
    virtual void CloseWelcomeScreen();
    virtual bool SetOrientation(int32_t bit) {
        (void)bit;
        return true;
    }
    virtual void SetKeyboardText(int32_t mode, const char* text);
    virtual int32_t ReservedHook26() { return 0; }
    virtual std::string GetKeyboardText() { return ""; }

    // The view initialisation inside the App's Init: sets the App running,
    // has the platform create its view, then takes the screen size and the
    // orientation from the settings.
    virtual void InitView(CreationSettings* settings);

    App* GetApp() const { return mApp; }
    SessionTracker& GetSessionTracker() { return mSession; }
    MacroPlayer* GetMacroPlayer() const { return mMacroPlayer; }
    // Takes ownership; the previous player is deleted.
    void SetMacroPlayer(MacroPlayer* player);
    UIDeviceHardware* GetDeviceHardware() const { return mHardware; }
    // Deletes the device-hardware object (the App's Deinit).
    void ReleaseDeviceHardware();

protected:
    // The part of the view initialisation after the platform made its view.
    void ApplyViewSettings(CreationSettings* settings);

    App* mApp;
    SessionTracker mSession;
    MacroPlayer* mMacroPlayer = nullptr;
    UIDeviceHardware* mHardware = nullptr;
};

}  // namespace kqf
