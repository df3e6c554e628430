/*
 * Checks TextureCache on its own, largely by its free list written out as text and by the stamps
 * of its entries. Small cases fix which region is taken and how it is cut, and a long
 * pseudo-random run compares evictions with a plain search of the entries. Most caches here are
 * small, so that cell numbers can be worked out by hand.
 */
#include "ui/script/texture_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using swf::SwfString;
using swf::TextureCache;
using Region = TextureCache::Region;

// Writes each region as width x height @ first cell, in list order, so that a comparison also
// checks the order in which split leaves its pieces.
std::vector<std::string> freeList(const TextureCache& cache) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < cache.freeBlockCount(); ++i) {
        const Region& r = cache.freeRegion(i);
        out.push_back(std::to_string(r.widthCells) + "x" + std::to_string(r.heightCells) + "@" +
                      std::to_string(r.cell));
    }
    return out;
}

// A 16 x 16-cell cache whose free list holds exactly the given regions.
void setFreeList(TextureCache& cache, const std::vector<Region>& regions) {
    Region all;
    ASSERT_TRUE(cache.allocate(cache.width(), cache.height(), all));
    ASSERT_EQ(cache.freeBlockCount(), 0);
    for (const Region& r : regions) {
        cache.pushFree(r);
    }
}

TEST(TextureCache, FreshCacheIsOneRegionAndSplitsRightThenBelow) {
    TextureCache cache(2048, 2048, 1, SwfString(""));
    EXPECT_EQ(cache.cellsPerRow(), 128);
    EXPECT_EQ(cache.cellRows(), 128);
    EXPECT_EQ(freeList(cache), (std::vector<std::string>{"128x128@0"}));
    EXPECT_STREQ(cache.name().c_str(), "TextureCacheAlpha");

    int32_t w = 20;
    int32_t h = 5;
    TextureCache::roundSize(w, h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    const TextureCache::Entry* entry = cache.add(1, 20, 5);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->widthCells, 2);
    EXPECT_EQ(entry->heightCells, 1);
    int32_t x0, y0, x1, y1;
    cache.rectangle(*entry, x0, y0, x1, y1);
    EXPECT_EQ(x1 - x0, 32);
    EXPECT_EQ(y1 - y0, 16);
    // The entry takes 2 x 1 of 128 x 128 cells; the piece on the right is as high as the entry,
    // the one below as wide as the cache.
    EXPECT_EQ(freeList(cache), (std::vector<std::string>{"126x1@2", "128x127@128"}));
}

TEST(TextureCache, NamesFollowTheKind) {
    EXPECT_STREQ(TextureCache(16, 16, 4, false, SwfString("")).name().c_str(), "TextureCacheRGBA");
    EXPECT_STREQ(TextureCache(16, 16, 4, true, SwfString("")).name().c_str(), "TextureCacheTarget");
    TextureCache odd(0, 17, 4, SwfString(""));
    EXPECT_EQ(odd.width(), 16);
    EXPECT_EQ(odd.height(), 32);
}

// One request against a prepared free list: after is the list expected when allocate returns,
// unchanged if nothing fits.
struct ChoiceCase {
    const char* what;
    std::vector<Region> free;
    int32_t w, h;          // cells
    int32_t expectedCell;  // -1: nothing fits
    std::vector<std::string> after;
};

