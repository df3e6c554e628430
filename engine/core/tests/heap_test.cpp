/*
 * Checks the per-thread process buffer heap, first as a standalone object and then through the
 * free functions that work on the calling thread's heap. Requests are served from a fixed arena
 * whose top moves up and down like a stack, or as separate overflow blocks when the arena cannot
 * take them. Most expected numbers follow from one rule: an arena block costs a 16-byte header
 * plus its size rounded up to 8. Tests that end a heap or need a fresh one run on a short-lived
 * thread, so the main thread's heap stays usable for the others.
 */
#include "vertix/core/heap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capturing_logger.h"

namespace vertix::core {
namespace {

// A heap with a maximum of `maxBytes` and an arena of `arenaBytes`.
struct SizedHeap {
    // The maximum has to be raised before the arena is reserved, because a new heap starts with a
    // maximum of zero and would serve everything as overflow.
    SizedHeap(uint32_t maxBytes, uint32_t arenaBytes) {
        EXPECT_EQ(heap.setMaxSize(maxBytes), 0);
        EXPECT_EQ(heap.reserve(arenaBytes, false), 0);
    }
    CProcessBufferHeap heap;
};

TEST(ProcessBufferHeap, ZeroByteBlocksAreDistinctAndTakeTwoWords) {
    SizedHeap h(1024, 1024);
    void* a = h.heap.allocate(0);
    void* b = h.heap.allocate(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // An empty block still costs its 16-byte header, which is what gives the two blocks different
    // addresses: 2 * 16 = 32.
    EXPECT_EQ(h.heap.getArenaUsed(), 32u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    h.heap.release(b);
    h.heap.release(a);
    EXPECT_EQ(h.heap.getArenaUsed(), 0u);
}

TEST(ProcessBufferHeap, ReverseReleaseStepsTopBackToBegin) {
    SizedHeap h(1024, 1024);
    void* a = h.heap.allocate(8);   // 3 words
    void* b = h.heap.allocate(16);  // 4 words
    void* c = h.heap.allocate(1);   // 3 words
    // The words are 8 bytes and two of them are the header: (3 + 4 + 3) * 8 = 80. A one-byte
    // request is rounded up to a full word, so it costs as much as one of 8.
    EXPECT_EQ(h.heap.getArenaUsed(), 80u);
    h.heap.release(c);
    EXPECT_EQ(h.heap.getArenaUsed(), 56u);
    h.heap.release(b);
    EXPECT_EQ(h.heap.getArenaUsed(), 24u);
    h.heap.release(a);
    EXPECT_EQ(h.heap.getArenaUsed(), 0u);
}

TEST(ProcessBufferHeap, HoleMergesDownwardAndReturnsWithTheTopBlock) {
    SizedHeap h(1024, 1024);
    void* a = h.heap.allocate(8);
    void* b = h.heap.allocate(16);
    void* c = h.heap.allocate(8);
    h.heap.release(b);  // a hole in the middle is not reused by itself
    EXPECT_EQ(h.heap.getArenaUsed(), 80u);
    // With a null logger dumpBlocks writes nothing and just counts the blocks in use, here a and
    // c. Holes are not counted.
    EXPECT_EQ(h.heap.dumpBlocks(nullptr, 3), 2u);
    h.heap.release(a);  // merges with the hole
    EXPECT_EQ(h.heap.dumpBlocks(nullptr, 3), 1u);
    EXPECT_EQ(h.heap.getArenaUsed(), 80u);
    h.heap.release(c);  // the top block takes the merged hole with it
    EXPECT_EQ(h.heap.getArenaUsed(), 0u);
}

TEST(ProcessBufferHeap, HoleMergesUpwardWhenTheBlockBelowGoesLast) {
    SizedHeap h(1024, 1024);
    void* a = h.heap.allocate(8);
    void* b = h.heap.allocate(8);
    void* c = h.heap.allocate(8);
    void* d = h.heap.allocate(8);
    h.heap.release(c);
    h.heap.release(b);  // joins the free block above it
    EXPECT_EQ(h.heap.dumpBlocks(nullptr, 3), 2u);
    h.heap.release(d);  // top goes down over the merged hole in one step
    // Only a's 24 bytes are left. If b and c had not been merged, the top would have stopped at
    // the hole nearest to d.
    EXPECT_EQ(h.heap.getArenaUsed(), 24u);
    h.heap.release(a);
    EXPECT_EQ(h.heap.getArenaUsed(), 0u);
}

TEST(ProcessBufferHeap, MaximumZeroServesEverythingAsOverflow) {
    CProcessBufferHeap heap;
    EXPECT_EQ(heap.getAvailable(), 0u);
    void* a = heap.allocate(100);
    ASSERT_NE(a, nullptr);
    std::memset(a, 0x5A, 100);
    EXPECT_EQ(heap.getArenaSize(), 0u);
    EXPECT_TRUE(heap.hasOverflowBlocks());
    heap.release(a);
    EXPECT_FALSE(heap.hasOverflowBlocks());
    // The peak learned from the overflow block does not lead to an arena here, since the maximum
    // of zero caps it.
    EXPECT_EQ(heap.getAvailable(), 0u);
}

TEST(ProcessBufferHeap, OverflowTeachesTheArenaItsPeakCappedByTheMaximum) {
    SizedHeap h(4096, 64);
    // 40 bytes are 5 words plus 2 for the header, 56 bytes in all. The later sizes round up the
    // same way: 100 gives 13 + 2 words and 1000 gives 125 + 2. The peak adds arena and overflow
    // use together.
    void* a = h.heap.allocate(40);    // 7 words of 8: fits
    void* b = h.heap.allocate(100);   // overflow: 56 + 15 * 8 = 176
    void* c = h.heap.allocate(1000);  // overflow: 176 + 127 * 8 = 1192
    EXPECT_EQ(h.heap.getPeak(), 1192u);
    // Blocks are still in use, so the arena keeps its size although the peak is already known;
    // moving it would invalidate the pointer in a.
    EXPECT_EQ(h.heap.getArenaSize(), 64u);
    h.heap.release(c);
    h.heap.release(a);
    h.heap.release(b);
    // The 24 bytes needed here would fit the old 64-byte arena; it is the learned peak that makes
    // the arena count as too small.
    void* d = h.heap.allocate(8);  // idle and too small: re-created at the peak
    EXPECT_EQ(h.heap.getArenaSize(), 1192u);
    EXPECT_FALSE(h.heap.hasOverflowBlocks());
    h.heap.release(d);

    SizedHeap capped(512, 64);
    // This takes 2000 + 16 = 2016 bytes, so the peak lies well above the maximum of 512 and the
    // next arena stops at that bound.
    void* e = capped.heap.allocate(2000);
    capped.heap.release(e);
    void* f = capped.heap.allocate(8);
    EXPECT_EQ(capped.heap.getArenaSize(), 512u);
    capped.heap.release(f);
}

TEST(ProcessBufferHeap, AnOutstandingOverflowBlockSendsSmallRequestsToOverflowToo) {
    SizedHeap h(1024, 256);
    void* big = h.heap.allocate(512);
    EXPECT_TRUE(h.heap.hasOverflowBlocks());
    // The 24 bytes would fit the empty 256-byte arena, but while big is outstanding the request
    // goes to overflow as well, which is why the arena use stays at zero.
    void* small = h.heap.allocate(8);
    EXPECT_EQ(h.heap.getArenaUsed(), 0u);
    EXPECT_EQ(h.heap.dumpBlocks(nullptr, 3), 2u);
    h.heap.release(big);
    h.heap.release(small);
    EXPECT_FALSE(h.heap.hasOverflowBlocks());
}

TEST(ProcessBufferHeap, OverflowRefusedAnswersNullAndChangesNothing) {
    SizedHeap h(1024, 64);
    h.heap.setOverflowAllowed(0);
    EXPECT_EQ(h.heap.allocate(100), nullptr);
    // A refused request must not raise the peak, or the next idle allocation would enlarge the
    // arena for a block that was never handed out.
    EXPECT_EQ(h.heap.getPeak(), 0u);
    EXPECT_EQ(h.heap.getArenaUsed(), 0u);
    h.heap.setOverflowAllowed(1);
    void* p = h.heap.allocate(100);
    EXPECT_NE(p, nullptr);
    h.heap.release(p);
}

TEST(ProcessBufferHeap, MaximumBelowTheArenaWaitsForAnIdleHeap) {
    SizedHeap h(1024, 1024);
    void* p = h.heap.allocate(8);
    // Lowering the maximum below the arena means replacing the arena, which cannot happen while p
    // points into it. The call reports that and leaves the arena alone.
    EXPECT_EQ(h.heap.setMaxSize(256), CProcessBufferHeap::EPBR_IN_USE);
    EXPECT_EQ(h.heap.getArenaSize(), 1024u);
    EXPECT_EQ(h.heap.reserve(1024, false), CProcessBufferHeap::EPBR_DONE);  // same size
    EXPECT_EQ(h.heap.reserve(512, false), CProcessBufferHeap::EPBR_IN_USE);
    h.heap.release(p);
    EXPECT_EQ(h.heap.setMaxSize(256), CProcessBufferHeap::EPBR_DONE);
    // Once the heap is idle, the same call also cuts the arena down to the new maximum. Raising
    // the maximum afterwards does not grow it again.
    EXPECT_EQ(h.heap.getArenaSize(), 256u);
    EXPECT_EQ(h.heap.setMaxSize(8192), CProcessBufferHeap::EPBR_DONE);  // only the bound
    EXPECT_EQ(h.heap.getArenaSize(), 256u);
    EXPECT_EQ(h.heap.getMaxSize(), 8192u);
}

TEST(ProcessBufferHeap, ExactFitFillsTheArenaToItsEnd) {
    SizedHeap h(1024, 1024);
    void* a = h.heap.allocate(100);
    uint32_t available = h.heap.getAvailable();
    // a takes 16 + 104 = 120 bytes, and the answer already leaves out the header of the next
    // block, so the 888 bytes reported can be requested as they are.
    EXPECT_EQ(available, 1024u - 120u - 16u);
    void* b = h.heap.allocate(available);
    EXPECT_FALSE(h.heap.hasOverflowBlocks());
    EXPECT_EQ(h.heap.getArenaUsed(), 1024u);
    // With the arena full there is no room for even a header. The answer has to stop at zero, as 0
    // - 16 would wrap round in unsigned arithmetic.
    EXPECT_EQ(h.heap.getAvailable(), 0u);
    h.heap.release(b);
    h.heap.release(a);
}

TEST(ProcessBufferHeap, DumpListsArenaCapacitiesAndOverflowSizes) {
    test::ScopedCapture capture;
    SizedHeap h(1024, 64);
    void* a = h.heap.allocate(10);   // capacity 16
    // Arena blocks are listed with their rounded capacity, while an overflow block is listed with
    // the size requested: 300, not 304.
    void* b = h.heap.allocate(300);  // overflow of 300
    EXPECT_EQ(h.heap.dumpBlocks(getLogger(), 3), 2u);
    std::vector<std::string> lines = capture->lines();
    ASSERT_EQ(lines.size(), 2u);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "0x%p: %8u", a, 16u);
    EXPECT_EQ(lines[0], expected);
    std::snprintf(expected, sizeof(expected), "0x%p: %8d", b, 300);
    EXPECT_EQ(lines[1], expected);
    // The second argument of dumpBlocks is the log level, given to every line it writes.
    EXPECT_EQ(capture->levels(), (std::vector<int32_t>{3, 3}));
    h.heap.release(a);
    h.heap.release(b);
}

TEST(ProcessBufferHeap, FormatsIntoABlockOfItsOwn) {
    char* text = formatToProcessBuffer("%s-%d", "shader", 42);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "shader-42");
    releaseProcessBuffer(text);

    std::thread([] {
        // A fresh thread's heap has no arena: with overflow refused, nothing fits.
        setProcessBufferHeapFlags(0x100);  // only the low byte counts: 0
        EXPECT_EQ(getProcessBufferHeapFlag(), 0);
        // With no block to write into, the formatter answers null, so callers have to test its
        // result before using the text.
        EXPECT_EQ(formatToProcessBuffer("%d", 1), nullptr);
        setProcessBufferHeapFlags(1);
        char* text = formatToProcessBuffer("%d", 1);
        EXPECT_STREQ(text, "1");
        releaseProcessBuffer(text);
    }).join();
}

TEST(ProcessBufferHeap, ShutdownReportsBlocksInUseAndStillFreesTheArena) {
    std::thread([] {
        test::ScopedCapture capture;
        EXPECT_EQ(initProcessBufferHeap(), 0);
        void* leaked = allocProcessBuffer(24);
        // The result reports the block in use, but the arena is freed all the same, as the size of
        // zero below shows. From here on leaked may be printed but not dereferenced.
        EXPECT_EQ(freeProcessBufferHeap(), CProcessBufferHeap::EPBR_IN_USE);
        std::vector<std::string> lines = capture->lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0],
                  "Freeing process buffer heap would fail due to the following allocated blocks:");
        char block[64];
        std::snprintf(block, sizeof(block), "0x%p: %8u", leaked, 24u);
        EXPECT_EQ(lines[1], block);
        EXPECT_EQ(lines[2], "Freeing anyways (at Vertix exit)");
        EXPECT_EQ(capture->levels(), (std::vector<int32_t>{3, 3, 3}));
        EXPECT_EQ(getProcessBufferHeap()->getArenaSize(), 0u);
    }).join();
}

