// The two records that say how drawing and clearing behave: the render state
// of the current material pass and the framebuffer state (write masks, clear
// values, dither, depth range). The driver keeps each twice, as the pending
// copy the engine edits and the applied copy that mirrors what GL was last
// told; the GL layer sends only the differences. Default construction gives
// the values a new driver starts with. Compare functions are E_COMPARE_FUNC
// values (shader_types.h).
#pragma once

#include <cstdint>

namespace vertix::video {

enum E_BLEND_FACTOR : uint32_t {
    EBF_ZERO = 0,
    EBF_ONE = 1,
    EBF_SRC_COLOR = 2,
    EBF_ONE_MINUS_SRC_COLOR = 3,
    EBF_SRC_ALPHA = 4,
    EBF_ONE_MINUS_SRC_ALPHA = 5,
    EBF_DST_COLOR = 6,
    EBF_ONE_MINUS_DST_COLOR = 7,
    EBF_DST_ALPHA = 8,
    EBF_ONE_MINUS_DST_ALPHA = 9,
    EBF_CONSTANT_COLOR = 10,
    EBF_ONE_MINUS_CONSTANT_COLOR = 11,
    EBF_CONSTANT_ALPHA = 12,
    EBF_ONE_MINUS_CONSTANT_ALPHA = 13,
    EBF_SRC_ALPHA_SATURATE = 14,
};

enum E_BLEND_EQUATION : uint32_t {
    EBE_ADD = 0,
    EBE_SUBTRACT = 1,
    EBE_REVERSE_SUBTRACT = 2,
    EBE_MIN = 3,
    EBE_MAX = 4,
};

enum E_CULL_FACE : uint32_t { ECFACE_BACK = 0, ECFACE_FRONT = 1, ECFACE_FRONT_AND_BACK = 2 };

enum E_STENCIL_OP : uint32_t {
    ESO_KEEP = 0,
    ESO_ZERO = 1,
    ESO_REPLACE = 2,
    ESO_INCR = 3,
    ESO_INCR_WRAP = 4,
    ESO_DECR = 5,
    ESO_DECR_WRAP = 6,
    ESO_INVERT = 7,
};

enum E_POLYGON_MODE : uint32_t { EPM_FILL = 0, EPM_LINE = 1, EPM_POINT = 2 };

namespace detail {
constexpr uint32_t getBits(uint32_t word, uint32_t shift, uint32_t width) {
    return (word >> shift) & ((1u << width) - 1u);
}
constexpr void setBits(uint32_t& word, uint32_t shift, uint32_t width, uint32_t value) {
    const uint32_t mask = ((1u << width) - 1u) << shift;
    word = (word & ~mask) | ((value << shift) & mask);
}
}  // namespace detail

struct SRenderState {
    // Bits 0-3, 4-7, 8-11, 12-15 blend factors (colour source, colour
    // destination, alpha source, alpha destination); 16-23 stencil
    // reference; 24-31 stencil value mask.
    uint32_t word0 = 0xFF000101u;
    // Bits 0-2, 3-5 colour and alpha blend equations; 6-8 depth function;
    // 9-11 stencil function; 12-14, 15-17, 18-20 stencil operations on
    // stencil fail, depth fail, depth pass; 21-22 cull face; 23-24 polygon
    // mode; 25-26 a value carried with the record (no GL state comes from
    // it); 27 blending on; 28 culling on; 29 front-face winding; 30 depth
    // test on; 31 depth writes on.
    uint32_t word1 = 0xC0000EC0u;
    // Bit 0 polygon offset for filled polygons; 1, 2 further offset switches
    // (they only make the offset values count); 3 alpha to coverage; 4 sample
    // coverage on; 5 coverage inverted; 6 stencil test on.
    uint32_t word2 = 0;
    // R bits 0-7, G 8-15, B 16-23, A 24-31.
    uint32_t blendColor = 0;
    float alphaReference = 0.0f;
    float lineWidth = 1.0f;
    float pointSize = 1.0f;
    float polygonOffsetFactor = 0.0f;
    float polygonOffsetUnits = 1.0f;
    float sampleCoverage = 1.0f;

    bool operator==(const SRenderState&) const = default;

