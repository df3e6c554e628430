// The delegate's notification handling against a recording game host: the
// launch table, pushes while running with their alerts and buttons, the
// reminders, the push end point and opened URLs.
#include <gtest/gtest.h>
#include <json/value.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GameDelegate/GameDelegate.h"
#include "GameDelegate/GameDelegateHost.h"
#include "GameDelegate/NativeAlerts.h"
#include "Utilities/notifications_info.h"
#include "platform/alert.h"
#include "platform/launch_options.h"
#include "platform/local_notification.h"
#include "platform/settings.h"
#include "shell_fixture.h"

namespace {

// Sends notifications to the delegate by launch options, by direct calls and by full launches,
// then compares the lines in the host's calls with the values in the launch tracking. FakeNow
// stands in for the delegate's clock, so a test moves time by writing gNow and can expect exact
// fire dates. Clock, host, tracking and reminders are shared by the process; the fixture installs
// or resets them before each test and undoes that afterwards.
double gNow = 1000000.0;
double FakeNow() {
    return gNow;
}

// Questions are answered from fixed or settable values, and requests to act are added to calls as
// text. The tracking state 77 differs from the 0 recorded at launch and from the -1 that means
// nothing was recorded, so a test can tell which path wrote the value.
struct RecordingHost : IGameDelegateHost {
    int32_t GetTrackingStateId() override { return 77; }
    bool IsGamePaused() override { return paused; }
    void PauseGame() override {
        paused = true;
        calls.push_back("pause");
    }
    void ResumeGame() override {
        paused = false;
        calls.push_back("resume");
    }
    void NotifyPromotionPush(bool atLaunch, const std::string& type,
                             const std::string& item) override {
        calls.push_back("promo " + std::to_string(atLaunch) + " " + type + " " + item);
    }
    void OnGiftPending() override { calls.push_back("giftpending"); }
    void SetGangWarNotified() override { calls.push_back("gangwar"); }
    bool IsGangWarAvailable() override { return gangWarAvailable; }
    bool HasTextManager() override { return texts; }
    // Joining group and key shows in an alert's body exactly which text was asked for, as in
    // "UI/UI_PN_GangWar".
    std::string GetString(const char* group, const char* key) override {
        return std::string(group) + "/" + key;
    }
    void CreateIAPManager() override { calls.push_back("iap"); }
    void OpenPromotionRedirect(int32_t type, const std::string& source) override {
        calls.push_back("redirect " + std::to_string(type) + " " + source);
    }
    void SendPromotionGameInfo(bool foreground) override {
        calls.push_back("gameinfo " + std::to_string(foreground));
    }
    bool HandleSocialUrl(int32_t network, const std::string& url,
                         const std::string& source) override {
        calls.push_back("url " + std::to_string(network) + " " + url + " " + source);
        return true;
    }

    bool paused = false;
    bool gangWarAvailable = false;
    bool texts = true;
    std::vector<std::string> calls;
};

// The game delegate's handling reached without launching the shell.
class HandlingDelegate : public GameDelegate {
public:
    using GameDelegate::HandleLaunchOptions;
};

Json::Value Payload(const std::string& name) {
    std::ifstream in(std::string(KQ_PUSH_TEST_DATA) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Json::Value value;
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(icp::ParseLaunchJson(text.str(), value, error)) << name << ": " << error;
    return value;
}

Json::Value Parse(const std::string& text) {
    Json::Value value;
    std::string error;
    EXPECT_TRUE(icp::ParseLaunchJson(text, value, error)) << error;
    return value;
}

class PushNotificationsTest : public kqf::testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        platform::ResetNotificationServices();
        platform::SetSetting("alert.autoAnswer", "-1");
        ResetLaunchTracking();
        SetGameDelegateHost(&host_);
        // Tests move the clock forward, so each one starts again from the same time.
        gNow = 1000000.0;
        SetDelegateWallClock(&FakeNow);
    }
    void TearDown() override {
        // The clock and the alerts go first, while the host is still installed, because pressing
        // or closing an alert may lead back to it. The base fixture is torn down last.
        SetDelegateWallClock(nullptr);
        native_alerts::Reset();
        SetGameDelegateHost(nullptr);
        ResetLaunchTracking();
        platform::ResetLaunchOptions();
        platform::ResetNotificationServices();
        ShellTest::TearDown();
    }

    RecordingHost host_;
};

