/*
 * Checks how CRangePool splits pages of host memory into ranges and takes them back. A test first
 * allocates a region, then ranges inside it, and judges the result by the page and region counters
 * and by the bytes read back through the piece chain. The pool writes its page headers into a
 * buffer the test owns, so that buffer has to outlive the pool. The fixture supplies a small Index
 * pool; tests of vertex alignment, failed allocation and region length build their own Vertex
 * pools.
 */
#include "streaming/range_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

// A page gives up 16 bytes to its header, so 240 of the 256 can be handed out. The sizes in the
// fixture's tests are worked out from that 240 and have to change with it.
constexpr uint32_t kPage = 256;

std::vector<uint8_t> Pattern(uint32_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) {
        // The step of 7 is odd, so the values repeat only after 256 bytes and data copied to a
        // slightly shifted place reads back differently. Sums wrap: with seed 1, byte 37 is 1 +
        // 259 = 260, stored as 4.
        v[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return v;
}

// The range's data, piece by piece.
std::vector<uint8_t> ReadBack(const CRangePool& pool, const RangePiece* piece) {
    std::vector<uint8_t> out;
    for (; piece != nullptr; piece = piece->next) {
        // DataOffset counts from the start of the pool, not of the page or region. A null piece
        // skips the loop and gives an empty vector.
        const uint8_t* at = pool.GetHostCopy() + piece->DataOffset();
        out.insert(out.end(), at, at + piece->DataBytes());
    }
    return out;
}

class RangePoolTest : public ::testing::Test {
protected:
    // Has to be declared before pool: members are initialised in declaration order, and pool takes
    // host.data().
    std::vector<uint8_t> host = std::vector<uint8_t>(kPage * 16);
    CRangePool pool{host.data(), kPage, 16, CRangePool::Kind::Index, 3};
};

TEST_F(RangePoolTest, AFreshPoolHasOneFreeBlockPerPage) {
    for (uint32_t p = 0; p < 16; ++p) {
        EXPECT_TRUE(pool.IsPageFresh(p));
        EXPECT_EQ(pool.GetPageFreeBlockCount(p), 1u);
        EXPECT_EQ(pool.GetPageFreeBytes(p), kPage - 16);
        EXPECT_EQ(pool.GetPageUse(p), 0);
        EXPECT_FALSE(pool.IsPageUsed(p));
    }
    // The header flag and the free block's offset share the first word.
    uint32_t head;
    // Page 3 begins at byte 768. The low bits of its first word hold 0x10, the offset of the free
    // block just behind the 16-byte header; the top bits hold the flag.
    std::memcpy(&head, host.data() + 3 * kPage, 4);
    EXPECT_EQ(head, 0xF0000010u);
}

TEST_F(RangePoolTest, AWholePageRangeTakesTheLowestFreshPageWhole) {
    const uint32_t region = pool.AllocateRegion(2, true);
    const PoolRegion* r = pool.GetRegion(region);
    ASSERT_NE(r, nullptr);
    // The region was asked for with 2, yet an Index pool keeps it with a unit of 4.
    EXPECT_EQ(r->unit, 4u);
    const auto data = Pattern(kPage - 16, 1);
    RangePiece* range = pool.AllocateRange(region, kPage - 16, data.data());
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->next, nullptr);
    EXPECT_EQ(range->offset, r->firstPage * kPage + 16);
    EXPECT_EQ(range->length, kPage - 16);
    EXPECT_TRUE(pool.IsPageUsed(r->firstPage));
    EXPECT_EQ(pool.GetPageFreeBlockCount(r->firstPage), 0u);
    // A page with no free block left is not on the region's list of partly used pages, so the list
    // stays empty.
    EXPECT_EQ(r->partialPages, CRangePool::kNone);
    // The count is one for the region itself plus one for each live range.
    EXPECT_EQ(r->users, 2u);
    EXPECT_EQ(ReadBack(pool, range), data);
}

