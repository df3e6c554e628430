#include "vertix/video/unpack_triangles.h"

#include <gtest/gtest.h>

#include <vector>

#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

struct Case {
    const char* name;
    uint32_t type;
    uint32_t first;
    uint32_t end;
    std::vector<uint32_t> indices;  // empty: the vertex sequence
    uint32_t base;
    std::vector<uint32_t> expected;
};

std::vector<uint32_t> run16(const Case& c) {
    std::vector<uint16_t> out(64, 0xEEEE);
    uint16_t* end;
    if (c.indices.empty()) {
        end = unpackTriangles(c.type, c.first, c.end, out.data(), 6, c.base);
    } else {
        std::vector<uint16_t> source(c.indices.begin(), c.indices.end());
        end = unpackTriangles(c.type, c.first, c.end, EIT_16BIT, source.data(), out.data(), 6,
                              c.base);
    }
    return std::vector<uint32_t>(out.data(), end);
}

std::vector<uint32_t> run32From8(const Case& c) {
    std::vector<uint32_t> out(64, 0xEEEEEEEE);
    uint32_t* end;
    if (c.indices.empty()) {
        end = unpackTriangles(c.type, c.first, c.end, out.data(), 12, c.base);
    } else {
        std::vector<uint8_t> source(c.indices.begin(), c.indices.end());
        end = unpackTriangles(c.type, c.first, c.end, EIT_8BIT, source.data(), out.data(), 12,
                              c.base);
    }
    return std::vector<uint32_t>(out.data(), end);
}

TEST(UnpackTriangles, ConvertsEachPrimitiveTypeToATriangleList) {
    const Case cases[] = {
        {"strip from vertices",
         EPT_TRIANGLE_STRIP,
         0,
         4,
         {},
         10,
         {10, 11, 12, 11, 13, 12, 12, 13, 14, 13, 15, 14}},
        {"strip from indices",
         EPT_TRIANGLE_STRIP,
         0,
         4,
         {7, 8, 9, 10, 11, 12},
         0,
         {7, 8, 9, 9, 8, 10, 9, 10, 11, 11, 10, 12}},
        {"strip from the middle",
         EPT_TRIANGLE_STRIP,
         2,
         4,
         {7, 8, 9, 10, 11, 12},
         0,
         {9, 10, 11, 11, 10, 12}},
        {"fan", EPT_TRIANGLE_FAN, 0, 3, {5, 6, 7, 8, 9}, 0, {5, 6, 7, 5, 7, 8, 5, 8, 9}},
        {"fan from the middle", EPT_TRIANGLE_FAN, 1, 2, {5, 6, 7, 8, 9}, 0, {5, 7, 8}},
        {"quad list", EPT_QUADS, 0, 1, {0, 1, 2, 3}, 0, {1, 0, 2, 2, 0, 3}},
        {"quad strip", EPT_QUAD_STRIP, 0, 1, {4, 5, 6, 7}, 0, {4, 5, 6, 6, 5, 7}},
        {"list with base", EPT_TRIANGLES, 1, 2, {0, 1, 2, 3, 4, 5}, 1, {4, 5, 6}},
        {"list block copy", EPT_TRIANGLES, 0, 2, {0, 1, 2, 3, 4, 5}, 0, {0, 1, 2, 3, 4, 5}},
        {"empty range", EPT_TRIANGLES, 2, 2, {0, 1, 2, 3, 4, 5}, 0, {}},
        {"lines write nothing", EPT_LINES, 0, 2, {0, 1, 2, 3}, 0, {}},
        {"quads need indices", EPT_QUADS, 0, 1, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run16(c), c.expected);
        EXPECT_EQ(run32From8(c), c.expected);
    }
}

TEST(UnpackTriangles, UnknownIndexTypeWritesNothing) {
    const uint16_t source[3] = {0, 1, 2};
    uint16_t out[3] = {};
    EXPECT_EQ(unpackTriangles(EPT_TRIANGLES, 0, 1, 3u, source, out, 6, 0), out);
}

