/*
 * Exercises a block pool purely through its counters and the addresses it hands out. Each test
 * builds its own pool with a small first chunk, so a handful of takes is enough to open further
 * chunks. The purge test switches on the third option and the destroy hook test the fourth; the
 * second caps the chunk size.
 */
#include "streaming/block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

TEST(StreamBlockPool, BlocksAreReusedAndChunksDouble) {
    // A 12-byte request is served with 16-byte blocks.
    CBlockPool pool(12, CBlockPool::SOptions{4, 0, false, false});
    EXPECT_EQ(pool.GetBlockSize(), 16u);
    std::vector<void*> taken;
    for (int i = 0; i < 4 + 8 + 1; ++i) {
        taken.push_back(pool.Take());
    }
    // 4, then 8, then 16 blocks.
    EXPECT_EQ(pool.GetChunkCount(), 3u);
    EXPECT_EQ(std::set<void*>(taken.begin(), taken.end()).size(), taken.size());
    void* last = taken.back();
    pool.GiveBack(last);
    EXPECT_EQ(pool.Take(), last);
    EXPECT_EQ(pool.GetLiveCount(), 13);
}

TEST(StreamBlockPool, BlockLimitCapsChunkGrowth) {
    // 24 bytes hold three 8-byte blocks, so the second chunk gets 3 blocks where doubling would
    // give 4.
    CBlockPool pool(8, CBlockPool::SOptions{2, 3 * 8, false, false});
    for (int i = 0; i < 2 + 3 + 3; ++i) {
        pool.Take();
    }
    EXPECT_EQ(pool.GetChunkCount(), 3u);
}

TEST(StreamBlockPool, PurgeFreesOnlyWhollyFreeChunks) {
    CBlockPool pool(8, CBlockPool::SOptions{2, 0, true, false});
    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i) {
        blocks.push_back(pool.Take());  // chunks of 2 and 4
    }
    // Give back in a scrambled order: the list must stay address-sorted for
    // the purge to see the first chunk whole.
    pool.GiveBack(blocks[1]);
    // Block 3 lies in the second chunk, which still has live blocks and so survives the first
    // purge.
    pool.GiveBack(blocks[3]);
    pool.GiveBack(blocks[0]);
    pool.Purge();
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    // The remaining free block of the second chunk is still handed out.
    EXPECT_EQ(pool.Take(), blocks[3]);
    for (void* b : {blocks[2], blocks[3], blocks[4], blocks[5]}) {
        pool.GiveBack(b);
    }
    pool.Purge();
    EXPECT_EQ(pool.GetChunkCount(), 0u);
    EXPECT_EQ(pool.GetLiveCount(), 0);
}

std::vector<void*> gDestroyed;

TEST(StreamBlockPool, DestroyRunsTheHookOnLiveBlocksOnly) {
    gDestroyed.clear();
    std::vector<void*> live;
    {
        CBlockPool pool(16, CBlockPool::SOptions{3, 0, false, true});
        pool.SetDestroyHook([](void* b) { gDestroyed.push_back(b); });
        std::vector<void*> all;
        for (int i = 0; i < 7; ++i) {
            all.push_back(pool.Take());
        }
        // Blocks 0, 3 and 6 stay live; the hook must skip the four given back when the scope ends.
        for (int i = 0; i < 7; ++i) {
            if (i % 3 == 0) {
                live.push_back(all[i]);
            } else {
                pool.GiveBack(all[i]);
            }
        }
    }
    std::sort(live.begin(), live.end());
    std::sort(gDestroyed.begin(), gDestroyed.end());
    EXPECT_EQ(gDestroyed, live);
}

}  // namespace
