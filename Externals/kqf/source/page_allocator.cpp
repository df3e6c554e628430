#include "kqf/page_allocator.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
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
    // When a thread of this bucket last took a page (see Ticks).
    std::atomic<int64_t> lastTake;
    // Living threads whose bucket this is.
    std::atomic<int32_t> users;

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

// A cheap clock, only for telling a bucket whose threads have gone quiet
// from a busy one: a skew between processors only makes a page come from
// the heap instead of from another bucket, or the reverse.
int64_t Ticks() {
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<int64_t>(__builtin_ia32_rdtsc());
#else
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
#endif
}

// A bucket whose threads took no page for this long (a few milliseconds at
// the clock rates above), or whose last thread ended, lends its pages to a
// thread whose own bucket is empty; so does one holding more pages than
// this, whatever its threads do. The pool so grows at most by that many
// pages per bucket beyond the peak number in use at once.
constexpr int64_t kQuietTicks = int64_t{1} << 22;
constexpr int32_t kLendAbove = 64;

struct Record;
Record* ThreadRecord();

// A thread's bucket is one no living thread has, while there is one: two busy
// threads on one bucket queue on its lock and hand each other their pages.
// Counting round the sixteen from where the last thread started spreads the
// threads when more than sixteen live at once.
__attribute__((noinline)) void ChooseHomeBucket() {
    // The thread's record, whose end gives the bucket up.
    ThreadRecord();
    const uint32_t start = gPool.threads.fetch_add(1, std::memory_order_relaxed);
    int32_t chosen = static_cast<int32_t>(start % PageAllocator::kBucketCount);
    for (int32_t i = 0; i < PageAllocator::kBucketCount; ++i) {
        const int32_t index = static_cast<int32_t>((start + static_cast<uint32_t>(i)) %
                                                   PageAllocator::kBucketCount);
        int32_t none = 0;
        if (gPool.buckets[index].users.compare_exchange_strong(none, 1,
                                                               std::memory_order_relaxed)) {
            t_bucket = index;
            return;
        }
    }
    gPool.buckets[chosen].users.fetch_add(1, std::memory_order_relaxed);
    t_bucket = chosen;
}

Bucket& HomeBucket() {
    if (t_bucket < 0) {
        ChooseHomeBucket();
    }
    return gPool.buckets[t_bucket];
}

