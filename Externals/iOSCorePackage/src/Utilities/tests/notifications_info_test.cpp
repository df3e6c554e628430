// Launch and resume codes from launch options and user activities, the
// one-second quiet time after a processing, the callback and the
// notification permission.
#include "Utilities/notifications_info.h"

#include <gtest/gtest.h>

#include "platform/application.h"
#include "platform/launch_options.h"
#include "platform/local_notification.h"
#include "platform/settings.h"
#include "platform_fixture.h"

namespace {

using icp::NativeNotificationsInfo;

Json::Value Parse(const std::string& text) {
    Json::Value value;
    std::string error;
    EXPECT_TRUE(icp::ParseLaunchJson(text, value, error)) << text << ": " << error;
    return value;
}

class NotificationsInfoTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        icp::testing::ResetNotificationsInfo();
        platform::ResetNotificationServices();
    }
    void TearDown() override {
        icp::testing::ResetNotificationsInfo();
        platform::ResetNotificationServices();
        PlatformTest::TearDown();
    }

    // Records every report.
    void Listen() {
        icp::SetLaunchResumeCallback([this](int32_t code, const std::string& details) {
            reports_.push_back(std::to_string(code) + " " + details);
        });
    }
    std::vector<std::string> reports_;
};

constexpr const char* kActivity =
    R"({"$class": "NSUserActivity", "activityType": "NSUserActivityTypeBrowsingWeb",
        "webpageURL": "https://veld2.example/open?item=7"})";

TEST_F(NotificationsInfoTest, OptionKindsGiveTheirCodes) {
    struct Case {
        const char* options;  // null: none
        int32_t code;
    } cases[] = {
        {nullptr, 0},
        {R"({"UIApplicationLaunchOptionsRemoteNotificationKey": {"aps": {}}})", 1},
        {R"({"UIApplicationLaunchOptionsLocalNotificationKey": {},
             "UIApplicationLaunchOptionsRemoteNotificationKey": {}})",
         2},
        {R"({"aps": {"alert": "hi"}})", 5},
        {R"({"aps": {}, "UIApplicationLaunchOptionsRemoteNotificationKey": {}})", 5},
        // A user-activity dictionary without an activity is passed over.
        {R"({"UIApplicationLaunchOptionsUserActivityDictionaryKey": {"a": 1}, "aps": {}})", 5},
        {R"({"$class": "UILocalNotification", "alertBody": "x"})", 6},
        {R"({"other": true})", -1},
        {R"([1, 2])", -1},
    };
    for (const Case& c : cases) {
        icp::testing::ResetNotificationsInfo();
        std::optional<Json::Value> options;
        if (c.options)
            options = Parse(c.options);
        NativeNotificationsInfo::ProcessLaunchResumeOptions(options, "details");
        EXPECT_EQ(NativeNotificationsInfo::GetLaunchResumeOptions(), c.code)
            << (c.options ? c.options : "none");
        EXPECT_EQ(NativeNotificationsInfo::GetLaunchResumeDetails(), c.options ? "details" : "");
        // No options is no processing: the quiet time is not armed.
        EXPECT_EQ(icp::testing::LaunchRecentFlag(), c.options != nullptr);
    }
}

