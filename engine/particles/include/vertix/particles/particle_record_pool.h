// The slots every particle record lives in: fixed-size slots carved from
// blocks that grow, each block one allocation given back only when the pool
// goes. Freed slots go to the front of an unordered free list, so a death
// costs the same however many records are live; the manager owns the one
// pool and guards it with its lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "vertix/particles/particle_record.h"

namespace vertix::particles {

class CParticleRecordPool {
public:
    explicit CParticleRecordPool(size_t firstBlock = 32) : nextSize_(firstBlock) {}
    ~CParticleRecordPool();
    CParticleRecordPool(const CParticleRecordPool&) = delete;
    CParticleRecordPool& operator=(const CParticleRecordPool&) = delete;

    // A record holding the defaults, or null when no block could be had.
    SParticle* construct();
    // Gives a record of this pool back; null is ignored.
    void destroy(SParticle* record);

    // The size of the next block; it doubles after every block allocated.
    void setNextSize(size_t records) { nextSize_ = records > 0 ? records : 1; }
    size_t getNextSize() const { return nextSize_; }
    size_t getBlockCount() const { return blockCount_; }

    // Slots are the record's size rounded up to 8 bytes, so that the block
    // trailer and every record stay aligned.
    static constexpr size_t kSlotSize = (sizeof(SParticle) + 7) & ~size_t{7};

private:
    static_assert(std::is_trivially_destructible_v<SParticle>,
                  "records left in the pool at its end are not destroyed one by one");
    static_assert(alignof(SParticle) <= 8);

    struct SFreeSlot {
        SFreeSlot* next;
    };
    // Behind a block's slots: the block before it and the slot count.
    struct STrailer {
        void* previous;
        size_t records;
    };
    bool grow();

    SFreeSlot* free_ = nullptr;
    void* lastBlock_ = nullptr;
    size_t nextSize_;
    size_t blockCount_ = 0;
};

}  // namespace vertix::particles
