#include "vertix/core/heap.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "kqf/assert.h"
#include "kqf/lock.h"
#include "kqf/memory.h"
#include "kqf/thread.h"

namespace vertix::core {

namespace {

// A hint bit for the memory front; it does not change where blocks come from.
constexpr int32_t kHeapMemFlags = 0x2000;

// Header of an overflow block: the list links, the cumulative demand (what the
// arena would have needed), the owning heap and the requested size.
struct SOverflowHeader : CProcessBufferHeap::SOverflowLink {
    uint32_t demand;
    uint32_t ownerId;
    uint64_t size;
};
static_assert(sizeof(SOverflowHeader) == 32, "overflow header is four words");

SOverflowHeader* headerOf(void* payload) {
    return static_cast<SOverflowHeader*>(payload) - 1;
}

uint64_t wordsFor(uint64_t bytes) {
    return (bytes + 7) / 8;
}

// Grows a block of `T` from the memory front to hold one more element.
template <class T>
void appendTo(T*& items, uint32_t& count, uint32_t& capacity, const T& item) {
    if (count == capacity) {
        uint32_t grown = capacity ? capacity * 2 : 8;
        T* bigger = static_cast<T*>(kqf::MemAlloc(uint64_t(grown) * sizeof(T), kHeapMemFlags));
        if (items) {
            std::memcpy(static_cast<void*>(bigger), items, count * sizeof(T));
            kqf::MemFree(items);
        }
        items = bigger;
        capacity = grown;
    }
    items[count++] = item;
}

}  // namespace

// Every live heap with its arena bounds, and the blocks that other threads have
// released on its behalf. Only the cross-thread path and arena changes take the
// lock; a thread's work on its own arena never does.
struct SHeapRegistry {
    struct SEntry {
        CProcessBufferHeap* heap;
        void** handed;
        uint32_t handedCount;
        uint32_t handedCapacity;
    };

    kqf::Mutex lock;
    SEntry* entries = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint32_t nextId = 1;

    static SHeapRegistry& get() {
        // Never destroyed: heaps of threads that outlive static destruction
        // still unregister themselves safely.
        alignas(SHeapRegistry) static unsigned char storage[sizeof(SHeapRegistry)];
        static SHeapRegistry* registry = new (storage) SHeapRegistry;
        return *registry;
    }

    SEntry* find(const CProcessBufferHeap* heap) {
        for (uint32_t i = 0; i < count; ++i) {
            if (entries[i].heap == heap) {
                return &entries[i];
            }
        }
        return nullptr;
    }

    SEntry* findById(uint32_t id) {
        for (uint32_t i = 0; i < count; ++i) {
            if (entries[i].heap->heapId == id) {
                return &entries[i];
            }
        }
        return nullptr;
    }

    SEntry* findArenaOwner(const void* block) {
        uintptr_t p = reinterpret_cast<uintptr_t>(block);
        for (uint32_t i = 0; i < count; ++i) {
            const CProcessBufferHeap* heap = entries[i].heap;
            if (heap->begin && p >= reinterpret_cast<uintptr_t>(heap->begin) &&
                p < reinterpret_cast<uintptr_t>(heap->end)) {
                return &entries[i];
            }
        }
        return nullptr;
    }

    void hand(SEntry* entry, void* block) {
        appendTo(entry->handed, entry->handedCount, entry->handedCapacity, block);
        entry->heap->handedCount.fetch_add(1, std::memory_order_release);
    }

