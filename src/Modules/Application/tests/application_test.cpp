// The game's application object driven directly, over a scripted shell, with
// a recording game, movie player, online manager and level.
#include "application.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_fixture.h"
#include "capturing_logger.h"
#include "game.h"
#include "worlds/game_hud_world.h"
#include "game_services.h"
#include "game_workers.h"
#include "hud_fade.h"
#include "kqf/console.h"
#include "kqf/event.h"
#include "kqf/thread.h"
#include "platform/bundle.h"
#include "platform/local_notification.h"
#include "settings_manager.h"
#include "state_machine.h"
#include "time_scale.h"
#include "visual_manager.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"
#include "vertix/video/screen_framebuffer.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace {

std::vector<std::string> gTrace;

std::string Join(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

class TestGame final : public CGame {
public:
    ~TestGame() override { gTrace.push_back("game.delete"); }
    void Init() override {
        CApplication* app = CApplication::PeekInstance();
        gTrace.push_back(app != nullptr && app->GetDevice() != nullptr ? "game.init(device)"
                                                                       : "game.init(none)");
    }
    void Update(int32_t deltaMs) override {
        lastDelta = deltaMs;
        gTrace.push_back("game.update");
    }
    void Render() override { gTrace.push_back("game.render"); }
    void Shutdown() override { gTrace.push_back("game.shutdown"); }
    void OnOrientationChanged(int32_t orientation) override { lastOrientation = orientation; }
    void PauseGame() override {
        gTrace.push_back("game.pause");
        CGame::PauseGame();
    }
    void ResumeGame() override {
        gTrace.push_back("game.resume");
        CGame::ResumeGame();
    }

    int32_t lastDelta = -1;
    int32_t lastOrientation = 0;
};

CGame* MakeTestGame() {
    return new TestGame();
}

TestGame* Game() {
    return static_cast<TestGame*>(CGame::GetInstance());
}

class RecordingMoviePlayer final : public IMoviePlayer {
public:
    void Play() override { gTrace.push_back("movie.play"); }
    void Stop() override { gTrace.push_back("movie.stop"); }
    void Close() override { gTrace.push_back("movie.close"); }
    void Update() override { gTrace.push_back("movie.update"); }
};

class RecordingOnline final : public COnlineManager {
public:
    void SendKeepAlive(std::function<void()> completion) override {
        gTrace.push_back("online.keepalive");
        pending = std::move(completion);
    }
    void UploadPlayTime(int32_t, ResultCompletion) override {}
    void UploadProfile(const Json::Value&, bool, ProfileCompletion, void*) override {}
    std::function<void()> pending;
};

class RecordingLevel final : public CLevel {
public:
    void OnBackground() override { gTrace.push_back("level.background"); }
    void OnForeground() override { gTrace.push_back("level.foreground"); }
    void SetStreamingCameraPosition(float x, float y, float z) override {
        ++cameraUpdates;
        camera = vertix::core::vector3df(x, y, z);
    }
    int32_t cameraUpdates = 0;
    vertix::core::vector3df camera;
};

// A machine the frame updates, so that its place in the frame shows.
class MachineProbe final : public IStateMachineUpdatable {
public:
    void Update(int32_t) override { gTrace.push_back("machines"); }
};

class ApplicationTest : public kqf::testing::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        gTrace.clear();
        ResetApplicationFlags();
        CGame::SetMaker(&MakeTestGame);
        // The scripted shell makes no context: no API version gives the
        // engine's null driver.
        CApplication::SetLaunchOptions({0, 0, false});
        MoviePlayer::SetCurrent(&movie_);
        SetLaunchTracker([](bool first, bool resumed) {
            gTrace.push_back(std::string("track(") + (first ? "1" : "0") + (resumed ? "1" : "0") +
                             ")");
        });
    }

    void TearDown() override {
        if (CApplication* app = CApplication::PeekInstance()) {
            app->Destroy();
        }
        CGame::Destroy();
        CGame::SetMaker(nullptr);
        CApplication::SetLaunchOptions({});
        MoviePlayer::SetCurrent(nullptr);
        SetLaunchTracker(nullptr);
        COnlineManager::SetInstance(nullptr);
        SetServerFacadeExists(false);
        CLevel::SetCurrent(nullptr);
        ResetApplicationFlags();
        kqf::SetAppFactory(nullptr);
        AppTest::TearDown();
    }

    static void SendSystem(CApplication& app, int32_t code) {
        kqf::SystemEvent event{};
        event.type = kqf::AET_SYSTEM;
        event.code = code;
        EXPECT_FALSE(app.OnEvent(event));
    }

    // An application past its first frame.
    CApplication* Started() {
        CApplication* app = CApplication::GetInstance();
        EXPECT_TRUE(app->Initialize());
        app->Update();
        EXPECT_TRUE(app->IsStarted());
        gTrace.clear();
        return app;
    }

    RecordingMoviePlayer movie_;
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

