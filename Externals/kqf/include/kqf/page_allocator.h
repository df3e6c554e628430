// Per-thread allocator for small, short-lived blocks (tasks, functors, queue
// nodes, path buffers). Each thread carves blocks out of its own 4096-byte page
// without a lock; any thread may free a block. A page goes back to a shared
// pool of 16 buckets when its last block is freed and its thread has moved on,
// and pages are handed out again in the order they came back. Each thread
// returns to and takes from a bucket of its own first, so that a page comes
// back to the processor whose cache holds it, and a page its own frees
// emptied is its next page; a page another thread empties goes back to the
// bucket of the thread that carved it. A thread takes a page from another's
// bucket only when that bucket's threads have taken none for a while, or
// have ended, or it holds far more than a thread's working set: pages handed
// back and forth between busy threads arrive in caches that have never seen
// them. Freed space in a page is not reused until the whole page is free.
#pragma once

#include <atomic>
#include <cstdint>

namespace kqf {

class PageAllocator {
public:
    static constexpr uint64_t kPageSize = 4096;
    static constexpr uint64_t kPageHeaderSize = 24;
    static constexpr uint64_t kBlockHeaderSize = 8;
    static constexpr uint64_t kUsableBytes = kPageSize - kPageHeaderSize;  // 4072
    // The largest request an empty page holds. Larger requests are served
    // from the general heap instead.
    static constexpr uint64_t kMaxPageRequest = kUsableBytes - kBlockHeaderSize;  // 4064
    static constexpr int32_t kBucketCount = 16;

    // A page's header; the blocks follow it.
    struct Page {
        Page* next;  // chain of a bucket, only while in one
        // Live blocks, for a page in a bucket or retired by its thread. While
        // the page is a thread's current page it holds that thread's claim
        // instead, less the blocks other threads freed; the thread counts its
        // own blocks and settles the sum when it moves on.
        std::atomic<int32_t> references;
        // The bucket of the thread that last made it its current page, where
        // the page goes back when another thread frees its last block: the
        // lines of a page are in the cache of the thread that carved it, and
        // a page kept with that thread needs taking from no other.
        int32_t home;
        uint64_t usableBytes;
    };

    // n bytes, 8-byte aligned, never null. The block occupies n + 8 bytes
    // rounded up to a multiple of 8 in the calling thread's current page.
    static void* Allocate(uint64_t n);
    // p comes from Allocate (or is null); any thread may free it.
    static void Free(void* p);
    // Drops the calling thread's claim on its current page (thread exit).
    static void ReleaseThreadPage();

    // The bucket operations beneath the three above.
    static void ReturnPage(Page* page);
    static Page* GetPage();

    // Pages lying in the buckets and not yet reserved.
    static int32_t GetFreePageCount();
    // The calling thread's current page, or null.
    static Page* GetCurrentPage();
    // The bucket the calling thread returns to and takes from first (0-15),
    // given it on first use and one no other living thread has while there is
    // one.
    static int32_t GetHomeBucket();
};

static_assert(sizeof(PageAllocator::Page) == PageAllocator::kPageHeaderSize);

}  // namespace kqf
