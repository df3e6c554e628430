/*
 * Tests the App object from construction to destruction against a real Host and the fixture's
 * scripted shell. Most of the cases build a TestApp, feed it arguments, metrics, events or
 * contexts, and read the outcome from the App, the host's properties or what the shell recorded.
 * The fixture destroys whatever app_ points at, so a test that creates its App another way has to
 * store it there. The functional-test mode, the factory and the game delegate are set through free
 * functions and outlive a single App, so the tests that change them put them back.
 */
#include "kqf/app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "kqf/app_impl.h"
#include "kqf/console.h"
#include "kqf/host.h"
#include "kqf/macro_player.h"
#include "kqf/mmap_alloc.h"
#include "kqf/thread.h"
#include "platform/application.h"
#include "platform/gl_context.h"

namespace kqf {
namespace {

using testing::AppTest;
using testing::TestApp;

// Hears events after the App, at a lower priority.
class Listener : public EventReceiver {
public:
    // Returning false leaves the event unconsumed, so listening does not alter what SendEvent
    // reports.
    bool OnEvent(CoreEvent& event) override {
        types.push_back(event.type);
        return false;
    }
    std::vector<uint16_t> types;
};

SystemEvent MakeSystemEvent(int32_t code) {
    // Value-initialised, so the fields a test does not name are zero.
    SystemEvent event{};
    event.type = AET_SYSTEM;
    event.code = code;
    return event;
}

TEST_F(AppTest, ConstructionMakesTheOneAppAndDestroyForgetsIt) {
    EXPECT_EQ(App::GetInstance(), nullptr);
    TestApp* app = MakeApp();
    EXPECT_EQ(App::GetInstance(), app);
    EXPECT_EQ(host_->GetApp(), app);
    EXPECT_EQ(app->GetEventManager(), &host_->GetEventManager());
    EXPECT_EQ(app->GetPlatform(), &host_->GetPlatform());
    EXPECT_EQ(app->GetFileSystem(), &host_->GetFileSystem());
    // The App's own mask starts with all four orientation bits, 1 + 2 + 4 + 8 = 15, while the
    // creation settings below already hold 12. The two agree only after TestApp::Init has run,
    // which this test never triggers.
    EXPECT_EQ(app->GetSupportedOrientations(), 15);
    EXPECT_EQ(app->GetOrientation(), 0);
    EXPECT_FALSE(app->IsRunning());
    const CreationSettings& settings = *app->GetCreationSettings();
    EXPECT_EQ(settings.x, CreationSettings::kNotSet);
    EXPECT_EQ(settings.updateMode, 1);
    EXPECT_EQ(settings.graphicsApi, 16);
    EXPECT_EQ(settings.supportedOrientations, 12);
    EXPECT_STREQ(settings.appName, "appname");

    // The session tracker hears a lifecycle event before the App does.
    SystemEvent active = MakeSystemEvent(kSystemBecameActive);
    host_->GetEventManager().SendEvent(active);
    // Exactly one entry, so the App was registered once as a receiver.
    EXPECT_EQ(app->seen, std::vector<uint16_t>{AET_SYSTEM});
    EXPECT_EQ(Properties().GetProperty("session.resumeCount", kPropertyInt32).property.value.i32,
              1);

    DestroyApp();
    EXPECT_EQ(App::GetInstance(), nullptr);
    EXPECT_EQ(host_->GetApp(), nullptr);
    // Nothing is left registered that would point at the destroyed App.
    SystemEvent again = MakeSystemEvent(kSystemBecameActive);
    // False means that no remaining receiver consumed the event. The context and screen pointers
    // checked next belong to the host, which lives on after the App and must not keep them.
    EXPECT_FALSE(host_->GetEventManager().SendEvent(again));
    EXPECT_EQ(host_->GetEventManager().GetContext(), nullptr);
    EXPECT_EQ(host_->GetPlatform().GetScreen(), nullptr);
}

TEST_F(AppTest, InitializeRunsTheGameInitAndTakesTheScreenFromTheShell) {
    SetArguments({"/bin/veld2"});
    TestApp* app = MakeApp();
    ASSERT_TRUE(app->Initialize());
    EXPECT_EQ(shell_.initViews, 1);
    // Initialize alone sets the running state; no loop has been entered yet.
    EXPECT_TRUE(app->IsRunning());
    // The size and scale come from FakeShell::InitView, which writes them into the settings during
    // Initialize.
    EXPECT_EQ(app->GetWidth(), 640);
    EXPECT_EQ(app->GetHeight(), 1136);
    EXPECT_FLOAT_EQ(app->GetContentScale(), 2.0f);
    // Narrowed from the initial 15 by TestApp::Init, which has to happen for the landscape start
    // orientation to be the one in force here.
    EXPECT_EQ(app->GetSupportedOrientations(), 12);
    EXPECT_EQ(app->GetOrientation(), kOrientationLandscapeRight);
    EXPECT_EQ(platform::Application::Shared().StatusBarOrientation(),
              platform::kInterfaceOrientationLandscapeRight);
    // Without a context the shell's api stays the copy of the settings.
    EXPECT_EQ(app->GetPlatformInfo()->api, 16);
    EXPECT_TRUE(ThreadManager::GetInstance()->IsMainHandle());

    // Each argument is followed by a semicolon, so even a single one ends with the separator.
    EXPECT_EQ(Properties().GetStringRef("session.argv"), "/bin/veld2;");
    EXPECT_EQ(Properties().GetStringRef("session.launchUid").size(), 8u);
    EXPECT_EQ(Properties().GetStringRef("session.lastLaunchUid").size(), 8u);
    // No context was current, so no graphics strings were written.
    EXPECT_EQ(Properties().GetProperty("gfx.gl.vendor", 0).status, PropertyResult::kNotFound);
}

TEST_F(AppTest, InitializeWritesTheGraphicsFactsOfTheShellsContext) {
    // Has to be set before Initialize, because the shell creates its contexts inside InitView.
    shell_.createContexts = true;
    TestApp* app = MakeApp();
    ASSERT_TRUE(app->Initialize());
    ASSERT_NE(shell_.main, nullptr) << "no OpenGL ES 2.0 context on this machine";
    // The shell overwrites the copied 16 with 2 once its main context exists.
    EXPECT_EQ(app->GetPlatformInfo()->api, 2);
    EXPECT_FALSE(Properties().GetStringRef("gfx.gl.version").empty());
    EXPECT_FALSE(Properties().GetStringRef("gfx.gl.renderer").empty());
    // The shell makes its main context current on this thread, and the rest of the start-up must
    // leave it so.
    EXPECT_EQ(platform::GLContext::Current(), shell_.main.get());
}

TEST_F(AppTest, FrameworkStepDeliversQueuedEventsAndStepsTheInputPart) {
    TestApp* app = MakeApp();
    ASSERT_TRUE(app->Initialize());
    Listener after;
    // Priority 10 places the listener behind the App, so an event arriving here also shows that
    // the App let it pass.
    host_->GetEventManager().AddEventReceiver(&after, 10);

    Keyboard::TextInput& input = host_->GetPlatform().GetKeyboard()->GetTextInput();
    // Raising show by hand plays the part of a text request; the next step is expected to hand the
    // text and id to the shell.
    input.show = 1;
    input.defaultText = L"name";
    input.defaultTextId = 42;
    host_->GetLogLines().Add("pending");

    const SystemEvent queued = MakeSystemEvent(kSystemMemoryWarning);
    ASSERT_TRUE(host_->GetEventManager().PostEvent(queued));
    // PostEvent only queues, in contrast to SendEvent; delivery waits for the Update below.
    EXPECT_TRUE(after.types.empty());
    app->Update();

    EXPECT_EQ(after.types, std::vector<uint16_t>{AET_SYSTEM});
    EXPECT_EQ(host_->GetEventManager().GetQueuedCount(), 0u);
    // One update for one request: the step must not send the same text to the shell twice.
    EXPECT_EQ(shell_.keyboardUpdates, 1);
    EXPECT_TRUE(shell_.keyboardShown);
    EXPECT_EQ(shell_.keyboardText, L"name");
    EXPECT_EQ(shell_.keyboardId, 42);
    // The step also empties the pending log lines, here the one added above.
    EXPECT_TRUE(host_->GetLogLines().GetLines().empty());
    EXPECT_GE(Properties().GetProperty("session.runningDuration", kPropertyInt64).status,
              PropertyResult::kFound);

    // The platform part's keyboard text goes to the shell and closes the
    // keyboard's own text.
    app->SetKeyboardText(0, "typed");
    // The text is read back through the shell, whose keyboardField was filled by SetKeyboardText.
    EXPECT_EQ(app->GetKeyboardText(), "typed");
    EXPECT_EQ(input.show, 0);
    EXPECT_TRUE(input.defaultText.empty());

    // The listener lives on this stack frame, while the host keeps sending events until TearDown,
    // so it has to be unregistered here.
    host_->GetEventManager().RemoveEventReceiver(&after);
}

TEST_F(AppTest, RunLoopsUntilQuitAndExecuteAnswersTheExitCode) {
    class QuittingApp : public TestApp {
    public:
        void Update() override {
            App::Update();
            // Quit is called inside the third Update. The loop must finish that frame and start no
            // fourth, which is why frames stays at 3.
            if (++frames == 3) {
                Quit(7);
            }
        }
        int32_t frames = 0;
    };
    auto* app = new QuittingApp();
    // MakeApp is bypassed for the subclass, so the pointer is stored by hand for TearDown to
    // destroy.
    app_ = app;
    // Execute is called without a prior Initialize and does the start-up itself.
    EXPECT_EQ(app->Execute(), 7);
    EXPECT_EQ(app->frames, 3);
    EXPECT_FALSE(app->IsRunning());
}

// The command line names macro files and the functional-test mode.
struct CommandLineCase {
    // The first entry is the program name, as in a real argument vector.
    std::vector<std::string> args;
    const char* player;  // path of the player left in the platform part, or null
    // Tells the two options apart: the cases expect 1024 after -startHomeMacro and 0 after
    // -startDataMacro. Not checked when player is null.
    int32_t location;
    bool functionalTest;
};

class AppCommandLineTest : public AppTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(AppCommandLineTest, OptionsCreateTheLastNamedMacroPlayer) {
    const CommandLineCase& c = GetParam();
    // The mode is not tied to an App, so it is cleared before the run, to keep an earlier test
    // from showing through, and again at the end.
    SetFunctionalTest(false);
    SetArguments(c.args);
    TestApp* app = MakeApp();
    ASSERT_TRUE(app->Initialize());
    MacroPlayer* player = app->GetImpl()->GetMacroPlayer();
    if (c.player == nullptr) {
        EXPECT_EQ(player, nullptr);
    } else {
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->GetPath(), c.player);
        EXPECT_EQ(player->GetLocation(), c.location);
    }
    EXPECT_EQ(IsFunctionalTest(), c.functionalTest);
    SetFunctionalTest(false);
}

// A file name counts only directly after a macro option, so a bare name or one behind an unknown
// option creates no player, and neither does an option with nothing after it. Option names match
// in any letter case. With two macro options the later one wins: a.txt is replaced by b.txt, along
// with its location.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppCommandLineTest,
    ::testing::Values(
        CommandLineCase{{"veld2", "home.txt"}, nullptr, 0, false},
        CommandLineCase{{"veld2", "-unknown", "home.txt"}, nullptr, 0, false},
        CommandLineCase{{"veld2", "-startHomeMacro"}, nullptr, 0, false},
        CommandLineCase{{"veld2", "-FunctionalTEST"}, nullptr, 0, true},
        CommandLineCase{{"veld2", "-startHomeMacro", "home.txt"}, "home.txt", 1024, false},
        CommandLineCase{{"veld2", "-startDataMacro", "a.txt", "-startHomeMacro", "b.txt"},
                        "b.txt",
                        1024,
                        false},
        CommandLineCase{{"veld2", "-startDataMacro", "data.txt"}, "data.txt", 0, false}));