    // Takes the entry's handed blocks out (caller holds the lock).
    void takeHanded(SEntry* entry, void**& blocks, uint32_t& n) {
        blocks = entry->handed;
        n = entry->handedCount;
        entry->heap->handedCount.store(0, std::memory_order_relaxed);
        entry->handed = nullptr;
        entry->handedCount = 0;
        entry->handedCapacity = 0;
    }
};

CProcessBufferHeap::CProcessBufferHeap(uint32_t initialSize, uint32_t maxSize) {
    SHeapRegistry& registry = SHeapRegistry::get();
    registry.lock.Lock();
    heapId = registry.nextId++;
    if (registry.nextId == 0) {
        registry.nextId = 1;  // 0 marks an overflow block whose heap is gone
    }
    appendTo(registry.entries, registry.count, registry.capacity,
             SHeapRegistry::SEntry{this, nullptr, 0, 0});
    registry.lock.Unlock();
    if (maxSize) {
        setMaxSize(maxSize);
    }
    if (initialSize) {
        reserve(initialSize, false);
    }
}

CProcessBufferHeap::~CProcessBufferHeap() {
    collectHandedBlocks();
    if (begin && top > begin) {
        vertix::log("Destroying process buffer heap with allocated blocks:", ELL_ERROR);
        dumpBlocks(getLogger(), ELL_ERROR);
    }

    SHeapRegistry& registry = SHeapRegistry::get();
    registry.lock.Lock();
    SHeapRegistry::SEntry* entry = registry.find(this);
    void** late = nullptr;
    uint32_t lateCount = 0;
    if (entry) {
        registry.takeHanded(entry, late, lateCount);
    }
    // Blocks handed back between the collection above and now: arena blocks
    // vanish with the arena, overflow blocks are freed below.
    uint32_t lateOverflow = 0;
    for (uint32_t i = 0; i < lateCount; ++i) {
        if (!ownsArenaBlock(late[i])) {
            SOverflowHeader* header = headerOf(late[i]);
            header->next->prev = header->prev;
            header->prev->next = header->next;
            late[lateOverflow++] = late[i];
        }
    }
    // Overflow blocks still in use stay with their holders; without an owner,
    // their later release frees them without touching any list.
    if (hasOverflowBlocks()) {
        SOverflowLink* link = overflow.next;
        while (link != &overflow) {
            SOverflowLink* next = link->next;
            SOverflowHeader* header = static_cast<SOverflowHeader*>(link);
            header->ownerId = 0;
            header->next = nullptr;
            header->prev = nullptr;
            link = next;
        }
    }
    overflow.next = overflow.prev = nullptr;
    int64_t* allocation = begin ? begin - 1 : nullptr;
    begin = end = top = nullptr;
    if (entry) {
        *entry = registry.entries[--registry.count];
    }
    if (registry.count == 0) {
        kqf::MemFree(registry.entries);
        registry.entries = nullptr;
        registry.capacity = 0;
    }
    registry.lock.Unlock();

    for (uint32_t i = 0; i < lateOverflow; ++i) {
        kqf::MemFree(headerOf(late[i]));
    }
    kqf::MemFree(late);
    kqf::MemFree(allocation);
}

bool CProcessBufferHeap::hasOverflowBlocks() const {
    return overflow.next != nullptr && overflow.next != &overflow;
}

bool CProcessBufferHeap::ownsArenaBlock(const void* block) const {
    uintptr_t p = reinterpret_cast<uintptr_t>(block);
    return begin && p >= reinterpret_cast<uintptr_t>(begin) && p < reinterpret_cast<uintptr_t>(end);
}

uint32_t CProcessBufferHeap::getArenaUsed() const {
    return begin ? static_cast<uint32_t>((top - begin) * 8) : 0;
}

uint32_t CProcessBufferHeap::getArenaSize() const {
    return begin ? static_cast<uint32_t>((end - begin) * 8) : 0;
}

void CProcessBufferHeap::setArena(int64_t* allocation, uint32_t words) {
    // Other threads read the bounds (under the lock) to recognise our blocks.
    SHeapRegistry& registry = SHeapRegistry::get();
    registry.lock.Lock();
    if (allocation) {
        allocation[0] = 0;  // reads as the footer of a block in use: stops merges
        begin = allocation + 1;
        end = begin + words;
    } else {
        begin = end = nullptr;
    }
    top = begin;
    registry.lock.Unlock();
}

void CProcessBufferHeap::freeArena() {
    if (!begin) {
        return;
    }
    int64_t* allocation = begin - 1;
    setArena(nullptr, 0);
    kqf::MemFree(allocation);
}

bool CProcessBufferHeap::newArena(uint32_t words) {
    void* allocation = kqf::MemAlloc((uint64_t(words) + 1) * 8, kHeapMemFlags);
    if (!allocation) {
        return false;
    }
    setArena(static_cast<int64_t*>(allocation), words);
    return true;
}

void CProcessBufferHeap::collectHandedBlocks() {
    if (handedCount.load(std::memory_order_acquire) == 0) {
        return;
    }
    SHeapRegistry& registry = SHeapRegistry::get();
    registry.lock.Lock();
    SHeapRegistry::SEntry* entry = registry.find(this);
    void** blocks = nullptr;
    uint32_t n = 0;
    if (entry) {
        registry.takeHanded(entry, blocks, n);
    }
    registry.lock.Unlock();
    for (uint32_t i = 0; i < n; ++i) {
        if (ownsArenaBlock(blocks[i])) {
            releaseArenaBlock(static_cast<int64_t*>(blocks[i]));
        } else {
            releaseOverflowBlock(headerOf(blocks[i]));
        }
    }
    kqf::MemFree(blocks);
}

void* CProcessBufferHeap::allocate(uint32_t bytes) {
    collectHandedBlocks();

    // Re-size the arena when there is none, or when it is idle and smaller
    // than the demand that overflowed since it was last sized.
    uint64_t arenaWords = begin ? uint64_t(end - begin) : 0;
    if (!begin || (top == begin && !hasOverflowBlocks() && arenaWords * 8 < peak)) {
        uint64_t words = std::min<uint64_t>(wordsFor(peak), maxWords);
        peak = 0;
        if (!begin || arenaWords != words) {
            freeArena();
            if (words > 0) {
                newArena(static_cast<uint32_t>(words));
            }
        }
    }

    uint64_t k = wordsFor(bytes) + 2;
    if (!hasOverflowBlocks() && begin && uint64_t(end - top) >= k) {
        int64_t* header = top;
        header[0] = static_cast<int64_t>(k);
        header[k - 1] = static_cast<int64_t>(k);
        top += k;
        return header + 1;
    }
    if (!overflowAllowed) {
        return nullptr;
    }

    uint64_t base = hasOverflowBlocks() ? static_cast<SOverflowHeader*>(overflow.prev)->demand
                                        : uint64_t(getArenaUsed());
    uint64_t demand = std::min<uint64_t>(base + k * 8, UINT32_MAX);
    auto* header =
        static_cast<SOverflowHeader*>(kqf::MemAlloc(uint64_t(bytes) + 32, kHeapMemFlags));
    if (!overflow.next) {
        overflow.next = overflow.prev = &overflow;
    }
    header->demand = static_cast<uint32_t>(demand);
    header->ownerId = heapId;
    header->size = bytes;
    header->next = &overflow;
    header->prev = overflow.prev;
    overflow.prev->next = header;
    overflow.prev = header;
    peak = std::max(peak, static_cast<uint32_t>(demand));
    return header + 1;
}

void CProcessBufferHeap::release(void* block) {
    if (!KQF_ASSERT(block != nullptr)) {
        return;
    }
    collectHandedBlocks();
    if (ownsArenaBlock(block)) {
        releaseArenaBlock(static_cast<int64_t*>(block));
    } else {
        releaseForeign(block);
    }
}

void CProcessBufferHeap::releaseArenaBlock(int64_t* payload) {
    int64_t* header = payload - 1;
    int64_t k = header[0];
    // A block released twice, or a pointer into the middle of a block, would
    // corrupt the tags: refuse it.
    if (!KQF_ASSERT(k >= 2 && k <= top - header && header[k - 1] == k)) {
        return;
    }
    header[0] = -k;
    header[k - 1] = -k;
    if (header + k == top) {
        // Free blocks at the top go back at once; free blocks are never
        // adjacent, so at most one more step is needed.
        top = header;
        if (top[-1] < 0) {
            top += top[-1];
        }
        return;
    }
    int64_t* start = header;
    int64_t length = k;
    if (start[-1] < 0) {
        start += start[-1];
        length -= header[-1];
    }
    if (start[length] < 0) {
        length -= start[length];
    }
    start[0] = -length;
    start[length - 1] = -length;
}

void CProcessBufferHeap::releaseOverflowBlock(SOverflowLink* link) {
    if (link->next) {
        link->prev->next = link->next;
        link->next->prev = link->prev;
    }
    link->next = link->prev = nullptr;
    kqf::MemFree(link);
}

void CProcessBufferHeap::releaseForeign(void* block) {
    // Not in our arena: either our overflow block, or a block of another
    // thread's heap. Releasing another heap's block here would corrupt both
    // heaps, so it goes back to its owner, which takes it on its next call.
    SHeapRegistry& registry = SHeapRegistry::get();
    registry.lock.Lock();
    if (SHeapRegistry::SEntry* owner = registry.findArenaOwner(block)) {
        registry.hand(owner, block);
        registry.lock.Unlock();
        logf(ELL_WARNING, "process buffer 0x%p released on a thread that does not own it", block);
        return;
    }
    SOverflowHeader* header = headerOf(block);
    uint32_t ownerId = header->ownerId;
    if (ownerId != 0 && ownerId != heapId) {
        if (SHeapRegistry::SEntry* owner = registry.findById(ownerId)) {
            registry.hand(owner, block);
            registry.lock.Unlock();
            logf(ELL_WARNING, "process buffer 0x%p released on a thread that does not own it",
                 block);
            return;
        }
    }
    registry.lock.Unlock();
    releaseOverflowBlock(header);
}

int32_t CProcessBufferHeap::reserve(uint32_t bytes, bool force) {
    collectHandedBlocks();
    peak = 0;
    uint64_t words = std::min<uint64_t>(wordsFor(bytes), maxWords);
    if (begin) {
        if (uint64_t(end - begin) == words) {
            return EPBR_DONE;
        }
        if (top > begin && !force) {
            return EPBR_IN_USE;
        }
        freeArena();
    }
    if (words == 0) {
        return EPBR_DONE;
    }
    return newArena(static_cast<uint32_t>(words)) ? EPBR_DONE : EPBR_NO_MEMORY;
}

int32_t CProcessBufferHeap::setMaxSize(uint32_t bytes) {
    collectHandedBlocks();
    uint32_t words = static_cast<uint32_t>(wordsFor(bytes));
    if (!begin || uint64_t(end - begin) <= words) {
        maxWords = words;
        return EPBR_DONE;
    }
    if (top > begin || hasOverflowBlocks()) {
        return EPBR_IN_USE;
    }
    uint32_t previous = maxWords;
    maxWords = words;
    peak = 0;
    freeArena();
    if (words == 0) {
        return EPBR_DONE;
    }
    if (!newArena(words)) {
        maxWords = previous;
        return EPBR_NO_MEMORY;
    }
    return EPBR_DONE;
}

uint32_t CProcessBufferHeap::getAvailable() const {
    if (!begin) {
        return 0;
    }
    uint64_t freeBytes = uint64_t(end - top) * 8;
    if (freeBytes < 16) {
        return 0;
    }
    return static_cast<uint32_t>((freeBytes - 16) & ~uint64_t(7));
}

uint32_t CProcessBufferHeap::dumpBlocks(ILogger* logger, int32_t level) {
    uint32_t listed = 0;
    for (int64_t* word = begin; word && word < top;) {
        int64_t tag = *word;
        if (tag == 0) {
            break;  // a damaged arena must not loop forever
        }
        if (tag > 0) {
            logv(logger, level, "0x%p: %8u", static_cast<void*>(word + 1),
                 static_cast<unsigned>(tag * 8 - 16));
            ++listed;
        }
        word += tag > 0 ? tag : -tag;
    }
    if (hasOverflowBlocks()) {
        for (SOverflowLink* link = overflow.next; link != &overflow; link = link->next) {
            SOverflowHeader* header = static_cast<SOverflowHeader*>(link);
            logv(logger, level, "0x%p: %8d", static_cast<void*>(header + 1),
                 static_cast<int>(header->size));
            ++listed;
        }
    }
    return listed;
}

// The calling thread's heap lives in a thread-local slot: built on the
// thread's first request, destroyed (with its report) when the thread ends.
namespace {

void constructHeap(void* storage) {
    new (storage) CProcessBufferHeap(0, 0);
}
void destroyHeap(void* storage) {
    static_cast<CProcessBufferHeap*>(storage)->~CProcessBufferHeap();
}

constexpr uint32_t kHeapSlotSize = 64;
static_assert(sizeof(CProcessBufferHeap) <= kHeapSlotSize, "the heap fits its thread-local slot");

kqf::ThreadLocal& heapSlot() {
    static kqf::ThreadLocal slot(kHeapSlotSize, constructHeap, destroyHeap);
    return slot;
}

// Registered at start-up, before any engine code runs.
[[maybe_unused]] kqf::ThreadLocal& gHeapSlotAtStartup = heapSlot();

}  // namespace

CProcessBufferHeap* getProcessBufferHeap() {
    return static_cast<CProcessBufferHeap*>(heapSlot().Get(true));
}

CProcessBufferHeap* findProcessBufferHeap() {
    return static_cast<CProcessBufferHeap*>(heapSlot().Get(false));
}

int32_t initProcessBufferHeap() {
    setProcessBufferHeapMaxSize(4194304);
    return reserveProcessBufferHeap(65536);
}

int32_t setProcessBufferHeapMaxSize(uint32_t bytes) {
    return getProcessBufferHeap()->setMaxSize(bytes);
}

int32_t reserveProcessBufferHeap(uint32_t bytes) {
    return getProcessBufferHeap()->reserve(bytes, false);
}

int32_t freeProcessBufferHeap() {
    CProcessBufferHeap* heap = getProcessBufferHeap();
    int32_t result = heap->reserve(0, false);
    if (result == CProcessBufferHeap::EPBR_IN_USE) {
        vertix::log("Freeing process buffer heap would fail due to the following allocated blocks:",
                    ELL_ERROR);
        heap->dumpBlocks(getLogger(), ELL_ERROR);
        vertix::log("Freeing anyways (at Vertix exit)", ELL_ERROR);
        heap->reserve(0, true);
    }
    return result;
}

uint32_t getProcessBufferAvailable() {
    CProcessBufferHeap* heap = getProcessBufferHeap();
    heap->collectHandedBlocks();
    return heap->getAvailable();
}

void* allocProcessBuffer(uint32_t bytes) {
    return getProcessBufferHeap()->allocate(bytes);
}

void releaseProcessBuffer(void* block) {
    getProcessBufferHeap()->release(block);
}

uint8_t getProcessBufferHeapFlag() {
    return getProcessBufferHeap()->getOverflowAllowed();
}

void setProcessBufferHeapFlags(uint32_t value) {
    getProcessBufferHeap()->setOverflowAllowed(static_cast<uint8_t>(value & 0xFF));
}

char* formatToProcessBuffer(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    char* text = nullptr;
    if (length >= 0) {
        text = static_cast<char*>(allocProcessBuffer(static_cast<uint32_t>(length) + 1));
        if (text) {
            std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
        }
    }
    va_end(args);
    return text;
}

}  // namespace vertix::core