    uint32_t getBlendSrc() const { return detail::getBits(word0, 0, 4); }
    uint32_t getBlendDst() const { return detail::getBits(word0, 4, 4); }
    uint32_t getBlendSrcAlpha() const { return detail::getBits(word0, 8, 4); }
    uint32_t getBlendDstAlpha() const { return detail::getBits(word0, 12, 4); }
    uint32_t getStencilRef() const { return detail::getBits(word0, 16, 8); }
    uint32_t getStencilMask() const { return detail::getBits(word0, 24, 8); }
    uint32_t getBlendEquation() const { return detail::getBits(word1, 0, 3); }
    uint32_t getBlendEquationAlpha() const { return detail::getBits(word1, 3, 3); }
    uint32_t getDepthFunc() const { return detail::getBits(word1, 6, 3); }
    uint32_t getStencilFunc() const { return detail::getBits(word1, 9, 3); }
    uint32_t getStencilFail() const { return detail::getBits(word1, 12, 3); }
    uint32_t getStencilDepthFail() const { return detail::getBits(word1, 15, 3); }
    uint32_t getStencilPass() const { return detail::getBits(word1, 18, 3); }
    uint32_t getCullFace() const { return detail::getBits(word1, 21, 2); }
    uint32_t getPolygonMode() const { return detail::getBits(word1, 23, 2); }
    uint32_t getPackedExtra() const { return detail::getBits(word1, 25, 2); }
    bool getBlend() const { return detail::getBits(word1, 27, 1) != 0; }
    bool getCull() const { return detail::getBits(word1, 28, 1) != 0; }
    uint32_t getFrontFace() const { return detail::getBits(word1, 29, 1); }
    bool getDepthTest() const { return detail::getBits(word1, 30, 1) != 0; }
    bool getDepthWrite() const { return detail::getBits(word1, 31, 1) != 0; }
    bool getPolygonOffsetFill() const { return (word2 & 0x1u) != 0; }
    // Any of the three polygon-offset switches.
    bool getPolygonOffsetAny() const { return (word2 & 0x7u) != 0; }
    bool getAlphaToCoverage() const { return (word2 & 0x8u) != 0; }
    bool getSampleCoverageOn() const { return (word2 & 0x10u) != 0; }
    bool getSampleCoverageInvert() const { return (word2 & 0x20u) != 0; }
    bool getStencilTest() const { return (word2 & 0x40u) != 0; }

    void setBlendFunc(uint32_t src, uint32_t dst, uint32_t srcAlpha, uint32_t dstAlpha) {
        detail::setBits(word0, 0, 4, src);
        detail::setBits(word0, 4, 4, dst);
        detail::setBits(word0, 8, 4, srcAlpha);
        detail::setBits(word0, 12, 4, dstAlpha);
    }
    // The same factors for colour and alpha.
    void setBlendFunc(uint32_t src, uint32_t dst) { setBlendFunc(src, dst, src, dst); }
    void setStencilRef(uint32_t v) { detail::setBits(word0, 16, 8, v); }
    void setStencilMask(uint32_t v) { detail::setBits(word0, 24, 8, v); }
    void setBlendEquation(uint32_t colour, uint32_t alpha) {
        detail::setBits(word1, 0, 3, colour);
        detail::setBits(word1, 3, 3, alpha);
    }
    void setDepthFunc(uint32_t v) { detail::setBits(word1, 6, 3, v); }
    void setStencilFunc(uint32_t v) { detail::setBits(word1, 9, 3, v); }
    void setStencilOps(uint32_t fail, uint32_t depthFail, uint32_t pass) {
        detail::setBits(word1, 12, 3, fail);
        detail::setBits(word1, 15, 3, depthFail);
        detail::setBits(word1, 18, 3, pass);
    }
    void setCullFace(uint32_t v) { detail::setBits(word1, 21, 2, v); }
    void setPolygonMode(uint32_t v) { detail::setBits(word1, 23, 2, v); }
    void setPackedExtra(uint32_t v) { detail::setBits(word1, 25, 2, v); }
    void setBlend(bool on) { detail::setBits(word1, 27, 1, on ? 1u : 0u); }
    void setCull(bool on) { detail::setBits(word1, 28, 1, on ? 1u : 0u); }
    void setFrontFace(uint32_t v) { detail::setBits(word1, 29, 1, v); }
    void setDepthTest(bool on) { detail::setBits(word1, 30, 1, on ? 1u : 0u); }
    void setDepthWrite(bool on) { detail::setBits(word1, 31, 1, on ? 1u : 0u); }
    void setWord2Bit(uint32_t bit, bool on) { detail::setBits(word2, bit, 1, on ? 1u : 0u); }
    void setPolygonOffsetFill(bool on) { setWord2Bit(0, on); }
    void setAlphaToCoverage(bool on) { setWord2Bit(3, on); }
    void setSampleCoverage(bool on, bool inverted) {
        setWord2Bit(4, on);
        setWord2Bit(5, inverted);
    }
    void setStencilTest(bool on) { setWord2Bit(6, on); }
};

struct SFramebufferState {
    // Bits 0-7 stencil write mask, 8-15 clear stencil, 16-19 colour write
    // mask (bit 16 red, 17 green, 18 blue, 19 alpha), bit 20 dither.
    uint32_t word = 0x001F00FFu;
    // R in bits 0-7, G 8-15, B 16-23, A 24-31.
    uint32_t clearColor = 0;
    float depthNear = 0.0f;
    float depthFar = 1.0f;
    float clearDepth = 1.0f;

    bool operator==(const SFramebufferState&) const = default;

    uint32_t getStencilWriteMask() const { return detail::getBits(word, 0, 8); }
    uint32_t getClearStencil() const { return detail::getBits(word, 8, 8); }
    uint32_t getColorMask() const { return detail::getBits(word, 16, 4); }
    bool getDither() const { return detail::getBits(word, 20, 1) != 0; }
    void setStencilWriteMask(uint32_t v) { detail::setBits(word, 0, 8, v); }
    void setClearStencil(uint32_t v) { detail::setBits(word, 8, 8, v); }
    void setColorMask(uint32_t rgba) { detail::setBits(word, 16, 4, rgba); }
    void setDither(bool on) { detail::setBits(word, 20, 1, on ? 1u : 0u); }
};

}  // namespace vertix::video