// A functional test whose macro cannot be read ends the run as a failure; a
// plain run only reports the macro.
TEST_F(AppTest, UnreadableMacroFailsTheFunctionalTestOnly) {
    for (const bool functional : {false, true}) {
        SetFunctionalTestFailed(false);
        std::vector<std::string> args = {"veld2", "-startDataMacro", "missing.txt"};
        if (functional) {
            // Inserted right after the program name, giving veld2, -functionalTest,
            // -startDataMacro, missing.txt, so the mode is named before the macro.
            args.insert(args.begin() + 1, "-functionalTest");
        }
        SetArguments(args);
        TestApp* app = MakeApp();
        ::testing::internal::CaptureStderr();
        // Start-up succeeds in both passes; the unreadable macro shows in the failure flag and the
        // exit request, not in this result. The file is opened during Initialize, so the capture
        // has to begin before it.
        ASSERT_TRUE(app->Initialize());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(IsFunctionalTestFailed(), functional);
        if (functional) {
            EXPECT_TRUE(platform::Application::Shared().ExitRequested());
            EXPECT_NE(err.find("\"missing.txt\" cannot be read: No such file or directory"),
                      std::string::npos)
                << err;
        }
        // Ends the pass completely, since MakeApp overwrites app_ and there can be one App at a
        // time.
        DestroyApp();
        SetFunctionalTest(false);
    }
    SetFunctionalTestFailed(false);
}