TEST_F(ApplicationTest, InitFillsTheGameSettingsCreatesTheGameAndSwitchesTheConsoleOn) {
    CApplication::SetLaunchOptions({});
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
    // Fields the game leaves alone keep what the shell had.
    EXPECT_EQ(s.updateMode, kqf::kUpdateDisplayLink);
    EXPECT_EQ(s.msaa, 0);
    EXPECT_FALSE(s.multithreadedGL);
    EXPECT_EQ(app->GetSupportedOrientations(), 12);
    EXPECT_EQ(app->GetOrientation(), 4);
    EXPECT_EQ(shell_.initViews, 1);
    EXPECT_TRUE(app->IsRunning());
    EXPECT_TRUE(kqf::Console::IsEnabled());
    ASSERT_NE(Game(), nullptr);
    EXPECT_GE(ApplicationFlags().launchTimeOfDay, 0);
    EXPECT_LT(ApplicationFlags().launchTimeOfDay, 86400);

    struct sigaction current {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    EXPECT_EQ(app->GetFrameTimeLimit(), -1);
}

TEST_F(ApplicationTest, WithoutAMakerTheGamesOwnGameIsMade) {
    CGame::SetMaker(nullptr);
    CApplication* app = CApplication::GetInstance();
    EXPECT_TRUE(app->Initialize());
    ASSERT_NE(CGame::GetInstance(), nullptr);
    EXPECT_FALSE(CGame::GetInstance()->IsInitialised());
}

TEST_F(ApplicationTest, FramesDoNothingWhileNotRunning) {
    CApplication* app = CApplication::GetInstance();
    app->Update();
    EXPECT_FALSE(app->IsStarted());
    EXPECT_EQ(app->GetDevice(), nullptr);
    EXPECT_TRUE(gTrace.empty()) << Join(gTrace);
}

// The first frame makes the device, starts the game and shows one black
// frame; the game's step starts with the next frame, after the machines.
TEST_F(ApplicationTest, TheFirstFrameStartsTheGameAndDrawsABlackFrame) {
    // A real OpenGL ES 2.0 context, so that the driver presents its frame.
    shell_.createContexts = true;
    CApplication::SetLaunchOptions({});
    MachineProbe probe;
    CApplication* app = CApplication::GetInstance();
    ASSERT_TRUE(app->Initialize());
    app->Update();
    ASSERT_TRUE(app->IsStarted());
    vertix::CKqfDevice* device = app->GetDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Join(gTrace), "game.init(device)");
    EXPECT_EQ(shell_.presented, std::vector<int32_t>{0});
    ASSERT_NE(device->getVideoDriver(), nullptr);
    EXPECT_EQ(device->getVideoDriver()->getDriverType(), vertix::video::EDT_OGLES2);
    EXPECT_EQ(device->getVideoDriver()->getFramebufferState().clearColor, 0xFF000000u);
    // The black frame made the driver's 2D material current.
    EXPECT_EQ(device->getVideoDriver()->getCurrentMaterial(),
              device->getVideoDriver()->get2DMaterial(nullptr, false));

    gTrace.clear();
    const uint32_t framesBefore = vertix::CTimer::getFrameCount();
    app->Update();
    app->Update();
    EXPECT_EQ(app->GetDevice(), device);
    EXPECT_EQ(vertix::CTimer::getFrameCount(), framesBefore + 2);
    EXPECT_EQ(Join(gTrace), "machines game.update game.render machines game.update game.render");
    EXPECT_EQ(Game()->lastDelta, app->GetGameDelta());
    EXPECT_EQ(Game()->lastOrientation, 4);

    // A memory warning has the driver let go of what it can rebuild, its
    // current material (the 2D one of the black frame) first.
    vertix::video::IVideoDriver* driver = device->getVideoDriver();
    driver->setMaterial(driver->get2DMaterial(nullptr, false));
    ASSERT_NE(driver->getCurrentMaterial(), nullptr);
    SendSystem(*app, kqf::kSystemMemoryWarning);
    EXPECT_EQ(driver->getCurrentMaterial(), nullptr);
}

// A device that cannot be made is logged; the game still starts and the
// frames keep running, with no black frame and no device step.
TEST_F(ApplicationTest, AFailedDeviceIsLoggedAndTheLoopKeepsRunning) {
    CApplication* app = CApplication::GetInstance();
    ASSERT_TRUE(app->Initialize());
    // An OpenGL ES 3.0 context is claimed, but none exists.
    app->GetPlatformInfo()->api = 4;
    FILE* previous = kqf::Console::SetOutputStream(stdout);
    ::testing::internal::CaptureStdout();
    app->Update();
    const std::string out = ::testing::internal::GetCapturedStdout();
    kqf::Console::SetOutputStream(previous);
    ASSERT_TRUE(app->IsStarted());
    EXPECT_EQ(app->GetDevice(), nullptr);
    EXPECT_NE(out.find("[game] the engine device could not be created"), std::string::npos) << out;
    EXPECT_TRUE(shell_.presented.empty());
    EXPECT_EQ(Join(gTrace), "game.init(none)");
    gTrace.clear();
    app->Update();
    SendSystem(*app, kqf::kSystemMemoryWarning);
    EXPECT_EQ(Join(gTrace), "game.update game.render");
}

