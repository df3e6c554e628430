// The game's delegates launched on the platform's application loop with the
// framework's real shell.
#include "GameDelegate/GameDelegate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "kqf/app_impl.h"
#include "platform/alert.h"
#include "platform/local_notification.h"
#include "platform/screen.h"
#include "platform/settings.h"
#include "platform/view.h"
#include "shell_fixture.h"

namespace {

// Drives the game's real delegate through the shared application object. LaunchGame stores the
// delegate in delegate_, launches it and pumps the loop until a frame exists; after that a test
// reaches the App through app_ and the delegate through Game(). Tests that need no running shell
// skip that call and build what they need themselves. Reminders and the animation flag live
// outside the fixture, so SetUp and TearDown reset them around each test.
class GameDelegateTest : public kqf::testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Several tests expect an exact number of scheduled reminders, so one left over from an
        // earlier test would break their counts.
        platform::ResetNotificationServices();
    }

    void TearDown() override {
        ShellTest::TearDown();
        platform::ResetNotificationServices();
        // WillRotate switches this process-wide flag off and DidRotate switches it on. A test that
        // fails between the two would leave it off for those that follow.
        platform::View::SetAnimationsEnabled(true);
    }

    // Launches the game's delegate and runs until the App made a frame.
    void LaunchGame() {
        mode_ = kqf::kUpdateTimer;
        delegate_ = std::make_unique<VELD2_GameDelegate>();
        // An ASSERT in a helper returns from the helper only, so the calling test goes on with its
        // next line even when the launch failed.
        ASSERT_TRUE(platform::Application::Shared().Launch(delegate_.get()));
        // Far more frames than a test needs, so that RunUntil and RunFor end on their condition or
        // their time and not on the limit.
        platform::Application::Shared().SetFrameLimit(1000000);
        ASSERT_TRUE(RunUntil([this] { return Frames() > 0; }));
    }

    // The downcast holds because LaunchGame puts nothing but a VELD2_GameDelegate into delegate_.
    // The result must not be kept past a reset of delegate_.
    GameDelegate* Game() const { return static_cast<GameDelegate*>(delegate_.get()); }

    // Seconds since the epoch with a fraction, the same scale as a notification's fireDate, so the
    // two can be compared directly.
    static double Now() {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
};

// The constructor alone sets both global pointers and the destructor clears them; no launch is
// involved. The inner block ends the delegate's life so that the last two checks see the work of
// the destructor.
TEST_F(GameDelegateTest, ConstructionMakesTheSharedInstanceAndTheBridge) {
    EXPECT_EQ(GameDelegate::sharedInstance(), nullptr);
    {
        VELD2_GameDelegate delegate;
        EXPECT_EQ(GameDelegate::sharedInstance(), &delegate);
        EXPECT_EQ(kqf::GetGameDelegateBridge(), &delegate);
    }
    EXPECT_EQ(GameDelegate::sharedInstance(), nullptr);
    EXPECT_EQ(kqf::GetGameDelegateBridge(), nullptr);
}

// The badge, one old reminder and both tracking flags are set before the launch. The zero, empty
// and false values checked afterwards can then only come from the launch itself.
TEST_F(GameDelegateTest, LaunchRegistersForNotificationsAndCancelsOldReminders) {
    platform::SetApplicationIconBadgeNumber(3);
    platform::ScheduleLocalNotification(platform::LocalNotification{});
    GetLaunchTracking().openedFromNotification = true;
    GetLaunchTracking().enteringForeground = true;

    LaunchGame();

    EXPECT_EQ(kqf::AppDelegate::GetShared(), delegate_.get());
    // The types form a bit mask: 7 is 1 + 2 + 4, three types at once, and the local and the remote
    // registration must both hold all three.
    EXPECT_EQ(platform::CurrentUserNotificationTypes(), 7u);
    EXPECT_EQ(platform::EnabledRemoteNotificationTypes(), 7u);
    EXPECT_EQ(platform::ApplicationIconBadgeNumber(), 0);
    EXPECT_TRUE(platform::ScheduledLocalNotifications().empty());
    EXPECT_FALSE(GetLaunchTracking().openedFromNotification);
    EXPECT_FALSE(GetLaunchTracking().enteringForeground);
}

