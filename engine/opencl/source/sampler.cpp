/*
 * Builds samplers that read four texels at a time, one per lane of a coordinate vector. getSampler
 * turns run-time settings into a row number, and the row selects a factory for one compile-time
 * mix of coordinate mode, addressing mode and filter. The resulting ISampler only hands out static
 * functions. Float coordinates are brought to the unit range, addressed and scaled to texels, then
 * either fetched at the nearest index or blended by bilinear; integer coordinates skip all that
 * and are at most clamped. Because the fetches trust their indices, each path limits or tests them
 * first.
 */
#include "vertix/opencl/sampler.h"

#include <cmath>
#include <type_traits>

namespace vertix::opencl::cpp {

namespace {

// Coordinate modes.
struct SNormalizeCoord {
    static constexpr bool kNormalized = true;
};
struct SNoNormalizeCoord {
    // False makes toTexels divide by the texture extent first, so that addressing sees the unit
    // range in both modes.
    static constexpr bool kNormalized = false;
};

// Addressing modes: the transform of normalised float coordinates, and
// whether integer coordinates are clamped to the texture.
struct SNoneAddrMode {
    static constexpr bool kClampsIntegers = false;
    template <class V>
    static V apply(const V& c) {
        return c;
    }
};
struct SClampToEdgeAddrMode {
    static constexpr bool kClampsIntegers = true;
    template <class V>
    static V apply(const V& c) {
        return clampToUnit(c);
    }
};
// There is no border colour: clamping behaves as clamping to the edge.
struct SClampAddrMode : SClampToEdgeAddrMode {};
struct SRepeatAddrMode {
    // Repeating and mirroring act on float coordinates only: an integer coordinate outside the
    // texture is not wrapped and yields the default texel.
    static constexpr bool kClampsIntegers = false;
    template <class V>
    static V apply(const V& c) {
        return repeatCoords(c);
    }
};
struct SMirroredRepeatAddrMode {
    static constexpr bool kClampsIntegers = false;
    template <class V>
    static V apply(const V& c) {
        return mirrorCoords(c);
    }
};

// Empty tags: sampleFloat compares the type at compile time and keeps only the matching branch.
struct SFilterNearest {};
struct SFilterLinear {};

// Truncated toward zero and saturated to 32 bits; a NaN gives 0.
int32_t toIndex(float f) {
    // A NaN would fail both range tests below and reach the conversion, which is undefined for it.
    if (!(f == f)) {
        return 0;
    }
    // 2^31 is the first float above the int32_t range; INT32_MAX itself has no exact float, so the
    // test uses the next power of two.
    if (f >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (f <= -2147483648.0f) {
        return INT32_MIN;
    }
    return int32_t(f);
}

// Expects an extent of at least 1: an extent of 0 wraps in the subtraction and gives INT32_MAX,
// which limits nothing.
int32_t lastIndex(uint32_t extent) {
    return extent - 1 > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(extent - 1);
}

// Limits the upper side only, so a negative index passes through and callers that can meet one
// must test for it. A coordinate clamped to 1.0 on a width of 256 scales to 256 and becomes 255
// here.
int32_t atMost(int32_t i, uint32_t extent) {
    const int32_t last = lastIndex(extent);
    return i < last ? i : last;
}

bool inside(int32_t i, uint32_t extent) {
    return i >= 0 && uint32_t(i) < extent;
}

// Agrees with what the fetches leave in an alpha that is not stored: fetchTexelf starts it at 1,
// while the integer fetches leave the 0 of the cleared buffer.
template <class T>
constexpr T kDefaultAlpha = T(0);
template <>
constexpr float kDefaultAlpha<float> = 1.0f;

// These overloads let the templates choose a fetch by the type of out. The templates ignore the
// result code, so an integer buffer must be cleared beforehand: an integer fetch may write
// nothing.
int fetch(const STexture* t, const int32_t c[4], float out[4]) {
    return fetchTexelf(t, c, out);
}
int fetch(const STexture* t, const int32_t c[4], int32_t out[4]) {
    return fetchTexeli(t, c, out);
}
int fetch(const STexture* t, const int32_t c[4], uint32_t out[4]) {
    return fetchTexelui(t, c, out);
}

template <class T>
void store(SSOAVec4<T>& r, int lane, const T texel[4]) {
    r.x[lane] = texel[0];
    r.y[lane] = texel[1];
    r.z[lane] = texel[2];
    r.w[lane] = texel[3];
}

// A lane whose texel would lie outside the texture gets the defaults and no
// fetch: the fetches check nothing.
template <class T>
void storeDefaults(SSOAVec4<T>& r, int lane) {
    r.x[lane] = r.y[lane] = r.z[lane] = T(0);
    r.w[lane] = kDefaultAlpha<T>;
}

// The float coordinate pipeline: coordinate mode, addressing, scaling.
template <class Coord, class AddrMode>
SSOAVec2<float> toTexels(SSOAVec2<float> c, const STexture* t) {
    const float w = float(t->width), h = float(t->height);
    // With a width of 4 and repeat addressing, an unnormalised x of 5 becomes 1.25, wraps to 0.25
    // and is scaled back to texel 1.
    if constexpr (!Coord::kNormalized) {
        for (int i = 0; i < 4; ++i) {
            c.x[i] = c.x[i] / w;
            c.y[i] = c.y[i] / h;
        }
    }
    c = AddrMode::apply(c);
    for (int i = 0; i < 4; ++i) {
        c.x[i] = c.x[i] * w;
        c.y[i] = c.y[i] * h;
    }
    return c;
}

// The same steps with z scaled by the depth. The w component is neither divided nor scaled, and
// nothing after this reads it.
template <class Coord, class AddrMode>
SSOAVec4<float> toTexels(SSOAVec4<float> c, const STexture* t) {
    const float w = float(t->width), h = float(t->height), d = float(t->depth);
    if constexpr (!Coord::kNormalized) {
        for (int i = 0; i < 4; ++i) {
            c.x[i] = c.x[i] / w;
            c.y[i] = c.y[i] / h;
            c.z[i] = c.z[i] / d;
        }
    }
    c = AddrMode::apply(c);
    for (int i = 0; i < 4; ++i) {
        c.x[i] = c.x[i] * w;
        c.y[i] = c.y[i] * h;
        c.z[i] = c.z[i] * d;
    }
    return c;
}

// The laneZ overloads let one template serve coordinates with and without a z; a missing z selects
// slice 0.
float laneZ(const SSOAVec2<float>&, int) {
    return 0.0f;
}
float laneZ(const SSOAVec4<float>& c, int lane) {
    return c.z[lane];
}
int32_t laneZ(const SSOAVec2<int32_t>&, int) {
    return 0;
}
int32_t laneZ(const SSOAVec4<int32_t>& c, int lane) {
    return c.z[lane];
}

// Declared without a body, so a result type that has no specialisation below fails to build. The
// texels must come in the same order as the weights.
template <class T>
T blendChannel(float w00, float w10, float w01, float w11, const T t[4][4], int c);

template <>
float blendChannel<float>(float w00, float w10, float w01, float w11, const float t[4][4], int c) {
    // The order of the additions is part of the result: float sums are not associative, and
    // regrouping them can change the last bits.
    float v = w00 * t[0][c];
    v = v + w10 * t[1][c];
    v = v + w01 * t[2][c];
    v = v + w11 * t[3][c];
    return v;
}

// Integer texels blend in double precision, which holds every 32-bit value,
// and round to the nearest value, halves away from zero, saturated.
double blendWide(float w00, float w10, float w01, float w11, double t00, double t10, double t01,
                 double t11) {
    double v = double(w00) * t00;
    v = v + double(w10) * t10;
    v = v + double(w01) * t01;
    v = v + double(w11) * t11;
    // Four weights of 0.25 on texels 1, 2, 2 and 1 give 1.5, which becomes 2.
    return std::round(v);
}

template <>
int32_t blendChannel<int32_t>(float w00, float w10, float w01, float w11, const int32_t t[4][4],
                              int c) {
    const double v = blendWide(w00, w10, w01, w11, t[0][c], t[1][c], t[2][c], t[3][c]);
    // A NaN coordinate makes the weights NaN and ends here as 0. The range tests then keep the
    // conversion within int32_t, outside which it is undefined.
    if (!(v == v)) {
        return 0;
    }
    return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int32_t(v);
}

template <>
uint32_t blendChannel<uint32_t>(float w00, float w10, float w01, float w11, const uint32_t t[4][4],
                                int c) {
    const double v = blendWide(w00, w10, w01, w11, t[0][c], t[1][c], t[2][c], t[3][c]);
    if (!(v == v) || v <= 0.0) {
        return 0;
    }
    return v >= 4294967295.0 ? UINT32_MAX : uint32_t(v);
}

// Here u and v are in texels, with texel centres at .5, and q is a slice number. A u of 2.25 gives
// s = 1.75, so texels 1 and 2 are mixed with weights 0.25 and 0.75. Slices are not blended: q is
// truncated to one of them.
template <class T>
void bilinear(float u, float v, float q, const STexture* t, T out[4]) {
    // Left of the first texel centre there is no neighbour to blend with; holding s at 0 gives the
    // edge texel the full weight.
    const float ds = u - 0.5f, dt = v - 0.5f;
    // Written so that a NaN passes through.
    const float s = ds < 0.0f ? 0.0f : ds;
    const float tt = dt < 0.0f ? 0.0f : dt;
    float whole_s, whole_t;
    const float a = std::modf(s, &whole_s);
    const float b = std::modf(tt, &whole_t);
    const float A = 1.0f - a, B = 1.0f - b;
    // Taken from A instead of reusing a, because A may have lost low bits of a to rounding. This
    // way A and a1 add up to exactly 1.
    const float a1 = 1.0f - A, b1 = 1.0f - B;
    const float w00 = A * B, w10 = a1 * B, w01 = A * b1, w11 = a1 * b1;
    const int32_t i0 = atMost(toIndex(whole_s), t->width);
    // The neighbour stops at the last texel under every addressing mode, repeat included: on a
    // width of 4, s = 3.5 reads texel 3 twice. The 64-bit comparison keeps i0 + 1 from
    // overflowing.
    const int32_t i1 = atMost(int32_t(int64_t(i0) + 1 > INT32_MAX ? INT32_MAX : i0 + 1), t->width);
    const int32_t j0 = atMost(toIndex(whole_t), t->height);
    const int32_t j1 = atMost(int32_t(int64_t(j0) + 1 > INT32_MAX ? INT32_MAX : j0 + 1), t->height);
    const int32_t k = atMost(toIndex(q), t->depth);
    // Only the slice can be negative. s and tt are at least 0 or NaN, and toIndex turns a NaN into
    // 0.
    if (k < 0) {
        out[0] = out[1] = out[2] = T(0);
        out[3] = kDefaultAlpha<T>;
        return;
    }
    // Cleared because an integer fetch from a texture of another channel type writes nothing; the
    // blend then gives 0.
    T texels[4][4] = {};
    const int32_t at[4][4] = {{i0, j0, k, 0}, {i1, j0, k, 0}, {i0, j1, k, 0}, {i1, j1, k, 0}};
    for (int n = 0; n < 4; ++n) {
        fetch(t, at[n], texels[n]);
    }
    for (int c = 0; c < 4; ++c) {
        out[c] = blendChannel<T>(w00, w10, w01, w11, texels, c);
    }
}

// The sample functions of one coordinate mode, addressing mode, filter and
// result type.
template <class Coord, class AddrMode, class Filter, class T>
struct SSampler {
    template <class V>
    static SSOAVec4<T> sampleFloat(const V& coords, const STexture* t) {
        const V p = toTexels<Coord, AddrMode>(coords, t);
        SSOAVec4<T> r;
        if constexpr (std::is_same_v<Filter, SFilterLinear>) {
            for (int lane = 0; lane < 4; ++lane) {
                T texel[4];
                bilinear(p.x[lane], p.y[lane], laneZ(p, lane), t, texel);
                store(r, lane, texel);
            }
        } else {
            // Integer results share one buffer, cleared once: channels the
            // fetch does not write read 0, alpha included.
            T texel[4] = {};
            for (int lane = 0; lane < 4; ++lane) {
                // Without addressing, truncation maps everything between -1 and 0 to index 0: x =
                // -0.5 reads texel 0, while x = -1 gets the defaults. Beyond the far edge the last
                // texel is read instead.
                const int32_t at[4] = {atMost(toIndex(p.x[lane]), t->width),
                                       atMost(toIndex(p.y[lane]), t->height),
                                       atMost(toIndex(laneZ(p, lane)), t->depth), 0};
                if (at[0] < 0 || at[1] < 0 || at[2] < 0) {
                    storeDefaults(r, lane);
                    continue;
                }
                // Every fetch from one texture writes the same channels, so no value from an
                // earlier lane survives in the shared buffer.
                fetch(t, at, texel);
                store(r, lane, texel);
            }
        }
        return r;
    }

    // Integer coordinates are never normalised, scaled or filtered.
    template <class V>
    static SSOAVec4<T> sampleInteger(const V& coords, const STexture* t) {
        V c = coords;
        // Once clamped, the coordinates pass the test in the loop for any extent of at least 1.
        // The other modes depend on that test to keep outside lanes away from the fetch.
        if constexpr (AddrMode::kClampsIntegers) {
            c = clampToExtent(coords, t);
        }
        SSOAVec4<T> r;
        T texel[4] = {};
        for (int lane = 0; lane < 4; ++lane) {
            const int32_t at[4] = {c.x[lane], c.y[lane], laneZ(c, lane), 0};
            if (!inside(at[0], t->width) || !inside(at[1], t->height) || !inside(at[2], t->depth)) {
                storeDefaults(r, lane);
                continue;
            }
            fetch(t, at, texel);
            store(r, lane, texel);
        }
        return r;
    }

    // These overloads give the templates above fixed signatures, whose addresses the getters of
    // CSampler can take.
    static SSOAVec4<T> sample(const SSOAVec2<float>& c, const STexture* t) {
        return sampleFloat(c, t);
    }
    static SSOAVec4<T> sample(const SSOAVec4<float>& c, const STexture* t) {
        return sampleFloat(c, t);
    }
    static SSOAVec4<T> sample(const SSOAVec2<int32_t>& c, const STexture* t) {
        return sampleInteger(c, t);
    }
    static SSOAVec4<T> sample(const SSOAVec4<int32_t>& c, const STexture* t) {
        return sampleInteger(c, t);
    }
};

// Has no data members. Each getter names the same overloaded function, and its return type alone
// decides which overload is meant. As these are static functions, the pointers stay usable after
// the sampler is gone.
template <class Coord, class AddrMode, class Filter>
class CSampler final : public ISampler {
    template <class T>
    using S = SSampler<Coord, AddrMode, Filter, T>;

public:
    SampleFunction<float, SSOAVec2<float>> getFloatSample2f() const override {
        return &S<float>::sample;
    }
    SampleFunction<float, SSOAVec2<int32_t>> getFloatSample2i() const override {
        return &S<float>::sample;
    }
    SampleFunction<int32_t, SSOAVec2<float>> getIntSample2f() const override {
        return &S<int32_t>::sample;
    }
    SampleFunction<int32_t, SSOAVec2<int32_t>> getIntSample2i() const override {
        return &S<int32_t>::sample;
    }
    SampleFunction<uint32_t, SSOAVec2<float>> getUIntSample2f() const override {
        return &S<uint32_t>::sample;
    }
    SampleFunction<uint32_t, SSOAVec2<int32_t>> getUIntSample2i() const override {
        return &S<uint32_t>::sample;
    }
    SampleFunction<float, SSOAVec4<float>> getFloatSample4f() const override {
        return &S<float>::sample;
    }
    SampleFunction<float, SSOAVec4<int32_t>> getFloatSample4i() const override {
        return &S<float>::sample;
    }
    SampleFunction<int32_t, SSOAVec4<float>> getIntSample4f() const override {
        return &S<int32_t>::sample;
    }
    SampleFunction<int32_t, SSOAVec4<int32_t>> getIntSample4i() const override {
        return &S<int32_t>::sample;
    }
    SampleFunction<uint32_t, SSOAVec4<float>> getUIntSample4f() const override {
        return &S<uint32_t>::sample;
    }
    SampleFunction<uint32_t, SSOAVec4<int32_t>> getUIntSample4i() const override {
        return &S<uint32_t>::sample;
    }
};

// All instantiations share one signature, which lets them sit in a table of plain function
// pointers.
template <class Coord, class AddrMode, class Filter>
std::unique_ptr<ISampler> make() {
    return std::make_unique<CSampler<Coord, AddrMode, Filter>>();
}

using MakeSampler = std::unique_ptr<ISampler> (*)();

// In row order.
template <class Filter>
constexpr MakeSampler kRowsOf[10] = {
    make<SNormalizeCoord, SNoneAddrMode, Filter>,
    make<SNoNormalizeCoord, SNoneAddrMode, Filter>,
    make<SNormalizeCoord, SClampToEdgeAddrMode, Filter>,
    make<SNoNormalizeCoord, SClampToEdgeAddrMode, Filter>,
    make<SNormalizeCoord, SClampAddrMode, Filter>,
    make<SNoNormalizeCoord, SClampAddrMode, Filter>,
    make<SNormalizeCoord, SRepeatAddrMode, Filter>,
    make<SNoNormalizeCoord, SRepeatAddrMode, Filter>,
    make<SNormalizeCoord, SMirroredRepeatAddrMode, Filter>,
    make<SNoNormalizeCoord, SMirroredRepeatAddrMode, Filter>,
};

}  // namespace

// Applies no addressing mode: u and v are texel positions, and those off either side use the edge
// texel.
void sampleBilinear(float u, float v, float q, const STexture* texture, float out[4]) {
    bilinear(u, v, q, texture, out);
}

void sampleBilinear(float u, float v, float q, const STexture* texture, int32_t out[4]) {
    bilinear(u, v, q, texture, out);
}

void sampleBilinear(float u, float v, float q, const STexture* texture, uint32_t out[4]) {
    bilinear(u, v, q, texture, out);
}

int32_t getSamplerRow(bool normalizedCoords, int32_t addressingMode, int32_t filterMode) {
    if (addressingMode < ESA_NONE || addressingMode > ESA_MIRRORED_REPEAT ||
        (filterMode != ESF_NEAREST && filterMode != ESF_LINEAR)) {
        return -1;
    }
    // The third mode after ESA_NONE, unnormalised and linear, gives 1 + 6 + 10 = 17. The sum needs
    // consecutive addressing modes in the order of kRowsOf, and ESF_LINEAR one above ESF_NEAREST.
    return (normalizedCoords ? 0 : 1) + 2 * (addressingMode - ESA_NONE) +
           10 * (filterMode - ESF_NEAREST);
}

// Each call makes a new sampler that the caller owns; settings outside the known modes give null.
std::unique_ptr<ISampler> getSampler(bool normalizedCoords, int32_t addressingMode,
                                     int32_t filterMode) {
    const int32_t row = getSamplerRow(normalizedCoords, addressingMode, filterMode);
    if (row < 0) {
        return nullptr;
    }
    // Row 17 is entry 7 of the linear table, the unnormalised repeat sampler.
    return row < 10 ? kRowsOf<SFilterNearest>[row]() : kRowsOf<SFilterLinear>[row - 10]();
}

}  // namespace vertix::opencl::cpp
