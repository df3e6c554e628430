// The delegate's notification handling: the launch table, pushes and local
// notifications delivered while running, the alerts they raise and what
// their buttons do, the reminders scheduled for the background, the push end
// point and URLs opened into the app.
#include <json/value.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "GameDelegate/GameDelegate.h"
#include "GameDelegate/GameDelegateHost.h"
#include "GameDelegate/NativeAlerts.h"
#include "Utilities/notifications_info.h"
#include "kqf/console.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/launch_options.h"
#include "platform/local_notification.h"
#include "platform/settings.h"

namespace {

// Not owned: the host set here must stay alive until another, or null, replaces it.
IGameDelegateHost* gHost = nullptr;
double (*gWallClock)() = nullptr;

// A gift or promotion push acts only when it is the one whose tap brought
// the app back: it arrives within this many seconds of the return.
constexpr double kForegroundWindowSeconds = 2.0;
constexpr double kOneDay = 86400.0;
constexpr double kTwoDays = 172800.0;

double SystemSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// On iOS the inactive state covers the moment when a tapped notification is bringing the app
// forward, so the handlers below read it as opened from a notification.
bool ApplicationInactive() {
    return platform::Application::Shared().GetState() == platform::Application::State::kInactive;
}

// The member `key` of an object, or null (also when `value` is no object).
const Json::Value* Member(const Json::Value& value, const char* key) {
    // JsonCpp's find accepts only an object or null, so texts, numbers and arrays must be turned
    // away before the call.
    if (!value.isObject()) {
        return nullptr;
    }
    // The result points into value and is valid only while that value lives unchanged. find takes
    // the start and end of the key, hence the length.
    return value.find(key, key + std::char_traits<char>::length(key));
}

// A text member, or null when it is missing or not a text.
const Json::Value* TextMember(const Json::Value& value, const char* key) {
    const Json::Value* member = Member(value, key);
    return member != nullptr && member->isString() ? member : nullptr;
}

// A text member's text; missing keys and other kinds read as empty.
std::string TextOf(const Json::Value& value, const char* key) {
    const Json::Value* member = TextMember(value, key);
    return member != nullptr ? member->asString() : std::string();
}

// Returns a reference into the payload, or to a static null when "aps" or its "alert" is missing,
// so the payload must outlive the result. An alert that is a plain text comes back as that text,
// and TextOf then reads its members as empty.
const Json::Value& AlertDictionary(const Json::Value& payload) {
    static const Json::Value kNull;
    const Json::Value* aps = Member(payload, "aps");
    if (aps == nullptr) {
        return kNull;
    }
    const Json::Value* alert = Member(*aps, "alert");
    return alert != nullptr ? *alert : kNull;
}

void PauseIfRunning(IGameDelegateHost& host) {
    if (!host.IsGamePaused()) {
        host.PauseGame();
    }
}

// The fire date is absolute: with the clock at 1000 and a delay of 86400 it is 87400. The type
// stored in userInfo is the text that HandleLaunchOptions and DidReceiveLocalNotification compare
// against, so the spellings must stay the same in all three.
platform::LocalNotification Reminder(double delay, std::string body, const char* type) {
    platform::LocalNotification notification;
    notification.fireDate = DelegateWallClock() + delay;
    notification.timeZone = platform::DefaultTimeZoneName();
    notification.alertBody = std::move(body);
    notification.soundName = platform::kLocalNotificationDefaultSound;
    notification.userInfo["type"] = type;
    return notification;
}

}  // namespace

// Passing null returns to the default host.
void SetGameDelegateHost(IGameDelegateHost* host) {
    gHost = host;
}

IGameDelegateHost& GetGameDelegateHost() {
    // The fallback is built on first use, so callers can use the reference without testing whether
    // a host was set.
    static IGameDelegateHost defaults;
    return gHost != nullptr ? *gHost : defaults;
}

void SetDelegateWallClock(double (*clock)()) {
    gWallClock = clock;
}

// The foreground window and the reminder dates both read this clock, so a replacement set through
// SetDelegateWallClock shifts them together. It must count in seconds.
double DelegateWallClock() {
    return gWallClock != nullptr ? gWallClock() : SystemSeconds();
}

std::string GetGameTitle() {
    return platform::GetSetting("game.title", "VELD2");
}

// Up to eight characters, the two four-character ends would give away the whole text, so it
// becomes asterisks of the same length. A longer one keeps its ends: "abcdef0123" becomes
// "abcd...0123".
std::string MaskedEndPoint(const std::string& endPoint) {
    if (endPoint.size() <= 8) {
        return std::string(endPoint.size(), '*');
    }
    return endPoint.substr(0, 4) + "..." + endPoint.substr(endPoint.size() - 4);
}