TEST_F(PushNotificationsTest, LaunchOptionsActByTheirType) {
    struct Row {
        const char* remote;
        int32_t source;
        int32_t state;
        bool gift;
        std::vector<std::string> calls;
        bool promotionAlert;
        bool updateAlert;
    };
    // A missing, empty, "notice" or "info" type records only the source and state 0. The types
    // with a meaning add a flag, a host call or an alert. An unknown type, or one that is not a
    // string, leaves both values at -1. The 1 in "promo 1 p i" is the atLaunch argument.
    const Row rows[] = {
        {R"({"aps": {}})", 52230, 0, false, {}, false, false},
        {R"({"type": "notice"})", 52230, 0, false, {}, false, false},
        {R"({"type": "info"})", 52230, 0, false, {}, false, false},
        {R"({"type": ""})", 52230, 0, false, {}, false, false},
        {R"({"type": "gift"})", 52230, 0, true, {"giftpending"}, false, false},
        {R"({"type": "promo", "promo_type": "p", "item_name": "i"})",
         52230,
         0,
         false,
         {"promo 1 p i"},
         false,
         false},
        {R"({"type": "qvxcode", "qvxcode": "C1"})", 52229, 0, false, {"pause"}, true, false},
        {R"({"type": "update"})", 52230, 0, false, {"pause"}, false, true},
        {R"({"type": "weather"})", -1, -1, false, {}, false, false},
        {R"({"type": 5})", -1, -1, false, {}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.remote);
        ResetLaunchTracking();
        // Assigning a fresh value clears the calls and flags but keeps the object in place, so the
        // pointer given to SetGameDelegateHost stays valid.
        host_ = RecordingHost{};
        HandlingDelegate delegate;
        Json::Value options(Json::objectValue);
        options[platform::kLaunchOptionsRemoteNotificationKey] = Parse(row.remote);
        delegate.HandleLaunchOptions(&options);
        const SLaunchTracking& tracking = GetLaunchTracking();
        EXPECT_EQ(tracking.launchSource, row.source);
        EXPECT_EQ(tracking.stateAtLaunch, row.state);
        EXPECT_EQ(tracking.pendingGift, row.gift);
        EXPECT_EQ(host_.calls, row.calls);
        EXPECT_EQ(delegate.PromotionAlert() != nullptr, row.promotionAlert);
        EXPECT_EQ(delegate.UpdateAlert() != nullptr, row.updateAlert);
        EXPECT_EQ(tracking.promotionCode, row.promotionAlert ? "C1" : "");
        // Nothing at launch shows the generic push alert.
        EXPECT_EQ(delegate.GetOpenAlertCount(), 0u);
    }
}

TEST_F(PushNotificationsTest, OnlyALaunchFromAReminderKeepsTheReminders) {
    for (const char* type : {"gangwar", "backtoGame"}) {
        SCOPED_TRACE(type);
        ResetLaunchTracking();
        host_.calls.clear();
        platform::ResetNotificationServices();
        // An ordinary launch cancels old reminders. Seeding one here and finding it afterwards
        // shows that a launch from a reminder leaves them alone.
        platform::ScheduleLocalNotification(platform::LocalNotification{});
        // The options are built as text around the type. The three closing braces end the
        // userInfo, the notification and the options, in that order.
        platform::SetLaunchOptionsText(
            std::string(R"({"UIApplicationLaunchOptionsLocalNotificationKey":)"
                        R"( {"$class": "UILocalNotification",)"
                        R"( "userInfo": {"type": ")") +
            type + "\"}}}");
        VELD2_GameDelegate delegate;
        ASSERT_TRUE(platform::Application::Shared().Launch(&delegate));
        const SLaunchTracking& tracking = GetLaunchTracking();
        EXPECT_EQ(tracking.launchSource, 52231);
        EXPECT_EQ(tracking.stateAtLaunch, 0);
        EXPECT_EQ(tracking.gangWarNotified, std::string(type) == "gangwar");
        // The launch runs while the application is still inactive: a tap.
        EXPECT_TRUE(tracking.openedFromNotification);
        EXPECT_EQ(platform::ScheduledLocalNotifications().size(), 1u);
        // The launch may make other host calls as well, so this looks for one entry instead of
        // comparing the whole list.
        EXPECT_NE(std::find(host_.calls.begin(), host_.calls.end(), "iap"), host_.calls.end());
        // The delegate is a local of the loop body, so the application must let go of it before
        // the body ends and the next launch begins.
        platform::Application::Shared().Terminate();
    }
}