TEST_F(RangePoolTest, SmallLeftoversGoWithTheBlock) {
    const uint32_t region = pool.AllocateRegion(2, true);
    // 240 free bytes; 232 taken leaves 8, less than a free block's 12.
    RangePiece* range = pool.AllocateRange(region, 232, nullptr);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->length, 240u);
    EXPECT_EQ(range->tail, 8u);
    // 200 taken leaves 40: the page keeps a free block and joins the list.
    RangePiece* second = pool.AllocateRange(region, 200, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->length, 200u);
    const PoolRegion* r = pool.GetRegion(region);
    // The list head is the byte offset of a page, not its number; dividing and multiplying by
    // kPage rounds the range's offset down to its page start.
    EXPECT_EQ(r->partialPages, second->offset / kPage * kPage);
    EXPECT_EQ(r->freeBytes, 40);
}

TEST_F(RangePoolTest, FreeingEveryRangeOfAPageMakesItFreshAgain) {
    const uint32_t region = pool.AllocateRegion(2, true);
    std::vector<RangePiece*> ranges;
    for (int i = 0; i < 5; ++i) {
        ranges.push_back(pool.AllocateRange(region, 40, nullptr));
        ASSERT_NE(ranges.back(), nullptr);
    }
    // Five ranges of 40 bytes take 200 of the page's 240, so all of them can share the page of the
    // first.
    const uint32_t page = ranges[0]->offset / kPage;
    ASSERT_TRUE(pool.IsPageUsed(page));
    // Out of order, so that merging with both neighbours happens.
    for (int i : {1, 3, 0, 4, 2}) {
        pool.FreeRange(ranges[i], true);
    }
    EXPECT_TRUE(pool.IsPageFresh(page));
    EXPECT_FALSE(pool.IsPageUsed(page));
    EXPECT_EQ(pool.GetPageFreeBytes(page), kPage - 16);
    EXPECT_EQ(pool.GetPageFreeBlockCount(page), 1u);
    // A page that is fresh again no longer counts towards the region's free bytes, though the
    // region stays allocated.
    EXPECT_EQ(pool.GetRegion(region)->freeBytes, 0);
    EXPECT_EQ(pool.GetRegion(region)->users, 1u);
    EXPECT_EQ(pool.GetLivePieceCount(), 0);
}

TEST_F(RangePoolTest, FreedRegionIdsAreReusedOldestFirst) {
    const uint32_t a = pool.AllocateRegion(2, true);
    const uint32_t b = pool.AllocateRegion(2, true);
    const uint32_t c = pool.AllocateRegion(2, true);
    // No range exists yet, so this counts the regions lying over page 0, not the ranges in it.
    EXPECT_EQ(pool.GetPageUse(0), 3);
    pool.ReleaseRegion(c);
    pool.ReleaseRegion(a);
    EXPECT_EQ(pool.GetRegion(a), nullptr);
    // c was released before a, so it comes back first; a last-in, first-out list would return a
    // here.
    EXPECT_EQ(pool.AllocateRegion(2, true), c);
    EXPECT_EQ(pool.AllocateRegion(2, true), a);
    EXPECT_EQ(pool.GetRegionCount(), 3u);
    (void)b;
}

TEST_F(RangePoolTest, ARangeThatDoesNotFitChangesNothing) {
    // This pool shares its host bytes with the fixture's pool, so the fixture's pool must stay
    // unused in this test.
    CRangePool small(host.data(), kPage, 16, CRangePool::Kind::Vertex, 3);
    // Stride 4: 65535 x 4 bytes is more than the pool; the region is all 16 pages.
    const uint32_t region = small.AllocateRegion(4, true);
    // Sixteen pages hold 16 x 240 = 3840 bytes, so at most 840 are left after this range, which
    // has to span several pages. Both 2000 and 900 are therefore too much.
    ASSERT_NE(small.AllocateRange(region, 3000, nullptr), nullptr);
    const uint32_t freeBefore = small.GetPageFreeBytes(15);
    const int64_t piecesBefore = small.GetLivePieceCount();
    const int32_t regionFreeBefore = small.GetRegion(region)->freeBytes;
    // Past what is left: refused at once or by the search, with no trace.
    EXPECT_EQ(small.AllocateRange(region, 2000, nullptr), nullptr);
    EXPECT_EQ(small.AllocateRange(region, 900, nullptr), nullptr);
    EXPECT_EQ(small.GetPageFreeBytes(15), freeBefore);
    EXPECT_EQ(small.GetLivePieceCount(), piecesBefore);
    EXPECT_EQ(small.GetRegion(region)->freeBytes, regionFreeBefore);
    EXPECT_EQ(small.GetRegion(region)->users, 2u);
}

