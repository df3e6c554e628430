// The process-wide cache of streamed animation data. A scene file's timeline
// is cut into segments, each with its own key-data block; the manager hands
// out reference-counted chunks (one per library, clip and segment) whose
// blocks are read from the scene file on demand, prefetches the segment that
// follows within the clip, and may keep blocks nobody uses in a cache under
// a byte budget.
//
// Constructing one makes it the process-wide instance; destroying it clears
// that. The engine device owns it outright. Every list and cache change runs
// under the manager's re-entrant lock; chunk and block use counts are atomic,
// so players on several threads share chunks.
//
// Segment records (the animation-block table of the root directory, 40
// bytes each): s32 start ms, s32 end ms, then the 32-byte block descriptor
// (use count, relocation count, loaded flag, file offset, block size,
// compressed size, block pointer). Every block read is bounded by the file:
// a block whose sizes or relocation entries leave the file or the block is
// refused, and so is a block whose key data does not hold what the file's
// channels read from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "kqf/lock.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/ref_counted.h"

namespace vertix::collada {
class CColladaDatabase;
class CColladaFactory;
}  // namespace vertix::collada

// Offsets of a segment record.
constexpr uint32_t kSegmentStart = 0;
constexpr uint32_t kSegmentEnd = 4;
constexpr uint32_t kSegmentBlock = 8;
// Offsets of the start and end times in a clip entry (and in the root's
// whole-timeline record, which has the same layout).
constexpr uint32_t kClipStart = 8;
constexpr uint32_t kClipEnd = 12;

// A chunk of streamed key data: one segment of one clip of one library.
struct SAnimationChunk {
    // The manager's chunk list holds one use.
    std::atomic<int32_t> useCount{0};
    vertix::Ref<vertix::collada::CBinaryResourceFile> file;
    vertix::collada::CColladaFactory* factory = nullptr;
    // The clip entry, or the file's whole-timeline record.
    const uint8_t* clip = nullptr;
    // The segment record.
    uint8_t* segment = nullptr;
    // The segment's loaded key-data block (this chunk holds one use of it).
    uint8_t* block = nullptr;
    // The chunk prefetched after this one, this chunk itself when the clip
    // lies in one segment, or null.
    SAnimationChunk* next = nullptr;
    // The chunk whose next this chunk is, or null.
    SAnimationChunk* previous = nullptr;
    // Whether the block was read from the file (and is freed with its last
    // use) rather than lying in the image.
    bool streamed = false;

    int32_t getStart() const;
    int32_t getEnd() const;
    int32_t getClipStart() const;
    int32_t getClipEnd() const;
    // Bytes of the loaded block.
    uint32_t getBlockSize() const;
};

// What a player asks for: a library's clip at a time.
struct SSegmentRequest {
    vertix::collada::CBinaryResourceFile* file = nullptr;
    vertix::collada::CColladaFactory* factory = nullptr;
    // The clip entry; null plays the whole timeline.
    const uint8_t* clip = nullptr;
    int32_t time = 0;
};

class AnimationStreamingManager {
public:
    AnimationStreamingManager();
    ~AnimationStreamingManager();
    AnimationStreamingManager(const AnimationStreamingManager&) = delete;
    AnimationStreamingManager& operator=(const AnimationStreamingManager&) = delete;

    // The process-wide instance, or null.
    static AnimationStreamingManager* getInstance();

    // The chunk covering the request's time, or null (no channels, no
    // segments, the file cannot be reopened or the block is refused). The
    // chunk carries the list's use only: take yours with acquireChunk or
    // setChunk. Players on several threads use updateChunk, which finds and
    // acquires under one lock.
    SAnimationChunk* getChunk(const SSegmentRequest& request);
    // Adds a use and prefetches the chunk's successor.
    SAnimationChunk* acquireChunk(SAnimationChunk* chunk);
    // Drops a use; chunks nobody needs any more are destroyed.
    void releaseChunk(SAnimationChunk* chunk);
    // Makes the holder's chunk the one covering the request's time.
    void updateChunk(const SSegmentRequest& request, SAnimationChunk*& holder);
    // Acquires `chunk` into the holder and releases the holder's old chunk.
    void setChunk(SAnimationChunk*& holder, SAnimationChunk* chunk);

    // Removes the cache entries of the file's path.
    void dropFileBlocks(vertix::collada::CBinaryResourceFile* file);

    // Reads a segment's block from `reader` (offset 0 = the scene file's
    // first byte) and publishes it with `loadedFlag`: the block, or null when
    // it was loaded already or is refused.
    static uint8_t* loadSegmentBlock(vertix::collada::SOnDemandBlock& block,
                                     vertix::io::IReadFile* reader, uint8_t loadedFlag);

    // The cache budget in bytes (0, the default, caches nothing).
    void setMaximumCacheSize(int32_t bytes);
    int32_t getMaximumCacheSize() const { return maxCacheSize_; }
    int32_t getCachedBytes() const { return cachedBytes_; }
    // The blocks of the cache, oldest first (for tests and statistics).
    std::vector<uint8_t*> getCachedBlocks();
    size_t getChunkCount();

private:
    struct SCacheEntry {
        int32_t size = 0;
        vertix::collada::SOnDemandBlock* block = nullptr;
        std::string path;
    };

    void lock();
    void unlock();
    SAnimationChunk* getChunkLocked(const SSegmentRequest& request);
    void destroyChunk(SAnimationChunk* chunk);
    void removeFromList(SAnimationChunk* chunk);
    void cacheBlock(SAnimationChunk* chunk);
    void evict();

    std::vector<SAnimationChunk*> chunks_;
    std::vector<SCacheEntry> cache_;
    int32_t maxCacheSize_ = 0;
    int32_t cachedBytes_ = 0;
    std::atomic<std::thread::id> owner_{};
    int32_t depth_ = 0;
    kqf::SpinLock spin_;
};