TEST_F(PushNotificationsTest, RunningGiftAndPromoActOnlyRightAfterTheReturn) {
    struct Row {
        const char* file;
        double secondsAfterReturn;
        bool acts;
        const char* call;  // null: the gift alert
    };
    // The limit is two seconds and includes its end: a gift after 2.0 seconds still acts, one
    // after 2.5 does not. A late push loses only its special action and its tracking; the pause
    // and the generic alert still come.
    const Row rows[] = {
        {"gift.json", 1.5, true, nullptr},
        {"gift.json", 2.0, true, nullptr},
        {"gift.json", 2.5, false, nullptr},
        {"promo.json", 0.0, true, "promo 0 bundle web_shooter"},
        {"promo.json", 30.0, false, "promo 0 bundle web_shooter"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " " + std::to_string(row.secondsAfterReturn));
        ResetLaunchTracking();
        host_ = RecordingHost{};
        // Only the distance between the two times counts, so gNow may keep growing from row to row
        // without being set back.
        GetLaunchTracking().lastForegroundTime = gNow;
        gNow += row.secondsAfterReturn;
        HandlingDelegate delegate;
        delegate.DidReceiveRemoteNotification(Payload(row.file));
        const bool called = row.call == nullptr ? IsGiftAlertShowing()
                                                : std::find(host_.calls.begin(), host_.calls.end(),
                                                            row.call) != host_.calls.end();
        EXPECT_EQ(called, row.acts);
        // Closes the gift alert after its state was read. Left open, it would make the row at 2.5
        // seconds look as if it had acted.
        native_alerts::Reset();
        EXPECT_EQ(GetLaunchTracking().launchSource, row.acts ? 52230 : -1);
        EXPECT_EQ(GetLaunchTracking().stateAtLaunch, row.acts ? 77 : -1);
        // Every push pauses the game and shows its "OK" alert.
        EXPECT_TRUE(host_.paused);
        EXPECT_EQ(delegate.GetOpenAlertCount(), 1u);
    }
}

TEST_F(PushNotificationsTest, RunningPromotionAlertFallsBackForMissingTexts) {
    platform::SetSetting("game.title", "The Game");
    struct Row {
        const char* file;
        const char* message;
        const char* cancel;
        const char* other;
    };
    // A payload without texts gets a single space as its message and "Ignore" and "OK" as its
    // buttons. The title comes from the game.title setting in both cases.
    const Row rows[] = {
        {"qvxcode.json", "Half price on every suit", "Later", "Play now"},
        {"qvxcode_bare.json", " ", "Ignore", "OK"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        HandlingDelegate delegate;
        delegate.DidReceiveRemoteNotification(Payload(row.file));
        platform::AlertView* alert = delegate.PromotionAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->Title(), "The Game");
        EXPECT_EQ(alert->Message(), row.message);
        ASSERT_EQ(alert->ButtonCount(), 2);
        EXPECT_EQ(alert->ButtonTitle(0), row.cancel);
        EXPECT_EQ(alert->ButtonTitle(1), row.other);
        EXPECT_EQ(GetLaunchTracking().launchSource, 52229);
        EXPECT_EQ(GetLaunchTracking().promotionSource, "PUSH");
        // The promotion alert and the generic one: two on screen.
        EXPECT_EQ(platform::VisibleAlertTitles().size(), 2u);
    }
    // The tracking is not reset between the rows either, so the bare payload itself has to leave
    // an empty code behind.
    EXPECT_EQ(GetLaunchTracking().promotionCode, "");
}