// A functional test whose macro holds an entry that cannot be parsed ends as
// a failure once the player reaches it; a plain run only reports it.
TEST_F(AppTest, MalformedMacroFailsTheFunctionalTestOnly) {
    {
        // The inner scope closes the stream, so the text is on disk before a player opens the
        // file.
        std::ofstream macro(platform::DocumentsPath() + "/garbage.txt");
        // The first line is valid, which keeps the fault out of start-up: the player meets the
        // second line only while frames are running.
        macro << "wait 99 1\nthis is garbage\n";
    }
    for (const bool functional : {false, true}) {
        SetFunctionalTestFailed(false);
        std::vector<std::string> args = {"veld2", "-startHomeMacro", "garbage.txt"};
        if (functional) {
            args.insert(args.begin() + 1, "-functionalTest");
        }
        SetArguments(args);
        TestApp* app = MakeApp();
        // Initialize succeeds even in the functional pass, unlike the missing file, whose failure
        // is already known at this point. Capturing therefore starts afterwards.
        ASSERT_TRUE(app->Initialize());
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        // Five steps are enough to get past the first entry and reach the broken one.
        for (int frame = 0; frame < 5; ++frame) {
            app->Update();
        }
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(IsFunctionalTestFailed(), functional);
        if (functional) {
            EXPECT_TRUE(platform::Application::Shared().ExitRequested());
            EXPECT_NE(err.find("macro \"garbage.txt\" cannot be parsed: line 2: entry \"this\""),
                      std::string::npos)
                << err;
            // In functional mode the failure is also written to standard output as a tagged
            // record, apart from the readable text on standard error.
            EXPECT_NE(out.find("\"tag\":\"macro_error\""), std::string::npos) << out;
        }
        DestroyApp();
        SetFunctionalTest(false);
    }
    SetFunctionalTestFailed(false);
}

