#include "application.h"

#include <algorithm>
#include <cmath>
#include <csignal>

#include "console_logger.h"
#include "content.h"
#include "control_btn.h"
#include "game.h"
#include "game_file_system.h"
#include "game_random.h"
#include "game_scene_manager.h"
#include "game_services.h"
#include "hud_fade.h"
#include "kqf/console.h"
#include "kqf/event.h"
#include "kqf/thread.h"
#include "mem_stream.h"
#include "menu_base.h"
#include "progress_service.h"
#include "shop_screen.h"
#include "sonmo/sonmo.h"
#include "state_machine.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "vertix/io/file_system.h"
#include "vertix/object_factory.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"
#include "vertix/video/material.h"
#include "vertix/video/video_driver.h"
#include "visual_manager.h"

#include "GameDelegate/GameDelegate.h"
#include "GameDelegate/NativeAlerts.h"
#include "game_delegate_host.h"

namespace {

// The game's engine object factory, current from static initialisation on,
// before the engine device asks for its file system and scene manager.
CGameEngineObjectFactory gEngineObjectFactory(&MakeGameSceneManager);

CApplication* gApplication = nullptr;
CApplication::SLaunchOptions gLaunchOptions;
CApplication::FrameObserver gFrameObserver = nullptr;

kqf::App* CreateApplicationObject() {
    return CApplication::GetInstance();
}

int64_t Clamp(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : (value > high ? high : value);
}

// Orientation codes of the listener's question.
// The seed of the game's random numbers in a run that repeats.
constexpr uint32_t kRepeatableSeed = 1;
constexpr int32_t kLandscapeAt90 = 3;
constexpr int32_t kLandscapeAt270 = 4;

}  // namespace

const CApplication::SLaunchOptions& CApplication::GetLaunchOptions() {
    return gLaunchOptions;
}

void CApplication::SetLaunchOptions(const SLaunchOptions& options) {
    gLaunchOptions = options;
}

void CApplication::SetFrameObserver(FrameObserver observer) {
    gFrameObserver = observer;
}

namespace {

// The touch controls' recent-press and recent-tap windows run on the
// application's frame clock, which a fixed-frame run steps exactly.
uint64_t ApplicationClock() {
    const CApplication* app = CApplication::PeekInstance();
    return app != nullptr ? app->GetClockMs() : 0;
}

}  // namespace

CApplication::CApplication() {
    gApplication = this;
    CControlBtn::SetClock(&ApplicationClock);
    // The screens stand below the application and reach it through what it
    // hands them: the frame time and driver of the movies, the store-state
    // tracker and event manager of the menus, the content check of the
    // runtime's fonts.
    CSwfMovie::SetGameEnvironment(
        [] {
            const CApplication* app = CApplication::PeekInstance();
            return app != nullptr ? app->GetGameDelta() : 0;
        },
        []() -> vertix::video::IVideoDriver* {
            const CApplication* app = CApplication::PeekInstance();
            return app != nullptr && app->GetDevice() != nullptr
                       ? app->GetDevice()->getVideoDriver()
                       : nullptr;
        });
    CMenuBase::SetGameHooks(
        [](int32_t from, int32_t to, bool) { CGame::OnStoreStateChange(from, to); },
        []() -> kqf::EventManager* {
            CApplication* app = CApplication::PeekInstance();
            return app != nullptr ? app->GetEventManager() : nullptr;
        });
    CSwfHost::SetContentFailureReporter([](const char* file, const char* reason) {
        veld2::ReportContentFailure(file, reason);
    });
    CShopScreen::SetGameDevice([]() -> vertix::CKqfDevice* {
        CApplication* app = CApplication::PeekInstance();
        return app != nullptr ? app->GetDevice() : nullptr;
    });
    CHudFade::SetCommandRecorder([](const char* text) {
        if (CLevel* level = CLevel::GetCurrent()) {
            level->SetCommandScreen(text);
        }
    });
    // The game's own engine object factory is installed at static
    // initialisation; this only makes sure that some factory exists.
    vertix::getObjectFactory();
}

