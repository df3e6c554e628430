/*
 * Feeds small raw vertex streams to the two bounds functions and checks the box they write. After
 * the type come the components per element, the stride in bytes and the element count. Axes that a
 * stream does not supply come out as 0.
 */
#include "vertix/core/stream_bounds.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "vertix/video/vertex_attribute.h"

namespace vertix::core {
namespace {

TEST(StreamBounds, SignedAndUnsignedShortsCompareInTheirOwnType) {
    const int16_t values[2] = {-5, 7};
    aabbox3df box;
    computeStreamBounds(values, video::EVVT_SHORT, 1, 2, 2, box);
    EXPECT_EQ(box, aabbox3df(-5, 0, 0, 7, 0, 0));
    // Read as unsigned, the bits of -5 become 65536 - 5 = 65531, so 7 is now the minimum.
    computeStreamBounds(values, video::EVVT_USHORT, 1, 2, 2, box);
    EXPECT_EQ(box, aabbox3df(7, 0, 0, 65531, 0, 0));
}

TEST(StreamBounds, TwoComponentStreamWithStride) {
    // Texture coordinates interleaved with a padding float: stride 12.
    const float data[] = {0.5f, 0.25f, 99.0f, -1.0f, 2.0f, -99.0f, 0.0f, 0.0f, 42.0f};
    aabbox3df box;
    computeStreamBounds(data, video::EVVT_FLOAT, 2, 12, 3, box);
    EXPECT_EQ(box, aabbox3df(-1, 0, 0, 0.5f, 2, 0));
}

TEST(StreamBounds, SingleElementEmptyRangeAndUnknownType) {
    const int8_t one[4] = {3, -4, 5, 100};
    aabbox3df box;
    // The fourth component, 100, has no place in the box, and a single element makes both corners
    // equal.
    computeStreamBounds(one, video::EVVT_BYTE, 4, 4, 1, box);
    EXPECT_EQ(box, aabbox3df(3, -4, 5, 3, -4, 5));
    computeStreamBounds(one, video::EVVT_BYTE, 3, 3, 0, box);
    EXPECT_EQ(box, aabbox3df(0, 0, 0, 0, 0, 0));
    const aabbox3df before(1, 2, 3, 4, 5, 6);
    box = before;
    // An unknown type leaves the box as it was, whereas the empty range above resets it to zero.
    computeStreamBounds(one, 7, 3, 3, 1, box);
    EXPECT_EQ(box, before);
}

TEST(StreamBounds, UnsignedIntAboveSignedRange) {
    const uint32_t values[2] = {0x80000000u, 1u};
    aabbox3df box;
    computeStreamBounds(values, video::EVVT_UINT, 1, 4, 2, box);
    EXPECT_EQ(box.minEdge.x, 1.0f);
    // 2^31 is exact in a float; read as signed it would be negative and become the minimum.
    EXPECT_EQ(box.maxEdge.x, 2147483648.0f);
}

TEST(StreamBounds, TransformedUnitCube) {
    std::vector<float> cube;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i give x, y and z, so i = 5 is the corner (1, 0, 1).
        cube.push_back(float(i & 1));
        cube.push_back(float((i >> 1) & 1));
        cube.push_back(float((i >> 2) & 1));
    }
    CMatrix4<float> m;
    m.setTranslation({1, 2, 3});
    m[3] = 55.0f;  // the fourth column is never read
    aabbox3df box;
    computeTransformedStreamBounds(cube.data(), video::EVVT_FLOAT, 3, 12, 8, box, m);
    EXPECT_EQ(box, aabbox3df(1, 2, 3, 2, 3, 4));

    const aabbox3df before(9, 9, 9, 9, 9, 9);
    box = before;
    computeTransformedStreamBounds(cube.data(), video::EVVT_SHORT, 3, 12, 8, box, m);
    EXPECT_EQ(box, before);
    computeTransformedStreamBounds(cube.data(), video::EVVT_FLOAT, 3, 12, 0, box, m);
    EXPECT_EQ(box, aabbox3df(0, 0, 0, 0, 0, 0));
}

}  // namespace
}  // namespace vertix::core
