// The engine behind the facade: its tables of data sources and emitters
// (pending until the next update), the group tree, the priority banks, the
// listener's 3D values and the output driver. One instance, owned by
// GetSonmoEngine / DestroySonmoEngine; handles reach it through the address
// of the global pointer so that they turn inert when it goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "sonmo/decoder.h"
#include "sonmo/sonmo.h"
#include "sonmo/thread.h"
#include "sonmo_memory.h"

namespace sonmo {

class DriverCallbackInterface;
class DriverCallbackSource;
class StreamInterface;
class StreamCursorInterface;
class Emitter;

// A queued change of a bus's dry and wet gains, handed to the driver by the
// next update.
struct BusRoutingChange {
    std::string source;
    std::string destination;
    int32_t mode = 0;
    float dryGain = 1.0f;
    float wetGain = 0.0f;
    float fadeTime = 0.0f;
};

// A linear fade of one value.
struct Fader {
    float start = 1.0f;
    float target = 1.0f;
    float elapsed = 0.0f;
    float duration = 0.0f;
    bool done = true;

    float Value() const {
        if (elapsed >= duration) {
            return target;
        }
        return duration > 0.0f ? start + elapsed * (target - start) / duration : start;
    }
    void Advance(float seconds) {
        if (elapsed < duration) {
            elapsed += seconds;
        } else {
            done = true;
        }
    }
    void Fade(float to, float seconds) {
        start = Value();
        target = to;
        elapsed = 0.0f;
        duration = seconds;
        done = false;
    }
    // The fade's remaining time.
    float Remaining() const { return elapsed < duration ? duration - elapsed : 0.0f; }
};

// One loaded or streamed sound: a stream, a decoder and the emitters on it.
class DataSource : public HandleTarget {
public:
    enum LoadState : int32_t { kReady = 0, kWaiting = 2, kFailed = -1 };

    DataSource(int64_t id, StreamInterface* stream, DecoderInterface* decoder, int32_t group,
               int16_t mode);
    ~DataSource() override;

    // One loading step (under the source's lock); the new load state.
    int32_t Update();

    // The most a source loaded decoded (kLoadAndDecode) may take once
    // decoded: the mode is for short one-shots, and a few megabytes of
    // compressed silence decode to gigabytes. A longer track is refused.
    static constexpr int64_t kMaxDecodedBytes = int64_t{32} << 20;
    // The most every source held in memory may hold together: the decoded
    // samples of those loaded decoded and the encoded bytes of those loaded
    // to memory (kLoadToRam). Each track's bound alone lets a sound pack
    // hold dozens of them at once; this is two tracks at it. A source that
    // would pass it fails its load with a line.
    static constexpr int64_t kMaxDecodedTotalBytes = int64_t{64} << 20;
    // What the sources held in memory hold now.
    static int64_t DecodedBytesHeld();
    // What they may hold: kMaxDecodedTotalBytes unless the host set less for
    // the device's memory (0 or less restores it).
    static void SetHeldBytesBudget(int64_t bytes);
    static int64_t HeldBytesBudget();

    int32_t LoadState();
    int32_t GroupId() const { return groupId_; }
    TrackParams Track();
    StreamInterface* Stream() const { return stream_; }
    DecoderInterface* Decoder() const { return decoder_; }
    void AddEmitter(int64_t id);
    void RemoveEmitter(int64_t id);
    std::vector<int64_t> Emitters();
    bool HasEmittersOrHandles();
    void SetUserValue(int32_t value);
    int32_t UserValue();

    bool queued = false;

private:
    int32_t ReadTrack();

    int32_t groupId_;
    int32_t userValue_ = -1;
    TrackParams track_;
    StreamInterface* stream_;
    DecoderInterface* decoder_;
    std::vector<int64_t> emitters_;
    int32_t state_ = kWaiting;
    int16_t mode_;
    // The bytes (decoded, or encoded in memory) this source counts in
    // DecodedBytesHeld.
    int64_t decodedBytes_ = 0;
};

// One playing instance of a data source, owning a driver voice. Callers set
// requests under the lock; Update (on the engine thread) talks to the voice.
class Emitter : public HandleTarget {
public:
    enum State : int32_t { kIdle = 0, kPlaying = 1, kPaused = 2, kStopped = 3, kFailed = -1 };
    enum Request : int32_t { kNone = 0, kPlay = 1, kPause = 2, kStop = 3 };

    Emitter(int64_t id, DataSource* data, DriverCallbackSource* voice, const EmitterParams& params,
            bool voiceNeedsFormat);
    ~Emitter() override;

