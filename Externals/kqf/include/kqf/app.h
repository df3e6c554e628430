// The application object: the base of the game's application, created by the
// shell on the first activation through the game's factory and driven once a
// frame. It holds the creation settings and the platform information, the
// orientation rules and screen-coordinate conversions, and the pool of spare
// OpenGL ES contexts that worker threads borrow. Everything platform-specific
// goes through its platform part (kqf/app_impl.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "kqf/event.h"
#include "kqf/lock.h"
#include "kqf/platform.h"

namespace platform {
class GLContext;
}

namespace kqf {

class AppImpl;
class FileSystem;
class RemoteLink;

// Orientation bits; masks of them describe the allowed orientations.
enum OrientationBit : int32_t {
    kOrientationPortrait = 1,
    kOrientationPortraitUpsideDown = 2,
    kOrientationLandscapeRight = 4,  // interface orientation landscape-right
    kOrientationLandscapeLeft = 8,   // interface orientation landscape-left
};

// Bits of CreationSettings::graphicsApi.
enum GraphicsApiBit : int32_t {
    kGraphicsApiES1 = 0x1,
    kGraphicsApiES2 = 0x2,
    kGraphicsApiES3 = 0x4,
};

// Update modes of the frame driver.
enum UpdateMode : int32_t {
    kUpdateDisplayLink = 1,
    kUpdateTimer = 2,
    kUpdateThread = 3,
    kUpdateEventPump = 4,
};

// What the game asks of the window, the OpenGL context and the frame driver.
// The game fills it in its Init before the base Init; the shell completes the
// screen size and scale. Fields without a name here are kept for their
// readers in the game and the engine, with their positions and defaults.
struct CreationSettings {
    static constexpr int32_t kNotSet = 0x12345678;

    int32_t x = kNotSet;
    int32_t y = kNotSet;
    int32_t width = kNotSet;
    int32_t height = kNotSet;
    bool flag5 = false;
    bool flag6 = false;
    bool flag7 = false;
    bool stencil = false;
    bool engineFlag = false;
    bool flag10 = false;
    bool flag11 = false;
    bool flag12 = true;
    int32_t updateMode = kUpdateDisplayLink;
    bool flag14 = true;
    bool flag15 = false;
    bool flag16 = true;
    const char* text = nullptr;
    float contentScale = 1.0f;
    int32_t graphicsApi = 16;
    uint8_t colorBits = 16;
    uint8_t depthBits = 16;
    int32_t msaa = 0;
    int32_t value23 = 0;
    bool flag24 = false;
    bool multithreadedGL = false;
    int32_t sharedContexts = 0;
    bool flag27 = true;
    int32_t initialOrientation = 0;
    int32_t supportedOrientations = kOrientationLandscapeRight | kOrientationLandscapeLeft;
    bool autorotate = true;
    char appName[64] = "appname";
    char strings[8][64] = {};
    uint64_t value33 = 0;
};

// What the shell's rendering framework reports about the graphics it made.
struct PlatformInfo {
    // The spare-context table holds one context; the game asks for one.
    static constexpr int32_t kMaxSpareContexts = 1;

    // The OpenGL ES version created: 4 = ES 3.0, 2 = ES 2.0, 1 = ES 1.1.
    int32_t api = 0;
    void* handle1 = nullptr;
    void* handle2 = nullptr;
    union {
        void* pointers[8];
        unsigned char bytes[64];
    } handles = {};
    platform::GLContext* spareContexts[kMaxSpareContexts] = {};

    // Stores a spare context in the first free entry; false (nothing stored)
    // when the table is full, so a request for more contexts than it holds
    // never writes past it.
    bool AddSpareContext(platform::GLContext* context);
    int32_t GetSpareContextCount() const;
};

// The base of the game's application object. One exists at a time.
class App : public EventReceiver, public EventContext, public InputScreen {
public:
    App();
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The App, null before it is constructed and after it is destroyed.
    static App* GetInstance();

    // --- Operations the game may replace ---
    // The receiver's handler; consumes nothing.
    bool OnEvent(CoreEvent& event) override;
    virtual void SetCreationSettings(const CreationSettings& settings);
    virtual void SetPlatformInfo(const PlatformInfo& info);
    // Start-up; the game fills the settings first and calls this last.
    virtual bool Init(CreationSettings* settings);
    virtual void Deinit();
    // The loop of platforms without a frame driver.
    virtual void Run();
    virtual int32_t Execute();
    // Deletes the App.
    virtual void Destroy();
    // The framework step of one frame; the game calls it first in its own.
    virtual void Update();
    virtual bool ReservedHook11() { return false; }
    virtual void ReservedHook12() {}
    virtual void ReservedHook13() {}
    virtual void SetKeyboardText(int32_t mode, const char* text);
    virtual int32_t ReservedHook15();
    virtual std::string GetKeyboardText();
    virtual void GameHook17() {}
    virtual void GameHook18() {}

    // --- First activation (shell, main thread) ---
    bool Initialize();