TEST_F(NotificationsInfoTest, UserActivityLaunchEndsEarlyAndWebLinksKeepIt) {
    Listen();
    std::string options = std::string(R"({"UIApplicationLaunchOptionsUserActivityDictionaryKey":
        {"UIApplicationLaunchOptionsUserActivityKey": )") +
                          kActivity + R"(}, "aps": {}})";
    NativeNotificationsInfo::ProcessLaunchResumeOptions(Parse(options), "ignored");
    EXPECT_EQ(NativeNotificationsInfo::GetLaunchResumeOptions(), 3);
    EXPECT_EQ(NativeNotificationsInfo::GetLaunchResumeDetails(), "");
    EXPECT_FALSE(icp::testing::LaunchRecentFlag());
    EXPECT_TRUE(reports_.empty());

    EXPECT_TRUE(NativeNotificationsInfo::ContinueUserActivity(Parse(kActivity)));
    EXPECT_EQ(reports_, std::vector<std::string>{"3 https://veld2.example/open?item=7"});

    // Without the activity launch, a web link reports 7.
    icp::testing::ResetNotificationsInfo();
    reports_.clear();
    Listen();
    EXPECT_TRUE(NativeNotificationsInfo::ContinueUserActivity(Parse(kActivity)));
    EXPECT_EQ(reports_, std::vector<std::string>{"7 https://veld2.example/open?item=7"});
    EXPECT_FALSE(NativeNotificationsInfo::ContinueUserActivity(
        Parse(R"({"activityType": "com.veld2.handoff"})")));
    EXPECT_FALSE(NativeNotificationsInfo::ContinueUserActivity(std::nullopt));
    EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(NotificationsInfoTest, QuietForOneSecondAfterProcessing) {
    Listen();
    NativeNotificationsInfo::ProcessLaunchResumeOptions(Parse(R"({"aps": {}})"), "first");
    NativeNotificationsInfo::ProcessLaunchResumeOptions(
        Parse(R"({"UIApplicationLaunchOptionsRemoteNotificationKey": {}})"), "second");
    EXPECT_TRUE(NativeNotificationsInfo::ContinueUserActivity(Parse(kActivity)));
    // The second processing stored nothing; the activity stored but stayed quiet.
    EXPECT_EQ(reports_, std::vector<std::string>{"5 first"});
    EXPECT_EQ(NativeNotificationsInfo::GetLaunchResumeOptions(), 7);
    double start = platform::MonotonicSeconds();
    ASSERT_TRUE(PumpUntil([] { return !icp::testing::LaunchRecentFlag(); }, 3.0));
    EXPECT_GE(platform::MonotonicSeconds() - start, 0.9);
    NativeNotificationsInfo::ProcessLaunchResumeOptions(Parse(R"({"aps": {}})"), "third");
    EXPECT_EQ(reports_.back(), "5 third");
}

TEST_F(NotificationsInfoTest, NewCallbackHearsTheRecordedCode) {
    Listen();
    EXPECT_TRUE(reports_.empty());  // -1: nothing to tell
    NativeNotificationsInfo::ProcessLaunchResumeOptions(std::nullopt, "");
    EXPECT_EQ(reports_, std::vector<std::string>{"0 "});
    // The recent flag does not hold back the new callback's first call.
    NativeNotificationsInfo::ProcessLaunchResumeOptions(Parse(R"({"aps": {}})"), "push");
    reports_.clear();
    Listen();
    EXPECT_EQ(reports_, std::vector<std::string>{"5 push"});
    icp::UnregisterLaunchResumeCallback();
    NativeNotificationsInfo::ProcessLaunchResumeOptions(std::nullopt, "");
    EXPECT_EQ(reports_.size(), 1u);
}

class IdleDelegate : public platform::ApplicationDelegate {};

TEST_F(NotificationsInfoTest, NothingWhileActive) {
    IdleDelegate delegate;
    platform::Application& app = platform::Application::Shared();
    ASSERT_TRUE(app.Launch(&delegate));
    ASSERT_TRUE(
        PumpUntil([&app] { return app.GetState() == platform::Application::State::kActive; }));
    NativeNotificationsInfo::ProcessLaunchResumeOptions(Parse(R"({"aps": {}})"), "x");
    NativeNotificationsInfo::ProcessLaunchResumeOptions(std::nullopt, "");
    EXPECT_EQ(NativeNotificationsInfo::GetLaunchResumeOptions(), -1);
    app.Terminate();
    Drain();
}

TEST_F(NotificationsInfoTest, PermissionFromSettingsOrRemoteTypes) {
    EXPECT_FALSE(icp::GetNotificationsStatus());
    platform::RegisterUserNotificationSettings(platform::kNotificationTypeBadge);
    EXPECT_TRUE(icp::GetNotificationsStatus());
    platform::SetSetting("notifications.userSettings", "off");
    EXPECT_FALSE(icp::GetNotificationsStatus());
    platform::RegisterForRemoteNotifications(platform::kNotificationTypeSound);
    EXPECT_FALSE(icp::GetNotificationsStatus());
    platform::RegisterForRemoteNotifications(platform::kNotificationTypeAlert);
    EXPECT_TRUE(icp::GetNotificationsStatus());
}

TEST_F(NotificationsInfoTest, LaunchFilesAreReadAndBadOnesRefused) {
    std::string path = root_ + "/options.json";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(R"({"aps": {"alert": "gift"}})", file);
    std::fclose(file);
    platform::SetSetting("launch.options", path);
    auto options = icp::LoadLaunchOptions();
    ASSERT_TRUE(options.has_value());
    EXPECT_TRUE(options->isMember("aps"));

    platform::SetSetting("launch.options", root_ + "/missing.json");
    EXPECT_FALSE(icp::LoadLaunchOptions().has_value());
    platform::SetLaunchOptionsText(std::string("{\"aps\": "));
    EXPECT_FALSE(icp::LoadLaunchOptions().has_value());
    platform::ResetLaunchOptions();

    Json::Value value;
    std::string error;
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    EXPECT_FALSE(icp::ParseLaunchJson(deep, value, error));
    EXPECT_FALSE(icp::ParseLaunchJson("{\"aps\": ", value, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(icp::ParseLaunchJson(
        "\"" + std::string(platform::kMaxLaunchOptionsBytes, 'a') + "\"", value, error));
}

}  // namespace