// 16-bit output refuses a range whose largest index plus the base passes
// 65535 (nothing written, the caller reports its error) instead of wrapping
// it onto the first vertices; 32-bit output takes the same range.
TEST(UnpackTriangles, SixteenBitOutputRefusesIndicesPast65535) {
    struct Range {
        const char* name;
        uint32_t type;
        uint32_t first;
        uint32_t end;
        std::vector<uint32_t> indices;  // empty: the vertex sequence
        uint32_t base;
        bool fits;
    };
    const Range ranges[] = {
        {"list index at the limit", EPT_TRIANGLES, 0, 1, {0, 1, 65535}, 0, true},
        {"list index past the limit with base", EPT_TRIANGLES, 0, 1, {0, 1, 65535}, 1, false},
        {"strip second triangle past the limit",
         EPT_TRIANGLE_STRIP,
         0,
         2,
         {0, 1, 2, 65535},
         1,
         false},
        {"strip triangle before the large index",
         EPT_TRIANGLE_STRIP,
         0,
         1,
         {0, 1, 2, 65535},
         1,
         true},
        {"fan centre past the limit", EPT_TRIANGLE_FAN, 1, 2, {65535, 1, 2, 3}, 1, false},
        {"quads past the limit", EPT_QUADS, 0, 1, {0, 1, 2, 65534}, 2, false},
        {"quad strip past the limit", EPT_QUAD_STRIP, 0, 1, {0, 1, 2, 65535}, 1, false},
        {"vertex list up to 65535", EPT_TRIANGLES, 0, 21845, {}, 0, true},
        {"vertex list past 65535", EPT_TRIANGLES, 0, 21846, {}, 0, false},
        {"vertex fan at the limit", EPT_TRIANGLE_FAN, 0, 1, {}, 65533, true},
        {"vertex fan past the limit", EPT_TRIANGLE_FAN, 0, 1, {}, 65534, false},
        {"vertex strip whose base passes the limit",
         EPT_TRIANGLE_STRIP,
         0,
         1,
         {},
         0xFFFFFFF0u,
         false},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.name);
        const size_t triangles = (r.end - r.first) * (r.type >= EPT_QUAD_STRIP ? 2u : 1u);
        std::vector<uint16_t> out16(triangles * 3, 0xEEEE);
        std::vector<uint32_t> out32(triangles * 3, 0xEEEEEEEE);
        uint16_t* end16;
        uint32_t* end32;
        if (r.indices.empty()) {
            end16 = unpackTriangles(r.type, r.first, r.end, out16.data(), 6, r.base);
            end32 = unpackTriangles(r.type, r.first, r.end, out32.data(), 12, r.base);
        } else {
            const std::vector<uint32_t>& source = r.indices;
            end16 = unpackTriangles(r.type, r.first, r.end, EIT_32BIT, source.data(), out16.data(),
                                    6, r.base);
            end32 = unpackTriangles(r.type, r.first, r.end, EIT_32BIT, source.data(), out32.data(),
                                    12, r.base);
        }
        EXPECT_EQ(end32, out32.data() + out32.size());
        if (r.fits) {
            EXPECT_EQ(end16, out16.data() + out16.size());
            for (size_t i = 0; i < out16.size(); ++i) {
                EXPECT_EQ(out16[i], out32[i]) << i;
            }
        } else {
            EXPECT_EQ(end16, out16.data());
            EXPECT_EQ(out16[0], 0xEEEE);
        }
    }
}

// A range far beyond what 16 bits can index is refused at once, without a
// loop running over it.
TEST(UnpackTriangles, SixteenBitVertexFormRefusesHugeRanges) {
    uint16_t out[3] = {0xEEEE, 0xEEEE, 0xEEEE};
    for (uint32_t type : {EPT_TRIANGLES, EPT_TRIANGLE_STRIP, EPT_TRIANGLE_FAN, EPT_QUAD_STRIP}) {
        EXPECT_EQ(unpackTriangles(type, 0, 0xFFFFFFFFu, out, 6, 0), out) << type;
    }
    EXPECT_EQ(out[0], 0xEEEE);
}

TEST(UnpackTriangles, StrideLeavesGapsBetweenTriangles) {
    uint32_t out[8];
    std::fill(std::begin(out), std::end(out), 0xAAAAAAAAu);
    uint32_t* end = unpackTriangles(EPT_TRIANGLES, 0, 2, out, 16, 0);
    EXPECT_EQ(end, out + 7);
    EXPECT_EQ(out[3], 0xAAAAAAAAu);
    EXPECT_EQ(out[4], 3u);
    EXPECT_EQ(out[6], 5u);
}

TEST(PrimitiveCounts, FollowEachPrimitiveType) {
    EXPECT_EQ(getPrimitiveCount(EPT_TRIANGLE_STRIP, 1), 0u);
    EXPECT_EQ(getTriangleCount(EPT_QUADS, 10), 4u);
    EXPECT_EQ(getIndexCount(EPT_LINES, 5), 10u);
    EXPECT_EQ(getIndexCount(EPT_QUAD_STRIP, 3), 8u);
    EXPECT_EQ(getIndexCount(99, 3), 0u);
}

}  // namespace
}  // namespace vertix::video
