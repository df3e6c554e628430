#include "kqf/page_allocator.h"

#include <sched.h>
#include <unistd.h>

#include <cstddef>
#include <limits>
#include <new>

#include "kqf/assert.h"
#include "kqf/memory.h"
#include "kqf/thread.h"

namespace kqf {

namespace {

// Marks a block that was too large for a page and came from the heap.
constexpr uintptr_t kHeapBlock = 1;

// A bucket is held for a few instructions, so a waiter first looks back to
// back, then yields its processor for a while, and sleeps only when the wait
// goes on: on Linux even a one-microsecond sleep lasts tens of microseconds,
// and with a fair lock every later ticket waits behind a sleeping one.
constexpr int kSpinsBeforeYield = 128;
constexpr int kYieldsBeforeSleep = kSpinsBeforeYield + 64;

void Pause(int attempt) {
    if (attempt < kSpinsBeforeYield) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    } else if (attempt < kYieldsBeforeSleep) {
        sched_yield();
    } else {
        usleep(1);
    }
}

// Threads that take and return pages at once touch different buckets and
// counters; each sits on a cache line of its own so that they don't bounce
// one line between processors.
constexpr size_t kCacheLine = 64;

// A bucket: a stack of pages whose head word holds the first page's address
// (user-space addresses fit in 48 bits) and a 16-bit tag that every change
// advances, so that a page taken and put back between a taker's look and its
// swap is noticed. Pages are never given back to the heap, so a stale look
// at a page's link reads valid memory. Without a lock no thread waits behind
// another that the scheduler has stopped.
constexpr uint64_t kAddressBits = 48;
constexpr uint64_t kAddressMask = (uint64_t{1} << kAddressBits) - 1;

struct alignas(kCacheLine) Bucket {
    std::atomic<uint64_t> head;

    static PageAllocator::Page* PageOf(uint64_t word) {
        return reinterpret_cast<PageAllocator::Page*>(static_cast<uintptr_t>(word & kAddressMask));
    }
    static uint64_t Next(uint64_t word, PageAllocator::Page* page) {
        return (((word >> kAddressBits) + 1) << kAddressBits) |
               (reinterpret_cast<uintptr_t>(page) & kAddressMask);
    }
    static std::atomic_ref<PageAllocator::Page*> LinkOf(PageAllocator::Page* page) {
        return std::atomic_ref<PageAllocator::Page*>(page->next);
    }

