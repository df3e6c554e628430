#include "application.h"

#include <csignal>

#include "console_logger.h"
#include "kqf/console.h"
#include "kqf/event.h"
#include "kqf/thread.h"
#include "vertix/io/file_system.h"
#include "vertix/object_factory.h"
#include "vertix/timer.h"

#include "GameDelegate/GameDelegate.h"

namespace {

CApplication* gApplication = nullptr;

kqf::App* CreateApplicationObject() {
    return CApplication::GetInstance();
}

int64_t Clamp(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : (value > high ? high : value);
}

}  // namespace

CApplication::CApplication() {
    gApplication = this;
    // The game's own engine object factory is installed at static
    // initialisation; this only makes sure that some factory exists.
    vertix::getObjectFactory();
}

CApplication::~CApplication() {
    mDevice.reset();
    RemoveEngineLogger();
    if (gApplication == this) {
        gApplication = nullptr;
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
    AdjustCreationSettings(settings);

    // A peer that closes its socket must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    SetSupportedOrientations(kqf::kOrientationLandscapeRight | kqf::kOrientationLandscapeLeft);
    if (!App::Init(settings)) {
        return false;
    }
    kqf::Console::SetEnabled(true);
    return true;
}

void CApplication::Update() {
    if (!IsRunning()) {
        return;
    }
    if (!mStarted) {
        FirstFrame();
        return;
    }
    App::Update();
    if (mDevice) {
        mDevice->run();
    }
    LimitFrame();
}

void CApplication::FirstFrame() {
    MakeMainContextCurrent();
    // The engine uses only a logger installed before its device exists; with
    // none, every engine message (a damaged archive, a failed driver) is lost.
    // A logger someone else installed stays.
    if (vertix::getLogger() == nullptr) {
        mLogger = vertix::Ref<vertix::ILogger>(new CConsoleLogger());
        vertix::setLogger(mLogger.get());
    }
    mDevice = vertix::createDevice(this);
    if (!mDevice) {
        kqf::Console::Println("[kqf] the engine device could not be created");
    }
    mLastRealTime = vertix::CTimer::getRealTime();
    mPreviousRealTime = mLastRealTime;
    mLastVirtualTime = vertix::CTimer::getTime();
    OnEngineStarted();
    mStarted = true;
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

    // The virtual time is a 32-bit millisecond count; a step back wraps to a
    // huge unsigned difference and so clamps to the maximum.
    const uint64_t virtualNow = vertix::CTimer::getTime();
    const uint64_t virtualStep = virtualNow - mLastVirtualTime;
    const float asFloat = static_cast<float>(virtualStep);
    const int64_t stepMs = asFloat >= 9.0e18f ? kMaxFrameDeltaMs : static_cast<int64_t>(asFloat);
    mGameDelta = static_cast<int32_t>(Clamp(stepMs, 0, kMaxFrameDeltaMs));
    mLastVirtualTime = virtualNow;
}

bool CApplication::OnEvent(kqf::CoreEvent& event) {
    if (event.type != kqf::AET_SYSTEM) {
        return false;
    }
    switch (static_cast<kqf::SystemEvent&>(event).code) {
        case 0:
        case kqf::kSystemWillResignActive:
            kqf::Console::Println("App Resign Active");
            break;
        case kqf::kSystemBecameActive:
            kqf::Console::Println("App Became Active");
            break;
        case kqf::kSystemWillTerminate:
            mWillTerminate = true;
            break;
        case kqf::kSystemEnteredBackground:
            kqf::Console::Println("App Enter Background");
            ScheduleLocalNotifications(true);
            break;
        case kqf::kSystemWillEnterForeground:
            kqf::Console::Println("App Enter Foreground");
            ScheduleLocalNotifications(false);
            break;
        default:
            break;
    }
    return false;
}

void CApplication::Destroy() {
    if (mDevice) {
        // The driver frees its objects in the main context; in update mode 3
        // the frame thread that held it has ended and handed it back.
        MakeMainContextCurrent();
        if (vertix::io::CFileSystem* fileSystem = mDevice->getFileSystem()) {
            fileSystem->removeAllArchives();
        }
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
