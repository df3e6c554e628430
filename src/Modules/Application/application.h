// The game's application object: the one subclass of kqf::App that the
// framework's shell asks the factory for on the first activation. It fills
// the creation settings, owns the engine device (created on the first frame)
// and runs the frame: the framework step, the device step and the frame
// limiter, which yields the clamped real and game deltas of the frame. It
// turns the framework's lifecycle events into the game's reactions.
#pragma once

#include <cstdint>

#include "kqf/app.h"
#include "vertix/device.h"
#include "vertix/logger.h"

class CApplication : public kqf::App {
public:
    // Deltas of one frame are clamped to this many milliseconds, so that a
    // stall (loading, a background period) never reaches the game as one step.
    static constexpr int32_t kMaxFrameDeltaMs = 100;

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

    // The engine device; null before the first frame or when it failed.
    vertix::CKqfDevice* GetDevice() const { return mDevice.get(); }
    // The input devices keep their name on the framework's App.
    using kqf::App::GetDevice;
    bool IsStarted() const { return mStarted; }
    bool WillTerminate() const { return mWillTerminate; }
    int32_t GetGameDelta() const { return mGameDelta; }
    int32_t GetRealDelta() const { return mRealDelta; }
    // Minimum real time of a frame in milliseconds; below 1 means no limit.
    int32_t GetFrameTimeLimit() const { return mFrameTimeLimit; }
    void SetFrameTimeLimit(int32_t milliseconds) { mFrameTimeLimit = milliseconds; }

protected:
    // Becomes the application object; the factory and subclasses build it.
    CApplication();
    ~CApplication() override;

    // Called by Init after the game's settings are written and before the
    // framework's start-up reads them: a subclass may adjust them.
    virtual void AdjustCreationSettings(kqf::CreationSettings* settings) { (void)settings; }
    // Called once on the first frame, right after the engine device exists
    // (the device may be null when it could not be created).
    virtual void OnEngineStarted() {}

private:
    void FirstFrame();
    // Removes the engine logger installed by the first frame (after the device).
    void RemoveEngineLogger();
    // Sleeps off what is left of the frame-time limit and computes the deltas.
    void LimitFrame();

    int32_t mGameDelta = 0;
    int32_t mRealDelta = 0;
    int32_t mFrameTimeLimit = -1;
    uint64_t mLastVirtualTime = 0;
    uint64_t mLastRealTime = 0;
    uint64_t mPreviousRealTime = 0;
    bool mStarted = false;
    bool mWillTerminate = false;
    vertix::Ref<vertix::CKqfDevice> mDevice;
    // The framework's console as the engine's logger while the device lives.
    vertix::Ref<vertix::ILogger> mLogger;
};
