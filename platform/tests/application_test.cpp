/*
 * Drives the process-wide Application through launch, state changes, opened URLs and exit, and
 * compares what its delegate was told with what should have arrived. Most tests call Launch with a
 * recording delegate, inject events that wait in the main loop, call Drain to have them delivered,
 * and then compare the whole log, so that a missing, extra or misplaced callback fails. Two tests
 * go through ApplicationMain instead, which builds its delegate from a registered class name and
 * reports the outcome as an exit code. Since Application::Shared() outlives each test, the fixture
 * terminates it every time.
 */
#include "platform/application.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/native_thread.h"
#include "platform_fixture.h"

namespace {

using platform::Application;
using platform::RunLoop;

// Records every lifecycle callback.
class RecordingDelegate : public platform::ApplicationDelegate {
public:
    bool DidFinishLaunching() override {
        log.push_back("launch");
        return launches;
    }
    void DidBecomeActive() override { log.push_back("active"); }
    void WillResignActive() override { log.push_back("resign"); }
    void DidEnterBackground() override { log.push_back("background"); }
    void WillEnterForeground() override { log.push_back("foreground"); }
    void WillTerminate() override { log.push_back("terminate"); }
    void DidReceiveMemoryWarning() override { log.push_back("memory"); }
    bool OpenURL(const std::string& url, const std::string& source) override {
        log.push_back("url " + url + " from " + source);
        return url.rfind("demo:", 0) == 0;
    }

    // False refuses the launch; it has to be set before DidFinishLaunching runs.
    bool launches = true;
    std::vector<std::string> log;
};

class ApplicationTest : public PlatformTest {
protected:
    // A member, so that it outlives the terminate in TearDown.
    RecordingDelegate delegate;