TEST(ProcessBufferHeap, ThreadExitReportsBlocksStillAllocated) {
    // The capture has to enclose the thread, because the report is written while the thread ends,
    // after its function has returned.
    test::ScopedCapture capture;
    std::thread([] {
        reserveProcessBufferHeap(0);
        setProcessBufferHeapMaxSize(4096);
        reserveProcessBufferHeap(4096);
        allocProcessBuffer(40);  // never released
    }).join();
    std::vector<std::string> lines = capture->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Destroying process buffer heap with allocated blocks:");
    // The block's address is not known out here, so only the tail of the line is matched: a colon,
    // a space and 40 padded to a width of 8.
    EXPECT_NE(lines[1].find(":       40"), std::string::npos);
}

TEST(ProcessBufferHeap, EachThreadHasItsOwnHeapCreatedOnDemand) {
    // Starts as true so that the check below passes only if the thread really ran and found no
    // heap. The find function merely looks, whereas getProcessBufferHeap creates a heap on first
    // use.
    std::atomic<bool> hadHeap{true};
    std::thread([&] { hadHeap = findProcessBufferHeap() != nullptr; }).join();
    EXPECT_FALSE(hadHeap);

    CProcessBufferHeap* mine = getProcessBufferHeap();
    mine->setMaxSize(4096);
    mine->reserve(4096, false);
    uint32_t before = getProcessBufferAvailable();
    CProcessBufferHeap* other = nullptr;
    std::thread([&] {
        setProcessBufferHeapMaxSize(4096);
        reserveProcessBufferHeap(4096);
        other = getProcessBufferHeap();
        void* p = allocProcessBuffer(512);
        releaseProcessBuffer(p);
    }).join();
    // The other heap ended with its thread, so the pointer is compared and not followed. Both
    // heaps existed at the same time, so their addresses cannot coincide.
    EXPECT_NE(other, mine);
    EXPECT_EQ(getProcessBufferAvailable(), before);
}

