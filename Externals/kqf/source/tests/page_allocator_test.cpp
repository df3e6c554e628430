#include "kqf/page_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "kqf/thread.h"

namespace {

using kqf::PageAllocator;
using Page = PageAllocator::Page;

// Runs `body` on a fresh thread so that it starts without a current page.
template <typename F>
void OnFreshThread(F body) {
    std::thread t(body);
    t.join();
}

// Takes every page out of the buckets so that a test sees only its own.
std::vector<Page*> DrainPool() {
    std::vector<Page*> pages;
    while (PageAllocator::GetFreePageCount() > 0) {
        pages.push_back(PageAllocator::GetPage());
    }
    return pages;
}

void Refill(const std::vector<Page*>& pages) {
    for (Page* page : pages) {
        PageAllocator::ReturnPage(page);
    }
}

TEST(PageAllocator, BlockEndingAtPageEndStaysOnThePage) {
    struct Case {
        uint64_t second;  // request after a 2000-byte block (2008 bytes used)
        bool samePage;
    };
    // 4072 usable - 2008 = 2064 left: a 2056-byte request fills it exactly.
    const Case cases[] = {{2056, true}, {2057, false}, {2064, false}, {8, true}};
    for (const Case& c : cases) {
        OnFreshThread([&] {
            void* a = PageAllocator::Allocate(2000);
            Page* page = PageAllocator::GetCurrentPage();
            ASSERT_NE(page, nullptr);
            void* b = PageAllocator::Allocate(c.second);
            EXPECT_EQ(PageAllocator::GetCurrentPage() == page, c.samePage) << c.second;
            if (c.samePage) {
                EXPECT_EQ(static_cast<char*>(b), static_cast<char*>(a) + 2008);
                EXPECT_LE(static_cast<char*>(b) + c.second,
                          reinterpret_cast<char*>(page) + PageAllocator::kPageSize);
            }
            std::memset(b, 0xCD, c.second);
            PageAllocator::Free(a);
            PageAllocator::Free(b);
        });
    }
}

TEST(PageAllocator, BlocksAreAlignedAndLargeRequestsUseTheHeap) {
    OnFreshThread([] {
        std::vector<void*> blocks;
        for (uint64_t n : {1u, 3u, 8u, 13u, 100u, 2048u}) {
            void* p = PageAllocator::Allocate(n);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << n;
            std::memset(p, 0xAB, n);
            blocks.push_back(p);
        }
        // The largest request an empty page holds, and one beyond it.
        void* full = PageAllocator::Allocate(PageAllocator::kMaxPageRequest);
        std::memset(full, 1, PageAllocator::kMaxPageRequest);
        Page* page = PageAllocator::GetCurrentPage();
        EXPECT_EQ(static_cast<char*>(full),
                  reinterpret_cast<char*>(page) + PageAllocator::kPageHeaderSize + 8);
        void* big = PageAllocator::Allocate(10000);
        std::memset(big, 2, 10000);
        EXPECT_EQ(PageAllocator::GetCurrentPage(), page) << "a heap block leaves the page alone";
        PageAllocator::Free(big);
        PageAllocator::Free(full);
        for (void* p : blocks) {
            PageAllocator::Free(p);
        }
        PageAllocator::Free(nullptr);
    });
}

// A current page whose blocks are all free again is used from its start
// rather than swapped for a page of the pool, whether its thread freed the
// last block (at once) or another thread did (when the page runs out).
TEST(PageAllocator, AWhollyFreedCurrentPageIsUsedAgainFromItsStart) {
    for (bool remoteLastFree : {false, true}) {
        SCOPED_TRACE(remoteLastFree ? "last block freed elsewhere" : "last block freed here");
        OnFreshThread([&] {
            void* a = PageAllocator::Allocate(100);
            void* b = PageAllocator::Allocate(200);
            Page* page = PageAllocator::GetCurrentPage();
            char* first = reinterpret_cast<char*>(page) + PageAllocator::kPageHeaderSize +
                          PageAllocator::kBlockHeaderSize;
            ASSERT_EQ(a, first);
            const int32_t pooled = PageAllocator::GetFreePageCount();
            PageAllocator::Free(a);
            if (remoteLastFree) {
                OnFreshThread([&] { PageAllocator::Free(b); });
                void* full = PageAllocator::Allocate(PageAllocator::kMaxPageRequest);
                EXPECT_EQ(PageAllocator::GetCurrentPage(), page);
                EXPECT_EQ(full, first);
                PageAllocator::Free(full);
            } else {
                PageAllocator::Free(b);
                void* again = PageAllocator::Allocate(16);
                EXPECT_EQ(again, first);
                EXPECT_EQ(PageAllocator::GetCurrentPage(), page);
                PageAllocator::Free(again);
            }
            EXPECT_EQ(PageAllocator::GetFreePageCount(), pooled);
        });
    }
}

TEST(PageAllocator, PageReturnsOnlyWhenItsThreadMovedOnAndBlocksAreFree) {
    OnFreshThread([] {
        const std::vector<Page*> drained = DrainPool();
        void* x = PageAllocator::Allocate(64);
        void* y = PageAllocator::Allocate(64);
        Page* page = PageAllocator::GetCurrentPage();

        // Freed on another thread while this one still allocates from the page.
        OnFreshThread([&] { PageAllocator::Free(x); });
        EXPECT_EQ(PageAllocator::GetCurrentPage(), page);
        EXPECT_EQ(PageAllocator::GetFreePageCount(), 0);

        // Moving on keeps the page out of the pool while y lives.
        void* z = PageAllocator::Allocate(PageAllocator::kMaxPageRequest);
        EXPECT_NE(PageAllocator::GetCurrentPage(), page);
        EXPECT_EQ(PageAllocator::GetFreePageCount(), 0);
        OnFreshThread([&] { PageAllocator::Free(y); });
        EXPECT_EQ(PageAllocator::GetFreePageCount(), 1);
        EXPECT_EQ(PageAllocator::GetPage(), page);
        PageAllocator::ReturnPage(page);

        PageAllocator::Free(z);
        PageAllocator::ReleaseThreadPage();
        EXPECT_EQ(PageAllocator::GetCurrentPage(), nullptr);
        EXPECT_EQ(PageAllocator::GetFreePageCount(), 2);
        Refill(drained);
    });
}

// A thread's own frees on a page it has left are settled when it next moves
// on (or lets its page go): the page it left is wholly free by then and is
// the one it takes next, even when the pool holds pages too (they went round
// the pool and come back cold; the emptied page is still in the cache).
TEST(PageAllocator, OwnFreesOnALeftPageSettleWhenTheThreadMovesOn) {
    for (int32_t pooled : {0, 1}) {
        SCOPED_TRACE(pooled != 0 ? "a page waits in the pool" : "empty pool");
        OnFreshThread([&] {
            const std::vector<Page*> drained = DrainPool();
            void* x = PageAllocator::Allocate(64);
            void* y = PageAllocator::Allocate(64);
            Page* left = PageAllocator::GetCurrentPage();
            void* z = PageAllocator::Allocate(PageAllocator::kMaxPageRequest);
            Page* big = PageAllocator::GetCurrentPage();
            ASSERT_NE(big, left);
            for (int32_t i = 0; i < pooled; ++i) {
                PageAllocator::ReturnPage(PageAllocator::GetPage());
            }
            const int32_t before = PageAllocator::GetFreePageCount();
            ASSERT_EQ(before, pooled);
            PageAllocator::Free(x);
            PageAllocator::Free(y);
            EXPECT_EQ(PageAllocator::GetFreePageCount(), before)
                << "counted until the thread moves on";

            void* w = PageAllocator::Allocate(PageAllocator::kMaxPageRequest);
            EXPECT_EQ(PageAllocator::GetCurrentPage(), left);
            EXPECT_EQ(w, reinterpret_cast<char*>(left) + PageAllocator::kPageHeaderSize +
                             PageAllocator::kBlockHeaderSize);
            EXPECT_EQ(PageAllocator::GetFreePageCount(), before);
            PageAllocator::Free(z);
            EXPECT_EQ(PageAllocator::GetFreePageCount(), before);
            PageAllocator::Free(w);
            PageAllocator::ReleaseThreadPage();
            EXPECT_EQ(PageAllocator::GetFreePageCount(), before + 2);
            EXPECT_EQ(left->references.load(), 0);
            EXPECT_EQ(big->references.load(), 0);
            Refill(drained);
        });
    }
}

// A page a thread left goes back to the pool exactly when its last block is
// freed, whoever frees its blocks and in whatever order: the thread's own
// frees are counted and settled when it moves on, the others' go straight to
// the page, and neither may count a block twice or lose one.
TEST(PageAllocator, ALeftPageReturnsOnlyWithItsLastBlockWhoeverFreesThem) {
    struct Case {
        const char* name;
        bool byOwner[3];  // who frees blocks 0, 1, 2, in that order
    };
    const Case cases[] = {
        {"owner only", {true, true, true}},
        {"others only", {false, false, false}},
        {"owner last", {false, false, true}},
        {"other last", {true, true, false}},
        {"mixed", {true, false, true}},
        {"owner between others", {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnFreshThread([&] {
            const std::vector<Page*> drained = DrainPool();
            void* blocks[3];
            for (void*& block : blocks) {
                block = PageAllocator::Allocate(200);
            }
            Page* left = PageAllocator::GetCurrentPage();
            // Each move on to a fresh page settles what this thread counted.
            std::vector<void*> fillers;
            auto moveOn = [&] {
                fillers.push_back(PageAllocator::Allocate(PageAllocator::kMaxPageRequest));
            };
            moveOn();
            ASSERT_NE(PageAllocator::GetCurrentPage(), left);
            for (int i = 0; i < 3; ++i) {
                if (c.byOwner[i]) {
                    PageAllocator::Free(blocks[i]);
                } else {
                    OnFreshThread([&] { PageAllocator::Free(blocks[i]); });
                }
                if (i < 2) {
                    moveOn();
                    EXPECT_EQ(PageAllocator::GetFreePageCount(), 0) << "after free " << i;
                    EXPECT_GT(left->references.load(), 0) << "after free " << i;
                    EXPECT_NE(PageAllocator::GetCurrentPage(), left)
                        << "carved again while a block lives, after free " << i;
                }
            }
            // Wholly free: it is the next page this thread carves (from its
            // spare or its bucket), used from its start, and no other page
            // went to the pool meanwhile.
            moveOn();
            EXPECT_EQ(PageAllocator::GetCurrentPage(), left);
            EXPECT_EQ(fillers.back(), reinterpret_cast<char*>(left) +
                                          PageAllocator::kPageHeaderSize +
                                          PageAllocator::kBlockHeaderSize);
            EXPECT_EQ(PageAllocator::GetFreePageCount(), 0);
            for (void* filler : fillers) {
                PageAllocator::Free(filler);
            }
            PageAllocator::ReleaseThreadPage();
            for (Page* page : DrainPool()) {
                EXPECT_EQ(page->references.load(), 0);
                PageAllocator::ReturnPage(page);
            }
            Refill(drained);
        });
    }
}

// A page emptied by another thread's free goes back to the bucket of the
// thread that carved it, not to the freeing thread's: a consumer of another
// thread's blocks would otherwise collect that thread's pages.
TEST(PageAllocator, APageAnotherThreadEmptiesGoesBackToItsCarver) {
    OnFreshThread([] {
        const std::vector<Page*> drained = DrainPool();
        void* x = PageAllocator::Allocate(64);
        void* y = PageAllocator::Allocate(64);
        Page* carved = PageAllocator::GetCurrentPage();
        void* z = PageAllocator::Allocate(PageAllocator::kMaxPageRequest);
        // The carver's bucket already holds one page, ahead of the one to come.
        Page* ahead = PageAllocator::GetPage();
        PageAllocator::ReturnPage(ahead);
        OnFreshThread([&] {
            PageAllocator::Free(x);
            PageAllocator::Free(y);
            EXPECT_EQ(PageAllocator::GetFreePageCount(), 2);
            // This thread's own bucket is empty: it takes from the carver's,
            // first-in first-out.
            Page* first = PageAllocator::GetPage();
            Page* second = PageAllocator::GetPage();
            EXPECT_EQ(first, ahead);
            EXPECT_EQ(second, carved);
            PageAllocator::ReturnPage(first);
            PageAllocator::ReturnPage(second);
        });
        PageAllocator::Free(z);
        PageAllocator::ReleaseThreadPage();
        Refill(DrainPool());
        Refill(drained);
    });
}

// A thread whose bucket is empty takes a page another thread left in its
// bucket once that thread has gone quiet, rather than a new one from the
// heap: the pool does not grow while pages wait unused.
TEST(PageAllocator, AQuietThreadsPagesServeAnother) {
    const std::vector<Page*> drained = DrainPool();
    std::vector<Page*> left;
    OnFreshThread([&] {
        // Several pages' worth, all freed: the pages go to this thread's bucket.
        std::vector<void*> blocks;
        for (int i = 0; i < 6; ++i) {
            blocks.push_back(PageAllocator::Allocate(PageAllocator::kMaxPageRequest));
            left.push_back(PageAllocator::GetCurrentPage());
        }
        for (void* block : blocks) {
            PageAllocator::Free(block);
        }
    });
    const int32_t pooled = PageAllocator::GetFreePageCount();
    ASSERT_EQ(pooled, 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    OnFreshThread([&] {
        void* a = PageAllocator::Allocate(64);
        Page* taken = PageAllocator::GetCurrentPage();
        EXPECT_NE(std::find(left.begin(), left.end(), taken), left.end());
        EXPECT_EQ(PageAllocator::GetFreePageCount(), pooled - 1);
        PageAllocator::Free(a);
    });
    EXPECT_EQ(PageAllocator::GetFreePageCount(), pooled);
    Refill(DrainPool());
    Refill(drained);
}

// A thread that ends while it still counts its own frees on a page it left
// settles them: the page goes back when another thread frees the rest, and
// at once when nothing of it is left.
TEST(PageAllocator, AThreadEndingWithCountedFreesSettlesThem) {
    for (bool blockOutlivesThread : {false, true}) {
        SCOPED_TRACE(blockOutlivesThread ? "a block outlives the thread" : "all freed");
        const std::vector<Page*> drained = DrainPool();
        void* survivor = nullptr;
        Page* left = nullptr;
        OnFreshThread([&] {
            void* a = PageAllocator::Allocate(64);
            void* b = PageAllocator::Allocate(64);
            left = PageAllocator::GetCurrentPage();
            void* z = PageAllocator::Allocate(PageAllocator::kMaxPageRequest);
            PageAllocator::Free(a);  // counted, not yet settled
            if (blockOutlivesThread) {
                survivor = b;
            } else {
                PageAllocator::Free(b);
            }
            PageAllocator::Free(z);
            EXPECT_EQ(PageAllocator::GetFreePageCount(), 0);
        });
        if (blockOutlivesThread) {
            EXPECT_EQ(PageAllocator::GetFreePageCount(), 1) << "only the page it was on";
            EXPECT_EQ(left->references.load(), 1);
            PageAllocator::Free(survivor);
        }
        EXPECT_EQ(PageAllocator::GetFreePageCount(), 2);
        EXPECT_EQ(left->references.load(), 0);
        Refill(DrainPool());
        Refill(drained);
    }
}

// Blocks freed page after page in the order they were made, as a queue
// drains: each page's frees are counted, from its first when it follows a
// run on the page before, and settled when the thread moves on (or earlier,
// when two pages share a counting slot). Whoever frees the last block of the
// middle page, every page is wholly free once the thread has moved on: one
// is its next page, the other two are in the pool, none keeps a reference.
TEST(PageAllocator, FreesPageAfterPageBringEveryPageBack) {
    for (bool otherFreesLast : {false, true}) {
        SCOPED_TRACE(otherFreesLast ? "another thread frees the middle page's last block"
                                    : "the owner frees every block");
        OnFreshThread([&] {
            const std::vector<Page*> drained = DrainPool();
            std::vector<void*> blocks;
            std::vector<Page*> pages;
            // Three pages of 200-byte blocks (19 a page), then a fresh page.
            while (pages.size() < 4) {
                blocks.push_back(PageAllocator::Allocate(200));
                if (pages.empty() || pages.back() != PageAllocator::GetCurrentPage()) {
                    pages.push_back(PageAllocator::GetCurrentPage());
                }
            }
            void* onFourth = blocks.back();
            blocks.pop_back();
            ASSERT_EQ(blocks.size(), 3u * 19u);
            void* middleLast = blocks[2 * 19 - 1];
            for (void* block : blocks) {
                if (block != middleLast || !otherFreesLast) {
                    PageAllocator::Free(block);
                }
            }
            if (otherFreesLast) {
                OnFreshThread([&] { PageAllocator::Free(middleLast); });
            }

            void* filler = PageAllocator::Allocate(PageAllocator::kMaxPageRequest);
            Page* current = PageAllocator::GetCurrentPage();
            EXPECT_NE(std::find(pages.begin(), pages.begin() + 3, current), pages.begin() + 3)
                << "the next page is one of those just emptied";
            EXPECT_EQ(PageAllocator::GetFreePageCount(), 2);
            for (int i = 0; i < 3; ++i) {
                if (pages[i] != current) {
                    EXPECT_EQ(pages[i]->references.load(), 0) << "page " << i;
                }
            }
            PageAllocator::Free(filler);
            PageAllocator::Free(onFourth);
            PageAllocator::ReleaseThreadPage();
            const std::vector<Page*> all = DrainPool();
            for (Page* page : pages) {
                EXPECT_NE(std::find(all.begin(), all.end(), page), all.end());
                EXPECT_EQ(page->references.load(), 0);
            }
            Refill(all);
            Refill(drained);
        });
    }
}

// Threads living at once have buckets of their own, however many threads
// came and went before them: two busy threads on one bucket would queue on
// its lock and take each other's pages.
TEST(PageAllocator, LivingThreadsHaveBucketsOfTheirOwn) {
    const int32_t mine = PageAllocator::GetHomeBucket();
    for (int ended = 0; ended < 2 * PageAllocator::kBucketCount + 3; ++ended) {
        OnFreshThread([] { PageAllocator::Free(PageAllocator::Allocate(16)); });
    }
    constexpr int kLiving = PageAllocator::kBucketCount - 1;
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    std::vector<int32_t> buckets{mine};
    std::vector<std::thread> threads;
    for (int i = 0; i < kLiving; ++i) {
        threads.emplace_back([&] {
            const int32_t bucket = PageAllocator::GetHomeBucket();
            std::unique_lock<std::mutex> hold(lock);
            buckets.push_back(bucket);
            ++arrived;
            changed.notify_all();
            // Stay alive until every thread has its bucket.
            changed.wait(hold, [&] { return arrived == kLiving; });
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::sort(buckets.begin(), buckets.end());
    EXPECT_EQ(std::adjacent_find(buckets.begin(), buckets.end()), buckets.end())
        << "two living threads share a bucket";
    EXPECT_EQ(PageAllocator::GetHomeBucket(), mine);
}

TEST(PageAllocator, ExitingThreadGivesItsPageBack) {
    const std::vector<Page*> drained = DrainPool();
    void* survivor = nullptr;
    // A framework thread and a plain one, each ending with a live block.
    class Worker : public kqf::Thread {
    public:
        void Run() override { block = PageAllocator::Allocate(32); }
        void* block = nullptr;
    };
    Worker worker;
    ASSERT_TRUE(worker.Start(0));
    worker.Join();
    OnFreshThread([&] { survivor = PageAllocator::Allocate(32); });
    EXPECT_EQ(PageAllocator::GetFreePageCount(), 0) << "live blocks keep the pages";
    PageAllocator::Free(worker.block);
    PageAllocator::Free(survivor);
    EXPECT_EQ(PageAllocator::GetFreePageCount(), 2);

    // Without live blocks the page it took goes back as soon as the thread ends.
    Page* used = nullptr;
    OnFreshThread([&] {
        PageAllocator::Free(PageAllocator::Allocate(16));
        used = PageAllocator::GetCurrentPage();
        EXPECT_EQ(PageAllocator::GetFreePageCount(), 1);
    });
    EXPECT_EQ(PageAllocator::GetFreePageCount(), 2);
    EXPECT_EQ(used->references.load(), 0);
    Refill(drained);
}

TEST(PageAllocator, PagesComeBackInTheOrderTheyWereReturned) {
    const std::vector<Page*> drained = DrainPool();
    // With every bucket empty a new page comes from the heap.
    Page* pages[3];
    for (Page*& page : pages) {
        page = PageAllocator::GetPage();
        EXPECT_EQ(page->references.load(), 0);
        EXPECT_EQ(page->usableBytes, PageAllocator::kUsableBytes);
        for (Page* old : drained) {
            EXPECT_NE(page, old);
        }
    }
    for (Page* page : pages) {
        PageAllocator::ReturnPage(page);
    }
    EXPECT_EQ(PageAllocator::GetFreePageCount(), 3);
    for (Page* page : pages) {
        EXPECT_EQ(PageAllocator::GetPage(), page);
    }
    for (Page* page : pages) {
        PageAllocator::ReturnPage(page);
    }
    Refill(drained);
}

// Several threads allocate, fill and verify blocks and hand half of them to
// the next thread to free, so pages retire, recycle and cross threads.
TEST(PageAllocator, SurvivesCrossThreadChurn) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 3000;
    std::mutex handoffLock;
    std::vector<std::vector<void*>> handoff(kThreads);
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; ++id) {
        threads.emplace_back([&, id] {
            std::vector<std::pair<unsigned char*, uint64_t>> mine;
            for (int i = 0; i < kRounds; ++i) {
                const uint64_t n = 8 * (1 + (i * 7 + id) % 64);
                auto* p = static_cast<unsigned char*>(PageAllocator::Allocate(n));
                std::memset(p, id + 1, n);
                mine.emplace_back(p, n);
                if (mine.size() > 16) {
                    auto [q, size] = mine.front();
                    mine.erase(mine.begin());
                    for (uint64_t k = 0; k < size; ++k) {
                        if (q[k] != id + 1) {
                            ++corrupt;
                            break;
                        }
                    }
                    if (i % 2 == 0) {
                        std::lock_guard<std::mutex> lock(handoffLock);
                        handoff[(id + 1) % kThreads].push_back(q);
                    } else {
                        PageAllocator::Free(q);
                    }
                }
                if (i % 32 == 0) {
                    std::vector<void*> theirs;
                    {
                        std::lock_guard<std::mutex> lock(handoffLock);
                        theirs.swap(handoff[id]);
                    }
                    for (void* q : theirs) {
                        PageAllocator::Free(q);
                    }
                }
            }
            for (auto [q, size] : mine) {
                PageAllocator::Free(q);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (auto& list : handoff) {
        for (void* q : list) {
            PageAllocator::Free(q);
        }
    }
    EXPECT_EQ(corrupt.load(), 0);
    // Every page is back in the pool: nothing is live and every thread ended.
    const std::vector<Page*> all = DrainPool();
    for (Page* page : all) {
        EXPECT_EQ(page->references.load(), 0);
    }
    Refill(all);
}

// Makers end while their blocks are still live and being freed by a
// consumer: each maker frees some of its own blocks on pages it has left
// (counted, settled as it ends) and hands the rest over, so the consumer's
// frees race the maker's exit. Every block keeps its contents until freed,
// and once all are freed every page is back in the pool with no reference.
TEST(PageAllocator, ThreadsEndingWhileOthersFreeTheirBlocks) {
    const std::vector<Page*> drained = DrainPool();
    constexpr int kMakers = 3;
    constexpr int kRounds = 40;
    constexpr int kBlocks = 96;  // several pages' worth a round
    std::mutex lock;
    std::condition_variable ready;
    std::vector<std::pair<unsigned char*, unsigned char>> queue;
    int makersLeft = kMakers * kRounds;
    std::vector<Page*> carved;  // every page a maker carved from
    std::atomic<int> corrupt{0};
    auto intact = [&](const unsigned char* p, unsigned char value) {
        for (uint64_t k = 0; k < 64; ++k) {
            if (p[k] != value) {
                ++corrupt;
                return;
            }
        }
    };
    std::thread consumer([&] {
        for (;;) {
            std::vector<std::pair<unsigned char*, unsigned char>> taken;
            {
                std::unique_lock<std::mutex> hold(lock);
                ready.wait(hold, [&] { return !queue.empty() || makersLeft == 0; });
                if (queue.empty()) {
                    return;
                }
                taken.swap(queue);
            }
            for (auto [p, value] : taken) {
                intact(p, value);
                PageAllocator::Free(p);
            }
        }
    });
    std::vector<std::thread> makers;
    for (int id = 0; id < kMakers; ++id) {
        makers.emplace_back([&, id] {
            for (int round = 0; round < kRounds; ++round) {
                // A maker of its own each round: its exit is part of the race.
                std::thread maker([&] {
                    const auto value = static_cast<unsigned char>(1 + (id * kRounds + round) % 250);
                    std::vector<unsigned char*> blocks;
                    std::vector<Page*> pages;
                    for (int i = 0; i < kBlocks; ++i) {
                        auto* p = static_cast<unsigned char*>(
                            PageAllocator::Allocate(64 + 8 * static_cast<uint64_t>(i % 9)));
                        std::memset(p, value, 64);
                        blocks.push_back(p);
                        if (pages.empty() || pages.back() != PageAllocator::GetCurrentPage()) {
                            pages.push_back(PageAllocator::GetCurrentPage());
                        }
                    }
                    std::vector<std::pair<unsigned char*, unsigned char>> handed;
                    for (int i = 0; i < kBlocks; ++i) {
                        if (i % 3 == 0) {
                            intact(blocks[i], value);
                            PageAllocator::Free(blocks[i]);
                        } else {
                            handed.emplace_back(blocks[i], value);
                        }
                    }
                    std::lock_guard<std::mutex> hold(lock);
                    carved.insert(carved.end(), pages.begin(), pages.end());
                    queue.insert(queue.end(), handed.begin(), handed.end());
                    ready.notify_one();
                });
                maker.join();
                std::lock_guard<std::mutex> hold(lock);
                --makersLeft;
                ready.notify_one();
            }
        });
    }
    for (std::thread& t : makers) {
        t.join();
    }
    consumer.join();
    EXPECT_EQ(corrupt.load(), 0);
    // The consumer has ended too: nothing is live and no thread holds a page.
    const std::vector<Page*> all = DrainPool();
    for (Page* page : all) {
        EXPECT_EQ(page->references.load(), 0);
    }
    for (Page* page : carved) {
        EXPECT_NE(std::find(all.begin(), all.end(), page), all.end())
            << "a page stayed out of the pool with every block freed";
    }
    Refill(all);
    Refill(drained);
}

}  // namespace