    // Runs before the fixture is destroyed, so the delegate can still receive its last callback. A
    // test may already have terminated the application, so Terminate is called here in either
    // state. The frame limit goes back to 0 so that the five frames of the ApplicationMain test do
    // not end a later run.
    void TearDown() override {
        Application::Shared().Terminate();
        Application::Shared().SetFrameLimit(0);
        PlatformTest::TearDown();
    }
};

using Log = std::vector<std::string>;

// A delegate that reports a frame on every turn of a repeating timer.
struct Counting : platform::ApplicationDelegate {
    void DidBecomeActive() override {
        ++activations;
        // The callback captures nothing and finds the application through Shared(), so it does not
        // depend on this delegate's address.
        timer = RunLoop::Main().AddTimer(0.001, true, [] { Application::Shared().FrameDone(); });
    }
    void WillTerminate() override {
        terminated = true;
        // A repeating timer left in the main loop would go on reporting frames after this run,
        // into later tests.
        RunLoop::Main().InvalidateTimer(timer);
    }
    RunLoop::TimerId timer = 0;
    // The counters are static because ApplicationMain creates the delegate itself: the test never
    // holds the instance and reads the results after the run.
    static inline int activations = 0;
    static inline bool terminated = false;
    static inline int made = 0;
};

TEST_F(ApplicationTest, LifecycleChangesArriveInOrderOnTheMainLoop) {
    Application& app = Application::Shared();
    ASSERT_TRUE(app.Launch(&delegate));
    EXPECT_EQ(delegate.log, Log({"launch"}));  // activation comes on a later turn
    EXPECT_EQ(app.GetState(), Application::State::kInactive);
    Drain();
    EXPECT_EQ(app.GetState(), Application::State::kActive);

    // One call makes two changes, "resign" and then "background"; BringToForeground likewise gives
    // "foreground" and then "active".
    app.SendToBackground();
    Drain();
    EXPECT_EQ(app.GetState(), Application::State::kBackground);
    // Injected while in the background and ahead of BringToForeground, so "memory" must be logged
    // before "foreground" although one Drain delivers both.
    app.Inject(Application::Event::kMemoryWarning);
    app.BringToForeground();
    Drain();
    // Terminate takes effect at once: the log and the state are checked with no Drain in between.
    app.Terminate();
    EXPECT_EQ(delegate.log, Log({"launch", "active", "resign", "background", "memory", "foreground",
                                 "active", "terminate"}));
    EXPECT_EQ(app.GetState(), Application::State::kNotRunning);
}

// Six events are queued before one Drain and two get through. Each must be judged against the
// state its predecessors left: the last kBecomeActive fits only because the first kResignActive
// has been applied by then.
TEST_F(ApplicationTest, ChangesThatDoNotFitTheStateAreDropped) {
    Application& app = Application::Shared();
    ASSERT_TRUE(app.Launch(&delegate));
    Drain();
    app.Inject(Application::Event::kBecomeActive);     // already active
    app.Inject(Application::Event::kEnterBackground);  // must resign first
    app.Inject(Application::Event::kEnterForeground);  // not in the background
    app.Inject(Application::Event::kResignActive);
    app.Inject(Application::Event::kResignActive);  // already inactive
    app.Inject(Application::Event::kBecomeActive);
    Drain();
    EXPECT_EQ(delegate.log, Log({"launch", "active", "resign", "active"}));
}

TEST_F(ApplicationTest, ApplicationMainCreatesTheNamedDelegateAndEndsAtTheFrameLimit) {
    platform::RegisterDelegateClass("CountingDelegate", [] {
        ++Counting::made;
        return std::make_unique<Counting>();
    });
    // Has to be set before ApplicationMain, which otherwise would have no frame count at which to
    // return.
    platform::SetSetting("app.frames", "5");
    // argv takes pointers to writable characters, so the name is an array and not a literal; the
    // null entry ends the list as it does for main.
    char name[] = "program";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(platform::ApplicationMain(1, argv, "CountingDelegate"), 0);
    EXPECT_EQ(Counting::made, 1);
    EXPECT_EQ(Counting::activations, 1);
    EXPECT_TRUE(Counting::terminated);
    // At least five, since the timer may report another frame before the loop stops.
    EXPECT_GE(Application::Shared().FrameCount(), 5u);
    EXPECT_EQ(Application::Shared().Argc(), 1);
}

// Both failures give exit code 1: a name nobody registered, and a delegate that is created but
// answers false to the launch. Neither may leave the application running.
TEST_F(ApplicationTest, UnknownDelegateClassOrRefusedLaunchFails) {
    char* argv[] = {nullptr};
    EXPECT_EQ(platform::ApplicationMain(0, argv, "NoSuchDelegate"), 1);
    platform::RegisterDelegateClass("Refusing", [] {
        auto delegate = std::make_unique<RecordingDelegate>();
        delegate->launches = false;
        return delegate;
    });
    EXPECT_EQ(platform::ApplicationMain(0, argv, "Refusing"), 1);
    EXPECT_EQ(Application::Shared().GetState(), Application::State::kNotRunning);
}

TEST_F(ApplicationTest, ExitRequestFromAnotherThreadEndsTheRun) {
    Application& app = Application::Shared();
    ASSERT_TRUE(app.Launch(&delegate));
    platform::NativeThread quitter;
    // The request can arrive before RunUntilExit has begun, so it must be remembered until then or
    // the run would never end.
    ASSERT_TRUE(quitter.Start([] { Application::Shared().RequestExit(); }));
    app.RunUntilExit();
    quitter.Join();
    // Only the last entry is checked, because the exit may come before or after the activation.
    // The test never calls Terminate before this line, so the entry comes from the end of the run.
    EXPECT_EQ(delegate.log.back(), "terminate");
}

TEST_F(ApplicationTest, BundleOrientationsGiveTheMaskAndTheLaunchOrientation) {
    // The order matters for the launch orientation, which is the first one listed, but not for the
    // mask. The space after the comma must not spoil the second name.
    platform::SetSetting("info.UISupportedInterfaceOrientations",
                         "UIInterfaceOrientationLandscapeLeft, UIInterfaceOrientationPortrait");
    EXPECT_EQ(Application::BundleOrientationMask(),
              platform::InterfaceOrientationMask(platform::kInterfaceOrientationLandscapeLeft) |
                  platform::InterfaceOrientationMask(platform::kInterfaceOrientationPortrait));
    ASSERT_TRUE(Application::Shared().Launch(&delegate));
    EXPECT_EQ(Application::Shared().StatusBarOrientation(),
              platform::kInterfaceOrientationLandscapeLeft);
    platform::SetSetting("info.UISupportedInterfaceOrientations", "");
    // 0x1E is binary 11110, so bits 1 to 4 are set and bit 0 is clear.
    EXPECT_EQ(Application::BundleOrientationMask(), 0x1Eu);  // none listed: all four
}

// Every URL gets exactly one answer, in order: false before launch, true for "demo:", false for
// the other scheme, false after termination. Only the middle two reach the delegate, and they
// follow "active" because Launch queued the activation first.
TEST_F(ApplicationTest, OpenedUrlsReachTheDelegateOnTheMainLoopWhileItRuns) {
    Application& app = Application::Shared();
    std::vector<bool> answers;
    const auto answered = [&answers](bool taken) { answers.push_back(taken); };
    app.InjectOpenedURL("demo://before", "com.other", answered);  // not launched yet
    Drain();
    ASSERT_TRUE(app.Launch(&delegate));
    app.InjectOpenedURL("demo://auth?code=1", "com.other", answered);
    app.InjectOpenedURL("other://x", "com.other", answered);
    EXPECT_EQ(delegate.log, Log({"launch"}));  // delivered on a later turn
    Drain();
    app.Terminate();
    app.InjectOpenedURL("demo://after", "com.other", answered);
    Drain();
    EXPECT_EQ(delegate.log, Log({"launch", "active", "url demo://auth?code=1 from com.other",
                                 "url other://x from com.other", "terminate"}));
    EXPECT_EQ(answers, std::vector<bool>({false, true, false, false}));
}

TEST_F(ApplicationTest, OpenUrlNeedsAScheme) {
    EXPECT_TRUE(Application::Shared().OpenURL("https://example.com/help"));
    EXPECT_FALSE(Application::Shared().OpenURL("no scheme here"));
    // Checked after the refused call, so it also shows that a URL without a scheme is not
    // recorded.
    EXPECT_EQ(Application::Shared().OpenedURLs().back(), "https://example.com/help");
}

}  // namespace