// A block released on a thread that does not own it goes back to its owner
// instead of being taken for one of the releasing thread's own blocks.
TEST(ProcessBufferHeap, ReleaseOnAnotherThreadIsHandedBackToTheOwner) {
    test::ScopedCapture capture;
    CProcessBufferHeap* mine = getProcessBufferHeap();
    mine->setMaxSize(4096);
    mine->reserve(4096, false);
    uint32_t mineBefore = getProcessBufferAvailable();

    // Step 1 says the blocks are ready and step 2 that they have been released. The atomic also
    // publishes the plain pointers to this thread, and waiting for step 2 keeps the owner's heap
    // alive during the releases.
    std::atomic<int> step{0};
    void* arenaBlock = nullptr;
    void* overflowBlock = nullptr;
    uint32_t ownerAvailableAfter = 0;
    bool ownerOverflowAfter = true;
    std::thread owner([&] {
        setProcessBufferHeapMaxSize(1024);
        reserveProcessBufferHeap(1024);
        uint32_t before = getProcessBufferAvailable();
        arenaBlock = allocProcessBuffer(64);
        // 4000 bytes exceed the owner's maximum of 1024, so this block is an overflow block, and
        // both kinds are covered by the hand-back.
        overflowBlock = allocProcessBuffer(4000);
        std::memset(arenaBlock, 1, 64);
        std::memset(overflowBlock, 2, 4000);
        step = 1;
        while (step != 2) {
            std::this_thread::yield();
        }
        // The owner has to take these readings itself before it ends, since the calls look at the
        // calling thread's heap.
        ownerAvailableAfter = getProcessBufferAvailable();
        ownerOverflowAfter = getProcessBufferHeap()->hasOverflowBlocks();
        EXPECT_EQ(ownerAvailableAfter, before);
    });
    while (step != 1) {
        std::this_thread::yield();
    }
    releaseProcessBuffer(overflowBlock);
    releaseProcessBuffer(arenaBlock);
    step = 2;
    owner.join();

    EXPECT_FALSE(ownerOverflowAfter);
    EXPECT_EQ(getProcessBufferAvailable(), mineBefore);
    EXPECT_EQ(mine->dumpBlocks(nullptr, 3), 0u);
    // One message at level 2 for each of the two releases made on the wrong thread.
    EXPECT_EQ(capture->levels(), (std::vector<int32_t>{2, 2}));
}

