/*
 * Tests the pool that carves blocks out of memory-mapped region files, the Mspace allocator on
 * plain memory, and the route from MemAlloc into the shared pool. The fixture supplies a fake
 * free-disk figure on top of the sandbox, so region creation can be allowed or refused at will.
 * Most pool tests build their own MMapAlloc and then check block addresses, region counts and the
 * files on disk.
 */
#include "kqf/mmap_alloc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "../mem/mspace.h"
#include "kqf/memory.h"
#include "platform/bundle.h"
#include "sandbox_fixture.h"

namespace {

// At file scope because the pool takes a plain function as its source, which cannot capture state.
// SetUp restores the figure, so a test that lowers it does not affect the next.
int32_t g_freeDiskMB = 100000;
int32_t FakeFreeDisk() {
    return g_freeDiskMB;
}

class MMapPool : public kqf::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        g_freeDiskMB = 100000;
        kqf::MMapAlloc::SetFreeDiskSpaceSource(&FakeFreeDisk);
    }
    void TearDown() override {
        kqf::MMapAlloc::SetFreeDiskSpaceSource(nullptr);
        SandboxTest::TearDown();
    }
    // Must match the names the pool gives its files. Indexes start at 0, so six regions use 0 to
    // 5.
    std::string RegionPath(int index) {
        return platform::TemporaryPath() + "/MMapAlloc.dump" + std::to_string(index);
    }
};

TEST_F(MMapPool, RefusesRequestsOfARegionOrMoreAndStaysUsable) {
    kqf::MMapAlloc pool;
    EXPECT_EQ(pool.Alloc(kqf::MMapAlloc::kRegionSize), nullptr);
    EXPECT_EQ(pool.GetRegionCount(), 0);
    // Runs on a second thread so that a lock left held by the refused request would show up as a
    // hang, even if that lock could be taken again by its owner.
    std::thread other([&] {
        void* block = pool.Alloc(1000);
        EXPECT_NE(block, nullptr);
        EXPECT_TRUE(pool.Free(block));
    });
    other.join();
    EXPECT_EQ(pool.GetRegionCount(), 1);
    EXPECT_EQ(pool.GetMappedMegabytes(), 64);
}

TEST_F(MMapPool, FreedBlockIsHandedOutAgainAndRegionBoundsAreExact) {
    kqf::MMapAlloc pool;
    void* a = pool.Alloc(4096);
    ASSERT_NE(a, nullptr);
    std::memset(a, 0x5a, 4096);
    EXPECT_TRUE(pool.Free(a));
    EXPECT_EQ(pool.Alloc(4096), a);

    struct stat st {};
    ASSERT_EQ(::stat(RegionPath(0).c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), kqf::MMapAlloc::kRegionSize);

    // Not pool blocks: null, heap memory, and the first byte past a region.
    int onStack = 0;
    EXPECT_FALSE(pool.Free(nullptr));
    EXPECT_FALSE(pool.Free(&onStack));
    auto* base = static_cast<uint8_t*>(a);
    // The block lies within the first pages of the mapping.
    auto* regionStart =
        reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base) & ~uintptr_t(4095));
    // One past the end is the closest address that must be refused. The rounding above finds the
    // mapping's start only while the block lies in its first 4096 bytes.
    EXPECT_FALSE(pool.Free(regionStart + kqf::MMapAlloc::kRegionSize));
}

TEST_F(MMapPool, AddsRegionsUpToSixAndNeverASeventh) {
    kqf::MMapAlloc pool;
    // A 64 MB region has less than 16 MB left after one such block, so each further request needs
    // a new region.
    const uint64_t big = 48u << 20;  // one such block fills a region
    std::vector<void*> blocks;
    for (int i = 0; i < kqf::MMapAlloc::kMaxRegions; ++i) {
        void* block = pool.Alloc(big);
        ASSERT_NE(block, nullptr) << i;
        blocks.push_back(block);
    }
    EXPECT_EQ(pool.GetRegionCount(), 6);
    EXPECT_EQ(pool.Alloc(big), nullptr);
    EXPECT_EQ(pool.GetRegionCount(), 6);
    EXPECT_EQ(::access(RegionPath(6).c_str(), F_OK), -1);
    EXPECT_TRUE(pool.Free(blocks[3]));
    // With all six regions full, the gap just freed is the only place that fits, so the same
    // address must come back.
    EXPECT_EQ(pool.Alloc(big), blocks[3]);
}