// In pixels the portrait screen is 320 x 2 = 640 wide and 568 x 2 = 1136 high. The App gets the
// long side as its width, while the creation settings keep the unturned pair, so code that reads a
// size must know which of the two it holds.
TEST_F(GameDelegateTest, TheAppSeesTheLandscapeScreen) {
    LaunchGame();
    ASSERT_NE(app_, nullptr);
    // The default screen is 320 x 568 points at scale 2.
    EXPECT_EQ(app_->GetWidth(), 1136);
    EXPECT_EQ(app_->GetHeight(), 640);
    // The shell keeps the portrait size it reported.
    ASSERT_NE(delegate_->GetCreationSettings(), nullptr);
    EXPECT_EQ(delegate_->GetCreationSettings()->width, 640);
    EXPECT_EQ(delegate_->GetCreationSettings()->height, 1136);
}

TEST_F(GameDelegateTest, TheGamesViewControllerTurnsWithoutAnimation) {
    LaunchGame();
    platform::Window* window = delegate_->GetMainWindow();
    ASSERT_NE(window, nullptr);
    // The dynamic_cast is itself a check: it gives null unless the delegate installed the game's
    // own controller as the window's root.
    auto* controller = dynamic_cast<MyGLViewController*>(window->RootViewController());
    ASSERT_NE(controller, nullptr);
    // The framework's answers: only the two landscape sides.
    EXPECT_TRUE(controller->ShouldAutorotateToInterfaceOrientation(
        platform::kInterfaceOrientationLandscapeLeft));
    EXPECT_FALSE(controller->ShouldAutorotateToInterfaceOrientation(
        platform::kInterfaceOrientationPortrait));

    // The hooks are called by hand here so that the flag can be read between them. They work as a
    // pair: without the second call, animations would stay off for the whole process.
    controller->WillRotateToInterfaceOrientation(platform::kInterfaceOrientationLandscapeLeft, 0.3);
    EXPECT_FALSE(platform::View::AreAnimationsEnabled());
    controller->DidRotateFromInterfaceOrientation(platform::kInterfaceOrientationLandscapeRight);
    EXPECT_TRUE(platform::View::AreAnimationsEnabled());

    // Picks the landscape side that is not current, because a turn to the current side changes
    // nothing and would prove nothing.
    const int32_t other = platform::Application::Shared().StatusBarOrientation() ==
                                  platform::kInterfaceOrientationLandscapeLeft
                              ? platform::kInterfaceOrientationLandscapeRight
                              : platform::kInterfaceOrientationLandscapeLeft;
    platform::Window::AutorotateKeyWindow(other);
    EXPECT_EQ(platform::Application::Shared().StatusBarOrientation(), other);
    EXPECT_TRUE(platform::View::AreAnimationsEnabled());
}

// Records what the interface looks like on either side of a turn.
class RecordingController final : public MyGLViewController {
public:
    // The status bar is read before the interface has turned, so statusBarBefore must still hold
    // the old side while orientation already names the new one.
    void WillRotateToInterfaceOrientation(int32_t orientation, double duration) override {
        MyGLViewController::WillRotateToInterfaceOrientation(orientation, duration);
        willTo = orientation;
        statusBarBefore = platform::Application::Shared().StatusBarOrientation();
    }
    // The flag is read before the base method runs, because the base method switches animations on
    // again; in the other order animatedDuringTurn would be true after every turn.
    void DidRotateFromInterfaceOrientation(int32_t fromOrientation) override {
        animatedDuringTurn = platform::View::AreAnimationsEnabled();
        statusBarAfter = platform::Application::Shared().StatusBarOrientation();
        didFrom = fromOrientation;
        MyGLViewController::DidRotateFromInterfaceOrientation(fromOrientation);
    }