// The engine's own messages reach the framework's console while the device
// lives, each line with its level; a logger installed by someone else stays.
TEST_F(ApplicationTest, EngineMessagesReachTheConsoleWhileTheDeviceLives) {
    CApplication* app = CApplication::GetInstance();
    ASSERT_TRUE(app->Initialize());
    FILE* previous = kqf::Console::SetOutputStream(stdout);
    ::testing::internal::CaptureStdout();
    app->Update();
    ASSERT_NE(vertix::getLogger(), nullptr);
    vertix::logf(vertix::ELL_ERROR, "Zip archive %s has no end record", "demo.zip");
    vertix::logWithHint("file checksum does not match.", "hello.txt", vertix::ELL_ERROR);
    vertix::getLogger()->log(L"caf\u00e9 \U0001F600", vertix::ELL_WARNING);
    vertix::log("hidden below the level", vertix::ELL_DEBUG);
    const std::string out = ::testing::internal::GetCapturedStdout();
    kqf::Console::SetOutputStream(previous);
    // The engine's information (its version, the driver's) is a detailed
    // run's: a plain start prints warnings and errors only.
    EXPECT_EQ(out.find("[vertix] Vertix Engine version "), std::string::npos) << out;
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
    CApplication* second = CApplication::GetInstance();
    ASSERT_TRUE(second->Initialize());
    second->Update();
    EXPECT_EQ(vertix::getLogger(), own);
    second->Destroy();
    EXPECT_EQ(vertix::getLogger(), own);
}

// With a level, every frame hands the active camera's position to the
// streamed city; without a level or a camera nothing is handed on.
TEST_F(ApplicationTest, FramesHandTheCameraPositionToTheLevel) {
    CApplication* app = Started();
    RecordingLevel level;
    app->Update();
    CLevel::SetCurrent(&level);
    app->Update();
    EXPECT_EQ(level.cameraUpdates, 0);

    vertix::Ref<vertix::scene::CCameraSceneNode> camera(new vertix::scene::CCameraSceneNode(
        -1, vertix::core::vector3df(3, 4, 5), vertix::core::vector3df(0, 0, 0)));
    camera->recomputeAbsoluteTransform(false, true);
    vertix::scene::CSceneManager* scene = app->GetDevice()->getSceneManager();
    scene->setCurrentCamera(camera.get());
    app->Update();
    EXPECT_EQ(level.cameraUpdates, 1);
    EXPECT_EQ(level.camera, vertix::core::vector3df(3, 4, 5));
    scene->setCurrentCamera(nullptr);
}

TEST_F(ApplicationTest, TheLimiterHoldsAFrameToTheLimit) {
    CApplication* app = Started();
    app->SetFrameTimeLimit(30);
    const auto start = std::chrono::steady_clock::now();
    app->Update();
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_GE(app->GetRealDelta(), 30);
    EXPECT_LE(app->GetRealDelta(), CApplication::kMaxFrameDeltaMs);
    EXPECT_GE(spent, std::chrono::milliseconds(25));

    // No limit: a frame is never held.
    app->SetFrameTimeLimit(0);
    const auto free = std::chrono::steady_clock::now();
    app->Update();
    EXPECT_LT(std::chrono::steady_clock::now() - free, std::chrono::milliseconds(25));
}

struct DeltaCase {
    uint64_t now;
    uint64_t last;
    int32_t delta;
};

// The game delta goes through a 32-bit float to a signed integer: a step
// back wraps to a difference no int32 holds, which saturates to the clamp.
TEST(ApplicationGameDelta, IsTheClampedStepAndTimeGoingBackGivesTheMaximum) {
    const DeltaCase cases[] = {
        {0, 0, 0},
        {16, 0, 16},
        {1016, 1000, 16},
        {100, 0, 100},
        {5000, 0, 100},
        {0xFFFFFFFFu, 0xFFFFFF00u, 100},
        {0x7FFFFFFFu, 0, 100},
        {0x80000000u, 0, 100},
        {10, 1000000, 100},
        {0, 1, 100},
        {5, 0xFFFFFFFFu, 100},
    };
    for (const DeltaCase& c : cases) {
        EXPECT_EQ(CApplication::ComputeGameDelta(c.now, c.last), c.delta)
            << c.now << " after " << c.last;
    }
}

TEST_F(ApplicationTest, AFixedFrameStepsTheUnscaledClockToo) {
    // The camera follows the unscaled clock: a run that repeats must not
    // take it from the wall clock.
    CApplication::SLaunchOptions options{0, 0, false};
    options.fixedFrameMs = 33;
    CApplication::SetLaunchOptions(options);
    CApplication* app = Started();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    app->Update();
    EXPECT_EQ(app->GetRealDelta(), 33);
    EXPECT_EQ(app->GetGameDelta(), 33);
}

