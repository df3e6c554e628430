// The device output driver: a RemoteIO audio unit pulls 16-bit stereo at the
// hardware rate; the driver answers from an internal buffer of the mix at
// 32000 Hz, converting the rate by linear interpolation and refilling the
// buffer with _FillBuffer when it runs out. It restarts the unit after
// audio-session interruptions and, while the hardware does not pull, keeps
// the mix advancing in real time (the fake fill). Made by CreateDriver.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/audio_unit.h"
#include "sonmo/driver.h"

namespace sonmo {

class DriverIPhoneRemoteIO : public DriverCallbackInterface {
public:
    DriverIPhoneRemoteIO();
    ~DriverIPhoneRemoteIO() override;

    bool Init() override;
    void Shutdown() override;
    void Suspend() override;
    void Resume() override;
    void RequestReset() override;
    // The fake fill, the reset and the recovery of the unit.
    void Update(float seconds) override;

    // The audio thread's entry and the session's interruption listener.
    static platform::OSStatus RenderCallback(void* refCon, uint32_t* flags, const void* timeStamp,
                                             uint32_t bus, uint32_t frames,
                                             platform::AudioBufferList* data);
    static void InterruptionListener(void* clientData, uint32_t state);

    // For tests: runs `body` holding the driver mutex with render silence
    // set, as a stop or start of the unit does.
    void HoldWhileStoppingForTesting(void (*body)(void*), void* context);
    int32_t InternalBufferFrames() const { return internalBytes_ > 0 ? internalBytes_ / 4 : 0; }
    int32_t RestartAttempts() const { return restartAttempts_; }
    bool NeedsOpen() const { return needsOpen_; }
    bool StartFailed() const { return startFailed_; }
    bool Interrupted() const { return interrupted_; }
    int32_t LastFakeFillFrames() const { return lastFakeFill_; }
    bool FadedOut() const { return fadedOut_; }

private:
    void _Init();
    void OpenOutputUnit();
    void CloseUnit();
    void SetCategory();
    void Render(int16_t* out, int32_t frames);
    void Refill(int32_t frames);
    void RestartAfterInterruption();
    void StartUnit();
    void ResetFields();

    double hardwareRate_ = 44100.0;
    bool resample_ = true;
    int16_t* internal_ = nullptr;
    int32_t internalBytes_ = 0;
    int64_t readPosition_ = 0;
    int16_t previous_[2] = {0, 0};
    int16_t* fakeFill_ = nullptr;
    int32_t fakeFillCapacity_ = 0;
    platform::AudioUnit unit_ = nullptr;
    bool fadeOutRequest_ = false;
    bool fadeInRequest_ = false;
    bool resetRequest_ = false;
    bool suspended_ = false;
    bool fadedOut_ = false;
    int32_t restartAttempts_ = 0;
    float restartTimer_ = 0.0f;
    float endTimer_ = 0.0f;
    int32_t endTicks_ = 0;
    bool interrupted_ = false;
    bool interruptionEnded_ = false;
    bool resumeAfterEnd_ = false;
    int32_t nesting_ = 0;
    bool needsOpen_ = true;
    bool startFailed_ = false;
    // Read by the render thread while it cannot take the mutex.
    std::atomic<bool> renderSilence_{false};
    int32_t lastFakeFill_ = 0;
};

// The engine's driver: a RemoteIO driver, initialised.
DriverCallbackInterface* CreateDriver();

}  // namespace sonmo
