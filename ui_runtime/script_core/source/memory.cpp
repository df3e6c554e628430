#include "ui/script/memory.h"

#include <cstring>
#include <limits>

#include "kqf/memory.h"

namespace swf {

void* SwfAlloc(size_t size) {
    return kqf::MemAllocTagged(size, kqf::kMemZero, 0, "SwfAlloc", __LINE__);
}

void SwfFree(void* block) {
    kqf::MemFree(block);
}

void* swfMalloc(size_t size) {
    return SwfAlloc(size);
}

void swfFree(void* block, size_t) {
    SwfFree(block);
}

void* swfRealloc(void* block, size_t newSize, size_t oldSize) {
    void* fresh = SwfAlloc(newSize);
    if (block != nullptr) {
        std::memcpy(fresh, block, newSize < oldSize ? newSize : oldSize);
        SwfFree(block);
    }
    return fresh;
}

void* swfNew(size_t size) {
    return SwfAlloc(size);
}

void* swfAllocSmall(size_t size) {
    return SwfAlloc(size);
}

double swfNaN() {
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace swf
