// The output driver's platform-independent base and its voices. The driver
// holds the listener of the 3D model, creates and destroys voices, forwards
// route commands to the bus system and, when its platform output pulls,
// mixes one block (_FillBuffer): a listener snapshot, a bus-system pass into
// 32-bit accumulators, saturation to 16 bits. Lock order: driver mutex, bus
// manager, then a bus, the pending list or a voice.
#pragma once

#include <cstdint>
#include <vector>

#include "sonmo/decoder.h"
#include "sonmo/thread.h"
#include "sonmo_memory.h"
#include "sonmo_minibus_system.h"

namespace sonmo {

class DebugJsonWriter;

struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// What the voices of one block see, written by _FillBuffer under the driver mutex.
struct MixingState {
    int32_t mixRate = 32000;
    // Q14 seconds: how long one hardware buffer's frames last at the mix rate.
    int32_t chunkQ14 = 524;
    Vector3 listenerPosition;
    Vector3 listenerVelocity;
    Vector3 lookAt{0.0f, 0.0f, -1.0f};
    Vector3 up{0.0f, 1.0f, 0.0f};
    int32_t distanceModel = 2;
    float dopplerFactor = 1.0f;
    float effectiveSpeedOfSound = 343.3f;
    int32_t enhanced = 0;
    float enhancedParameters[18] = {};
};
MixingState& GetMixingState();

// One playing emitter: queued 16-bit buffers mixed with gain, pitch and (for
// mono sounds) distance, cone, panning and doppler into its bus. Created and
// destroyed by the driver; the queued data belongs to the emitter.
class DriverCallbackSource {
public:
    explicit DriverCallbackSource(int32_t number);
    virtual ~DriverCallbackSource();
    DriverCallbackSource(const DriverCallbackSource&) = delete;
    DriverCallbackSource& operator=(const DriverCallbackSource&) = delete;

    enum State : int32_t { kInitial = 0, kPlaying = 1, kPaused = 2, kStopped = 3, kFailed = -1 };

    void SetFormat(const TrackParams& format, int32_t bufferCount);
    void Play();
    void Stop();
    void Pause();
    void Rewind();
    int32_t GetState();
    int32_t GetBytePosition();
    void SetBytePosition(int32_t position);
    bool CanQueueBuffer();
    void QueueBuffer(const void* data, int32_t bytes);
    void SetGain(float gain);
    void SetPitch(float pitch);
    float GetGain();
    float GetPitch();
    void Set3DParameter(int32_t index, const void* value);
    void AttachToBus(int32_t flag, const char* busName);
    void UpdatePeriod(float seconds);
    int32_t SupportsBufferQueue() const { return 1; }
    void DropQueuedData(int32_t bytes, int32_t* freedSlots, int32_t* droppedBytes);
    int32_t Dump(DebugJsonWriter* writer, uint64_t flags);
    int32_t GetBufferCount() const { return slotCount_; }
    void ClearQueue();
    // The voice's contribution to one block of `frames` stereo frames.
    void Mix(int32_t* out, int32_t frames);

    DataGeneratorInterface* Generator() { return &generator_; }
    int32_t Number() const { return number_; }
    // Q14 figures for tests and the dump.
    int32_t CurrentGainLeft() const { return currentLeft_; }
    int32_t CurrentGainRight() const { return currentRight_; }
    int32_t Step() const { return step_; }
    int32_t PitchTarget() const { return pitchTarget_; }

private:
    struct Slot {
        const uint8_t* data = nullptr;
        int32_t size = 0;
        int32_t queuedSize = 0;
        int32_t fraction = 0;
        int32_t position = 0;
        uint8_t free = 1;
    };
    struct VoiceGenerator : DataGeneratorInterface {
        DriverCallbackSource* voice = nullptr;
        void Generate(int32_t* buffer, int32_t frames, int32_t) override {
            voice->Mix(buffer, frames);
        }
    };
    using SlotList = std::vector<Slot, InternalAllocator<Slot>>;

