// The native alerts against a recording host: the device-limit and gift
// alerts with their buttons, the one-time unpack notice and the shared
// activity indicator.
#include "GameDelegate/NativeAlerts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GameDelegate/DeviceServices.h"
#include "GameDelegate/GameDelegate.h"
#include "GameDelegate/GameDelegateHost.h"
#include "platform/activity_indicator.h"
#include "platform/alert.h"
#include "platform_fixture.h"

namespace {

// Raises the native alerts against a host that writes down the pauses, resumes and other requests
// it gets. An alert pauses the game when it appears, and its button then calls the host again, so
// the order in calls is what the tests compare. Answers are queued and take effect when the loop
// is pumped. The installed host, the device caches and the launch tracking are shared, so the
// fixture resets them on both sides of a test.
struct AlertsHost : IGameDelegateHost {
    bool IsGamePaused() override { return paused; }
    void PauseGame() override {
        paused = true;
        calls.push_back("pause");
    }
    void ResumeGame() override {
        paused = false;
        calls.push_back("resume");
    }
    std::string GetString(const char*, const char* key) override {
        return std::string("text:") + key;
    }
    void OnGiftPending() override { calls.push_back("giftpending"); }
    std::string GetSaveFolder() override { return saveFolder; }
    int32_t GetDeviceLanguageIndex() override { return language; }
    void OpenCustomerCare() override { calls.push_back("customercare"); }

    bool paused = false;
    int32_t language = -1;
    std::string saveFolder;
    std::vector<std::string> calls;
};

class NativeAlertsTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::SetSetting("alert.autoAnswer", "-1");
        device_services::ResetCaches();
        ResetLaunchTracking();
        // root_ belongs to the platform fixture, so it is read after the base SetUp. The marker
        // file of the unpack notice is written into this folder.
        host_.saveFolder = root_;
        SetGameDelegateHost(&host_);
    }
    void TearDown() override {
        // Open alerts go before the host is taken away, because their buttons call into it.
        native_alerts::Reset();
        SetGameDelegateHost(nullptr);
        device_services::ResetCaches();
        ResetLaunchTracking();
        PlatformTest::TearDown();
    }
    // The machine name is cached once it has been read, so changing the setting has no reliable
    // effect until the caches are dropped too.
    void UseDevice(const char* machine) {
        platform::SetSetting("hw.machine", machine);
        device_services::ResetCaches();
    }

    AlertsHost host_;
};

TEST_F(NativeAlertsTest, TheDeviceLimitAlertOpensCustomerCareAndClears) {
    ShowDeviceLimitAlert();
    EXPECT_TRUE(IsDeviceLimitAlertShowing());
    EXPECT_EQ(host_.calls, std::vector<std::string>{"pause"});
    ASSERT_EQ(platform::VisibleAlertTitles(), std::vector<std::string>{""});
    platform::QueueAlertAnswer(0);
    ASSERT_TRUE(PumpUntil([] { return !IsDeviceLimitAlertShowing(); }));
    // Unlike the gift alert, this one is not followed by a resume: the game stays paused when
    // customer care opens.
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"pause", "customercare"}));
    EXPECT_TRUE(platform::VisibleAlertTitles().empty());
}

// With the first argument true the gift is flagged at once, with neither an alert nor a pause.
// With false the alert comes first, and the flag waits for the button. The host then hears of the
// gift before the game resumes.
TEST_F(NativeAlertsTest, TheGiftAlertPausesUntilItsButtonRaisesTheFlag) {
    ShowReceiveGiftAlert(true, false);
    EXPECT_TRUE(GetLaunchTracking().pendingGift);
    EXPECT_FALSE(IsGiftAlertShowing());
    EXPECT_TRUE(platform::VisibleAlertTitles().empty());
    EXPECT_EQ(host_.calls, std::vector<std::string>{"giftpending"});

    ResetLaunchTracking();
    host_.calls.clear();
    ShowReceiveGiftAlert(false, false);
    EXPECT_TRUE(IsGiftAlertShowing());
    EXPECT_TRUE(host_.paused);
    EXPECT_FALSE(GetLaunchTracking().pendingGift);
    platform::QueueAlertAnswer(0);
    ASSERT_TRUE(PumpUntil([] { return !IsGiftAlertShowing(); }));
    EXPECT_TRUE(GetLaunchTracking().pendingGift);
    EXPECT_FALSE(host_.paused);
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"pause", "giftpending", "resume"}));
}

TEST_F(NativeAlertsTest, TheUnpackNoticeShowsOnceAndOnlyOnTheFourS) {
    UseDevice("iPhone3,1");
    ShowFirstLoadUnpackMessage(true);
    EXPECT_FALSE(native_alerts::IsUnpackAlertShowing());
    // A device that does not get the notice must not leave the marker either, since the marker is
    // what suppresses later notices.
    EXPECT_FALSE(std::filesystem::exists(root_ + "/firstload.tag"));

    UseDevice("iPhone4,1");
    host_.language = 2;
    ShowFirstLoadUnpackMessage(true);
    EXPECT_TRUE(native_alerts::IsUnpackAlertShowing());
    // The marker is written when the notice appears, not when it is closed, so an unpacking that
    // is cut short still counts as shown.
    EXPECT_TRUE(std::filesystem::exists(root_ + "/firstload.tag"));
    EXPECT_EQ(platform::ActivityIndicatorsShown(), 1u);
    // Nobody can press a notice without buttons, not even the automatic answer.
    platform::SetSetting("alert.autoAnswer", "0");
    platform::QueueAlertAnswer(0);
    Drain();
    EXPECT_TRUE(native_alerts::IsUnpackAlertShowing());
    // The same function called with false takes down both the notice and the activity indicator
    // that came with it.
    ShowFirstLoadUnpackMessage(false);
    EXPECT_FALSE(native_alerts::IsUnpackAlertShowing());
    EXPECT_EQ(platform::ActivityIndicatorsShown(), 0u);

    // The second launch finds the marker.
    ShowFirstLoadUnpackMessage(true);
    EXPECT_FALSE(native_alerts::IsUnpackAlertShowing());
    EXPECT_EQ(platform::ActivityIndicatorsShown(), 0u);
}

// Indexes -1 and 15 give the same text as index 0, so a language without its own translation still
// gets a readable notice.
TEST_F(NativeAlertsTest, TheUnpackNoticeSpeaksTheDeviceLanguage) {
    const std::pair<int32_t, const char*> rows[] = {
        {-1, "Decompressing data, please wait."},
        {0, "Decompressing data, please wait."},
        {1, "Décompression de données, patientez s'il vous plaît."},
        {6, "データを解凍しています。お待ちください。"},
        {11, "คลายข้อมูลกรุณารอสักครู่"},
        {14, "解壓縮數據，請稍候。"},
        {15, "Decompressing data, please wait."},
    };
    for (const auto& [index, message] : rows) {
        EXPECT_STREQ(native_alerts::FirstLoadMessage(index), message) << index;
    }
}

// Hiding with nothing shown is harmless and does not push the count below zero. Showing twice
// still gives one indicator, and one hide removes it: calls are not counted, so nested users
// cannot rely on matching pairs.
TEST_F(NativeAlertsTest, OneIndicatorIsShared) {
    ShowLoadingIndicator(false);
    EXPECT_EQ(platform::ActivityIndicatorsShown(), 0u);
    ShowLoadingIndicator(true);
    ShowLoadingIndicator(true);
    EXPECT_EQ(platform::ActivityIndicatorsShown(), 1u);
    ShowLoadingIndicator(false);
    EXPECT_EQ(platform::ActivityIndicatorsShown(), 0u);
}

}  // namespace
