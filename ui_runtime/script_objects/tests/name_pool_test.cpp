/*
 * Checks that a name pool hands out one lasting record per exact spelling, and that the block
 * arena beneath it places memory as expected. The pool tests look at record addresses and at the
 * arena's byte total to tell whether a text sits inside its record or behind it. The arena tests
 * then check rounding, zeroing, block choice and refusal directly. Each test builds its own pool
 * or arena, so no state passes between them.
 */
#include "ui/script_objects/name_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace swf {
namespace {

TEST(NamePool, SameTextSameRecordCaseDifferentTextsTwo) {
    NamePool pool;
    const SwfString* a = pool.intern("onPress");
    const SwfString* b = pool.intern(SwfString("onPress"));
    const SwfString* c = pool.intern("ONPRESS");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c) << "the pool compares exactly";
    // Equal hashes put both spellings in the same place, so the pool must compare the texts
    // themselves to keep them apart.
    EXPECT_EQ(a->hash(), c->hash()) << "under one case-folded hash";
    EXPECT_STREQ(c->c_str(), "ONPRESS");
    EXPECT_EQ(pool.count(), 2);
    EXPECT_TRUE(a->isInterned());
    EXPECT_EQ(pool.intern(*a), a) << "an interned name is never copied again";
    // A copy of an interned name is an ordinary string.
    const SwfString copy(*a);
    EXPECT_FALSE(copy.isInterned());
    // The copy has lost the interned mark, so it is found again by its text and leads back to the
    // first record.
    EXPECT_EQ(pool.intern(copy), a);
}

TEST(NamePool, ShortNamesInlineLongerOnesBehindTheirRecord) {
    NamePool pool;
    // Each name starts a fresh allocation: the record's address tells where
    // the arena put it, and the used mark how much it took.
    struct Case {
        int32_t length;
        bool behind;
    };
    // 14 characters is the longest text kept inside the record and 15 the shortest placed behind
    // it. The lengths all differ, so no name is found already in the pool.
    const Case cases[] = {{0, false}, {13, false}, {14, false}, {15, true}, {200, true}};
    for (const Case& c : cases) {
        const std::string text(static_cast<size_t>(c.length), 'n');
        const uint64_t before = pool.arena().totalBytes();
        const SwfString* s = pool.intern(text.c_str());
        ASSERT_NE(s, nullptr) << c.length;
        const uint64_t used = pool.arena().totalBytes() - before;
        EXPECT_EQ(s->length(), c.length);
        EXPECT_STREQ(s->c_str(), text.c_str());
        EXPECT_EQ(s->isHeap(), c.behind) << c.length;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % alignof(SwfString), 0u) << c.length;
        if (c.behind) {
            EXPECT_EQ(s->c_str(), reinterpret_cast<const char*>(s) + sizeof(SwfString))
                << "the text follows its record in one allocation";
            EXPECT_EQ(s->c_str()[c.length], '\0');
            constexpr size_t a = alignof(SwfString);
            // Record, text and terminator are rounded up to a multiple of the alignment by adding
            // a - 1 and masking the low bits. With an alignment of 8, 41 bytes become 48 and 40
            // stay 40.
            EXPECT_EQ(used, (sizeof(SwfString) + c.length + 1 + a - 1) & ~(a - 1));
            EXPECT_EQ(s->flags() & SwfString::kOwnsBuffer, 0u) << "never freed on its own";
        } else {
            EXPECT_EQ(used, sizeof(SwfString));
        }
    }
}

TEST(NamePool, ClearedPoolIsUsableAgain) {
    NamePool pool;
    for (int i = 0; i < 3000; ++i) {
        pool.intern(("name_of_member_" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(pool.count(), 3000);
    EXPECT_GT(pool.arena().blockCount(), 1);
    EXPECT_STREQ(pool.intern("name_of_member_2999")->c_str(), "name_of_member_2999");
    EXPECT_EQ(pool.count(), 3000);
    // The blocks go with the names, so a record pointer obtained earlier must not be used after
    // this.
    pool.clear();
    EXPECT_EQ(pool.count(), 0);
    EXPECT_EQ(pool.arena().blockCount(), 0);
    EXPECT_STREQ(pool.intern("again")->c_str(), "again");
    EXPECT_EQ(pool.count(), 1);
}

TEST(BlockArena, RoundsZeroesAndBumps) {
    BlockArena arena;
    uint8_t* a = static_cast<uint8_t*>(arena.alloc(5));
    uint8_t* b = static_cast<uint8_t*>(arena.alloc(4));
    EXPECT_EQ(b - a, 8) << "5 bytes round up to 8";
    // Fills the padding of the first allocation too; the later check for zeroes shows that none of
    // it reaches the next ones.
    std::memset(a, 0xAB, 8);
    uint8_t* c = static_cast<uint8_t*>(arena.alloc(0));
    EXPECT_EQ(c - b, 4) << "an empty allocation takes nothing";
    uint8_t* d = static_cast<uint8_t*>(arena.alloc(12));
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(d[i], 0);
    }
    // 8 + 4 + 0 + 12: the total counts rounded sizes.
    EXPECT_EQ(arena.totalBytes(), 24u);
    EXPECT_EQ(arena.blockCount(), 1);
}

TEST(BlockArena, LargeAllocationsGetTheirOwnBlock) {
    BlockArena arena;
    arena.alloc(100);
    void* big = arena.alloc(65537);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(arena.blockCount(), 2);
    EXPECT_EQ(arena.block(1).capacity, 65540u) << "its own size, rounded";
    // The first block still has room and takes the next small allocation.
    uint8_t* small = static_cast<uint8_t*>(arena.alloc(8));
    // 100 is already a multiple of 4, so the next allocation starts exactly there.
    EXPECT_EQ(small, arena.block(0).data + 100);
    EXPECT_EQ(arena.alloc(65536), arena.block(2).data) << "exactly a block fits a new block";
    EXPECT_EQ(arena.block(2).capacity, 65536u);
    // Sizes that do not fit 32 bits are refused instead of wrapping.
    EXPECT_EQ(arena.alloc(static_cast<size_t>(0xFFFFFFFEull)), nullptr);
}

TEST(BlockArena, OnlyTheLastThreeBlocksAreSearched) {
    BlockArena arena(64);
    arena.alloc(8);  // block 0 keeps 56 bytes free
    arena.alloc(64);
    arena.alloc(64);
    arena.alloc(64);  // blocks 1-3 full
    EXPECT_EQ(arena.blockCount(), 4);
    // Blocks 1 to 3 are full, and the 56 free bytes of block 0 are out of reach, so a fifth block
    // is made.
    arena.alloc(8);
    EXPECT_EQ(arena.blockCount(), 5) << "block 0 is no longer searched";
    EXPECT_EQ(arena.block(0).used, 8u);
}

}  // namespace
}  // namespace swf
