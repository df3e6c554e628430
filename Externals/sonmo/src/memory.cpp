#include "sonmo_memory.h"

#include "kqf/memory.h"

namespace sonmo {

void* SonmoAlloc(uint64_t size, int32_t flags, const char* file, const char* /*function*/,
                 int32_t line) {
    if (size > kMaxAllocation) {
        return nullptr;
    }
    // The framework's front zero-fills heap blocks and never answers null.
    return kqf::MemAllocTagged(size == 0 ? 1 : size, flags | kqf::kMemZero, 0, file, line);
}

void SonmoFree(void* block) {
    if (block != nullptr) {
        kqf::MemFree(block);
    }
}

}  // namespace sonmo
