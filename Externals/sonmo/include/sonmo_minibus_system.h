// The bus system: every block of output is one mixing pass in which the data
// generators (the driver's voices and any attached generator) add their
// output to "AUX1", "AUX2" or "MASTER" (the output block), and each auxiliary
// bus then sends its content dry and through its effect (wet) to its route
// target: AUX1 to AUX2, AUX2 to MASTER. One manager, created on first use;
// it owns its buses and buffers, never the generators or effects.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "sonmo/thread.h"
#include "sonmo_memory.h"

namespace sonmo {

class DebugJsonWriter;

// What can feed a bus. Generate adds `frames` stereo frames to the buffer,
// never overwriting it.
class DataGeneratorInterface {
public:
    virtual ~DataGeneratorInterface() = default;
    virtual void Generate(int32_t* buffer, int32_t frames, int32_t sampleRate) = 0;
};

// The base of every bus effect.
class DSPInterface {
public:
    virtual ~DSPInterface() = default;
    // Writes the wet signal of `frames` stereo frames.
    virtual void Process(const int32_t* input, int32_t* output, int32_t frames) = 0;
    // The base accepts 2 channels and flag 0 only.
    virtual bool SetFormat(int32_t channels, int32_t flag, float sampleRate);
    virtual void Release() {}
    virtual bool IsActive(int32_t) { return true; }
    // The effect's settings as JSON text; -1 when it has none.
    virtual int32_t Serialize(std::string* /*text*/) { return -1; }

protected:
    float sampleRate_ = -1.0f;
};

// A change of a bus's dry and wet gains over a fade (the engine's routing setter).
struct MiniBusRouteCommand {
    std::string busName;
    // Carried along; the bus system does not use it.
    std::string targetName;
    // 0 dry gain, 1 wet gain, 2 both.
    int32_t type = 0;
    float dryGain = 1.0f;
    float wetGain = 0.0f;
    float fadeSeconds = 0.0f;
};

enum BusDestination : int32_t { kBusAux1 = 0, kBusAux2 = 1, kBusMaster = 2 };
// "AUX1" 0, "AUX2" 1, any other name 2 (case-insensitive).
int32_t BusDestinationOf(const char* name);

struct MiniBusFade {
    float start;
    float target;
    float elapsed = 0.0f;
    float duration = 0.0f;
    uint8_t done = 0;
    // The value the fade has reached.
    float Value() const;
};

// One auxiliary bus.
struct MiniBus {
    int32_t dryGain = 16384;
    int32_t wetGain = 0;
    MiniBusFade dryFade{1.0f, 1.0f};
    MiniBusFade wetFade{0.0f, 0.0f};
    Mutex mutex;
    DSPInterface* effect = nullptr;
    uint8_t effectActive = 0;
};

class MiniBusManager {
public:
    static MiniBusManager* GetInstance();
    static void DestroyInstance();

    void SetMixRate(int32_t rate);
    int32_t GetMixRate();
    // Takes effect at the next mixing pass; takes only the pending mutex.
    void AttachDataGeneratorToBus(int32_t destination, DataGeneratorInterface* generator);
    // Removes every pending and active record of the generator, waiting for
    // a running pass, so that the generator may be deleted right after.
    void DetachDataGenerator(DataGeneratorInterface* generator);
    // 1 done; 0 for another name, an effect installed on the other bus, or
    // an effect that refuses the mix format.
    int32_t SetBusDSP(const char* busName, DSPInterface* effect);
    void ApplyRouteCommand(const MiniBusRouteCommand& command);
    // One mixing pass into `out` (zeroed by the caller, frames stereo frames).
    void _InitializeBusBuffers(int32_t* out, int32_t frames);
    void DumpBuses(DebugJsonWriter* writer);

    // The active records in list order (for tests and the dump).
    std::vector<std::pair<DataGeneratorInterface*, int32_t>> ActiveAttachments();
    // The present gains of a bus, Q14 (for tests).
    std::pair<int32_t, int32_t> BusGains(int32_t bus);

    ~MiniBusManager();

private:
    struct Record {
        int32_t destination;
        DataGeneratorInterface* generator;
    };
    using RecordList = std::list<Record, InternalAllocator<Record>>;

    MiniBusManager();
    MiniBus* BusNamed(const char* name);
    void AdvanceFades(MiniBus* bus, float dt);
    void ProcessBus(MiniBus* bus, const int32_t* in, int32_t* target, int32_t frames);

    int32_t mixRate_ = 44100;
    int32_t aux1Route_ = 0;
    MiniBus* buses_[2] = {nullptr, nullptr};
    RecordList active_;
    RecordList pending_;
    int32_t capacity_ = 0;
    int32_t* buffers_ = nullptr;
    // The wet buffer both buses share, one after the other.
    int32_t wetCapacity_ = 0;
    int32_t* wet_ = nullptr;
    Mutex busMutex_;
    Mutex pendingMutex_;
    bool alive_ = false;
};

}  // namespace sonmo
