// The store library's allocation front: every service, request, event and
// engine container takes its memory here, so that the framework can count the
// store's memory under one tag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "kqf/memory.h"

namespace iap {

// Blocks taken through the front since start-up, so that a check can tell
// that a pass of the engine allocated nothing.
inline std::atomic<uint64_t> g_allocationCount{0};
inline uint64_t AllocationCount() {
    return g_allocationCount.load(std::memory_order_relaxed);
}

inline void* Alloc(size_t size, size_t alignment = 8) {
    g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    return kqf::MemAllocLib(size, alignment, "IAP", nullptr, 0);
}
inline void Free(void* block) {
    kqf::MemFreeLib(block);
}

// A new object from the store allocator, or null when there is no memory.
template <typename T, typename... Args>
T* New(Args&&... args) {
    static_assert(alignof(T) <= 16, "the allocation front aligns to 16 at most");
    void* block = Alloc(sizeof(T), alignof(T) < 8 ? 8 : alignof(T));
    if (block == nullptr)
        return nullptr;
    return new (block) T(std::forward<Args>(args)...);
}

template <typename T>
void Delete(T* object) {
    if (object != nullptr) {
        object->~T();
        Free(object);
    }
}

// Standard containers and shared owners allocate through this adapter.
template <typename T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U>&) {}
    T* allocate(size_t count) {
        void* block = Alloc(count * sizeof(T), alignof(T) < 8 ? 8 : alignof(T));
        // No exceptions in this program: running out here is fatal, as it is
        // for any standard container.
        if (block == nullptr)
            std::abort();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { Free(block); }
    template <typename U>
    bool operator==(const Allocator<U>&) const {
        return true;
    }
};

}  // namespace iap