TEST(ProcessBufferHeap, OverflowBlockOutlivingItsThreadIsFreedElsewhere) {
    void* survivor = nullptr;
    std::thread([&] {
        // A maximum of zero forces an overflow block, which is not part of an arena and so can
        // outlive the heap that gave it out.
        setProcessBufferHeapMaxSize(0);
        survivor = allocProcessBuffer(256);
    }).join();
    ASSERT_NE(survivor, nullptr);
    std::memset(survivor, 3, 256);
    releaseProcessBuffer(survivor);  // its heap is gone: freed without any list
}

TEST(ProcessBufferHeap, ScopedArrayGivesItsBlockBack) {
    CProcessBufferHeap* heap = getProcessBufferHeap();
    heap->setMaxSize(4096);
    heap->reserve(4096, false);
    uint32_t before = getProcessBufferAvailable();
    {
        SScopedProcessArray<float> array(16);
        ASSERT_NE(array.get(), nullptr);
        array[15] = 1.0f;
        EXPECT_LT(getProcessBufferAvailable(), before);
        // The reset swaps the 64-byte block for one of 16 bytes. If it lost the first block, the
        // available size after the scope would stay below the starting value.
        EXPECT_NE(array.reset(4), nullptr);
    }
    EXPECT_EQ(getProcessBufferAvailable(), before);
}

