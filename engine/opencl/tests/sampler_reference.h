// A scalar reference of the image samplers, written from the sampling rules
// lane by lane and without sharing code with the library: the tests check
// every sample function against it bit for bit, and the benchmarks time the
// library beside it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "vertix/opencl/sampler.h"

namespace vertix::opencl::cpp::reference {


// The three properties that pick a sampler. With normalized false the coordinates count texels.
// refIntLane reads addressing alone; refFloatLane uses the other two as well.
struct RefSampler {
    bool normalized;
    int32_t addressing;
    bool linear;
};

// Truncates toward zero, so -0.9 becomes 0 and still counts as inside, while -1.0 becomes -1. NaN
// gives 0. The range tests run in double because 2147483647 has no exact float, and a cast from
// outside the int32_t range would be undefined.
inline int32_t refSaturate(float f) {
    if (std::isnan(f)) {
        return 0;
    }
    const double t = std::trunc(double(f));
    if (t > 2147483647.0) {
        return 2147483647;
    }
    if (t < -2147483648.0) {
        return -2147483647 - 1;
    }
    return int32_t(t);
}

// Caps the upper side alone: a negative index passes through, so that callers can tell a point
// outside the texture. The comparison is signed and 64 bits wide, otherwise -1 would turn into a
// huge unsigned value and come back as the last texel. An extent of 0 gives at most -1.
inline int32_t refMin(int32_t i, uint32_t extent) {
    return int64_t(i) < int64_t(extent) - 1 ? i : int32_t(extent - 1);
}

// Number of stored channels, looked up by distance from ECO_R. The order must have passed
// refKnownOrder first, or the index leaves the table.
inline uint32_t refChannels(int32_t order) {
    static const uint32_t counts[13] = {1, 1, 2, 2, 3, 4, 4, 4, 1, 1, 1, 2, 3};
    return counts[order - ECO_R];
}

// Which result channels stored channel `s` of `order` fills.
inline std::vector<int> refTargets(int32_t order, uint32_t s) {
    switch (order) {
        case ECO_A:
            return {3};
        case ECO_RA:
            return s == 0 ? std::vector<int>{0} : std::vector<int>{3};
        // The first stored channel goes to result channel 2, so the bytes 10, 20, 30, 40 come out
        // as 30, 20, 10, 40.
        case ECO_BGRA: {
            static const int m[4] = {2, 1, 0, 3};
            return {m[s]};
        }
        // The stored order starts with alpha, so channel 0 goes to result channel 3 and the other
        // three move down by one.
        case ECO_ARGB: {
            static const int m[4] = {3, 0, 1, 2};
            return {m[s]};
        }
        case ECO_INTENSITY:
            return {0, 1, 2, 3};
        case ECO_LUMINANCE:
            return {0, 1, 2};
        default:
            return {int(s)};
    }
}

inline bool refKnownOrder(int32_t o) {
    return o >= ECO_R && o <= ECO_RGBx;
}
// Relies on the type constants being consecutive. A value such as -1 fails here and takes the
// unknown-type path in refTexel.
inline bool refKnownType(int32_t t) {
    return t >= ECT_SNORM_INT8 && t <= ECT_FLOAT;
}
// Size of one channel, or of the whole texel for the types refPacked names. The default covers the
// 16-bit types, including half floats and the two packed shorts.
inline uint32_t refBytes(int32_t type) {
    switch (type) {
        case ECT_SNORM_INT8:
        case ECT_UNORM_INT8:
        case ECT_SIGNED_INT8:
        case ECT_UNSIGNED_INT8:
            return 1;
        case ECT_SIGNED_INT32:
        case ECT_UNSIGNED_INT32:
        case ECT_FLOAT:
        case ECT_UNORM_INT_101010:
            return 4;
        default:
            return 2;
    }
}
// For these types one word holds the whole texel, so the channel order affects neither its size
// nor where the channels go.
inline bool refPacked(int32_t t) {
    return t == ECT_UNORM_SHORT_565 || t == ECT_UNORM_SHORT_555 || t == ECT_UNORM_INT_101010;
}

// Widens a half float: one sign bit, five exponent bits biased by 15, ten fraction bits. 0x3C00
// has e = 15 and m = 0 and gives 1.0; 0xC000 has e = 16 and gives -2.0.
inline float refHalf(uint32_t h) {
    const int sign = (h & 0x8000) ? -1 : 1;
    const int e = int((h >> 10) & 31);
    const int m = int(h & 1023);
    if (e == 31) {
        return m == 0 ? sign * std::numeric_limits<float>::infinity()
                      : std::numeric_limits<float>::quiet_NaN();
    }
    // Zero and the subnormals have no implied leading 1 and count in steps of 2^-24. Multiplying
    // by the sign in floating point keeps -0.0, which matters because results are compared by
    // their bits.
    if (e == 0) {
        return float(sign * std::ldexp(double(m), -24));
    }
    return float(sign * std::ldexp(1.0 + m / 1024.0, e - 15));
}

// Turns one stored channel into a float. u holds the raw bits with zeros above them, so the signed
// types have to extend the sign themselves.
inline float refDecode(int32_t type, uint32_t u) {
    switch (type) {
        case ECT_SNORM_INT8:
            // The stored byte is taken as unsigned and shifted down: 0 gives -1.0, 0x80 gives 0.0
            // and 0xFF gives 0.9921875.
            return float(u) * 0.0078125f - 1.0f;
        case ECT_SNORM_INT16:
            return float(u) / 32767.0f - 1.0f;
        case ECT_UNORM_INT8:
            return float(u) / 255.0f;
        case ECT_UNORM_INT16:
            return float(u) / 65535.0f;
        case ECT_SIGNED_INT8:
            // Moving the byte to the top and shifting back as a signed value copies its sign bit
            // down: 0xFF becomes -1.
            return float(int32_t(u << 24) >> 24);
        case ECT_SIGNED_INT16:
            return float(int32_t(u << 16) >> 16);
        case ECT_SIGNED_INT32:
            return float(int32_t(u));
        case ECT_HALF_FLOAT:
            return refHalf(u);
        case ECT_FLOAT: {
            float f;
            std::memcpy(&f, &u, 4);
            return f;
        }
        default:
            return float(u);
    }
}

// One texel as a result of type T: float (defaults 0, 0, 0, 1) or an
// integer type (zeros; only a served type fills the named channels).
template <class T>
void refTexel(const STexture& t, int32_t x, int32_t y, int32_t z, T out[4]) {
    constexpr bool isFloat = std::is_same_v<T, float>;
    out[0] = out[1] = out[2] = T(0);
    out[3] = isFloat ? T(1) : T(0);
    if (!refKnownOrder(t.channelOrder)) {
        return;
    }
    const uint32_t n = refChannels(t.channelOrder);
    // An unknown type zeroes the channels the order names and leaves the defaults elsewhere. For
    // float results ECO_RG keeps alpha at 1, while ECO_INTENSITY names all four and ends with
    // alpha 0.
    if (!refKnownType(t.channelType)) {
        for (uint32_t s = 0; s < n; ++s) {
            for (int c : refTargets(t.channelOrder, s)) {
                out[c] = T(0);
            }
        }
        return;
    }
    // An integer result is served by the three consecutive types of its own signedness. Any other
    // type leaves the zeros written above, so the packed and normalised decoding below matters for
    // float alone.
    if constexpr (!isFloat) {
        const int32_t first = std::is_same_v<T, int32_t> ? ECT_SIGNED_INT8 : ECT_UNSIGNED_INT8;
        if (t.channelType < first || t.channelType > first + 2) {
            return;
        }
    }
    const uint32_t bytes = refBytes(t.channelType);
    const uint32_t size = refPacked(t.channelType) ? bytes : bytes * n;
    // Rows and slices are taken as tightly packed; no row pitch enters. The coordinates must
    // already lie inside the texture, since a negative one would wrap in size_t.
    const uint8_t* p =
        t.data + (size_t(x) + size_t(t.width) * (size_t(y) + size_t(t.height) * z)) * size;
    auto read = [&](uint32_t at) {
        uint32_t v = 0;
        std::memcpy(&v, p + at, bytes);  // little-endian machine
        return v;
    };
    if (refPacked(t.channelType)) {
        // Red comes from the low bits whatever the order says, and alpha keeps its default.
        const uint32_t w = read(0);
        if (t.channelType == ECT_UNORM_SHORT_565) {
            out[0] = T(float(w & 31) / 31.0f);
            out[1] = T(float((w >> 5) & 63) / 63.0f);
            out[2] = T(float((w >> 11) & 31) / 31.0f);
        } else if (t.channelType == ECT_UNORM_SHORT_555) {
            out[0] = T(float(w & 31) / 31.0f);
            out[1] = T(float((w >> 5) & 31) / 31.0f);
            out[2] = T(float((w >> 10) & 31) / 31.0f);
        } else {
            // The scale is 1/1024 and not 1/1023, so a full field of 1023 gives 0.9990234375.
            out[0] = T(float(w & 1023) * 0.0009765625f);
            out[1] = T(float((w >> 10) & 1023) * 0.0009765625f);
            out[2] = T(float((w >> 20) & 1023) * 0.0009765625f);
        }
        return;
    }
    for (uint32_t s = 0; s < n; ++s) {
        const uint32_t raw = read(s * bytes);
        T value;
        if constexpr (isFloat) {
            value = refDecode(t.channelType, raw);
        } else if constexpr (std::is_same_v<T, int32_t>) {
            value = bytes == 1   ? int32_t(int8_t(raw))
                    : bytes == 2 ? int32_t(int16_t(raw))
                                 : int32_t(raw);
        } else {
            value = raw;
        }
        for (int c : refTargets(t.channelOrder, s)) {
            out[c] = value;
        }
    }
}

// Applies the addressing mode to a normalised coordinate. Clamping turns NaN into 0; the other
// modes let it through.
inline float refAddress(int32_t mode, float c) {
    switch (mode) {
        case ESA_CLAMP_TO_EDGE:
        case ESA_CLAMP:
            if (std::isnan(c) || c < 0.0f) {
                return 0.0f;
            }
            return c > 1.0f ? 1.0f : c;
        case ESA_REPEAT:
            // Infinity minus its floor would be NaN, so infinities are sent to 0 here. Otherwise
            // the fraction remains: -0.25 gives 0.75.
            return std::isinf(c) ? 0.0f : c - std::floor(c);
        case ESA_MIRRORED_REPEAT: {
            // Distance to the nearest even integer. For 1.25, n is floor(1.125) = 1 and the result
            // is |1.25 - 2| = 0.75. Infinity ends as NaN.
            const float n = std::floor(c * 0.5f + 0.5f);
            return std::fabs(c - 2.0f * n);
        }
        default:
            return c;
    }
}

// Returns the coordinate in texels. An unnormalised one is divided by the extent and multiplied
// back even when no addressing applies, and the float rounding of that trip is part of the
// expected result.
inline float refAxis(const RefSampler& s, float c, uint32_t extent) {
    const float e = float(extent);
    if (!s.normalized) {
        c = c / e;
    }
    return refAddress(s.addressing, c) * e;
}

template <class T>
void refDefaults(T out[4]) {
    out[0] = out[1] = out[2] = T(0);
    out[3] = std::is_same_v<T, float> ? T(1) : T(0);
}

// Adds the four weighted texels in a fixed order, because float sums depend on the order and the
// results are compared bit for bit. Integer results are summed in double, which holds each 32-bit
// texel value exactly.
template <class T>
T refBlend(const float w[4], const T t[4][4], int c) {
    if constexpr (std::is_same_v<T, float>) {
        float v = w[0] * t[0][c];
        v = v + w[1] * t[1][c];
        v = v + w[2] * t[2][c];
        v = v + w[3] * t[3][c];
        return v;
    } else {
        double v = double(w[0]) * double(t[0][c]);
        v = v + double(w[1]) * double(t[1][c]);
        v = v + double(w[2]) * double(t[2][c]);
        v = v + double(w[3]) * double(t[3][c]);
        if (std::isnan(v)) {
            return 0;
        }
        // Nearest, halves away from zero.
        v = v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
        const double lo = double(std::numeric_limits<T>::min());
        const double hi = double(std::numeric_limits<T>::max());
        // Saturates before the cast, since converting a double outside T's range is undefined.
        return v <= lo   ? std::numeric_limits<T>::min()
               : v >= hi ? std::numeric_limits<T>::max()
                         : T(v);
    }
}

// One lane of float coordinates (z only with three axes).
template <class T>
void refFloatLane(const RefSampler& s, const STexture& t, float x, float y, float z, bool threeAxes,
                  T out[4]) {
    const float u = refAxis(s, x, t.width);
    const float v = refAxis(s, y, t.height);
    const float q = threeAxes ? refAxis(s, z, t.depth) : 0.0f;
    if (!s.linear) {
        const int32_t i = refMin(refSaturate(u), t.width);
        const int32_t j = refMin(refSaturate(v), t.height);
        const int32_t k = refMin(refSaturate(q), t.depth);
        // A point at or below -1 on an axis reads nothing. One between -1 and 0 has already been
        // truncated to texel 0, and so has NaN.
        if (i < 0 || j < 0 || k < 0) {
            refDefaults(out);
            return;
        }
        refTexel(t, i, j, k, out);
        return;
    }
    // Texel centres lie at .5, so the shift makes a centre fall wholly on its own texel. Negative
    // positions stop at 0; NaN is kept so that it reaches the weights.
    const float ss = std::isnan(u) ? u : std::max(u - 0.5f, 0.0f);
    const float st = std::isnan(v) ? v : std::max(v - 0.5f, 0.0f);
    const float I = std::trunc(ss), J = std::trunc(st);
    // Infinity minus infinity would be NaN, so an infinite position gets fraction 0 and stays on
    // the edge texel.
    const float a = std::isinf(ss) ? 0.0f : ss - I;
    const float b = std::isinf(st) ? 0.0f : st - J;
    const float A = 1.0f - a, B = 1.0f - b;
    // Not always the same float as a: the two subtractions round, and the weights are expected to
    // carry that rounding.
    const float a2 = 1.0f - A, b2 = 1.0f - B;
    const float w[4] = {A * B, a2 * B, A * b2, a2 * b2};
    const int32_t i0 = refMin(refSaturate(I), t.width);
    // The increment is done in 64 bits so that it cannot overflow. At the last column i1 equals
    // i0, which blends the edge texel with itself.
    const int32_t i1 = refMin(int32_t(std::min<int64_t>(int64_t(i0) + 1, INT32_MAX)), t.width);
    const int32_t j0 = refMin(refSaturate(J), t.height);
    const int32_t j1 = refMin(int32_t(std::min<int64_t>(int64_t(j0) + 1, INT32_MAX)), t.height);
    const int32_t k = refMin(refSaturate(q), t.depth);
    if (k < 0) {
        refDefaults(out);
        return;
    }
    // The texels follow the order of the weights in w. All four take part even at weight 0, so an
    // infinite texel there still makes the sum NaN.
    T texels[4][4];
    refTexel(t, i0, j0, k, texels[0]);
    refTexel(t, i1, j0, k, texels[1]);
    refTexel(t, i0, j1, k, texels[2]);
    refTexel(t, i1, j1, k, texels[3]);
    for (int c = 0; c < 4; ++c) {
        out[c] = refBlend(w, texels, c);
    }
}

// Integer coordinates are texel indices, so neither normalisation nor the filter matters. The two
// clamp modes pull them inside; under the others a point outside gives the defaults. The extents
// must be at least 1 for std::clamp.
template <class T>
void refIntLane(const RefSampler& s, const STexture& t, int32_t x, int32_t y, int32_t z,
                bool threeAxes, T out[4]) {
    if (!threeAxes) {
        z = 0;
    }
    if (s.addressing == ESA_CLAMP_TO_EDGE || s.addressing == ESA_CLAMP) {
        x = std::clamp<int64_t>(x, 0, int64_t(t.width) - 1);
        y = std::clamp<int64_t>(y, 0, int64_t(t.height) - 1);
        z = std::clamp<int64_t>(z, 0, int64_t(t.depth) - 1);
    }
    if (x < 0 || int64_t(x) >= t.width || y < 0 || int64_t(y) >= t.height || z < 0 ||
        int64_t(z) >= t.depth) {
        refDefaults(out);
        return;
    }
    refTexel(t, x, y, z, out);
}

}  // namespace vertix::opencl::cpp::reference
