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

// Looks a waiter takes by yielding before it starts sleeping. On Linux even a
// one-microsecond sleep lasts tens of microseconds, and with a fair lock every
// later ticket waits behind a sleeping one, so short waits must not sleep.
constexpr int kYieldsBeforeSleep = 64;

void Pause(int attempt) {
    if (attempt < kYieldsBeforeSleep) {
        sched_yield();
    } else {
        usleep(1);
    }
}

// Threads that take and return pages at once touch different buckets and
// counters; each sits on a cache line of its own so that they don't bounce
// one line between processors.
constexpr size_t kCacheLine = 64;

// A fair ticket lock; a bucket is held only for a couple of pointer moves.
struct alignas(kCacheLine) Bucket {
    std::atomic<uint32_t> ticketNext;
    std::atomic<uint32_t> nowServing;
    PageAllocator::Page* first;

    void Lock() {
        const uint32_t ticket = ticketNext.fetch_add(1, std::memory_order_relaxed);
        for (int attempt = 0; nowServing.load(std::memory_order_acquire) != ticket; ++attempt) {
            Pause(attempt);
        }
    }
    void Unlock() { nowServing.fetch_add(1, std::memory_order_release); }
};

// Trivially destructible, so the pool and the pages it links stay valid until
// the very end of the process.
struct Pool {
    alignas(kCacheLine) std::atomic<int32_t> freePages;
    alignas(kCacheLine) std::atomic<uint32_t> takes;
    alignas(kCacheLine) std::atomic<uint32_t> returns;
    Bucket buckets[PageAllocator::kBucketCount];
};
constinit Pool gPool{};

// A thread's current page and the free span left in it.
struct Record {
    PageAllocator::Page* page;
    char* cursor;
    char* end;
};

void DropClaim(Record* record) {
    PageAllocator::Page* page = record->page;
    if (page != nullptr && page->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        PageAllocator::ReturnPage(page);
    }
    record->page = nullptr;
    record->cursor = nullptr;
    record->end = nullptr;
}

ThreadLocal& RecordSlot() {
    // Never destroyed: blocks may be freed by static destructors at exit.
    alignas(ThreadLocal) static unsigned char storage[sizeof(ThreadLocal)];
    static ThreadLocal* slot = new (storage) ThreadLocal(
        sizeof(Record), nullptr, [](void* value) { DropClaim(static_cast<Record*>(value)); });
    return *slot;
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
    auto* record = static_cast<Record*>(RecordSlot().Get(true));
    // Rounded to 8 so that every block stays 8-byte aligned whatever n is.
    const uint64_t size = (n + kBlockHeaderSize + 7) & ~uint64_t{7};
    const uintptr_t cursor = reinterpret_cast<uintptr_t>(record->cursor);
    if (record->page == nullptr || cursor + size > reinterpret_cast<uintptr_t>(record->end)) {
        DropClaim(record);
        Page* page = GetPage();
        page->references.fetch_add(1, std::memory_order_relaxed);
        record->page = page;
        record->cursor = reinterpret_cast<char*>(page) + kPageHeaderSize;
        record->end = record->cursor + page->usableBytes;
    }
    char* block = record->cursor;
    *reinterpret_cast<Page**>(block) = record->page;
    record->page->references.fetch_add(1, std::memory_order_relaxed);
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
    const uint32_t number = gPool.returns.fetch_add(1, std::memory_order_relaxed) + 1;
    Bucket& bucket = gPool.buckets[number % kBucketCount];
    bucket.Lock();
    page->next = bucket.first;
    bucket.first = page;
    bucket.Unlock();
    gPool.freePages.fetch_add(1, std::memory_order_release);
}

PageAllocator::Page* PageAllocator::GetPage() {
    int32_t free = gPool.freePages.load(std::memory_order_acquire);
    while (free > 0 && !gPool.freePages.compare_exchange_weak(
                           free, free - 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
    if (free <= 0) {
        void* memory = MemAlloc(kPageSize, 0);
        Page* page = new (memory) Page{nullptr, {0}, kUsableBytes};
        return page;
    }
    const uint32_t number = gPool.takes.fetch_add(1, std::memory_order_relaxed) + 1;
    Bucket& bucket = gPool.buckets[number % kBucketCount];
    for (int attempt = 0;; ++attempt) {
        bucket.Lock();
        Page* page = bucket.first;
        if (page != nullptr) {
            bucket.first = page->next;
            bucket.Unlock();
            page->next = nullptr;
            return page;
        }
        // The return that fills this bucket has its number but has not linked
        // its page yet.
        bucket.Unlock();
        Pause(attempt);
    }
}

int32_t PageAllocator::GetFreePageCount() {
    return gPool.freePages.load(std::memory_order_acquire);
}

PageAllocator::Page* PageAllocator::GetCurrentPage() {
    auto* record = static_cast<Record*>(RecordSlot().Get(false));
    return record != nullptr ? record->page : nullptr;
}

}  // namespace kqf
