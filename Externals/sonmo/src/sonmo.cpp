// The facade and the handles: every call resolves its handle under the main
// reader lock of its kind and forwards to the internal engine.
#include "sonmo/sonmo.h"

#include <algorithm>
#include <atomic>

#include "sonmo/driver.h"
#include "sonmo/driver_remoteio.h"
#include "sonmo/file_system.h"
#include "sonmo/random.h"
#include "sonmo/sonmo_internal.h"
#include "sonmo_minibus_system.h"

namespace sonmo {

namespace {

// Created on demand and cleared under CreationLock(). The facade holds the thread and the update
// time; the work is done by the object behind gInternal.
SonmoEngine* gEngine = nullptr;
// Handles keep the address of this pointer: once it is null they do nothing.
SonmoEngineInternal* gInternal = nullptr;
// A function-local static is built on first use, so a call made during another file's static
// initialization still finds a constructed lock.
Mutex& CreationLock() {
    static Mutex lock;
    return lock;
}
// Read once, by Initialize, to decide whether an update thread is made.
std::atomic<bool> gHostSteps{false};

}  // namespace

// ---- HandleTarget ----

HandleTarget::HandleTarget(int64_t id) : id_(id), lock_(new Mutex()) {}

HandleTarget::~HandleTarget() {
    delete static_cast<Mutex*>(lock_);
}

void HandleTarget::LockObject() {
    static_cast<Mutex*>(lock_)->Lock();
}

void HandleTarget::UnlockObject() {
    static_cast<Mutex*>(lock_)->Unlock();
}

void HandleTarget::AddRef() {
    LockObject();
    ++handleCount_;
    UnlockObject();
}

// Only counts down, and never below zero; nothing is deleted here, even when the last handle goes.
// What follows from a zero count is left to the engine.
void HandleTarget::Release() {
    LockObject();
    if (handleCount_ > 0) {
        --handleCount_;
    }
    UnlockObject();
}

// A snapshot: another thread may add or drop a handle as soon as the lock is released.
int32_t HandleTarget::HandleCount() {
    LockObject();
    const int32_t count = handleCount_;
    UnlockObject();
    return count;
}

// ---- Handles ----

DataHandle::DataHandle(const DataHandle& other) : Handle(other) {
    // The base copy duplicates the fields but not the claim on the source, so the reference is
    // added here. If the source no longer resolves, the copy keeps the same id and counts nothing.
    if (engine_ != nullptr && *engine_ != nullptr && id_ != -1) {
        SonmoEngineInternal* engine = *engine_;
        engine->mainDataLock.LockRead();
        if (DataSource* source = engine->Resolve(*this)) {
            source->AddRef();
        }
        engine->mainDataLock.UnlockRead();
    }
}

DataHandle& DataHandle::operator=(const DataHandle& other) {
    if (this == &other) {
        return *this;
    }
    // The temporary takes its own reference before this handle drops the old one, so the count
    // cannot touch zero midway. Two handles on one source go 2, 3, 2, 3 and, when the temporary
    // dies, back to 2.
    DataHandle copy(other);
    this->~DataHandle();
    new (this) DataHandle(copy);
    return *this;
}

DataHandle::~DataHandle() {
    // The engine pointer is checked through its address, so a handle that outlives the engine
    // returns here without touching freed memory.
    if (engine_ == nullptr || *engine_ == nullptr || id_ == -1) {
        return;
    }
    SonmoEngineInternal* engine = *engine_;
    engine->mainDataLock.LockRead();
    if (DataSource* source = engine->Resolve(*this)) {
        source->Release();
        // Release frees nothing, so the source is also handed to the engine's queue, while the
        // reader lock still covers the pointer. This happens on every handle's end, not just the
        // last one's.
        engine->Queue(source);
    }
    engine->mainDataLock.UnlockRead();
}

EmitterHandle::EmitterHandle(const EmitterHandle& other) : Handle(other) {
    // Same scheme as DataHandle, under the emitter lock: emitters and data sources have separate
    // main locks, and each handle kind must take its own.
    if (engine_ != nullptr && *engine_ != nullptr && id_ != -1) {
        SonmoEngineInternal* engine = *engine_;
        engine->mainEmitterLock.LockRead();
        if (Emitter* emitter = engine->Resolve(*this)) {
            emitter->AddRef();
        }
        engine->mainEmitterLock.UnlockRead();
    }
}

EmitterHandle& EmitterHandle::operator=(const EmitterHandle& other) {
    if (this == &other) {
        return *this;
    }
    // As with DataHandle, the temporary keeps the emitter's count up while this handle is
    // destroyed and rebuilt in place.
    EmitterHandle copy(other);
    this->~EmitterHandle();
    new (this) EmitterHandle(copy);
    return *this;
}

EmitterHandle::~EmitterHandle() {
    if (engine_ == nullptr || *engine_ == nullptr || id_ == -1) {
        return;
    }
    SonmoEngineInternal* engine = *engine_;
    engine->mainEmitterLock.LockRead();
    if (Emitter* emitter = engine->Resolve(*this)) {
        // Unlike a data handle, an emitter handle queues nothing when it goes; it only lowers the
        // count.
        emitter->Release();
    }
    engine->mainEmitterLock.UnlockRead();
}

// Binds an empty handle to a live object. Any reference the handle already held would be
// overwritten without a release, so pass a fresh one. The caller keeps the object alive during the
// call, as FindEmitter does with the reader lock.
void SonmoEngineInternal::Adopt(Handle& handle, HandleTarget* object) {
    object->AddRef();
    handle.id_ = object->GetId();
    handle.object_ = object;
    handle.slot_ = object->Slot();
    handle.generation_ = Generation(object->Slot());
    // Stores the address of gInternal, not its value, so that the single write of null in
    // DestroySonmoEngine reaches every adopted handle.
    handle.engine_ = &gInternal;
    handle.instance_ = instance_;
}

EmitterHandle SonmoEngineInternal::FindEmitter(int64_t id) {
    // An id alone resolves as a handle of this engine with an empty cache;
    // the probe names no engine pointer, so it releases nothing when it goes.
    EmitterHandle probe;
    probe.id_ = id;
    probe.instance_ = instance_;
    EmitterHandle found;
    // The lock spans both the lookup and Adopt, so the reference is counted before the emitter
    // pointer loses its cover. With no match, found stays empty.
    mainEmitterLock.LockRead();
    if (Emitter* emitter = Resolve(probe)) {
        Adopt(found, emitter);
    }
    mainEmitterLock.UnlockRead();
    return found;
}

// ---- The facade ----

SonmoEngine* GetSonmoEngine() {
    // Both objects are built on the first call, the internal one first, so the facade is never
    // returned without it. Nothing runs yet: the driver and the thread wait for Initialize. After
    // DestroySonmoEngine has finished, the next call builds a new pair.
    MutexHold hold(CreationLock());
    if (gEngine == nullptr) {
        gInternal = SONMO_NEW(SonmoEngineInternal);
        gEngine = SONMO_NEW(SonmoEngine);
    }
    return gEngine;
}

// Null before the first GetSonmoEngine and again after DestroySonmoEngine, so callers must check
// it.
SonmoEngineInternal* GetSonmoEngineInternal() {
    return gInternal;
}

void DestroySonmoEngine() {
    SonmoEngine* engine = nullptr;
    SonmoEngineInternal* internal = nullptr;
    {
        // Only the pointers are taken under the lock. Holding it through the join below would
        // deadlock with an update that asks for the engine.
        MutexHold hold(CreationLock());
        engine = gEngine;
        internal = gInternal;
        gEngine = nullptr;
    }
    // The thread has to end first: Update copies gInternal into a local and goes on using it, so
    // clearing the global would not stop a pass already under way.
    if (engine != nullptr && engine->thread_ != nullptr) {
        // The thread's destructor stops the loop and joins it.
        SonmoDelete(engine->thread_);
        engine->thread_ = nullptr;
    }
    // Handles turn inert before anything they could reach is freed.
    gInternal = nullptr;
    SonmoDelete(internal);
    SonmoDelete(engine);
}

SonmoEngine::~SonmoEngine() = default;

void SonmoEngine::Initialize() {
    SonmoEngineInternal* internal = gInternal;
    // Repeated calls do nothing, so the driver, the file system and the thread are set up once per
    // engine.
    if (internal == nullptr || initialized_) {
        return;
    }
    initialized_ = true;
    // A driver that is already in place is kept, and CreateDriver is not called.
    if (internal->driver == nullptr) {
        internal->driver = CreateDriver();
    }
    SonmoNewFileSystem();
    // The stream and decoder tables come filled with the built-in factories
    // (memory, file; raw, WAV, Vorbis, Musepack, native, and an empty entry).
    lastUpdate_ = GetTime();
    // In host mode no thread is made, and updates run only when the host calls Step.
    if (gHostSteps.load()) {
        return;
    }
    // Created last, because its updates use the driver, the file system and lastUpdate_, all of
    // which have to be set by then.
    thread_ = SONMO_NEW(SonmoThread, &SonmoEngine::Update, this, nullptr, "SonmoEngine::Update");
}

// Call this before Initialize, which reads the flag once. A later call switches the clock but
// neither starts nor stops a thread.
void SonmoEngine::SetHostSteps(bool on) {
    gHostSteps.store(on);
    // The event cooldowns and the passes' elapsed times read the engine's
    // clock: the host's steps make it.
    UseHostClock(on);
    // A run its host steps draws the same variations every time: from the
    // engine's first seed.
    if (on) {
        // 1 is also the seed the generator is built with, so any numbers drawn earlier in the
        // process no longer matter.
        SeedRandom(1);
    }
}

// Without a thread this has no effect; a host that steps the engine suspends it by not calling
// Step.
void SonmoEngine::Suspend() {
    if (thread_ != nullptr) {
        thread_->SetPaused(true);
    }
}

void SonmoEngine::Resume() {
    if (thread_ != nullptr) {
        thread_->SetPaused(false);
    }
}

void SonmoEngine::Step(float seconds) {
    // Refused while a thread exists, since two callers would then run Update and share
    // lastUpdate_.
    if (!initialized_ || thread_ != nullptr) {
        return;
    }
    // The clock moves before the update, which measures elapsed time as a difference of clock
    // readings: on the host clock, Step(0.016f) gives a pass of about 0.016 s.
    AdvanceHostClock(seconds);
    Update(this, nullptr);
}

// Shared by the thread and Step, hence the static signature with an untyped user pointer; the
// second argument is unused.
void SonmoEngine::Update(void* user, void*) {
    auto* self = static_cast<SonmoEngine*>(user);
    SonmoEngineInternal* internal = gInternal;
    if (internal == nullptr) {
        return;
    }
    internal->UpdateDataSources();
    // Read after the data sources are updated, so on a running clock the time they took counts
    // into this pass, not the next.
    const double now = GetTime();
    // A clock that reads earlier than last time, as may happen when the host clock is switched on
    // or off between passes, gives 0 and not a negative step.
    const double elapsed = std::max(0.0, now - self->lastUpdate_);
    self->lastUpdate_ = now;
    internal->Update(static_cast<float>(elapsed));
}

DataHandle SonmoEngine::LoadDataSource(const DataSourceParams& params) {
    SonmoEngineInternal* internal = gInternal;
    if (internal == nullptr) {
        return DataHandle();
    }
    DataHandle handle = internal->LoadDataSourceAsync(params);
    // The source is looked up again under the lock, because the load returns a handle and not a
    // pointer. If it does not resolve, the user value is dropped and the handle is still returned.
    internal->mainDataLock.LockRead();
    if (DataSource* source = internal->Resolve(handle)) {
        source->SetUserValue(params.userValue);
    }
    internal->mainDataLock.UnlockRead();
    return handle;
}

bool SonmoEngine::IsDataSourceValid(const DataHandle& handle) {
    SonmoEngineInternal* internal = gInternal;
    if (internal == nullptr || handle.IsEmpty()) {
        return false;
    }
    internal->mainDataLock.LockRead();
    // True only for this moment; the source may go once the lock is released, so later calls
    // resolve the handle again.
    const bool valid = internal->Resolve(handle) != nullptr;
    internal->mainDataLock.UnlockRead();
    return valid;
}

bool SonmoEngine::IsDataSourcePlaying(const DataHandle& handle) {
    SonmoEngineInternal* internal = gInternal;
    if (internal == nullptr || handle.IsEmpty()) {
        return false;
    }
    internal->mainDataLock.LockRead();
    DataSource* source = internal->Resolve(handle);
    // Playing here means that the source has at least one emitter, whatever state that emitter is
    // in: a paused one counts too.
    const bool playing = source != nullptr && !source->Emitters().empty();
    internal->mainDataLock.UnlockRead();
    return playing;
}

EmitterHandle SonmoEngine::CreateEmitter(const DataHandle& data, const EmitterParams& params) {
    SonmoEngineInternal* internal = gInternal;
    // Only emptiness is checked here; a handle whose source has gone is still passed on to
    // CreateEmitterAsync.
    if (internal == nullptr || data.IsEmpty()) {
        return EmitterHandle();
    }
    return internal->CreateEmitterAsync(data, params);
}

namespace {

// Runs `body` on the emitter a handle resolves to, under the main emitter
// reader lock; `fallback` when it resolves to nothing.
template <typename Result, typename Body>
Result WithEmitter(const EmitterHandle& handle, Result fallback, Body body) {
    SonmoEngineInternal* internal = gInternal;
    if (internal == nullptr || handle.IsEmpty()) {
        return fallback;
    }
    // body runs with the reader lock held, which keeps the emitter pointer covered. It must not
    // keep that pointer after it returns. Result is stored in a variable and so cannot be void:
    // callers with nothing to report pass 0 and return 0.
    internal->mainEmitterLock.LockRead();
    Emitter* emitter = internal->Resolve(handle);
    Result result = emitter != nullptr ? body(internal, emitter) : fallback;
    internal->mainEmitterLock.UnlockRead();
    return result;
}

}  // namespace

bool SonmoEngine::IsEmitterValid(const EmitterHandle& handle) {
    // The one query here whose answer is unambiguous for a dead handle; the others return a
    // fallback that a live emitter could also give.
    return WithEmitter(handle, false, [](SonmoEngineInternal*, Emitter*) { return true; });
}

EmitterHandle SonmoEngine::FindEmitter(int64_t id) {
    SonmoEngineInternal* internal = gInternal;
    // -1 is the id of an empty handle, so it is turned away before any lookup.
    return internal != nullptr && id != -1 ? internal->FindEmitter(id) : EmitterHandle();
}

bool SonmoEngine::IsEmitterLooping(const EmitterHandle& handle) {
    return WithEmitter(handle, false,
                       [](SonmoEngineInternal*, Emitter* emitter) { return emitter->Loop(); });
}

void SonmoEngine::Play(const EmitterHandle& handle) {
    WithEmitter(handle, 0, [](SonmoEngineInternal* internal, Emitter* emitter) {
        // An interactive emitter is reset first, so that it does not carry on from its earlier
        // state, and is played with false in place of Loop(). Other emitters pass their own loop
        // setting.
        if (emitter->IsInteractive()) {
            emitter->ResetInteractive();
            internal->PlayEmitter(emitter, false, emitter->FadeInTime());
        } else {
            internal->PlayEmitter(emitter, emitter->Loop(), emitter->FadeInTime());
        }
        return 0;
    });
}

void SonmoEngine::Play(const EmitterHandle& handle, const char* stateName) {
    WithEmitter(handle, 0, [stateName](SonmoEngineInternal* internal, Emitter* emitter) {
        // Emitters that are not interactive are left alone: the call does not start them. The
        // state is queued before the play, so it is already there when playback begins.
        if (emitter->IsInteractive()) {
            emitter->QueueInteractiveState(stateName, true, true);
            internal->PlayEmitter(emitter, false, emitter->FadeInTime());
        }
        return 0;
    });
}

void SonmoEngine::SetInteractiveState(const EmitterHandle& handle, const char* stateName) {
    WithEmitter(handle, 0, [stateName](SonmoEngineInternal*, Emitter* emitter) {
        // Queues the state with both flags false and does not call PlayEmitter, so unlike the Play
        // overload it does not start a stopped emitter.
        emitter->QueueInteractiveState(stateName, false, false);
        return 0;
    });
}

void SonmoEngine::Stop(const EmitterHandle& handle) {
    WithEmitter(handle, 0, [](SonmoEngineInternal* internal, Emitter* emitter) {
        // Uses the emitter's own fade-out time and passes true as the last argument, where the
        // group stops pass false.
        internal->StopEmitter(emitter, emitter->FadeOutTime(), true);
        return 0;
    });
}

int32_t SonmoEngine::GetState(const EmitterHandle& handle) {
    // 0 also comes back for a handle that resolves to nothing, so ask IsEmitterValid when the
    // difference matters.
    return WithEmitter(handle, 0,
                       [](SonmoEngineInternal*, Emitter* emitter) { return emitter->StateCode(); });
}

float SonmoEngine::GetGain(const EmitterHandle& handle) {
    return WithEmitter(handle, 0.0f,
                       [](SonmoEngineInternal*, Emitter* emitter) { return emitter->Gain(); });
}

void SonmoEngine::SetPosition(const EmitterHandle& handle, float x, float y, float z) {
    WithEmitter(handle, 0, [x, y, z](SonmoEngineInternal*, Emitter* emitter) {
        emitter->SetPosition(x, y, z);
        return 0;
    });
}

void SonmoEngine::StopGroup(const char* name, float fadeTime) {
    if (SonmoEngineInternal* internal = gInternal) {
        // The callback captures nothing; the fade reaches it through the last argument of
        // ForEachInGroup. A negative fade is raised to 0: -1 acts like 0.
        internal->ForEachInGroup(
            name,
            [](SonmoEngineInternal* engine, Emitter* emitter, float fade) {
                engine->StopEmitter(emitter, std::max(0.0f, fade), false);
            },
            fadeTime);
    }
}

void SonmoEngine::StopGroup(const char* name) {
    if (SonmoEngineInternal* internal = gInternal) {
        // Here each emitter fades by its own FadeOutTime, so members of one group may end at
        // different times. The 0.0f only fills the parameter, which the callback ignores.
        internal->ForEachInGroup(
            name,
            [](SonmoEngineInternal* engine, Emitter* emitter, float) {
                engine->StopEmitter(emitter, emitter->FadeOutTime(), false);
            },
            0.0f);
    }
}

void SonmoEngine::PauseGroup(const char* name, float fadeTime) {
    if (SonmoEngineInternal* internal = gInternal) {
        // The fade is passed on as given, without the lower bound that StopGroup applies.
        internal->ForEachInGroup(
            name, [](SonmoEngineInternal*, Emitter* emitter, float fade) { emitter->Pause(fade); },
            fadeTime);
    }
}

void SonmoEngine::ResumeGroup(const char* name) {
    if (SonmoEngineInternal* internal = gInternal) {
        internal->ForEachInGroup(
            name, [](SonmoEngineInternal*, Emitter* emitter, float) { emitter->Resume(); }, 0.0f);
    }
}

int32_t SonmoEngine::AddGroup(const GroupParams& params) {
    SonmoEngineInternal* internal = gInternal;
    if (internal == nullptr) {
        return -1;
    }
    // engineMutex guards the group table, and every group call in the facade that touches it takes
    // this mutex first.
    MutexHold hold(internal->engineMutex);
    return internal->groups.AddGroup(params);
}

bool SonmoEngine::SetGroup(int32_t id, const GroupParams& params) {
    SonmoEngineInternal* internal = gInternal;
    if (internal == nullptr) {
        return false;
    }
    MutexHold hold(internal->engineMutex);
    return internal->groups.SetGroup(id, params);
}

int32_t SonmoEngine::GetGroupId(const char* name) {
    SonmoEngineInternal* internal = gInternal;
    if (internal == nullptr) {
        return -1;
    }
    MutexHold hold(internal->engineMutex);
    return internal->groups.GetGroupId(name);
}

void SonmoEngine::SetGroupVolume(const char* name, float volume, float fadeTime) {
    SonmoEngineInternal* internal = gInternal;
    if (internal == nullptr) {
        return;
    }
    MutexHold hold(internal->engineMutex);
    // Name lookup and change share one hold of the mutex, so the group table cannot change between
    // them. The volume is limited to 0 to 1: 1.5 becomes 1.
    internal->groups.SetVolume(internal->groups.GetGroupId(name), std::clamp(volume, 0.0f, 1.0f),
                               fadeTime);
}

void SonmoEngine::SetGroupVolume(const char* name, float volume) {
    // Takes no lock itself, as the overload it calls does; the 0.05 replaces an abrupt jump with a
    // short fade.
    SetGroupVolume(name, volume, 0.05f);
}

float SonmoEngine::GetGroupVolume(const char* name) {
    SonmoEngineInternal* internal = gInternal;
    if (internal == nullptr) {
        // Without an engine the answer is 0, the same as for a silent group.
        return 0.0f;
    }
    MutexHold hold(internal->engineMutex);
    return internal->groups.GetGroupVolume(name);
}

void SonmoEngine::SetListenerPosition(float x, float y, float z) {
    if (SonmoEngineInternal* internal = gInternal) {
        const float values[3] = {x, y, z};
        // The last argument is the number of floats in values and has to match the array.
        internal->SetListenerValue(4, values, 3);
    }
}

void SonmoEngine::SetListenerOrientation(float atX, float atY, float atZ, float upX, float upY,
                                         float upZ) {
    if (SonmoEngineInternal* internal = gInternal) {
        // The look-at vector comes first and the up vector second; the order in the array is what
        // tells them apart.
        const float values[6] = {atX, atY, atZ, upX, upY, upZ};
        internal->SetListenerValue(6, values, 6);
    }
}

void SonmoEngine::GetListenerPosition(float* x, float* y, float* z) {
    // Without an engine the outputs are not written, so the caller should set them beforehand.
    if (SonmoEngineInternal* internal = gInternal) {
        internal->GetListenerPosition(x, y, z);
    }
}

bool SonmoEngine::SetBusDSP(const char* busName, DSPInterface* effect) {
    SonmoEngineInternal* internal = gInternal;
    MiniBusManager* buses = MiniBusManager::GetInstance();
    // A null effect is refused because null is what RemoveBusDSP passes to the same manager call
    // to take an effect off; accepting it would turn a set into a removal.
    if (internal == nullptr || buses == nullptr || effect == nullptr) {
        return false;
    }
    MutexHold hold(internal->engineMutex);
    return buses->SetBusDSP(busName, effect) != 0;
}

bool SonmoEngine::RemoveBusDSP(const char* busName) {
    SonmoEngineInternal* internal = gInternal;
    MiniBusManager* buses = MiniBusManager::GetInstance();
    if (internal == nullptr || buses == nullptr) {
        return false;
    }
    MutexHold hold(internal->engineMutex);
    return buses->SetBusDSP(busName, nullptr) != 0;
}

void SonmoEngine::SetRoutingVolume(const char* source, const char* destination, int32_t mode,
                                   float dryGain, float wetGain, float fadeTime) {
    SonmoEngineInternal* internal = gInternal;
    if (internal == nullptr || source == nullptr || destination == nullptr) {
        return;
    }
    MutexHold hold(internal->engineMutex);
    // Only adds an entry to the routing list; no gain changes during this call. Each call adds
    // another entry, even for a pair of buses already listed, so order in the list is call order.
    internal->routing.push_back({source, destination, mode, dryGain, wetGain, fadeTime});
}

bool SonmoEngine::AttachDataGeneratorToBus(DataGeneratorInterface* generator, const char* busName) {
    SonmoEngineInternal* internal = gInternal;
    MiniBusManager* buses = MiniBusManager::GetInstance();
    if (internal == nullptr || buses == nullptr || generator == nullptr) {
        return false;
    }
    MutexHold hold(internal->engineMutex);
    // The bus is addressed by the destination derived from its name. The true below means the
    // request was handed over, not that the manager confirmed it.
    buses->AttachDataGeneratorToBus(BusDestinationOf(busName), generator);
    return true;
}

int32_t SonmoEngine::AddPriorityBank(const PriorityBankParams& params) {
    SonmoEngineInternal* internal = gInternal;
    if (internal == nullptr) {
        return -1;
    }
    // Priority banks have their own mutex, separate from engineMutex, so holding one gives no
    // protection for the other's data.
    MutexHold hold(internal->banks.GetMutex());
    return internal->banks.AddBank(params);
}

bool SonmoEngine::SetPriorityBank(int32_t index, const PriorityBankParams& params) {
    SonmoEngineInternal* internal = gInternal;
    if (internal == nullptr) {
        return false;
    }
    MutexHold hold(internal->banks.GetMutex());
    return internal->banks.SetBank(index, params);
}

int32_t SonmoEngine::GetPriorityBankId(const char* name) {
    SonmoEngineInternal* internal = gInternal;
    if (internal == nullptr) {
        return -1;
    }
    MutexHold hold(internal->banks.GetMutex());
    return internal->banks.GetBankId(name);
}

}  // namespace sonmo