TEST_F(MMapPool, NoRegionWithLittleFreeDisk) {
    // Set before the first Alloc, since that call is what creates a region.
    g_freeDiskMB = 99;
    kqf::MMapAlloc pool;
    EXPECT_EQ(pool.Alloc(16), nullptr);
    EXPECT_EQ(pool.GetRegionCount(), 0);
    EXPECT_EQ(::access(RegionPath(0).c_str(), F_OK), -1);
}

TEST_F(MMapPool, StaleOrForeignRegionFileIsReplacedNotFollowed) {
    // A file elsewhere that a planted link points at must stay untouched.
    const std::string victim = root_ + "/victim";
    WriteFile(victim, "keep me");
    ::chmod(victim.c_str(), 0755);
    ASSERT_EQ(::symlink(victim.c_str(), RegionPath(0).c_str()), 0);

    kqf::MMapAlloc pool;
    void* block = pool.Alloc(64);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xee, 64);
    EXPECT_EQ(ReadFile(victim), "keep me");

    struct stat st {};
    // lstat looks at the path itself; stat would follow a link that was still there and report on
    // the victim.
    ASSERT_EQ(::lstat(RegionPath(0).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The victim's mode 0755 would give 0111 here, so a mode taken over from it would be noticed.
    EXPECT_EQ(st.st_mode & 0111, 0u) << "region files carry no execute bits";
}

TEST_F(MMapPool, ConcurrentAllocAndFreeKeepBlocksApart) {
    kqf::MMapAlloc pool;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, t] {
            std::mt19937 rng(t);
            std::vector<std::pair<uint8_t*, size_t>> live;
            for (int i = 0; i < 2000; ++i) {
                // Holds at most 32 blocks of up to 3000 bytes per thread, about 384 KB for four
                // threads, which is why a single region must be enough at the end.
                if (live.size() < 32 && (rng() & 1)) {
                    const size_t size = 1 + rng() % 3000;
                    auto* p = static_cast<uint8_t*>(pool.Alloc(size));
                    ASSERT_NE(p, nullptr);
                    // Each thread fills with its own value, 1 to 4, so a foreign write into a live
                    // block changes what the check below reads.
                    std::memset(p, t + 1, size);
                    live.emplace_back(p, size);
                } else if (!live.empty()) {
                    auto [p, size] = live.back();
                    live.pop_back();
                    for (size_t k = 0; k < size; k += 97) {
                        ASSERT_EQ(p[k], t + 1) << "block overwritten by another thread";
                    }
                    ASSERT_TRUE(pool.Free(p));
                }
            }
            for (auto [p, size] : live) {
                pool.Free(p);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(pool.GetRegionCount(), 1);
}

TEST(Mspace, CoalescesFreedNeighboursBackIntoOneBlock) {
    std::vector<uint8_t> memory(1 << 16);
    kqf::mem::Mspace* space = kqf::mem::Mspace::CreateWithBase(memory.data(), memory.size());
    ASSERT_NE(space, nullptr);
    const size_t initial = space->FreeBytes();
    void* a = space->Malloc(100);
    void* b = space->Malloc(200);
    void* c = space->Malloc(300);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_EQ(space->Malloc(1 << 16), nullptr);
    // Freed out of order to cover the merges: b has live neighbours on both sides, a then joins
    // the free block after it, and c joins the one before it.
    space->Free(b);
    space->Free(a);
    space->Free(c);
    EXPECT_EQ(space->FreeBytes(), initial);
    // Equal byte counts could also come from several fragments; only one merged block can serve a
    // request of this size.
    EXPECT_NE(space->Malloc(initial), nullptr) << "the whole space is one block again";
    EXPECT_EQ(kqf::mem::Mspace::CreateWithBase(memory.data(), 32), nullptr);
}

TEST_F(MMapPool, FrontServesPoolFirstRequestsFromThePool) {
    kqf::MMapAlloc* pool = kqf::MMapAlloc::GetInstance();
    // The instance is shared by the whole process and may already have regions, so the check is
    // relative to this count.
    const int32_t before = pool->GetRegionCount();
    auto* block = static_cast<uint8_t*>(kqf::MemAlloc(256, kqf::kMemPoolFirst | kqf::kMemZero));
    EXPECT_GE(pool->GetRegionCount(), std::max(before, 1));
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[255], 0);
    kqf::MemFree(block);  // returned to the pool; ASan would flag a free() of it
}

}  // namespace
