/*
 * Carries the application object through its life: the factory makes it, the constructor ties it
 * to the host's event manager and platform part, Initialize prepares contexts and settings, Run
 * repeats Update until Quit, and the destructor undoes the ties. SetCreationSettings has to come
 * before Initialize, because Init reads the stored copy. Much of the platform work is handed to
 * mImpl, while this code keeps the orientation, the coordinate conversions and the table of spare
 * OpenGL ES contexts. Worker threads borrow from that table under mContextLock and give back
 * through the thread manager's exit hook.
 */
#include "kqf/app.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kqf/app_impl.h"
#include "kqf/assert.h"
#include "kqf/console.h"
#include "kqf/host.h"
#include "kqf/input/input_manager.h"
#include "kqf/macro_player.h"
#include "kqf/mmap_alloc.h"
#include "kqf/remote_link.h"
#include "kqf/session.h"
#include "kqf/string.h"
#include "kqf/thread.h"
#include "platform/application.h"
#include "platform/device.h"
#include "platform/gl_context.h"

namespace kqf {
namespace {

// Published with release order in the constructor and read with acquire order in GetInstance, so a
// thread that sees the pointer also sees the mEvents, mPlatform and mImpl set before it.
std::atomic<App*> gApp{nullptr};
std::atomic<AppFactory> gFactory{nullptr};

// Macro files named on the command line: the home macro lies in the
// documents root, the data macro in the bundle.
constexpr int32_t kHomeMacroFlags = 1024;
// Zero is a real flag value here, which is why ParseCommandLine uses -1 for "not a macro option".
constexpr int32_t kDataMacroFlags = 0;

// A functional test whose macro stops at an entry it cannot parse did not run
// the test as written: the run ends at once, as a failure.
void FailTestOnMalformedMacro(MacroPlayer* player, int32_t code, int32_t, void*) {
    // A player also finishes with a parse error outside functional tests; such a run simply goes
    // on.
    if (code != MacroPlayer::kFinished || player->GetParseError().empty() || !IsFunctionalTest()) {
        return;
    }
    std::fprintf(stderr, "[kqf] functional test stopped: macro \"%s\" cannot be parsed: %s\n",
                 player->GetPath().c_str(), player->GetParseError().c_str());
    SetFunctionalTestFailed(true);
    platform::Application::Shared().RequestExit();
}

// A float pixel coordinate as an integer, cut toward zero. Values outside
// what 32 bits hold (and NaN) are clamped rather than left undefined.
int32_t Truncate(float value) {
    if (!(value == value)) {
        return 0;
    }
    // The float constant is really 2147483648, since a float cannot hold 2147483647. Every float
    // below it fits in 32 bits, so >= cuts at exactly the right place.
    if (value >= 2147483647.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// Puts x in the low and y in the high 16 bits: Pack(3, 2) gives 0x00020003. The mask on x matters
// for negative values: without it the sign bits of Pack(-1, 0) would fill the y half, with it the
// result is 0x0000FFFF.
uint32_t Pack(int32_t x, int32_t y) {
    return (static_cast<uint32_t>(y) << 16) | (static_cast<uint32_t>(x) & 0xffffu);
}

// The free-disk figure of the memory-mapped pool, in megabytes, from the
// game's application object (created when it does not exist yet).
int32_t AppFreeDiskSpaceMB() {
    App* app = App::GetInstance();
    // The App constructor asserts that a host exists, so the factory is only called once there is
    // one. With neither an App nor a host the figure comes straight from the device.
    if (app == nullptr && Host::GetInstance() != nullptr) {
        app = CreateApp();
    }
    if (app == nullptr) {
        uint64_t total = 0, free = 0;
        platform::hardware::DiskSpace(total, free);
        // Bytes to megabytes; 3 GiB free gives 3072.
        const uint64_t mb = free >> 20;
        return mb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(mb);
    }
    const float mb = app->GetFreeDiskSpace() / 1024.0f;
    return mb >= 2147483647.0f ? INT32_MAX : Truncate(mb);
}

}  // namespace

// ---------------------------------------------------------------------------
// Platform information

bool PlatformInfo::AddSpareContext(platform::GLContext* context) {
    // The first empty entry is taken, so the table fills from the front without gaps, as
    // AcquireSharedContext expects when it indexes by the number lent. False means all entries are
    // used.
    for (platform::GLContext*& entry : spareContexts) {
        if (entry == nullptr) {
            entry = context;
            return true;
        }
    }
    return false;
}

int32_t PlatformInfo::GetSpareContextCount() const {
    int32_t count = 0;
    for (platform::GLContext* entry : spareContexts) {
        count += entry != nullptr ? 1 : 0;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Factory

void SetAppFactory(AppFactory factory) {
    // The memory-mapped pool's disk figure is tied to the factory: clearing the factory also
    // removes the source, so the pool no longer calls into AppFreeDiskSpaceMB.
    gFactory.store(factory);
    MMapAlloc::SetFreeDiskSpaceSource(factory != nullptr ? &AppFreeDiskSpaceMB : nullptr);
}

// Calls the factory anew each time without looking for an existing App; callers check GetInstance
// first.
App* CreateApp() {
    const AppFactory factory = gFactory.load();
    return factory != nullptr ? factory() : nullptr;
}

// ---------------------------------------------------------------------------
// Construction and destruction

App::App() {
    Host* host = Host::GetInstance();
    KQF_ASSERT_MSG(host != nullptr, "the host must exist before the application");
    if (host != nullptr) {
        mEvents = &host->GetEventManager();
        mPlatform = &host->GetPlatform();
        mFileSystem = &host->GetFileSystem();
    }
    mImpl = CreateImpl(this);
    if (host != nullptr) {
        host->SetApp(this);
    }
    gApp.store(this, std::memory_order_release);
    if (mEvents != nullptr) {
        // Equal priorities keep registration order: the App hears an event
        // before the input part does.
        mEvents->AddEventReceiver(this, 200);
        mEvents->AddEventReceiver(mPlatform, 200);
        mEvents->SetContext(this);
    }
    if (mPlatform != nullptr) {
        mPlatform->SetScreen(this);
    }
}

App::~App() {
    if (mEvents != nullptr) {
        mEvents->RemoveEventReceiver(mPlatform);
        mEvents->RemoveEventReceiver(this);
        // Context, screen, host entry and gApp are cleared only while they still name this object,
        // so a successor that has already registered keeps its place.
        if (mEvents->GetContext() == this) {
            mEvents->SetContext(nullptr);
        }
    }
    if (mPlatform != nullptr && mPlatform->GetScreen() == this) {
        mPlatform->SetScreen(nullptr);
    }
    // Needs mImpl, so it runs before the delete below. Inside a destructor this is App's own
    // Deinit, even if a derived class has an override.
    Deinit();
    delete mRemoteLink;
    mRemoteLink = nullptr;
    // The thread manager's exit processing must not call back into this App.
    if (ThreadManager* threads = ThreadManager::GetInstance()) {
        threads->SetContextReleaseHook(nullptr, nullptr);
    }
    // Joins the framework threads that are left. mImpl is deleted only afterwards, so it outlives
    // them.
    ThreadManager::Destroy();
    delete mImpl;
    mImpl = nullptr;
    Host* host = Host::GetInstance();
    if (host != nullptr && host->GetApp() == this) {
        host->SetApp(nullptr);
    }
    App* self = this;
    gApp.compare_exchange_strong(self, nullptr);
}

App* App::GetInstance() {
    return gApp.load(std::memory_order_acquire);
}

void App::Destroy() {
    // The object must have come from new, and the caller may not touch it after this call.
    delete this;
}

// ---------------------------------------------------------------------------
// Virtual operations

bool App::OnEvent(CoreEvent&) {
    return false;
}

void App::SetCreationSettings(const CreationSettings& settings) {
    // Multithreading is switched on the calling thread's current context alone; with none current,
    // the settings are just stored.
    if (platform::Device::SystemVersionAtLeast(7, 1)) {
        if (platform::GLContext* current = platform::GLContext::Current()) {
            current->SetMultiThreaded(settings.multithreadedGL);
        }
    }
    mCreationSettings = settings;
}

void App::SetPlatformInfo(const PlatformInfo& info) {
    mPlatformInfo = info;
}

bool App::Initialize() {
    if (Host* host = Host::GetInstance()) {
        host->GetPropertyMap().Load();
    }
    // Empties the whole table, so spare contexts have to be added after this point; entries that
    // arrived earlier through SetPlatformInfo are dropped.
    std::fill(std::begin(mPlatformInfo.spareContexts), std::end(mPlatformInfo.spareContexts),
              nullptr);
    ThreadManager* threads = ThreadManager::GetInstance();
    // Every framework thread gives back a borrowed context when it ends.
    threads->SetContextReleaseHook(&App::ReleaseContextOnThreadExit, this);
    // Also records the calling thread as the main thread, so Initialize belongs on the thread that
    // runs the frames.
    MakeMainContextCurrent();
    if (!Init(&mCreationSettings)) {
        return false;
    }
    threads->RunStartHooks();
    return true;
}

bool App::Init(CreationSettings* settings) {
    mContentScale = settings->contentScale;
    mPlatformInfo.api = settings->graphicsApi;
    mImpl->InitView(settings);

    Host* host = Host::GetInstance();
    if (host != nullptr) {
        WriteArgumentFacts(host->GetPropertyMap(), host->GetArgc(), host->GetArgv());
        WriteLaunchIdFacts(host->GetPropertyMap());
    }
    // Zero means the settings leave the choice open, and the present mask stays.
    if (settings->supportedOrientations != 0) {
        mSupportedOrientations = settings->supportedOrientations;
    }
    ParseCommandLine();
    // The macro starts only after the whole command line is read, so -functionalTest counts
    // wherever it stands among the arguments.
    if (MacroPlayer* player = mImpl->GetMacroPlayer()) {
        player->Start();
    }
    return true;
}

// An option stays in force until the next one. For "-functionalTest -startHomeMacro a.txt", the
// first argument sets the test flag, the second becomes the option, and the third is opened with
// flags 1024. A second value after the same option opens another macro, which replaces the first.
// The macro options must match in case; functionalTest need not.
void App::ParseCommandLine() {
    Host* host = Host::GetInstance();
    if (host == nullptr || mEvents == nullptr) {
        return;
    }
    const int32_t argc = host->GetArgc();
    char** argv = host->GetArgv();
    const char* option = nullptr;
    const MacroPlayer* unreadable = nullptr;
    for (int32_t i = 1; i < argc && argv != nullptr; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr) {
            continue;
        }
        if (arg[0] == '-') {
            option = arg + 1;
            if (Stricmp(option, "functionalTest") == 0) {
                SetFunctionalTest(true);
            }
            continue;
        }
        if (option == nullptr) {
            continue;  // a value before any option
        }
        int32_t flags = -1;
        if (std::strcmp(option, "startHomeMacro") == 0) {
            flags = kHomeMacroFlags;
        } else if (std::strcmp(option, "startDataMacro") == 0) {
            flags = kDataMacroFlags;
        }
        if (flags >= 0) {
            MacroPlayer* player = new MacroPlayer(mEvents, arg, false, flags);
            // Attached before Open and Start, so the listener is in place for whatever they
            // report.
            player->AddListener(&FailTestOnMalformedMacro, nullptr);
            mImpl->SetMacroPlayer(player);
            // Only the last macro counts: a readable one clears the mark left by an earlier
            // player, which SetMacroPlayer has just replaced.
            unreadable = player->Open(arg, flags) < 0 ? player : nullptr;
        }
    }
    // A functional test whose macro cannot be read would run nothing and end
    // as if it passed: it stops at once and the process ends with a failure.
    if (unreadable != nullptr && IsFunctionalTest()) {
        std::fprintf(stderr, "[kqf] functional test stopped: macro \"%s\" cannot be read: %s\n",
                     unreadable->GetPath().c_str(), unreadable->GetOpenError().c_str());
        SetFunctionalTestFailed(true);
        platform::Application::Shared().RequestExit();
    }
}

void App::Deinit() {
    if (mImpl != nullptr) {
        mImpl->ReleaseDeviceHardware();
    }
    if (ThreadManager* threads = ThreadManager::GetInstance()) {
        threads->ReleaseMainThread();
    }
}

// Raises the flag itself, so Quit works on a loop that has begun. A Quit made during a frame lets
// that Update finish before the loop ends.
void App::Run() {
    mRunning.store(true);
    while (mRunning.load()) {
        Update();
    }
}

int32_t App::Execute() {
    Run();
    return mExitCode;
}

void App::Quit(int32_t code) {
    mRunning.store(false);
    mExitCode = code;
}

void App::Update() {
    mImpl->GetSessionTracker().Update();

    if (mPlatform != nullptr) {
        if (ShellDelegate* shell = GetShellDelegate()) {
            const Keyboard::TextInput& input = mPlatform->GetKeyboard()->GetTextInput();
            shell->UpdateKeyboard(input.show != 0, input.defaultText, input.defaultTextId,
                                  input.keyboardType);
        }
    }

    MacroPlayer* player = mImpl->GetMacroPlayer();
    // Both tests are needed: a player can be idle with lines still to go, and one that has read
    // its last line may still be busy.
    if (player != nullptr && player->GetLineCount() >= player->GetTotalLines() &&
        player->GetState() == MacroPlayer::kIdle) {
        mImpl->SetMacroPlayer(nullptr);
    }

    if (Host* host = Host::GetInstance()) {
        host->GetLogLines().Clear();
    }
    if (mRemoteLink != nullptr) {
        mRemoteLink->Step();
    }
    FrameTimes::Tick();
    if (mPlatform != nullptr) {
        mPlatform->Update();
    }
    // Dispatch comes last, so receivers see the state left by this frame's remote link step, clock
    // tick and platform update.
    if (mEvents != nullptr) {
        mEvents->DispatchEvents();
    }
}

void App::SetKeyboardText(int32_t mode, const char* text) {
    mImpl->SetKeyboardText(mode, text);
}

int32_t App::ReservedHook15() {
    return mImpl->ReservedHook26();
}

std::string App::GetKeyboardText() {
    return mImpl->GetKeyboardText();
}

void App::SetRemoteLink(RemoteLink* link) {
    // The App owns the link and deletes the old one. Setting the same link again must do nothing,
    // or the link being kept would be deleted; null just drops the current one.
    if (link != mRemoteLink) {
        delete mRemoteLink;
        mRemoteLink = link;
    }
}

// ---------------------------------------------------------------------------
// Orientation and screen

bool App::SetOrientation(int32_t bit) {
    // All bits asked for must be supported: with a mask of 0b0110, 0b0010 passes and 0b0011 is
    // refused. Zero would pass the mask test, so it is refused separately.
    if (bit == 0 || (bit & mSupportedOrientations) != bit) {
        return false;
    }
    mOrientation = bit;
    return mImpl->SetOrientation(bit);
}

// mWidth and mHeight describe the upright screen. A 640 by 960 screen in landscape answers 960 by
// 640, unless the view controller handles rotation, in which case nothing is swapped.
void App::OrientedSize(int32_t& width, int32_t& height) {
    width = mWidth;
    height = mHeight;
    if (!IsViewControlled() &&
        (mOrientation == kOrientationLandscapeRight || mOrientation == kOrientationLandscapeLeft)) {
        std::swap(width, height);
    }
}

void App::GetScreenSize(int32_t& width, int32_t& height, int32_t screen) {
    if (screen != 0) {
        // Set beforehand so that a missing shell yields a size of 0 by 0.
        width = 0;
        height = 0;
        if (ShellDelegate* shell = GetShellDelegate()) {
            shell->GetWindowSizeAtScreenIndex(screen, &width, &height);
        }
        return;
    }
    OrientedSize(width, height);
}

uint32_t App::ConvertTouchToScreen(float x, float y, bool rotate) {
    const int32_t sx = Truncate(mContentScale * x);
    const int32_t sy = Truncate(mContentScale * y);
    if (IsViewControlled() || !rotate) {
        return Pack(sx, sy);
    }
    // The subtractions work on the low 16 bits, as the packed result does.
    const int32_t lx = static_cast<int32_t>(static_cast<uint32_t>(sx) & 0xffffu);
    const int32_t ly = static_cast<int32_t>(static_cast<uint32_t>(sy) & 0xffffu);
    // Take a 640 by 960 screen, scale 2 and a touch at (100, 50), which is pixel (200, 100).
    // Upside down gives (440, 860), landscape right (100, 440) and landscape left (860, 200).
    switch (mOrientation) {
        case kOrientationPortraitUpsideDown:
            return Pack(mWidth - lx, mHeight - ly);
        case kOrientationLandscapeRight:
            return Pack(ly, mWidth - lx);
        case kOrientationLandscapeLeft:
            return Pack(mHeight - ly, lx);
        default:
            return Pack(sx, sy);
    }
}

void App::NormalizePoint(int16_t x, int16_t y, float* u, float* v) {
    int32_t width = 0, height = 0;
    OrientedSize(width, height);
    // Guards the divisions while the screen has no size yet.
    if (width == 0 || height == 0) {
        *u = 0.0f;
        *v = 0.0f;
        return;
    }
    *u = static_cast<float>(x) / static_cast<float>(width);
    *v = static_cast<float>(y) / static_cast<float>(height);
}

void App::NormalizePoint(uint32_t position, float* x, float* y) {
    NormalizePoint(PositionX(position), PositionY(position), x, y);
}

// The reverse of NormalizePoint for the same orientation: on 960 by 640, (0.25, 0.5) gives (240,
// 320). Fractions are cut, so a round trip may land one pixel lower.
uint32_t App::DenormalizePoint(float u, float v) {
    int32_t width = 0, height = 0;
    OrientedSize(width, height);
    return Pack(Truncate(static_cast<float>(width) * u), Truncate(static_cast<float>(height) * v));
}

int32_t App::GetDeviceIndex(const InputDevice* device) {
    return mPlatform != nullptr ? mPlatform->GetMouseIndex(device) : 0;
}

InputDevice* App::GetDevice(uint16_t type, int32_t index) {
    if (mPlatform == nullptr) {
        return nullptr;
    }
    // These range tests rely on the order of the event type values; a type inserted between the
    // two ends is covered without further change. Gamepad and touch types share the one touch
    // controller.
    if (type >= IET_MOUSE_BTN_DOWN && type <= IET_MOUSE_WHEEL) {
        return mPlatform->GetMouse(index);
    }
    if (type == IET_KEY_PRESSED || type == IET_KEY_RELEASED) {
        return index == 0 ? mPlatform->GetKeyboard() : nullptr;
    }
    if (type >= IET_GAMEPAD_CONNECTION && type <= IET_TOUCHPAD_ENDED) {
        return index == 0 ? mPlatform->GetTouchController() : nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Screens and the platform part

uint32_t App::GetFrameBuffer(int32_t screen) {
    ShellDelegate* shell = GetShellDelegate();
    // All bits set marks "no shell"; 0 would not do, since it names the default framebuffer in
    // OpenGL ES.
    return shell != nullptr ? shell->GetFrameBufferAtScreenIndex(screen) : 0xFFFFFFFFu;
}

bool App::PrepareScreen(int32_t screen) {
    ShellDelegate* shell = GetShellDelegate();
    return shell != nullptr && shell->Prepare(screen);
}

void App::Present(int32_t screen) {
    mImpl->Present(screen);
}

bool App::IsViewControlled() {
    return mImpl->IsViewControlled();
}

const char* App::GetOSVersion() {
    return mImpl->GetOSVersion();
}

float App::GetFreeDiskSpace() {
    return mImpl->GetFreeDiskSpace();
}

bool App::QVXLaunch(int32_t languageIndex, const char* version,
                    const std::function<void(bool)>& stateCallback) {
    return mImpl->QVXLaunch(languageIndex, version, stateCallback);
}

void App::ShowWelcomeScreen(int32_t languageIndex) {
    mImpl->ShowWelcomeScreen(languageIndex);
}

void App::CloseWelcomeScreen() {
    mImpl->CloseWelcomeScreen();
}

// ---------------------------------------------------------------------------
// OpenGL ES contexts

void App::MakeMainContextCurrent() {
    if (ShellDelegate* shell = GetShellDelegate()) {
        if (platform::GLContext* main = shell->GetMainContext()) {
            platform::GLContext::SetCurrent(main);
        }
    }
    // Recorded even when there is no shell or main context.
    ThreadManager::GetInstance()->SetMainHandle();
}

bool App::HasCurrentContext() {
    return platform::GLContext::Current() != nullptr;
}

int32_t App::SpareContextLimit() const {
    // Bounds the setting to the table, which keeps the index in AcquireSharedContext within the
    // array.
    return std::clamp(mCreationSettings.sharedContexts, 0, PlatformInfo::kMaxSpareContexts);
}

bool App::AcquireSharedContext() {
    ScopedLock<SpinLock> hold(mContextLock);
    // A thread holds one context at most, so one that already has a current context is refused.
    if (HasCurrentContext() || mBorrowedContexts >= SpareContextLimit()) {
        return false;
    }
    // Entries below mBorrowedContexts are lent, so this is the first free one.
    platform::GLContext* spare = mPlatformInfo.spareContexts[mBorrowedContexts];
    if (spare == nullptr || !platform::GLContext::SetCurrent(spare)) {
        return false;
    }
    // Counted only once the context is current; a failed attempt leaves the entry free for the
    // next caller.
    ++mBorrowedContexts;
    return true;
}

bool App::ReleaseSharedContext() {
    ScopedLock<SpinLock> hold(mContextLock);
    platform::GLContext* current = platform::GLContext::Current();
    if (current == nullptr) {
        return false;
    }
    ShellDelegate* shell = GetShellDelegate();
    // The main context is not part of the lending and stays current on its thread.
    if (shell != nullptr && shell->GetMainContext() == current) {
        return false;
    }
    // Detached before its entry is marked free, because a context must not be current on two
    // threads at once.
    if (!platform::GLContext::SetCurrent(nullptr)) {
        return false;
    }
    for (int32_t i = 0; i < mBorrowedContexts; ++i) {
        if (mPlatformInfo.spareContexts[i] == current) {
            // The lent contexts stay at the front of the table.
            --mBorrowedContexts;
            // Swaps the returned context with the last lent one. With A, B, C all lent and A
            // returned, the count falls to 2 and the table becomes C, B, A, so the next borrower
            // gets A.
            mPlatformInfo.spareContexts[i] = mPlatformInfo.spareContexts[mBorrowedContexts];
            mPlatformInfo.spareContexts[mBorrowedContexts] = current;
            break;
        }
    }
    // Also reached for a current context that is not in the table: it has been detached and no
    // count changes.
    return true;
}

void App::ReleaseContextOnThreadExit(void* app) {
    // Runs on the exiting thread itself, so "current" means that thread's context. Threads without
    // one leave before touching the App or its lock.
    if (HasCurrentContext()) {
        static_cast<App*>(app)->ReleaseSharedContext();
    }
}

}  // namespace kqf