TEST_F(AppTest, FrameworkStepRemovesTheMacroPlayerOnceItPlayedEverything) {
    {
        std::ofstream macro(platform::DocumentsPath() + "/home.txt");
        macro << "wait1 99 2\n";
    }
    SetArguments({"veld2", "-startHomeMacro", "home.txt"});
    TestApp* app = MakeApp();
    ASSERT_TRUE(app->Initialize());
    MacroPlayer* player = app->GetImpl()->GetMacroPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetState(), MacroPlayer::kPlaying);
    int frames = 0;
    // The player is fetched anew each time, because the step that finishes it also removes it and
    // the pointer taken above may no longer be valid. The limit of 20 turns a player that never
    // finishes into a failed check instead of an endless loop.
    while (app->GetImpl()->GetMacroPlayer() != nullptr && frames < 20) {
        app->Update();
        ++frames;
    }
    EXPECT_EQ(app->GetImpl()->GetMacroPlayer(), nullptr);
    // More than one frame shows that the player lasted beyond the first step and was not dropped
    // straight away.
    EXPECT_GT(frames, 1);
}

TEST_F(AppTest, SetOrientationAcceptsOnlySupportedBits) {
    TestApp* app = MakeApp();
    app->SetSupportedOrientations(12);
    EXPECT_FALSE(app->SetOrientation(kOrientationPortrait));
    // Zero names no orientation, so it matches no bit of the mask and is refused like an
    // unsupported one.
    EXPECT_FALSE(app->SetOrientation(0));
    // A refused call leaves the earlier value in place.
    EXPECT_EQ(app->GetOrientation(), 0);
    EXPECT_TRUE(app->SetOrientation(kOrientationLandscapeLeft));
    EXPECT_EQ(app->GetOrientation(), kOrientationLandscapeLeft);
    EXPECT_EQ(platform::Application::Shared().StatusBarOrientation(),
              platform::kInterfaceOrientationLandscapeLeft);

    // Orientation events reach the App through the event manager.
    OrientationEvent event{};
    event.type = AET_ORIENTATION;
    // The event carries an orientation number, not a mask bit: taken as a bit, 2 lies outside the
    // supported 12 and would be refused.
    event.orientation = 2;  // landscape right
    host_->GetEventManager().SendEvent(event);
    EXPECT_EQ(app->GetOrientation(), kOrientationLandscapeRight);
}

