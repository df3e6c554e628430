/*
 * Describes an engine texture to the samplers, decodes single texels from its memory and supplies
 * the coordinate transforms of the addressing modes. The STexture constructor translates the pixel
 * format into a channel order and a channel type. That pair indexes two tables, from which the
 * fetches derive the texel size, the position in memory and the result channels to write.
 * Coordinates are not checked on the way, so callers must keep them inside the extents.
 * getParameterSize is independent of all this and maps parameter codes to byte sizes.
 */
#include "vertix/opencl/sampler.h"

#include <cmath>
#include <cstring>

#include "vertix/video/pixel_format.h"
#include "vertix/video/pixel_format_desc.h"

namespace vertix::opencl::cpp {

namespace {

// The tables below are indexed by code minus first code, so their rows must follow the
// enumerators, which have to be consecutive. A new order or type needs a row and a higher count.
constexpr int32_t kFirstOrder = ECO_R;
constexpr int32_t kOrderCount = 13;
constexpr int32_t kFirstType = ECT_SNORM_INT8;
constexpr int32_t kTypeCount = 15;

// Stored channels per order, and the result channels (bit 0 red, 1 green,
// 2 blue, 3 alpha) each stored channel lands in.
struct SOrderLayout {
    uint8_t count;
    uint8_t targets[4];
};
constexpr SOrderLayout kOrders[kOrderCount] = {
    {1, {1, 0, 0, 0}},   // R
    {1, {8, 0, 0, 0}},   // A
    {2, {1, 2, 0, 0}},   // RG
    {2, {1, 8, 0, 0}},   // RA
    {3, {1, 2, 4, 0}},   // RGB
    {4, {1, 2, 4, 8}},   // RGBA
    {4, {4, 2, 1, 8}},   // BGRA
    {4, {8, 1, 2, 4}},   // ARGB
    {1, {15, 0, 0, 0}},  // INTENSITY
    {1, {7, 0, 0, 0}},   // LUMINANCE
    {1, {1, 0, 0, 0}},   // Rx
    {2, {1, 2, 0, 0}},   // RGx
    {3, {1, 2, 4, 0}},   // RGBx
};
// Bytes per stored channel; the packed types store one word per texel.
constexpr uint8_t kTypeBytes[kTypeCount] = {1, 2, 1, 2, 2, 2, 4, 1, 2, 4, 1, 2, 4, 2, 4};

// Gives null for an unknown order. The fetches test for that before they compute an address, so
// texel memory is not touched in that case.
const SOrderLayout* orderLayout(int32_t order) {
    const int32_t index = order - kFirstOrder;
    return index >= 0 && index < kOrderCount ? &kOrders[index] : nullptr;
}

bool knownType(int32_t type) {
    return type - kFirstType >= 0 && type - kFirstType < kTypeCount;
}

bool packedType(int32_t type) {
    return type == ECT_UNORM_SHORT_565 || type == ECT_UNORM_SHORT_555 ||
           type == ECT_UNORM_INT_101010;
}

// Texels lie in rows, then slices, without padding. With width 4 and height 3, coordinate (1, 2,
// 1) is texel 1 + 4 * (2 + 3 * 1) = 21. The index is computed in 64 bits so that large extents do
// not overflow; a negative coordinate would turn into a huge one.
const uint8_t* locate(const STexture* t, const int32_t coord[4], uint32_t texelSize) {
    const uint64_t index = uint64_t(uint32_t(coord[0])) +
                           uint64_t(t->width) * (uint64_t(uint32_t(coord[1])) +
                                                 uint64_t(t->height) * uint32_t(coord[2]));
    return t->data + index * texelSize;
}

// Assembles the value byte by byte, so neither the alignment of p nor the byte order of the host
// matters. The bytes 34 12 (hex) give 0x1234. At most 4 bytes fit.
uint32_t readLittle(const uint8_t* p, uint32_t bytes) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes; ++i) {
        v |= uint32_t(p[i]) << (8 * i);
    }
    return v;
}

float halfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h >> 15) << 31;
    const uint32_t exponent = (h >> 10) & 0x1Fu;
    const uint32_t mantissa = h & 0x3FFu;
    uint32_t bits;
    if (exponent == 0) {
        // Zero or subnormal: mantissa x 2^-24, exact in single precision.
        const float magnitude = float(mantissa) * 5.9604644775390625e-8f;
        // Negating the magnitude also keeps the sign of a negative zero.
        return sign != 0 ? -magnitude : magnitude;
    }
    if (exponent == 31) {
        // Infinity and NaN: the exponent becomes all ones in the wider format too, and the
        // mantissa bits are kept, so a NaN stays a NaN.
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else {
        // 112 is the difference of the exponent biases, 127 - 15. For 0x3C00 the exponent 15
        // becomes 127 and the mantissa is 0, which is 1.0.
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Expects the stored bytes zero-extended in u, as readLittle returns them; each case restores the
// meaning of the bits.
float decodeFloat(int32_t type, uint32_t u) {
    switch (type) {
        case ECT_SNORM_INT8:
            return float(u) * 0.0078125f - 1.0f;
        case ECT_SNORM_INT16:
            return float(u) / 32767.0f - 1.0f;
        case ECT_UNORM_INT8:
            return float(u) / 255.0f;
        case ECT_UNORM_INT16:
            return float(u) / 65535.0f;
        case ECT_SIGNED_INT8:
            // The narrowing brings the sign back: 0xFF becomes -1, where converting u directly
            // would give 255.
            return float(int8_t(u));
        case ECT_SIGNED_INT16:
            return float(int16_t(u));
        case ECT_SIGNED_INT32:
            // Values beyond 2^24 may be rounded: 16777217 becomes 16777216.
            return float(int32_t(u));
        case ECT_HALF_FLOAT:
            return halfToFloat(uint16_t(u));
        case ECT_FLOAT: {
            float f;
            // Copies the bit pattern; a cast would convert the number instead.
            std::memcpy(&f, &u, sizeof f);
            return f;
        }
        default:  // the unsigned integer types
            return float(u);
    }
}

// The lowest bits go to out[0]. out[3] is left alone, so the caller must have set it, and any type
// other than the first two is decoded as three 10-bit fields.
void decodePacked(int32_t type, uint32_t p, float out[4]) {
    if (type == ECT_UNORM_SHORT_565) {
        out[0] = float(p & 0x1Fu) / 31.0f;
        out[1] = float((p >> 5) & 0x3Fu) / 63.0f;
        out[2] = float((p >> 11) & 0x1Fu) / 31.0f;
    } else if (type == ECT_UNORM_SHORT_555) {
        out[0] = float(p & 0x1Fu) / 31.0f;
        out[1] = float((p >> 5) & 0x1Fu) / 31.0f;
        out[2] = float((p >> 10) & 0x1Fu) / 31.0f;
    } else {
        out[0] = float(p & 0x3FFu) * 0.0009765625f;
        out[1] = float((p >> 10) & 0x3FFu) * 0.0009765625f;
        out[2] = float((p >> 20) & 0x3FFu) * 0.0009765625f;
    }
}

// One stored channel may fill several results: the mask 7 of LUMINANCE writes red, green and blue
// and leaves alpha as it was, while the 15 of INTENSITY writes all four.
template <class T>
void place(const SOrderLayout& layout, uint32_t stored, T value, T out[4]) {
    const uint8_t targets = layout.targets[stored];
    for (uint32_t c = 0; c < 4; ++c) {
        if ((targets >> c) & 1u) {
            out[c] = value;
        }
    }
}

// The integer fetches: `Signed` serves the three signed types, else the three
// unsigned ones.
template <bool Signed, class T>
int fetchInteger(const STexture* t, const int32_t coord[4], T out[4]) {
    // Channels that the order does not store keep what the caller put in out. With an unknown
    // order nothing is written at all, yet the result is still 1.
    const SOrderLayout* layout = orderLayout(t->channelOrder);
    if (layout == nullptr) {
        return 1;
    }
    // An unknown type has no size to read with, so the stored channels are set to 0 without
    // touching memory.
    if (!knownType(t->channelType)) {
        for (uint32_t s = 0; s < layout->count; ++s) {
            place<T>(*layout, s, T(0), out);
        }
        return 1;
    }
    const int32_t first = Signed ? ECT_SIGNED_INT8 : ECT_UNSIGNED_INT8;
    // Relies on the 8, 16 and 32-bit enumerators being consecutive. A type of the other
    // signedness, or one that is not an integer type, returns 0 with out unchanged.
    if (t->channelType < first || t->channelType > first + 2) {
        return 0;
    }
    const uint32_t bytes = kTypeBytes[t->channelType - kFirstType];
    const uint8_t* p = locate(t, coord, bytes * layout->count);
    for (uint32_t s = 0; s < layout->count; ++s) {
        const uint32_t raw = readLittle(p + s * bytes, bytes);
        T value;
        if constexpr (Signed) {
            // Narrowing to the stored width first extends the sign: a single byte 0xFE gives -2
            // and not 254.
            value = bytes == 1 ? T(int8_t(raw)) : bytes == 2 ? T(int16_t(raw)) : T(int32_t(raw));
        } else {
            value = T(raw);
        }
        place<T>(*layout, s, value, out);
    }
    return 1;
}

}  // namespace

STexture::STexture(video::ITexture* engineTexture) : texture(engineTexture) {
    if (engineTexture == nullptr) {
        // The remaining members keep their initial values here, as they do for each early return
        // below, apart from those already assigned.
        return;
    }
    // An extent of 0 is raised to 1, because the samplers subtract 1 from it and divide by it.
    width = std::max<uint32_t>(engineTexture->getWidth(), 1);
    height = std::max<uint32_t>(engineTexture->getHeight(), 1);
    depth = std::max<uint32_t>(engineTexture->getDepth(), 1);
    if (!engineTexture->hasState()) {
        return;
    }
    rowPitch = engineTexture->getPitch();
    int32_t order = -1;
    // The default for the 8-bit formats, whose cases below set the order alone.
    int32_t type = ECT_UNORM_INT8;
    switch (engineTexture->getPixelFormat()) {
        case video::EPF_L8:
            order = ECO_LUMINANCE;
            break;
        case video::EPF_L16:
            order = ECO_LUMINANCE;
            type = ECT_UNORM_INT16;
            break;
        case video::EPF_A8:
            order = ECO_A;
            break;
        case video::EPF_L8A8:
            order = ECO_RA;
            break;
        case video::EPF_A8R8G8B8:
            order = ECO_ARGB;
            break;
        case video::EPF_B8G8R8A8:
            order = ECO_BGRA;
            break;
        case video::EPF_R8G8B8A8:
            order = ECO_RGBA;
            break;
        case video::EPF_RGBA32I:
            order = ECO_RGBA;
            type = ECT_SIGNED_INT32;
            break;
        case video::EPF_RGBA16F:
            order = ECO_RGBA;
            type = ECT_HALF_FLOAT;
            break;
        case video::EPF_RGBA32F:
            order = ECO_RGBA;
            type = ECT_FLOAT;
            break;
        case video::EPF_LF:
            order = ECO_LUMINANCE;
            type = ECT_FLOAT;
            break;
        default:
            return;
    }
    // The samplers read texels tightly packed and never look at the pitch,
    // so a texture stored any other way, or shorter than its extent, is
    // sampled as having no texels at all rather than read past its end.
    const uint32_t texelSize = getTexelSize(order, type);
    const void* texels = engineTexture->getData();
    // Widening the first factor makes the whole product 64-bit. A 4 x 3 texture with 4-byte texels
    // needs 48 bytes and a pitch of exactly 16.
    const uint64_t needed = uint64_t(width) * height * depth * texelSize;
    if (texels == nullptr || engineTexture->getPitch() != uint64_t(width) * texelSize ||
        engineTexture->getClientDataSize() < needed) {
        return;
    }
    // Set only after all checks have passed, so data never appears without a matching order and
    // type. The pointer is borrowed from the engine texture, whose memory must stay in place while
    // samplers use it.
    data = static_cast<const uint8_t*>(texels);
    channelOrder = order;
    channelType = type;
}

// Gives 0 for an unknown order or type. Four half-float channels take 4 * 2 = 8 bytes, but a
// packed 565 texel takes 2 whatever its order.
uint32_t getTexelSize(int32_t channelOrder, int32_t channelType) {
    const SOrderLayout* layout = orderLayout(channelOrder);
    if (layout == nullptr || !knownType(channelType)) {
        return 0;
    }
    const uint32_t bytes = kTypeBytes[channelType - kFirstType];
    return packedType(channelType) ? bytes : bytes * layout->count;
}

int fetchTexelf(const STexture* t, const int32_t coord[4], float out[4]) {
    // The defaults go in first because the steps below write only the stored channels: a single
    // red channel r reads as (r, 0, 0, 1).
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    const SOrderLayout* layout = orderLayout(t->channelOrder);
    if (layout == nullptr) {
        return 1;
    }
    // The zeros also replace the default alpha if the order stores one: RGBA gives 0 in all four
    // channels, RGB keeps alpha 1.
    if (!knownType(t->channelType)) {
        for (uint32_t s = 0; s < layout->count; ++s) {
            place<float>(*layout, s, 0.0f, out);
        }
        return 1;
    }
    const uint32_t bytes = kTypeBytes[t->channelType - kFirstType];
    // Packed fields go straight to red, green and blue; the target masks of the order are not
    // consulted.
    if (packedType(t->channelType)) {
        decodePacked(t->channelType, readLittle(locate(t, coord, bytes), bytes), out);
        return 1;
    }
    const uint8_t* p = locate(t, coord, bytes * layout->count);
    for (uint32_t s = 0; s < layout->count; ++s) {
        place<float>(*layout, s, decodeFloat(t->channelType, readLittle(p + s * bytes, bytes)),
                     out);
    }
    return 1;
}

int fetchTexeli(const STexture* t, const int32_t coord[4], int32_t out[4]) {
    return fetchInteger<true>(t, coord, out);
}

int fetchTexelui(const STexture* t, const int32_t coord[4], uint32_t out[4]) {
    return fetchInteger<false>(t, coord, out);
}

namespace {

// The upper bound 1.0 is included and scales to the extent itself, one past the last texel, so the
// samplers have to limit the index afterwards.
float clampUnit(float c) {
    // The maximum with 0 comes first and makes a NaN 0.
    const float low = c > 0.0f ? c : 0.0f;
    return low < 1.0f ? low : 1.0f;
}

float repeatUnit(float c) {
    // Infinity minus its floor would be NaN.
    if (std::isinf(c)) {
        return 0.0f;
    }
    // 2.25 gives 0.25 and -0.25 gives 0.75. A tiny negative value can round up to exactly 1.0.
    return c - std::floor(c);
}

// Measures the distance to the nearest even integer, a triangle wave of period 2. For c = 1.25, t
// is 1.125 and n is 1, giving |1.25 - 2| = 0.75; -0.25 gives 0.25.
float mirrorUnit(float c) {
    const float t = c * 0.5f + 0.5f;
    const float n = std::floor(t);
    return std::fabs(c - (n + n));
}

template <float (*F)(float)>
SSOAVec2<float> apply2(const SSOAVec2<float>& c) {
    SSOAVec2<float> r;
    for (int i = 0; i < 4; ++i) {
        r.x[i] = F(c.x[i]);
        r.y[i] = F(c.y[i]);
    }
    return r;
}

template <float (*F)(float)>
SSOAVec4<float> apply4(const SSOAVec4<float>& c) {
    SSOAVec4<float> r;
    for (int i = 0; i < 4; ++i) {
        r.x[i] = F(c.x[i]);
        r.y[i] = F(c.y[i]);
        r.z[i] = F(c.z[i]);
        r.w[i] = F(c.w[i]);
    }
    return r;
}

// With an extent of 4, -3 becomes 0 and 9 becomes 3. The extent must be at least 1, since 0 would
// wrap in the subtraction.
int32_t clampIndex(int32_t c, uint32_t extent) {
    const int32_t last = extent - 1 > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(extent - 1);
    const int32_t low = c > 0 ? c : 0;
    return low < last ? low : last;
}

}  // namespace

SSOAVec2<float> clampToUnit(const SSOAVec2<float>& c) {
    return apply2<clampUnit>(c);
}

SSOAVec4<float> clampToUnit(const SSOAVec4<float>& c) {
    SSOAVec4<float> r = apply4<clampUnit>(c);
    // apply4 has clamped w along with the rest; it is then reset, as it carries no coordinate. The
    // repeat and mirror versions leave their transformed w in place.
    for (float& w : r.w) {
        w = 0.0f;
    }
    return r;
}

SSOAVec2<float> repeatCoords(const SSOAVec2<float>& c) {
    return apply2<repeatUnit>(c);
}

SSOAVec4<float> repeatCoords(const SSOAVec4<float>& c) {
    return apply4<repeatUnit>(c);
}

SSOAVec2<float> mirrorCoords(const SSOAVec2<float>& c) {
    return apply2<mirrorUnit>(c);
}

SSOAVec4<float> mirrorCoords(const SSOAVec4<float>& c) {
    return apply4<mirrorUnit>(c);
}

SSOAVec2<int32_t> clampToExtent(const SSOAVec2<int32_t>& c, const STexture* t) {
    SSOAVec2<int32_t> r;
    for (int i = 0; i < 4; ++i) {
        r.x[i] = clampIndex(c.x[i], t->width);
        r.y[i] = clampIndex(c.y[i], t->height);
    }
    return r;
}

SSOAVec4<int32_t> clampToExtent(const SSOAVec4<int32_t>& c, const STexture* t) {
    SSOAVec4<int32_t> r;
    for (int i = 0; i < 4; ++i) {
        r.x[i] = clampIndex(c.x[i], t->width);
        r.y[i] = clampIndex(c.y[i], t->height);
        r.z[i] = clampIndex(c.z[i], t->depth);
        r.w[i] = 0;
    }
    return r;
}

// Returns a size in bytes, and 0 for a code it does not know.
uint8_t getParameterSize(int32_t code) {
    static constexpr uint8_t kWidths[6] = {1, 2, 3, 4, 8, 16};
    // char, uchar, short, ushort, int, uint, long, ulong, float.
    static constexpr uint8_t kComponentBytes[9] = {1, 1, 2, 2, 4, 4, 8, 8, 4};
    if (code == 0) {
        return 1;
    }
    if (code >= 1 && code <= 54) {
        // Codes 1 to 54 run through six widths for each of nine component types. Code 53 gives 52
        // / 6 = 8, float, and 52 % 6 = 4, width 8, so 32 bytes. Three-component vectors are not
        // padded: code 51 gives 12. The largest product, 8 * 16 = 128, still fits the result type.
        return uint8_t(kComponentBytes[(code - 1) / 6] * kWidths[(code - 1) % 6]);
    }
    switch (code) {
        case 55:
            return 16;
        case 56:
            return 36;
        case 57:
            return 64;
        case 58:
        case 59:
        case 60:
            return 8;
        default:
            return 0;
    }
}

}  // namespace vertix::opencl::cpp
