/*
 * Checks how CRenderStatePack applies a compact byte pack to an SRenderState. A test assembles the
 * pack with PackBytes: three masks, then one 32-bit word of flag values if a flag is announced,
 * then the announced values, then the announced bytes. The payload carries no tags, so it has to
 * be appended in ascending mask-bit order or later states land in the wrong fields. unpack() runs
 * the class against a fresh record and gathers the record, the separate alpha-test outputs, the
 * consumed size and the unheld bits in one Unpacked for the expectations.
 */
#include "vertix/video/render_state_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vertix::video {
namespace {

// Builds a pack byte by byte, little-endian, as a scene file holds it.
class PackBytes {
public:
    // Writes just the 8-byte header; the caller appends the payload. Nothing checks that the two
    // agree, so a mask that doesn't match shows up as a wrong size or field.
    PackBytes(uint16_t flagMask, uint16_t valueMask, uint32_t byteMask) {
        u16(flagMask);
        u16(valueMask);
        u32(byteMask);
    }
    PackBytes& u16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    PackBytes& u32(uint32_t v) {
        // Low byte first whatever the host's byte order: 0x80402010 is stored as 10 20 40 80.
        for (int s = 0; s < 32; s += 8) {
            bytes.push_back(static_cast<uint8_t>(v >> s));
        }
        return *this;
    }
    PackBytes& f32(float f) {
        uint32_t v;
        // Copies the bit pattern, where a cast would convert the number: 0.5f must become
        // 0x3F000000, not 0.
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    PackBytes& u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// The odd starting values 99 and 12345 let a test tell an output that was left alone from one that
// was written.
struct Unpacked {
    SRenderState record;
    bool alphaTest = false;
    uint8_t alphaFunc = 99;
    uint32_t size = 12345;
    uint64_t unheld = 0;
};

Unpacked unpack(const std::vector<uint8_t>& bytes, size_t available) {
    Unpacked u;
    SRenderStateRef ref{&u.record};
    u.unheld =
        CRenderStatePack(bytes.data(), available).unpack(ref, &u.alphaTest, &u.alphaFunc, &u.size);
    return u;
}

Unpacked unpack(const std::vector<uint8_t>& bytes) {
    return unpack(bytes, bytes.size());
}

TEST(RenderStatePack, EmptyPackIsEightBytesAndChangesNothing) {
    const Unpacked u = unpack(PackBytes(0, 0, 0).bytes);
    EXPECT_EQ(u.size, 8u);
    EXPECT_EQ(u.unheld, 0u);
    EXPECT_EQ(u.record, SRenderState());
    EXPECT_FALSE(u.alphaTest);
    EXPECT_EQ(u.alphaFunc, 99);
}

TEST(RenderStatePack, ValueWithoutFlagsFollowsTheMasks) {
    // With no flag announced there is no flag word, so the float sits at offset 8 and the size is
    // 8 + 4 = 12.
    const Unpacked u = unpack(PackBytes(0, 1u << 1, 0).f32(0.5f).bytes);
    EXPECT_EQ(u.size, 12u);
    EXPECT_FLOAT_EQ(u.record.alphaReference, 0.5f);
}

TEST(RenderStatePack, AlphaTestStatesGoToTheOutputsOnly) {
    // Header 8, flag word 4 and one byte make 13. A flag's value uses the same bit position in the
    // word as in the mask, here bit 1.
    const Unpacked u = unpack(PackBytes(1u << 1, 0, 1u << 4).u32(1u << 1).u8(5).bytes);
    EXPECT_EQ(u.size, 13u);
    EXPECT_TRUE(u.alphaTest);
    EXPECT_EQ(u.alphaFunc, 5);
    EXPECT_EQ(u.record, SRenderState());
}

TEST(RenderStatePack, FlagsSetAndClearTheirRecordBits) {
    // Present: blending (on), depth test (off), depth writes (on), polygon
    // offset fill (on), stencil test (on), and the two unheld ones.
    const uint16_t mask = 1u << 0 | 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 14 | 1u << 15;
    // Bits 4, 6 and 15 are announced but clear. Bit 4 thus turns the depth test off, while 6 and
    // 15 still appear in unheld, which reports presence rather than value.
    const uint32_t values = 1u << 0 | 1u << 5 | 1u << 7 | 1u << 14;
    const Unpacked u = unpack(PackBytes(mask, 0, 0).u32(values).bytes);
    EXPECT_EQ(u.size, 12u);
    EXPECT_TRUE(u.record.getBlend());
    EXPECT_FALSE(u.record.getDepthTest());
    EXPECT_TRUE(u.record.getDepthWrite());
    EXPECT_TRUE(u.record.getPolygonOffsetFill());
    EXPECT_TRUE(u.record.getStencilTest());
    EXPECT_EQ(u.unheld, CRenderStatePack::kUnheldFlag6 | CRenderStatePack::kUnheldFlag15);
}

TEST(RenderStatePack, ValueStatesKeepTheirPositions) {
    // Value 3 takes 8 bytes and value 4 is skipped; the values after them must
    // still land right.
    const uint16_t mask = 1u << 0 | 1u << 3 | 1u << 4 | 1u << 5 | 1u << 7 | 1u << 9;
    // The first two 0xDEADBEEF words are value 3, the third is value 4 and the last is value 9.
    // The single float of value 7 fills both polygon offset fields. The total is 8 + 7 * 4 + 1 =
    // 37 bytes.
    PackBytes pack(0, mask, 1u << 6);
    pack.u32(0x80402010u)
        .u32(0xDEADBEEF)
        .u32(0xDEADBEEF)
        .u32(0xDEADBEEF)
        .f32(3.0f)
        .f32(2.5f)
        .u32(0xDEADBEEF)
        .u8(4);
    const Unpacked u = unpack(pack.bytes);
    EXPECT_EQ(u.size, pack.bytes.size());
    EXPECT_EQ(u.record.blendColor, 0x80402010u);
    EXPECT_FLOAT_EQ(u.record.lineWidth, 3.0f);
    EXPECT_FLOAT_EQ(u.record.polygonOffsetFactor, 2.5f);
    EXPECT_FLOAT_EQ(u.record.polygonOffsetUnits, 2.5f);
    EXPECT_EQ(u.record.getDepthFunc(), 4u);
    EXPECT_EQ(u.unheld, CRenderStatePack::kUnheldValue3);
}

TEST(RenderStatePack, ByteStatesFillTheirFields) {
    // Blend equations, both factor pairs, cull face, polygon mode, carried
    // value, stencil function, reference, mask and the three operations.
    const uint32_t mask = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 5 | 1u << 7 | 1u << 8 |
                          1u << 9 | 1u << 10 | 1u << 11 | 1u << 13 | 1u << 15 | 1u << 16 | 1u << 17;
    // Fourteen mask bits announce sixteen bytes, because bits 2 and 3 each take a source and a
    // destination byte. 0xEE belongs to bit 13 and must be stepped over for the three operations
    // to read 3, 4 and 7.
    PackBytes pack(0, 0, mask);
    pack.u8(1)
        .u8(2)
        .u8(4)
        .u8(5)
        .u8(6)
        .u8(7)
        .u8(1)
        .u8(1)
        .u8(3)
        .u8(2)
        .u8(0x42)
        .u8(0x0F)
        .u8(0xEE)
        .u8(3)
        .u8(4)
        .u8(7);
    const Unpacked u = unpack(pack.bytes);
    EXPECT_EQ(u.size, pack.bytes.size());
    EXPECT_EQ(u.record.getBlendEquation(), 1u);
    EXPECT_EQ(u.record.getBlendEquationAlpha(), 2u);
    EXPECT_EQ(u.record.getBlendSrc(), 4u);
    EXPECT_EQ(u.record.getBlendDst(), 5u);
    EXPECT_EQ(u.record.getBlendSrcAlpha(), 6u);
    EXPECT_EQ(u.record.getBlendDstAlpha(), 7u);
    EXPECT_EQ(u.record.getCullFace(), 1u);
    EXPECT_EQ(u.record.getPolygonMode(), 1u);
    EXPECT_EQ(u.record.getPackedExtra(), 3u);
    EXPECT_EQ(u.record.getStencilFunc(), 2u);
    EXPECT_EQ(u.record.getStencilRef(), 0x42u);
    EXPECT_EQ(u.record.getStencilMask(), 0x0Fu);
    EXPECT_EQ(u.record.getStencilFail(), 3u);
    EXPECT_EQ(u.record.getStencilDepthFail(), 4u);
    EXPECT_EQ(u.record.getStencilPass(), 7u);
}

// A byte too wide for its field stays in it: cull face is 2 bits, and the
// polygon mode and carried value above it keep their values.
TEST(RenderStatePack, WideByteDoesNotSpillIntoNeighbouringFields) {
    // 0xFF cut to two bits is 3. Comparing the whole record, not just the cull face, is what would
    // reveal a spill.
    const Unpacked u = unpack(PackBytes(0, 0, 1u << 5).u8(0xFF).bytes);
    SRenderState expected;
    expected.setCullFace(3);
    EXPECT_EQ(u.record, expected);
}

TEST(RenderStatePack, PresentMaskJoinsTheThreeMasks) {
    // Distinct digits expose the layout: value mask in bits 48 to 63, flag mask in 32 to 47, byte
    // mask in 0 to 31. Seven bytes cannot hold the header, so that mask reads as 0.
    const std::vector<uint8_t> bytes = PackBytes(0x0102, 0x0304, 0x05060708).bytes;
    EXPECT_EQ(CRenderStatePack(bytes.data(), bytes.size()).getPresentMask(), 0x0304010205060708ull);
    EXPECT_EQ(CRenderStatePack(bytes.data(), 7).getPresentMask(), 0u);
}

// A pack cut off in the file (masks announcing more than is there) is read
// nowhere past its end and changes nothing.
TEST(RenderStatePack, TruncatedPackChangesNothing) {
    PackBytes pack(1u << 0, 1u << 1 | 1u << 3, 1u << 2);
    pack.u32(1).f32(0.5f).u32(0).u32(0).u8(4).u8(5);
    // The full pack is 8 + 4 + 4 + 8 + 2 = 26 bytes. The cuts leave nothing, an incomplete header,
    // an incomplete flag word, and a blend pair without its second byte.
    for (size_t cut : {size_t{0}, size_t{7}, size_t{11}, pack.bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> truncated(pack.bytes.begin(), pack.bytes.begin() + cut);
        const Unpacked u = unpack(truncated, cut);
        EXPECT_EQ(u.size, 0u);
        EXPECT_EQ(u.unheld, 0u);
        EXPECT_EQ(u.record, SRenderState());
    }
    EXPECT_EQ(unpack(pack.bytes).size, pack.bytes.size());
}

}  // namespace
}  // namespace vertix::video