TEST_F(PushNotificationsTest, AlertButtonsOpenTheRedirectOrRecordTheState) {
    struct Row {
        const char* file;
        bool cameBack;
        int button;
        const char* redirect;  // null: the state at alert click is recorded
    };
    // Button 1 opens a redirect. For the promotion its type is 3 when the player was just coming
    // back and 2 otherwise; for the update it is 1 with an empty source, hence the trailing space.
    // Button 0 opens nothing and records the state instead.
    const Row rows[] = {
        {"qvxcode.json", true, 1, "redirect 3 test"},
        {"qvxcode.json", false, 1, "redirect 2 test"},
        {"qvxcode.json", false, 0, nullptr},
        {"update.json", false, 1, "redirect 1 "},
        {"update.json", true, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + " " + std::to_string(row.button));
        ResetLaunchTracking();
        host_ = RecordingHost{};
        GetLaunchTracking().enteringForeground = row.cameBack;
        HandlingDelegate delegate;
        delegate.DidReceiveRemoteNotification(Payload(row.file));
        const bool promotion = std::string(row.file) == "qvxcode.json";
        platform::AlertView* alert = promotion ? delegate.PromotionAlert() : delegate.UpdateAlert();
        ASSERT_NE(alert, nullptr);
        // The push has already paused the game. Dropping those entries leaves only what the button
        // does.
        host_.calls.clear();
        alert->PressButton(row.button);
        // The resume comes first in every case; a redirect opens only after the game is running
        // again.
        std::vector<std::string> expected = {"resume"};
        if (row.redirect != nullptr) {
            expected.push_back(row.redirect);
        }
        EXPECT_EQ(host_.calls, expected);
        // The two results exclude each other: a redirect leaves the click state at -1, and a
        // dismissal stores the host's 77.
        EXPECT_EQ(GetLaunchTracking().stateAtAlertClick, row.redirect ? -1 : 77);
        // The delegate must drop its handle once a button was pressed, or the next use would reach
        // an alert that has been closed.
        EXPECT_EQ(promotion ? delegate.PromotionAlert() : delegate.UpdateAlert(), nullptr);
    }
}

TEST_F(PushNotificationsTest, ASecondPushOfOneKindReplacesTheFirstAlert) {
    HandlingDelegate delegate;
    delegate.DidReceiveRemoteNotification(Payload("qvxcode.json"));
    delegate.DidReceiveRemoteNotification(Payload("qvxcode.json"));
    EXPECT_NE(delegate.PromotionAlert(), nullptr);
    // Two generic alerts and one promotion alert: the first promotion alert,
    // whose handle is gone, is no longer on screen.
    EXPECT_EQ(platform::VisibleAlertTitles().size(), 3u);
}

TEST_F(PushNotificationsTest, LocalNotificationsWhileRunningRecordTheirType) {
    HandlingDelegate delegate;
    delegate.DidReceiveLocalNotification("gangwar");
    EXPECT_EQ(GetLaunchTracking().launchSource, 52231);
    EXPECT_EQ(GetLaunchTracking().stateAtLaunch, 77);
    EXPECT_TRUE(GetLaunchTracking().gangWarNotified);
    EXPECT_EQ(host_.calls, std::vector<std::string>{"gangwar"});
    // Without this reset the source of the first notification would remain, and the check for -1
    // could not show that an unknown type is ignored.
    ResetLaunchTracking();
    delegate.DidReceiveLocalNotification("other");
    EXPECT_EQ(GetLaunchTracking().launchSource, -1);
}

TEST_F(PushNotificationsTest, BackgroundRemindersFollowTheGangWar) {
    for (bool available : {false, true}) {
        SCOPED_TRACE(available);
        platform::ResetNotificationServices();
        host_.gangWarAvailable = available;
        ScheduleLocalNotifications(true);
        const std::vector<platform::LocalNotification> scheduled =
            platform::ScheduledLocalNotifications();
        ASSERT_EQ(scheduled.size(), available ? 2u : 1u);
        // One day is 86400 seconds, so the first reminder is due at 1086400 on the fixed clock.
        // The gang war reminder follows a day later, at 1000000 + 172800 = 1172800, and only while
        // the host reports the war as available.
        EXPECT_DOUBLE_EQ(scheduled[0].fireDate, gNow + 86400.0);
        EXPECT_EQ(scheduled[0].alertBody, "UI/UI_PN_BackToGame");
        EXPECT_EQ(scheduled[0].alertAction, "");
        EXPECT_EQ(scheduled[0].userInfo.at("type"), "backtoGame");
        if (available) {
            EXPECT_DOUBLE_EQ(scheduled[1].fireDate, gNow + 172800.0);
            EXPECT_EQ(scheduled[1].alertBody, "UI/UI_PN_GangWar");
            EXPECT_EQ(scheduled[1].userInfo.at("type"), "gangwar");
        }
        ScheduleLocalNotifications(false);
        EXPECT_TRUE(platform::ScheduledLocalNotifications().empty());
    }
    // With a host but no text manager nothing is scheduled at all, so a reminder never appears
    // with an empty body.
    host_.texts = false;
    ScheduleLocalNotifications(true);
    EXPECT_TRUE(platform::ScheduledLocalNotifications().empty());
}

