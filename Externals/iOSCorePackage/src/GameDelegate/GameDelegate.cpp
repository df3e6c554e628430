/*
 * Takes the application through its launch and serves the game's reminders, promotion screens and
 * movies. Launch starts in VELD2_GameDelegate, which clears the launch flags, hands on the launch
 * options, has the IAP manager created and then calls the base class, where notifications are
 * registered. A reminder runs on two tracks with the same delay: a notification scheduled with the
 * system and a main-thread timer that opens an alert. The delegate built last and the promotion
 * screens sit in globals, and both may be null. Delayed callbacks carry a weak alive flag and do
 * nothing once the delegate has gone.
 */
#include "GameDelegate/GameDelegate.h"

#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "GameDelegate/GameDelegateHost.h"
#include "GameDelegate/MoviePlayers.h"
#include "Utilities/notifications_info.h"
#include "kqf/app.h"
#include "kqf/console.h"
#include "kqf/host.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/local_notification.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/view.h"

namespace {

std::atomic<GameDelegate*> gSharedGameDelegate{nullptr};
IPromotionScreens* gPromotionScreens = nullptr;

// The action button of a pushed reminder; the bundle has no translations, so
// the development language's text is the localised one.
constexpr const char* kViewDetails = "View Details";

double SecondsSince1970() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit: 'B' becomes 'b', then 1 + 10
// = 11. The cast to unsigned char is needed because tolower is undefined for negative values.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Building a std::string from a null pointer is undefined, so null becomes an empty text here.
std::string TextOrEmpty(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// MyGLViewController

void MyGLViewController::WillRotateToInterfaceOrientation(int32_t, double) {
    // The switch is static and covers all views, so it stays off until
    // DidRotateFromInterfaceOrientation turns it on again.
    platform::View::SetAnimationsEnabled(false);
}

void MyGLViewController::DidRotateFromInterfaceOrientation(int32_t) {
    platform::View::SetAnimationsEnabled(true);
}

// ---------------------------------------------------------------------------
// GameDelegate

GameDelegate::GameDelegate() : mAlive(std::make_shared<bool>(true)) {
    // The delegate built last wins: a second one replaces the first both here and in the bridge.
    gSharedGameDelegate.store(this);
    kqf::SetGameDelegateBridge(this);
}

// The flag is lowered before the alerts are destroyed, so a button callback that still arrives
// returns without touching the list.
GameDelegate::~GameDelegate() {
    *mAlive = false;
    mAlerts.clear();
    // Only this object's own registration is withdrawn; a delegate that has taken over since stays
    // registered.
    if (kqf::GetGameDelegateBridge() == this) {
        kqf::SetGameDelegateBridge(nullptr);
    }
    // compare_exchange_strong needs a variable for the expected value and overwrites it on a
    // mismatch, so `this` cannot be passed directly.
    GameDelegate* self = this;
    gSharedGameDelegate.compare_exchange_strong(self, nullptr);
}

GameDelegate* GameDelegate::sharedInstance() {
    return gSharedGameDelegate.load();
}

// The swap works on the sizes the base class leaves behind, so it has to follow that call: 320 by
// 480 becomes 480 by 320.
void GameDelegate::InitView(kqf::CreationSettings* settings, kqf::PlatformInfo* info) {
    AppDelegate::InitView(settings, info);
    if (settings != nullptr) {
        std::swap(settings->width, settings->height);
    }
}

bool GameDelegate::DidFinishLaunching() {
    AppDelegate::DidFinishLaunching();
    didFinishLaunching();
    return true;
}

void GameDelegate::didFinishLaunching() {
    platform::RegisterForRemoteNotifications(kNotificationTypes);
    // Reminders put a 1 on the icon (see PushToMyself); each launch takes it off.
    platform::SetApplicationIconBadgeNumber(0);
    kqf::Console::Detail("registered for notifications !");
    // No push service answers this host: the device token, when there is
    // one, is the setting "push.token" in hexadecimal.
    const std::string hex = platform::GetSetting("push.token", "");
    std::vector<uint8_t> token;
    // Two digits make one byte, so "1f" gives 1 * 16 + 15 = 31. A last digit without a partner is
    // ignored, and an empty setting never enters the loop.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            kqf::Console::Println("[platform] push.token is no hexadecimal token; none registered");
            // Bytes already read are dropped too, so a token is registered whole or not at all.
            token.clear();
            break;
        }
        token.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    if (!token.empty()) {
        DidRegisterForRemoteNotifications(token.data(), token.size());
    }
}

// Without promotion screens this returns false and the callback is never called, so callers must
// go by the return value.
bool GameDelegate::QVXLaunch(int32_t languageIndex, const char* version,
                             std::function<void(bool)> stateCallback) {
    return gPromotionScreens != nullptr &&
           gPromotionScreens->LaunchOverlay(languageIndex, version, std::move(stateCallback));
}

void GameDelegate::WelcomeScreenLaunch(int32_t languageIndex) {
    if (gPromotionScreens != nullptr) {
        gPromotionScreens->LaunchWelcomeScreen(languageIndex);
    }
}

void GameDelegate::WelcomeScreenClose() {
    if (gPromotionScreens != nullptr) {
        gPromotionScreens->CloseWelcomeScreen();
    }
}

// The pointer is borrowed: nothing here deletes it, so the object must live until another one or
// null is set.
void SetPromotionScreens(IPromotionScreens* screens) {
    gPromotionScreens = screens;
}

IPromotionScreens* PromotionScreens() {
    return gPromotionScreens;
}

void GameDelegate::PushToMyself(const char* title, const char* body, const char*,
                                int32_t delaySeconds) {
    // A negative delay counts as zero, meaning at once, for the notification and the timer alike.
    const int32_t delay = std::max(delaySeconds, 0);
    // Copies are taken because the timer runs after this call has returned, when the caller's
    // pointers may no longer be valid.
    const std::string titleText = TextOrEmpty(title);
    const std::string bodyText = TextOrEmpty(body);

    platform::LocalNotification notification;
    notification.fireDate = SecondsSince1970() + delay;
    notification.timeZone = platform::DefaultTimeZoneName();
    notification.alertBody = bodyText;
    notification.alertAction = kViewDetails;
    notification.soundName = platform::kLocalNotificationDefaultSound;
    notification.applicationIconBadgeNumber = 1;
    platform::ScheduleLocalNotification(notification);

    // The alert comes up on the main thread, whichever thread asked for it.
    std::weak_ptr<bool> alive = mAlive;
    platform::RunLoop::Main().AddTimer(static_cast<double>(delay), false,
                                       [this, alive, titleText, bodyText] {
                                           // `this` may be used only after this test, since the
                                           // delegate can be destroyed while the timer is waiting.
                                           std::shared_ptr<bool> flag = alive.lock();
                                           if (flag && *flag) {
                                               ShowPushAlert(titleText, bodyText);
                                           }
                                       });
}

void GameDelegate::ShowPushAlert(const std::string& title, const std::string& body) {
    auto alert =
        std::make_unique<platform::AlertView>(title, body, "OK", std::vector<std::string>{});
    // The address is taken before the move, which empties `alert`; the object itself stays where
    // it is. The list owns the alert until its button is pressed.
    platform::AlertView* shown = alert.get();
    mAlerts.push_back(std::move(alert));
    std::weak_ptr<bool> alive = mAlive;
    shown->Show([this, alive, shown](int buttonIndex) {
        std::shared_ptr<bool> flag = alive.lock();
        if (!flag || !*flag) {
            return;
        }
        // The handler receives the alert's pointer, so it must run before the alert is erased. The
        // search comes afterwards, as an iterator found earlier would not survive a change to the
        // list.
        AlertClicked(shown, buttonIndex);
        auto it = std::find_if(mAlerts.begin(), mAlerts.end(),
                               [shown](const auto& open) { return open.get() == shown; });
        if (it != mAlerts.end()) {
            mAlerts.erase(it);
        }
    });
}

size_t GameDelegate::GetOpenAlertCount() const {
    return mAlerts.size();
}

bool GameDelegate::PlayMovieFile(const char* path, bool flipped) {
    // The leading :: selects the free function; without it the name would mean this method, which
    // would call itself without end.
    return ::PlayMovieFile(path, flipped);
}

// ---------------------------------------------------------------------------
// VELD2_GameDelegate

bool VELD2_GameDelegate::DidFinishLaunching() {
    SLaunchTracking& tracking = GetLaunchTracking();
    // Lowered before the launch options are handled, so that nothing recorded in that step is
    // wiped.
    tracking.openedFromNotification = false;
    tracking.enteringForeground = false;
    platform::RegisterUserNotificationSettings(kNotificationTypes);
    const std::optional<Json::Value> options = icp::LoadLaunchOptions();
    // Null stands for a launch without options. The pointer leads into a local variable and holds
    // only during the call.
    HandleLaunchOptions(options ? &*options : nullptr);
    GetGameDelegateHost().CreateIAPManager();
    // The base class comes last because it may deliver the device token, and by then the options
    // and the IAP manager have been dealt with.
    return GameDelegate::DidFinishLaunching();
}

void VELD2_GameDelegate::CreateMainWindow() {
    AppDelegate::CreateMainWindow();
}

platform::ViewController* VELD2_GameDelegate::CreateUIViewController() {
    return new MyGLViewController();
}

// ---------------------------------------------------------------------------
// Plain functions

SLaunchTracking& GetLaunchTracking() {
    // Made at the first call; all callers share and may change this one object.
    static SLaunchTracking tracking;
    return tracking;
}

void RegisterGameDelegateClass() {
    // A factory is registered, not an object: the delegate, and with it the shared instance, comes
    // into being when the platform calls it.
    platform::RegisterDelegateClass(kqf::kGameDelegateClassName,
                                    [] { return std::make_unique<VELD2_GameDelegate>(); });
}
