// Reading a vehicle-sound package's header: its segments, the configuration
// named at start-up with its events, event sounds, layers and layer sounds,
// and its extra settings. What it builds belongs to the instance; the
// package stream goes to the decoding thread's deferred list with it.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "VehicleSounds/vs_events.h"
#include "VehicleSounds/vs_layer.h"

namespace vehicle_sounds {

struct VSInitOptions {
    int32_t ringCount = 0;
    int32_t ringBytes = 0;
    VSOutput output;
};

struct VSConfigurationValues {
    int32_t id = -1;
    int32_t minRpm = 0;
    int32_t maxRpm = 0;
    int32_t reservedInt = 0;
    int32_t neutralGear = 0;
    int32_t firstGear = 1;
    float reservedFloat = 0.0f;
    float loadLeak = 0.0f;
    // RPM change per second that counts as one unit of load change.
    float rpmRateScale = 1400.0f;
};

struct VSExtraSettings {
    float lfoFrequency = 0.0f;
    // Radians per output buffer.
    float lfoIncrement = 0.0f;
    float lfoDepth = 0.0f;
    float volume = 1.0f;
    bool stereoPositional = false;
    // 0 first channel, 1 second, 2 average.
    int32_t downmix = 0;
};

class VSPackage {
public:
    VSPackage() = default;
    ~VSPackage();
    VSPackage(const VSPackage&) = delete;
    VSPackage& operator=(const VSPackage&) = delete;

    VSStream* stream = nullptr;
    std::vector<VSSegment> segments;
    VSConfigurationValues configuration;
    // A start-up event first, then the others in file order.
    std::list<std::unique_ptr<VSEvent>> events;
    std::list<std::unique_ptr<VSLayer>> layers;
    VSExtraSettings extra;
    bool hasTurboDump = false;
    bool hasStartup = false;
    bool stereo = false;
    bool parsed = false;
};

// Names of configurations hold at most this many characters.
constexpr size_t kMaxConfigurationName = 31;

// False for a package that cannot be read, or whose configuration chunk
// comes before the selection or names another configuration first.
bool ParseSoundPackage(const char* path, const char* configuration, const VSInitOptions* options,
                       VSPackage* package);

}  // namespace vehicle_sounds