TEST_F(PushNotificationsTest, TheEndPointIsTheTokenInLowerHexCutAt64Bytes) {
    HandlingDelegate delegate;
    std::vector<uint8_t> token(32);
    for (size_t i = 0; i < token.size(); ++i) {
        // The first bytes are a0, a9 and b2. At i = 11 the sum 99 + 160 = 259 wraps to 3, so the
        // token also holds a byte below 16, which must be written as "03"; a dropped zero would
        // make the text shorter than 64.
        token[i] = static_cast<uint8_t>(i * 9 + 0xA0);
    }
    delegate.DidRegisterForRemoteNotifications(token.data(), token.size());
    // Taken as a copy, because the second registration overwrites the stored end point while the
    // first is still needed for the masking check.
    const std::string endPoint = GetLaunchTracking().pushEndPoint;
    ASSERT_EQ(endPoint.size(), 64u);
    EXPECT_EQ(endPoint.substr(0, 6), "a0a9b2");
    EXPECT_EQ(endPoint.find_first_not_of("0123456789abcdef"), std::string::npos);

    std::vector<uint8_t> longToken(100, 0xFF);
    delegate.DidRegisterForRemoteNotifications(longToken.data(), longToken.size());
    // Only the first 64 of the 100 bytes are used, and each gives two digits: 128 characters.
    EXPECT_EQ(GetLaunchTracking().pushEndPoint, std::string(128, 'f'));
    // The masked form keeps the first four and the last four characters; in a text of 64 the tail
    // starts at 60.
    EXPECT_EQ(MaskedEndPoint(endPoint), "a0a9..." + endPoint.substr(60));
}

TEST_F(PushNotificationsTest, TheLaunchRegistersTheConfiguredToken) {
    // Upper-case digits are accepted and stored in lower case. "zz00" is refused as a whole
    // instead of keeping its valid end, and an empty setting registers nothing.
    const std::pair<const char*, const char*> rows[] = {
        {"A0b1C2d3", "a0b1c2d3"},
        {"zz00", ""},
        {"", ""},
    };
    for (const auto& [setting, endPoint] : rows) {
        SCOPED_TRACE(setting);
        ResetLaunchTracking();
        platform::SetSetting("push.token", setting);
        VELD2_GameDelegate delegate;
        ASSERT_TRUE(platform::Application::Shared().Launch(&delegate));
        EXPECT_EQ(GetLaunchTracking().pushEndPoint, endPoint);
        platform::Application::Shared().Terminate();
    }
    platform::ClearSetting("push.token");
}

TEST_F(PushNotificationsTest, OpenedUrlsWaitForTheSocialLibrary) {
    HandlingDelegate delegate;
    // After a reset no social network is waiting for a URL, so the delegate refuses it without
    // asking the host. Once a network is set, its number, the URL and the source are passed on,
    // and the host's answer is returned.
    EXPECT_FALSE(delegate.OpenURL("fb123://authorize", "com.facebook"));
    EXPECT_TRUE(host_.calls.empty());
    GetLaunchTracking().urlSocialNetwork = 4;
    EXPECT_TRUE(delegate.OpenURL("fb123://authorize", "com.facebook"));
    EXPECT_EQ(host_.calls, std::vector<std::string>{"url 4 fb123://authorize com.facebook"});
}

TEST_F(PushNotificationsTest, AReturnToTheForegroundIsRecordedAndReported) {
    mode_ = kqf::kUpdateTimer;
    VELD2_GameDelegate delegate;
    ASSERT_TRUE(platform::Application::Shared().Launch(&delegate));
    platform::Application::Shared().SetFrameLimit(1000000);
    ASSERT_TRUE(RunUntil([this] { return Frames() > 0; }));
    platform::Application::Shared().SendToBackground();
    RunFor(0.05);
    // The clock jumps while the game is in the background, so the recorded time can only have been
    // taken on the return and not at launch.
    gNow = 2000000.0;
    platform::Application::Shared().BringToForeground();
    // The return is handled on the loop, so the flag is awaited; the time and the "gameinfo 1"
    // call are checked once it is set.
    ASSERT_TRUE(RunUntil([] { return GetLaunchTracking().enteringForeground; }));
    EXPECT_DOUBLE_EQ(GetLaunchTracking().lastForegroundTime, 2000000.0);
    EXPECT_NE(std::find(host_.calls.begin(), host_.calls.end(), "gameinfo 1"), host_.calls.end());
    // Ends the application while the local delegate still exists, since the application holds a
    // pointer to it.
    platform::Application::Shared().Terminate();
}

}  // namespace