// A run with fixed frame times steps the game at the virtual timer's speed,
// so that a slow motion slows the world and a freeze stops it, while the
// unscaled clock keeps the fixed time.
TEST_F(ApplicationTest, AFixedFrameRunStepsTheGameAtTheTimersSpeed) {
    CApplication::SLaunchOptions options{0, 0, false};
    options.fixedFrameMs = 33;
    CApplication::SetLaunchOptions(options);
    CApplication* app = Started();
    std::vector<int32_t> game;
    std::vector<int32_t> real;
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            app->Update();
            game.push_back(app->GetGameDelta());
            real.push_back(app->GetRealDelta());
        }
    };
    frames(1);
    // Half speed: 16.5 ms a frame, the halves adding up over two frames.
    vertix::CTimer::setSpeed(0.5f);
    frames(4);
    vertix::CTimer::setSpeed(0.0f);
    frames(1);
    vertix::CTimer::setSpeed(1.0f);
    vertix::CTimer::stop();
    frames(1);
    vertix::CTimer::start();
    frames(1);
    EXPECT_EQ(game, (std::vector<int32_t>{33, 16, 17, 16, 17, 0, 0, 33}));
    EXPECT_EQ(real, std::vector<int32_t>(8, 33));
    EXPECT_EQ(Game()->lastDelta, 33);
}

// A tip's freeze stops the world, not the screen: the game's frame runs the
// screen fade and the freeze's own countdown on the frame's real time, so
// the level's fade-in still clears and the freeze ends when its time is up.
TEST_F(ApplicationTest, AFrozenWorldStillFadesInAndItsFreezeEndsInRealTime) {
    CApplication::SLaunchOptions options{0, 0, false};
    options.fixedFrameMs = 33;
    CApplication::SetLaunchOptions(options);
    CApplication* app = Started();
    CHudFade fade;
    fade.SetScreenSize(1136, 640);
    HudFadeIn(&fade, 100);
    SetTimeScale(0, 100, false);
    for (int frame = 0; frame < 3; ++frame) {
        app->Update();
        EXPECT_EQ(app->GetGameDelta(), 0) << frame;
        Game()->CGame::Update(app->GetGameDelta());
    }
    // 99 ms of the 100: nearly clear, and the freeze has 1 ms left.
    EXPECT_TRUE(fade.IsRunning());
    EXPECT_LT(fade.GetAlpha(), 5.0f);
    EXPECT_FALSE(IsNormalTimeScale());
    app->Update();
    Game()->CGame::Update(app->GetGameDelta());
    EXPECT_FALSE(fade.IsRunning());
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.0f);
    EXPECT_TRUE(IsNormalTimeScale());
    EXPECT_FLOAT_EQ(vertix::CTimer::getSpeed(), 1.0f);
    app->Update();
    EXPECT_EQ(app->GetGameDelta(), 33);
}

TEST(ApplicationFixedGameClock, TheFixedTimeAtTheSpeedWithinTheClamp) {
    struct Case {
        int32_t fixedMs;
        bool stopped;
        float speed;
        int32_t steps;
        int32_t lastDelta;
        double clock;
    };
    const Case cases[] = {
        {33, false, 1.0f, 3, 33, 99.0},   {33, false, 0.3f, 10, 10, 99.0},
        {33, false, 0.0f, 2, 0, 0.0},     {33, true, 1.0f, 2, 0, 0.0},
        {33, false, -1.0f, 1, 0, 0.0},    {0, false, 1.0f, 1, 0, 0.0},
        {50, false, 10.0f, 1, 100, 500.0},
    };
    for (const Case& c : cases) {
        double clock = 0.0;
        int32_t delta = -1;
        for (int32_t i = 0; i < c.steps; ++i) {
            delta = CApplication::StepFixedGameClock(clock, c.fixedMs, c.stopped, c.speed);
        }
        EXPECT_EQ(delta, c.lastDelta) << c.fixedMs << " ms at " << c.speed;
        EXPECT_NEAR(clock, c.clock, 1e-3) << c.fixedMs << " ms at " << c.speed;
    }
}

// The HUD's widgets run on the frame's real duration: a stopped world (a
// tutorial tip's freeze) must not stop the panel that waits for the tap.
TEST_F(ApplicationTest, TheHudsWidgetsRunOnTheRealFrameTimeWhileTheGameStands) {
    CApplication* app = Started();
    app->Update();
    vertix::CTimer::stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    app->Update();
    const int32_t real = app->GetRealDelta();
    const int32_t game = app->GetGameDelta();
    vertix::CTimer::start();
    EXPECT_EQ(game, 0);
    EXPECT_GE(real, 30);
    CGameHudWorld world;
    EXPECT_EQ(world.LastFrameTimeMs(), real);
}

// The HUD movie slows down with a slow motion as the world does, but a
// frozen world does not stop it: a panel hidden under a tutorial tip's
// freeze plays its hide and leaves the screen.
TEST_F(ApplicationTest, TheHudMovieRunsOnTheWorldsTimeUnlessTheWorldStandsFrozen) {
    CApplication::SLaunchOptions options{0, 0, false};
    options.fixedFrameMs = 33;
    CApplication::SetLaunchOptions(options);
    CApplication* app = Started();
    CGameHudWorld world;
    app->Update();
    EXPECT_EQ(world.MovieFrameTimeMs(), 33);
    SetTimeScale(30, 1000, false);
    app->Update();
    EXPECT_GT(app->GetGameDelta(), 0);
    EXPECT_LT(app->GetGameDelta(), 33);
    EXPECT_EQ(world.MovieFrameTimeMs(), app->GetGameDelta());
    SetTimeScale(0, 1000, false);
    app->Update();
    EXPECT_EQ(app->GetGameDelta(), 0);
    EXPECT_EQ(world.MovieFrameTimeMs(), 33);
    ResetTimeScale();
}

