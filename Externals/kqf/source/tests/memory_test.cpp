#include "kqf/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A pool double that serves blocks from one fixed arena and records every call.
struct FakePool {
    static constexpr size_t kArena = 1 << 16;
    alignas(16) static inline unsigned char arena[kArena];
    // Grows through the whole run: neither Free nor SetUp lowers it, so blocks of different tests
    // never overlap, and all tests together must fit in the 64 KB arena.
    static inline size_t used = 0;
    static inline int allocs = 0;
    static inline int frees = 0;
    static void* Alloc(uint64_t size) {
        // Refuses what the real pool refuses: 64 MB or more, or no room.
        if (size >= (64u << 20) || used + size + 16 > kArena) {
            return nullptr;
        }
        ++allocs;
        void* block = arena + used;
        std::memset(block, 0xAB, size);  // pool memory is not cleared on its own
        // Rounds up to a multiple of 16 to keep the next block aligned: 64 stays 64, while 20
        // would become 32.
        used += (size + 15) & ~size_t(15);
        return block;
    }
    static bool Free(void* block) {
        auto* p = static_cast<unsigned char*>(block);
        // Returning false for an address outside the arena, without counting it, tells a heap
        // block from a pool block.
        if (p < arena || p >= arena + kArena) {
            return false;
        }
        ++frees;
        return true;
    }
};

const kqf::MemPoolBackend kFakeBackend{&FakePool::Alloc, &FakePool::Free};

class MemoryFront : public ::testing::Test {
protected:
    void SetUp() override {
        kqf::SetMemPoolBackend(&kFakeBackend);
        kqf::SetMemPoolAlive(true);
        kqf::SetBulletUseMMapPool(false);
        FakePool::allocs = FakePool::frees = 0;
    }
    void TearDown() override {
        kqf::SetMemPoolAlive(false);
        kqf::SetMemPoolBackend(nullptr);
    }
    static bool InPool(void* p) {
        auto* b = static_cast<unsigned char*>(p);
        return b >= FakePool::arena && b < FakePool::arena + FakePool::kArena;
    }
};

TEST_F(MemoryFront, ZeroByteRequestGivesAFreeableBlock) {
    void* block = kqf::MemAlloc(0, 0);
    ASSERT_NE(block, nullptr);
    kqf::MemFree(block);
    kqf::MemFree(nullptr);
}

TEST_F(MemoryFront, HeapBlocksAreZeroedPoolBlocksOnlyOnRequest) {
    auto* heap = static_cast<unsigned char*>(kqf::MemAlloc(4096, 0));
    EXPECT_EQ(std::vector<unsigned char>(heap, heap + 4096), std::vector<unsigned char>(4096, 0));
    kqf::MemFree(heap);

    auto* dirty = static_cast<unsigned char*>(kqf::MemAlloc(64, kqf::kMemPoolFirst));
    ASSERT_TRUE(InPool(dirty));
    EXPECT_EQ(dirty[0], 0xAB);
    auto* clean =
        static_cast<unsigned char*>(kqf::MemAlloc(64, kqf::kMemPoolFirst | kqf::kMemZero));
    ASSERT_TRUE(InPool(clean));
    EXPECT_EQ(std::vector<unsigned char>(clean, clean + 64), std::vector<unsigned char>(64, 0));
    kqf::MemFree(dirty);
    kqf::MemFree(clean);
    EXPECT_EQ(FakePool::frees, 2);
}

TEST_F(MemoryFront, PoolRefusalFallsBackToTheHeap) {
    // Exactly 64 MB, the smallest size that Alloc turns down for its size alone.
    void* big = kqf::MemAlloc(64u << 20, kqf::kMemPoolFirst);
    EXPECT_FALSE(InPool(big));
    kqf::MemFree(big);
    EXPECT_EQ(FakePool::frees, 0);
}

TEST_F(MemoryFront, FrameworkAndPhysicsHooksChooseTheirSource) {
    void* kqfBlock = kqf::KqfAlloc(32, kqf::kMemPoolFirst | kqf::kMemZero);
    EXPECT_FALSE(InPool(kqfBlock)) << "framework allocations never use the pool";
    kqf::KqfFree(kqfBlock);

    void* off = kqf::BulletAllocDefault(32);
    EXPECT_FALSE(InPool(off));
    kqf::SetBulletUseMMapPool(true);
    void* on = kqf::BulletAllocDefault(32);
    EXPECT_TRUE(InPool(on));
    // This block was made while the switch was off and is freed while it is on, so the free must
    // go by the block, not by the current setting.
    kqf::BulletFreeDefault(off);
    kqf::BulletFreeDefault(on);

    void* array = kqf::MemAllocArray(16);
    EXPECT_TRUE(InPool(array));
    kqf::MemFreeArray(array);
}

TEST_F(MemoryFront, BlocksGoToFreeWhenThePoolIsNotAlive) {
    kqf::SetMemPoolAlive(false);
    void* heap = kqf::MemAlloc(16, 0);
    kqf::MemFree(heap);
    EXPECT_EQ(FakePool::frees, 0);
}

TEST(MemoryFrontDeathTest, ExhaustionEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Asks for 2^63 - 1 bytes, which no heap can grant. The call runs in a child process, which
    // must die with this text on stderr.
    EXPECT_DEATH(kqf::MemAlloc(UINT64_MAX / 2, 0), "out of memory");
}

}  // namespace