void ResetLaunchTracking() {
    GetLaunchTracking() = SLaunchTracking{};
}

// ---------------------------------------------------------------------------
// Alerts

void GameDelegate::ShowKindAlert(std::unique_ptr<platform::AlertView>& slot, std::string message,
                                 std::string cancel, std::string other) {
    // A second push of one kind dismisses the first alert rather than leaving
    // it on screen with nothing behind it that answers its buttons.
    slot =
        std::make_unique<platform::AlertView>(GetGameTitle(), std::move(message), std::move(cancel),
                                              std::vector<std::string>{std::move(other)});
    // Tells AlertClicked which alert was pressed. It is only compared with the slots there, never
    // dereferenced.
    platform::AlertView* shown = slot.get();
    // The callback holds only a weak reference to the delegate's flag, so a press that comes after
    // the delegate is gone finds no flag and does not touch this.
    std::weak_ptr<bool> alive = mAlive;
    shown->Show([this, alive, shown](int buttonIndex) {
        std::shared_ptr<bool> flag = alive.lock();
        if (flag && *flag) {
            AlertClicked(shown, buttonIndex);
        }
    });
}

// Builds the promotion alert and records its code for later. The fallbacks replace members that
// are missing or not a text; a member that is present but empty stays empty.
void GameDelegate::ShowPromotionAlert(const Json::Value& payload, bool withFallbacks) {
    const Json::Value& alert = AlertDictionary(payload);
    std::string message = TextOf(alert, "body");
    std::string cancel = TextOf(payload, "button_ignore");
    std::string other = TextOf(alert, "action-loc-key");
    if (withFallbacks) {
        if (TextMember(alert, "body") == nullptr) {
            message = " ";
        }
        // The second button's label is taken from "button_play" first, then from "action-loc-key",
        // and is "OK" only when neither is a text.
        if (const Json::Value* play = TextMember(payload, "button_play")) {
            other = play->asString();
        } else if (TextMember(alert, "action-loc-key") == nullptr) {
            other = "OK";
        }
        if (TextMember(payload, "button_ignore") == nullptr) {
            cancel = "Ignore";
        }
    }
    ShowKindAlert(mPromotionAlert, std::move(message), std::move(cancel), std::move(other));
    SLaunchTracking& tracking = GetLaunchTracking();
    tracking.promotionCode = TextOf(payload, "qvxcode");
    tracking.promotionSource = "PUSH";
    // Copied now because the press may come much later, when enteringForeground may have changed.
    // AlertClicked uses this copy.
    tracking.foregroundAtAlert = tracking.enteringForeground;
}

void GameDelegate::ShowUpdateAlert(const Json::Value& payload) {
    const Json::Value& alert = AlertDictionary(payload);
    ShowKindAlert(mUpdateAlert, TextOf(alert, "body"), TextOf(payload, "button_ignore"),
                  TextOf(alert, "action-loc-key"));
}

// Any button resumes a paused game, even when the alert matches neither slot. Button 1 is the
// action button and opens the redirect; another button only records the tracking state. The slot
// is emptied at the end, once the alert has been identified by its address.
void GameDelegate::AlertClicked(platform::AlertView* alert, int buttonIndex) {
    IGameDelegateHost& host = GetGameDelegateHost();
    if (host.IsGamePaused()) {
        host.ResumeGame();
    }
    SLaunchTracking& tracking = GetLaunchTracking();
    if (alert != nullptr && alert == mPromotionAlert.get()) {
        if (buttonIndex == 1) {
            // Either sign counts as coming back: the app was entering the foreground when the
            // alert was raised, or a notification opened it.
            const bool cameBack = tracking.foregroundAtAlert || tracking.openedFromNotification;
            host.OpenPromotionRedirect(cameBack ? 3 : 2, "test");
        } else {
            tracking.stateAtAlertClick = host.GetTrackingStateId();
        }
        mPromotionAlert.reset();
    } else if (alert != nullptr && alert == mUpdateAlert.get()) {
        if (buttonIndex == 1) {
            host.OpenPromotionRedirect(1, std::string());
        } else {
            tracking.stateAtAlertClick = host.GetTrackingStateId();
        }
        mUpdateAlert.reset();
    }
}

// ---------------------------------------------------------------------------
// Launch and delivery