CApplication::~CApplication() {
    mDevice.reset();
    RemoveEngineLogger();
    if (gApplication == this) {
        gApplication = nullptr;
        CControlBtn::SetClock(nullptr);
    }
}

CApplication* CApplication::GetInstance() {
    if (gApplication == nullptr) {
        new CApplication();
    }
    return gApplication;
}

CApplication* CApplication::PeekInstance() {
    return gApplication;
}

void CApplication::RegisterFactory() {
    kqf::SetAppFactory(&CreateApplicationObject);
    InstallGameDelegateHost();
}

bool CApplication::WillTerminate() const {
    return ApplicationFlags().willTerminate;
}

bool CApplication::Init(kqf::CreationSettings* settings) {
    settings->x = 50;
    settings->y = 50;
    settings->flag5 = false;
    settings->stencil = true;
    // No API bit: the shell adds OpenGL ES 1.1 and 2.0 and does not ask for 3.0.
    settings->graphicsApi = 32;
    settings->colorBits = 24;
    settings->depthBits = 24;
    settings->flag24 = true;
    settings->sharedContexts = 1;
    settings->initialOrientation = kqf::kOrientationLandscapeRight;
    settings->supportedOrientations =
        kqf::kOrientationLandscapeRight | kqf::kOrientationLandscapeLeft;
    if (gLaunchOptions.graphicsApi >= 0) {
        settings->graphicsApi = gLaunchOptions.graphicsApi;
    }
    if (gLaunchOptions.updateMode >= kqf::kUpdateDisplayLink &&
        gLaunchOptions.updateMode <= kqf::kUpdateEventPump) {
        settings->updateMode = gLaunchOptions.updateMode;
    }

    // A peer that closes its socket must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    SetSupportedOrientations(kqf::kOrientationLandscapeRight | kqf::kOrientationLandscapeLeft);
    CGame* game = CGame::Create();
    if (game == nullptr) {
        return false;
    }
    // The first launch on the one slow device says that data is unpacked.
    ShowFirstLoadUnpackMessage(true);
    game->fpsOverlayShown = gLaunchOptions.statisticsOverlay;
    game->composeChain = gLaunchOptions.composeChain;
    game->physicsDebug = gLaunchOptions.physicsDebug;
    game->boot = gLaunchOptions.boot;
    game->navMeshDebug = gLaunchOptions.navMeshDebug;
    game->SetDemo(gLaunchOptions.demo);
    if (!App::Init(settings)) {
        return false;
    }
    kqf::Console::SetEnabled(true);
    // The engine device turns the created version into its driver choice;
    // no version gives the null driver.
    if (gLaunchOptions.nullDriver) {
        GetPlatformInfo()->api = 0;
    }
    return true;
}

void CApplication::Update() {
    if (!IsRunning()) {
        return;
    }
    if (!mStarted) {
        FirstFrame();
        if (gFrameObserver != nullptr) {
            gFrameObserver(++mFrameCount);
        }
        return;
    }
    if (!IsViewControlled()) {
        const int32_t orientation = GetOrientation();
        CGame* game = CGame::GetInstance();
        if (orientation != 0 && game != nullptr) {
            game->OnOrientationChanged(orientation);
        }
    }
    App::Update();
    // Without a device (its creation failed) the loop keeps running with
    // the device step skipped.
    if (mDevice) {
        mDevice->run();
    }
    LimitFrame();
    StepGame(mGameDelta);

    CLevel* level = CLevel::GetCurrent();
    vertix::scene::CSceneManager* scene = mDevice ? mDevice->getSceneManager() : nullptr;
    vertix::scene::ICameraSceneNode* camera = scene ? scene->getActiveCamera() : nullptr;
    if (level != nullptr && camera != nullptr) {
        const vertix::core::vector3df position = camera->getSortPosition();
        level->SetStreamingCameraPosition(position.x, position.y, position.z);
    }
    if (gFrameObserver != nullptr) {
        gFrameObserver(++mFrameCount);
    }
}

