// The application shell: the four frame drivers, lifecycle changes as system
// events and their effect on the frames, modal alerts, the functional-test
// report path, and the shell's screen, keyboard and rotation answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "kqf/console.h"
#include "kqf/device.h"
#include "kqf/gl_view.h"
#include "kqf/input/keyboard.h"
#include "kqf/rendering_framework.h"
#include "platform/alert.h"
#include "platform/device.h"
#include "platform/gl_context.h"
#include "platform/reachability.h"
#include "platform/screen.h"
#include "sandbox_fixture.h"
#include "shell_fixture.h"

namespace kqf::testing {
namespace {

using platform::Application;

// --- Update modes -----------------------------------------------------------

class UpdateModeTest : public ShellTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(UpdateModeTest, DrivesFramesOnTheExpectedThread) {
    const int32_t mode = GetParam();
    Launch(mode);
    // The frames of the run-loop pump run inside one turn of the loop; the
    // frame limit ends that turn.
    Application::Shared().SetFrameLimit(30);
    ASSERT_TRUE(RunUntil([&] { return Frames() >= 30; }));
    ASSERT_NE(app_, nullptr);
    EXPECT_EQ(factoryCalls_, 1);
    EXPECT_EQ(delegate_->GetUpdateMode(), mode);
    EXPECT_TRUE(delegate_->IsAnimating());
    const bool onMainThread = app_->frameThread.load() == std::this_thread::get_id();
    EXPECT_EQ(onMainThread, mode != kUpdateThread);
    EXPECT_GE(Application::Shared().FrameCount(), 30u);

    delegate_->StopAnimation();
    EXPECT_FALSE(delegate_->IsAnimating());
    const int64_t stopped = Frames();
    RunFor(0.05);
    EXPECT_EQ(Frames(), stopped);
    if (mode == kUpdateThread) {
        // Stopping the update thread clears the App's running flag.
        EXPECT_FALSE(app_->IsRunning());
    }
}

// After termination no frame runs: the delegate's owner destroys it next.
TEST_P(UpdateModeTest, TerminationStopsTheFrames) {
    Launch(GetParam());
    // The run-loop pump makes its frames inside one turn of the loop until the limit.
    Application::Shared().SetFrameLimit(3);
    ASSERT_TRUE(RunUntil([&] { return Frames() >= 3; }));
    Application::Shared().Terminate();
    EXPECT_FALSE(delegate_->IsAnimating());
    const int64_t stopped = Frames();
    RunFor(0.05);
    EXPECT_EQ(Frames(), stopped);
    const std::vector<int32_t> codes = app_->SystemCodes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), kSystemWillTerminate);
}

