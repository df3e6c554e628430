#include "vertix/core/paged_block_pool.h"

#include <vector>

#include <gtest/gtest.h>

namespace vertix::core {
namespace {

constexpr uint32_t kPage = 256;

class PagedBlockPoolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pool.init(memory.data(), kPage, 3)); }

    std::vector<uint8_t> memory = std::vector<uint8_t>(kPage * 3, 0xAB);
    SPagedBlockPool pool;
};

TEST_F(PagedBlockPoolTest, InitGivesEveryPageOneFreeBlock) {
    for (uint32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(pool.getHeaderWord(p, 0), 0xF0000010u);
        EXPECT_EQ(pool.getOwner(p), 0xFFFFFFFFu);
        EXPECT_TRUE(pool.isPageFree(p));
        EXPECT_EQ(pool.getFreeBlock(p, 16), std::make_pair(16u, kPage - 16));
    }
    EXPECT_EQ(memory[kPage - 1], 0);  // the region is zero-filled
    SPagedBlockPool bad;
    EXPECT_FALSE(bad.init(memory.data(), 20, 1));
}

TEST_F(PagedBlockPoolTest, CarvePartAndWholeBlocks) {
    pool.setOwner(0, 7);
    EXPECT_EQ(pool.carve(0, 16, 64), kPage - 16 - 64);
    EXPECT_FALSE(pool.isPageFree(0));
    EXPECT_EQ(pool.getFirstFree(0), 80u);
    EXPECT_EQ(pool.getFreeBlock(0, 80).second, kPage - 80);
    // Carving the whole (last) block empties the list; the owner index in the
    // header is not touched by the unlink.
    EXPECT_EQ(pool.carve(0, 80, kPage - 80), 0u);
    EXPECT_EQ(pool.getHeaderWord(0, 0), 0u);
    EXPECT_EQ(pool.getOwner(0), 7u);
}

TEST_F(PagedBlockPoolTest, ReleaseMergesNeighboursAndRestoresFreePage) {
    pool.setOwner(1, 42);
    pool.carve(1, 16, kPage - 16);  // the whole page in use
    // Free [16,48) and [80,112), then release [48,80) between them.
    auto r = pool.release(1, 16, 32, 0);
    EXPECT_EQ(r, std::make_pair(0u, 16u));
    EXPECT_EQ(pool.getOwner(1), 42u);  // the list end has no back link to write
    r = pool.release(1, 80, 32, 0);
    EXPECT_EQ(r, std::make_pair(16u, 80u));
    EXPECT_EQ(pool.findFreeNeighbours(1, 60, 0), std::make_pair(16u, 80u));
    r = pool.release(1, 48, 32, 0);
    EXPECT_EQ(r, std::make_pair(16u, 16u));
    EXPECT_EQ(pool.getFreeBlock(1, 16).second, 96u);
    EXPECT_EQ(pool.getFirstFree(1), 16u);
    EXPECT_FALSE(pool.isPageFree(1));
    EXPECT_EQ(pool.getOwner(1), 42u);
    // Releasing the rest of the page sets the free flags again.
    pool.release(1, 112, kPage - 112, 0);
    EXPECT_EQ(pool.getHeaderWord(1, 0), 0xF0000010u);
    EXPECT_EQ(pool.getFreeBlock(1, 16).second, kPage - 16);
    EXPECT_EQ(pool.getOwner(1), 42u);
}

TEST_F(PagedBlockPoolTest, ReleaseBeforeFirstFreeBlockLinksHeader) {
    pool.carve(0, 16, 64);                // free: [80, 256)
    auto r = pool.release(0, 32, 16, 0);  // not adjacent to anything
    EXPECT_EQ(r, std::make_pair(0u, 32u));
    EXPECT_EQ(pool.getFirstFree(0), 32u);
    EXPECT_EQ(pool.findFreeNeighbours(0, 100, 0), std::make_pair(80u, 0u));
    // [48, 80) joins both sides: 32..256 is one block.
    pool.release(0, 48, 32, 0);
    EXPECT_EQ(pool.getFreeBlock(0, 32).second, kPage - 32);
    EXPECT_EQ(pool.getOwner(0), 0xFFFFFFFFu);
}

TEST_F(PagedBlockPoolTest, PageLists) {
    uint8_t* head = nullptr;
    pool.pushPage(0, &head);
    EXPECT_EQ(head, pool.getPage(0));
    EXPECT_EQ(pool.getHeaderWord(0, 2), 0xFFFFFFFFu);
    EXPECT_EQ(pool.getHeaderWord(0, 3), 0xFFFFFFFFu);
    pool.pushPage(1, &head);
    pool.pushPage(2, &head);  // list: 2, 1, 0
    EXPECT_EQ(pool.getHeaderWord(2, 2), kPage);
    EXPECT_EQ(pool.getHeaderWord(1, 3), 2 * kPage);
    // Middle page out: 2, 0.
    pool.removePage(1, &head);
    EXPECT_EQ(pool.getHeaderWord(2, 2), 0u);
    EXPECT_EQ(pool.getHeaderWord(0, 3), 2 * kPage);
    // Tail page out: it has no next page to update.
    pool.removePage(0, &head);
    EXPECT_EQ(pool.getHeaderWord(2, 2), 0xFFFFFFFFu);
    // The only page out empties the list.
    pool.removePage(2, &head);
    EXPECT_EQ(head, nullptr);
}

TEST_F(PagedBlockPoolTest, RemovingHeadPromotesNext) {
    uint8_t* head = nullptr;
    pool.pushPage(0, &head);
    pool.pushPage(1, &head);
    pool.removePage(1, &head);
    EXPECT_EQ(head, pool.getPage(0));
    EXPECT_EQ(pool.getHeaderWord(0, 3), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace vertix::core
