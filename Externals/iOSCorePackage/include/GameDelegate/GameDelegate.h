// The game's application delegates and the native entry points the
// framework's platform part calls. The framework's shell owns the window, the
// OpenGL view, the frame driver and the lifecycle events; these classes add
// what is specific to this game: the landscape fix of the creation settings,
// the game's view controller, the launch step with its notification
// registration, and the platform operations of kqf::GameDelegateBridge. The
// platform's application loop owns the delegate; the most recent one is the
// shared instance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kqf/app_delegate.h"
#include "kqf/app_impl.h"
#include "kqf/gl_view.h"

namespace platform {
class AlertView;
}

// The game's view controller: the framework's answers to the rotation
// questions, and an interface that jumps to a new orientation instead of
// animating into it.
class MyGLViewController : public kqf::GenericGLViewController {
public:
    void WillRotateToInterfaceOrientation(int32_t orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int32_t fromOrientation) override;
};

class GameDelegate : public kqf::AppDelegate, public kqf::GameDelegateBridge {
public:
    // Notification types the game registers for: badge, sound and alert.
    static constexpr uint32_t kNotificationTypes = 7;

    // Becomes the shared delegate and the framework's game-delegate bridge.
    GameDelegate();
    ~GameDelegate() override;

    // The delegate created last that is still alive; null before.
    static GameDelegate* sharedInstance();

    // The framework's view set-up, then width and height exchanged: the game
    // runs in landscape, so the App's screen is the landscape screen.
    void InitView(kqf::CreationSettings* settings, kqf::PlatformInfo* info) override;

    // The framework's launch, then the game's own launch step.
    bool DidFinishLaunching() override;

    // --- kqf::GameDelegateBridge ---
    // The promotion overlay has no web view to show in yet: nothing starts and
    // the answer is false.
    bool QVXLaunch(int32_t languageIndex, const char* version,
                   std::function<void(bool)> stateCallback) override;
    // The welcome page needs the same web view; both calls do nothing yet.
    void WelcomeScreenLaunch(int32_t languageIndex) override;
    void WelcomeScreenClose() override;
    // A local notification firing after `delaySeconds` and an alert with the
    // same title and body shown after the same delay. A negative delay counts
    // as none.
    void PushToMyself(const char* title, const char* body, const char* extra,
                      int32_t delaySeconds) override;
    bool PlayMovieFile(const char* path, bool flipped) override;

    // Alerts that PushToMyself has put on screen and that are still open.
    size_t GetOpenAlertCount() const;

protected:
    // Registration for remote notifications, a cleared icon badge.
    void didFinishLaunching();
    // A button of one of the delegate's alerts was pressed.
    virtual void AlertClicked(platform::AlertView* alert, int buttonIndex);

private:
    void ShowPushAlert(const std::string& title, const std::string& body);

    std::vector<std::unique_ptr<platform::AlertView>> mAlerts;
    // Lets delayed calls see that the delegate is gone.
    std::shared_ptr<bool> mAlive;
};

// The delegate class named to the platform's application loop.
class VELD2_GameDelegate final : public GameDelegate {
public:
    // The game's launch sequence, then GameDelegate's.
    bool DidFinishLaunching() override;

protected:
    void CreateMainWindow() override;
    platform::ViewController* CreateUIViewController() override;
};

// Launch-tracking flags the game reads once it has started.
struct SLaunchTracking {
    bool openedFromNotification = false;
    bool enteringForeground = false;
};
SLaunchTracking& GetLaunchTracking();

// false: cancels every scheduled local notification. true: schedules the
// game's reminders, which need the game's localised texts; nothing is
// scheduled while they do not exist.
void ScheduleLocalNotifications(bool schedule);

// Registers VELD2_GameDelegate under kqf::kGameDelegateClassName.
void RegisterGameDelegateClass();
