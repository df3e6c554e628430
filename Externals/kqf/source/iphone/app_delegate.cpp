// The shell's lifecycle, view creation and frame driver. Screens, keyboard,
// rotation and Wi-Fi tracking live in app_delegate_input.cpp.
#include "kqf/app_delegate.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "kqf/app.h"
#include "kqf/console.h"
#include "kqf/device.h"
#include "kqf/event.h"
#include "kqf/gl_view.h"
#include "kqf/host.h"
#include "kqf/property_map.h"
#include "kqf/rendering_framework.h"
#include "kqf/thread.h"
#include "platform/device.h"
#include "platform/gl_context.h"
#include "platform/native_thread.h"
#include "platform/screen.h"
#include "platform/view.h"

namespace kqf {
namespace {

// Set in DidFinishLaunching rather than in the constructor, so GetShared answers null until launch
// has finished.
std::atomic<AppDelegate*> gSharedDelegate{nullptr};

constexpr const char* kMemoryWarningLevel = "session.memoryWarningLevel";
constexpr int32_t kMemoryWarningFlags = 5;

}  // namespace

// The frame thread of update mode 3.
class AppDelegate::UpdateThread final : public Thread {
public:
    explicit UpdateThread(AppDelegate* owner) : Thread(kUpdateThreadStackSize), mOwner(owner) {}
    // Waits until Run has returned, while mOwner is still intact. The loop in UpdateThreadBody
    // ends only when the App stops running, so the App has to be told to quit before this object
    // is destroyed.
    ~UpdateThread() override { Join(); }
    void Run() override {
        // Named for whoever reads the process's threads: this one draws.
        SetName("kqf update");
        mOwner->UpdateThreadBody();
    }

private:
    AppDelegate* mOwner;
};

AppDelegate::AppDelegate() : mAlive(std::make_shared<bool>(true)) {}

// The alive flag turns false first, which makes calls still queued by PerformOnMain do nothing.
// The frame driver stops next, before the App goes. Views are released ahead of the rendering
// framework, since each was given a plain pointer to it.
AppDelegate::~AppDelegate() {
    *mAlive = false;
    StopAnimation();
    // The App's engine threads borrow the spare contexts of the rendering
    // framework and its engine works in the main context: the App and its
    // threads end while every context still exists, and nothing is left that
    // points at a context once the framework frees them.
    if (mApp != nullptr) {
        // mApp is cleared before Destroy runs, so anything Destroy triggers that tests mApp, such
        // as DrawView, finds no App.
        App* app = mApp;
        mApp = nullptr;
        app->Destroy();
    }
    RemoveObservers();
    mWifiReach.reset();
    mTextField.reset();
    mSecondView.reset();
    mSecondWindow.reset();
    mMainView.reset();
    mMainWindow.reset();
    mViewController.reset();
    mRenderingFramework.reset();
    AppDelegate* self = this;
    // The shell delegate is reset only if this object was the shared one and the shell still
    // points at it, so a successor stays registered.
    if (gSharedDelegate.compare_exchange_strong(self, nullptr)) {
        if (GetShellDelegate() == this) {
            SetShellDelegate(nullptr);
        }
    }
}

AppDelegate* AppDelegate::GetShared() {
    return gSharedDelegate.load();
}

bool AppDelegate::IsShowingModal() {
    return MyAlert::IsShowingModal();
}

void AppDelegate::PerformOnMain(std::function<void()> call) {
    // The queued call holds only a weak reference to the flag and checks both that it exists and
    // that it is true. The call itself may use the delegate freely, provided the delegate is
    // destroyed on the main thread, where these calls run.
    std::weak_ptr<bool> alive = mAlive;
    platform::RunLoop::Main().Perform([alive, call = std::move(call)] {
        std::shared_ptr<bool> flag = alive.lock();
        if (flag && *flag) {
            call();
        }
    });
}

// ---------------------------------------------------------------------------
// Lifecycle

void AppDelegate::SendShellEvent(const CoreEvent& event, size_t size) {
    // The event is copied by bytes because the sender's object usually lives on its stack, while
    // delivery may come later on another thread. The copy is limited to the size of the record.
    EventRecord record{};
    std::memcpy(record.bytes, &event, std::min(size, sizeof record.bytes));
    // With an update thread, events are queued so that the App receives them on the thread that
    // runs its frames. In the other modes the event is handled before this call returns.
    if (mUpdateThread) {
        std::lock_guard<std::mutex> hold(mPendingMutex);
        mPendingEvents.push_back(record);
        // A thread held in the background delivers it at once.
        mFrameWake.notify_all();
        return;
    }
    if (Host* host = Host::GetInstance()) {
        host->GetEventManager().SendEvent(record.event());
    }
}

void AppDelegate::DeliverPendingEvents() {
    // The queue is swapped out under the lock and delivered without it. A handler may call
    // SendShellEvent, which takes the same non-recursive mutex and would otherwise deadlock.
    // Events added meanwhile wait for the next delivery.
    std::vector<EventRecord> pending;
    {
        std::lock_guard<std::mutex> hold(mPendingMutex);
        pending.swap(mPendingEvents);
    }
    // Without a Host the events taken from the queue are discarded.
    Host* host = Host::GetInstance();
    for (EventRecord& record : pending) {
        if (host != nullptr) {
            host->GetEventManager().SendEvent(record.event());
        }
    }
}

void AppDelegate::SendSystemEvent(int32_t code) {
    SystemEvent event{};
    event.type = AET_SYSTEM;
    event.flags = 0;
    event.code = code;
    // The size of the derived type is passed so that code, which lies beyond the CoreEvent part,
    // is copied too.
    SendShellEvent(event, sizeof event);
}

void AppDelegate::SendOrientationEvent(int32_t index) {
    OrientationEvent event{};
    event.type = AET_ORIENTATION;
    event.flags = 0;
    event.orientation = index;
    SendShellEvent(event, sizeof event);
}

bool AppDelegate::DidFinishLaunching() {
    gSharedDelegate.store(this);
    SetShellDelegate(this);
    return true;
}

App* AppDelegate::CreateApplication() {
    return CreateApp();
}

void AppDelegate::DidBecomeActive() {
    mIsForeground.store(true);
    // The App is created on the first activation only; later ones just restore the display and
    // send the event.
    if (!mActivated) {
        mActivated = true;
        mApp = CreateApplication();
        // mApp is set before Initialize runs, so a frame driver started from there already finds
        // the App. UpdateThreadBody reads the pointer once and would end at once on null.
        if (mApp != nullptr) {
            mApp->Initialize();
        }
        // Releases an update thread that is waiting in UpdateThreadBody, so it has to come after
        // Initialize.
        mAppReady.store(true);
    }
    // WillResignActive disconnects display 1; a second screen that is present is attached again
    // here.
    if (GetDisplayStatus(1) == 1) {
        std::vector<platform::Screen*> screens = platform::Screen::Screens();
        if (screens.size() > 1) {
            AddScreen(screens[1]);
        }
    }
    SendSystemEvent(kSystemBecameActive);
}

void AppDelegate::WillResignActive() {
    DisconnectDisplay(1);
    // From here on DrawView runs no App frame, although its timer or display link keeps firing.
    // The update thread does not look at this flag; DidEnterBackground holds it through
    // mUpdateHeld.
    mIsForeground.store(false);
    SendSystemEvent(kSystemWillResignActive);
}

void AppDelegate::DidEnterBackground() {
    mIsForeground.store(false);
    if (mUpdateMode == kUpdateThread) {
        // Held before the event goes out: the update thread delivers it and
        // then runs no frame after it.
        std::lock_guard<std::mutex> hold(mPendingMutex);
        mUpdateHeld = true;
    }
    SendSystemEvent(kSystemEnteredBackground);
    // A display link or timer would go on waking the main thread for frames
    // that do not run in the background (DrawView skips them; the event
    // pump's timer would run the App's frame there): it stops until the
    // foreground, as the device's display link does. The update thread of
    // mode 3 stays, held between frames (above).
    if (mAnimating && (mUpdateMode == kUpdateDisplayLink || mUpdateMode == kUpdateTimer ||
                       mUpdateMode == kUpdateEventPump)) {
        StopAnimation();
        // Records that the stop was made here, so that WillEnterForeground restarts only a driver
        // that had been running.
        mStoppedInBackground = true;
    }
}

void AppDelegate::WillEnterForeground() {
    mIsForeground.store(true);
    if (mStoppedInBackground) {
        mStoppedInBackground = false;
        StartAnimation();
    }
    mLastSSID = GetWifiSsid();
    // Sent while mUpdateHeld is still true: an update thread wakes for the event and delivers it,
    // but runs no frame until the hold is lifted below.
    SendSystemEvent(kSystemWillEnterForeground);
    // The update thread's next frame comes after the event.
    std::lock_guard<std::mutex> hold(mPendingMutex);
    mUpdateHeld = false;
    mFrameWake.notify_all();
}

void AppDelegate::WillTerminate() {
    mIsForeground.store(false);
    platform::Device::EndGeneratingOrientationNotifications();
    if (mOrientationObserver != 0) {
        platform::NotificationCenter::Default().RemoveObserver(mOrientationObserver);
        mOrientationObserver = 0;
    }
    // In update mode 3 this may only queue the event. StopAnimation delivers whatever the thread
    // left behind, so it still goes out.
    SendSystemEvent(kSystemWillTerminate);
    // No frame runs after termination: on the update thread of mode 3 a frame
    // would otherwise still call into this delegate while its owner destroys it.
    StopAnimation();
}

void AppDelegate::DidReceiveMemoryWarning() {
    if (Host* host = Host::GetInstance()) {
        PropertyMap& properties = host->GetPropertyMap();
        const PropertyResult stored = properties.GetProperty(kMemoryWarningLevel, kPropertyInt32);
        // The stored level is never lowered: a missing value or one below 1 becomes 1, while a
        // stored 2 stays 2.
        int32_t level = 1;
        if (stored.status == PropertyResult::kFound && stored.property.value.i32 > 1) {
            level = stored.property.value.i32;
        }
        properties.SetInt32(kMemoryWarningLevel, &level, kMemoryWarningFlags);
    }
    SendSystemEvent(kSystemMemoryWarning);
}

// ---------------------------------------------------------------------------
// View initialisation

void AppDelegate::InitView(CreationSettings* settings, PlatformInfo* info) {
    if (settings == nullptr || info == nullptr) {
        return;
    }
    platform::Screen& mainScreen = platform::Screen::Main();
    platform::Rect bounds = mainScreen.Bounds();
    const int32_t statusBar = platform::Application::Shared().StatusBarOrientation();
    const bool landscape = statusBar == platform::kInterfaceOrientationLandscapeLeft ||
                           statusBar == platform::kInterfaceOrientationLandscapeRight;
    // From version 8 on the bounds follow the interface; the settings always
    // get the portrait size, short side first.
    if (platform::Device::SystemVersionAtLeast(8, 0) && landscape) {
        // For example, landscape bounds of 1024 by 768 become 768 by 1024.
        std::swap(bounds.width, bounds.height);
    }

    float scale = 1.0f;
    const platform::Size mode = mainScreen.CurrentMode();
    const float longSide = std::max(mode.width, mode.height);
    const float shortSide = std::min(mode.width, mode.height);
    // Picks the modes whose scale is worth asking for. 960 by 640 passes through the 1.5 ratio and
    // 1136 by 640 through its length; 1024 by 768 fails both tests, and 480 by 320 has the ratio
    // but is too short.
    const bool retinaMode =
        (longSide != 1024.0f && longSide >= 1024.0f) ||
        (shortSide > 0.0f && longSide / shortSide == 1.5f && longSide >= 960.0f);
    if (retinaMode) {
        scale = mainScreen.Scale();
    }
    if (scale < 1.0f) {
        scale = 1.0f;
    }
    settings->contentScale = scale;
    // The caller's settings are also the output: bounds of 320 by 480 at scale 2 are written back
    // as 640 by 960 pixels.
    settings->width = static_cast<int32_t>(bounds.width * scale);
    settings->height = static_cast<int32_t>(bounds.height * scale);
    // A request that names neither API gets both.
    if ((settings->graphicsApi & (kGraphicsApiES1 | kGraphicsApiES2)) == 0) {
        settings->graphicsApi |= kGraphicsApiES1 | kGraphicsApiES2;
    }

    // The framework and the views receive the address of this copy, so they do not depend on the
    // lifetime of the caller's object.
    mCreationSettings = std::make_unique<CreationSettings>(*settings);
    if (!mRenderingFramework) {
        mRenderingFramework =
            GLRenderingFramework::GetRenderingFrameworkWith(mCreationSettings.get(), info);
    }

    mUpdateMode = settings->updateMode;
    // CADisplayLink exists from iOS 3.1 on; older systems fall back to the timer. From here
    // mUpdateMode counts, as it can differ from the settings.
    if (mUpdateMode == kUpdateDisplayLink &&
        platform::Device::CompareVersions(platform::Device::SystemVersion(), "3.1") < 0) {
        mUpdateMode = kUpdateTimer;
    }
    mIsMultipleScreenSupported =
        platform::Device::CompareVersions(platform::Device::SystemVersion(), "3.2") >= 0;
    Console::Detail("Multiple screen supported: %d", mIsMultipleScreenSupported ? 1 : 0);

    CreateMainWindow();

    platform::NotificationCenter& center = platform::NotificationCenter::Default();
    platform::Device::BeginGeneratingOrientationNotifications();
    // An id of 0 means no observer, so a second call does not register another one.
    if (mOrientationObserver == 0) {
        mOrientationObserver =
            center.AddObserver(platform::kDeviceOrientationDidChange, nullptr,
                               [this](const platform::Notification&) { DidRotate(); });
    }
    if (mIsMultipleScreenSupported) {
        mObservers.push_back(center.AddObserver(
            platform::kScreenDidConnect, nullptr, [this](const platform::Notification& n) {
                HandleScreenConnectNotification(static_cast<platform::Screen*>(n.object));
            }));
        mObservers.push_back(center.AddObserver(
            platform::kScreenDidDisconnect, nullptr, [this](const platform::Notification& n) {
                HandleScreenDisconnectNotification(static_cast<platform::Screen*>(n.object));
            }));
    }

    // Runs after the window and the observers are set up. In mode 3 it also takes the main context
    // away from this thread, so GL set-up on the main thread has to be finished by now.
    StartAnimation();

    // The rotation observer reports changes only, so a start in landscape is announced here. A
    // portrait start sends nothing.
    if (statusBar == platform::kInterfaceOrientationLandscapeRight) {
        SendOrientationEvent(2);
    } else if (statusBar == platform::kInterfaceOrientationLandscapeLeft) {
        SendOrientationEvent(3);
    }
}

// CreateMainWindow takes ownership of the result. If it is null, the view is added straight to the
// window.
platform::ViewController* AppDelegate::CreateUIViewController() {
    return new GenericGLViewController();
}

// The caller owns the view. Screen, settings and framework are set before InitWithFrame, so the
// view has them when it is initialised.
GenericView* AppDelegate::CreateViewForScreen(platform::Screen* screen) {
    if (!mRenderingFramework || screen == nullptr) {
        return nullptr;
    }
    const bool isMain = screen == &platform::Screen::Main();
    GenericGLView* view = mRenderingFramework->NewView(isMain);
    view->SetCreationSettings(mCreationSettings.get());
    view->SetScreen(screen);
    view->SetRenderingFramework(mRenderingFramework.get());
    view->InitWithFrame(screen->Bounds(), isMain);
    return view;
}

void AppDelegate::CreateMainWindow() {
    platform::Screen& mainScreen = platform::Screen::Main();
    mMainWindow = std::make_unique<platform::Window>(mainScreen.Bounds());
    if (mIsMultipleScreenSupported) {
        mMainWindow->SetScreen(&mainScreen);
    }
    mViewController.reset(CreateUIViewController());
    mMainView.reset(CreateViewForScreen(&mainScreen));
    if (mViewController) {
        mViewController->SetView(mMainView.get());
        mMainWindow->SetRootViewController(mViewController.get());
        if (mMainView) {
            mMainView->SetWithViewController(true);
        }
    } else if (mMainView) {
        mMainWindow->AddSubview(mMainView.get());
    }
    mMainWindow->MakeKeyAndVisible();
    // The first layout pass runs now, so that the framebuffer exists before
    // the frame driver starts (and before an update thread takes the context).
    if (mMainView) {
        mMainView->SetNeedsLayout();
        mMainView->LayoutIfNeeded();
    }

    // The keyboard: a hidden field that the on-screen keyboard types into.
    mTextField = std::make_unique<platform::TextField>(platform::Rect{0.0f, 0.0f, -10.0f, -10.0f});
    mTextField->SetDelegate(this);
    mTextField->SetKeyboardType(platform::KeyboardType::kDefault);
    // Its interaction flag is the keyboard's shown state: hidden at first.
    mTextField->SetUserInteractionEnabled(false);
    if (mMainView) {
        mMainView->AddSubview(mTextField.get());
    }
    platform::NotificationCenter& center = platform::NotificationCenter::Default();
    mObservers.push_back(center.AddObserver(platform::kTextFieldTextDidChange, mTextField.get(),
                                            [this](const platform::Notification& n) {
                                                KeyPressed(
                                                    static_cast<platform::TextField*>(n.object));
                                            }));
    mObservers.push_back(center.AddObserver(
        platform::kReachabilityChanged, nullptr,
        [this](const platform::Notification& n) { ReachabilityChanged(n.object); }));
    mWifiReach = ::Reachability::reachabilityForLocalWiFi();
    if (mWifiReach) {
        mWifiReach->startNotifier();
    }
    // rfind with position 0 tests the prefix only: "iPad4,1" matches, while a name with "iPad"
    // further on does not.
    if (platform::hardware::MachineName().rfind("iPad", 0) == 0) {
        mObservers.push_back(
            center.AddObserver(platform::kKeyboardWillHide, nullptr,
                               [this](const platform::Notification&) { IPadKeyboardWillHide(); }));
    }
    m_activeTF = nullptr;
    m_skipKeyboardWillHideCallback = false;
    m_skipKeyPressCallback = false;
    mDefaultTextID = 0;
}

void AppDelegate::RemoveObservers() {
    platform::NotificationCenter& center = platform::NotificationCenter::Default();
    for (platform::NotificationCenter::ObserverId id : mObservers) {
        center.RemoveObserver(id);
    }
    mObservers.clear();
    // Kept apart from mObservers because WillTerminate removes it early; the id 0 it leaves behind
    // prevents a second removal here.
    if (mOrientationObserver != 0) {
        center.RemoveObserver(mOrientationObserver);
        mOrientationObserver = 0;
    }
}

// ---------------------------------------------------------------------------
// Screens as the App sees them

namespace {

// Null stands both for an unknown index and for a screen that has no view at present, so callers
// have to check the result.
GenericView* ViewOf(int32_t screen, GenericView* main, GenericView* second) {
    if (screen == 0) {
        return main;
    }
    if (screen == 1) {
        return second;
    }
    return nullptr;
}

}  // namespace

bool AppDelegate::Prepare(int32_t screen) {
    GenericView* view = ViewOf(screen, mMainView.get(), mSecondView.get());
    if (view == nullptr) {
        return false;
    }
    view->Prepare();
    return true;
}

void AppDelegate::Present(int32_t screen) {
    if (GenericView* view = ViewOf(screen, mMainView.get(), mSecondView.get())) {
        view->Present();
    }
}

platform::GLContext* AppDelegate::GetMainContext() {
    return mRenderingFramework ? mRenderingFramework->GetContext() : nullptr;
}

uint32_t AppDelegate::GetFrameBufferAtScreenIndex(int32_t screen) {
    GenericView* view = ViewOf(screen, mMainView.get(), mSecondView.get());
    return view != nullptr ? view->GetViewFramebuffer() : kNoFramebuffer;
}

void AppDelegate::GetWindowSizeAtScreenIndex(int32_t screen, int32_t* width, int32_t* height) {
    GenericView* view = ViewOf(screen, mMainView.get(), mSecondView.get());
    // A screen without a view reports 0 by 0. Either output pointer may be null.
    const platform::Rect bounds = view != nullptr ? view->Bounds() : platform::Rect{};
    if (width != nullptr) {
        *width = static_cast<int32_t>(bounds.width);
    }
    if (height != nullptr) {
        *height = static_cast<int32_t>(bounds.height);
    }
}

bool AppDelegate::WithViewController() {
    return mMainView != nullptr && mMainView->WithViewController();
}

// ---------------------------------------------------------------------------
// Frame driver

void AppDelegate::CocoaThread() {
    Console::Println("cocoaThread");
}

void AppDelegate::StartAnimation() {
    // A second start is ignored, so there is at most one driver.
    if (mAnimating) {
        return;
    }
    // The display link or timer is attached to the calling thread's loop, so frames are drawn on
    // the thread that calls this.
    platform::RunLoop& loop = platform::RunLoop::Current();
    switch (mUpdateMode) {
        case kUpdateDisplayLink:
            mDisplayLink = std::make_unique<platform::DisplayLink>(
                [this](platform::DisplayLink&) { DrawView(); });
            mDisplayLink->SetFrameInterval(mAnimationFrameInterval);
            mDisplayLink->AddToRunLoop(loop);
            break;
        case kUpdateTimer:
            // Remembered because the timer must be cancelled on the loop that holds it, even if
            // StopAnimation is called from another thread.
            mTimerLoop = &loop;
            mAnimationTimer = loop.AddTimer(mAnimationInterval, true, [this] { DrawView(); });
            break;
        case kUpdateThread:
            // In Cocoa, detaching an NSThread is what switches the frameworks to multithreaded
            // operation. CocoaThread therefore has no work to do beyond printing its name.
            if (!platform::IsMultiThreaded()) {
                platform::DetachThread(&AppDelegate::CocoaThread);
                Console::Println("Multithreaded mode is now enabled");
            } else {
                Console::Println("Multithreaded mode is already enabled");
            }
            if (!mUpdateThread) {
                // An OpenGL context is current on one thread at a time here:
                // the main thread hands the main context to the frame thread.
                platform::GLContext* main = GetMainContext();
                if (main != nullptr && platform::GLContext::Current() == main) {
                    platform::GLContext::SetCurrent(nullptr);
                }
                mUpdateThread = std::make_unique<UpdateThread>(this);
                if (!mUpdateThread->Start(kUpdateThreadPriority)) {
                    Console::Println("[kqf] the update thread could not be started");
                    mUpdateThread.reset();
                    // mAnimating stays false, so a later StopAnimation has nothing to undo and
                    // StartAnimation may try again.
                    return;
                }
            }
            break;
        case kUpdateEventPump:
            mTimerLoop = &loop;
            // Fires once. DrawViewEventPump arms the next one when it is done, so the interval
            // counts from the end of a frame and frames cannot pile up.
            mAnimationTimer =
                loop.AddTimer(mAnimationInterval, false, [this] { DrawViewEventPump(); });
            break;
        default:
            return;
    }
    mAnimating = true;
}

void AppDelegate::StopAnimation() {
    if (!mAnimating) {
        return;
    }
    switch (mUpdateMode) {
        case kUpdateDisplayLink:
            if (mDisplayLink) {
                mDisplayLink->Invalidate();
                mDisplayLink.reset();
            }
            break;
        case kUpdateThread:
            // The App has to be told to quit before the thread object is destroyed below: the
            // frame loop runs while the App does, and the reset waits for that loop.
            if (mApp != nullptr) {
                mApp->Quit(0);
            }
            {
                // A thread held in the background sees the end too.
                std::lock_guard<std::mutex> hold(mPendingMutex);
                mFrameWake.notify_all();
            }
            // Destroying the thread object waits for the thread to end; what
            // it did not deliver any more goes out here.
            mUpdateThread.reset();
            DeliverPendingEvents();
            break;
        case kUpdateTimer:
        case kUpdateEventPump:
            if (mTimerLoop != nullptr && mAnimationTimer != 0) {
                mTimerLoop->InvalidateTimer(mAnimationTimer);
            }
            mAnimationTimer = 0;
            mTimerLoop = nullptr;
            break;
        default:
            break;
    }
    mAnimating = false;
}

void AppDelegate::SetAnimationFrameInterval(int64_t interval) {
    // Intervals below 1 are ignored and the old value stays.
    if (interval < 1) {
        return;
    }
    mAnimationFrameInterval = interval;
    if (mAnimating) {
        StopAnimation();
        StartAnimation();
    }
}

void AppDelegate::DrawView() {
    platform::GLContext* previous = nullptr;
    bool switched = false;
    if (mRenderingFramework) {
        previous = platform::GLContext::Current();
        platform::GLContext* context = mRenderingFramework->GetContext();
        // switched becomes true only if the context was really changed, so the caller's context is
        // put back only when it was replaced.
        if (context != nullptr && context != previous) {
            switched = platform::GLContext::SetCurrent(context);
        }
    }
    // An alert shown on the main thread keeps turning the run loop while it waits, so this
    // function can fire from inside App::Update. The modal test keeps the App from being entered a
    // second time.
    if (!IsShowingModal() && mApp != nullptr && mIsForeground.load()) {
        mApp->Update();
        platform::Application::Shared().FrameDone();
    }
    if (switched) {
        platform::GLContext::SetCurrent(previous);
    }
}

void AppDelegate::UpdateThreadBody() {
    App* app = mApp;
    if (app == nullptr) {
        return;
    }
    // The start-up on the main thread (command line, macro player) finishes
    // before the first frame reads what it sets.
    while (!mAppReady.load() && app->IsRunning()) {
        Thread::Sleep(1);
    }
    // The main thread gave up this context in StartAnimation; it must be current here before the
    // first drawing call.
    app->MakeMainContextCurrent();
    app->PrepareScreen(0);
    while (app->IsRunning()) {
        // Delivered ahead of Update, so a frame sees the events that were queued before it.
        DeliverPendingEvents();
        {
            // In the background no frame runs: the thread sleeps until the
            // foreground, an event to deliver or the App's end wakes it.
            std::unique_lock<std::mutex> hold(mPendingMutex);
            if (mUpdateHeld) {
                mFrameWake.wait(hold, [this, app] {
                    return !mUpdateHeld || !mPendingEvents.empty() || !app->IsRunning();
                });
                // Goes back to the top instead of drawing: queued events are delivered and
                // IsRunning is tested, and if the hold still stands the thread sleeps again.
                // Events thus get through in the background without a frame.
                continue;
            }
        }
        app->Update();
        platform::Application::Shared().FrameDone();
    }
    // The main thread may need the context again once this thread is gone.
    if (platform::GLContext::Current() == GetMainContext()) {
        platform::GLContext::SetCurrent(nullptr);
    }
}

void AppDelegate::DrawViewEventPump() {
    platform::Application& application = platform::Application::Shared();
    if (mIsForeground.load()) {
        if (mUseEventPump.load()) {
            Console::Println("Start pump events");
            // The pump keeps this timer call busy, drawing a frame on each pass, until the flag is
            // cleared, the App leaves the foreground or an exit is requested.
            while (mUseEventPump.load() && mIsForeground.load() && !application.ExitRequested()) {
                PumpEvents(1, true);
            }
            Console::Println("Stop pump events");
        } else {
            DrawView();
        }
    } else if (mApp != nullptr) {
        // Reached, for example, when the timer fires between WillResignActive and
        // DidEnterBackground. The App is updated directly, without the context switch that
        // DrawView makes.
        mApp->Update();
        application.FrameDone();
    }
    // Arms the one-shot timer again. If the driver was stopped during this frame, mAnimating is
    // false and it stays stopped.
    if (mAnimating) {
        StopAnimation();
        StartAnimation();
    }
}

void AppDelegate::PumpEvents(int32_t microseconds, bool draw) {
    platform::RunLoop& loop = platform::RunLoop::Current();
    // Handles the sources that are ready without waiting for more, and ends at the first pass that
    // handles none.
    while (loop.RunOnce(0.0) == platform::RunLoop::Result::kHandledSource) {
    }
    if (draw) {
        DrawView();
    }
    if (microseconds > 0) {
        // Whole milliseconds only: 2500 sleeps for 2, and 1 to 999 become Sleep(0), which is what
        // DrawViewEventPump gets by passing 1. Zero or less skips the sleep altogether.
        Thread::Sleep(microseconds >= 1000 ? microseconds / 1000 : 0);
    }
}

}  // namespace kqf
