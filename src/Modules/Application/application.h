// The game's application object: the one subclass of kqf::App that the
// framework's shell asks the factory for on the first activation. It fills
// the creation settings, creates the game (game.h) and owns the engine
// device, made on the first frame, which also starts the game and shows one
// black frame. Every later frame runs the framework step, the device step,
// the frame limiter (which yields the clamped real and game deltas), every
// state machine and the game's update and render. It turns the framework's
// lifecycle events into pause and resume of the game, keeps the cut-scene
// movie player consistent with them and decides which orientations are
// accepted.
#pragma once

#include <cstdint>

#include "kqf/app.h"
#include "vertix/device.h"
#include "vertix/logger.h"

class IGameDemo;

// Receives the movie player's notices and answers the orientation question.
class IApplicationListener {
public:
    virtual ~IApplicationListener() = default;
    virtual void OnMoviePlayerEvent(void* player, int32_t notice) = 0;
    virtual bool IsOrientationAllowed(int32_t orientation) = 0;
};

class CApplication : public kqf::App, public IApplicationListener {
public:
    // Deltas of one frame are clamped to this many milliseconds, so that a
    // stall (loading, a background period) never reaches the game as one step.
    static constexpr int32_t kMaxFrameDeltaMs = 100;

    // What the program's command line may change of the start-up; the
    // game's own values are used where a field keeps its default.
    struct SLaunchOptions {
        // Replaces the graphics flags when 0 or more.
        int32_t graphicsApi = -1;
        // Replaces the update mode when 1 to 4.
        int32_t updateMode = 0;
        // The engine device gets the null driver whatever context exists.
        bool nullDriver = false;
        // The game shows its statistics overlay from the start.
        bool statisticsOverlay = false;
        // The scene reaches the screen through the compositor's compose
        // chain, its final compose vignetted.
        bool composeChain = false;
        // The physics debug lines and the navigation mesh's edges are drawn
        // with the scene's depth.
        bool physicsDebug = false;
        bool navMeshDebug = false;
        // The loading screen runs the player's boot (splash, notices, login,
        // preload) and leads to the main menu.
        bool boot = false;
        // What the game demonstrates (game_demo.h); null for none. The
        // program owns it, for longer than the game lives.
        IGameDemo* demo = nullptr;
        // The engine's logger shows its debug messages too.
        bool engineDebugLog = false;
        // When 1 or more: every frame steps the game this many ms, whatever
        // time passed, and the game's random numbers start from a fixed
        // seed, so that a run (a macro's, say) repeats exactly.
        int32_t fixedFrameMs = 0;
    };
    // Called after every frame with its number (the first frame, which
    // makes the device and shows a black frame, is 1).
    using FrameObserver = void (*)(int64_t frame);
    static void SetFrameObserver(FrameObserver observer);
    static void SetLaunchOptions(const SLaunchOptions& options);
    static const SLaunchOptions& GetLaunchOptions();

    // The application object, created on the first call.
    static CApplication* GetInstance();
    // The application object, or null while none exists.
    static CApplication* PeekInstance();
    // Installs GetInstance as the framework's App factory.
    static void RegisterFactory();

    bool Init(kqf::CreationSettings* settings) override;
    // One frame (the framework's per-frame update).
    void Update() override;
    // Reacts to the system events 0 to 6; never consumes an event.
    bool OnEvent(kqf::CoreEvent& event) override;
    void Destroy() override;
    // The first reaches the game-flow machine's top state.
    void GameHook17() override;
    void GameHook18() override;

    void OnMoviePlayerEvent(void* player, int32_t notice) override;
    // Only the landscape codes 3 and 4; while a movie plays, only the side
    // the app is on.
    bool IsOrientationAllowed(int32_t orientation) override;

    // The game part of a frame: every state machine, then the game's update
    // and render.
    void StepGame(int32_t gameDeltaMs);

    // The game delta from a virtual-time sample and the previous one: their
    // unsigned difference, through a 32-bit float, saturated to a signed
    // integer and clamped to 0..kMaxFrameDeltaMs. A time that went back
    // wraps to a huge difference and gives the maximum.
    static int32_t ComputeGameDelta(uint64_t virtualNow, uint64_t lastVirtual);
    // The game delta of a run with fixed frame times: the fixed time at the
    // virtual timer's speed, none while the timer stands. `clockMs` is the
    // run's own virtual clock, so that the fractions of a slow motion add up
    // over the frames as the engine timer's would.
    static int32_t StepFixedGameClock(double& clockMs, int32_t fixedFrameMs, bool timerStopped,
                                      float timerSpeed);

    // The engine device; null before the first frame or when it failed.
    vertix::CKqfDevice* GetDevice() const { return mDevice.get(); }
    // The input devices keep their name on the framework's App.
    using kqf::App::GetDevice;
    bool IsStarted() const { return mStarted; }
    bool WillTerminate() const;
    int32_t GetGameDelta() const { return mGameDelta; }
    int32_t GetRealDelta() const { return mRealDelta; }
    // The sum of the real deltas so far: the frame clock in ms, which steps
    // by the fixed frame time in runs that must repeat.
    uint64_t GetClockMs() const { return mClockMs; }
    // Minimum real time of a frame in milliseconds; below 1 means no limit.
    int32_t GetFrameTimeLimit() const { return mFrameTimeLimit; }
    void SetFrameTimeLimit(int32_t milliseconds) { mFrameTimeLimit = milliseconds; }

protected:
    // Becomes the application object; the factory builds it.
    CApplication();
    ~CApplication() override;

private:
    void FirstFrame();
    // One opaque-black frame through the engine's video driver.
    void DrawBlackFrame();
    // Removes the engine logger installed by the first frame (after the device).
    void RemoveEngineLogger();
    // Sleeps off what is left of the frame-time limit and computes the deltas.
    void LimitFrame();

    int32_t mGameDelta = 0;
    int32_t mRealDelta = 0;
    uint64_t mClockMs = 0;
    int32_t mFrameTimeLimit = -1;
    uint64_t mLastVirtualTime = 0;
    // The virtual clock of a run with fixed frame times, in ms.
    double mFixedVirtualMs = 0.0;
    uint64_t mLastRealTime = 0;
    uint64_t mPreviousRealTime = 0;
    int64_t mFrameCount = 0;
    bool mStarted = false;
    vertix::Ref<vertix::CKqfDevice> mDevice;
    // The framework's console as the engine's logger while the device lives.
    vertix::Ref<vertix::ILogger> mLogger;
};
