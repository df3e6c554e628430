/*
 * Routes allocations between a replaceable pool backend and the system heap. Most of the
 * allocating wrappers end in MemAllocTagged and differ in the flags and tag they pass, while the
 * matching releases go through MemFree, which finds out where a block belongs. MemRealloc and
 * NewArrayPassThrough bypass the pool. The backend pointer, the pool's alive switch and the bullet
 * switch are shared atomics.
 */
#include "kqf/memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kqf {
namespace {

// Pool use is fixed at build time; the pool itself is optional.
constexpr bool kPoolUse = true;

// Null stands for the default backend, so passing null to SetMemPoolBackend restores it.
std::atomic<const MemPoolBackend*> g_backend{nullptr};
std::atomic<bool> g_poolAlive{false};
std::atomic<bool> g_bulletUsesPool{false};

[[noreturn]] void OutOfMemory(uint64_t size) {
    std::fprintf(stderr, "[kqf] out of memory allocating %llu bytes\n",
                 static_cast<unsigned long long>(size));
    std::abort();
}

const MemPoolBackend& Backend() {
    // The acquire load pairs with the release store in SetMemPoolBackend, so a thread that sees
    // the new pointer also sees the function pointers written before it was published.
    const MemPoolBackend* backend = g_backend.load(std::memory_order_acquire);
    return backend != nullptr ? *backend : DefaultMemPoolBackend();
}

void* PoolAlloc(uint64_t size) {
    return Backend().alloc(size);
}

}  // namespace

void SetMemPoolBackend(const MemPoolBackend* backend) {
    g_backend.store(backend, std::memory_order_release);
}

bool MemPoolAlive() {
    return g_poolAlive.load(std::memory_order_acquire);
}
void SetMemPoolAlive(bool alive) {
    g_poolAlive.store(alive, std::memory_order_release);
}

void* MemAllocTagged(uint64_t size, int32_t flags, int32_t, const char*, int32_t) {
    // A zero-byte request still answers a distinct, freeable block.
    const size_t bytes = size == 0 ? 1 : static_cast<size_t>(size);
    // Where size_t is narrower than 64 bits the cast can drop high bits; stopping here avoids
    // returning a block shorter than requested.
    if (bytes != size && size != 0) {
        OutOfMemory(size);
    }
    // Runs at most twice. With kMemPoolFirst the order is pool, heap, abort; without it the order
    // is heap, pool, heap, abort. Callers therefore never receive null.
    for (;;) {
        if ((flags & kMemPoolFirst) && kPoolUse) {
            if (void* block = PoolAlloc(size)) {
                // A pool block may still hold earlier contents, so it is cleared only on request,
                // unlike the calloc path.
                if (flags & kMemZero) {
                    std::memset(block, 0, bytes);
                }
                return block;
            }
        }
        // calloc is malloc plus the zero-fill the callers rely on.
        if (void* block = std::calloc(1, bytes)) {
            return block;
        }
        if (flags & kMemPoolFirst) {
            OutOfMemory(size);
        }
        // A heap failure is retried once through the pool.
        flags |= kMemPoolFirst;
    }
}

void MemFree(void* block) {
    if (block == nullptr) {
        return;
    }
    // A block carries no mark of its origin, so the pool is asked first, and a false answer sends
    // the block to the heap. While the pool is not alive the backend is not consulted.
    if (kPoolUse && MemPoolAlive()) {
        if (Backend().free(block)) {
            return;
        }
    }
    std::free(block);
}

void* MemAlloc(uint64_t size, int32_t flags) {
    return MemAllocTagged(size, flags, 0, "No Name", 0);
}

void* KqfAlloc(uint64_t size, int32_t flags) {
    // Only kMemZero is let through, so a caller cannot ask for the pool first here.
    return MemAllocTagged(size, flags & kMemZero, 0, "KqfAlloc", 0);
}
void KqfFree(void* block) {
    MemFree(block);
}

void* zlib_malloc(void*, unsigned items, unsigned size) {
    // zlib's own interface computes the product in 32 bits.
    return MemAllocTagged(static_cast<uint32_t>(items * size), 0, 0, "zlib_malloc", 0);
}
void zlib_free(void*, void* block) {
    MemFree(block);
}

void SetBulletUseMMapPool(bool use) {
    g_bulletUsesPool = use;
}
void* BulletAllocDefault(size_t size) {
    // The switch is read on each call, so changing it affects later allocations only. Blocks from
    // either route can still be released, as MemFree sorts them out.
    return MemAllocTagged(size, g_bulletUsesPool ? kMemPoolFirst : 0, 0, "BulletAllocDefault", 0);
}
void BulletFreeDefault(void* block) {
    MemFree(block);
}

void* MemAllocLib(size_t size, size_t, const char* tag, const char*, int line) {
    return MemAllocTagged(size, 0, 0, tag, line);
}
void MemFreeLib(void* block) {
    MemFree(block);
}
void* MemRealloc(void* block, size_t size) {
    return std::realloc(block, size);
}

void* MemAllocArray(size_t size) {
    return MemAllocTagged(size, kMemPoolFirst, 0, "operator new[]", 0);
}
void MemFreeArray(void* block) {
    MemFree(block);
}

void* CustomSunOcclusionManagerAlloc(size_t size) {
    return MemAllocTagged(size, kMemPoolFirst, 0, "CustomSunOcclusionManagerAlloc", 0);
}
void CustomSunOcclusionManagerFree(void* block) {
    MemFree(block);
}

void* NewArrayPassThrough(size_t size) {
    return ::operator new[](size);
}

}  // namespace kqf