    int32_t SlotFrames(const Slot& slot) const { return slot.size / bytesPerFrame_; }
    int32_t Next(int32_t index) const { return (index + 1) % static_cast<int32_t>(slots_.size()); }
    void FreeAllSlots();
    // The 3D terms of a mono voice: target channel gains and doppler factor.
    void Compute3D(int32_t* left, int32_t* right, float* doppler);
    void MixDirect(int32_t* out, int32_t frames, int32_t left, int32_t right);
    void MixResampled(int32_t* out, int32_t frames, int32_t left, int32_t right);
    // Adds the block's frames of `run` (`channels` samples a frame, a mono
    // sample going to both sides) with the ramps and underrun fade.
    void MixWithGains(int32_t* out, int32_t frames, int32_t available, int32_t left, int32_t right,
                      const int16_t* run, int32_t channels);

    uint8_t enhanced_ = 0;
    VoiceGenerator generator_;
    int32_t updatePeriod_ = 540;
    Mutex mutex_;
    float rateRatio_ = 1.0f;
    TrackParams format_;
    int32_t rampLength_ = 96;
    uint8_t rampStarted_ = 0;
    uint8_t restartFromSilence_ = 0;
    int32_t gain_ = 16384;
    int32_t currentLeft_ = 0;
    int32_t currentRight_ = 0;
    int32_t pitchTarget_ = 16384;
    int32_t pitchCurrent_ = 16384;
    int32_t pitchIncrement_ = 0;
    int32_t step_ = 16384;
    float maxStep_ = 2.0f;
    float maxPitch_ = 2.0f;
    int32_t slotCount_ = 1;
    int32_t writeIndex_ = 0;
    int32_t readIndex_ = 0;
    int32_t state_ = kInitial;
    int32_t number_;
    int32_t byteCounter_ = 0;
    int32_t bytesPerFrame_ = 2;
    SlotList slots_;
    Vector3 position_;
    Vector3 velocity_;
    Vector3 direction_;
    int32_t relative_ = 0;
    float maxDistance_;
    float referenceDistance_ = 1.0f;
    float rolloff_ = 1.0f;
    float innerCone_ = 360.0f;
    float outerCone_ = 360.0f;
    float outerGain_ = 0.0f;
    float lastDoppler_ = 1.0f;
};

// The base of a driver pulled by an audio callback.
class DriverCallbackInterface {
public:
    DriverCallbackInterface();
    virtual ~DriverCallbackInterface();
    DriverCallbackInterface(const DriverCallbackInterface&) = delete;
    DriverCallbackInterface& operator=(const DriverCallbackInterface&) = delete;

    virtual bool Init();
    virtual void Shutdown() = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void RequestReset() {}
    virtual void Update(float /*seconds*/) {}
    void SetListenerParameter(int32_t index, const void* value);
    void ApplyRoute(int32_t flag, const MiniBusRouteCommand& command);
    DriverCallbackSource* CreateDriverSource();
    void DestroyDriverSource(DriverCallbackSource* voice);
    virtual void Dump(DebugJsonWriter* writer, uint64_t flags);
    // Under the mutex, a block when the output is active.
    void FillBuffer(int16_t* out, int32_t frames);

    bool IsActive() const { return active_; }

    static constexpr int32_t kListenerParameters = 25;

protected:
    // One block: listener snapshot, mixing pass, saturation. Driver mutex
    // held. False (and nothing written) when the mix buffer cannot be had.
    bool _FillBuffer(int16_t* out, int32_t frames);

    Mutex mutex_;
    bool active_ = false;
    int32_t nextVoice_ = 1;
    float dopplerFactor_ = 1.0f;
    float speedOfSound_ = 343.3f;
    int32_t distanceModel_ = 2;
    int32_t enhanced_ = 0;
    Vector3 listenerPosition_;
    Vector3 listenerVelocity_;
    Vector3 lookAt_{0.0f, 0.0f, -1.0f};
    Vector3 up_{0.0f, 1.0f, 0.0f};
    // Parameters 7 to 24, stored and reported.
    float enhancedParameters_[18] = {0.96f, 0.355f, 0.555f, 40.0f, -0.5f,   -0.1f,
                                     0.0f,  0.025f, 5.0f,   1.0f,  0.0f,    3.0f,
                                     12.0f, 6.0f,   0.0f,   0.2f,  1500.0f, 1.0f};
};

// The mix buffer and the voices' work buffer are process-wide; Init and the
// driver's destructor free them.
void ReleaseMixBuffers();

}  // namespace sonmo
