// The sound engine's public entry: the SonmoEngine facade, the records callers
// fill to load sounds, create emitters, groups and banks, and the counted
// handles through which callers reach data sources and emitters. Every call
// is thread-safe; state changes are carried out by the "SonmoEngine::Update"
// thread about 30 times a second.
#pragma once

#include <cstdint>

namespace sonmo {

class SonmoEngineInternal;
class SonmoThread;
class DSPInterface;
class DataGeneratorInterface;

// How a data source is loaded: streamed, read whole into memory, or decoded
// whole into memory.
enum LoadMode : int16_t { kLoadNone = 0, kLoadToRam = 1, kLoadAndDecode = 2 };

struct DataSourceParams {
    int32_t streamFactory = -1;
    const void* streamArgument = nullptr;
    int32_t decoderFactory = -1;
    const void* decoderArgument = nullptr;
    int16_t loadMode = kLoadNone;
    int32_t userValue = -1;
    int32_t groupId = 0;
};

struct EmitterParams {
    float gain = 1.0f;
    float randomGainMin = 1.0f;
    float randomGainMax = 1.0f;
    int32_t randomGain = 0;
    float pitch = 1.0f;
    // Cents.
    float randomPitchMin = 0.0f;
    float randomPitchMax = 0.0f;
    bool randomPitch = false;
    bool loop = false;
    bool randomStart = false;
    float playbackDelay = 0.0f;
    int32_t groupId = -1;
    int32_t bankIndex = 0;
    int32_t priority = 0;
    bool is3D = true;
    bool relative = false;
    float maxDistance = 3.4028235e38f;
    float referenceDistance = 5.0f;
    float rolloffFactor = 1.0f;
    float innerConeAngle = 360.0f;
    float outerConeAngle = 360.0f;
    float outerConeGain = 0.0f;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, 0.0f};
    const char* busName = nullptr;
    bool killOnResume = true;
    float fadeInTime = 0.0f;
    float fadeOutTime = 0.05f;
    const char* interactiveState = nullptr;
    int32_t soundIndex = -1;
    void* driverCallback = nullptr;
    // Buffers the voice is configured with, and the length of one stream
    // buffer in milliseconds.
    int32_t driverBufferCount = 3;
    int32_t driverBufferMs = 250;
    bool waitForPlay = false;
    // The sound pack's custom parameters, read by the game's quality filter.
    int32_t customParameterCount = 0;
    const char* const* customParameters = nullptr;
};

struct GroupParams {
    const char* name = nullptr;
    int32_t parentId = 0;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool enabled = true;
};

struct PriorityBankParams {
    const char* name = nullptr;
    // The lowest priority the bank accepts.
    int32_t threshold = -2147483647;
    // The limit used is limits[limitSelector].
    int32_t limitSelector = 4;
    int32_t limits[5] = {-1, -1, -1, -1, 32};
    // 0 steal the oldest, 1 the lowest priority, 2 the lowest or oldest among
    // equals, 3 the quietest; anything else never steals.
    int32_t behaviour = 4;
    int32_t parentIndex = 0;
    bool priorityOverride = false;
    int32_t overridePriority = 0;
};

// The counted base of data sources and emitters. The count is the number of
// handles holding the object; the engine destroys the object only once the
// count is 0 and the object is idle.
class HandleTarget {
public:
    explicit HandleTarget(int64_t id);
    virtual ~HandleTarget();
    HandleTarget(const HandleTarget&) = delete;
    HandleTarget& operator=(const HandleTarget&) = delete;

    virtual void AddRef();
    virtual void Release();

    int64_t GetId() const { return id_; }
    int32_t HandleCount();
    uint32_t Slot() const { return slot_; }
    void SetSlot(uint32_t slot) { slot_ = slot; }

protected:
    void LockObject();
    void UnlockObject();
    // Called with the lock held.
    int32_t HandleCountLocked() const { return handleCount_; }

private:
    int64_t id_;
    int32_t handleCount_ = 0;
    void* lock_ = nullptr;
    uint32_t slot_ = 0;

    friend class SonmoEngineInternal;
};

// A value naming an engine object by id, with a generation cache that makes
// the common lookup one comparison. Empty (id -1) handles do nothing.
class Handle {
public:
    Handle() = default;
    virtual ~Handle() = default;
    virtual int64_t GetId() const { return id_; }
    virtual HandleTarget* GetCachedObject() const { return object_; }
    virtual void ReadCache(uint32_t* generation, uint32_t* slot) const {
        *generation = generation_;
        *slot = slot_;
    }
    virtual void WriteCache(uint32_t generation, uint32_t slot) const {
        generation_ = generation;
        slot_ = slot;
    }

    bool IsEmpty() const { return id_ == -1; }
    bool operator==(const Handle& other) const { return id_ == other.id_; }

protected:
    Handle(const Handle&) = default;
    Handle& operator=(const Handle&) = default;