TEST_F(ApplicationTest, DeltasAreClampedAfterAStallAndAfterTimeGoesBack) {
    CApplication* app = Started();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    app->Update();
    EXPECT_EQ(app->GetRealDelta(), CApplication::kMaxFrameDeltaMs);
    EXPECT_EQ(app->GetGameDelta(), CApplication::kMaxFrameDeltaMs);
    EXPECT_EQ(Game()->lastDelta, CApplication::kMaxFrameDeltaMs);

    app->Update();
    EXPECT_LT(app->GetGameDelta(), CApplication::kMaxFrameDeltaMs);

    vertix::CTimer::setTime(1000000);
    app->Update();
    app->Update();
    EXPECT_LT(app->GetGameDelta(), CApplication::kMaxFrameDeltaMs);
    vertix::CTimer::setTime(10);
    app->Update();
    EXPECT_EQ(app->GetGameDelta(), CApplication::kMaxFrameDeltaMs);
}

// Before the first frame only the movie player hears the lifecycle: the game
// has not started, and a memory warning finds no device.
TEST_F(ApplicationTest, EventsBeforeTheFirstFrameOnlyTouchTheMoviePlayer) {
    CApplication* app = CApplication::GetInstance();
    ASSERT_TRUE(app->Initialize());
    ApplicationFlags().movieFinished = false;
    SendSystem(*app, kqf::kSystemWillResignActive);
    SendSystem(*app, kqf::kSystemMemoryWarning);
    EXPECT_EQ(Join(gTrace), "movie.stop movie.close");
    EXPECT_TRUE(ApplicationFlags().movieInterrupted);
    EXPECT_FALSE(Game()->IsPaused());
    gTrace.clear();
    SendSystem(*app, kqf::kSystemBecameActive);
    EXPECT_EQ(Join(gTrace), "movie.update");
    EXPECT_FALSE(ApplicationFlags().movieInterrupted);
}

struct LifecycleCase {
    const char* name;
    std::vector<int32_t> codes;
    bool moviePlaying;
    bool online;
    const char* trace;
};

TEST_F(ApplicationTest, LifecycleEventsPauseAndResumeTheGame) {
    const LifecycleCase cases[] = {
        {"resign", {0}, false, false, "game.pause"},
        {"resign-2", {2}, false, false, "game.pause"},
        {"resign-movie", {2}, true, false, "game.pause movie.stop movie.close"},
        {"resign-active", {2, 1}, false, false, "game.pause game.resume track(01)"},
        {"resign-active-movie",
         {2, 1},
         true,
         false,
         "game.pause movie.stop movie.close game.resume track(01) movie.update"},
        {"active-movie", {1}, true, false, "track(01) movie.play"},
        {"background", {4}, false, false, "level.background game.pause"},
        {"background-online", {4}, false, true, "online.keepalive level.background game.pause"},
        {"background-twice-online",
         {4, 4},
         false,
         true,
         "online.keepalive level.background game.pause level.background"},
        {"foreground",
         {4, 5},
         false,
         false,
         "level.background game.pause game.resume level.foreground track(01)"},
        {"terminate", {3}, false, false, ""},
        {"others", {6, 7, -1, 100}, false, false, ""},
    };
    CApplication* app = Started();
    RecordingOnline online;
    RecordingLevel level;
    CLevel::SetCurrent(&level);
    SetServerFacadeExists(true);
    for (const LifecycleCase& c : cases) {
        ResetApplicationFlags();
        Game()->ResumeGame();
        ApplicationFlags().movieFinished = !c.moviePlaying;
        online.SetOnline(c.online);
        online.pending = nullptr;
        COnlineManager::SetInstance(&online);
        gTrace.clear();
        for (int32_t code : c.codes) {
            SendSystem(*app, code);
        }
        EXPECT_EQ(Join(gTrace), c.trace) << c.name;
    }
    // The keep-alive's answer lets the next background send one again.
    ResetApplicationFlags();
    online.SetOnline(true);
    gTrace.clear();
    SendSystem(*app, kqf::kSystemEnteredBackground);
    EXPECT_TRUE(ApplicationFlags().keepAliveSent);
    ASSERT_TRUE(online.pending);
    online.pending();
    EXPECT_FALSE(ApplicationFlags().keepAliveSent);

    EXPECT_FALSE(app->WillTerminate());
    SendSystem(*app, kqf::kSystemWillTerminate);
    EXPECT_TRUE(app->WillTerminate());
    kqf::OrientationEvent turned{};
    turned.type = kqf::AET_ORIENTATION;
    EXPECT_FALSE(app->OnEvent(turned));
}