void GameDelegate::HandleLaunchOptions(const Json::Value* options) {
    SLaunchTracking& tracking = GetLaunchTracking();
    IGameDelegateHost& host = GetGameDelegateHost();
    const Json::Value* remote =
        options != nullptr ? Member(*options, platform::kLaunchOptionsRemoteNotificationKey)
                           : nullptr;
    if (remote != nullptr) {
        const Json::Value* typeValue = Member(*remote, "type");
        // A type of another kind is no known type: it is left alone like an
        // unknown text.
        const bool absent = typeValue == nullptr;
        // A missing type becomes empty, which counts as known below. A type that is not a text
        // becomes "\x01", which matches no branch and ends as unknown.
        const std::string type = typeValue != nullptr && typeValue->isString()
                                     ? typeValue->asString()
                                     : std::string(absent ? "" : "\x01");
        bool known = true;
        // These types raise nothing, but the empty branch keeps known true, so the launch is still
        // credited to a push.
        if (absent || type.empty() || type == "notice" || type == "info") {
        } else if (type == "gift") {
            ShowReceiveGiftAlert(true, false);
        } else if (type == "promo") {
            host.NotifyPromotionPush(true, TextOf(*remote, "promo_type"),
                                     TextOf(*remote, "item_name"));
        } else if (type == "qvxcode") {
            // No fallbacks here: labels missing from the payload stay empty, unlike for a push
            // delivered while running.
            ShowPromotionAlert(*remote, false);
            PauseIfRunning(host);
        } else if (type == "update") {
            ShowUpdateAlert(*remote);
            PauseIfRunning(host);
        } else {
            known = false;
        }
        if (known) {
            tracking.launchSource =
                type == "qvxcode" ? kLaunchSourcePromotionPush : kLaunchSourcePush;
            // A launch stores 0 here, where the handlers for a running app store the host's
            // current tracking state.
            tracking.stateAtLaunch = 0;
        }
        // Stands outside the known check, so an unknown type also marks the app as opened from a
        // notification. It only sets the mark; a launch does not clear it.
        if (ApplicationInactive()) {
            tracking.openedFromNotification = true;
        }
    }
    const Json::Value* local = options != nullptr
                                   ? Member(*options, platform::kLaunchOptionsLocalNotificationKey)
                                   : nullptr;
    if (local != nullptr) {
        const Json::Value* userInfo = Member(*local, "userInfo");
        const std::string type = userInfo != nullptr ? TextOf(*userInfo, "type") : std::string();
        // These are the types Reminder writes. Another local type leaves the launch source as it
        // was, and the pending reminders too.
        if (type == "gangwar" || type == "backtoGame") {
            tracking.launchSource = kLaunchSourceLocalNotification;
            tracking.stateAtLaunch = 0;
            if (type == "gangwar") {
                tracking.gangWarNotified = true;
                host.SetGangWarNotified();
            }
        }
        if (ApplicationInactive()) {
            tracking.openedFromNotification = true;
        }
    } else {
        // Only a launch from one of the reminders keeps the others.
        ScheduleLocalNotifications(false);
    }
}

// Handles a push delivered to the running app. The type decides what is tracked and which alert of
// its own is raised; the pause and ShowPushAlert at the end follow for every payload.
void GameDelegate::DidReceiveRemoteNotification(const Json::Value& payload) {
    SLaunchTracking& tracking = GetLaunchTracking();
    IGameDelegateHost& host = GetGameDelegateHost();
    // Assigned on each delivery, true or false, and before the branches, because the notice branch
    // reads it and AlertClicked reads it later.
    tracking.openedFromNotification = ApplicationInactive();
    const double now = DelegateWallClock();
    // With a return at 100.0, a push at 101.5 counts and one at 102.5 does not; exactly 2.0
    // seconds still counts.
    const bool justCameBack = now - tracking.lastForegroundTime <= kForegroundWindowSeconds;

    const Json::Value* typeValue = Member(payload, "type");
    const bool absent = typeValue == nullptr;
    const bool isText = typeValue != nullptr && typeValue->isString();
    const std::string type = isText ? typeValue->asString() : std::string();
    // An empty text type does not enter this branch or any other, whereas HandleLaunchOptions
    // treats it like a missing type.
    if (absent || (isText && (type == "notice" || type == "info"))) {
        tracking.launchSource = kLaunchSourcePush;
        if (tracking.openedFromNotification) {
            tracking.stateAtLaunch = host.GetTrackingStateId();
        }
    } else if (isText && type == "gift") {
        // Outside the window the gift is not raised and the tracking fields in this branch keep
        // their values.
        if (justCameBack) {
            tracking.launchSource = kLaunchSourcePush;
            tracking.stateAtLaunch = host.GetTrackingStateId();
            ShowReceiveGiftAlert(false, false);
        }
    } else if (isText && type == "promo") {
        if (justCameBack) {
            tracking.launchSource = kLaunchSourcePush;
            tracking.stateAtLaunch = host.GetTrackingStateId();
            host.NotifyPromotionPush(false, TextOf(payload, "promo_type"),
                                     TextOf(payload, "item_name"));
        }
    } else if (isText && type == "qvxcode") {
        // Promotion code and update pushes are not tied to the foreground window: their alerts are
        // raised whenever they arrive.
        tracking.launchSource = kLaunchSourcePromotionPush;
        tracking.stateAtLaunch = host.GetTrackingStateId();
        ShowPromotionAlert(payload, true);
    } else if (isText && type == "update") {
        tracking.launchSource = kLaunchSourcePush;
        tracking.stateAtLaunch = host.GetTrackingStateId();
        ShowUpdateAlert(payload);
    }
    // The gift branch may have paused already; the check inside keeps the host from being paused
    // twice.
    PauseIfRunning(host);
    ShowPushAlert(TextOf(payload, "title"), TextOf(AlertDictionary(payload), "body"));
}

