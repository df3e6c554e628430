// A small allocator laid over one fixed block of memory (one region of the
// memory-mapped pool): boundary tags, segregated free lists, immediate
// coalescing. It takes no lock; its owner serialises every call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kqf::mem {

class Mspace {
public:
    // Lays a fresh allocator over [base, base + capacity). Whatever the memory
    // held before is ignored. Answers null when the capacity is too small.
    static Mspace* CreateWithBase(void* base, size_t capacity);

    // A 16-byte aligned block, or null when no free block is large enough.
    void* Malloc(size_t size);
    // The block must come from this space's Malloc.
    void Free(void* block);

    bool Contains(const void* p) const { return p >= begin_ && p < end_; }
    // Bytes in free blocks (headers excluded): for tests and figures.
    size_t FreeBytes() const;

private:
    static constexpr int kBins = 64;
    struct Chunk;

    static int BinOf(size_t size);
    void Link(Chunk* chunk);
    void Unlink(Chunk* chunk);

    Chunk* bins_[kBins];
    uint8_t* begin_;
    uint8_t* end_;
};

}  // namespace kqf::mem