    EventManager* GetEventManager() const { return mEvents; }
    Platform* GetPlatform() const { return mPlatform; }
    FileSystem* GetFileSystem() const { return mFileSystem; }
    AppImpl* GetImpl() const { return mImpl; }
    CreationSettings* GetCreationSettings() { return &mCreationSettings; }
    PlatformInfo* GetPlatformInfo() { return &mPlatformInfo; }

    // --- Orientation and screen ---
    void SetSupportedOrientations(int32_t mask) { mSupportedOrientations = mask; }
    int32_t GetSupportedOrientations() const { return mSupportedOrientations; }
    int32_t GetOrientation() override { return mOrientation; }
    // False (nothing changed) for a bit outside the supported mask.
    bool SetOrientation(int32_t bit) override;
    void GetScreenSize(int32_t& width, int32_t& height, int32_t screen);
    // Touch point (points) to screen pixels, packed x low and y high.
    uint32_t ConvertTouchToScreen(float x, float y, bool rotate) override;
    void NormalizePoint(int16_t x, int16_t y, float* u, float* v);
    uint32_t DenormalizePoint(float u, float v) override;
    void NormalizePoint(uint32_t position, float* x, float* y) override;
    int32_t GetDeviceIndex(const InputDevice* device) override;
    InputDevice* GetDevice(uint16_t type, int32_t index) override;

    // For the platform part's view initialisation: the screen as the shell
    // made it, and the start-up orientation (stored without the mask check).
    void SetScreenMetrics(int32_t width, int32_t height, float contentScale) {
        mWidth = width;
        mHeight = height;
        mContentScale = contentScale;
    }
    void ApplyInitialOrientation(int32_t bit) { mOrientation = bit; }

    float GetContentScale() const { return mContentScale; }
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    bool IsMultitasking() const { return mMultitasking; }
    void SetMultitasking(bool on) { mMultitasking = on; }

    // --- Screens and the platform part ---
    uint32_t GetFrameBuffer(int32_t screen);
    bool PrepareScreen(int32_t screen);
    void Present(int32_t screen);
    // The name the video driver presents a screen by.
    void PresentScreen(int32_t screen) { Present(screen); }
    bool IsViewControlled();
    const char* GetOSVersion();
    // Free disk space in kilobytes.
    float GetFreeDiskSpace();
    bool QVXLaunch(int32_t languageIndex, const char* version,
                   const std::function<void(bool)>& stateCallback);
    void ShowWelcomeScreen(int32_t languageIndex);
    void CloseWelcomeScreen();

    // --- OpenGL ES contexts ---
    // Makes the shell's main context current here and records this thread
    // as the framework's main thread.
    void MakeMainContextCurrent();
    static bool HasCurrentContext();
    // Lends a spare context to the calling thread; false when the thread has
    // a context already, when none is left or when the platform refuses.
    bool AcquireSharedContext();
    // Takes the calling thread's spare context back; false when the thread
    // has none, holds the main context, or the platform refuses.
    bool ReleaseSharedContext();
    int32_t GetBorrowedContexts() const { return mBorrowedContexts; }

    // --- Running ---
    bool IsRunning() const { return mRunning.load(); }
    void SetRunning(bool running) { mRunning.store(running); }
    void Quit(int32_t code);
    int32_t GetExitCode() const { return mExitCode; }

    // The remote input link, stepped every frame; the App owns it.
    void SetRemoteLink(RemoteLink* link);
    RemoteLink* GetRemoteLink() const { return mRemoteLink; }

protected:
    // Creates the platform part; a platform may answer its own variant.
    static AppImpl* CreateImpl(App* app);

private:
    // The usable size of the spare-context table: what the game asked for,
    // bounded by what the table holds.
    int32_t SpareContextLimit() const;
    // Width and height as the orientation shows them.
    void OrientedSize(int32_t& width, int32_t& height);
    void ParseCommandLine();
    static void ReleaseContextOnThreadExit(void* app);

    std::atomic<bool> mRunning{false};
    EventManager* mEvents = nullptr;
    Platform* mPlatform = nullptr;
    FileSystem* mFileSystem = nullptr;
    int32_t mOrientation = 0;
    int32_t mSupportedOrientations = 15;
    bool mMultitasking = false;
    float mContentScale = 1.0f;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    PlatformInfo mPlatformInfo;
    int32_t mBorrowedContexts = 0;
    SpinLock mContextLock;
    CreationSettings mCreationSettings;
    RemoteLink* mRemoteLink = nullptr;
    int32_t mExitCode = 0;
    AppImpl* mImpl = nullptr;
};

// The game's factory: answers its one application object, creating it on the
// first call.
using AppFactory = App* (*)();
// Installs the factory (null removes it). While one is installed, the
// memory-mapped pool's free-disk figure comes from the App.
void SetAppFactory(AppFactory factory);
// The App from the game's factory; null when no factory is installed.
App* CreateApp();

}  // namespace kqf