// In rows of 16 cells a step down adds 16 to the cell number: taking 4 x 4 out of 4 x 8 at cell 8
// leaves the part below at 8 + 4 * 16 = 72, and 3 x 3 out of 5 x 5 at cell 40 leaves 43 on the
// right and 40 + 48 = 88 below.
TEST(TextureCache, AllocationTakesTheFirstFitUnlessALaterOneIsNarrowerOrLower) {
    const std::vector<ChoiceCase> cases = {
        {"the lower of 4x8 then 8x4", {{0, 4, 8}, {8, 8, 4}}, 4, 4, 8, {"4x8@0", "4x4@12"}},
        {"4x4 stays before 8x8", {{0, 4, 4}, {8, 8, 8}}, 4, 4, 0, {"8x8@8"}},
        {"the narrower of 8x4 then 4x8", {{0, 8, 4}, {8, 4, 8}}, 4, 4, 8, {"8x4@0", "4x4@72"}},
        {"equal sizes keep the first",
         {{0, 8, 8}, {8, 8, 8}},
         4,
         4,
         0,
         {"8x8@8", "4x4@4", "8x4@64"}},
        {"too small regions are passed over",
         {{0, 2, 9}, {2, 9, 2}, {40, 5, 5}},
         3,
         3,
         40,
         {"2x9@0", "9x2@2", "2x3@43", "5x2@88"}},
        {"nothing fits: list kept", {{0, 2, 2}, {2, 1, 8}}, 3, 3, -1, {"2x2@0", "1x8@2"}},
    };
    for (const ChoiceCase& c : cases) {
        TextureCache cache(256, 256, 1, SwfString(""));
        setFreeList(cache, c.free);
        Region out;
        const bool found = cache.allocate(c.w * 16, c.h * 16, out);
        EXPECT_EQ(found, c.expectedCell >= 0) << c.what;
        if (found) {
            EXPECT_EQ(out.cell, c.expectedCell) << c.what;
            EXPECT_EQ(out.widthCells, c.w) << c.what;
            EXPECT_EQ(out.heightCells, c.h) << c.what;
        }
        EXPECT_EQ(freeList(cache), c.after) << c.what;
    }
}

TEST(TextureCache, EvictionTakesTheSmallestStampThatFits) {
    // Whatever the table order of the keys, the older of two fitting
    // regions goes; an older region too small for the request is passed over.
    for (const bool oneIsOlder : {true, false}) {
        TextureCache cache(256, 256, 1, SwfString(""));
        // With no free region left, addEvicting has to evict. insert files the regions directly,
        // in the order that sets their stamps.
        setFreeList(cache, {});
        const Region small{0, 1, 1};
        const Region a{16, 4, 4};
        const Region b{64, 4, 4};
        const uint64_t older = oneIsOlder ? 1 : 2;
        const uint64_t newer = oneIsOlder ? 2 : 1;
        cache.insert(100, small);
        cache.insert(older, a);
        cache.insert(newer, b);
        EXPECT_LT(cache.find(older)->stamp, cache.find(newer)->stamp);
        EXPECT_LT(cache.find(100)->stamp, cache.find(older)->stamp);

        // 32 x 48 pixels are 2 x 3 cells: the 1 x 1 entry is older than both others but too small.
        const TextureCache::Entry* placed = cache.addEvicting(3, 32, 48);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->firstCell, a.cell);
        EXPECT_EQ(cache.find(older), nullptr);
        EXPECT_NE(cache.find(newer), nullptr);
        EXPECT_NE(cache.find(100), nullptr);
        // The victim is split as a free region would be.
        EXPECT_EQ(freeList(cache), (std::vector<std::string>{"2x3@18", "4x1@64"}));
        // The eviction records the stamp counter before the new entry takes its stamp from it, so
        // the two are equal.
        EXPECT_EQ(cache.lastResetStamp(), placed->stamp);
        EXPECT_EQ(cache.stampCounter(), placed->stamp + 1);
    }
    // No used region fits: nothing changes.
    TextureCache cache(64, 64, 1, SwfString(""));
    ASSERT_NE(cache.add(1, 64, 32), nullptr);
    ASSERT_NE(cache.add(2, 64, 32), nullptr);
    Region out;
    // The request is 4 x 3 cells and each entry is 4 x 2; neighbours are not joined to make room.
    EXPECT_FALSE(cache.allocateByEviction(64, 48, out));
    EXPECT_EQ(cache.entryCount(), 2);
}