struct TouchCase {
    int32_t orientation;
    bool rotate;
    // Whether the shell reports a view controller, in which case points arrive already turned.
    bool controlled;
    int32_t x, y;  // expected pixels
};

class AppTouchTest : public AppTest, public ::testing::WithParamInterface<TouchCase> {};

// The touch (10, 20) at scale 2 is pixel (20, 40) on the 640 x 1136 portrait screen. Orientation 8
// gives x = 1136 - 40 = 1096, y = 20; 4 gives x = 40, y = 640 - 20 = 620; 2 turns both axes, 640 -
// 20 = 620 and 1136 - 40 = 1096; 1 changes nothing. Without rotate, or with a view controller, the
// point stays (20, 40) even for orientation 8.
TEST_P(AppTouchTest, ConvertsTouchPointsToScreenPixels) {
    const TouchCase& c = GetParam();
    TestApp* app = MakeApp();
    // Metrics and orientation are set directly, so no Initialize and no shell start-up is needed.
    app->SetScreenMetrics(640, 1136, 2.0f);
    app->ApplyInitialOrientation(c.orientation);
    shell_.withViewController = c.controlled;
    const uint32_t packed = app->ConvertTouchToScreen(10.0f, 20.0f, c.rotate);
    EXPECT_EQ(PositionX(packed), c.x);
    EXPECT_EQ(PositionY(packed), c.y);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppTouchTest,
    ::testing::Values(TouchCase{8, true, false, 1096, 20}, TouchCase{4, true, false, 40, 620},
                      TouchCase{2, true, false, 620, 1096}, TouchCase{1, true, false, 20, 40},
                      TouchCase{8, false, false, 20, 40}, TouchCase{8, true, true, 20, 40}));