void CApplication::StepGame(int32_t gameDeltaMs) {
    UpdateAllStateMachines(gameDeltaMs);
    if (CGame* game = CGame::GetInstance()) {
        game->Update(gameDeltaMs);
        game->Render();
    }
}

void CApplication::FirstFrame() {
    MakeMainContextCurrent();
    // A run that repeats draws the same random numbers every time.
    if (gLaunchOptions.fixedFrameMs > 0) {
        SeedGameRand(kRepeatableSeed);
        ServiceRandom().Seed(kRepeatableSeed);
    }
    // The engine uses only a logger installed before its device exists; with
    // none, every engine message (a damaged archive, a failed driver) is lost.
    // A logger someone else installed stays.
    if (vertix::getLogger() == nullptr) {
        mLogger = vertix::Ref<vertix::ILogger>(new CConsoleLogger());
        vertix::setLogger(mLogger.get());
    }
    vertix::SDeviceCreationParameters parameters;
    // The engine's information (its version, the driver's, each texture it
    // loads) is a detailed run's; a healthy start prints its warnings and
    // errors only.
    parameters.logLevel = gLaunchOptions.engineDebugLog ? vertix::ELL_DEBUG : vertix::ELL_WARNING;
    mDevice = vertix::createDevice(this, parameters);
    if (!mDevice) {
        kqf::Console::Println("[game] the engine device could not be created");
    } else {
        // Binary tables and graph files open through the engine's archives.
        MemStream::SetFileSystem(mDevice->getFileSystem());
    }
    CGame::Start();
    if (mDevice) {
        DrawBlackFrame();
    }
    // The first game step measures from here, not from the process start.
    mLastRealTime = vertix::CTimer::getRealTime();
    mPreviousRealTime = mLastRealTime;
    mLastVirtualTime = static_cast<uint32_t>(vertix::CTimer::getTime());
    mStarted = true;
}

void CApplication::DrawBlackFrame() {
    vertix::video::IVideoDriver* driver = mDevice->getVideoDriver();
    if (driver == nullptr) {
        return;
    }
    const vertix::video::SColor black(0, 0, 0, 255);
    driver->beginScene(0);
    if (driver->getFramebufferState().clearColor != black.color) {
        driver->setClearColor(black);
    }
    driver->clearBuffers(vertix::video::ECB_COLOR | vertix::video::ECB_DEPTH |
                         vertix::video::ECB_STENCIL);
    driver->enter2DMode();
    // The frame's black comes from the clear; the rectangle lies off screen
    // and only makes the 2D material current once.
    driver->setMaterial(driver->get2DMaterial(nullptr, false));
    const vertix::core::rect<int32_t> offScreen(-2, -2, -1, -1);
    driver->draw2DRectangleGradient(offScreen, black, black, black, black, nullptr);
    driver->leave2DMode();
    driver->endScene();
    driver->presentFrame(0);
}

int32_t CApplication::ComputeGameDelta(uint64_t virtualNow, uint64_t lastVirtual) {
    const uint64_t step = virtualNow - lastVirtual;
    const float asFloat = static_cast<float>(step);
    // A float at or past 2^31 has no int32 value: it saturates.
    const int32_t stepMs = asFloat >= 2147483648.0f ? INT32_MAX : static_cast<int32_t>(asFloat);
    return static_cast<int32_t>(Clamp(stepMs, 0, kMaxFrameDeltaMs));
}

int32_t CApplication::StepFixedGameClock(double& clockMs, int32_t fixedFrameMs, bool timerStopped,
                                         float timerSpeed) {
    if (timerStopped || !(timerSpeed > 0.0f) || fixedFrameMs <= 0) {
        return 0;
    }
    const double before = std::floor(clockMs);
    clockMs += static_cast<double>(fixedFrameMs) * static_cast<double>(timerSpeed);
    const double step = std::floor(clockMs) - before;
    return static_cast<int32_t>(std::clamp(step, 0.0, static_cast<double>(kMaxFrameDeltaMs)));
}