    void Update(float seconds);
    void StartFadeIn(float fadeTime);
    void StopWithFade(float fadeTime);
    void Pause(float fadeTime);
    void Resume();
    void QueueInteractiveState(const char* name, bool reset, bool direct);
    void SetPosition(float x, float y, float z);
    void SetGroupValues(float gain, float pitch);
    void SetLoop(bool loop);
    void SetRestartPending();
    float Gain();
    int32_t StateCode();
    bool IsDestroyable();
    bool IsFailedOrInvalid();
    int32_t GroupId() const { return groupId_; }
    int32_t Priority() const { return priority_; }
    int32_t BankIndex() const { return bankIndex_; }
    bool IsPlayingOrRequested();
    float FadeOutTime() const { return fadeOutTime_; }
    float FadeInTime() const { return fadeInTime_; }
    bool Loop() const { return loopRequested_; }
    bool IsInteractive();
    void ResetInteractive();
    DriverCallbackSource* Voice() const { return voice_; }
    DataSource* Data() const { return data_; }
    // Releases the cursor, buffers and voice (the engine's destruction step).
    void ReleaseResources(DriverCallbackInterface* driver);

    // The distance gain of its 3D values for a listener at `listener`.
    float DistanceGain(const float listener[3], int32_t model);
    bool IsActiveForBank();

    // Guarded by the bank manager's mutex.
    bool inBank = false;

private:
    bool LoadAsync();
    void FillBuffers();
    void FillNative();
    void Send3D();
    void ResetInteractiveLocked();

    DataSource* data_;
    DriverCallbackSource* voice_;
    DecoderCursorInterface* cursor_ = nullptr;
    StreamCursorInterface* streamCursor_ = nullptr;
    bool configurationPending_ = true;
    bool waitForPlay_;
    bool voiceNeedsFormat_;
    int32_t groupId_;
    int32_t priority_;
    int32_t bankIndex_;
    float groupGain_ = 1.0f;
    float groupPitch_ = 1.0f;
    Fader volume_;
    Fader play_;
    Fader pitch_;
    float gain_ = 0.0f;
    float baseGain_;
    int32_t randomGain_;
    float randomGainMin_, randomGainMax_;
    float basePitch_;
    bool randomPitch_;
    float randomPitchMin_, randomPitchMax_;
    bool loopRequested_;
    bool loopApplied_ = false;
    bool randomStart_;
    bool randomStartChosen_ = false;
    float startOffset_ = 0.0f;
    bool seekPending_ = false;
    float playbackDelay_;
    float remainingDelay_ = 0.0f;
    int32_t state_ = kIdle;
    int32_t request_ = kNone;
    bool restartPending_ = false;
    int32_t driverBufferCount_;
    int32_t driverBufferMs_;
    float fadeInTime_;
    float fadeOutTime_;
    std::string initialState_;
    float position_[3], velocity_[3], direction_[3];
    int32_t relative_;
    float maxDistance_, referenceDistance_, rolloff_, innerCone_, outerCone_, outerGain_;
    uint32_t dirty3D_ = 0x3FF;
    std::string bus_;
    std::string pendingBus_;
    bool busPending_ = false;
    std::vector<uint8_t*> buffers_;
    int32_t bufferIndex_ = 0;
    int32_t bufferCount_ = 0;
    int32_t bufferSize_ = 0;
    bool inMemory_ = false;
    bool invalid_ = false;
    int32_t decoderKind_ = -1;
    bool transitionPending_ = false;
    std::vector<std::string> pendingStates_;
    std::string directState_;
};

// The group tree under "master" (id 0).
class GroupManager {
public:
    struct Group {
        virtual ~Group() = default;
        int32_t id = -1;
        float volume = 1.0f;
        int32_t parent = -1;
        char name[32] = {};
        bool enabled = true;
        Fader volumeFader;
        float pitch = 1.0f;
        Fader pitchFader;
        float effectiveVolume = 1.0f;
        float effectivePitch = 1.0f;
    };
    static constexpr int32_t kMaxGroupId = 500;