TEST_F(AppTest, NormalizesPointsAgainstTheOrientedScreen) {
    TestApp* app = MakeApp();
    // Starting at -1 shows that the zeros below were really written. With no screen size known
    // yet, the point becomes 0 instead of being divided by an empty extent.
    float u = -1.0f, v = -1.0f;
    app->NormalizePoint(10, 20, &u, &v);
    EXPECT_EQ(u, 0.0f);
    EXPECT_EQ(v, 0.0f);

    app->SetScreenMetrics(640, 1136, 2.0f);
    app->ApplyInitialOrientation(kOrientationLandscapeRight);
    // Landscape swaps the extents to 1136 x 640, so 568 / 1136 and 320 / 640 are both 0.5. The way
    // back gives 0.25 * 1136 = 284 and 0.75 * 640 = 480.
    app->NormalizePoint(568, 320, &u, &v);
    EXPECT_FLOAT_EQ(u, 0.5f);
    EXPECT_FLOAT_EQ(v, 0.5f);
    const uint32_t back = app->DenormalizePoint(0.25f, 0.75f);
    EXPECT_EQ(PositionX(back), 284);
    EXPECT_EQ(PositionY(back), 480);

    int32_t width = 0, height = 0;
    app->GetScreenSize(width, height, 0);
    EXPECT_EQ(width, 1136);
    EXPECT_EQ(height, 640);
    // With a view controller the size of screen 0 is given unswapped, although the orientation is
    // still landscape.
    shell_.withViewController = true;
    app->GetScreenSize(width, height, 0);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 1136);
    // The size of the second screen comes from the shell, not from the App's own metrics.
    app->GetScreenSize(width, height, 1);
    EXPECT_EQ(width, 1920);
    EXPECT_EQ(height, 1080);
    // The shell knows a frame buffer for screen 0 alone, and its answer for others is passed
    // through unchanged.
    EXPECT_EQ(app->GetFrameBuffer(1), 0xFFFFFFFFu);
    EXPECT_FALSE(app->PrepareScreen(1));
}

// --- Spare OpenGL ES contexts ---------------------------------------------

class AppContextTest : public AppTest {
protected:
    // Starts the App with real contexts; false when this machine has none.
    bool StartWithContexts(int32_t shared) {
        shell_.createContexts = true;
        TestApp* app = MakeApp();
        // Set before Initialize, where TestApp::Init copies it into the settings and the shell
        // creates that many spares.
        app->sharedContexts = shared;
        return app->Initialize() && shell_.main != nullptr;
    }

    // Runs `body` on a fresh thread and waits for it.
    template <typename F>
    static void OnWorker(F body) {
        std::thread worker(body);
        worker.join();
    }
};

TEST_F(AppContextTest, WorkerBorrowsAndReturnsTheSpareContext) {
    if (!StartWithContexts(1)) {
        GTEST_SKIP() << "no OpenGL ES 2.0 context on this machine";
    }
    ASSERT_EQ(app_->GetPlatformInfo()->GetSpareContextCount(), 1);
    OnWorker([&] {
        EXPECT_FALSE(App::HasCurrentContext());
        EXPECT_TRUE(app_->AcquireSharedContext());
        EXPECT_EQ(platform::GLContext::Current(), shell_.spares[0].get());
        EXPECT_EQ(app_->GetBorrowedContexts(), 1);
        // A thread that holds a context cannot borrow another.
        EXPECT_FALSE(app_->AcquireSharedContext());
        // The outer worker waits in join with the spare still current, so the pool is certainly
        // empty when the inner one asks.
        OnWorker([&] {
            // The only spare is lent out.
            EXPECT_FALSE(app_->AcquireSharedContext());
        });
        EXPECT_TRUE(app_->ReleaseSharedContext());
        EXPECT_FALSE(App::HasCurrentContext());
        EXPECT_EQ(app_->GetBorrowedContexts(), 0);
        // The first release left the thread without a context, so there is nothing more to give
        // back.
        EXPECT_FALSE(app_->ReleaseSharedContext());
    });
    // The main thread keeps its context.
    EXPECT_FALSE(app_->ReleaseSharedContext());
    EXPECT_EQ(platform::GLContext::Current(), shell_.main.get());
}

TEST_F(AppContextTest, NoSpareContextsMeansNothingToBorrow) {
    if (!StartWithContexts(0)) {
        GTEST_SKIP() << "no OpenGL ES 2.0 context on this machine";
    }
    OnWorker([&] { EXPECT_FALSE(app_->AcquireSharedContext()); });
    EXPECT_EQ(app_->GetBorrowedContexts(), 0);
}