    int64_t id_ = -1;
    mutable uint32_t generation_ = 0;
    mutable uint32_t slot_ = 0;
    mutable HandleTarget* object_ = nullptr;
    SonmoEngineInternal** engine_ = nullptr;
    // The engine instance that made the handle: a later engine counts its
    // ids from 1 and its generations from 0 again, so without it an old
    // handle would name (or, through its cache, free) the new engine's objects.
    uint32_t instance_ = 0;

    friend class SonmoEngineInternal;
};

class DataHandle : public Handle {
public:
    DataHandle() = default;
    DataHandle(const DataHandle& other);
    DataHandle& operator=(const DataHandle& other);
    ~DataHandle() override;
};

class EmitterHandle : public Handle {
public:
    EmitterHandle() = default;
    EmitterHandle(const EmitterHandle& other);
    EmitterHandle& operator=(const EmitterHandle& other);
    ~EmitterHandle() override;
};

// GetState's answers.
enum EmitterStateCode : int32_t {
    kEmitterInvalid = 0,
    kEmitterPlaying = 1,
    kEmitterPaused = 2,
    kEmitterStopped = 4,
    kEmitterFadingIn = 17,
    kEmitterFadingOut = 33,
};

// The facade: one instance, made by GetSonmoEngine.
class SonmoEngine {
public:
    SonmoEngine() = default;
    ~SonmoEngine();
    SonmoEngine(const SonmoEngine&) = delete;
    SonmoEngine& operator=(const SonmoEngine&) = delete;

    void Initialize();
    // One pass of the update thread (public so that the thread can call it).
    static void Update(void* engine, void* unused);
    // With host steps on, an engine initialised afterwards starts no update
    // thread: the host runs each pass with Step and the seconds it covers,
    // so that what plays follows the host's frames rather than the wall
    // clock (a repeatable run records the same sound on any machine).
    static void SetHostSteps(bool on);
    void Step(float seconds);
    // While the application is away (the background, where the device pulls
    // no sound from it) the update thread runs no pass and sleeps; Resume
    // starts it again, its first pass covering the time away. Calls in
    // between queue as they always do.
    void Suspend();
    void Resume();

    DataHandle LoadDataSource(const DataSourceParams& params);
    bool IsDataSourceValid(const DataHandle& handle);
    // Whether an emitter plays the source now (false for a source gone).
    bool IsDataSourcePlaying(const DataHandle& handle);
    EmitterHandle CreateEmitter(const DataHandle& data, const EmitterParams& params);
    bool IsEmitterValid(const EmitterHandle& handle);
    // A new handle (one more reference) on the emitter of that id while the
    // engine still knows it, else the empty handle. Lets a caller keep only
    // ids, so that a one-shot it never stops is destroyed once it ends.
    EmitterHandle FindEmitter(int64_t id);
    // Whether the emitter plays in a loop (false for the empty handle).
    bool IsEmitterLooping(const EmitterHandle& handle);
    void Play(const EmitterHandle& handle);
    void Play(const EmitterHandle& handle, const char* stateName);
    void SetInteractiveState(const EmitterHandle& handle, const char* stateName);
    void Stop(const EmitterHandle& handle);
    int32_t GetState(const EmitterHandle& handle);
    float GetGain(const EmitterHandle& handle);
    void SetPosition(const EmitterHandle& handle, float x, float y, float z);
    void StopGroup(const char* name, float fadeTime);
    void StopGroup(const char* name);
    void PauseGroup(const char* name, float fadeTime);
    void ResumeGroup(const char* name);
    int32_t AddGroup(const GroupParams& params);
    bool SetGroup(int32_t id, const GroupParams& params);
    int32_t GetGroupId(const char* name);
    void SetGroupVolume(const char* name, float volume, float fadeTime);
    void SetGroupVolume(const char* name, float volume);
    float GetGroupVolume(const char* name);
    void SetListenerPosition(float x, float y, float z);
    void SetListenerOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
    void GetListenerPosition(float* x, float* y, float* z);
    // Only "AUX1" and "AUX2" take an effect, never the same one on both;
    // false when refused, also when the effect refuses the mixer's rate.
    bool SetBusDSP(const char* busName, DSPInterface* effect);
    bool RemoveBusDSP(const char* busName);
    // Mode 0 fades the dry gain, 1 the wet gain, 2 both; needs both names.
    void SetRoutingVolume(const char* source, const char* destination, int32_t mode, float dryGain,
                          float wetGain, float fadeTime);
    // "AUX1" 0, "AUX2" 1, the master output for any other name.
    bool AttachDataGeneratorToBus(DataGeneratorInterface* generator, const char* busName);
    int32_t AddPriorityBank(const PriorityBankParams& params);
    bool SetPriorityBank(int32_t index, const PriorityBankParams& params);
    int32_t GetPriorityBankId(const char* name);

    bool IsInitialized() const { return initialized_; }

private:
    bool initialized_ = false;
    SonmoThread* thread_ = nullptr;
    double lastUpdate_ = 0.0;

    friend void DestroySonmoEngine();
};

SonmoEngine* GetSonmoEngine();
void DestroySonmoEngine();
// The internal object, or null once the engine is destroyed.
SonmoEngineInternal* GetSonmoEngineInternal();

}  // namespace sonmo