    void Push(PageAllocator::Page* page) {
        uint64_t word = head.load(std::memory_order_relaxed);
        do {
            LinkOf(page).store(PageOf(word), std::memory_order_relaxed);
        } while (!head.compare_exchange_weak(word, Next(word, page), std::memory_order_release,
                                             std::memory_order_relaxed));
    }
    // Null when the bucket is empty.
    PageAllocator::Page* Pop() {
        uint64_t word = head.load(std::memory_order_acquire);
        for (;;) {
            PageAllocator::Page* page = PageOf(word);
            if (page == nullptr) {
                return nullptr;
            }
            PageAllocator::Page* next = LinkOf(page).load(std::memory_order_relaxed);
            if (head.compare_exchange_weak(word, Next(word, next), std::memory_order_acquire,
                                           std::memory_order_acquire)) {
                LinkOf(page).store(nullptr, std::memory_order_relaxed);
                return page;
            }
        }
    }
};

// The return counter (high half) and the take counter (low half) share one
// word: the free pages are their difference, so one atomic step numbers a
// return and makes its page count, and one compare-and-swap both reserves a
// page and numbers the take. Threads that cycle pages touch one counter line
// instead of three. A take that reserves a page whose return has its number
// but has not linked the page yet waits for it at the bucket.
constexpr uint64_t kOneReturn = uint64_t{1} << 32;

uint32_t ReturnsOf(uint64_t counts) {
    return static_cast<uint32_t>(counts >> 32);
}
uint32_t TakesOf(uint64_t counts) {
    return static_cast<uint32_t>(counts);
}
int32_t FreeOf(uint64_t counts) {
    return static_cast<int32_t>(ReturnsOf(counts) - TakesOf(counts));
}

// Trivially destructible, so the pool and the pages it links stay valid until
// the very end of the process.
struct Pool {
    alignas(kCacheLine) std::atomic<uint64_t> counts;
    Bucket buckets[PageAllocator::kBucketCount];
};
constinit Pool gPool{};

// Every page ever made, in chunks chained from a global. The pool never gives
// a page back to the heap, and a bucket's head word hides its page's address
// behind the tag, so this keeps every page reachable for leak checkers.
struct PageRegistry {
    static constexpr size_t kChunkPages = 500;
    struct Chunk {
        Chunk* previous;
        size_t count;
        PageAllocator::Page* pages[kChunkPages];
    };
    std::atomic_flag lock = ATOMIC_FLAG_INIT;
    Chunk* last = nullptr;
};
constinit PageRegistry gRegistry{};

void RememberPage(PageAllocator::Page* page) {
    while (gRegistry.lock.test_and_set(std::memory_order_acquire)) {
        sched_yield();
    }
    PageRegistry::Chunk* chunk = gRegistry.last;
    if (chunk == nullptr || chunk->count == PageRegistry::kChunkPages) {
        auto* fresh = static_cast<PageRegistry::Chunk*>(MemAlloc(sizeof(PageRegistry::Chunk), 0));
        fresh->previous = chunk;
        fresh->count = 0;
        gRegistry.last = chunk = fresh;
    }
    chunk->pages[chunk->count++] = page;
    gRegistry.lock.clear(std::memory_order_release);
}

// A thread's claim on its current page is held as a large bias in the page's
// reference count rather than as one reference per block: the thread counts
// the blocks it carves and frees itself in `live`, with no atomic operation,
// and settles the difference in one step when it moves on. Blocks freed by
// other threads meanwhile take their reference off the bias, which is far
// above the most blocks a page can hold, so the count cannot reach zero
// while the claim stands.
constexpr int32_t kClaim = 1 << 20;
static_assert(kClaim >
              static_cast<int32_t>(PageAllocator::kUsableBytes / PageAllocator::kBlockHeaderSize));

// A thread's current page, the free span left in it and the blocks carved
// from it that this thread has not freed.
struct Record {
    PageAllocator::Page* page;
    char* cursor;
    char* end;
    int32_t live;
};

// The record of the calling thread, cached where the compiler reaches it in
// one instruction; the framework's slot below owns it and drops the claim
// when the thread ends.
thread_local Record* t_record __attribute__((tls_model("initial-exec"))) = nullptr;

void DropClaim(Record* record) {
    PageAllocator::Page* page = record->page;
    if (page != nullptr) {
        const int32_t settle = kClaim - record->live;
        if (page->references.fetch_sub(settle, std::memory_order_acq_rel) == settle) {
            PageAllocator::ReturnPage(page);
        }
    }
    record->page = nullptr;
    record->cursor = nullptr;
    record->end = nullptr;
    record->live = 0;
}

ThreadLocal& RecordSlot() {
    // Never destroyed: blocks may be freed by static destructors at exit.
    alignas(ThreadLocal) static unsigned char storage[sizeof(ThreadLocal)];
    static ThreadLocal* slot = new (storage) ThreadLocal(sizeof(Record), nullptr, [](void* value) {
        auto* record = static_cast<Record*>(value);
        DropClaim(record);
        if (t_record == record) {
            t_record = nullptr;
        }
    });
    return *slot;
}

Record* ThreadRecord() {
    Record* record = t_record;
    if (record == nullptr) {
        record = static_cast<Record*>(RecordSlot().Get(true));
        t_record = record;
    }
    return record;
}

// Starts `record` on a page of its own: the one it has when every block of
// it is free again (its space is reused from the start), else a page from
// the pool.
__attribute__((noinline)) void Refill(Record* record) {
    PageAllocator::Page* page = record->page;
    if (page != nullptr &&
        page->references.load(std::memory_order_acquire) == kClaim - record->live) {
        // Nothing of the page is in use: no other thread can touch it.
        page->references.store(kClaim, std::memory_order_relaxed);
    } else {
        DropClaim(record);
        page = PageAllocator::GetPage();
        page->references.fetch_add(kClaim, std::memory_order_relaxed);
        record->page = page;
    }
    record->live = 0;
    record->cursor = reinterpret_cast<char*>(page) + PageAllocator::kPageHeaderSize;
    record->end = record->cursor + page->usableBytes;
}

}  // namespace

