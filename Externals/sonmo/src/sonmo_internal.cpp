// The internal engine: asynchronous creation into pending tables, the work
// queue that loads and destroys data sources, the update pass over every
// emitter, the group tree and the listener's 3D values.
#include "sonmo/sonmo_internal.h"

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "sonmo/driver.h"
#include "sonmo/file_system.h"
#include "sonmo/stream.h"

namespace sonmo {

namespace {

// The 3D-environment values the driver starts with; only changes are sent.
constexpr float kEnvironmentDefaults[25] = {
    1.0f, 343.3f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f,  0.96f, 0.355f, 0.555f, 40.0f,   -0.5f, -0.1f,
    0.0f, 0.025f, 5.0f, 1.0f, 0.0f, 3.0f, 12.0f, 6.0f,  0.0f,   0.2f,   1500.0f, 1.0f};

}  // namespace

// ---- DataSource ----

DataSource::DataSource(int64_t id, StreamInterface* stream, DecoderInterface* decoder,
                       int32_t group, int16_t mode)
    : HandleTarget(id), groupId_(group), stream_(stream), decoder_(decoder), mode_(mode) {}

namespace {
// Summed over every engine: the budget is the device's, not one engine's.
std::atomic<int64_t> gDecodedBytesHeld{0};
// One budget limits the encoded sounds held in memory and the decoded ones together, and it starts
// at the class's own default.
std::atomic<int64_t> gHeldBytesBudget{DataSource::kMaxDecodedTotalBytes};
}  // namespace

// A relaxed snapshot. It can briefly include a load that has added its size and is about to take
// it back because it did not fit.
int64_t DataSource::DecodedBytesHeld() {
    return gDecodedBytesHeld.load(std::memory_order_relaxed);
}

// Zero or a negative number brings the default back. Lowering the budget evicts nothing, since the
// total is compared only when a later load asks for room.
void DataSource::SetHeldBytesBudget(int64_t bytes) {
    gHeldBytesBudget.store(bytes > 0 ? bytes : kMaxDecodedTotalBytes, std::memory_order_relaxed);
}

int64_t DataSource::HeldBytesBudget() {
    return gHeldBytesBudget.load(std::memory_order_relaxed);
}

// Gives back what Update reserved. A load that reserved its bytes and then failed also keeps them
// counted until this point.
DataSource::~DataSource() {
    gDecodedBytesHeld.fetch_sub(decodedBytes_, std::memory_order_relaxed);
    DestroyDecoder(decoder_);
    DestroyStream(stream_);
}

// Update holds the same object lock for the whole load, so a caller asking during a load waits
// here until it has ended.
int32_t DataSource::LoadState() {
    LockObject();
    const int32_t state = state_;
    UnlockObject();
    return state;
}

TrackParams DataSource::Track() {
    LockObject();
    const TrackParams track = track_;
    UnlockObject();
    return track;
}

// The source keeps ids, not pointers. DestroyDataSource looks each one up in the emitter tables
// and passes over an id it does not find.
void DataSource::AddEmitter(int64_t id) {
    LockObject();
    emitters_.push_back(id);
    UnlockObject();
}

void DataSource::RemoveEmitter(int64_t id) {
    LockObject();
    emitters_.erase(std::remove(emitters_.begin(), emitters_.end(), id), emitters_.end());
    UnlockObject();
}

// Returns a copy, so DestroyDataSource can walk the list without holding the object lock.
std::vector<int64_t> DataSource::Emitters() {
    LockObject();
    std::vector<int64_t> copy = emitters_;
    UnlockObject();
    return copy;
}

// Both conditions are read under one lock, so a single moment decides whether UpdateDataSources
// may destroy the source.
bool DataSource::HasEmittersOrHandles() {
    LockObject();
    const bool used = !emitters_.empty() || HandleCountLocked() > 0;
    UnlockObject();
    return used;
}

void DataSource::SetUserValue(int32_t value) {
    LockObject();
    userValue_ = value;
    UnlockObject();
}

int32_t DataSource::UserValue() {
    LockObject();
    const int32_t value = userValue_;
    UnlockObject();
    return value;
}

// Opens a short-lived cursor pair just to learn the track's format. Update calls it with the
// object lock held, which is why it writes track_ without locking.
int32_t DataSource::ReadTrack() {
    StreamCursorInterface* stream = stream_->CreateNewCursor();
    if (stream == nullptr) {
        return kFailed;
    }
    DecoderCursorInterface* cursor = decoder_->CreateNewCursor(stream);
    if (cursor != nullptr) {
        track_ = cursor->GetTrackParams();
        // The decoder's cursor was made over the stream's cursor, so it goes first.
        decoder_->DestroyCursor(cursor);
    }
    stream_->DestroyCursor(stream);
    // A track without channels counts as a failed load even when the decoder accepted the stream.
    return cursor != nullptr && track_.channels > 0 ? kReady : kFailed;
}

// Loads at most once: after the first pass state_ is no longer kWaiting, and later calls just
// return it. The state starts as kFailed here, so a branch that gives up halfway needs no code of
// its own to report it.
int32_t DataSource::Update() {
    LockObject();
    if (state_ != kWaiting) {
        const int32_t state = state_;
        UnlockObject();
        return state;
    }
    int32_t state = kFailed;
    if (mode_ == kLoadToRam) {
        StreamCursorInterface* cursor = stream_->CreateNewCursor();
        int32_t size = cursor != nullptr ? cursor->GetSize() : -1;
        // The encoded bytes held in memory count in the same total as the
        // decoded ones: both are what the sounds hold.
        if (size > 0) {
            // The size is added first and the earlier total decides. With a budget of 100, 70 held
            // and a size of 40, before is 70 and 70 + 40 is over 100, so the 40 is taken back.
            const int64_t before = gDecodedBytesHeld.fetch_add(size, std::memory_order_relaxed);
            if (before + size <= HeldBytesBudget()) {
                decodedBytes_ = size;
            } else {
                gDecodedBytesHeld.fetch_sub(size, std::memory_order_relaxed);
                std::fprintf(stderr,
                             "sonmo: %s: in memory it would take %lld bytes where the sounds held "
                             "in memory hold %lld of the %lld they may; it does not play\n",
                             stream_->GetName(), static_cast<long long>(size),
                             static_cast<long long>(before),
                             static_cast<long long>(HeldBytesBudget()));
                // A size of -1 skips the allocation below, and the load ends as kFailed.
                size = -1;
            }
        }
        auto* buffer =
            size > 0 ? static_cast<uint8_t*>(SONMO_ALLOC(static_cast<uint64_t>(size))) : nullptr;
        const int32_t got = buffer != nullptr ? cursor->Read(buffer, size) : 0;
        if (cursor != nullptr) {
            stream_->DestroyCursor(cursor);
        }
        // A short read is a failure: an encoded file that is cut off is not handed to the decoder.
        // The buffer is freed here only while no stream has been made over it.
        if (buffer != nullptr && got == size) {
            MemoryBufferParams memory{buffer, size, false, true};
            StreamInterface* replacement = CreateStream(0, &memory);
            if (replacement != nullptr) {
                // The name is asked of the old stream, so this has to come before that stream is
                // destroyed.
                replacement->SetName(stream_->GetName());
                DestroyStream(stream_);
                stream_ = replacement;
                // The decoder stays the same and now reads the format through the memory stream,
                // which also shows that the copy can be decoded.
                state = ReadTrack();
            } else {
                SonmoFree(buffer);
            }
        } else {
            SonmoFree(buffer);
        }
    } else if (mode_ == kLoadAndDecode) {
        StreamCursorInterface* stream = stream_->CreateNewCursor();
        DecoderCursorInterface* cursor =
            stream != nullptr ? decoder_->CreateNewCursor(stream) : nullptr;
        if (cursor != nullptr) {
            track_ = cursor->GetTrackParams();
            // Sizes come from the file's header: computed in 64 bits, and a
            // track past the decoded budget fails the load before any block.
            const int64_t size =
                int64_t{track_.channels} * track_.numSamples * (track_.bitsPerSample / 8);
            // Two channels of 48000 samples at 16 bits come to 2 * 48000 * 2 = 192000 bytes. This
            // first check limits a single sound; the one below limits all held sounds together.
            bool fits = size <= kMaxDecodedBytes;
            if (!fits) {
                std::fprintf(stderr,
                             "sonmo: %s: decoded it would take %lld bytes, more than the %lld a "
                             "sound loaded decoded may take; it does not play\n",
                             stream_->GetName(), static_cast<long long>(size),
                             static_cast<long long>(kMaxDecodedBytes));
            } else if (size > 0) {
                // Counted before the block exists, so that two loads at once
                // cannot both take the last room.
                const int64_t before = gDecodedBytesHeld.fetch_add(size, std::memory_order_relaxed);
                fits = before + size <= HeldBytesBudget();
                if (fits) {
                    decodedBytes_ = size;
                } else {
                    gDecodedBytesHeld.fetch_sub(size, std::memory_order_relaxed);
                    std::fprintf(stderr,
                                 "sonmo: %s: decoded it would take %lld bytes where the sounds "
                                 "loaded decoded hold %lld of the %lld they may; it does not "
                                 "play\n",
                                 stream_->GetName(), static_cast<long long>(size),
                                 static_cast<long long>(before),
                                 static_cast<long long>(HeldBytesBudget()));
                }
            }
            auto* buffer = size > 0 && fits && static_cast<uint64_t>(size) <= kMaxAllocation
                               ? static_cast<uint8_t*>(SONMO_ALLOC(static_cast<uint64_t>(size)))
                               : nullptr;
            int32_t got = 0;
            // Decode may return less than it was asked for, so it is called until the block is
            // full or it returns zero or less. Ending early is no failure: what was decoded so far
            // is kept.
            while (buffer != nullptr && got < size) {
                const int32_t part = cursor->Decode(buffer + got, static_cast<int32_t>(size) - got);
                if (part <= 0) {
                    break;
                }
                got += part;
            }
            // Both cursors belong to the old decoder and stream, so they are closed before either
            // of those is replaced. Clearing the pointer keeps the cleanup at the end of the
            // branch from closing the cursor twice.
            decoder_->DestroyCursor(cursor);
            stream_->DestroyCursor(stream);
            stream = nullptr;
            MemoryBufferParams memory{buffer, got, false, true};
            StreamInterface* replacement = got > 0 ? CreateStream(0, &memory) : nullptr;
            TrackParams raw = track_;
            // The length follows the bytes that arrived, not the header. If 96000 of 192000 bytes
            // of 16-bit stereo were decoded, numSamples becomes 96000 / 4 = 24000. The lower bound
            // of 1 avoids a division by zero for a header with no channels or under 8 bits.
            raw.numSamples = got / std::max(1, track_.channels * (track_.bitsPerSample / 8));
            DecoderInterface* decoder =
                replacement != nullptr ? CreateDecoder(kDecoderRaw, &raw) : nullptr;
            // The old pair is given up only once both replacements exist, so a failure leaves the
            // source with a stream and a decoder that still match.
            if (decoder != nullptr) {
                replacement->SetName(stream_->GetName());
                DestroyStream(stream_);
                DestroyDecoder(decoder_);
                stream_ = replacement;
                decoder_ = decoder;
                track_ = raw;
                state = kReady;
            } else {
                DestroyStream(replacement);
                // Once a stream was made over the buffer, the buffer is no longer freed
                // separately.
                if (replacement == nullptr) {
                    SonmoFree(buffer);
                }
            }
        }
        // The pointer is still set here only when the stream opened but the decoder gave no cursor
        // for it.
        if (stream != nullptr) {
            stream_->DestroyCursor(stream);
        }
    } else {
        // In the remaining mode nothing is copied: the source keeps its original stream and
        // decoder, and only the format is read.
        state = ReadTrack();
    }
    state_ = state;
    UnlockObject();
    return state;
}

// ---- GroupManager ----

GroupManager::GroupManager() {
    // The root of the tree takes index 0. Ids are indexes into groups_ throughout, and AddGroup
    // keeps to the same rule.
    Group master;
    master.id = 0;
    std::strcpy(master.name, "master");
    groups_.push_back(master);
}

// An id of -1 marks a free entry. Since the range is checked first, any number may be passed, and
// the walks towards the root use this as their end condition when they meet a parent of -1.
bool GroupManager::IsUsed(int32_t id) const {
    return id >= 0 && static_cast<size_t>(id) < groups_.size() &&
           groups_[static_cast<size_t>(id)].id != -1;
}

// Takes the lowest free entry before it lets the table grow, and returns -1 for a missing name, an
// unknown parent or a full table.
int32_t GroupManager::AddGroup(const GroupParams& params) {
    if (params.name == nullptr || !IsUsed(params.parentId)) {
        return -1;
    }
    size_t index = 0;
    while (index < groups_.size() && groups_[index].id != -1) {
        ++index;
    }
    if (index > static_cast<size_t>(kMaxGroupId)) {
        return -1;
    }
    if (index == groups_.size()) {
        groups_.emplace_back();
    }
    // The reference is taken after the table may have grown, because growing can move the groups.
    Group& group = groups_[index];
    group = Group();
    group.id = static_cast<int32_t>(index);
    // With the parent already in place, SetGroup sees no change of parent and skips the cycle
    // check, so its result can be ignored below.
    group.parent = params.parentId;
    std::strncpy(group.name, params.name, 31);
    SetGroup(group.id, params);
    return group.id;
}

// Volume, name and pitch are applied before the parent is looked at. When the new parent is
// refused the result is false, but those other values have still changed.
bool GroupManager::SetGroup(int32_t id, const GroupParams& params) {
    if (!IsUsed(id) || params.name == nullptr) {
        return false;
    }
    Group& group = groups_[static_cast<size_t>(id)];
    // A disabled group keeps its volume and fades towards 0 instead, so enabling it again returns
    // to the stored value.
    if (params.enabled != group.enabled) {
        group.enabled = params.enabled;
        group.volumeFader.Fade(group.enabled ? group.volume : 0.0f, 0.0f);
    }
    group.volume = std::clamp(params.volume, 0.0f, 2.0f);
    const float duration = group.volumeFader.duration;
    group.volumeFader.Fade(group.enabled ? group.volume : 0.0f, duration);
    // The whole array is cleared so that nothing of a longer old name is left behind. At most 31
    // characters are kept, the same number GetGroupId compares.
    std::memset(group.name, 0, sizeof(group.name));
    std::strncpy(group.name, params.name, 31);
    group.pitch = std::clamp(params.pitch, 0.0f, 2.0f);
    group.pitchFader.Fade(group.pitch, group.pitchFader.duration);
    const int32_t parent = params.parentId;
    // Group 0 has no group above it, so parameters that name 0 as its parent are taken as no
    // change rather than refused.
    if (parent == group.parent || (id == 0 && parent == 0)) {
        return true;
    }
    if (id == 0 || !IsUsed(parent) || parent == id) {
        return false;
    }
    // Walks from the new parent up to the root. If group 2 lies under group 1, giving group 1 the
    // parent 2 walks 2, then 1, meets the id itself and is refused. The walks in Update and
    // Contains would not end on a cycle.
    for (int32_t walk = parent; walk != -1; walk = groups_[static_cast<size_t>(walk)].parent) {
        if (walk == id) {
            return false;
        }
    }
    group.parent = parent;
    return true;
}

// On a disabled group the volume is stored but the fade still goes to 0, so the new value is heard
// only after enabling.
bool GroupManager::SetVolume(int32_t id, float volume, float fadeTime) {
    if (!IsUsed(id)) {
        return false;
    }
    Group& group = groups_[static_cast<size_t>(id)];
    group.volume = std::clamp(volume, 0.0f, 2.0f);
    group.volumeFader.Fade(group.enabled ? group.volume : 0.0f, fadeTime);
    return true;
}

// Ignores case and compares 31 characters. Names are not checked for duplicates when set, so the
// lowest id wins.
int32_t GroupManager::GetGroupId(const char* name) const {
    if (name == nullptr) {
        return -1;
    }
    for (const Group& group : groups_) {
        if (group.id != -1 && strncasecmp(group.name, name, 31) == 0) {
            return group.id;
        }
    }
    return -1;
}

// This is the volume as set, without fades, parents or the enabled flag. An unknown name gives 0,
// unlike EffectiveVolume, which gives 1.
float GroupManager::GetGroupVolume(const char* name) const {
    const int32_t id = GetGroupId(name);
    return id >= 0 ? groups_[static_cast<size_t>(id)].volume : 0.0f;
}

// A group contains itself, so an action on a group reaches its own emitters as well as those of
// the groups below it.
bool GroupManager::Contains(int32_t ancestor, int32_t group) const {
    for (int32_t walk = group; IsUsed(walk); walk = groups_[static_cast<size_t>(walk)].parent) {
        if (walk == ancestor) {
            return true;
        }
    }
    return false;
}

void GroupManager::Update(float seconds) {
    // All faders advance before any product is formed. In a single pass, a child listed before its
    // parent would be multiplied with the parent's value from the previous tick.
    for (Group& group : groups_) {
        if (group.id != -1) {
            group.volumeFader.Advance(seconds);
            group.pitchFader.Advance(seconds);
        }
    }
    for (Group& group : groups_) {
        if (group.id == -1) {
            continue;
        }
        float volume = 1.0f;
        float pitch = 1.0f;
        // Parents are checked for cycles when set, so the walk ends at the root.
        for (int32_t walk = group.id; IsUsed(walk);
             walk = groups_[static_cast<size_t>(walk)].parent) {
            volume *= groups_[static_cast<size_t>(walk)].volumeFader.Value();
            pitch *= groups_[static_cast<size_t>(walk)].pitchFader.Value();
        }
        // Only the finished product is capped, not each step. A chain of 2.0, 2.0 and 0.25 gives
        // 1.0, while 2.0 and 2.0 give 4.0 and are cut to 2.0.
        group.effectiveVolume = std::min(2.0f, volume);
        group.effectivePitch = std::min(2.0f, pitch);
    }
}

// An id that names no group gives 1, so such an emitter plays unscaled.
float GroupManager::EffectiveVolume(int32_t id) const {
    return IsUsed(id) ? groups_[static_cast<size_t>(id)].effectiveVolume : 1.0f;
}

float GroupManager::EffectivePitch(int32_t id) const {
    return IsUsed(id) ? groups_[static_cast<size_t>(id)].effectivePitch : 1.0f;
}

// ---- SonmoEngineInternal ----

namespace {
std::atomic<uint32_t> gEngineInstances{0};
}  // namespace

// Counting starts at 1 for the first engine. The number is compared with the one in each handle,
// so a handle from another engine resolves to nothing.
SonmoEngineInternal::SonmoEngineInternal() : banks(this), instance_(++gEngineInstances) {
    destruction_.reserve(128);
    std::copy(std::begin(kEnvironmentDefaults), std::end(kEnvironmentDefaults), environment_);
}

SonmoEngineInternal::~SonmoEngineInternal() {
    // Emitters go first, releasing their voices while the driver still exists.
    mainEmitterLock.LockWrite();
    for (auto* map : {&emitters_, &pendingEmitters_}) {
        for (auto& [id, emitter] : *map) {
            DestroyEmitter(emitter);
        }
        map->clear();
    }
    mainEmitterLock.UnlockWrite();
    for (auto* map : {&dataSources_, &pendingDataSources_}) {
        for (auto& [id, source] : *map) {
            SonmoDelete(source);
        }
        map->clear();
    }
    // DestroyEmitter has queued sources that are deleted by now. Clearing drops the pointers
    // without following them.
    queue_.clear();
    SonmoDelete(driver);
    driver = nullptr;
    SonmoDeleteFileSystem();
}

// Hands out the numbers 0 to 15 in turn: after 15, (15 + 1) & 15 is 0 again. Sources and emitters
// draw from the same counter, so many objects share a slot.
uint32_t SonmoEngineInternal::NextSlot() {
    uint32_t slot = slotCounter_.load();
    // A failed exchange writes the current counter into slot, so the loop needs no body to try
    // again.
    while (!slotCounter_.compare_exchange_weak(slot, (slot + 1) & 15)) {
    }
    return slot;
}

// Reads dataSources_ without locking it, so the caller has to hold mainDataLock, as
// CreateEmitterAsync does.
DataSource* SonmoEngineInternal::Resolve(const DataHandle& handle) {
    if (handle.instance_ != instance_) {
        return nullptr;
    }
    uint32_t generation = 0;
    uint32_t slot = 0;
    handle.ReadCache(&generation, &slot);
    // The cached pointer counts only while its slot's generation is unchanged. Destroying any
    // object of that slot raises the number, so a handle to a living neighbour merely pays for one
    // more table lookup.
    if (handle.GetCachedObject() != nullptr && generation == Generation(slot)) {
        return static_cast<DataSource*>(handle.GetCachedObject());
    }
    DataSource* found = nullptr;
    if (auto it = dataSources_.find(handle.GetId()); it != dataSources_.end()) {
        found = it->second;
    } else {
        // A source stays in the pending table until the next UpdateDataSources, and a handle to it
        // must work before that.
        pendingDataLock.LockRead();
        if (auto pending = pendingDataSources_.find(handle.GetId());
            pending != pendingDataSources_.end()) {
            found = pending->second;
        }
        pendingDataLock.UnlockRead();
    }
    if (found != nullptr) {
        handle.WriteCache(Generation(found->Slot()), found->Slot());
    }
    handle.object_ = found;
    return found;
}

// Works like the lookup for sources, with mainEmitterLock as the lock the caller has to hold. A
// miss stores null, so the next call searches the tables again.
Emitter* SonmoEngineInternal::Resolve(const EmitterHandle& handle) {
    if (handle.instance_ != instance_) {
        return nullptr;
    }
    uint32_t generation = 0;
    uint32_t slot = 0;
    handle.ReadCache(&generation, &slot);
    if (handle.GetCachedObject() != nullptr && generation == Generation(slot)) {
        return static_cast<Emitter*>(handle.GetCachedObject());
    }
    Emitter* found = nullptr;
    if (auto it = emitters_.find(handle.GetId()); it != emitters_.end()) {
        found = it->second;
    } else {
        pendingEmitterLock.LockRead();
        if (auto pending = pendingEmitters_.find(handle.GetId());
            pending != pendingEmitters_.end()) {
            found = pending->second;
        }
        pendingEmitterLock.UnlockRead();
    }
    if (found != nullptr) {
        handle.WriteCache(Generation(found->Slot()), found->Slot());
    }
    handle.object_ = found;
    return found;
}

// The flag keeps a source in the queue at most once. UpdateDataSources may delete what it pops,
// and a second entry would then point at freed memory.
void SonmoEngineInternal::Queue(DataSource* source) {
    MutexHold hold(queueMutex);
    if (!source->queued) {
        source->queued = true;
        queue_.push_back(source);
    }
}

// Only creates the objects and queues the source; the load itself runs later in UpdateDataSources.
// An empty handle means that the stream or the decoder could not be made.
DataHandle SonmoEngineInternal::LoadDataSourceAsync(const DataSourceParams& params) {
    int32_t group = 0;
    {
        MutexHold hold(engineMutex);
        // A group that does not exist falls back to 0, the root group.
        if (groups.IsUsed(params.groupId)) {
            group = params.groupId;
        }
    }
    StreamInterface* stream = CreateStream(params.streamFactory, params.streamArgument);
    if (stream == nullptr) {
        return DataHandle();
    }
    DecoderInterface* decoder = CreateDecoder(params.decoderFactory, params.decoderArgument);
    if (decoder == nullptr) {
        DestroyStream(stream);
        return DataHandle();
    }
    // The lock covers the id counter as well as the table.
    pendingDataLock.LockWrite();
    auto* source = SONMO_NEW(DataSource, nextDataId_++, stream, decoder, group, params.loadMode);
    if (!stream->HasName() && stream->GetStreamType() == 0) {
        // Bytes from memory: the log names them by the caller's number for
        // the sound (a pack's sound index), else by the source's id.
        char name[48];
        if (params.userValue >= 0) {
            std::snprintf(name, sizeof name, "sound %d in memory", params.userValue);
        } else {
            std::snprintf(name, sizeof name, "data source %lld in memory",
                          static_cast<long long>(source->GetId()));
        }
        stream->SetName(name);
    }
    source->SetSlot(NextSlot());
    pendingDataSources_[source->GetId()] = source;
    DataHandle handle;
    // The handle has to be attached before the source is queued: the queue destroys a source that
    // has neither handles nor emitters.
    Adopt(handle, source);
    pendingDataLock.UnlockWrite();
    Queue(source);
    return handle;
}

EmitterHandle SonmoEngineInternal::CreateEmitterAsync(const DataHandle& data,
                                                      const EmitterParams& params) {
    // Deleting a source takes this lock for writing. Holding it for reading keeps the source alive
    // from the lookup until AddEmitter has marked it as used.
    mainDataLock.LockRead();
    DataSource* source = Resolve(data);
    if (source == nullptr || driver == nullptr) {
        mainDataLock.UnlockRead();
        return EmitterHandle();
    }
    DriverCallbackSource* voice = nullptr;
    bool needsFormat = false;
    const int32_t state = source->LoadState();
    const TrackParams track = source->Track();
    // While the format is unknown the voice is made without one, and needsFormat leaves that step
    // to the emitter. A ready source gives its format at once.
    if (state != DataSource::kReady) {
        voice = driver->CreateDriverSource();
        needsFormat = true;
    } else if (track.channels > 0) {
        voice = driver->CreateDriverSource();
        if (voice != nullptr) {
            voice->SetFormat(track, params.driverBufferCount);
        }
    }
    if (voice == nullptr) {
        mainDataLock.UnlockRead();
        return EmitterHandle();
    }
    EmitterParams own = params;
    // A group of -1 means the emitter follows the group its source was loaded with.
    if (own.groupId == -1) {
        own.groupId = source->GroupId();
    }
    pendingEmitterLock.LockWrite();
    auto* emitter = SONMO_NEW(Emitter, nextEmitterId_++, source, voice, own, needsFormat);
    emitter->SetSlot(NextSlot());
    source->AddEmitter(emitter->GetId());
    pendingEmitters_[emitter->GetId()] = emitter;
    EmitterHandle handle;
    Adopt(handle, emitter);
    pendingEmitterLock.UnlockWrite();
    mainDataLock.UnlockRead();
    return handle;
}

// Callers hold mainEmitterLock for writing and take the emitter out of its table themselves.
void SonmoEngineInternal::DestroyEmitter(Emitter* emitter) {
    // Handles caching this slot look again before they use the pointer.
    generations_[emitter->Slot() & 15].fetch_add(1, std::memory_order_acq_rel);
    {
        // Bank entries hold plain pointers, so the emitter leaves its bank before it is deleted.
        MutexHold hold(banks.GetMutex());
        banks.Remove(emitter);
    }
    DataSource* source = emitter->Data();
    emitter->ReleaseResources(driver);
    // The emitter is struck off first and the source queued after it. If this was the last user,
    // the next queue pass finds the source without one and destroys it.
    source->RemoveEmitter(emitter->GetId());
    Queue(source);
    SonmoDelete(emitter);
}

// Expects mainDataLock held for writing and the source already out of its table and the queue. It
// repeats the steps of DestroyEmitter instead of calling it, because that would queue the very
// source being deleted.
void SonmoEngineInternal::DestroyDataSource(DataSource* source) {
    generations_[source->Slot() & 15].fetch_add(1, std::memory_order_acq_rel);
    mainEmitterLock.LockWrite();
    for (int64_t id : source->Emitters()) {
        Emitter* emitter = nullptr;
        if (auto it = emitters_.find(id); it != emitters_.end()) {
            emitter = it->second;
            emitters_.erase(it);
        } else if (auto pending = pendingEmitters_.find(id); pending != pendingEmitters_.end()) {
            emitter = pending->second;
            pendingEmitters_.erase(pending);
        }
        if (emitter != nullptr) {
            generations_[emitter->Slot() & 15].fetch_add(1, std::memory_order_acq_rel);
            {
                MutexHold hold(banks.GetMutex());
                banks.Remove(emitter);
            }
            emitter->ReleaseResources(driver);
            SonmoDelete(emitter);
        }
    }
    mainEmitterLock.UnlockWrite();
    SonmoDelete(source);
}

// Moves new sources into the main table, then works through the queue: a source is either
// destroyed or given its one load.
void SonmoEngineInternal::UpdateDataSources() {
    mainDataLock.LockWrite();
    pendingDataLock.LockWrite();
    dataSources_.insert(pendingDataSources_.begin(), pendingDataSources_.end());
    pendingDataSources_.clear();
    pendingDataLock.UnlockWrite();
    mainDataLock.UnlockWrite();

    // The count is fixed up front. A source queued again during the pass, such as one whose load
    // fails, waits for the next call instead of prolonging this one.
    size_t count = 0;
    {
        MutexHold hold(queueMutex);
        count = queue_.size();
    }
    for (size_t i = 0; i < count; ++i) {
        // The lock is taken anew for each source, so other threads get a turn between two of them.
        mainDataLock.LockWrite();
        DataSource* source = nullptr;
        {
            MutexHold hold(queueMutex);
            if (!queue_.empty()) {
                source = queue_.front();
                queue_.pop_front();
            }
        }
        if (source == nullptr) {
            mainDataLock.UnlockWrite();
            break;
        }
        // This comes before the load, so a sound whose last handle went away while it waited is
        // not read at all.
        if (!source->HasEmittersOrHandles() || source->LoadState() == DataSource::kFailed) {
            dataSources_.erase(source->GetId());
            DestroyDataSource(source);
            mainDataLock.UnlockWrite();
            continue;
        }
        {
            // The flag is cleared before the load, so that anything from here on can queue the
            // source again.
            MutexHold hold(queueMutex);
            source->queued = false;
        }
        mainDataLock.UnlockWrite();
        // A load can take long, so it runs under the read lock: other threads can still look up
        // sources, while deleting one has to wait.
        mainDataLock.LockRead();
        // A failed source is not deleted under the read lock but queued, and the next call
        // destroys it together with its emitters.
        if (source->Update() == DataSource::kFailed) {
            Queue(source);
        }
        mainDataLock.UnlockRead();
    }
}

void SonmoEngineInternal::Update(float seconds) {
    // After a stall of half a second the fades move on by only 0.1, so they do not jump to their
    // end.
    seconds = std::clamp(seconds, 0.0f, 0.1f);
    {
        MutexHold hold(engineMutex);
        if (driver != nullptr) {
            for (int32_t id = 0; id < 25; ++id) {
                if (dirty_[id]) {
                    const float* value = &environment_[id];
                    // Ids 4, 5 and 6 are read from listener_, at offsets 0, 3 and 6. The other ids
                    // are single numbers in environment_.
                    if (id == 4) {
                        value = &listener_[0];
                    } else if (id == 5) {
                        value = &listener_[3];
                    } else if (id == 6) {
                        value = &listener_[6];
                    }
                    driver->SetListenerParameter(id, value);
                    dirty_[id] = false;
                }
            }
            // Routes are applied in the order they were asked for. Without a driver they stay in
            // the list, and the changed parameters stay marked.
            for (const BusRoutingChange& change : routing) {
                driver->ApplyRoute(
                    0, MiniBusRouteCommand{change.source, change.destination, change.mode,
                                           change.dryGain, change.wetGain, change.fadeTime});
            }
            routing.clear();
            driver->Update(seconds);
        }
        groups.Update(seconds);
    }
    // The main lock comes before the pending one, as in ForEachInGroup and EmitterCount. Taken the
    // other way round, two threads could wait for each other.
    mainEmitterLock.LockWrite();
    pendingEmitterLock.LockWrite();
    emitters_.insert(pendingEmitters_.begin(), pendingEmitters_.end());
    pendingEmitters_.clear();
    pendingEmitterLock.UnlockWrite();
    mainEmitterLock.UnlockWrite();

    mainEmitterLock.LockRead();
    for (auto& [id, emitter] : emitters_) {
        float gain = 1.0f;
        float pitch = 1.0f;
        {
            // The engine mutex is held only to read the two numbers and is free again while the
            // emitter updates.
            MutexHold hold(engineMutex);
            gain = groups.EffectiveVolume(emitter->GroupId());
            pitch = groups.EffectivePitch(emitter->GroupId());
        }
        emitter->SetGroupValues(gain, pitch);
        emitter->Update(seconds);
    }
    destruction_.clear();
    // Emitters are only gathered here, since erasing them would upset the loop and needs the write
    // lock. A failed one goes even if handles still refer to it; those then resolve to nothing.
    for (auto& [id, emitter] : emitters_) {
        if ((emitter->HandleCount() == 0 && emitter->IsDestroyable()) ||
            emitter->IsFailedOrInvalid()) {
            destruction_.push_back(emitter);
        }
    }
    {
        // Purge asks each entry's emitter whether it is active, so it runs while the gathered ones
        // still exist.
        MutexHold hold(banks.GetMutex());
        banks.Purge();
    }
    mainEmitterLock.UnlockRead();
    if (destruction_.empty()) {
        return;
    }
    mainEmitterLock.LockWrite();
    // DestroyEmitter works on the emitter's source, and this lock keeps the source from being
    // deleted meanwhile.
    mainDataLock.LockRead();
    for (auto it = destruction_.rbegin(); it != destruction_.rend(); ++it) {
        emitters_.erase((*it)->GetId());
        DestroyEmitter(*it);
    }
    mainDataLock.UnlockRead();
    mainEmitterLock.UnlockWrite();
    destruction_.clear();
}

void SonmoEngineInternal::PlayEmitter(Emitter* emitter, bool loop, float fadeIn) {
    bool accepted = false;
    {
        // A victim is stopped with its short fade inside the bank.
        MutexHold hold(banks.GetMutex());
        // Leaving first means that a replayed emitter does not hold a second entry or compete with
        // its own old one. It rejoins at the end of the bank with its current priority.
        banks.Remove(emitter);
        accepted = banks.Offer(emitter);
    }
    if (!accepted) {
        // Refusal also silences an emitter that was still playing from an earlier call, because it
        // has just given up its place.
        emitter->StopWithFade(0.0f);
        return;
    }
    if (emitter->IsPlayingOrRequested()) {
        emitter->SetRestartPending();
    }
    emitter->StartFadeIn(fadeIn);
    emitter->SetLoop(loop);
}

// The place in the bank is free at once, while the sound may still be fading out, so a newcomer
// need not wait for the fade.
void SonmoEngineInternal::StopEmitter(Emitter* emitter, float fadeTime, bool) {
    {
        MutexHold hold(banks.GetMutex());
        banks.Remove(emitter);
    }
    emitter->StopWithFade(fadeTime);
}

// The action runs with both emitter locks held for reading, so it must not create or destroy
// emitters, which takes them for writing. The engine mutex is released before each action.
void SonmoEngineInternal::ForEachInGroup(const char* name,
                                         void (*action)(SonmoEngineInternal*, Emitter*, float),
                                         float fade) {
    int32_t group = -1;
    {
        MutexHold hold(engineMutex);
        group = groups.GetGroupId(name);
    }
    if (group < 0) {
        return;
    }
    mainEmitterLock.LockRead();
    pendingEmitterLock.LockRead();
    for (auto* map : {&emitters_, &pendingEmitters_}) {
        for (auto& [id, emitter] : *map) {
            bool member = false;
            {
                MutexHold hold(engineMutex);
                member = groups.Contains(group, emitter->GroupId());
            }
            if (member) {
                action(this, emitter, fade);
            }
        }
    }
    pendingEmitterLock.UnlockRead();
    mainEmitterLock.UnlockRead();
}

// Only stores and marks the value; the next Update that has a driver sends it. Id 4 fills the
// numbers that GetListenerPosition returns.
void SonmoEngineInternal::SetListenerValue(int32_t id, const float* values, int32_t count) {
    MutexHold hold(engineMutex);
    float* target = id == 4 ? &listener_[0] : &listener_[6];
    std::copy(values, values + count, target);
    dirty_[id] = true;
}

void SonmoEngineInternal::GetListenerPosition(float* x, float* y, float* z) {
    MutexHold hold(engineMutex);
    *x = listener_[0];
    *y = listener_[1];
    *z = listener_[2];
}

// Both locks are held together, so an emitter on its way from the pending table to the main one is
// counted exactly once.
int64_t SonmoEngineInternal::EmitterCount() {
    mainEmitterLock.LockRead();
    pendingEmitterLock.LockRead();
    const auto count = static_cast<int64_t>(emitters_.size() + pendingEmitters_.size());
    pendingEmitterLock.UnlockRead();
    mainEmitterLock.UnlockRead();
    return count;
}

// Counts sources that are still waiting to load, and failed ones until the queue has destroyed
// them.
int64_t SonmoEngineInternal::DataSourceCount() {
    mainDataLock.LockRead();
    pendingDataLock.LockRead();
    const auto count = static_cast<int64_t>(dataSources_.size() + pendingDataSources_.size());
    pendingDataLock.UnlockRead();
    mainDataLock.UnlockRead();
    return count;
}

}  // namespace sonmo