TEST_F(ApplicationTest, NotificationsAreScheduledInTheBackgroundAndCancelledInFront) {
    CApplication* app = CApplication::GetInstance();
    platform::ResetNotificationServices();
    platform::LocalNotification reminder;
    reminder.alertBody = "come back";
    platform::ScheduleLocalNotification(reminder);
    // The game's own reminders need its texts; going to the background keeps
    // what is scheduled, coming back cancels every reminder.
    SendSystem(*app, kqf::kSystemEnteredBackground);
    EXPECT_EQ(platform::ScheduledLocalNotifications().size(), 1u);
    SendSystem(*app, kqf::kSystemWillEnterForeground);
    EXPECT_TRUE(platform::ScheduledLocalNotifications().empty());
    // Launch tracking is reported even before the game runs.
    EXPECT_EQ(Join(gTrace), "track(01)");
}

// The platform's background and foreground reach the visual manager: with
// "FreeTexturesWhenBreak" the scene's mip-mapped textures give their data
// back in the background and load again in front.
TEST_F(ApplicationTest, TheBackgroundGivesTheScenesTexturesBack) {
    CApplication* app = Started();
    ASSERT_NE(app->GetDevice(), nullptr);
    vertix::video::IVideoDriver* driver = app->GetDevice()->getVideoDriver();
    ASSERT_NE(driver, nullptr);
    std::unique_ptr<CSettingsManager> ownSettings;
    if (CSettingsManager::GetInstance() == nullptr) {
        ownSettings = std::make_unique<CSettingsManager>();
    }
    auto table = std::make_unique<CParamGroupSet>();
    table->GetOrCreateGroup("Device").SetBool(FixedString128("FreeTexturesWhenBreak"), true);
    CSettingsManager::GetInstance()->AdoptTable("DeviceProfile", std::move(table));
    CVisualManager visual;
    visual.SetVideoDriver(driver);
    visual.Init();
    vertix::video::STextureDescription chain;
    chain.pixelFormat = vertix::video::EPF_A8R8G8B8;
    chain.width = chain.height = 8;
    chain.mipmaps = 1;
    boost::intrusive_ptr<vertix::video::ITexture> texture =
        driver->getTextureManager()->addTexture("scene_chain", chain, false);
    ASSERT_NE(texture, nullptr);
    ASSERT_GT(texture->getLevelCount(), 1u);

    SendSystem(*app, kqf::kSystemEnteredBackground);
    EXPECT_EQ(visual.GetFreedSceneTextureCount(), 1u);
    SendSystem(*app, kqf::kSystemWillEnterForeground);
    EXPECT_EQ(visual.GetFreedSceneTextureCount(), 0u);
    texture.reset();
    driver->getTextureManager()->removeUnreferencedTextures();
}

struct MovieCase {
    const char* name;
    bool paused;
    bool started;
    int32_t notice;
    const char* trace;
    bool finished;
    bool interrupted;
    bool rotationFree;
};

TEST_F(ApplicationTest, MovieNoticesKeepThePlayerConsistent) {
    const MovieCase cases[] = {
        {"started", false, false, 1, "", false, false, false},
        {"state-running", false, true, 4, "movie.play", false, false, false},
        {"state-paused-unstarted", true, false, 4, "movie.stop movie.close", false, true, false},
        {"state-paused-started", true, true, 4, "", false, false, false},
        {"finished", false, true, 5, "movie.stop movie.close", true, false, true},
        {"nine-running", false, true, 9, "movie.stop movie.close", true, false, true},
        {"nine-paused", true, true, 9, "movie.stop movie.close", false, true, false},
        {"other", false, true, 2, "", false, false, false},
    };
    CApplication* app = Started();
    for (const MovieCase& c : cases) {
        ResetApplicationFlags();
        SApplicationFlags& flags = ApplicationFlags();
        flags.movieFinished = false;
        flags.rotationFree = false;
        flags.movieStarted = c.started;
        if (c.paused) {
            Game()->PauseGame();
        } else {
            Game()->ResumeGame();
        }
        gTrace.clear();
        app->OnMoviePlayerEvent(nullptr, c.notice);
        EXPECT_EQ(Join(gTrace), c.trace) << c.name;
        EXPECT_EQ(flags.movieFinished, c.finished) << c.name;
        EXPECT_EQ(flags.movieInterrupted, c.interrupted) << c.name;
        EXPECT_EQ(flags.rotationFree, c.rotationFree) << c.name;
    }
    ResetApplicationFlags();
    app->OnMoviePlayerEvent(nullptr, 1);
    EXPECT_TRUE(ApplicationFlags().movieStarted);
    EXPECT_FALSE(ApplicationFlags().rotationFree);
}

