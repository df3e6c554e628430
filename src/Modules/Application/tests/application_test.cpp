// The game's application object driven directly, over a scripted shell.
#include "application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "app_fixture.h"
#include "capturing_logger.h"
#include "kqf/console.h"
#include "kqf/event.h"
#include "platform/local_notification.h"
#include "vertix/logger.h"
#include "vertix/timer.h"

namespace {

// The game's application object with an API the null driver answers (the
// scripted shell makes no context, so the platform info keeps the flags, and
// no API bit at all gives the null driver).
class TestApplication final : public CApplication {
public:
    TestApplication() = default;

    int32_t engineStarts = 0;
    bool deviceAtStart = false;

protected:
    void AdjustCreationSettings(kqf::CreationSettings* settings) override {
        settings->graphicsApi = 0;
    }
    void OnEngineStarted() override {
        ++engineStarts;
        deviceAtStart = GetDevice() != nullptr;
    }
};

class ApplicationTest : public kqf::testing::AppTest {
protected:
    void TearDown() override {
        if (CApplication* app = CApplication::PeekInstance()) {
            app->Destroy();
        }
        kqf::SetAppFactory(nullptr);
        AppTest::TearDown();
    }

    static void SendSystem(CApplication& app, int32_t code) {
        kqf::SystemEvent event{};
        event.type = kqf::AET_SYSTEM;
        event.code = code;
        EXPECT_FALSE(app.OnEvent(event));
    }
};

TEST_F(ApplicationTest, TheFactoryAnswersOneObjectUntilItIsDestroyed) {
    CApplication::RegisterFactory();
    kqf::App* first = kqf::CreateApp();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(kqf::CreateApp(), first);
    EXPECT_EQ(CApplication::PeekInstance(), first);
    EXPECT_EQ(kqf::App::GetInstance(), first);
    first->Destroy();
    EXPECT_EQ(CApplication::PeekInstance(), nullptr);
}

TEST_F(ApplicationTest, InitFillsTheGameSettingsAndSwitchesTheConsoleOn) {
    kqf::Console::SetEnabled(false);
    std::signal(SIGPIPE, SIG_DFL);
    CApplication* app = CApplication::GetInstance();
    ASSERT_TRUE(app->Initialize());

    const kqf::CreationSettings& s = *app->GetCreationSettings();
    EXPECT_EQ(s.x, 50);
    EXPECT_EQ(s.y, 50);
    EXPECT_FALSE(s.flag5);
    EXPECT_TRUE(s.stencil);
    EXPECT_EQ(s.colorBits, 24);
    EXPECT_EQ(s.depthBits, 24);
    EXPECT_EQ(s.initialOrientation, 4);
    EXPECT_EQ(s.supportedOrientations, 12);
    EXPECT_TRUE(s.flag24);
    EXPECT_EQ(s.sharedContexts, 1);
    EXPECT_EQ(s.graphicsApi, 32);
    EXPECT_EQ(app->GetSupportedOrientations(), 12);
    EXPECT_EQ(app->GetOrientation(), 4);
    EXPECT_EQ(shell_.initViews, 1);
    EXPECT_TRUE(app->IsRunning());
    EXPECT_TRUE(kqf::Console::IsEnabled());

    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    EXPECT_EQ(app->GetFrameTimeLimit(), -1);
}

TEST_F(ApplicationTest, FramesDoNothingWhileNotRunning) {
    auto* app = new TestApplication();
    app->Update();
    EXPECT_FALSE(app->IsStarted());
    EXPECT_EQ(app->GetDevice(), nullptr);
    EXPECT_EQ(app->engineStarts, 0);
}

TEST_F(ApplicationTest, TheFirstFrameCreatesTheDeviceOnceAndLaterFramesStepIt) {
    auto* app = new TestApplication();
    ASSERT_TRUE(app->Initialize());
    app->Update();
    ASSERT_TRUE(app->IsStarted());
    EXPECT_EQ(app->engineStarts, 1);
    EXPECT_TRUE(app->deviceAtStart);
    vertix::CKqfDevice* device = app->GetDevice();
    ASSERT_NE(device, nullptr);

    const uint32_t framesBefore = vertix::CTimer::getFrameCount();
    app->Update();
    app->Update();
    EXPECT_EQ(app->GetDevice(), device);
    EXPECT_EQ(app->engineStarts, 1);
    EXPECT_EQ(vertix::CTimer::getFrameCount(), framesBefore + 2);
}

// The engine's own messages reach the framework's console while the device
// lives, each line with its level; a logger installed by someone else stays.
TEST_F(ApplicationTest, EngineMessagesReachTheConsoleWhileTheDeviceLives) {
    auto* app = new TestApplication();
    ASSERT_TRUE(app->Initialize());
    FILE* previous = kqf::Console::SetOutputStream(stdout);
    ::testing::internal::CaptureStdout();
    // The logger is in place whether or not the device finds a driver.
    app->Update();
    ASSERT_NE(vertix::getLogger(), nullptr);
    vertix::logf(vertix::ELL_ERROR, "Zip archive %s has no end record", "demo.zip");
    vertix::logWithHint("file checksum does not match.", "hello.txt", vertix::ELL_ERROR);
    vertix::getLogger()->log(L"caf\u00e9 \U0001F600", vertix::ELL_WARNING);
    vertix::log("hidden below the level", vertix::ELL_DEBUG);
    const std::string out = ::testing::internal::GetCapturedStdout();
    kqf::Console::SetOutputStream(previous);
    EXPECT_NE(out.find("[vertix] Vertix Engine version "), std::string::npos) << out;
    EXPECT_NE(out.find("[vertix] error: Zip archive demo.zip has no end record\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[vertix] error: file checksum does not match.: hello.txt\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[vertix] warning: caf\xc3\xa9 \xf0\x9f\x98\x80\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("hidden below the level"), std::string::npos) << out;
    app->Destroy();
    EXPECT_EQ(vertix::getLogger(), nullptr);

    vertix::test::ScopedCapture capture;
    vertix::ILogger* own = vertix::getLogger();
    auto* second = new TestApplication();
    ASSERT_TRUE(second->Initialize());
    second->Update();
    EXPECT_EQ(vertix::getLogger(), own);
    second->Destroy();
    EXPECT_EQ(vertix::getLogger(), own);
}

TEST_F(ApplicationTest, TheLimiterHoldsAFrameToTheLimit) {
    auto* app = new TestApplication();
    ASSERT_TRUE(app->Initialize());
    app->Update();
    app->SetFrameTimeLimit(30);
    const auto start = std::chrono::steady_clock::now();
    app->Update();
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_GE(app->GetRealDelta(), 30);
    EXPECT_LE(app->GetRealDelta(), CApplication::kMaxFrameDeltaMs);
    EXPECT_GE(spent, std::chrono::milliseconds(25));
}

TEST_F(ApplicationTest, DeltasAreClampedAfterAStallAndAfterTimeGoesBack) {
    auto* app = new TestApplication();
    ASSERT_TRUE(app->Initialize());
    app->Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    app->Update();
    EXPECT_EQ(app->GetRealDelta(), CApplication::kMaxFrameDeltaMs);
    EXPECT_EQ(app->GetGameDelta(), CApplication::kMaxFrameDeltaMs);

    app->Update();
    EXPECT_LT(app->GetGameDelta(), CApplication::kMaxFrameDeltaMs);

    // A virtual clock set back is not a negative step: it counts as the
    // largest one.
    vertix::CTimer::setTime(1000000);
    app->Update();
    app->Update();
    EXPECT_LT(app->GetGameDelta(), CApplication::kMaxFrameDeltaMs);
    vertix::CTimer::setTime(10);
    app->Update();
    EXPECT_EQ(app->GetGameDelta(), CApplication::kMaxFrameDeltaMs);
}

TEST_F(ApplicationTest, LifecycleEventsAreHandledButNeverConsumed) {
    CApplication* app = CApplication::GetInstance();
    platform::ResetNotificationServices();
    platform::LocalNotification reminder;
    reminder.alertBody = "come back";
    platform::ScheduleLocalNotification(reminder);

    // Going to the background keeps what is scheduled (the game's own
    // reminders need its texts); coming back cancels every reminder.
    SendSystem(*app, kqf::kSystemEnteredBackground);
    EXPECT_EQ(platform::ScheduledLocalNotifications().size(), 1u);
    SendSystem(*app, kqf::kSystemWillEnterForeground);
    EXPECT_TRUE(platform::ScheduledLocalNotifications().empty());

    for (int32_t code : {0, 1, 2, 6, 7, -1}) {
        SendSystem(*app, code);
    }
    EXPECT_FALSE(app->WillTerminate());
    SendSystem(*app, kqf::kSystemWillTerminate);
    EXPECT_TRUE(app->WillTerminate());

    // Other event types are not the application's.
    kqf::OrientationEvent turned{};
    turned.type = kqf::AET_ORIENTATION;
    EXPECT_FALSE(app->OnEvent(turned));
}

}  // namespace
