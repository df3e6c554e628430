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

// Each bucket sits on a cache line of its own so that threads working their
// own buckets don't bounce one line between processors.
constexpr size_t kCacheLine = 64;

// A bucket: a first-in first-out chain of pages behind a fair ticket lock.
// Each thread returns its pages to a bucket of its own and takes from it
// first, so a page goes back to the processor whose cache holds it: a page
// handed round the threads in one global order arrives in a cache that has
// never seen it, and every block carved from it is a miss. The lock is
// almost always uncontended; other threads come only to take pages when
// their own bucket is empty.
struct alignas(kCacheLine) Bucket {
    std::atomic<uint32_t> ticket;
    std::atomic<uint32_t> serving;
    // Pages in the chain; read without the lock to pass by empty buckets.
    std::atomic<int32_t> count;
    PageAllocator::Page* first;
    PageAllocator::Page* last;

    void Lock() {
        const uint32_t mine = ticket.fetch_add(1, std::memory_order_relaxed);
        for (int attempt = 0; serving.load(std::memory_order_acquire) != mine; ++attempt) {
            Pause(attempt);
        }
    }
    // Only the holder writes `serving`, so no locked add is needed.
    void Unlock() {
        serving.store(serving.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    void Push(PageAllocator::Page* page) {
        page->next = nullptr;
        Lock();
        if (last != nullptr) {
            last->next = page;
        } else {
            first = page;
        }
        last = page;
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        Unlock();
    }
    // Null when the bucket is empty.
    PageAllocator::Page* Pop() {
        if (count.load(std::memory_order_relaxed) == 0) {
            return nullptr;
        }
        Lock();
        PageAllocator::Page* page = first;
        if (page != nullptr) {
            first = page->next;
            if (first == nullptr) {
                last = nullptr;
            }
            count.store(count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        }
        Unlock();
        if (page != nullptr) {
            page->next = nullptr;
        }
        return page;
    }
};

// Trivially destructible, so the pool and the pages it links stay valid until
// the very end of the process.
struct Pool {
    Bucket buckets[PageAllocator::kBucketCount];
    // Hands each thread its bucket, round the sixteen in turn.
    alignas(kCacheLine) std::atomic<uint32_t> threads;
};
constinit Pool gPool{};

// The calling thread's bucket, or -1 before its first return or take.
thread_local int32_t t_bucket __attribute__((tls_model("initial-exec"))) = -1;

Bucket& HomeBucket() {
    if (t_bucket < 0) {
        t_bucket = static_cast<int32_t>(gPool.threads.fetch_add(1, std::memory_order_relaxed) %
                                        PageAllocator::kBucketCount);
    }
    return gPool.buckets[t_bucket];
}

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
// Frees of blocks on the pages a thread has left but carved itself are
// counted here and taken off the pages' references in one step per page when
// the thread next moves on (or ends): a locked decrement per block costs more
// than the rest of a free and its allocation together. The counted blocks
// keep their pages out of the pool until then, which is safe; frees from
// other threads still go straight to the references, so a page whose last
// block another thread frees goes back at once.
constexpr int kDeferredSlots = 8;

struct Deferred {
    PageAllocator::Page* page;
    int32_t frees;
};

// Written on every allocation: on lines of its own, so that records of
// threads allocated side by side don't share a line between processors.
struct alignas(kCacheLine) Record {
    PageAllocator::Page* page;
    char* cursor;
    char* end;
    int32_t live;
    Deferred deferred[kDeferredSlots];
};

// While a page is out of the buckets its chain link is free, so it names the
// record of the thread that carved it. A stale name is harmless: a thread
// that counts a free it did not need to still settles it.
std::atomic_ref<PageAllocator::Page*> OwnerOf(PageAllocator::Page* page) {
    return std::atomic_ref<PageAllocator::Page*>(page->next);
}
PageAllocator::Page* TagOf(const void* record) {
    return reinterpret_cast<PageAllocator::Page*>(const_cast<void*>(record));
}

// Takes the counted frees off their page; the page when that frees it.
PageAllocator::Page* Settle(Deferred& slot) {
    PageAllocator::Page* page = slot.page;
    const int32_t frees = slot.frees;
    slot.page = nullptr;
    slot.frees = 0;
    if (page == nullptr) {
        return nullptr;
    }
    // When the counted frees are all the references left, no block of the
    // page is in use anywhere and no other thread can change the count: the
    // page is free without a locked step.
    if (page->references.load(std::memory_order_acquire) == frees) {
        page->references.store(0, std::memory_order_relaxed);
        return page;
    }
    if (page->references.fetch_sub(frees, std::memory_order_acq_rel) == frees) {
        return page;
    }
    return nullptr;
}

// Settles every slot and returns the pages that frees. With `spare`, the
// first such page is handed back instead when the thread's bucket is empty:
// returned and taken at once, it would come straight back out.
PageAllocator::Page* SettleAll(Record* record, bool spare) {
    PageAllocator::Page* kept = nullptr;
    for (Deferred& slot : record->deferred) {
        if (slot.page == nullptr) {
            continue;
        }
        if (PageAllocator::Page* page = Settle(slot)) {
            if (spare && kept == nullptr &&
                HomeBucket().count.load(std::memory_order_relaxed) == 0) {
                kept = page;
            } else {
                PageAllocator::ReturnPage(page);
            }
        }
    }
    return kept;
}

void Defer(Record* record, PageAllocator::Page* page) {
    Deferred& slot =
        record->deferred[(reinterpret_cast<uintptr_t>(page) / PageAllocator::kPageSize) %
                         kDeferredSlots];
    if (slot.page != page) {
        if (PageAllocator::Page* freed = Settle(slot)) {
            PageAllocator::ReturnPage(freed);
        }
        slot.page = page;
    }
    ++slot.frees;
}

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

// The framework's slot is plain heap memory: the record sits at the first
// line boundary inside it.
constexpr uint32_t kRecordSlotBytes = sizeof(Record) + kCacheLine - 1;

Record* RecordIn(void* slot) {
    if (slot == nullptr) {
        return nullptr;
    }
    const uintptr_t at = (reinterpret_cast<uintptr_t>(slot) + kCacheLine - 1) & ~(kCacheLine - 1);
    return reinterpret_cast<Record*>(at);
}

ThreadLocal& RecordSlot() {
    // Never destroyed: blocks may be freed by static destructors at exit.
    alignas(ThreadLocal) static unsigned char storage[sizeof(ThreadLocal)];
    static ThreadLocal* slot =
        new (storage) ThreadLocal(kRecordSlotBytes, nullptr, [](void* value) {
            Record* record = RecordIn(value);
            SettleAll(record, false);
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
        record = RecordIn(RecordSlot().Get(true));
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
        // The frees counted since the last move may bring a page back to
        // this thread's bucket, from which the next page comes first.
        page = SettleAll(record, true);
        if (page == nullptr) {
            page = PageAllocator::GetPage();
        }
        page->references.fetch_add(kClaim, std::memory_order_relaxed);
        OwnerOf(page).store(TagOf(record), std::memory_order_relaxed);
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
    if (record != nullptr && OwnerOf(page).load(std::memory_order_relaxed) == TagOf(record)) {
        Defer(record, page);
        return;
    }
    if (page->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ReturnPage(page);
    }
}

void PageAllocator::ReleaseThreadPage() {
    Record* record = RecordIn(RecordSlot().Get(false));
    if (record != nullptr) {
        SettleAll(record, false);
        DropClaim(record);
    }
}

void PageAllocator::ReturnPage(Page* page) {
    HomeBucket().Push(page);
}

PageAllocator::Page* PageAllocator::GetPage() {
    Bucket& home = HomeBucket();
    if (Page* page = home.Pop()) {
        return page;
    }
    // The thread's own bucket is empty: a page another thread returned is
    // still better than a new one, since the pool only grows to the peak
    // number of pages in use at once.
    const int32_t start = t_bucket;
    for (int32_t i = 1; i < kBucketCount; ++i) {
        if (Page* page = gPool.buckets[(start + i) % kBucketCount].Pop()) {
            return page;
        }
    }
    void* memory = MemAlloc(kPageSize, 0);
    Page* page = new (memory) Page{nullptr, {0}, kUsableBytes};
    RememberPage(page);
    return page;
}

int32_t PageAllocator::GetFreePageCount() {
    int32_t free = 0;
    for (const Bucket& bucket : gPool.buckets) {
        free += bucket.count.load(std::memory_order_acquire);
    }
    return free;
}

PageAllocator::Page* PageAllocator::GetCurrentPage() {
    Record* record = RecordIn(RecordSlot().Get(false));
    return record != nullptr ? record->page : nullptr;
}

}  // namespace kqf
