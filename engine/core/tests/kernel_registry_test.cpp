/*
 * Checks the block pool, which hands out fixed-size blocks linked into lists, and the kernel
 * registry, which owns such a pool and creates kernels by name. A list is added with an element
 * size and an alignment, and blocks are then allocated and freed through its index. The registry
 * is a single shared object, so its test ends with a shutdown that drops the pool.
 */
#include "vertix/opencl/kernel_registry.h"

#include <gtest/gtest.h>

namespace vertix::opencl {

namespace {

// The registry only hands on what a creator answers, so the creators here
// answer the address of a marker instead of a real kernel.
int gFirstMarker;
int gSecondMarker;
// The result is only compared as an address; following it would treat an int as a kernel.
IKernel* makeFirst() {
    return reinterpret_cast<IKernel*>(&gFirstMarker);
}
IKernel* makeSecond() {
    return reinterpret_cast<IKernel*>(&gSecondMarker);
}

// Objects at namespace scope in one file are constructed in the order they are declared, so gFirst
// registers the name before gSecond does.
SKernelRegistration gFirst("test.kernel", makeFirst);
SKernelRegistration gSecond("test.kernel", makeSecond);

TEST(BlockPool, HandsOutEveryBlockOnceThenNull) {
    Ref<CBlockPool> pool(new CBlockPool(10240, 100));
    uint32_t list = pool->addList(16, 4);
    for (int i = 0; i < 100; ++i) {
        ASSERT_NE(pool->allocateBlock(list), nullptr) << i;
    }
    // The pool does not grow: once its 100 blocks are out, the answer is null.
    EXPECT_EQ(pool->allocateBlock(list), nullptr);
}

TEST(BlockPool, AlignedListCapacityAndHeader) {
    Ref<CBlockPool> pool(new CBlockPool(10240, 4));
    uint32_t list = pool->addList(48, 16);
    auto* data = static_cast<uint8_t*>(pool->allocateBlock(list));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
    CBlockPool::SBlockHeader header = pool->getHeader(0);
    // The storage is 16-byte aligned, so the data start 16 bytes into the block.
    EXPECT_EQ(header.capacity, (10240 - 16) / 48);
    EXPECT_EQ(header.count, 0);
    EXPECT_EQ(header.next, CBlockPool::kNone);
    EXPECT_EQ(header.previous, CBlockPool::kNone);
}

TEST(BlockPool, FreeingRelinksTheList) {
    Ref<CBlockPool> pool(new CBlockPool(64, 8));
    uint32_t list = pool->addList(8, 8);
    void* first = pool->allocateBlock(list);
    void* middle = pool->allocateBlock(list);
    void* last = pool->allocateBlock(list);
    ASSERT_TRUE(first && middle && last);
    // Blocks 0, 1 and 2 were given out in that order, so freeing the middle one has to join 0 and
    // 2 in both directions and clear its own links.
    pool->freeBlock(middle, list);
    EXPECT_EQ(pool->getHeader(0).next, 2);
    EXPECT_EQ(pool->getHeader(2).previous, 0);
    EXPECT_EQ(pool->getHeader(1).next, CBlockPool::kNone);
    EXPECT_FALSE(pool->isUsed(1));
    pool->freeBlock(last, list);
    EXPECT_EQ(pool->getList(list)->last, 0);
    EXPECT_EQ(pool->getHeader(0).next, CBlockPool::kNone);
    // The freed blocks are found again, lowest first.
    EXPECT_EQ(pool->allocateBlock(list), middle);
    EXPECT_EQ(pool->getList(list)->last, 1);
}

TEST(KernelRegistry, InitialiseReplacesThePoolAndKeepsTheFirstCreator) {
    CKernelRegistry& registry = CKernelRegistry::getInstance();
    registry.initialise(128, 3);
    // This reference keeps the old pool alive across the second initialise. It also stops the new
    // pool from getting the same address, which would defeat the comparison below.
    Ref<CBlockPool> old(registry.getBlockPool());
    registry.initialise(256, 2);
    EXPECT_NE(registry.getBlockPool(), old.get());
    EXPECT_EQ(old->getBlockSize(), 128u);  // still valid for its holders
    EXPECT_EQ(registry.getBlockPool()->getBlockSize(), 256u);

    EXPECT_EQ(registry.createKernel("unknown"), nullptr);
    EXPECT_EQ(registry.createKernel(nullptr), nullptr);
    EXPECT_EQ(registry.createKernel("test.kernel"), reinterpret_cast<IKernel*>(&gFirstMarker));
    registry.shutdown();
    EXPECT_EQ(registry.getBlockPool(), nullptr);
}

}  // namespace
}  // namespace vertix::opencl