// The engine's context worker borrows a spare context of the shell until the
// App ends it: the shell must end its App before it frees the contexts.
TEST_P(UpdateModeTest, TheShellEndsItsAppWhileTheContextsExist) {
    Launch(GetParam());
    Application::Shared().SetFrameLimit(5);
    ASSERT_TRUE(RunUntil([&] { return Frames() >= 5; }));
    ASSERT_NE(app_, nullptr);
    struct Seen {
        bool destroyed = false;
        bool shellAlive = false;
        bool borrowed = false;
    };
    auto seen = std::make_shared<Seen>();
    app_->onDestroy = [seen](ShellTestApp& app) {
        seen->destroyed = true;
        AppDelegate* shell = AppDelegate::GetShared();
        seen->shellAlive = shell != nullptr && shell->GetRenderingFramework() != nullptr &&
                           shell->GetMainContext() != nullptr;
        std::thread worker([&app, seen] {
            seen->borrowed = app.AcquireSharedContext();
            if (seen->borrowed) {
                app.ReleaseSharedContext();
            }
        });
        worker.join();
    };
    Application::Shared().Terminate();
    delegate_.reset();
    EXPECT_TRUE(seen->destroyed);
    EXPECT_TRUE(seen->shellAlive);
    EXPECT_TRUE(seen->borrowed);
    EXPECT_EQ(app_, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, UpdateModeTest,
                         ::testing::Values(kUpdateDisplayLink, kUpdateTimer, kUpdateThread,
                                           kUpdateEventPump));

TEST_F(ShellTest, UnknownUpdateModeStartsNoDriver) {
    Launch(7);
    ASSERT_TRUE(RunUntil([&] { return app_ != nullptr; }));
    RunFor(0.05);
    EXPECT_FALSE(delegate_->IsAnimating());
    EXPECT_EQ(Frames(), 0);
}

TEST_F(ShellTest, UpdateThreadFramesHoldTheMainContext) {
    struct Seen {
        std::atomic<platform::GLContext*> context{nullptr};
        std::atomic<bool> captured{false};
    };
    auto seen = std::make_shared<Seen>();
    onFrame_ = [seen] {
        if (!seen->captured.load()) {
            seen->context.store(platform::GLContext::Current());
            seen->captured.store(true);
        }
    };
    Launch(kUpdateThread);
    ASSERT_TRUE(RunUntil([&] { return seen->captured.load(); }));
    delegate_->StopAnimation();
    EXPECT_NE(seen->context.load(), nullptr);
    EXPECT_EQ(seen->context.load(), delegate_->GetMainContext());
    // Once the thread is gone the main thread can take the context again.
    EXPECT_TRUE(platform::GLContext::SetCurrent(delegate_->GetMainContext()));
    platform::GLContext::SetCurrent(nullptr);
}

// --- Lifecycle ----------------------------------------------------------------

class LifecycleTest : public ShellTest, public ::testing::WithParamInterface<int32_t> {
protected:
    // Launches the shell in the mode and sends it to the background from its
    // third frame: the run-loop pump keeps the main loop inside its frames
    // while in the foreground, so the change is asked for from a frame.
    void LaunchAndLeave() {
        auto sent = std::make_shared<std::atomic<bool>>(false);
        onFrame_ = [this, sent] {
            if (app_->frames.load() >= 3 && !sent->exchange(true)) {
                Application::Shared().SendToBackground();
            }
        };
        Launch(GetParam());
        ASSERT_TRUE(
            RunUntil([&] { return app_ != nullptr && app_->SystemCodes().size() >= 3; }));
    }
};

// In the background no frame runs in any mode (a phone's GPU may not be
// used there, and the battery pays for every wake-up): the display link and
// the timers stop, the update thread sleeps between frames. The foreground
// brings the frames back.
TEST_P(LifecycleTest, TheBackgroundRunsNoFrame) {
    LaunchAndLeave();
    std::vector<int32_t> codes = app_->SystemCodes();
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[0], kSystemBecameActive);
    EXPECT_EQ(codes[1], kSystemWillResignActive);
    EXPECT_EQ(codes[2], kSystemEnteredBackground);
    EXPECT_FALSE(delegate_->IsForeground());
    EXPECT_GE(Frames(), 3);

    // The frame that sent the application away is the last.
    const int64_t before = Frames();
    RunFor(0.15);
    EXPECT_EQ(Frames(), before);

    // Back in front; the frame limit ends the pump's frames after a while.
    Application::Shared().SetFrameLimit(Application::Shared().FrameCount() + 60);
    Application::Shared().BringToForeground();
    ASSERT_TRUE(RunUntil([&] { return app_->SystemCodes().size() >= 5; }));
    codes = app_->SystemCodes();
    EXPECT_EQ(codes[3], kSystemWillEnterForeground);
    EXPECT_EQ(codes[4], kSystemBecameActive);
    EXPECT_TRUE(delegate_->IsForeground());
    EXPECT_TRUE(RunUntil([&] { return Frames() > before + 3; }));
    // A second activation does not make a second App.
    EXPECT_EQ(factoryCalls_, 1);
    delegate_->StopAnimation();
}