void CApplication::LimitFrame() {
    mPreviousRealTime = mLastRealTime;
    mLastRealTime = vertix::CTimer::getRealTime();
    // Times are unsigned; their difference is read as signed so that a clock
    // that went backwards shows as a negative step.
    auto elapsed = [this] { return static_cast<int64_t>(mLastRealTime - mPreviousRealTime); };
    if (mFrameTimeLimit >= 1) {
        int64_t spent = Clamp(elapsed(), 0, kMaxFrameDeltaMs);
        while (mFrameTimeLimit > spent) {
            kqf::Thread::Sleep(static_cast<int32_t>(mFrameTimeLimit - spent));
            mLastRealTime = vertix::CTimer::getRealTime();
            if (elapsed() < 0) {
                break;
            }
            spent = Clamp(elapsed(), 0, kMaxFrameDeltaMs);
        }
    }
    mRealDelta = static_cast<int32_t>(Clamp(elapsed(), 0, kMaxFrameDeltaMs));

    // The virtual time is kept as a 32-bit millisecond count.
    const uint64_t virtualNow = static_cast<uint32_t>(vertix::CTimer::getTime());
    mGameDelta = ComputeGameDelta(virtualNow, mLastVirtualTime);
    if (gLaunchOptions.fixedFrameMs > 0) {
        // A run that repeats steps its unscaled clock (which the camera and
        // the HUD follow) by the fixed time, and the game by the fixed time
        // at the virtual timer's speed, so that a slow motion or a freeze
        // reaches the world as it does in play.
        mGameDelta = StepFixedGameClock(mFixedVirtualMs, gLaunchOptions.fixedFrameMs,
                                        vertix::CTimer::isStopped(), vertix::CTimer::getSpeed());
        mRealDelta = gLaunchOptions.fixedFrameMs;
    }
    mLastVirtualTime = virtualNow;
    mClockMs += static_cast<uint64_t>(mRealDelta);
}

bool CApplication::OnEvent(kqf::CoreEvent& event) {
    if (event.type != kqf::AET_SYSTEM) {
        return false;
    }
    SApplicationFlags& flags = ApplicationFlags();
    CGame* game = mStarted ? CGame::GetInstance() : nullptr;
    switch (static_cast<kqf::SystemEvent&>(event).code) {
        case 0:
        case kqf::kSystemWillResignActive:
            kqf::Console::Println("App Resign Active");
            if (game != nullptr) {
                game->PauseGame();
            }
            if (!flags.movieFinished) {
                flags.movieInterrupted = true;
                MoviePlayer::Stop();
                MoviePlayer::Close();
            }
            break;
        case kqf::kSystemBecameActive:
            kqf::Console::Detail("App Became Active");
            if (game != nullptr) {
                if (game->IsPaused()) {
                    game->ResumeGame();
                }
                TrackLaunch(false, true);
            }
            if (!flags.movieFinished) {
                if (flags.movieInterrupted) {
                    flags.movieInterrupted = false;
                    MoviePlayer::Update();
                } else {
                    MoviePlayer::Play();
                }
            }
            break;
        case kqf::kSystemWillTerminate:
            flags.willTerminate = true;
            break;
        case kqf::kSystemEnteredBackground:
            kqf::Console::Println("App Enter Background");
            if (game != nullptr) {
                COnlineManager* online = COnlineManager::GetInstance();
                if (online != nullptr && online->IsOnline() && ServerFacadeExists() &&
                    !flags.keepAliveSent) {
                    flags.keepAliveSent = true;
                    online->SendKeepAlive([] { ApplicationFlags().keepAliveSent = false; });
                }
                if (CLevel* level = CLevel::GetCurrent()) {
                    level->OnBackground();
                }
                if (!game->IsPaused()) {
                    game->PauseGame();
                }
            }
            // The scene's textures (render targets too) give their memory
            // back while nobody sees them.
            if (CVisualManager* visual = CVisualManager::GetInstance()) {
                visual->UnloadEffects();
                visual->FreeSceneTextures(true, true);
            }
            ScheduleLocalNotifications(true);
            // Nothing plays in the background: the sound engine's thread
            // sleeps there rather than mixing for nobody.
            if (sonmo::GetSonmoEngineInternal() != nullptr) {
                sonmo::GetSonmoEngine()->Suspend();
            }
            break;
        case kqf::kSystemWillEnterForeground:
            kqf::Console::Println("App Enter Foreground");
            if (sonmo::GetSonmoEngineInternal() != nullptr) {
                sonmo::GetSonmoEngine()->Resume();
            }
            if (game != nullptr) {
                game->ResumeGame();
                if (CLevel* level = CLevel::GetCurrent()) {
                    level->OnForeground();
                }
            }
            if (CVisualManager* visual = CVisualManager::GetInstance()) {
                visual->FreeSceneTextures(false, true);
                visual->LoadEffects();
            }
            ScheduleLocalNotifications(false);
            TrackLaunch(false, true);
            break;
        case kqf::kSystemMemoryWarning:
            if (mDevice && mDevice->getVideoDriver() != nullptr) {
                mDevice->getVideoDriver()->releaseResources();
            }
            break;
        default:
            break;
    }
    return false;
}

