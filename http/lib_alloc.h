// Every object and buffer of the library comes from the framework's library
// allocation front with alignment 8.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

#include "kqf/memory.h"

namespace kqwebtools {

inline void* LibAlloc(size_t size) {
    return kqf::MemAllocLib(size, 8, "", nullptr, 0);
}
inline void* LibRealloc(void* block, size_t size) {
    return kqf::MemRealloc(block, size);
}
inline void LibFree(void* block) {
    kqf::MemFreeLib(block);
}

template <typename T, typename... Args>
T* LibNew(Args&&... args) {
    static_assert(alignof(T) <= 16, "the allocation front aligns to 16 at most");
    void* block = LibAlloc(sizeof(T));
    if (block == nullptr) {
        return nullptr;
    }
    return new (block) T(std::forward<Args>(args)...);
}

template <typename T>
void LibDelete(T* object) {
    if (object != nullptr) {
        object->~T();
        LibFree(object);
    }
}

// A copy of a zero-terminated text from the allocation front, or null.
char* LibStrdup(const char* text);

}  // namespace kqwebtools