// A long run of glyphs of mixed sizes, some keys placed again, in a full
// cache: every eviction must take the oldest entry that fits, as a search
// of every entry finds it.
TEST(TextureCache, EvictionsOfALongRunTakeTheOldestThatFits) {
    TextureCache cache(128, 128, 1, SwfString(""));
    std::vector<uint64_t> keys;
    uint32_t state = 7;
    auto next = [&state](uint32_t range) {
        // Unsigned wrap-around and the fixed start make every run draw the same sequence. The low
        // 8 bits are dropped because they repeat soonest in a generator of this kind.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % range;
    };
    int evictions = 0;
    for (int step = 0; step < 3000; ++step) {
        const int32_t w = 16 * static_cast<int32_t>(1 + next(3));
        const int32_t h = 16 * static_cast<int32_t>(1 + next(3));
        // One in five places a key already used again: a live one leaves
        // its old entry behind, replaced.
        const uint64_t key = !keys.empty() && next(5) == 0
                                 ? keys[next(static_cast<uint32_t>(keys.size()))]
                                 : static_cast<uint64_t>(step + 1);
        // An oldest of -1 means that no live entry fits. Evicted keys are skipped as find returns
        // null, and a key listed twice does no harm since it leads to one entry.
        uint64_t expected = 0;
        int64_t oldest = -1;
        for (uint64_t k : keys) {
            const TextureCache::Entry* e = cache.find(k);
            if (e != nullptr && e->widthCells * 16 >= w && e->heightCells * 16 >= h &&
                (oldest < 0 || e->stamp < oldest)) {
                oldest = e->stamp;
                expected = k;
            }
        }
        const int32_t expectedCell = oldest >= 0 ? cache.find(expected)->firstCell : -1;
        const int64_t resetStamp = cache.lastResetStamp();
        const TextureCache::Entry* placed = cache.addEvicting(key, w, h);
        if (placed == nullptr) {
            // Every size is at most 48 pixels in a cache of 128, so a refusal can only mean that
            // no entry was large enough.
            EXPECT_LT(oldest, 0) << "step " << step;
            continue;
        }
        keys.push_back(key);
        // Only an eviction moves the last reset stamp.
        if (cache.lastResetStamp() != resetStamp) {
            ++evictions;
            ASSERT_GE(oldest, 0) << "step " << step;
            // When the evicted key is the one being placed, find meets its new entry, so only
            // other keys can be checked for absence.
            if (expected != key) {
                EXPECT_EQ(cache.find(expected), nullptr) << "step " << step;
            }
            EXPECT_EQ(placed->firstCell, expectedCell) << "step " << step;
        }
    }
    EXPECT_GT(evictions, 1000);
}

TEST(TextureCache, StampsLookupsAndReset) {
    TextureCache cache(64, 64, 1, SwfString(""));
    const int64_t first = cache.stampCounter();
    const TextureCache::Entry* a = cache.add(1, 16, 16);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->stamp, first);
    EXPECT_EQ(cache.add(2, 16, 16)->stamp, first + 1);
    // A lookup does not renew the stamp.
    EXPECT_EQ(cache.find(1)->stamp, first);
    cache.pixels()[0] = 9;
    const uint32_t generation = cache.generation();
    cache.reset();
    // Two insertions and the reset itself each advance the counter by one: 3 in all.
    EXPECT_EQ(cache.stampCounter(), first + 3);
    EXPECT_EQ(cache.lastResetStamp(), first + 3);
    EXPECT_EQ(cache.generation(), generation + 1);
    EXPECT_EQ(cache.entryCount(), 0);
    EXPECT_EQ(cache.pixels()[0], 0);
    EXPECT_EQ(freeList(cache), (std::vector<std::string>{"4x4@0"}));
}

TEST(TextureCache, ARequestLargerThanTheCacheIsRefusedUntouched) {
    TextureCache cache(64, 64, 1, SwfString(""));
    ASSERT_NE(cache.add(1, 64, 64), nullptr);
    EXPECT_FALSE(cache.refusedAsTooLarge());
    const int64_t stamp = cache.stampCounter();
    for (const auto& [w, h] :
         std::vector<std::pair<int32_t, int32_t>>{{80, 16}, {16, 65}, {0x7FFFFFFF, 0x7FFFFFFF}}) {
        // 65 rounds up to 80 and the largest int is held at 0x7FFFFFF0, so each request exceeds
        // the 64 pixels on at least one side.
        EXPECT_EQ(cache.addEvicting(2, w, h), nullptr) << w << "x" << h;
        EXPECT_TRUE(cache.refusedAsTooLarge());
        EXPECT_NE(cache.find(1), nullptr);
        EXPECT_EQ(cache.stampCounter(), stamp);
    }
    // A request that fits once the cache is emptied is not "too large".
    EXPECT_EQ(cache.add(3, 16, 16), nullptr);
    // The cache is only full here: 16 x 16 would fit after a reset, so add has to clear the flag
    // that the loop left set.
    EXPECT_FALSE(cache.refusedAsTooLarge());
}

}  // namespace