TEST(ProcessBufferHeapThreads, ConcurrentThreadsWorkOnTheirOwnHeaps) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures, t] {
            setProcessBufferHeapMaxSize(8192);
            reserveProcessBufferHeap(2048);
            for (int i = 0; i < 2000; ++i) {
                // n stays below 700, so a needs at most 16 + 704 bytes and b 16 + 352. Together
                // that is 1088, which fits the 2048-byte arena, so no round should leave overflow
                // blocks behind.
                uint32_t n = static_cast<uint32_t>((i * 37 + t) % 700);
                auto* a = static_cast<uint8_t*>(allocProcessBuffer(n));
                auto* b = static_cast<uint8_t*>(allocProcessBuffer(n / 2 + 1));
                std::memset(a, t, n);
                std::memset(b, t, n / 2 + 1);
                // n is tested first because n - 1 would wrap for an empty block. Both blocks are
                // filled with the thread's own number, so a different value means that another
                // thread wrote here.
                if (n && a[n - 1] != t) {
                    ++failures;
                }
                // Odd rounds release the lower block first and leave a hole under b, while even
                // rounds release in reverse order. Both ways have to bring the arena back to
                // empty.
                releaseProcessBuffer(i % 2 ? a : b);
                releaseProcessBuffer(i % 2 ? b : a);
            }
            if (getProcessBufferHeap()->getArenaUsed() != 0 ||
                getProcessBufferHeap()->hasOverflowBlocks()) {
                ++failures;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace vertix::core