    GroupManager();
    int32_t AddGroup(const GroupParams& params);
    bool SetGroup(int32_t id, const GroupParams& params);
    bool SetVolume(int32_t id, float volume, float fadeTime);
    int32_t GetGroupId(const char* name) const;
    float GetGroupVolume(const char* name) const;
    bool IsUsed(int32_t id) const;
    // True when `group` is `ancestor` or lies below it.
    bool Contains(int32_t ancestor, int32_t group) const;
    void Update(float seconds);
    float EffectiveVolume(int32_t id) const;
    float EffectivePitch(int32_t id) const;

private:
    std::vector<Group> groups_;
};

// A bank limiting how many emitters sound at once; an emitter entering it
// must find room in every bank above it too.
struct PriorityBank {
    struct Entry {
        Emitter* emitter;
        PriorityBank* child;
        int32_t priority;
    };
    std::string name;
    int32_t threshold = -2147483647;
    int32_t limit = 32;
    int32_t behaviour = 4;
    PriorityBank* parent = nullptr;
    bool priorityOverride = false;
    int32_t overridePriority = 0;
    std::vector<Entry> entries;
};

// The banks; bank 0 "default" takes 32 and never steals. Every call is made
// holding GetMutex(), which comes before emitter locks and the engine mutex.
class PriorityBankManager {
public:
    explicit PriorityBankManager(SonmoEngineInternal* engine);
    ~PriorityBankManager();
    Mutex& GetMutex() { return mutex_; }
    int32_t AddBank(const PriorityBankParams& params);
    bool SetBank(int32_t index, const PriorityBankParams& params);
    int32_t GetBankId(const char* name) const;
    PriorityBank* Bank(int32_t index) const;
    // Offers a played emitter to its bank chain; false when refused.
    bool Offer(Emitter* emitter);
    // Takes the emitter out of every bank of its chain, without a fade.
    void Remove(Emitter* emitter);
    bool Insert(PriorityBank* bank, Emitter* emitter, PriorityBank* child, int32_t priority);
    bool Remove(PriorityBank* bank, Emitter* emitter, bool fade, bool upwards, bool downwards);
    void Purge();

private:
    float Quietness(Emitter* emitter);

    SonmoEngineInternal* engine_;
    std::vector<PriorityBank*> banks_;
    Mutex mutex_;
};

class SonmoEngineInternal {
public:
    SonmoEngineInternal();
    ~SonmoEngineInternal();

    DataHandle LoadDataSourceAsync(const DataSourceParams& params);
    EmitterHandle CreateEmitterAsync(const DataHandle& data, const EmitterParams& params);
    void UpdateDataSources();
    void Update(float seconds);

    // Resolution (the caller holds the kind's main reader lock).
    DataSource* Resolve(const DataHandle& handle);
    Emitter* Resolve(const EmitterHandle& handle);
    // A counted handle on the emitter of that id, empty when none (takes the
    // main emitter reader lock itself).
    EmitterHandle FindEmitter(int64_t id);
    // The handle counts as one more reference.
    void Adopt(Handle& handle, HandleTarget* object);
    void Queue(DataSource* source);

    // Play and stop on behalf of the facade (bank manager mutex taken inside).
    void PlayEmitter(Emitter* emitter, bool loop, float fadeIn);
    void StopEmitter(Emitter* emitter, float fadeTime, bool ownFade);
    void ForEachInGroup(const char* name, void (*action)(SonmoEngineInternal*, Emitter*, float),
                        float fade);

    void SetListenerValue(int32_t id, const float* values, int32_t count);
    void GetListenerPosition(float* x, float* y, float* z);

    uint32_t Generation(uint32_t slot) const {
        return generations_[slot & 15].load(std::memory_order_acquire);
    }
    int32_t DistanceModel() const { return static_cast<int32_t>(environment_[2]); }
    int64_t EmitterCount();
    int64_t DataSourceCount();
    // This engine's number among the engines made in this process (from 1).
    uint32_t Instance() const { return instance_; }

    ReadWriteLock mainDataLock, pendingDataLock, mainEmitterLock, pendingEmitterLock;
    Mutex queueMutex;
    Mutex engineMutex;
    GroupManager groups;
    PriorityBankManager banks;
    // Guarded by the engine mutex.
    std::vector<BusRoutingChange> routing;
    DriverCallbackInterface* driver = nullptr;

private:
    uint32_t NextSlot();
    void DestroyEmitter(Emitter* emitter);
    void DestroyDataSource(DataSource* source);

    uint32_t instance_;
    std::map<int64_t, DataSource*> dataSources_, pendingDataSources_;
    int64_t nextDataId_ = 1;
    std::list<DataSource*> queue_;
    std::map<int64_t, Emitter*> emitters_, pendingEmitters_;
    int64_t nextEmitterId_ = 1;
    std::vector<Emitter*> destruction_;
    float listener_[3 + 3 + 6] = {};
    float environment_[25] = {};
    bool dirty_[25] = {};
    std::atomic<uint32_t> generations_[16] = {};
    std::atomic<uint32_t> slotCounter_{0};

    friend void DestroySonmoEngine();
};

}  // namespace sonmo