void* PageAllocator::Allocate(uint64_t n) {
    if (n > kMaxPageRequest) {
        // Too large for any page: a heap block behind the same 8-byte header.
        const uint64_t total = n <= std::numeric_limits<uint64_t>::max() - kBlockHeaderSize
                                   ? n + kBlockHeaderSize
                                   : std::numeric_limits<uint64_t>::max();
        auto* header = static_cast<uintptr_t*>(MemAlloc(total, 0));
        *header = kHeapBlock;
        return header + 1;
    }
    Record* record = ThreadRecord();
    // Rounded to 8 so that every block stays 8-byte aligned whatever n is.
    const uint64_t size = (n + kBlockHeaderSize + 7) & ~uint64_t{7};
    if (record->page == nullptr || size > static_cast<uint64_t>(record->end - record->cursor)) {
        Refill(record);
    }
    char* block = record->cursor;
    *reinterpret_cast<Page**>(block) = record->page;
    ++record->live;
    record->cursor = block + size;
    return block + kBlockHeaderSize;
}

void PageAllocator::Free(void* p) {
    if (p == nullptr) {
        return;
    }
    auto* header = reinterpret_cast<uintptr_t*>(static_cast<char*>(p) - kBlockHeaderSize);
    const uintptr_t owner = *header;
    if (owner == kHeapBlock) {
        MemFree(header);
        return;
    }
    if (!KQF_ASSERT_MSG(owner != 0, "PageAllocator::Free of a block freed before")) {
        return;
    }
    *header = 0;
    Page* page = reinterpret_cast<Page*>(owner);
    Record* record = t_record;
    if (record != nullptr && record->page == page) {
        // A block of this thread's own current page: counted locally. When
        // it was the last block in use anywhere, the page is wholly free and
        // its space is used again from the start.
        if (--record->live == 0 && page->references.load(std::memory_order_acquire) == kClaim) {
            record->cursor = reinterpret_cast<char*>(page) + kPageHeaderSize;
        }
        return;
    }
    if (page->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ReturnPage(page);
    }
}

void PageAllocator::ReleaseThreadPage() {
    auto* record = static_cast<Record*>(RecordSlot().Get(false));
    if (record != nullptr) {
        DropClaim(record);
    }
}

void PageAllocator::ReturnPage(Page* page) {
    const uint64_t counts = gPool.counts.fetch_add(kOneReturn, std::memory_order_acq_rel);
    const uint32_t number = ReturnsOf(counts) + 1;
    gPool.buckets[number % kBucketCount].Push(page);
}

PageAllocator::Page* PageAllocator::GetPage() {
    uint64_t counts = gPool.counts.load(std::memory_order_acquire);
    uint64_t taken = 0;
    do {
        if (FreeOf(counts) <= 0) {
            void* memory = MemAlloc(kPageSize, 0);
            Page* page = new (memory) Page{nullptr, {0}, kUsableBytes};
            RememberPage(page);
            return page;
        }
        // Written out rather than added, so that the take counter wraps
        // without carrying into the return counter.
        taken = (counts & ~uint64_t{0xFFFFFFFFu}) | static_cast<uint32_t>(TakesOf(counts) + 1);
    } while (!gPool.counts.compare_exchange_weak(counts, taken, std::memory_order_acq_rel,
                                                 std::memory_order_acquire));
    const uint32_t number = TakesOf(taken);
    Bucket& bucket = gPool.buckets[number % kBucketCount];
    for (int attempt = 0;; ++attempt) {
        if (Page* page = bucket.Pop()) {
            return page;
        }
        // The return that fills this bucket has its number but has not linked
        // its page yet.
        Pause(attempt);
    }
}

int32_t PageAllocator::GetFreePageCount() {
    return FreeOf(gPool.counts.load(std::memory_order_acquire));
}

PageAllocator::Page* PageAllocator::GetCurrentPage() {
    auto* record = static_cast<Record*>(RecordSlot().Get(false));
    return record != nullptr ? record->page : nullptr;
}

}  // namespace kqf
