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

namespace Json {
class Value;
}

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
    // The promotion overlay on the main view, through the installed promotion
    // screens; false (nothing shown) while none are installed.
    bool QVXLaunch(int32_t languageIndex, const char* version,
                   std::function<void(bool)> stateCallback) override;
    // The welcome page on the main view, and its closing; nothing while no
    // promotion screens are installed.
    void WelcomeScreenLaunch(int32_t languageIndex) override;
    void WelcomeScreenClose() override;
    // A local notification firing after `delaySeconds` and an alert with the
    // same title and body shown after the same delay. A negative delay counts
    // as none.
    void PushToMyself(const char* title, const char* body, const char* extra,
                      int32_t delaySeconds) override;
    // Plays a bundle movie full screen (see MoviePlayers.h).
    bool PlayMovieFile(const char* path, bool flipped) override;

    // Alerts that PushToMyself has put on screen and that are still open.
    size_t GetOpenAlertCount() const;

    // A return to the foreground: the tracking flag and time, then the
    // framework's handling and the promotion game info.
    void WillEnterForeground() override;

    // A remote notification's payload delivered while the game runs.
    void DidReceiveRemoteNotification(const Json::Value& payload);
    // A local notification delivered while the game runs, by its user info's
    // "type".
    void DidReceiveLocalNotification(const std::string& type);
    // The device token: the push end point becomes its lower-case hex text.
    void DidRegisterForRemoteNotifications(const uint8_t* token, size_t size);
    // A URL another application opened into this one goes to the social
    // library's handler of the network of opened URLs; false while the
    // social library has not started (that network is still 16).
    bool OpenURL(const std::string& url, const std::string& sourceApplication) override;

    // The promotion and update alerts the pushes opened (null when closed).
    platform::AlertView* PromotionAlert() const { return mPromotionAlert.get(); }
    platform::AlertView* UpdateAlert() const { return mUpdateAlert.get(); }

protected:
    // Registration for remote notifications, a cleared icon badge.
    void didFinishLaunching();
    // A button of one of the delegate's alerts was pressed.
    virtual void AlertClicked(platform::AlertView* alert, int buttonIndex);

    // The launch options' notifications: the launch table by "type".
    void HandleLaunchOptions(const Json::Value* options);
    void ShowPromotionAlert(const Json::Value& payload, bool withFallbacks);
    void ShowUpdateAlert(const Json::Value& payload);

private:
    void ShowPushAlert(const std::string& title, const std::string& body);
    void ShowKindAlert(std::unique_ptr<platform::AlertView>& slot, std::string message,
                       std::string cancel, std::string other);

    std::vector<std::unique_ptr<platform::AlertView>> mAlerts;
    std::unique_ptr<platform::AlertView> mPromotionAlert;
    std::unique_ptr<platform::AlertView> mUpdateAlert;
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

// Launch sources of the tracking record.
inline constexpr int32_t kLaunchSourcePromotionPush = 52229;
inline constexpr int32_t kLaunchSourcePush = 52230;
inline constexpr int32_t kLaunchSourceLocalNotification = 52231;
// The social network of opened URLs until the social library has started.
inline constexpr int32_t kUrlNetworkNotStarted = 16;
// The end point holds at most this many token bytes (two characters each).
inline constexpr size_t kMaxPushTokenBytes = 64;

// How and from which screen state the player came in, read by the game once
// it has started; main thread only.
struct SLaunchTracking {
    int32_t launchSource = -1;
    int32_t stateAtLaunch = -1;
    int32_t stateAtAlertClick = -1;
    bool pendingGift = false;
    bool openedFromNotification = false;
    bool enteringForeground = false;
    bool foregroundAtAlert = false;
    bool gangWarNotified = false;
    double lastForegroundTime = 0.0;  // seconds since 1970
    std::string promotionCode;
    std::string promotionSource;
    std::string pushEndPoint;  // lower-case hex of the device token
    int32_t urlSocialNetwork = kUrlNetworkNotStarted;
};
SLaunchTracking& GetLaunchTracking();
// Back to the values of a fresh process (tests).
void ResetLaunchTracking();

// The wall clock of the notification handling in seconds since 1970; null
// restores the system clock (tests inject their own).
void SetDelegateWallClock(double (*clock)());
double DelegateWallClock();

// The title of the promotion and update alerts: setting "game.title".
std::string GetGameTitle();
// The push end point masked for the log: its first and last four characters.
std::string MaskedEndPoint(const std::string& endPoint);

// false: cancels every scheduled local notification. true: schedules the
// game's reminders (one day, and two days while the gang war is available),
// which need the game's text manager; nothing is scheduled while it does not
// exist.
void ScheduleLocalNotifications(bool schedule);

// The promotion overlay and the welcome screen live in the promotion library
// above this one, which installs them here at start-up. Main thread.
class IPromotionScreens {
public:
    virtual ~IPromotionScreens() = default;
    virtual bool LaunchOverlay(int32_t languageIndex, const char* version,
                               std::function<void(bool)> stateCallback) = 0;
    virtual void LaunchWelcomeScreen(int32_t languageIndex) = 0;
    virtual void CloseWelcomeScreen() = 0;
    // The app returns to the foreground.
    virtual void OnForeground() {}
};
// Not owned; null uninstalls.
void SetPromotionScreens(IPromotionScreens* screens);
IPromotionScreens* PromotionScreens();

// Registers VELD2_GameDelegate under kqf::kGameDelegateClassName.
void RegisterGameDelegateClass();