    // The starting values are ones the test does not expect: -1 for the sides and true for the
    // animation flag. A hook that is never called therefore fails the checks instead of passing by
    // chance.
    int32_t willTo = -1;
    int32_t didFrom = -1;
    int32_t statusBarBefore = -1;
    int32_t statusBarAfter = -1;
    bool animatedDuringTurn = true;
};

TEST_F(GameDelegateTest, ATurnIsAnnouncedBeforeAndAfterAndIsNotAnimated) {
    platform::Window window(platform::Screen::Main().Bounds());
    RecordingController controller;
    window.SetRootViewController(&controller);
    // AutorotateKeyWindow turns the key window, so this window must become key before the turn or
    // the recording controller would hear nothing.
    window.MakeKeyAndVisible();
    const int32_t from = platform::Application::Shared().StatusBarOrientation();
    const int32_t to = from == platform::kInterfaceOrientationLandscapeLeft
                           ? platform::kInterfaceOrientationLandscapeRight
                           : platform::kInterfaceOrientationLandscapeLeft;

    platform::Window::AutorotateKeyWindow(to);
    EXPECT_EQ(controller.willTo, to);
    EXPECT_EQ(controller.statusBarBefore, from);
    EXPECT_EQ(controller.didFrom, from);
    EXPECT_EQ(controller.statusBarAfter, to);
    EXPECT_FALSE(controller.animatedDuringTurn);
    EXPECT_TRUE(platform::View::AreAnimationsEnabled());

    // Turning to where the interface already is announces nothing.
    controller.willTo = -1;
    platform::Window::AutorotateKeyWindow(to);
    EXPECT_EQ(controller.willTo, -1);
}

// One push has two results: a reminder that is scheduled by the time the call returns, and an
// alert that is awaited on the loop. The third text does not reach the reminder, whose action
// stays "View Details".
TEST_F(GameDelegateTest, APushToMyselfSchedulesAReminderAndShowsAnAlert) {
    // With -1 no button is pressed automatically, so the alert stays open until the test queues
    // its own answer.
    platform::SetSetting("alert.autoAnswer", "-1");
    LaunchGame();
    const double before = Now();
    app_->GetImpl()->PushLocalNotification("Title", "Body", "unused", 0);

    std::vector<platform::LocalNotification> scheduled = platform::ScheduledLocalNotifications();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].alertBody, "Body");
    EXPECT_EQ(scheduled[0].alertAction, "View Details");
    EXPECT_EQ(scheduled[0].soundName, platform::kLocalNotificationDefaultSound);
    EXPECT_EQ(scheduled[0].applicationIconBadgeNumber, 1);
    // The delegate and the test read the clock at different moments, so a delay of 0 is checked
    // with one second of slack on either side.
    EXPECT_GE(scheduled[0].fireDate, before - 1.0);
    EXPECT_LE(scheduled[0].fireDate, Now() + 1.0);

    ASSERT_TRUE(RunUntil([this] { return Game()->GetOpenAlertCount() == 1; }));
    const std::vector<std::string> titles = platform::VisibleAlertTitles();
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0], "Title");

    platform::QueueAlertAnswer(0);
    EXPECT_TRUE(RunUntil([this] { return Game()->GetOpenAlertCount() == 0; }));
    EXPECT_TRUE(platform::VisibleAlertTitles().empty());
}

TEST_F(GameDelegateTest, APushWaitsForItsDelayAndTakesMissingTexts) {
    platform::SetSetting("alert.autoAnswer", "-1");
    LaunchGame();
    const double before = Now();
    // Null texts are accepted, and a null body becomes an empty one. The first push is due in one
    // second, the second at once, which sets up the two alert counts below.
    Game()->PushToMyself(nullptr, nullptr, nullptr, 1);
    Game()->PushToMyself("late", "", nullptr, -5);

    std::vector<platform::LocalNotification> scheduled = platform::ScheduledLocalNotifications();
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(scheduled[0].alertBody, "");
    EXPECT_GE(scheduled[0].fireDate, before + 1.0);
    // A negative delay is no delay.
    EXPECT_LT(scheduled[1].fireDate, before + 1.0);

    // After 0.2 seconds only the push with the negative delay has shown its alert. The other
    // follows at about one second, well within the limit of five, and the first alert is still
    // open, so the count reaches 2.
    RunFor(0.2);
    EXPECT_EQ(Game()->GetOpenAlertCount(), 1u);
    ASSERT_TRUE(RunUntil([this] { return Game()->GetOpenAlertCount() == 2; }, 5.0));
}

