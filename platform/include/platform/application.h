// The application loop of the stand-in OS: it creates the program's delegate by
// class name, tells it about every lifecycle change on the main thread, and runs
// the main run loop until the program should end (a frame limit, a quit
// request or a termination signal).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Interface orientations (the status bar's), with their mask bits 1 << value.
enum InterfaceOrientation : int32_t {
    kInterfaceOrientationUnknown = 0,
    kInterfaceOrientationPortrait = 1,
    kInterfaceOrientationPortraitUpsideDown = 2,
    kInterfaceOrientationLandscapeRight = 3,
    kInterfaceOrientationLandscapeLeft = 4,
};
constexpr uint32_t InterfaceOrientationMask(int32_t orientation) {
    return 1u << orientation;
}

// The program's half of the application: callbacks arrive on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool DidFinishLaunching() { return true; }
    virtual void DidBecomeActive() {}
    virtual void WillResignActive() {}
    virtual void DidEnterBackground() {}
    virtual void WillEnterForeground() {}
    virtual void WillTerminate() {}
    virtual void DidReceiveMemoryWarning() {}
    // Another application opened `url` into this one (`sourceApplication` is
    // its bundle identifier): true when the program took the URL.
    virtual bool OpenURL(const std::string& url, const std::string& sourceApplication) {
        (void)url;
        (void)sourceApplication;
        return false;
    }
};

using DelegateFactory = std::function<std::unique_ptr<ApplicationDelegate>()>;

// Makes a delegate class known by the name the program passes to ApplicationMain.
void RegisterDelegateClass(const std::string& name, DelegateFactory factory);

// Creates the delegate of that class, launches it, makes it active and runs the
// main run loop until the application ends; then sends WillTerminate and
// destroys the delegate. Answers 0, or 1 when the class is unknown or the
// delegate refused to launch. Runs on the main thread.
int ApplicationMain(int argc, char** argv, const char* delegateClassName);

class Application {
public:
    enum class State { kNotRunning, kInactive, kActive, kBackground };
    enum class Event {
        kBecomeActive,
        kResignActive,
        kEnterBackground,
        kEnterForeground,
        kMemoryWarning,
    };

    static Application& Shared();

    // Launch and run in two steps, for callers that drive the main loop
    // themselves (tests): Launch calls DidFinishLaunching at once and queues
    // the first activation; RunUntilExit turns the main loop until the end
    // condition and then sends WillTerminate. The delegate is not owned.
    bool Launch(ApplicationDelegate* delegate);
    void RunUntilExit();
    // Ends a launch without running (sends WillTerminate when launched).
    void Terminate();

    ApplicationDelegate* Delegate() const { return delegate_; }
    State GetState() const { return state_.load(); }
    int Argc() const { return argc_; }
    char** Argv() const { return argv_; }

    // Injects a lifecycle change as the OS would deliver it: queued to the main
    // thread. Changes that make no sense in the current state (becoming active
    // while in the background, say) are dropped there.
    void Inject(Event event);
    // The usual sequences: resign then enter background; enter foreground then
    // become active.
    void SendToBackground();
    void BringToForeground();

    // End conditions. The shell reports every frame it made; when a limit is
    // set (SetFrameLimit or the setting "app.frames"), reaching it ends the run.
    void FrameDone();
    uint64_t FrameCount() const { return frames_.load(); }
    void SetFrameLimit(uint64_t frames);  // 0: no limit
    // Asks the run to end; any thread (SIGINT and SIGTERM do the same).
    void RequestExit();
    bool ExitRequested() const;

    // The status bar's orientation; the main screen's bounds follow it. A turn
    // between portrait and landscape posts kStatusBarFrameDidChange.
    int32_t StatusBarOrientation() const { return statusBarOrientation_.load(); }
    void SetStatusBarOrientation(int32_t orientation, bool animated);
    // The orientations the bundle allows ("UISupportedInterfaceOrientations"),
    // as a mask of InterfaceOrientationMask bits; all four when none is listed.
    static uint32_t BundleOrientationMask();

    // Injects a URL that another application opens into this one, as the OS
    // delivers it: queued to the main thread and handed to the delegate's
    // OpenURL there while the application runs. `answered`, when given, gets
    // the delegate's answer on the main thread (false when it was not running).
    void InjectOpenedURL(const std::string& url, const std::string& sourceApplication,
                         std::function<void(bool)> answered = {});

    // Opens a URL in another application: here it is only recorded.
    bool OpenURL(const std::string& url);
    std::vector<std::string> OpenedURLs() const;
    void ClearOpenedURLs();

    void SetArguments(int argc, char** argv) {
        argc_ = argc;
        argv_ = argv;
    }

private:
    Application();
    void Deliver(Event event);

    ApplicationDelegate* delegate_ = nullptr;
    std::atomic<State> state_{State::kNotRunning};
    std::atomic<uint64_t> frames_{0};
    std::atomic<uint64_t> frameLimit_{0};
    std::atomic<bool> exitRequested_{false};
    std::atomic<int32_t> statusBarOrientation_;
    int argc_ = 0;
    char** argv_ = nullptr;
};

}  // namespace platform
