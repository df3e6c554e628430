// The sound engine's allocation hooks. Every block the engine owns comes from
// SonmoAlloc and goes back through SonmoFree, labelled with the source file
// that asked for it, so that the framework's memory report can tell the
// engine's tables, decoders and buffers apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

namespace sonmo {

// No single block of the engine may exceed this: sizes come from files and
// the engine's own numbers are 32-bit, so anything larger is refused (null)
// before the framework, which never answers null, is asked.
constexpr uint64_t kMaxAllocation = 0x7FFFFFFFu;

// A block of at least `size` bytes, zero-filled, or null when the size is
// refused. `file`, `function` and `line` only label the block.
void* SonmoAlloc(uint64_t size, int32_t flags, const char* file, const char* function,
                 int32_t line);
// Releases a block of SonmoAlloc; null is ignored.
void SonmoFree(void* block);

// Constructs a T in a block of SonmoAlloc; null when the block is refused.
template <typename T, typename... Args>
T* SonmoNew(const char* file, const char* function, int32_t line, Args&&... args) {
    void* block = SonmoAlloc(sizeof(T), 0, file, function, line);
    return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}
// Destroys and frees an object of SonmoNew (or of a class constructed in place
// in a SonmoAlloc block); null is ignored.
template <typename T>
void SonmoDelete(T* object) {
    if (object != nullptr) {
        object->~T();
        SonmoFree(object);
    }
}

// The allocator of the engine's standard containers (tag "internal_new").
template <typename T>
struct InternalAllocator {
    using value_type = T;
    InternalAllocator() = default;
    template <typename U>
    InternalAllocator(const InternalAllocator<U>&) {}
    T* allocate(size_t count) {
        void* block = count <= kMaxAllocation / sizeof(T)
                          ? SonmoAlloc(count * sizeof(T), 0, "internal_new", "allocate", 0)
                          : nullptr;
        if (block == nullptr) {
            // Containers cannot report failure without exceptions; the sizes
            // that reach them are checked by their callers first.
            std::abort();
        }
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { SonmoFree(block); }
    template <typename U>
    bool operator==(const InternalAllocator<U>&) const {
        return true;
    }
};

}  // namespace sonmo

#define SONMO_ALLOC(size) ::sonmo::SonmoAlloc((size), 0, __FILE__, __func__, __LINE__)
#define SONMO_NEW(T, ...) \
    ::sonmo::SonmoNew<T>(__FILE__, __func__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