void CApplication::OnMoviePlayerEvent(void* player, int32_t notice) {
    (void)player;
    SApplicationFlags& flags = ApplicationFlags();
    CGame* game = CGame::GetInstance();
    const bool paused = game != nullptr && game->IsPaused();
    switch (notice) {
        case 1:
            flags.movieStarted = true;
            flags.rotationFree = false;
            break;
        case 4:
            if (!paused) {
                MoviePlayer::Play();
            } else if (!flags.movieStarted) {
                MoviePlayer::Stop();
                MoviePlayer::Close();
                flags.movieInterrupted = true;
            }
            break;
        case 9:
            if (paused) {
                flags.movieInterrupted = true;
                MoviePlayer::Stop();
                MoviePlayer::Close();
                break;
            }
            [[fallthrough]];
        case 5:
            MoviePlayer::Stop();
            MoviePlayer::Close();
            flags.movieFinished = true;
            flags.rotationFree = true;
            break;
        default:
            break;
    }
}

bool CApplication::IsOrientationAllowed(int32_t orientation) {
    if (orientation != kLandscapeAt90 && orientation != kLandscapeAt270) {
        return false;
    }
    SApplicationFlags& flags = ApplicationFlags();
    if (!flags.rotationFree) {
        const int32_t current = flags.landscapeAngle == 90 ? kLandscapeAt90 : kLandscapeAt270;
        if (orientation != current) {
            return false;
        }
    }
    flags.landscapeAngle = orientation == kLandscapeAt90 ? 90 : 270;
    return true;
}

void CApplication::GameHook17() {
    // The game singleton is made by Init; a hook before it finds none.
    if (CGame::GetInstance() == nullptr) {
        CGame::Create();
    }
    if (CGameState* top = CStateMachine::GetGlobal().GetCurrentState()) {
        top->ReservedHook2();
    }
}

void CApplication::GameHook18() {
    if (CGame::GetInstance() == nullptr) {
        CGame::Create();
    }
}

void CApplication::Destroy() {
    // The game and the driver free their GL objects in the main context; in
    // update mode 3 the frame thread that held it has ended and handed it back.
    if (mDevice) {
        MakeMainContextCurrent();
    }
    CGame::Destroy();
    if (mDevice) {
        if (vertix::scene::CSceneManager* scene = mDevice->getSceneManager()) {
            scene->clear();
        }
        if (vertix::video::IVideoDriver* driver = mDevice->getVideoDriver()) {
            driver->releaseResources();
        }
        if (vertix::io::CFileSystem* fileSystem = mDevice->getFileSystem()) {
            fileSystem->removeAllArchives();
        }
        MemStream::SetFileSystem(nullptr);
    }
    // The device goes on this thread, before the framework's teardown; its
    // last messages still reach the log.
    mDevice.reset();
    RemoveEngineLogger();
    App::Destroy();
}

void CApplication::RemoveEngineLogger() {
    if (mLogger && vertix::getLogger() == mLogger.get()) {
        vertix::setLogger(nullptr);
    }
    mLogger.reset();
}