void GameDelegate::DidReceiveLocalNotification(const std::string& type) {
    SLaunchTracking& tracking = GetLaunchTracking();
    IGameDelegateHost& host = GetGameDelegateHost();
    if (type == "gangwar" || type == "backtoGame") {
        if (type == "gangwar") {
            tracking.gangWarNotified = true;
            host.SetGangWarNotified();
        }
        tracking.launchSource = kLaunchSourceLocalNotification;
        tracking.stateAtLaunch = host.GetTrackingStateId();
    }
    // Applies to every type, so a notification received while active clears a mark left by an
    // earlier one.
    tracking.openedFromNotification = ApplicationInactive();
}

void GameDelegate::WillEnterForeground() {
    SLaunchTracking& tracking = GetLaunchTracking();
    tracking.enteringForeground = true;
    // DidReceiveRemoteNotification measures its window from this moment, so it is stamped before
    // the base class and the promotion screens do their work.
    tracking.lastForegroundTime = DelegateWallClock();
    AppDelegate::WillEnterForeground();
    if (IPromotionScreens* screens = PromotionScreens()) {
        screens->OnForeground();
    }
    GetGameDelegateHost().SendPromotionGameInfo(true);
}

// Turns the token into lowercase hex, two characters per byte. A null token or a size of zero
// stores an empty end point, replacing any earlier one.
void GameDelegate::DidRegisterForRemoteNotifications(const uint8_t* token, size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    // The end point holds 128 characters; a longer token is cut to what fits
    // rather than written past it.
    const size_t bytes = std::min(size, kMaxPushTokenBytes);
    std::string text;
    text.reserve(bytes * 2);
    for (size_t i = 0; i < bytes && token != nullptr; ++i) {
        // The high half goes first: the byte 0x3C becomes "3c".
        text.push_back(kHex[token[i] >> 4]);
        text.push_back(kHex[token[i] & 0x0F]);
    }
    GetLaunchTracking().pushEndPoint = text;
    // The token addresses this device's pushes: the log shows only its ends.
    kqf::Console::Println("VELD2 EndPoint: %s", MaskedEndPoint(text).c_str());
}

// Until a social network has been started the URL is refused without asking the host; afterwards
// the host's answer is returned.
bool GameDelegate::OpenURL(const std::string& url, const std::string& sourceApplication) {
    const int32_t network = GetLaunchTracking().urlSocialNetwork;
    if (network == kUrlNetworkNotStarted) {
        return false;
    }
    return GetGameDelegateHost().HandleSocialUrl(network, url, sourceApplication);
}

// False cancels all pending local notifications. True adds reminders one and two days ahead
// without cancelling earlier ones, so a caller wanting a fresh set passes false first.
void ScheduleLocalNotifications(bool schedule) {
    if (!schedule) {
        platform::CancelAllLocalNotifications();
        return;
    }
    IGameDelegateHost& host = GetGameDelegateHost();
    // Both reminder bodies come from the host's texts, so nothing is scheduled before those can be
    // read.
    if (!host.HasTextManager()) {
        return;
    }
    platform::ScheduleLocalNotification(
        Reminder(kOneDay, host.GetString("UI", "UI_PN_BackToGame"), "backtoGame"));
    if (host.IsGangWarAvailable()) {
        platform::ScheduleLocalNotification(
            Reminder(kTwoDays, host.GetString("UI", "UI_PN_GangWar"), "gangwar"));
    }
}
