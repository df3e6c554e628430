// The application shell: the application delegate that connects the
// platform's application loop to the framework. It creates the game's App on
// the first activation, turns every lifecycle change into a framework system
// event, makes the window, the OpenGL view and the rendering framework when
// the App's start-up asks for them, drives the frames in one of four update
// modes, keeps a hidden text field as the on-screen keyboard and handles a
// second screen. The game's delegate classes derive from it; the platform's
// application loop owns the instance, and the instance owns the App it
// created: the App goes first when the shell goes, while the contexts that the
// App's engine threads borrow still exist.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kqf/app_impl.h"
#include "kqf/event.h"
#include "platform/application.h"
#include "platform/notification_center.h"
#include "platform/run_loop.h"
#include "platform/text_field.h"

class Reachability;

namespace platform {
class DisplayLink;
class Screen;
class ViewController;
class Window;
}  // namespace platform

namespace kqf {

class App;
class GenericView;
class GLRenderingFramework;
class Thread;
struct CreationSettings;
struct PlatformInfo;

class AppDelegate : public platform::ApplicationDelegate,
                    public ShellDelegate,
                    public platform::TextFieldDelegate {
public:
    // Stack and priority of the update thread of mode 3.
    static constexpr int32_t kUpdateThreadStackSize = 0x10000;
    static constexpr int32_t kUpdateThreadPriority = 31;

    AppDelegate();
    // Stops the frame driver, destroys the App (its engine threads end with
    // it), then releases the views, the windows and the rendering framework.
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The delegate that finished launching last; null before.
    static AppDelegate* GetShared();

    // --- Lifecycle (main thread) ---
    bool DidFinishLaunching() override;
    void DidBecomeActive() override;
    void WillResignActive() override;
    void DidEnterBackground() override;
    void WillEnterForeground() override;
    void WillTerminate() override;
    void DidReceiveMemoryWarning() override;

    // --- Called by the App and its platform part ---
    void InitView(CreationSettings* settings, PlatformInfo* info) override;
    bool Prepare(int32_t screen) override;
    void Present(int32_t screen) override;
    platform::GLContext* GetMainContext() override;
    uint32_t GetFrameBufferAtScreenIndex(int32_t screen) override;
    void GetWindowSizeAtScreenIndex(int32_t screen, int32_t* width, int32_t* height) override;
    bool WithViewController() override;
    void UpdateKeyboard(bool show, const std::wstring& defaultText, int32_t defaultTextId,
                        int32_t type) override;
    std::string GetKeyboardText() override;
    void SetKeyboardText(const char* text) override;

    // --- Screens ---
    // 0 none, 1 a second screen waits, 2 in use.
    int32_t GetDisplayStatus(int32_t screen);
    bool ConnectDisplay(int32_t screen);
    bool DisconnectDisplay(int32_t screen);
    void AddScreen(platform::Screen* screen);
    void RemoveScreen(platform::Screen* screen);
    void HandleScreenConnectNotification(platform::Screen* screen);
    void HandleScreenDisconnectNotification(platform::Screen* screen);

    // --- Frame driver ---
    void StartAnimation();
    void StopAnimation();
    // Values below 1 are ignored; restarts a running driver.
    void SetAnimationFrameInterval(int64_t interval);
    // One frame, unless an alert is up or the application is not in front.
    void DrawView();
    void DrawViewEventPump();
    void PumpEvents(int32_t microseconds, bool draw);

    // --- Keyboard and text field ---
    void KeyPressed(platform::TextField* field);
    bool ShouldReturn(platform::TextField& field) override;
    void IPadKeyboardWillHide();

    // --- Device and network ---
    void DidRotate();
    void ReachabilityChanged(void* object);

    // --- Facts for the game and the tests ---
    App* GetApp() const { return mApp; }
    int32_t GetUpdateMode() const { return mUpdateMode; }
    bool IsAnimating() const { return mAnimating; }
    bool IsForeground() const { return mIsForeground.load(); }
    bool IsMultipleScreenSupported() const { return mIsMultipleScreenSupported; }
    // A modal alert is on screen.
    static bool IsShowingModal();
    void SetUseEventPump(bool on) { mUseEventPump.store(on); }
    void SetAnimationInterval(double seconds) { mAnimationInterval = seconds; }
    GLRenderingFramework* GetRenderingFramework() const { return mRenderingFramework.get(); }
    GenericView* GetMainView() const { return mMainView.get(); }
    GenericView* GetSecondView() const { return mSecondView.get(); }
    platform::Window* GetMainWindow() const { return mMainWindow.get(); }
    platform::Window* GetSecondWindow() const { return mSecondWindow.get(); }
    platform::TextField* GetTextField() const { return mTextField.get(); }
    const CreationSettings* GetCreationSettings() const { return mCreationSettings.get(); }
    const std::string& GetLastSSID() const { return mLastSSID; }
    ::Reachability* GetWifiReachability() const { return mWifiReach.get(); }

protected:
    // The window, its view controller, the main view and the keyboard field.
    virtual void CreateMainWindow();
    virtual void CreateSecondWindow(platform::Screen* screen);
    // A new view of the rendering framework for the screen; null without one.
    virtual GenericView* CreateViewForScreen(platform::Screen* screen);
    // The framework's view controller; subclasses answer their own (or null).
    virtual platform::ViewController* CreateUIViewController();
    // The App from the game's factory.
    virtual App* CreateApplication();

    // The body of the throw-away thread that puts the OS in threaded mode.
    static void CocoaThread();
    void GetThreadSnapshot() {}
    void SendLog() {}

private:
    class UpdateThread;

    void UpdateThreadBody();
    void SendSystemEvent(int32_t code);
    void SendOrientationEvent(int32_t index);
    // Sends a lifecycle or orientation event to the receivers. While frames
    // run on the update thread, the event waits for the next frame there
    // instead, so that no receiver runs on two threads at once.
    void SendShellEvent(const CoreEvent& event, size_t size);
    void DeliverPendingEvents();
    // Runs `call` on a later turn of the main loop while this delegate lives.
    void PerformOnMain(std::function<void()> call);
    void RemoveObservers();

    std::unique_ptr<CreationSettings> mCreationSettings;
    std::unique_ptr<platform::Window> mMainWindow;
    std::unique_ptr<platform::Window> mSecondWindow;
    std::unique_ptr<GenericView> mMainView;
    std::unique_ptr<GenericView> mSecondView;
    std::unique_ptr<platform::ViewController> mViewController;
    std::unique_ptr<GLRenderingFramework> mRenderingFramework;
    bool mAnimating = false;
    // The display link or timer stopped while the application is in the
    // background, where no frame runs: it starts again in the foreground.
    bool mStoppedInBackground = false;
    // Update mode 3 in the background: the update thread runs no frame and
    // waits (mFrameWake, under mPendingMutex) for the foreground, an event
    // to deliver or the end of the App.
    bool mUpdateHeld = false;
    std::condition_variable mFrameWake;
    int32_t mUpdateMode = 0;
    bool mIsMultipleScreenSupported = false;
    std::unique_ptr<UpdateThread> mUpdateThread;
    int64_t mAnimationFrameInterval = 0;
    std::unique_ptr<platform::DisplayLink> mDisplayLink;
    platform::RunLoop::TimerId mAnimationTimer = 0;
    platform::RunLoop* mTimerLoop = nullptr;
    double mAnimationInterval = 1.0 / 60.0;
    std::atomic<bool> mIsForeground{false};
    std::atomic<bool> mUseEventPump{true};
    std::unique_ptr<platform::TextField> mTextField;
    platform::TextField* m_activeTF = nullptr;
    std::string m_keyboardText;
    bool m_skipKeyboardWillHideCallback = false;
    bool m_skipKeyPressCallback = false;
    std::unique_ptr<::Reachability> mWifiReach;
    std::string mLastSSID;
    int32_t mDefaultTextID = 0;

    App* mApp = nullptr;
    bool mActivated = false;
    // Set once the App's start-up returned: the update thread waits for it.
    std::atomic<bool> mAppReady{false};
    std::mutex mPendingMutex;
    std::vector<EventRecord> mPendingEvents;
    std::vector<platform::NotificationCenter::ObserverId> mObservers;
    platform::NotificationCenter::ObserverId mOrientationObserver = 0;
    // Lets queued calls see that the delegate is gone.
    std::shared_ptr<bool> mAlive;
};

}  // namespace kqf