TEST_F(ApplicationTest, OnlyLandscapeIsAllowedAndAMovieHoldsTheSide) {
    CApplication* app = CApplication::GetInstance();
    for (int32_t code : {0, 1, 2, 5, 8, 12}) {
        EXPECT_FALSE(app->IsOrientationAllowed(code)) << code;
    }
    EXPECT_EQ(ApplicationFlags().landscapeAngle, 90);
    EXPECT_TRUE(app->IsOrientationAllowed(4));
    EXPECT_EQ(ApplicationFlags().landscapeAngle, 270);

    // A movie starts: the other side is refused, the current one accepted.
    app->OnMoviePlayerEvent(nullptr, 1);
    EXPECT_FALSE(app->IsOrientationAllowed(3));
    EXPECT_EQ(ApplicationFlags().landscapeAngle, 270);
    EXPECT_TRUE(app->IsOrientationAllowed(4));

    // Playback finished: both sides again, and the angle follows.
    app->OnMoviePlayerEvent(nullptr, 5);
    EXPECT_TRUE(app->IsOrientationAllowed(3));
    EXPECT_EQ(ApplicationFlags().landscapeAngle, 90);
    app->OnMoviePlayerEvent(nullptr, 1);
    EXPECT_FALSE(app->IsOrientationAllowed(4));
    EXPECT_TRUE(app->IsOrientationAllowed(3));
}

class HookedState final : public CGameState {
public:
    bool IsType(int32_t type) const override { return type == kStateLoadingScreen; }
    void Update(int32_t) override {}
    void Render() override {}
    void ReservedHook2() override { gTrace.push_back("state.hook"); }
    ~HookedState() override { gTrace.push_back("state.delete"); }
};

// The first framework hook reaches the game-flow machine's top state; the
// teardown shuts the game down and takes the machine and its states along.
TEST_F(ApplicationTest, HooksReachTheTopStateAndTeardownTakesTheGameAlong) {
    CApplication* app = Started();
    CStateMachine::GetGlobal().PushState(new HookedState());
    app->Update();
    gTrace.clear();
    app->GameHook17();
    app->GameHook18();
    EXPECT_EQ(Join(gTrace), "state.hook");

    vertix::Ref<vertix::io::CFileSystem> files(app->GetDevice()->getFileSystem());
    ASSERT_TRUE(files->addFolderArchive(root_.c_str(), true, true));
    ASSERT_GT(files->getArchiveCount(), 0u);
    gTrace.clear();
    app->Destroy();
    EXPECT_EQ(Join(gTrace), "game.shutdown game.delete state.delete");
    EXPECT_EQ(files->getArchiveCount(), 0u);
    EXPECT_EQ(CGame::GetInstance(), nullptr);
    EXPECT_EQ(CApplication::PeekInstance(), nullptr);
}

}  // namespace

// The game's own CGame on a real OpenGL ES 2.0 context with spares.
class RealGameTest : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        CGame::SetMaker(nullptr);
        shell_.createContexts = true;
        CApplication::SetLaunchOptions({kqf::kGraphicsApiES2, 0, false});
    }
};

TEST_F(RealGameTest, TheCpuWorkerBorrowsAFreeSpareContextTheWorldWorkerNone) {
    // Before the first frame no engine worker holds the one spare context.
    CApplication* app = CApplication::GetInstance();
    ASSERT_TRUE(app->Initialize());
    CGame* game = CGame::GetInstance();
    game->StartWorkers();
    auto* cpu = static_cast<CpuTaskWorkerThread*>(game->CpuWorker());
    auto* world = static_cast<WorldTaskWorkerThread*>(game->WorldWorker());
    ASSERT_NE(cpu, nullptr);
    ASSERT_NE(world, nullptr);
    while (!cpu->started || !world->started) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(cpu->borrowedContext);
    EXPECT_EQ(app->GetBorrowedContexts(), 1);
    EXPECT_EQ(cpu->scratchLimit, CpuTaskWorkerThread::kScratchLimit);
    // The heap keeps its reserve in whole words after a small header.
    EXPECT_GE(cpu->scratchAvailable, CpuTaskWorkerThread::kScratchReserve - 64);
    EXPECT_FALSE(world->hadContext);
    EXPECT_EQ(world->scratchAvailable, 0u);
    game->StopWorkers();
    EXPECT_EQ(app->GetBorrowedContexts(), 0);
    EXPECT_EQ(game->CpuWorker(), nullptr);
}

TEST_F(RealGameTest, StartsWithWorkersOverlaysAndTurnsTheFramebuffer) {
    CApplication* app = Started();
    CGame* game = CGame::GetInstance();
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->IsInitialised());
    ASSERT_NE(app->GetDevice(), nullptr);

    // The 640 x 1136 screen held in landscape: 1136 x 640.
    ASSERT_NE(game->statisticsText, nullptr);
    ASSERT_NE(game->soundText, nullptr);
    EXPECT_EQ(game->statisticsText->getRelativePosition(),
              vertix::core::rect<int32_t>(0, 600, 1136, 640));
    EXPECT_EQ(game->soundText->getRelativePosition(),
              vertix::core::rect<int32_t>(852, 0, 1136, 100));
    EXPECT_EQ(game->statisticsText->getBackgroundColor(),
              vertix::video::SColor(0x40, 0x40, 0x40, 0xc0));
    // The sound state is written in the engine's built-in font; both texts
    // are elements under the environment's root.
    vertix::CGUIEnvironment* gui = app->GetDevice()->getGUIEnvironment();
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(gui->getBuiltInFont(), nullptr);
    EXPECT_EQ(game->soundText->getOverrideFont(), gui->getBuiltInFont());
    EXPECT_EQ(game->statisticsText->getParent(), gui);
    EXPECT_FALSE(game->statisticsText->isVisible());

    // Both workers run; the engine's loading worker holds the one spare
    // context, so the CPU worker goes without.
    ASSERT_NE(game->CpuWorker(), nullptr);
    ASSERT_NE(game->WorldWorker(), nullptr);

    // Orientation masks 4 and 8 turn the main framebuffer to 3 and 1.
    auto* screen = dynamic_cast<vertix::video::IVideoDriver::IFramebuffer*>(
        app->GetDevice()->getVideoDriver()->getScreenRenderTarget(0));
    ASSERT_NE(screen, nullptr);
    for (auto [mask, orientation] : {std::pair{4, 3}, std::pair{8, 1}, std::pair{2, 1}}) {
        game->OnOrientationChanged(mask);
        EXPECT_EQ(screen->getOrientation(), orientation) << mask;
    }
}

