#include "vertix/particles/particle_record_pool.h"

#include <cstdint>
#include <limits>
#include <new>

#include "kqf/memory.h"

namespace vertix::particles {

// The blocks are chained through their trailers: a trailer knows its slot
// count, and so where its block begins.
CParticleRecordPool::~CParticleRecordPool() {
    auto* trailer = static_cast<STrailer*>(lastBlock_);
    while (trailer != nullptr) {
        auto* previous = static_cast<STrailer*>(trailer->previous);
        kqf::MemFree(reinterpret_cast<uint8_t*>(trailer) - trailer->records * kSlotSize);
        trailer = previous;
    }
}

bool CParticleRecordPool::grow() {
    const size_t records = nextSize_;
    if (records > (std::numeric_limits<uint64_t>::max() - sizeof(STrailer)) / kSlotSize) {
        return false;
    }
    const uint64_t bytes = static_cast<uint64_t>(records) * kSlotSize + sizeof(STrailer);
    auto* block = static_cast<uint8_t*>(kqf::MemAlloc(bytes, 0));
    if (block == nullptr) {
        return false;
    }
    auto* trailer = new (block + records * kSlotSize) STrailer{lastBlock_, records};
    lastBlock_ = trailer;
    ++blockCount_;
    nextSize_ = records * 2;
    // Threaded in address order, so that a fresh block hands out its slots
    // front to back.
    for (size_t i = records; i-- > 0;) {
        free_ = new (block + i * kSlotSize) SFreeSlot{free_};
    }
    return true;
}

SParticle* CParticleRecordPool::construct() {
    if (free_ == nullptr && !grow()) {
        return nullptr;
    }
    SFreeSlot* slot = free_;
    free_ = slot->next;
    return new (static_cast<void*>(slot)) SParticle{};
}

void CParticleRecordPool::destroy(SParticle* record) {
    if (record == nullptr) {
        return;
    }
    record->~SParticle();
    free_ = new (static_cast<void*>(record)) SFreeSlot{free_};
}

}  // namespace vertix::particles
