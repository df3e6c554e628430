// The process-buffer heap: every thread's scratch allocator for short-lived
// engine blocks. A heap owns one arena run as a stack with boundary tags;
// what the arena can't hold becomes an overflow block from the memory front,
// and the demand it couldn't meet sizes the arena the next time it is idle.
//
// A heap belongs to one thread and takes no lock on its own blocks. A block
// released on another thread is recognised and handed back to the heap that
// owns it, which takes it back on its next operation.
#pragma once

#include <atomic>
#include <cstdint>

#include "vertix/logger.h"

namespace vertix::core {

class CProcessBufferHeap {
public:
    // Result codes of reserve and setMaxSize.
    enum EResult : int32_t { EPBR_DONE = 0, EPBR_IN_USE = 1, EPBR_NO_MEMORY = 2 };

    // Both 0 for the per-thread heaps: no arena until one is sized.
    explicit CProcessBufferHeap(uint32_t initialSize = 0, uint32_t maxSize = 0);
    ~CProcessBufferHeap();
    CProcessBufferHeap(const CProcessBufferHeap&) = delete;
    CProcessBufferHeap& operator=(const CProcessBufferHeap&) = delete;

    int32_t reserve(uint32_t bytes, bool force);
    int32_t setMaxSize(uint32_t bytes);
    // At least `bytes` bytes, 8-byte aligned; null only when overflow is not
    // allowed and the arena has no room.
    void* allocate(uint32_t bytes);
    void release(void* block);
    // Lists the blocks in use through `logger` at `level` and answers their
    // number; a null logger only counts them.
    uint32_t dumpBlocks(ILogger* logger, int32_t level);

    uint32_t getAvailable() const;
    uint8_t getOverflowAllowed() const { return overflowAllowed; }
    void setOverflowAllowed(uint8_t value) { overflowAllowed = value; }

    // For diagnostics and tests: bytes in use in the arena and its size.
    uint32_t getArenaUsed() const;
    uint32_t getArenaSize() const;
    uint32_t getPeak() const { return peak; }
    uint32_t getMaxSize() const { return maxWords * 8u; }
    bool hasOverflowBlocks() const;

    // Takes back the blocks that other threads released on this heap's behalf.
    // Every other operation does so first; callers rarely need it.
    void collectHandedBlocks();

    struct SOverflowLink {
        SOverflowLink* next;
        SOverflowLink* prev;
    };

private:
    friend struct SHeapRegistry;

    bool ownsArenaBlock(const void* block) const;
    void releaseArenaBlock(int64_t* payload);
    void releaseOverflowBlock(SOverflowLink* header);
    void releaseForeign(void* block);
    void freeArena();
    bool newArena(uint32_t words);
    void setArena(int64_t* allocation, uint32_t words);

    int64_t* begin = nullptr;
    int64_t* end = nullptr;
    int64_t* top = nullptr;
    uint32_t peak = 0;
    uint32_t maxWords = 0;
    uint8_t overflowAllowed = 1;
    // Identifies the owner of this heap's overflow blocks (0 = none).
    uint32_t heapId = 0;
    SOverflowLink overflow{nullptr, nullptr};
    // Blocks that other threads handed back and this heap has not taken yet;
    // lets the owner skip the registry's lock while it is 0.
    std::atomic<uint32_t> handedCount{0};
};

// The calling thread's heap, created on its first use.
CProcessBufferHeap* getProcessBufferHeap();
// The calling thread's heap when it has one, else null (never creates it).
CProcessBufferHeap* findProcessBufferHeap();

int32_t initProcessBufferHeap();
int32_t setProcessBufferHeapMaxSize(uint32_t bytes);
int32_t reserveProcessBufferHeap(uint32_t bytes);
int32_t freeProcessBufferHeap();
uint32_t getProcessBufferAvailable();
void* allocProcessBuffer(uint32_t bytes);
void releaseProcessBuffer(void* block);
uint8_t getProcessBufferHeapFlag();
void setProcessBufferHeapFlags(uint32_t value);
// A printf-formatted text in a new block of the calling thread's heap; the
// caller gives it back with releaseProcessBuffer. Null when formatting fails
// or the heap has no room and overflow is not allowed.
char* formatToProcessBuffer(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A scoped block of `T` elements from the calling thread's heap.
template <class T>
class SScopedProcessArray {
public:
    SScopedProcessArray() = default;
    explicit SScopedProcessArray(uint32_t count) { reset(count); }
    ~SScopedProcessArray() { reset(0); }
    SScopedProcessArray(const SScopedProcessArray&) = delete;
    SScopedProcessArray& operator=(const SScopedProcessArray&) = delete;

    // Gives the current block back, then takes one of `count` elements (none
    // for 0). Answers the new block, null when the heap refused it.
    T* reset(uint32_t count) {
        if (data) {
            releaseProcessBuffer(data);
            data = nullptr;
        }
        uint64_t bytes = uint64_t(count) * sizeof(T);
        if (count && bytes <= UINT32_MAX) {
            data = static_cast<T*>(allocProcessBuffer(static_cast<uint32_t>(bytes)));
        }
        return data;
    }
    T* get() const { return data; }
    T& operator[](uint32_t i) const { return data[i]; }

private:
    T* data = nullptr;
};

}  // namespace vertix::core