TEST(RangePool, VertexRangesAreUnitAlignedFromTheRegionStart) {
    constexpr uint32_t kStride = 12;
    std::vector<uint8_t> host(1024 * 8);
    CRangePool pool(host.data(), 1024, 8, CRangePool::Kind::Vertex, 5);
    const uint32_t region = pool.AllocateRegion(kStride, true);
    // Vertex positions are counted from here, behind the first page's header. As 1024 is no
    // multiple of 12, later pages need padding: data on the second page could start 1024 bytes
    // from base, but the next multiple of 12 is 1032, 8 bytes further on.
    const uint32_t base = pool.GetRegionStart(region) + 16;
    std::vector<RangePiece*> ranges;
    std::vector<std::vector<uint8_t>> sources;
    for (uint32_t i = 0; i < 12; ++i) {
        // The remainder is taken before 5 is added, giving 5, 42, 79, 26 and so on vertices. The
        // first two ranges use 47 of the 84 that fit on a page, so the 79 of the third cannot
        // follow them there whole.
        sources.push_back(Pattern(kStride * (5 + 37 * i % 90), uint8_t(i)));
        RangePiece* r =
            pool.AllocateRange(region, uint32_t(sources.back().size()), sources.back().data());
        ASSERT_NE(r, nullptr) << i;
        ranges.push_back(r);
    }
    bool split = false;
    for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(ReadBack(pool, ranges[i]), sources[i]) << i;
        for (const RangePiece* p = ranges[i]; p != nullptr; p = p->next) {
            EXPECT_EQ((p->DataOffset() - base) % kStride, 0u);
            // No vertex is cut between two pieces.
            EXPECT_EQ(p->DataBytes() % kStride, 0u);
            split = split || p->next != nullptr;
        }
    }
    EXPECT_TRUE(split) << "the fixture should make some range span pages";
}

TEST(RangePool, RegionLengthsComeFromThePoolsOwnGenerator) {
    std::vector<uint8_t> hostA(1024 * 2048);
    std::vector<uint8_t> hostB(1024 * 2048);
    CRangePool a(hostA.data(), 1024, 2048, CRangePool::Kind::Vertex, 11);
    CRangePool b(hostB.data(), 1024, 2048, CRangePool::Kind::Vertex, 11);
    for (int i = 0; i < 20; ++i) {
        // The C library generator is put in a different state before each pool's call. Lengths
        // drawn from std::rand would drift apart, while two pools built with the same last
        // argument, 11, must agree.
        std::srand(unsigned(i));
        for (int k = 0; k < i; ++k) {
            (void)std::rand();
        }
        const PoolRegion ra = *a.GetRegion(a.AllocateRegion(16, false));
        std::srand(999);
        const PoolRegion rb = *b.GetRegion(b.AllocateRegion(16, false));
        EXPECT_EQ(ra.firstPage, rb.firstPage);
        EXPECT_EQ(ra.endPage, rb.endPage);
        // 16 x 65535 bytes are 1023 pages; a normal region takes 511 to 1022.
        const uint32_t length = ra.endPage - ra.firstPage;
        EXPECT_GE(length, 511u);
        EXPECT_LT(length, 1023u);
    }
    // Passing true gives the full length instead of a drawn one. The 20 regions before it already
    // span far more than 2048 pages together, so regions may overlap.
    const PoolRegion exact = *a.GetRegion(a.AllocateRegion(16, true));
    EXPECT_EQ(exact.endPage - exact.firstPage, 1023u);
}

}  // namespace