Bucket& BucketOfPage(const PageAllocator::Page* page) {
    return gPool.buckets[static_cast<uint32_t>(page->home) % PageAllocator::kBucketCount];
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
    // Held for a few stores: a waiter that yielded at once would give its
    // processor away to another program for a time slice while threads
    // making their first pages together meet here.
    for (int attempt = 0; gRegistry.lock.test_and_set(std::memory_order_acquire); ++attempt) {
        Pause(attempt);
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
// Runs of frees of blocks on the pages a thread has left but carved itself
// are counted here and taken off the pages' references in one step per page
// when the slot is needed again or the thread next moves on (or ends): a
// locked decrement per block costs more than the rest of a free and its
// allocation together. The counted blocks keep their pages out of the pool
// until then, which is safe: a page whose last block another thread frees
// after this thread counted some goes back when this thread settles them. A
// lone free, and every free from another thread, goes straight to the
// references, so a page whose last block another thread frees goes back at
// once when this thread counted none of its blocks.
constexpr int kDeferredSlots = 8;

struct Deferred {
    PageAllocator::Page* page;
    int32_t frees;
};

// Written on every allocation: on lines of its own, so that records of
// threads allocated side by side don't share a line between processors.
// `spare` is a page this thread's own frees emptied, kept to be its next
// page: its lines were touched by those frees a moment ago, where a page from
// the pool went round it and comes back cold.
struct alignas(kCacheLine) Record {
    PageAllocator::Page* page;
    char* cursor;
    char* end;
    int32_t live;
    PageAllocator::Page* spare;
    // The left page of this thread's last free outside its current page.
    PageAllocator::Page* lastLeft;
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

// A page this thread's own frees emptied: kept as its next page when it has
// none in hand, else back to the pool.
void Keep(Record* record, PageAllocator::Page* page) {
    if (record->spare == nullptr) {
        record->spare = page;
    } else {
        PageAllocator::ReturnPage(page);
    }
}

void SettleAll(Record* record) {
    for (Deferred& slot : record->deferred) {
        if (slot.page == nullptr) {
            continue;
        }
        if (PageAllocator::Page* page = Settle(slot)) {
            Keep(record, page);
        }
    }
}

Deferred& SlotFor(Record* record, PageAllocator::Page* page) {
    return record
        ->deferred[(reinterpret_cast<uintptr_t>(page) / PageAllocator::kPageSize) % kDeferredSlots];
}

// The first of a run of frees on a page this thread left: the slot's earlier
// page is settled to make room.
__attribute__((noinline)) void DeferFirst(Record* record, Deferred& slot,
                                          PageAllocator::Page* page) {
    if (PageAllocator::Page* freed = Settle(slot)) {
        Keep(record, freed);
    }
    slot.page = page;
    slot.frees = 1;
}

// A free on a page this thread left that follows no other free on it: a
// lone free, as blocks freed in an order of their own give, whose page's
// header the ownership check has just brought into the cache. It goes
// straight off the page: counting it would evict the slot's page, whose
// header is elsewhere, for a count of one.
__attribute__((noinline)) void FreeOwnLone(Record* record, PageAllocator::Page* page) {
    // The block is the page's last reference: nothing else of the page is in
    // use and no other thread can change the count.
    if (page->references.load(std::memory_order_acquire) == 1) {
        page->references.store(0, std::memory_order_relaxed);
        Keep(record, page);
        return;
    }
    if (page->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Keep(record, page);
    }
}

// A block of a page some other thread carved (or of a page whose thread has
// ended): its reference goes straight off the page, and a page it empties
// goes back to the bucket of the thread that carved it.
__attribute__((noinline)) void FreeElsewhere(PageAllocator::Page* page) {
    if (page->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        BucketOfPage(page).Push(page);
    }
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

// Gives back everything the thread holds: its counted frees, its claim on its
// page and its spare page.
void LetGo(Record* record) {
    SettleAll(record);
    DropClaim(record);
    if (record->spare != nullptr) {
        PageAllocator::ReturnPage(record->spare);
        record->spare = nullptr;
    }
    // The thread is ending: its pages are there for the others at once.
    if (t_bucket >= 0) {
        gPool.buckets[t_bucket].lastTake.store(0, std::memory_order_relaxed);
    }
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
            LetGo(record);
            if (t_record == record) {
                t_record = nullptr;
            }
            if (t_bucket >= 0) {
                gPool.buckets[t_bucket].users.fetch_sub(1, std::memory_order_relaxed);
                t_bucket = -1;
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

PageAllocator::Page* NewPage() {
    void* memory = MemAlloc(PageAllocator::kPageSize, 0);
    auto* page = new (memory) PageAllocator::Page{nullptr, {0}, 0, PageAllocator::kUsableBytes};
    RememberPage(page);
    return page;
}

// The next page for this thread to carve: from its own bucket; else from a
// bucket whose threads have gone quiet or that holds a large surplus; else a
// new one. A busy thread's few spare pages are the ones it takes next, and
// taking them sends it after another's in turn: pages would go round the
// busy threads, each arriving in a cache that never held it.
PageAllocator::Page* TakePage() {
    Bucket& home = HomeBucket();
    const int64_t now = Ticks();
    home.lastTake.store(now, std::memory_order_relaxed);
    if (PageAllocator::Page* page = home.Pop()) {
        return page;
    }
    const int32_t start = t_bucket;
    for (int32_t i = 1; i < PageAllocator::kBucketCount; ++i) {
        Bucket& other = gPool.buckets[(start + i) % PageAllocator::kBucketCount];
        const int32_t count = other.count.load(std::memory_order_relaxed);
        if (count > kLendAbove ||
            (count > 0 && now - other.lastTake.load(std::memory_order_relaxed) > kQuietTicks)) {
            if (PageAllocator::Page* page = other.Pop()) {
                return page;
            }
        }
    }
    return NewPage();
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
        // The frees counted since the last move may empty a page, which is
        // then the next one.
        SettleAll(record);
        page = record->spare;
        record->spare = nullptr;
        if (page == nullptr) {
            page = TakePage();
        }
        // A page out of the pool or emptied here has no reference left, and
        // no other thread can reach it until it hands out a block.
        page->references.store(kClaim, std::memory_order_relaxed);
        page->home = t_bucket;
        OwnerOf(page).store(TagOf(record), std::memory_order_relaxed);
        record->page = page;
    }
    record->live = 0;
    record->cursor = reinterpret_cast<char*>(page) + PageAllocator::kPageHeaderSize;
    record->end = record->cursor + page->usableBytes;
}

}  // namespace

namespace {

// Every block occupies its request and header rounded up to 8 bytes, so that
// every block stays 8-byte aligned whatever n is.
constexpr uint64_t BlockSize(uint64_t n) {
    return (n + PageAllocator::kBlockHeaderSize + 7) & ~uint64_t{7};
}

char* Carve(Record* record, uint64_t size) {
    char* block = record->cursor;
    *reinterpret_cast<PageAllocator::Page**>(block) = record->page;
    ++record->live;
    record->cursor = block + size;
    return block + PageAllocator::kBlockHeaderSize;
}

// Everything but a block that fits the current page: a large request, a
// thread's first block, a page that runs out.
__attribute__((noinline)) void* AllocateSlow(uint64_t n) {
    if (n > PageAllocator::kMaxPageRequest) {
        // Too large for any page: a heap block behind the same 8-byte header.
        const uint64_t total =
            n <= std::numeric_limits<uint64_t>::max() - PageAllocator::kBlockHeaderSize
                ? n + PageAllocator::kBlockHeaderSize
                : std::numeric_limits<uint64_t>::max();
        auto* header = static_cast<uintptr_t*>(MemAlloc(total, 0));
        *header = kHeapBlock;
        return header + 1;
    }
    Record* record = ThreadRecord();
    const uint64_t size = BlockSize(n);
    // A record without a page has its cursor and end both null.
    if (size > static_cast<uint64_t>(record->end - record->cursor)) {
        Refill(record);
    }
    return Carve(record, size);
}

// Everything but a block of the current page or of a page whose run of
// frees this thread is counting.
__attribute__((noinline)) void FreeSlow(void* p) {
    auto* header =
        reinterpret_cast<uintptr_t*>(static_cast<char*>(p) - PageAllocator::kBlockHeaderSize);
    const uintptr_t owner = *header;
    if (owner == kHeapBlock) {
        MemFree(header);
        return;
    }
    if (!KQF_ASSERT_MSG(owner != 0, "PageAllocator::Free of a block freed before")) {
        return;
    }
    *header = 0;
    auto* page = reinterpret_cast<PageAllocator::Page*>(owner);
    Record* record = t_record;
    if (record != nullptr && OwnerOf(page).load(std::memory_order_relaxed) == TagOf(record)) {
        // The second free in a row on a page starts a run, as a batch freed
        // in the order it was made gives: the run is counted in a slot. A
        // first free that follows a run on another page is counted too when
        // its slot is empty: blocks freed in the order they were made go
        // page after page, and the locked step of a lone free would wait for
        // the header line just cleared to come in. In a scattered order runs
        // are rare, and a lone free goes straight off the page.
        PageAllocator::Page* const previous = record->lastLeft;
        record->lastLeft = page;
        Deferred& slot = SlotFor(record, page);
        if (previous == page) {
            DeferFirst(record, slot, page);
        } else if (slot.page == nullptr && previous != nullptr &&
                   SlotFor(record, previous).page == previous) {
            slot.page = page;
            slot.frees = 1;
        } else {
            FreeOwnLone(record, page);
        }
        return;
    }
    FreeElsewhere(page);
}

// The last block of the current page freed here: when no other thread holds
// one either, the page is wholly free and its space is used again from the
// start.
__attribute__((noinline)) void RewindIfEmpty(Record* record) {
    PageAllocator::Page* page = record->page;
    if (page->references.load(std::memory_order_acquire) == kClaim) {
        record->cursor = reinterpret_cast<char*>(page) + PageAllocator::kPageHeaderSize;
    }
}

}  // namespace

// The common paths below make no call, so they keep to the registers a call
// leaves free and need no stack frame.
void* PageAllocator::Allocate(uint64_t n) {
    Record* record = t_record;
    const uint64_t size = BlockSize(n);
    if (n <= kMaxPageRequest && record != nullptr &&
        size <= static_cast<uint64_t>(record->end - record->cursor)) {
        return Carve(record, size);
    }
    return AllocateSlow(n);
}

void PageAllocator::Free(void* p) {
    if (p == nullptr) {
        return;
    }
    auto* header = reinterpret_cast<uintptr_t*>(static_cast<char*>(p) - kBlockHeaderSize);
    const uintptr_t owner = *header;
    Record* record = t_record;
    // A heap block or a cleared header (a second free) take the slow path.
    if (owner > kHeapBlock && record != nullptr) {
        Page* page = reinterpret_cast<Page*>(owner);
        if (record->page == page) {
            // A block of this thread's own current page: counted locally.
            *header = 0;
            if (--record->live == 0) {
                RewindIfEmpty(record);
            }
            return;
        }
        // A slot names a page only while its counted frees keep the page
        // out of the pool, so it is still this thread's: the page's header
        // need not be read.
        Deferred& slot = SlotFor(record, page);
        if (slot.page == page) {
            *header = 0;
            ++slot.frees;
            return;
        }
    }
    FreeSlow(p);
}

void PageAllocator::ReleaseThreadPage() {
    Record* record = RecordIn(RecordSlot().Get(false));
    if (record != nullptr) {
        LetGo(record);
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
    return NewPage();
}

int32_t PageAllocator::GetFreePageCount() {
    int32_t free = 0;
    for (const Bucket& bucket : gPool.buckets) {
        free += bucket.count.load(std::memory_order_acquire);
    }
    return free;
}

int32_t PageAllocator::GetHomeBucket() {
    HomeBucket();
    return t_bucket;
}

PageAllocator::Page* PageAllocator::GetCurrentPage() {
    Record* record = RecordIn(RecordSlot().Get(false));
    return record != nullptr ? record->page : nullptr;
}

}  // namespace kqf
