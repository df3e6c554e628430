// The memory-mapped pool: the second source of memory behind the tagged
// memory front. Up to six 64 MB regions, each a file in the temporary folder
// mapped into memory, keep large world data out of the process heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kqf/lock.h"

namespace kqf {

namespace mem {
class Mspace;
}

class MMapAlloc {
public:
    static constexpr uint64_t kRegionSize = 0x4000000;
    static constexpr uint64_t kSpaceCapacity = 0x3fffc00;
    static constexpr int kMaxRegions = 6;
    static constexpr int32_t kMinFreeDiskMB = 100;

    MMapAlloc();
    ~MMapAlloc();
    MMapAlloc(const MMapAlloc&) = delete;
    MMapAlloc& operator=(const MMapAlloc&) = delete;

    // The process-wide pool, created on first use by the memory front and
    // kept until the process ends.
    static MMapAlloc* GetInstance();

    // A block from the first region with room, adding a region when all are
    // full; null for requests of 64 MB or more, or when no region can be added.
    void* Alloc(uint64_t size);
    // True when the block lay in a region and was returned to it.
    bool Free(void* block);

    // A usage counter the game raises and lowers; the pool does not consult it.
    void Lock();
    void Unlock();
    int32_t GetLockCount() const { return lockCount_; }

    int32_t GetMappedMegabytes() const { return mappedMegabytes_; }
    int32_t GetRegionCount() const { return regionCount_; }

    // Where the free disk space comes from (megabytes). The game installs its
    // own; the default measures the file system of the temporary folder.
    using FreeDiskSpaceFn = int32_t (*)();
    static void SetFreeDiskSpaceSource(FreeDiskSpaceFn source);

private:
    mem::Mspace* AddRegion();

    int32_t fileIndex_ = 0;
    Mutex mutex_;
    int32_t mappedMegabytes_ = 0;
    // Tables sized once and never moved, so Free can read them without the lock.
    int32_t* descriptors_ = nullptr;
    uint8_t** bases_ = nullptr;
    mem::Mspace** spaces_ = nullptr;
    std::atomic<int32_t> regionCount_{0};
    std::atomic<int32_t> lockCount_{0};
};

// Free disk space in megabytes as the game reports it.
int32_t GetFreeDiskSpaceMB();

}  // namespace kqf
