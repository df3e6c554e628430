// The vehicle-sound plug-in: one instance synthesises an engine-like sound
// from a ".zwvs" package, its layers following an RPM and a load value and
// its events following gear changes, throttle release and start-up, placed
// in 3D. It is a data generator of the sound engine: the bus mixer calls
// GetData on the audio thread; the caller drives it from its frame. Owned by
// its caller, which detaches it from the bus before destroying it.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "VehicleSounds/vs_package.h"
#include "sonmo/positional_generator.h"
#include "sonmo/thread.h"

namespace vehicle_sounds {

struct VehicleSoundsParams {
    int32_t rpm = 0;
    int32_t gear = 0;
    float listenerPosition[3] = {};
    float listenerVelocity[3] = {};
    float listenerLookAt[3] = {0.0f, 0.0f, -1.0f};
    float listenerUp[3] = {0.0f, 1.0f, 0.0f};
    float sourcePosition[3] = {};
    float sourceVelocity[3] = {};
    float sourceDirection[3] = {};
    uint8_t lfoEnable = 0;
};

struct VehicleSoundsInitOptions {
    int32_t ringCount = 0;
    int32_t ringBytes = 0;
    int32_t decodingPeriodMs = 0;
    bool loadAsync = false;
};

// SetParams' answers.
enum VehicleSoundsStatus : int32_t {
    kVSNotPlaying = 0,
    kVSStartupPending = 1,
    kVSPlaying = 2,
    kVSPausing = 3,
    kVSPaused = 4,
    kVSStopping = 5,
    kVSStopped = 6,
};

class VehicleSoundsImpl;

class VehicleSounds : public sonmo::DataGeneratorInterface {
public:
    VehicleSounds();
    ~VehicleSounds() override;
    VehicleSounds(const VehicleSounds&) = delete;
    VehicleSounds& operator=(const VehicleSounds&) = delete;

    bool Init(const char* path, const char* configuration,
              const VehicleSoundsInitOptions* options = nullptr);
    void Play(bool withStartup);
    int32_t SetParams(const VehicleSoundsParams* params);
    void SetVolume(float volume);
    float GetVolume();
    // Adds one buffer to the stereo bus buffer.
    void GetData(int32_t* buffer, int32_t frames, int32_t outputRate);
    void Generate(int32_t* buffer, int32_t frames, int32_t sampleRate) override {
        GetData(buffer, frames, sampleRate);
    }
    bool IsLoaded();
    VehicleSoundsImpl* Impl() { return impl_; }
    // The clock (seconds) every instance reads; null restores the engine's.
    // Offline renders pass their own time so that the same script always
    // gives the same samples.
    static void SetClock(double (*clock)());

private:
    VehicleSoundsImpl* impl_ = nullptr;
};

class VehicleSoundsImpl : public sonmo::PositionalGenerator {
public:
    VehicleSoundsImpl() = default;
    ~VehicleSoundsImpl() override;

    bool Init(const char* path, const char* configuration, const VehicleSoundsInitOptions* options);
    void Play(bool withStartup);
    int32_t SetParams(const VehicleSoundsParams* params);
    void SetVolume(float volume);
    float GetVolume();
    void GetData(int32_t* buffer, int32_t frames, int32_t outputRate);
    void Generate(int32_t* buffer, int32_t frames, int32_t sampleRate) override {
        GetData(buffer, frames, sampleRate);
    }
    bool IsLoaded();
    int32_t CurrentRpm() const { return rpm_; }
    float Load() const { return load_; }
    int32_t State() const { return state_; }

private:
    struct Update {
        int32_t rpm = -1;
        float vectors[12] = {};
        double time = 0.0;
    };
    void Load(const VehicleSoundsInitOptions& options);
    int32_t Status() const;
    void Extrapolate(double now);
    void MixPass(int32_t* buffer, int32_t frames, int32_t rate, int32_t pass);
    void PositionalOutput(const int32_t* mono, int32_t* bus, int32_t frames);
    void StereoOutput(const int32_t* stereo, int32_t* bus, int32_t frames);
    void ResetAfterStop();

    char path_[256] = {};
    char configuration_[32] = {};
    std::unique_ptr<VSPackage> package_;
    bool loaded_ = false;
    bool loadResult_ = false;
    VehicleSoundsInitOptions options_;
    std::thread* loader_ = nullptr;
    float volume_ = 1.0f;
    int32_t rampFrames_ = 132;
    int32_t lastGains_[2] = {0, 0};
    int32_t lastStereoGain_ = 0;
    bool rampsInitialised_ = false;
    bool lfoEnabled_ = false;
    float lfoPhase_ = 0.0f;
    bool paramsReceived_ = false;
    int32_t rpm_ = 0;
    int32_t lastLoadRpm_ = -1;
    double lastLoadTime_ = 0.0;
    int32_t trend_ = 0;
    int32_t oldTrend_ = 0;
    Update previous_;
    Update current_;
    float load_ = 0.5f;
    float loadAccumulator_ = 0.0f;
    int32_t gear_ = 0;
    bool upshift_ = false;
    bool gearChange_ = false;
    double extrapolation_ = 1.0;
    int32_t basePitch_ = 16384;
    bool playStartup_ = true;
    bool startupPending_ = false;
    VSStartupBlock startup_;
    int32_t state_ = 0;
    int32_t seenState_ = 0;
    VSOutput output_;
    mutable sonmo::Mutex mutex_;
};

}  // namespace vehicle_sounds
