/*
 * Hands out chunks of animation data for a given time, loading their blocks from the resource file
 * on demand. A player keeps one chunk in a holder and calls updateChunk, which stays on that
 * chunk, walks its links or falls back to getChunkLocked to find or create another. Chunks sit in
 * one sorted list and count their uses, the list being one user; the first holder to join it also
 * brings in the chunk that plays next. Blocks have a use count of their own, shared by chunks and
 * a cache limited in bytes. A re-entrant spin lock guards list, links and cache.
 */
#include "vertix/animation/animation_streaming_manager.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vertix/animation/track_handler.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"

using vertix::Ref;
using vertix::collada::CBinaryResourceFile;
using vertix::collada::CColladaDatabase;
using vertix::collada::SOnDemandBlock;

namespace {

std::atomic<AnimationStreamingManager*> g_streamingInstance{nullptr};

template <class T>
T streamLoad(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

SOnDemandBlock* segmentBlockOf(uint8_t* segment) {
    return vertix::collada::onDemandBlockAt(segment + kSegmentBlock);
}

// The file's root directory and whether its blocks are read from the file.
bool streamsBlocks(const CColladaDatabase& db) {
    const uint8_t* root = db.getRoot();
    return root != nullptr && (streamLoad<uint32_t>(root + vertix::collada::kRootAnimationFlags) &
                               vertix::collada::kAnimationFlagOnDemand) != 0;
}

// Drops one use of a segment's block; the last use of a block read from the
// file frees it (the loaded flag keeps its value: a later chunk reloads when
// the pointer is null).
void releaseBlockUse(SOnDemandBlock* block, bool streamed) {
    if (block == nullptr) {
        return;
    }
    // For a block that isn't streamed only the count goes down and the data stays. The exchange
    // takes and clears the pointer in one step, so the data is freed once.
    if (__atomic_sub_fetch(&block->useCount, 1, __ATOMIC_ACQ_REL) == 0 && streamed) {
        uint8_t* data = __atomic_exchange_n(&block->data, nullptr, __ATOMIC_ACQ_REL);
        vertix::collada::freeOnDemandData(data);
    }
}

// Whether `a` sorts before (file, clip, time): by file, clip, then segment
// end before the time.
bool chunkBefore(const SAnimationChunk* a, const CBinaryResourceFile* file, const uint8_t* clip,
                 int32_t time) {
    // Used with a lower bound, this finds the first chunk that ends at or after the time. With
    // chunks 0 to 99 and 100 to 199, time 100 passes over the first, as 99 is less than 100, and
    // lands on the second.
    if (a->file.get() != file) {
        return std::less<const void*>()(a->file.get(), file);
    }
    if (a->clip != clip) {
        return std::less<const void*>()(a->clip, clip);
    }
    return a->getEnd() < time;
}

// The clip record a request plays: its clip, else the whole timeline.
const uint8_t* clipOf(const SSegmentRequest& request) {
    if (request.clip != nullptr) {
        return request.clip;
    }
    // The timeline record is read through the same start and end offsets as a clip, so a chunk
    // need not know which of the two it plays.
    const uint8_t* root = request.file != nullptr ? request.file->getRoot() : nullptr;
    return root != nullptr ? root + vertix::collada::kRootTimeline : nullptr;
}

}  // namespace

int32_t SAnimationChunk::getStart() const {
    return streamLoad<int32_t>(segment + kSegmentStart);
}
int32_t SAnimationChunk::getEnd() const {
    return streamLoad<int32_t>(segment + kSegmentEnd);
}
int32_t SAnimationChunk::getClipStart() const {
    return streamLoad<int32_t>(clip + kClipStart);
}
int32_t SAnimationChunk::getClipEnd() const {
    return streamLoad<int32_t>(clip + kClipEnd);
}
uint32_t SAnimationChunk::getBlockSize() const {
    const auto* descriptor = reinterpret_cast<const SOnDemandBlock*>(segment + kSegmentBlock);
    // Relocations take 8 bytes each and are left out: 1000 unpacked bytes with 3 relocations give
    // 976. A negative count is taken as none.
    return descriptor->unpackedSize -
           8u * uint32_t(std::max<int16_t>(descriptor->relocationCount, 0));
}

AnimationStreamingManager::AnimationStreamingManager() {
    g_streamingInstance.store(this, std::memory_order_release);
    vertix::collada::SBinaryFileHooks hooks =
        vertix::collada::CBinaryResourceFileManager::getHooks();
    // The lambda captures nothing and asks for the instance when it is called, so a destroyed
    // manager is not reached through the hook.
    hooks.releaseAnimation = [](CBinaryResourceFile* file) {
        if (AnimationStreamingManager* manager = getInstance()) {
            manager->dropFileBlocks(file);
        }
    };
    vertix::collada::CBinaryResourceFileManager::setHooks(hooks);
}

AnimationStreamingManager::~AnimationStreamingManager() {
    AnimationStreamingManager* self = this;
    // Clears the pointer only if it still names this manager, so a newer instance stays published.
    g_streamingInstance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    lock();
    for (SCacheEntry& entry : cache_) {
        // The cache's blocks are always ones read from the file.
        releaseBlockUse(entry.block, true);
    }
    cache_.clear();
    cachedBytes_ = 0;
    // Chunks still held by players are left to them; the list goes.
    for (SAnimationChunk* chunk : chunks_) {
        if (chunk->useCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            releaseBlockUse(segmentBlockOf(chunk->segment), chunk->streamed);
            delete chunk;
        }
    }
    chunks_.clear();
    unlock();
}

AnimationStreamingManager* AnimationStreamingManager::getInstance() {
    return g_streamingInstance.load(std::memory_order_acquire);
}

void AnimationStreamingManager::lock() {
    const std::thread::id me = std::this_thread::get_id();
    // Only the owning thread can find its own id here, so depth_ needs no atomic access and nested
    // calls don't deadlock on the spin lock.
    if (owner_.load(std::memory_order_acquire) == me) {
        ++depth_;
        return;
    }
    spin_.Lock();
    owner_.store(me, std::memory_order_release);
    depth_ = 1;
}

void AnimationStreamingManager::unlock() {
    if (--depth_ == 0) {
        // The owner is cleared while the spin lock is still held; done afterwards, it could wipe
        // out the id of the next thread to enter.
        owner_.store(std::thread::id(), std::memory_order_release);
        spin_.Unlock();
    }
}

uint8_t* AnimationStreamingManager::loadSegmentBlock(SOnDemandBlock& block,
                                                     vertix::io::IReadFile* reader,
                                                     uint8_t loadedFlag) {
    return vertix::collada::loadOnDemandBlock(block, reader, loadedFlag);
}

// Adds no use for the caller. A caller that wants to keep the chunk has to go through
// acquireChunk.
SAnimationChunk* AnimationStreamingManager::getChunk(const SSegmentRequest& request) {
    lock();
    SAnimationChunk* chunk = getChunkLocked(request);
    unlock();
    return chunk;
}

// The caller must hold the lock. A new chunk starts with one use, the list's. Null comes back when
// the file isn't loaded, has no channels or segments, or when the block can't be loaded or fails
// its check.
SAnimationChunk* AnimationStreamingManager::getChunkLocked(const SSegmentRequest& request) {
    if (request.file == nullptr || !request.file->isLoaded()) {
        return nullptr;
    }
    const CColladaDatabase db = CColladaDatabase::view(request.file, request.factory);
    const uint8_t* clip = clipOf(request);
    if (db.getChannelCount() <= 0 || clip == nullptr) {
        return nullptr;
    }
    const int32_t time = request.time;
    auto found = std::lower_bound(
        chunks_.begin(), chunks_.end(), time,
        [&](const SAnimationChunk* a, int32_t t) { return chunkBefore(a, request.file, clip, t); });
    if (found != chunks_.end()) {
        SAnimationChunk* chunk = *found;
        // When the request names a clip, a time outside that clip is also served by the clip's
        // chunk found here, without loading another.
        if (chunk->file.get() == request.file && chunk->clip == clip &&
            ((chunk->getStart() <= time && time <= chunk->getEnd()) ||
             (request.clip != nullptr &&
              (time < chunk->getClipStart() || time > chunk->getClipEnd())))) {
            return chunk;
        }
    }

    const vertix::collada::STable segments = db.getAnimationBlockTable();
    if (segments.count <= 0) {
        return nullptr;
    }
    // The last segment whose start is not after the time; segment 0 for any
    // earlier time.
    int32_t low = 1;
    int32_t count = segments.count - 1;
    // With starts 0, 100 and 200 and time 150, the probe at segment 2 fails and the one at segment
    // 1 passes, leaving low at 2, so segment 1 is chosen.
    while (count > 0) {
        const int32_t half = count / 2;
        if (streamLoad<int32_t>(segments.at(low + half) + kSegmentStart) <= time) {
            low += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    uint8_t* segment = segments.at(low - 1);
    SOnDemandBlock* block = segmentBlockOf(segment);
    if (block == nullptr) {
        return nullptr;
    }
    const bool streamed = streamsBlocks(db);

    // The use is taken before the data pointer is looked at, so the count can't reach zero and
    // free the data while it is loaded and checked. The failure path below gives it back.
    __atomic_add_fetch(&block->useCount, 1, __ATOMIC_ACQ_REL);
    if (streamed && __atomic_load_n(&block->data, __ATOMIC_ACQUIRE) == nullptr) {
        vertix::collada::CBinaryResourceFileManager* files =
            vertix::collada::CBinaryResourceFileManager::getInstance();
        vertix::io::CFileSystem* fileSystem = files != nullptr ? files->getFileSystem() : nullptr;
        Ref<vertix::io::IReadFile> opened =
            fileSystem != nullptr ? fileSystem->createAndOpenFile(request.file->getName().c_str())
                                  : Ref<vertix::io::IReadFile>();
        Ref<vertix::io::IReadFile> reader =
            opened ? request.file->openOnDemandReader(opened.get()) : Ref<vertix::io::IReadFile>();
        // Without a reader the data pointer stays null and the request ends in the null return
        // below.
        if (reader) {
            loadSegmentBlock(*block, reader.get(), 1);
        }
    }
    uint8_t* data = __atomic_load_n(&block->data, __ATOMIC_ACQUIRE);
    // The handlers trust the key buffers' indices and sizes only once the
    // block has been checked against every channel: blocks read here and
    // blocks read ahead when the file was loaded alike.
    if (data != nullptr && streamed) {
        std::string why;
        const uint32_t size =
            block->unpackedSize - 8u * uint32_t(std::max<int16_t>(block->relocationCount, 0));
        // One channel that fails refuses the whole segment. Nothing remembers the refusal, so a
        // later request for it goes through the check again.
        for (int32_t i = 0; i < db.getChannelCount(); ++i) {
            const uint8_t* channel = db.getChannel(i);
            const auto* handler = streamLoad<vertix::collada::IAnimationTrackHandler*>(
                channel + vertix::collada::kChannelHandlerSlot);
            if (handler != nullptr &&
                !vertix::collada::checkChannelKeyData(channel, handler, data, size, &why)) {
                vertix::logf(vertix::ELL_ERROR,
                             "Animation segment at %d ms of %s refused: channel %d: %s",
                             streamLoad<int32_t>(segment + kSegmentStart),
                             request.file->getName().c_str(), i, why.c_str());
                data = nullptr;
                break;
            }
        }
    }
    if (data == nullptr) {
        releaseBlockUse(block, streamed);
        return nullptr;
    }

    auto* chunk = new SAnimationChunk();
    chunk->file = Ref<CBinaryResourceFile>(request.file);
    chunk->factory = request.factory;
    chunk->clip = clip;
    chunk->segment = segment;
    chunk->block = __atomic_load_n(&block->data, __ATOMIC_ACQUIRE);
    chunk->streamed = streamed;
    chunk->useCount.store(1, std::memory_order_release);
    const int32_t start = chunk->getStart();
    // The list is ordered by start here but searched by end in chunkBefore; the two agree as long
    // as the ends of a clip's chunks rise with their starts.
    auto place =
        std::lower_bound(chunks_.begin(), chunks_.end(), chunk,
                         [&](const SAnimationChunk* a, const SAnimationChunk* b) {
                             if (a->file.get() != b->file.get()) {
                                 return std::less<const void*>()(a->file.get(), b->file.get());
                             }
                             if (a->clip != b->clip) {
                                 return std::less<const void*>()(a->clip, b->clip);
                             }
                             return a->getStart() < start;
                         });
    chunks_.insert(place, chunk);
    // One use means this chunk is the block's sole user, so the cache, which holds a use of its
    // own, has no entry for it yet. This keeps a block from being cached twice.
    if (streamed && __atomic_load_n(&block->useCount, __ATOMIC_ACQUIRE) == 1) {
        cacheBlock(chunk);
    }
    return chunk;
}

SAnimationChunk* AnimationStreamingManager::acquireChunk(SAnimationChunk* chunk) {
    if (chunk == nullptr) {
        return nullptr;
    }
    // The next chunk is fetched only on the step from one use to two, when a first holder joins
    // the list. Further holders just add their use.
    if (chunk->useCount.fetch_add(1, std::memory_order_acq_rel) + 1 != 2) {
        return chunk;
    }
    lock();
    if (chunk->next == nullptr) {
        const int32_t clipStart = chunk->getClipStart();
        const int32_t clipEnd = chunk->getClipEnd();
        int32_t nextTime;
        bool prefetch = true;
        // For a clip from 50 to 300, the chunk 100 to 199 asks for time 200, and the chunk 300 to
        // 399 wraps round to 50.
        if (chunk->getEnd() < clipEnd) {
            nextTime = chunk->getEnd() + 1;
        } else if (clipStart >= chunk->getStart()) {
            // The chunk covers the clip from start to end, so looping stays on it and nothing is
            // fetched.
            chunk->next = chunk;
            prefetch = false;
            nextTime = clipStart;
        } else {
            nextTime = clipStart;
        }
        if (prefetch) {
            // std::clamp needs a lower bound that doesn't exceed the upper one; the min ensures
            // that even if a clip starts after its end.
            nextTime = std::clamp(nextTime, std::min(clipStart, clipEnd), clipEnd);
            SSegmentRequest request;
            request.file = chunk->file.get();
            request.factory = chunk->factory;
            request.clip = chunk->clip;
            request.time = nextTime;
            SAnimationChunk* next = getChunkLocked(request);
            if (next == chunk) {
                chunk->next = chunk;
            } else if (next != nullptr) {
                chunk->next = next;
                // The links are plain pointers that count no use, so destroyChunk has to clear
                // them before a chunk goes.
                next->previous = chunk;
            }
        }
    }
    unlock();
    return chunk;
}

// Gives back the list's use only if the chunk is really listed, so a second call changes nothing.
void AnimationStreamingManager::removeFromList(SAnimationChunk* chunk) {
    auto found = std::find(chunks_.begin(), chunks_.end(), chunk);
    if (found != chunks_.end()) {
        chunks_.erase(found);
        chunk->useCount.fetch_sub(1, std::memory_order_acq_rel);
    }
}

// Unlists the chunk and cuts its links, but deletes it only when no use is left. A chunk that a
// player still holds lives on outside the list until its last releaseChunk. The lock must be held.
void AnimationStreamingManager::destroyChunk(SAnimationChunk* chunk) {
    removeFromList(chunk);
    if (chunk->previous != nullptr && chunk->previous->next == chunk) {
        chunk->previous->next = nullptr;
    }
    chunk->previous = nullptr;
    SAnimationChunk* next = chunk->next;
    chunk->next = nullptr;
    if (next != nullptr && next != chunk) {
        if (next->previous == chunk) {
            next->previous = nullptr;
        }
        // With just the list's use, the next chunk has no holder, so it goes too, and so on down
        // the chain.
        if (next->useCount.load(std::memory_order_acquire) == 1) {
            destroyChunk(next);
        }
    }
    if (chunk->useCount.load(std::memory_order_acquire) <= 0) {
        releaseBlockUse(segmentBlockOf(chunk->segment), chunk->streamed);
        delete chunk;
    }
}

void AnimationStreamingManager::releaseChunk(SAnimationChunk* chunk) {
    if (chunk == nullptr) {
        return;
    }
    lock();
    const int32_t left = chunk->useCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        // Already out of the list (its neighbours were destroyed before the
        // last holder let go).
        destroyChunk(chunk);
    } else if (left == 1) {
        // Only the list holds the chunk now. It goes unless the chunk before it is still held, as
        // that one plays into it; then an unheld chunk after it goes instead.
        if (chunk->previous == nullptr ||
            chunk->previous->useCount.load(std::memory_order_acquire) == 1) {
            destroyChunk(chunk);
        } else if (chunk->next != nullptr && chunk->next != chunk &&
                   chunk->next->useCount.load(std::memory_order_acquire) == 1) {
            destroyChunk(chunk->next);
        }
    }
    unlock();
}

// The new chunk is acquired before the old one is released. If both are the same, or the new one
// is the old one's next, the reverse order could destroy it before it is held. A null chunk just
// empties the holder.
void AnimationStreamingManager::setChunk(SAnimationChunk*& holder, SAnimationChunk* chunk) {
    lock();
    acquireChunk(chunk);
    SAnimationChunk* old = holder;
    holder = chunk;
    releaseChunk(old);
    unlock();
}

void AnimationStreamingManager::updateChunk(const SSegmentRequest& request,
                                            SAnimationChunk*& holder) {
    const int32_t time = request.time;
    SAnimationChunk* current = holder;
    if (current != nullptr && current->file.get() == request.file &&
        current->clip == clipOf(request)) {
        if (current->getStart() <= time && time <= current->getEnd()) {
            return;
        }
        if (request.clip != nullptr &&
            (time < current->getClipStart() || time > current->getClipEnd())) {
            return;
        }
        lock();
        SAnimationChunk* at = current;
        // Follows the links toward the time, so a step to the chunk fetched ahead needs no search.
        // A self link or a return to the starting chunk ends the walk with null, which leads to
        // the full lookup.
        while (at != nullptr) {
            if (time < at->getStart()) {
                at = at->previous;
            } else if (time > at->getEnd()) {
                at = at->next == at ? nullptr : at->next;
            } else {
                break;
            }
            if (at == current) {
                at = nullptr;
            }
        }
        if (at != nullptr) {
            acquireChunk(at);
            holder = at;
            releaseChunk(current);
            unlock();
            return;
        }
        unlock();
    }
    // Found and acquired under one lock: another player's release can't
    // destroy the chunk in between.
    lock();
    setChunk(holder, getChunkLocked(request));
    unlock();
}

void AnimationStreamingManager::cacheBlock(SAnimationChunk* chunk) {
    if (maxCacheSize_ <= 0) {
        return;
    }
    evict();
    const int32_t size = int32_t(
        std::min<uint32_t>(segmentBlockOf(chunk->segment)->unpackedSize, uint32_t(INT32_MAX)));
    // The new size is counted before the entry exists, so the second evict makes room for it but
    // can't pick it. With a limit of 1000, 900 cached and 300 new, the total of 1200 drives out
    // unused entries until at most 1000 remain. If too few can go, the block is cached anyway.
    cachedBytes_ += size;
    evict();
    SOnDemandBlock* block = segmentBlockOf(chunk->segment);
    __atomic_add_fetch(&block->useCount, 1, __ATOMIC_ACQ_REL);
    cache_.push_back({size, block, chunk->file->getName()});
}

void AnimationStreamingManager::evict() {
    if (cachedBytes_ <= maxCacheSize_) {
        return;
    }
    for (auto it = cache_.begin(); it != cache_.end() && cachedBytes_ > maxCacheSize_;) {
        // A count of one is the cache's own use, so no chunk needs the block. Entries are visited
        // in the order they were added, oldest first.
        if (__atomic_load_n(&it->block->useCount, __ATOMIC_ACQUIRE) == 1) {
            cachedBytes_ -= it->size;
            releaseBlockUse(it->block, true);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
    if (cachedBytes_ > maxCacheSize_) {
        vertix::log("AnimationStreamingManager : Memory usage exceed maximum cache size",
                    vertix::ELL_WARNING);
    }
}

// Entries are matched by file name, since they hold a raw block pointer and no reference to the
// file. Blocks that chunks still use keep their data until those chunks go.
void AnimationStreamingManager::dropFileBlocks(CBinaryResourceFile* file) {
    if (file == nullptr) {
        return;
    }
    lock();
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->path == file->getName()) {
            cachedBytes_ -= it->size;
            releaseBlockUse(it->block, true);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
    unlock();
}

// Evicts nothing itself; a limit above zero is applied the next time a block is cached, and zero
// or less stops further caching.
void AnimationStreamingManager::setMaximumCacheSize(int32_t bytes) {
    lock();
    maxCacheSize_ = bytes;
    unlock();
}

std::vector<uint8_t*> AnimationStreamingManager::getCachedBlocks() {
    lock();
    std::vector<uint8_t*> blocks;
    for (const SCacheEntry& entry : cache_) {
        // These point to the block descriptors, not to the loaded data, and add no use.
        blocks.push_back(reinterpret_cast<uint8_t*>(entry.block));
    }
    unlock();
    return blocks;
}

size_t AnimationStreamingManager::getChunkCount() {
    lock();
    // Chunks that have left the list but are still held by a player aren't counted.
    const size_t count = chunks_.size();
    unlock();
    return count;
}