// What the system says while the game is in the background still reaches
// it without a frame (in mode 3 the sleeping update thread delivers it),
// and the system may end the game there: its frames' thread ends with it.
TEST_P(LifecycleTest, TheBackgroundHearsTheSystemAndEnds) {
    LaunchAndLeave();
    const int64_t before = Frames();
    Application::Shared().Inject(Application::Event::kMemoryWarning);
    ASSERT_TRUE(RunUntil([&] { return app_->SystemCodes().size() >= 4; }));
    EXPECT_EQ(app_->SystemCodes()[3], kSystemMemoryWarning);
    EXPECT_EQ(Frames(), before);

    Application::Shared().Terminate();
    EXPECT_FALSE(delegate_->IsAnimating());
    EXPECT_EQ(Frames(), before);
    const std::vector<int32_t> codes = app_->SystemCodes();
    EXPECT_EQ(codes.back(), kSystemWillTerminate);
    if (GetParam() == kUpdateThread) {
        EXPECT_FALSE(app_->IsRunning());
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, LifecycleTest,
                         ::testing::Values(kUpdateDisplayLink, kUpdateTimer, kUpdateThread,
                                           kUpdateEventPump));

TEST_F(ShellTest, TerminationAndMemoryWarningsBecomeSystemEvents) {
    Launch(kUpdateTimer);
    ASSERT_TRUE(RunUntil([&] { return app_ != nullptr && !app_->systemCodes.empty(); }));
    Application::Shared().Inject(Application::Event::kMemoryWarning);
    Drain();
    PropertyResult level =
        host_->GetPropertyMap().GetProperty("session.memoryWarningLevel", kPropertyInt32);
    ASSERT_EQ(level.status, PropertyResult::kFound);
    EXPECT_EQ(level.property.value.i32, 1);
    // A higher level set elsewhere stays.
    const int32_t three = 3;
    host_->GetPropertyMap().SetInt32("session.memoryWarningLevel", &three, 5);
    Application::Shared().Inject(Application::Event::kMemoryWarning);
    Drain();
    level = host_->GetPropertyMap().GetProperty("session.memoryWarningLevel", kPropertyInt32);
    EXPECT_EQ(level.property.value.i32, 3);

    Application::Shared().Terminate();
    ASSERT_GE(app_->systemCodes.size(), 4u);
    EXPECT_EQ(app_->systemCodes[1], kSystemMemoryWarning);
    EXPECT_EQ(app_->systemCodes.back(), kSystemWillTerminate);
    EXPECT_FALSE(delegate_->IsForeground());
}

// --- Modal alerts ---------------------------------------------------------------

TEST_F(ShellTest, NoFramesWhileAModalAlertIsShown) {
    platform::SetSetting("alert.autoAnswer", "-1");
    Launch(kUpdateTimer);
    ASSERT_TRUE(RunUntil([&] { return Frames() >= 5; }));

    int64_t atShow = -1;
    int64_t atAnswer = -1;
    int32_t answer = -1;
    bool modalSeen = false;
    platform::RunLoop::Main().AddTimer(0.15, false, [&] {
        modalSeen = AppDelegate::IsShowingModal();
        atAnswer = Frames();
        platform::QueueAlertAnswer(1);
    });
    platform::RunLoop::Main().Perform([&] {
        atShow = Frames();
        // Turns the main loop (and the frame timer) until answered.
        answer = MyAlert::showModal("Title", "Message", "Cancel", std::vector<std::string>{"OK"});
    });
    ASSERT_TRUE(RunUntil([&] { return answer != -1; }));
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(modalSeen);
    EXPECT_EQ(atAnswer, atShow);
    EXPECT_FALSE(AppDelegate::IsShowingModal());
    EXPECT_TRUE(RunUntil([&] { return Frames() > atShow + 3; }));
}

// --- Functional tests -----------------------------------------------------------

TEST_F(ShellTest, FunctionalTestMacroWritesItsReports) {
    {
        std::ofstream macro(platform::BundlePath() + "/boot.macro");
        macro << "wait 99 2\nreport 95 shell_boot\nend 91\n";
    }
    SetArguments({"veld2", "-FUNCTIONALtest", "-startDataMacro", "boot.macro"});
    ::testing::internal::CaptureStdout();
    Launch(kUpdateTimer);
    const bool played = RunUntil([&] {
        return app_ != nullptr && Frames() > 6 && app_->GetImpl()->GetMacroPlayer() == nullptr;
    });
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const bool functional = IsFunctionalTest();
    SetFunctionalTest(false);
    ASSERT_TRUE(played);
    EXPECT_TRUE(functional);
    const size_t report = out.find("#ios_device_testing {");
    ASSERT_NE(report, std::string::npos) << out;
    EXPECT_NE(out.find("shell_boot", report), std::string::npos);
    EXPECT_NE(out.find("}\n\n", report), std::string::npos);
    const size_t terminate = out.find("#ios_device_testing_terminate \n\n");
    ASSERT_NE(terminate, std::string::npos) << out;
    EXPECT_GT(terminate, report);
}

TEST_F(ShellTest, WithoutTheOptionTheMacroWritesNoReport) {
    {
        std::ofstream macro(platform::BundlePath() + "/boot.macro");
        macro << "report 95 shell_boot\nend 91\n";
    }
    SetArguments({"veld2", "-startDataMacro", "boot.macro"});
    ::testing::internal::CaptureStdout();
    Launch(kUpdateTimer);
    const bool played = RunUntil([&] {
        return app_ != nullptr && Frames() > 3 && app_->GetImpl()->GetMacroPlayer() == nullptr;
    });
    std::fflush(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(played);
    EXPECT_EQ(out.find("#ios_device_testing"), std::string::npos) << out;
}

// --- Screens as the App sees them ----------------------------------------------------

TEST_F(ShellTest, ScreenQueriesWithoutASecondScreen) {
    Launch(kUpdateTimer);
    ASSERT_TRUE(RunUntil([&] { return app_ != nullptr; }));
    EXPECT_EQ(delegate_->GetDisplayStatus(0), 2);
    EXPECT_EQ(delegate_->GetDisplayStatus(1), 0);
    EXPECT_FALSE(delegate_->Prepare(1));
    EXPECT_FALSE(delegate_->Prepare(2));
    EXPECT_TRUE(delegate_->Prepare(0));
    EXPECT_EQ(delegate_->GetFrameBufferAtScreenIndex(1), kNoFramebuffer);
    EXPECT_NE(delegate_->GetFrameBufferAtScreenIndex(0), kNoFramebuffer);
    EXPECT_NE(delegate_->GetFrameBufferAtScreenIndex(0), 0u);
    EXPECT_FALSE(delegate_->ConnectDisplay(1));
    EXPECT_FALSE(delegate_->DisconnectDisplay(1));
    int32_t width = -1;
    int32_t height = -1;
    delegate_->GetWindowSizeAtScreenIndex(1, &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // The settings get the portrait size in pixels whatever the interface.
    const CreationSettings* settings = app_->GetCreationSettings();
    EXPECT_EQ(settings->width, 640);
    EXPECT_EQ(settings->height, 1136);
    EXPECT_EQ(settings->contentScale, 2.0f);
    EXPECT_EQ(app_->GetPlatformInfo()->api, 2);
    EXPECT_EQ(app_->GetPlatformInfo()->GetSpareContextCount(), 1);
    EXPECT_TRUE(delegate_->WithViewController());

    // A frame interval below 1 changes nothing; a valid one restarts the driver.
    delegate_->SetAnimationFrameInterval(0);
    delegate_->SetAnimationFrameInterval(-3);
    EXPECT_TRUE(delegate_->IsAnimating());
    delegate_->SetAnimationFrameInterval(2);
    EXPECT_TRUE(delegate_->IsAnimating());
}

// Accepts a second screen's request, choosing what the test says.
class DisplayReceiver : public EventReceiver {
public:
    bool OnEvent(CoreEvent& event) override {
        if (event.type != AET_DISPLAY) {
            return false;
        }
        DisplayEvent& display = static_cast<DisplayEvent&>(event);
        actions.push_back(display.action);
        if (display.action == kDisplayConnectRequest) {
            offered = display.modeCount;
            proposed = display.selectedMode;
            if (choose >= 0) {
                display.selectedMode = static_cast<uint8_t>(choose);
            }
            return accept;
        }
        if (display.action == kDisplayConnected) {
            connectedWidth = display.modes[0].width;
        }
        return false;
    }
    bool accept = true;
    int32_t choose = -1;
    int32_t offered = -1;
    int32_t proposed = -1;
    int32_t connectedWidth = -1;
    std::vector<int32_t> actions;
};

TEST_F(ShellTest, SecondScreenIsOfferedAndUsedWhenAccepted) {
    Launch(kUpdateTimer);
    ASSERT_TRUE(RunUntil([&] { return app_ != nullptr; }));
    DisplayReceiver receiver;
    host_->GetEventManager().AddEventReceiver(&receiver, 10);

    // A refused screen is not used.
    receiver.accept = false;
    platform::Screen* external = platform::Screen::AttachExternal(
        {{1920.0f, 1080.0f}, {1280.0f, 720.0f}, {1280.0f, 720.0f}, {1600.0f, 900.0f}});
    Drain();
    EXPECT_EQ(receiver.offered, 4);
    EXPECT_EQ(receiver.proposed, 1);  // the smallest, the first of equal ones
    EXPECT_EQ(delegate_->GetSecondWindow(), nullptr);
    EXPECT_EQ(delegate_->GetDisplayStatus(1), 1);

    // Accepted with a chosen mode: the window comes, the game hears of it.
    receiver.accept = true;
    receiver.choose = 3;
    EXPECT_TRUE(delegate_->ConnectDisplay(1));
    Drain();
    ASSERT_NE(delegate_->GetSecondWindow(), nullptr);
    EXPECT_EQ(delegate_->GetDisplayStatus(1), 2);
    EXPECT_EQ(external->CurrentModeIndex(), 3u);
    EXPECT_EQ(external->OverscanCompensation(), 2);
    EXPECT_NE(delegate_->GetFrameBufferAtScreenIndex(1), kNoFramebuffer);
    EXPECT_TRUE(delegate_->Prepare(1));
    host_->GetEventManager().DispatchEvents();
    EXPECT_EQ(receiver.connectedWidth, 1600);

    // Resigning disconnects it.
    EXPECT_TRUE(delegate_->DisconnectDisplay(1));
    Drain();
    EXPECT_EQ(delegate_->GetSecondWindow(), nullptr);
    host_->GetEventManager().DispatchEvents();
    EXPECT_EQ(receiver.actions.back(), kDisplayDisconnected);
    platform::Screen::DetachExternal();
    Drain();
    host_->GetEventManager().RemoveEventReceiver(&receiver);
}

// --- Keyboard ---------------------------------------------------------------------

class KeyReceiver : public EventReceiver {
public:
    bool OnEvent(CoreEvent& event) override {
        if (event.type == IET_KEY_PRESSED) {
            const KeyEvent& key = static_cast<KeyEvent&>(event);
            keys.push_back({key.character, key.keyCode});
        }
        return false;
    }
    std::vector<std::pair<int32_t, int32_t>> keys;
};

TEST_F(ShellTest, KeyboardFieldIsRetypedAfterErases) {
    Launch(kUpdateTimer);
    ASSERT_TRUE(RunUntil([&] { return app_ != nullptr; }));
    delegate_->StopAnimation();  // the test steps the framework itself
    platform::TextField* field = delegate_->GetTextField();
    ASSERT_NE(field, nullptr);

    delegate_->UpdateKeyboard(true, L"xy", 7, 2);
    EXPECT_TRUE(field->UserInteractionEnabled());
    EXPECT_EQ(field->Text(), u"xy");
    EXPECT_EQ(field->GetKeyboardType(), platform::KeyboardType::kNumberPad);
    // The same id while shown keeps what the user typed; another id resets it.
    field->SetText(u"typed");
    delegate_->UpdateKeyboard(true, L"xy", 7, 2);
    EXPECT_EQ(field->Text(), u"typed");
    delegate_->UpdateKeyboard(true, L"zz", 8, 1);
    EXPECT_EQ(field->Text(), u"zz");
    EXPECT_EQ(field->GetKeyboardType(), platform::KeyboardType::kURL);

    KeyReceiver receiver;
    host_->GetEventManager().AddEventReceiver(&receiver, 10);
    delegate_->SetKeyboardText("game");
    field->SetText(u"ab");
    delegate_->KeyPressed(field);
    host_->GetEventManager().DispatchEvents();
    ASSERT_EQ(receiver.keys.size(), 9u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(receiver.keys[i], std::make_pair(0, 54)) << i;
    }
    Keyboard* keyboard = host_->GetPlatform().GetKeyboard();
    EXPECT_EQ(receiver.keys[7], std::make_pair(int32_t{'a'}, keyboard->GetKeyCode(u'a')));
    EXPECT_EQ(receiver.keys[8], std::make_pair(int32_t{'b'}, keyboard->GetKeyCode(u'b')));
    // Each posted key takes one character off the game's text.
    EXPECT_EQ(delegate_->GetKeyboardText(), "");

    receiver.keys.clear();
    EXPECT_FALSE(delegate_->ShouldReturn(*field));
    host_->GetEventManager().DispatchEvents();
    ASSERT_EQ(receiver.keys.size(), 1u);
    EXPECT_EQ(receiver.keys[0], std::make_pair(0, 55));

    delegate_->UpdateKeyboard(false, L"", 0, 0);
    EXPECT_FALSE(field->UserInteractionEnabled());
    host_->GetEventManager().RemoveEventReceiver(&receiver);
}

// --- Rotation -----------------------------------------------------------------------

struct RotationCase {
    const char* bundleOrientations;  // null: the default list (both landscapes)
    int32_t deviceOrientation;
    int32_t expectedIndex;  // -2: no event
};

class RotationTest : public ShellTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(RotationTest, SendsOrientationEventsForAllowedOrientations) {
    const RotationCase c = GetParam();
    if (c.bundleOrientations != nullptr) {
        platform::SetSetting("info.UISupportedInterfaceOrientations", c.bundleOrientations);
    }
    Launch(kUpdateTimer);
    ASSERT_TRUE(RunUntil([&] { return app_ != nullptr; }));
    // Every orientation passes the App's own check in this test.
    app_->SetSupportedOrientations(15);
    // From a known state: the device reports a change only when it turns.
    platform::Device::InjectOrientation(platform::kDeviceOrientationUnknown);
    Drain();
    app_->orientations.clear();
    platform::Device::InjectOrientation(c.deviceOrientation);
    Drain();
    if (c.expectedIndex == -2) {
        EXPECT_TRUE(app_->orientations.empty());
    } else {
        ASSERT_EQ(app_->orientations.size(), 1u);
        EXPECT_EQ(app_->orientations[0], c.expectedIndex);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orientations, RotationTest,
    ::testing::Values(RotationCase{nullptr, platform::kDeviceOrientationFaceUp, 4},
                      RotationCase{nullptr, platform::kDeviceOrientationPortrait, -2},
                      RotationCase{nullptr, platform::kDeviceOrientationLandscapeLeft, 2},
                      RotationCase{nullptr, platform::kDeviceOrientationLandscapeRight, 3},
                      // The settings still allow only the two landscapes.
                      RotationCase{"", platform::kDeviceOrientationPortrait, -2},
                      RotationCase{"", platform::kDeviceOrientationLandscapeRight, 3},
                      RotationCase{"UIInterfaceOrientationLandscapeRight",
                                   platform::kDeviceOrientationLandscapeRight, -2}));

}  // namespace
}  // namespace kqf::testing

namespace kqf::testing {
namespace {

// --- Wi-Fi ------------------------------------------------------------------------------

TEST_F(ShellTest, WifiChangesAreCountedAndLogged) {
    platform::NetworkState network;
    network.ssid = "";
    platform::SetNetwork(network);
    Launch(kUpdateTimer);
    ASSERT_TRUE(RunUntil([&] { return app_ != nullptr; }));
    ConsoleCapture console;
    auto changes = [&] {
        const PropertyResult r =
            host_->GetPropertyMap().GetProperty("session.wifiChanges", kPropertyInt32);
        return r.status == PropertyResult::kFound ? r.property.value.i32 : 0;
    };
    auto report = [&] {
        platform::NotificationCenter::Default().Post(platform::kReachabilityChanged,
                                                     delegate_->GetWifiReachability());
    };

    network.ssid = "home";
    platform::SetNetwork(network);
    report();
    EXPECT_EQ(changes(), 1);
    EXPECT_EQ(delegate_->GetLastSSID(), "home");
    // The same network again is no change; nor is another watcher's news.
    report();
    platform::NotificationCenter::Default().Post(platform::kReachabilityChanged, nullptr);
    EXPECT_EQ(changes(), 1);

    network.ssid = "office";
    platform::SetNetwork(network);
    report();
    network.ssid = "";
    platform::SetNetwork(network);
    report();
    EXPECT_EQ(changes(), 3);
    const std::string text = console.Text();
    EXPECT_NE(text.find("[net] connected to wifi home"), std::string::npos) << text;
    EXPECT_NE(text.find("[net] wifi changed ssid from home to office"), std::string::npos);
    EXPECT_NE(text.find("[net] wifi lost (was office)"), std::string::npos);
    Drain();
    platform::ResetNetwork();
}

}  // namespace
}  // namespace kqf::testing