TEST_F(AppContextTest, ReleasingAContextThatWasNotLentLeavesThePoolAlone) {
    if (!StartWithContexts(1)) {
        GTEST_SKIP() << "no OpenGL ES 2.0 context on this machine";
    }
    OnWorker([&] {
        ASSERT_TRUE(app_->AcquireSharedContext());
        OnWorker([&] {
            // Created outside the pool and made current by hand, so the App has never lent it.
            auto own = platform::GLContext::Create(platform::GLApi::kOpenGLES2);
            ASSERT_NE(own, nullptr);
            ASSERT_TRUE(platform::GLContext::SetCurrent(own.get()));
            // The call succeeds and detaches the context from the thread, but it must not count as
            // a return: the borrowed count checked below is still 1.
            EXPECT_TRUE(app_->ReleaseSharedContext());
            EXPECT_FALSE(App::HasCurrentContext());
        });
        EXPECT_EQ(app_->GetBorrowedContexts(), 1);
        // A slot keeps its pointer while the context is lent, so the table alone does not show
        // which spares are free.
        EXPECT_EQ(app_->GetPlatformInfo()->spareContexts[0], shell_.spares[0].get());
        EXPECT_TRUE(app_->ReleaseSharedContext());
    });
}

TEST_F(AppContextTest, MoreSpareContextsThanTheTableHoldsAreNeverStoredOrLent) {
    if (!StartWithContexts(4)) {
        GTEST_SKIP() << "no OpenGL ES 2.0 context on this machine";
    }
    EXPECT_EQ(shell_.spares.size(), static_cast<size_t>(PlatformInfo::kMaxSpareContexts));
    // The shell asks for four and counts what AddSpareContext turns down, so stored and refused
    // must add up to 4.
    EXPECT_EQ(shell_.refusedSpares, 4 - PlatformInfo::kMaxSpareContexts);
    std::atomic<int> lent{0};
    std::atomic<int> tried{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            const bool borrowed = app_->AcquireSharedContext();
            lent += borrowed ? 1 : 0;
            // Counted before the hold below, because the main thread waits for all four attempts
            // before it lets the borrowers go.
            ++tried;
            // Whoever borrowed holds on until every worker has asked.
            while (borrowed && !release.load()) {
                std::this_thread::yield();
            }
            if (borrowed) {
                app_->ReleaseSharedContext();
            }
        });
    }
    // Waits at most 5000 sleeps of a millisecond, roughly five seconds or somewhat more, for the
    // four attempts.
    for (int spin = 0; spin < 5000 && tried.load() < 4; ++spin) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Has to precede the joins, since borrowers spin until it is set and joining first would never
    // return.
    release.store(true);
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(tried.load(), 4);
    EXPECT_LE(lent.load(), PlatformInfo::kMaxSpareContexts);
    EXPECT_EQ(app_->GetBorrowedContexts(), 0);
}

TEST_F(AppContextTest, AFrameworkThreadGivesBackItsContextWhenItEnds) {
    if (!StartWithContexts(1)) {
        GTEST_SKIP() << "no OpenGL ES 2.0 context on this machine";
    }
    class Borrower : public Thread {
    public:
        explicit Borrower(App* app) : app_(app) {}
        // Returns without releasing, so the count can only fall back to 0 if the ending of the
        // framework thread returns the context.
        void Run() override { borrowed = app_->AcquireSharedContext(); }
        App* app_;
        bool borrowed = false;
    };
    Borrower borrower(app_);
    ASSERT_TRUE(borrower.Start(Thread::GetDefaultPriority()));
    borrower.Join();
    // Read after Join, when the thread can no longer write it.
    EXPECT_TRUE(borrower.borrowed);
    EXPECT_EQ(app_->GetBorrowedContexts(), 0);
}

// --- The game's factory ---------------------------------------------------

TestApp* gFactoryApp = nullptr;
// Keeps the first App and returns it on later calls, so asking twice does not create two. The
// pointer must be cleared once that App is destroyed.
App* Factory() {
    if (gFactoryApp == nullptr) {
        gFactoryApp = new TestApp();
    }
    return gFactoryApp;
}

