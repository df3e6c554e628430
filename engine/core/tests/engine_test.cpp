/*
 * Drives the engine's counted start and stop: the first start sets up the string pool, the process
 * buffer heap and the kernel block pool, and the stop that returns the count to zero takes them
 * down. The tests share that count, so one that left the engine started would fail the zero checks
 * at the top of others. The leak test uses its own thread because a process buffer heap belongs to
 * the thread that calls it.
 */
#include "vertix/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "capturing_logger.h"
#include "kqf/thread.h"
#include "vertix/core/const_string.h"
#include "vertix/core/heap.h"
#include "vertix/core/shared_constants.h"
#include "vertix/opencl/kernel_registry.h"

namespace vertix {
namespace {

TEST(Engine, StartAndStopAreCounted) {
    ASSERT_EQ(getEngineStartCount(), 0);
    EXPECT_TRUE(initEngine());
    // A repeated start answers false but still counts, so it needs an exit of its own.
    EXPECT_FALSE(initEngine());
    EXPECT_EQ(getEngineStartCount(), 2);
    EXPECT_EQ(core::SConstString::TPool::getBucketCount(), 32u);
    EXPECT_EQ(core::getProcessBufferHeap()->getArenaSize(), 65536u);
    EXPECT_EQ(core::getProcessBufferHeap()->getMaxSize(), 4194304u);
    opencl::CBlockPool* pool = opencl::CKernelRegistry::getInstance().getBlockPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->getBlockSize(), 10240u);
    EXPECT_EQ(pool->getBlockCount(), 100u);

    EXPECT_FALSE(exitEngine());  // still started once
    EXPECT_EQ(core::SConstString::TPool::getBucketCount(), 32u);
    EXPECT_TRUE(exitEngine());
    EXPECT_EQ(getEngineStartCount(), 0);
    EXPECT_EQ(core::SConstString::TPool::getBucketCount(), 0u);
    EXPECT_EQ(core::getProcessBufferHeap()->getArenaSize(), 0u);
    EXPECT_EQ(opencl::CKernelRegistry::getInstance().getBlockPool(), nullptr);
}

TEST(Engine, ExitWithoutStartChangesNothing) {
    ASSERT_EQ(getEngineStartCount(), 0);
    EXPECT_FALSE(exitEngine());
    EXPECT_EQ(getEngineStartCount(), 0);
}

TEST(Engine, RestartingDoesNotExhaustTheThreadHooks) {
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(initEngine());
        ASSERT_TRUE(exitEngine());
    }
    // Other subsystems can still register their hooks.
    EXPECT_GE(kqf::Thread::AddHooks([](void*) {}, [](void*) {}, nullptr), 0);
}

TEST(Engine, ShutdownReportsProcessBuffersStillInUse) {
    std::thread([] {
        test::ScopedCapture capture;
        ASSERT_TRUE(initEngine());
        void* leaked = core::allocProcessBuffer(100);
        // The stop succeeds despite the block in use; the leak shows up only in the log.
        ASSERT_TRUE(exitEngine());
        std::vector<std::string> lines = capture->lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0],
                  "Freeing process buffer heap would fail due to the following allocated blocks:");
        char block[64];
        // The report gives the block's capacity, not the size asked for: 100 rounded up to a
        // multiple of 8 is 104.
        std::snprintf(block, sizeof(block), "0x%p: %8u", leaked, 104u);
        EXPECT_EQ(lines[1], block);
        EXPECT_EQ(lines[2], "Freeing anyways (at Vertix exit)");
    }).join();
}

TEST(Engine, SharedConstants) {
    EXPECT_TRUE(core::IdentityMatrix.isIdentity());
    EXPECT_EQ(core::IdentityMatrix2[3], 1.0f);
    EXPECT_EQ(core::IdentityMatrix3(2, 2), 1.0f);
    EXPECT_EQ(&core::getSharedSpinLock(), &core::getSharedSpinLock());
    EXPECT_TRUE(core::getSharedSpinLock().TryLock());
    // The lock is one object shared by its callers, so leaving it held would block later users.
    core::getSharedSpinLock().Unlock();
}

}  // namespace
}  // namespace vertix
