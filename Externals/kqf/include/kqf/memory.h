// The tagged memory front: every library allocates through these functions.
// Blocks are never null (exhaustion ends the process) and heap blocks are
// always zero-filled, so callers neither check nor clear.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kqf {

// Flag bits of an allocation request; other bits are accepted and ignored.
enum MemFlags : int32_t {
    kMemZero = 0x1,        // zero-fill (heap blocks are zero-filled in any case)
    kMemPoolFirst = 0x400  // try the memory-mapped pool first
};

// The pool the front places pool-first blocks in: the memory-mapped pool
// (kqf/mmap_alloc.h) unless a test installs another; null restores it.
struct MemPoolBackend {
    // A block of `size` bytes from the pool (created on first use), or null
    // when the pool refuses.
    void* (*alloc)(uint64_t size);
    // Takes back a block that lies inside the pool; false for any other block.
    bool (*free)(void* block);
};
void SetMemPoolBackend(const MemPoolBackend* backend);
// The memory-mapped pool's entry points.
const MemPoolBackend& DefaultMemPoolBackend();

// Whether the pool object exists and has not yet been destroyed at exit.
bool MemPoolAlive();
void SetMemPoolAlive(bool alive);

void* MemAllocTagged(uint64_t size, int32_t flags, int32_t unused, const char* tag, int32_t line);
void MemFree(void* block);
void* MemAlloc(uint64_t size, int32_t flags);

void* KqfAlloc(uint64_t size, int32_t flags);
void KqfFree(void* block);

void* zlib_malloc(void* opaque, unsigned items, unsigned size);
void zlib_free(void* opaque, void* block);

void SetBulletUseMMapPool(bool use);
void* BulletAllocDefault(size_t size);
void BulletFreeDefault(void* block);

void* MemAllocLib(size_t size, size_t alignment, const char* tag, const char* file, int line);
void MemFreeLib(void* block);
void* MemRealloc(void* block, size_t size);

void* MemAllocArray(size_t size);
void MemFreeArray(void* block);

void* CustomSunOcclusionManagerAlloc(size_t size);
void CustomSunOcclusionManagerFree(void* block);

void* NewArrayPassThrough(size_t size);

}  // namespace kqf