TEST_F(AppTest, TheFactoryFeedsThePoolsFreeDiskFigure) {
    SetAppFactory(&Factory);
    EXPECT_EQ(App::GetInstance(), nullptr);
    // The pool asks the App, creating it through the factory.
    const int32_t mb = GetFreeDiskSpaceMB();
    ASSERT_NE(gFactoryApp, nullptr);
    // Hands the App to the fixture, so it is destroyed even if a later check ends the test early.
    app_ = gFactoryApp;
    EXPECT_EQ(CreateApp(), gFactoryApp);
    // The App's figure is divided by 1024 and cut to a whole number, so 2047 would give 1.
    EXPECT_EQ(mb, static_cast<int32_t>(app_->GetFreeDiskSpace() / 1024.0f));
    EXPECT_GT(app_->GetFreeDiskSpace(), 0.0f);
    SetAppFactory(nullptr);
    // Without a factory the answer is null, even though an App still exists at this point.
    EXPECT_EQ(CreateApp(), nullptr);
    DestroyApp();
    gFactoryApp = nullptr;
}

TEST_F(AppTest, PlatformPartForwardsToTheGameDelegate) {
    class Game : public GameDelegateBridge {
    public:
        bool QVXLaunch(int32_t language, const char* version,
                       std::function<void(bool)> callback) override {
            launched = std::string(version) + "#" + std::to_string(language);
            // The callback runs before QVXLaunch returns, which is why opened can be checked right
            // after the call.
            callback(true);
            return true;
        }
        void WelcomeScreenLaunch(int32_t language) override { welcome = language; }
        void WelcomeScreenClose() override { welcome = -1; }
        void PushToMyself(const char* title, const char*, const char*, int32_t delay) override {
            pushed = std::string(title) + "@" + std::to_string(delay);
        }
        bool PlayMovieFile(const char* path, bool flipped) override {
            movie = path;
            // True only for an unflipped movie, so the result of PlayMovie below also shows which
            // flag was passed.
            return !flipped;
        }
        std::string launched, pushed, movie;
        int32_t welcome = 0;
    } game;
    TestApp* app = MakeApp();
    bool opened = false;
    // With no delegate set the call reports false.
    EXPECT_FALSE(app->QVXLaunch(3, "1.3.1e", [&](bool on) { opened = on; }));
    SetGameDelegateBridge(&game);
    EXPECT_TRUE(app->QVXLaunch(3, "1.3.1e", [&](bool on) { opened = on; }));
    EXPECT_TRUE(opened);
    EXPECT_EQ(game.launched, "1.3.1e#3");
    app->ShowWelcomeScreen(5);
    EXPECT_EQ(game.welcome, 5);
    app->CloseWelcomeScreen();
    EXPECT_EQ(game.welcome, -1);
    app->GetImpl()->PushLocalNotification("Come back", "body", "", 60);
    EXPECT_EQ(game.pushed, "Come back@60");
    EXPECT_TRUE(app->GetImpl()->PlayMovie("intro.mp4"));
    EXPECT_EQ(game.movie, "intro.mp4");
    // The delegate is a local object, so it is withdrawn before the test ends and TearDown
    // destroys the App.
    SetGameDelegateBridge(nullptr);

    // Opening an address goes to the platform application and works without a game delegate.
    EXPECT_TRUE(app->GetImpl()->OpenURL("https://example.com/help"));
    EXPECT_EQ(platform::Application::Shared().OpenedURLs().back(), "https://example.com/help");
    EXPECT_STREQ(app->GetImpl()->GetManufacturer(), "Apple");
    EXPECT_FLOAT_EQ(app->GetImpl()->GetMetric(), -1.0f);
    EXPECT_GT(app->GetImpl()->GetCoreCount(), 0);
    EXPECT_GT(app->GetImpl()->GetTotalMemoryMB(), 0.0f);
    EXPECT_FALSE(app->GetImpl()->GetDeviceModelName().empty());
    app->Present(0);
    EXPECT_EQ(shell_.presented, std::vector<int32_t>{0});
}

}  // namespace
}  // namespace kqf