// The push is due after one second but its delegate is destroyed at once. Running for 1.3 seconds
// passes the due time, so a pending push that still reached for the delegate would show up here.
TEST_F(GameDelegateTest, APushDueAfterTheDelegateIsGoneShowsNothing) {
    platform::SetSetting("alert.autoAnswer", "-1");
    LaunchGame();
    Game()->PushToMyself("gone", "body", nullptr, 1);
    platform::Application::Shared().Terminate();
    delegate_.reset();
    RunFor(1.3);
    EXPECT_TRUE(platform::VisibleAlertTitles().empty());
}

// With no promotion screens installed the launch returns false and drops the callback, and the two
// welcome calls do nothing. A null movie name is refused like a movie that cannot be found.
TEST_F(GameDelegateTest, ServicesWithoutTheirViewsReportThatNothingStarted) {
    LaunchGame();
    bool called = false;
    EXPECT_FALSE(app_->QVXLaunch(0, "1.3.1e", [&called](bool) { called = true; }));
    app_->ShowWelcomeScreen(3);
    app_->CloseWelcomeScreen();
    EXPECT_FALSE(app_->GetImpl()->PlayMovie("intro.m4v"));
    EXPECT_FALSE(Game()->PlayMovieFile(nullptr, false));
    // Gives a callback that was merely postponed the time to arrive before the test concludes that
    // there was none.
    RunFor(0.05);
    EXPECT_FALSE(called);
}

// The promotion screens the promotion library installs, recorded.
struct RecordingPromotionScreens : IPromotionScreens {
    // Each call becomes one line of text, so a single comparison at the end checks the order and
    // the arguments together.
    std::vector<std::string> calls;
    bool LaunchOverlay(int32_t language, const char* version,
                       std::function<void(bool)> stateCallback) override {
        calls.push_back("overlay " + std::to_string(language) + " " + version);
        // The callback runs before the method returns, which is why the test may read its flag
        // right after QVXLaunch without running the loop.
        stateCallback(true);
        return true;
    }
    void LaunchWelcomeScreen(int32_t language) override {
        calls.push_back("welcome " + std::to_string(language));
    }
    void CloseWelcomeScreen() override { calls.push_back("close"); }
    void OnForeground() override { calls.push_back("foreground"); }
};

TEST_F(GameDelegateTest, ThePlatformOperationsReachTheInstalledPromotionScreens) {
    RecordingPromotionScreens screens;
    SetPromotionScreens(&screens);
    LaunchGame();
    bool opened = false;
    EXPECT_TRUE(app_->QVXLaunch(5, "1.3.1e", [&opened](bool on) { opened = on; }));
    EXPECT_TRUE(opened);
    app_->ShowWelcomeScreen(3);
    app_->CloseWelcomeScreen();
    Game()->WillEnterForeground();
    // The installed pointer refers to a local object, so it is taken out before that object goes;
    // otherwise a later test would call into a dead one.
    SetPromotionScreens(nullptr);
    EXPECT_EQ(screens.calls,
              (std::vector<std::string>{"overlay 5 1.3.1e", "welcome 3", "close", "foreground"}));
}

// This test installs no game host that could supply texts. Asking for reminders therefore adds
// none and leaves the seeded one alone, while cancelling needs no texts and removes it.
TEST_F(GameDelegateTest, SchedulingRemindersNeedsTheGamesTexts) {
    platform::ScheduleLocalNotification(platform::LocalNotification{});
    ScheduleLocalNotifications(true);
    EXPECT_EQ(platform::ScheduledLocalNotifications().size(), 1u);
    ScheduleLocalNotifications(false);
    EXPECT_TRUE(platform::ScheduledLocalNotifications().empty());
}

}  // namespace