// The profile the documents folder holds, as the game mounted it, giving
// the frame-time limit `limit`.
static void WriteFrameTimeLimit(int64_t limit) {
    std::ofstream(platform::DocumentsPath() + "/DeviceProfile.xml")
        << "<attributes><group name=\"Device\"><int name=\"FPSLimit\" value=\"" << limit
        << "\"/></group></attributes>\n";
    CSettingsManager::GetInstance()->LoadTable("DeviceProfile", true);
}

TEST_F(RealGameTest, TheDeviceProfileLimitsTheFrameTimeFromTheNextFrame) {
    CApplication* app = Started();
    // Frames per second on the framework's clock; every frame's real delta
    // is at least `held` milliseconds.
    auto framesPerSecond = [app](int32_t frames, int32_t held) {
        app->Update();  // the limit read by the previous frame holds from here
        const int64_t start = kqf::GetMilliseconds();
        for (int32_t i = 0; i < frames; ++i) {
            app->Update();
            EXPECT_GE(app->GetRealDelta(), held) << i;
        }
        return 1000.0 * frames / static_cast<double>(kqf::GetMilliseconds() - start);
    };
    WriteFrameTimeLimit(33);
    app->Update();
    EXPECT_EQ(app->GetFrameTimeLimit(), 33);
    EXPECT_LE(framesPerSecond(12, 33), 30.5);
    WriteFrameTimeLimit(0);
    app->Update();
    EXPECT_EQ(app->GetFrameTimeLimit(), 0);
    // Without the limit a frame is never held: well above the limited rate.
    EXPECT_GT(framesPerSecond(12, 0), 34.0);
}

// The limiter counts a frame's time up to the longest step, so a limit past
// it would hold the first frame for ever; a negative one means none. Both are
// clamped by the settings reader with a line, once for each time the profile
// is read, never again by the frames that use it.
TEST_F(RealGameTest, AFrameTimeLimitOutsideWhatTheLimiterWaitsForIsClamped) {
    CApplication* app = Started();
    struct Case {
        int64_t configured;
        int32_t used;
        bool logged;
    };
    const Case cases[] = {{-2147483648LL, 0, true},
                          {2147483647, CApplication::kMaxFrameDeltaMs, true},
                          {101, CApplication::kMaxFrameDeltaMs, true},
                          {CApplication::kMaxFrameDeltaMs, CApplication::kMaxFrameDeltaMs, false},
                          {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        FILE* previous = kqf::Console::SetOutputStream(stdout);
        ::testing::internal::CaptureStdout();
        WriteFrameTimeLimit(c.configured);
        app->Update();
        app->Update();
        const std::string out = ::testing::internal::GetCapturedStdout();
        kqf::Console::SetOutputStream(previous);
        EXPECT_EQ(app->GetFrameTimeLimit(), c.used);
        const std::string line = "[settings] device profile Device/FPSLimit " +
                                 std::to_string(c.configured) +
                                 " is outside 0 to 100: " + std::to_string(c.used) + " is used";
        EXPECT_EQ(out.find(line) != std::string::npos, c.logged) << out;
        EXPECT_EQ(out.find(line) == out.rfind(line), true) << out;
    }
}

TEST_F(ApplicationTest, InjectedTouchesReachTheReceiversOnTheNextFrame) {
    CApplication* app = Started();
    struct TouchRecorder final : kqf::EventReceiver {
        bool OnEvent(kqf::CoreEvent& event) override {
            if (event.type == kqf::IET_TOUCHPAD_BEGAN || event.type == kqf::IET_TOUCHPAD_ENDED) {
                const auto& touch = static_cast<kqf::TouchEvent&>(event);
                seen.push_back(std::to_string(touch.type) + ":" + std::to_string(touch.touchId));
            }
            return false;
        }
        std::vector<std::string> seen;
    } recorder;
    ASSERT_TRUE(app->GetEventManager()->AddEventReceiver(&recorder, 1000));
    InjectTouch(true, 3, 100.0f, 50.0f);
    InjectTouch(false, 3, 100.0f, 50.0f);
    app->Update();
    app->GetEventManager()->RemoveEventReceiver(&recorder);
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"216:3", "218:3"}));
}
