// Every one of the 240 sample functions against a scalar reference written
// here from the sampling rules, lane by lane, for every channel order and
// type; and the filters' own cases on a texture whose texels name their
// place.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "sampler_reference.h"
#include "vertix/opencl/sampler.h"

namespace vertix::opencl::cpp {
namespace {

using namespace reference;

// ---- Running both ----

template <class T>
bool sameValue(T a, T b) {
    // Floats are compared by their bits, so 0.0 and -0.0 differ. NaN is the exception: any NaN
    // matches any other, whatever its sign or payload.
    if constexpr (std::is_same_v<T, float>) {
        if (std::isnan(a) || std::isnan(b)) {
            return std::isnan(a) && std::isnan(b);
        }
        uint32_t x, y;
        std::memcpy(&x, &a, 4);
        std::memcpy(&y, &b, 4);
        return x == y;
    } else {
        return a == b;
    }
}

// Gathers one lane out of the four component arrays and reports the first channel that differs.
template <class T>
::testing::AssertionResult sameLane(const SSOAVec4<T>& got, int lane, const T expected[4]) {
    const T values[4] = {got.x[lane], got.y[lane], got.z[lane], got.w[lane]};
    for (int c = 0; c < 4; ++c) {
        if (!sameValue(values[c], expected[c])) {
            return ::testing::AssertionFailure() << "lane " << lane << " channel " << c << ": "
                                                 << values[c] << " expected " << expected[c];
        }
    }
    return ::testing::AssertionSuccess();
}

// One draw of four lanes, as float and as integer coordinates. The two-axis functions are given
// the x and y of the same draw.
struct Coords {
    SSOAVec4<float> f;
    SSOAVec4<int32_t> i;
};

// Fills both coordinate sets for four lanes. About a quarter of the values come from the special
// lists, and the rest are spread in and around the texture, so inside, edge and outside cases mix
// within one call.
Coords randomCoords(std::mt19937& rng, const RefSampler& s, const STexture& t) {
    const float inf = std::numeric_limits<float>::infinity();
    // Signed zeros, whole and half turns on both sides of the unit range, infinities, NaN, and
    // magnitudes far beyond int32_t that force the conversion to saturate.
    const float special[] = {
        0.0f,  -0.0f, 1.0f, 0.5f, -1.0f,  -1.5f, -0.999f, 0.15f,
        0.99f, 1.2f,  2.0f, 3.0f, -2.25f, inf,   -inf,    std::numeric_limits<float>::quiet_NaN(),
        1e30f, -1e30f};
    const int32_t specialInt[] = {0, -1, 1, INT32_MAX, INT32_MIN, 7, 9};
    std::uniform_real_distribution<float> unit(-2.5f, 2.5f);
    std::uniform_int_distribution<int> pick(0, 3);
    Coords c;
    float* f[4] = {c.f.x, c.f.y, c.f.z, c.f.w};
    int32_t* n[4] = {c.i.x, c.i.y, c.i.z, c.i.w};
    // The fourth component has no extent of its own and gets 1. It is still filled with varied
    // values, although the reference takes no fourth coordinate: a function that let it affect the
    // result would show up.
    const uint32_t extents[4] = {t.width, t.height, t.depth, 1};
    for (int axis = 0; axis < 4; ++axis) {
        for (int lane = 0; lane < 4; ++lane) {
            float v;
            if (pick(rng) == 0) {
                v = special[std::uniform_int_distribution<size_t>(0, std::size(special) - 1)(rng)];
            } else {
                v = unit(rng);
                // Also texel edges and centres.
                if (pick(rng) == 1) {
                    v = std::round(v * 8.0f) / 8.0f;
                }
            }
            // Scaling by the extent places unnormalised points over the same part of the texture
            // as normalised ones. Infinities and NaN come through unchanged.
            f[axis][lane] = s.normalized ? v : v * float(extents[axis]);
            // Apart from the special values, indices reach three texels past either end: for a
            // width of 5 they run from -3 to 7.
            n[axis][lane] = pick(rng) == 0 ? specialInt[std::uniform_int_distribution<size_t>(
                                                 0, std::size(specialInt) - 1)(rng)]
                                           : std::uniform_int_distribution<int32_t>(
                                                 -3, int32_t(extents[axis]) + 2)(rng);
        }
    }
    return c;
}

// Calls the four sample functions of one result type once each, on four lanes at a time, then has
// the reference work out lane after lane. An ASSERT in here leaves this function alone, so the
// caller has to look for a fatal failure itself.
template <class T>
void checkFunctions(const ISampler& object, const RefSampler& s, const STexture& t,
                    SampleFunction<T, SSOAVec2<float>> f2, SampleFunction<T, SSOAVec2<int32_t>> i2,
                    SampleFunction<T, SSOAVec4<float>> f4, SampleFunction<T, SSOAVec4<int32_t>> i4,
                    const Coords& c, const char* what) {
    (void)object;
    const SSOAVec2<float> c2f = {{c.f.x[0], c.f.x[1], c.f.x[2], c.f.x[3]},
                                 {c.f.y[0], c.f.y[1], c.f.y[2], c.f.y[3]}};
    const SSOAVec2<int32_t> c2i = {{c.i.x[0], c.i.x[1], c.i.x[2], c.i.x[3]},
                                   {c.i.y[0], c.i.y[1], c.i.y[2], c.i.y[3]}};
    const SSOAVec4<T> r2f = f2(c2f, &t), r2i = i2(c2i, &t), r4f = f4(c.f, &t), r4i = i4(c.i, &t);
    for (int lane = 0; lane < 4; ++lane) {
        T e[4];
        // With threeAxes false the z passed along is ignored and slice 0 is expected.
        refFloatLane(s, t, c.f.x[lane], c.f.y[lane], c.f.z[lane], false, e);
        ASSERT_TRUE(sameLane(r2f, lane, e))
            << what << " 2f at " << c.f.x[lane] << ", " << c.f.y[lane];
        // The same x and y again, now with z choosing the slice.
        refFloatLane(s, t, c.f.x[lane], c.f.y[lane], c.f.z[lane], true, e);
        ASSERT_TRUE(sameLane(r4f, lane, e))
            << what << " 4f at " << c.f.x[lane] << ", " << c.f.y[lane] << ", " << c.f.z[lane];
        refIntLane(s, t, c.i.x[lane], c.i.y[lane], c.i.z[lane], false, e);
        ASSERT_TRUE(sameLane(r2i, lane, e))
            << what << " 2i at " << c.i.x[lane] << ", " << c.i.y[lane];
        refIntLane(s, t, c.i.x[lane], c.i.y[lane], c.i.z[lane], true, e);
        ASSERT_TRUE(sameLane(r4i, lane, e))
            << what << " 4i at " << c.i.x[lane] << ", " << c.i.y[lane] << ", " << c.i.z[lane];
    }
}

TEST(OpenCLSamplerReference, EveryFunctionMatchesTheRulesForEveryOrderAndType) {
    // A fixed seed, so that a failing case comes back on the next run.
    std::mt19937 rng(20261229);
    std::vector<int32_t> orders, types;
    for (int32_t o = ECO_R; o <= ECO_RGBx; ++o) {
        orders.push_back(o);
    }
    for (int32_t ty = ECT_SNORM_INT8; ty <= ECT_FLOAT; ++ty) {
        types.push_back(ty);
    }
    // A value outside the constants joins each list, to cover the unknown-order and unknown-type
    // paths, alone and together.
    orders.push_back(-1);
    types.push_back(-1);
    for (int32_t order : orders) {
        for (int32_t type : types) {
            STexture t;
            // Three different extents, so that swapped axes or a wrong row or slice stride change
            // the result.
            t.width = 5;
            t.height = 3;
            t.depth = 2;
            t.channelOrder = order;
            t.channelType = type;
            // Sixteen bytes a texel is the largest case, four channels of four bytes. Smaller
            // texels use the front of the buffer.
            std::vector<uint8_t> bytes(5 * 3 * 2 * 16);
            for (uint8_t& b : bytes) {
                // Random bytes also produce NaN, infinite and subnormal texels for the
                // floating-point types.
                b = uint8_t(rng());
            }
            t.data = bytes.data();
            for (bool normalized : {true, false}) {
                for (int32_t addressing = ESA_NONE; addressing <= ESA_MIRRORED_REPEAT;
                     ++addressing) {
                    for (int32_t filter : {ESF_NEAREST, ESF_LINEAR}) {
                        const RefSampler s = {normalized, addressing, filter == ESF_LINEAR};
                        // Kept for all six rounds, while the functions it hands out are called on
                        // fresh coordinates.
                        const std::unique_ptr<ISampler> o =
                            getSampler(normalized, addressing, filter);
                        for (int round = 0; round < 6; ++round) {
                            const Coords c = randomCoords(rng, s, t);
                            const std::string what =
                                "order " + std::to_string(order) + " type " + std::to_string(type) +
                                " row " +
                                std::to_string(getSamplerRow(normalized, addressing, filter));
                            checkFunctions<float>(*o, s, t, o->getFloatSample2f(),
                                                  o->getFloatSample2i(), o->getFloatSample4f(),
                                                  o->getFloatSample4i(), c,
                                                  (what + " float").c_str());
                            // The integer results run over every type as well, so the types they
                            // do not serve are checked to come out as zeros.
                            checkFunctions<int32_t>(*o, s, t, o->getIntSample2f(),
                                                    o->getIntSample2i(), o->getIntSample4f(),
                                                    o->getIntSample4i(), c,
                                                    (what + " int").c_str());
                            checkFunctions<uint32_t>(*o, s, t, o->getUIntSample2f(),
                                                     o->getUIntSample2i(), o->getUIntSample4f(),
                                                     o->getUIntSample4i(), c,
                                                     (what + " uint").c_str());
                            // checkFunctions returns normally to this loop after a failed ASSERT.
                            // Without this test the remaining combinations would run on and repeat
                            // the failure many times.
                            if (HasFatalFailure()) {
                                return;
                            }
                        }
                    }
                }
            }
        }
    }
}

// ---- The filters' own cases ----

// CL_R floats: texel (x, y, z) holds x + 10 y + 100 z.
struct PlaceTexture {
    std::vector<float> texels;
    STexture t;
    // t.data points into this object's own vector, so t may be used only while the object lives.
    PlaceTexture(uint32_t w, uint32_t h, uint32_t d) : texels(size_t(w) * h * d) {
        for (uint32_t z = 0; z < d; ++z) {
            for (uint32_t y = 0; y < h; ++y) {
                for (uint32_t x = 0; x < w; ++x) {
                    // The digits give the place back while no row is longer than ten texels: 37 is
                    // column 7 of row 3, and 123 is column 3, row 2, slice 1. Longer rows stay
                    // readable if there is just one.
                    texels[x + w * (y + h * z)] = float(x + 10 * y + 100 * z);
                }
            }
        }
        t.data = reinterpret_cast<const uint8_t*>(texels.data());
        t.width = w;
        t.height = h;
        t.depth = d;
        t.channelOrder = ECO_R;
        t.channelType = ECT_FLOAT;
    }
};

// Samples one point, repeated in all four lanes, and returns the red of the third.
float red2(bool normalized, int32_t addressing, int32_t filter, const STexture& t, float x,
           float y) {
    const SSOAVec2<float> c = {{x, x, x, x}, {y, y, y, y}};
    return getSampler(normalized, addressing, filter)->getFloatSample2f()(c, &t).x[2];
}

TEST(OpenCLNearest, PicksTheTexelHoldingThePoint) {
    const PlaceTexture p(8, 4, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Worked for 8 columns and 4 rows: 0.49 * 8 = 3.92 picks column 3, and 1.2 * 8 = 9.6 is capped
    // to column 7. Repeat turns -0.3 into 0.7 and picks 5. Mirroring turns -0.3 into 0.3 and picks
    // 2, and -1.3 into 0.7 and picks 5. NaN ends at texel 0 in every mode listed with it.
    const struct {
        bool normalized;
        int32_t addressing;
        float x, y;
        float texel;
    } cases[] = {
        {true, ESA_NONE, 0.49f, 0.0f, 3},
        {true, ESA_NONE, 0.5f, 0.0f, 4},
        {true, ESA_NONE, 1.0f, 0.0f, 7},
        {true, ESA_NONE, 1.2f, 0.99f, 37},
        {true, ESA_CLAMP_TO_EDGE, -0.3f, 0.0f, 0},
        {true, ESA_REPEAT, -0.3f, 0.0f, 5},
        {true, ESA_MIRRORED_REPEAT, -0.3f, 0.0f, 2},
        {true, ESA_MIRRORED_REPEAT, 1.2f, 0.0f, 6},
        {true, ESA_MIRRORED_REPEAT, -1.3f, 0.0f, 5},
        {false, ESA_NONE, 3.9f, 0.0f, 3},
        {true, ESA_REPEAT, nan, nan, 0},
        {true, ESA_CLAMP, nan, 0.0f, 0},
        {false, ESA_MIRRORED_REPEAT, nan, 0.0f, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(red2(c.normalized, c.addressing, ESF_NEAREST, p.t, c.x, c.y), c.texel)
            << c.normalized << " " << std::hex << c.addressing << " " << c.x << ", " << c.y;
    }
    // Divided by the width and multiplied again: 13 comes back just below.
    const PlaceTexture wide(22, 1, 1);
    // 13/22 lies between 0 and 1, so no addressing mode changes it and the rounding shows in all
    // five. 13.5 is far enough from a texel edge to stay in column 13.
    for (int32_t addressing = ESA_NONE; addressing <= ESA_MIRRORED_REPEAT; ++addressing) {
        EXPECT_EQ(red2(false, addressing, ESF_NEAREST, wide.t, 13.0f, 0.0f), 12.0f);
        EXPECT_EQ(red2(false, addressing, ESF_NEAREST, wide.t, 13.5f, 0.0f), 13.0f);
    }
}

TEST(OpenCLNearest, SlicesAndIntegerCoordinates) {
    const PlaceTexture p(8, 4, 2);
    const std::unique_ptr<ISampler> s = getSampler(true, ESA_NONE, ESF_NEAREST);
    // 0.4 * 8 = 3.2, 0.6 * 4 = 2.4 and 0.75 * 2 = 1.5 pick column 3, row 2, slice 1, hence 123.
    // The -9 in the fourth component must not matter.
    const SSOAVec4<float> c4 = {{0.4f, 0, 0, 0}, {0.6f, 0, 0, 0}, {0.75f, 0, 0, 0}, {-9, 0, 0, 0}};
    EXPECT_EQ(s->getFloatSample4f()(c4, &p.t).x[0], 123.0f);
    // The same point without a third axis reads slice 0, hence 23.
    const SSOAVec2<float> c2 = {{0.4f, 0, 0, 0}, {0.6f, 0, 0, 0}};
    EXPECT_EQ(s->getFloatSample2f()(c2, &p.t).x[0], 23.0f);
    // The first lane lies inside, the second outside on both axes, the third and fourth outside in
    // x alone.
    const SSOAVec2<int32_t> i2 = {{3, 9, 9, -1}, {2, -1, 0, 0}};
    // Integer coordinates give the same answers for either normalisation and either filter.
    for (bool normalized : {true, false}) {
        for (int32_t filter : {ESF_NEAREST, ESF_LINEAR}) {
            const SSOAVec4<float> clamp =
                getSampler(normalized, ESA_CLAMP_TO_EDGE, filter)->getFloatSample2i()(i2, &p.t);
            EXPECT_EQ(clamp.x[0], 23.0f);
            // Column 9 and row -1 clamp to column 7 and row 0.
            EXPECT_EQ(clamp.x[1], 7.0f);
            // Outside the texture and not clamped: the defaults, no read.
            const SSOAVec4<float> repeat =
                getSampler(normalized, ESA_REPEAT, filter)->getFloatSample2i()(i2, &p.t);
            EXPECT_EQ(repeat.x[0], 23.0f);
            EXPECT_EQ(repeat.x[1], 0.0f);
            EXPECT_EQ(repeat.w[1], 1.0f);
            EXPECT_EQ(repeat.x[2], 0.0f);
        }
    }
    // Points at or below -1 under no addressing read nothing either.
    const SSOAVec2<float> below = {{-1.0f / 8, -0.9f / 8, 0, 0}, {0, 0, -1.0f / 4, 0}};
    const SSOAVec4<float> r = s->getFloatSample2f()(below, &p.t);
    EXPECT_EQ(r.x[0], 0.0f);
    EXPECT_EQ(r.w[0], 1.0f);
    EXPECT_EQ(r.x[1], 0.0f);
    EXPECT_EQ(r.w[1], 1.0f);
}

TEST(OpenCLNearest, IntegerResultsZeroWhatTheFetchDoesNotWrite) {
    // Four bytes a texel, enough for the RGBA reading; the later one-channel readings of the same
    // buffer use just the first part.
    const std::vector<uint8_t> unorm(8 * 4 * 4, 200);
    STexture t;
    t.data = unorm.data();
    t.width = 8;
    t.height = 4;
    t.channelOrder = ECO_RGBA;
    t.channelType = ECT_UNORM_INT8;
    const SSOAVec2<float> c = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f, 0.4f}};
    const SSOAVec4<int32_t> r = getSampler(true, ESA_NONE, ESF_NEAREST)->getIntSample2f()(c, &t);
    for (int lane = 0; lane < 4; ++lane) {
        // The OR is 0 only if all four channels are 0: a normalised type is not served to integer
        // results.
        EXPECT_EQ(r.x[lane] | r.y[lane] | r.z[lane] | r.w[lane], 0);
    }
    // The same bytes read as one unsigned channel. The channels the order does not name become 0
    // in an integer result, while a float result gets alpha 1.
    t.channelOrder = ECO_R;
    t.channelType = ECT_UNSIGNED_INT8;
    const SSOAVec4<uint32_t> u = getSampler(true, ESA_NONE, ESF_NEAREST)->getUIntSample2f()(c, &t);
    EXPECT_EQ(u.x[3], 200u);
    EXPECT_EQ(u.w[3], 0u);
    const SSOAVec4<float> f = getSampler(true, ESA_NONE, ESF_NEAREST)->getFloatSample2f()(c, &t);
    // An unnormalised type converts by value, so 200 stays 200.0 and is not scaled to the unit
    // range.
    EXPECT_EQ(f.x[3], 200.0f);
    EXPECT_EQ(f.w[3], 1.0f);
}

TEST(OpenCLLinear, BlendsTheFourTexelsAroundThePoint) {
    const PlaceTexture p(8, 4, 1);
    // u = 1.2, v = 0.4: columns 0 and 1 weighted 0.3 and 0.7, row 0 only.
    const float a = 0.7f;
    // Written as the weight is computed, 1 - (1 - a), times the value 1 held by column 1. Column 0
    // holds 0 and adds nothing.
    const float expected = (1.0f - (1.0f - a)) * 1.0f;
    EXPECT_FLOAT_EQ(red2(true, ESA_NONE, ESF_LINEAR, p.t, 0.15f, 0.1f), expected);
    // 0.15 of eight columns and 1.2 texels name the same point, and both ways must give equal
    // floats.
    EXPECT_EQ(red2(true, ESA_NONE, ESF_LINEAR, p.t, 0.15f, 0.1f),
              red2(false, ESA_NONE, ESF_LINEAR, p.t, 1.2f, 0.4f));
    // A texel centre returns that texel alone.
    EXPECT_EQ(red2(false, ESA_NONE, ESF_LINEAR, p.t, 5.5f, 2.5f), 25.0f);
    // The linear filter lifts a negative column to 0 instead of giving the defaults.
    EXPECT_EQ(red2(false, ESA_NONE, ESF_LINEAR, p.t, -3.0f, 0.2f), 0.0f);
    // The right edge mixes the last column with itself; repeat does not wrap
    // across the seam.
    EXPECT_EQ(red2(true, ESA_CLAMP_TO_EDGE, ESF_LINEAR, p.t, 1.0f, 0.0f), 7.0f);
    EXPECT_EQ(red2(true, ESA_CLAMP, ESF_LINEAR, p.t, 1.0f, 0.0f), 7.0f);
    // 7.8 - 0.5 = 7.3 again takes column 7 twice; wrapping would have mixed in the 0 of column 0.
    EXPECT_EQ(red2(true, ESA_REPEAT, ESF_LINEAR, p.t, 7.8f / 8, 0.0f), 7.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // These modes hand NaN on, and it spreads through the weights to the result. The clamp checked
    // below replaces it with 0 before filtering.
    for (int32_t addressing : {ESA_NONE, ESA_REPEAT, ESA_MIRRORED_REPEAT}) {
        EXPECT_TRUE(std::isnan(red2(true, addressing, ESF_LINEAR, p.t, nan, 0.5f)));
    }
    EXPECT_EQ(red2(true, ESA_CLAMP_TO_EDGE, ESF_LINEAR, p.t, nan, 0.0f), 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    // An infinite position saturates to the last column with fraction 0, so the result is a plain
    // 7 and not NaN.
    EXPECT_EQ(red2(false, ESA_NONE, ESF_LINEAR, p.t, inf, 0.0f), 7.0f);
    EXPECT_EQ(red2(false, ESA_NONE, ESF_LINEAR, p.t, -inf, 0.0f), 0.0f);
    // One slice, never two blended.
    const PlaceTexture deep(8, 4, 2);
    const SSOAVec4<float> c4 = {{0.5f, 0, 0, 0}, {0.5f, 0, 0, 0}, {0.75f, 0, 0, 0}, {5, 0, 0, 0}};
    const SSOAVec4<float> r =
        getSampler(true, ESA_NONE, ESF_LINEAR)->getFloatSample4f()(c4, &deep.t);
    // x gives 4 - 0.5 = 3.5 and y gives 2 - 0.5 = 1.5, which add 3.5 and 15. z gives 1.5,
    // truncated to slice 1, which adds 100.
    EXPECT_EQ(r.x[0], 100.0f + 3.5f + 15.0f);
    // A slice below 0 reads nothing.
    const SSOAVec4<float> low = {{0.5f, 0, 0, 0}, {0.5f, 0, 0, 0}, {-0.75f, 0, 0, 0}, {0, 0, 0, 0}};
    // -0.75 * 2 = -1.5 truncates to slice -1. Unlike the columns and rows, the slice is not lifted
    // to 0.
    const SSOAVec4<float> none =
        getSampler(true, ESA_NONE, ESF_LINEAR)->getFloatSample4f()(low, &deep.t);
    EXPECT_EQ(none.x[0], 0.0f);
    EXPECT_EQ(none.w[0], 1.0f);
}

TEST(OpenCLLinear, IntegerBlendsRoundToNearestAndSaturate) {
    // Two columns of unsigned values, halfway between them.
    const uint32_t u[2] = {3, 4};
    STexture t;
    t.data = reinterpret_cast<const uint8_t*>(u);
    t.width = 2;
    t.channelOrder = ECO_R;
    t.channelType = ECT_UNSIGNED_INT32;
    // In texels: 1.0 is the border between the two columns and weights them equally, 0.5 is the
    // centre of the first and 1.5 the centre of the second.
    const SSOAVec2<float> half = {{1.0f, 1.0f, 0.5f, 1.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};
    const SSOAVec4<uint32_t> r =
        getSampler(false, ESA_NONE, ESF_LINEAR)->getUIntSample2f()(half, &t);
    EXPECT_EQ(r.x[0], 4u);  // 3.5 rounds away from zero
    EXPECT_EQ(r.x[2], 3u);
    EXPECT_EQ(r.x[3], 4u);
    const int32_t s[2] = {-3, -4};
    t.data = reinterpret_cast<const uint8_t*>(s);
    t.channelType = ECT_SIGNED_INT32;
    const SSOAVec4<int32_t> n = getSampler(false, ESA_NONE, ESF_LINEAR)->getIntSample2f()(half, &t);
    // -3.5 also rounds away from zero, to -4.
    EXPECT_EQ(n.x[0], -4);
    const int32_t big[2] = {INT32_MAX, INT32_MAX};
    t.data = reinterpret_cast<const uint8_t*>(big);
    // Two halves of the largest value add up to exactly that value in double. A float sum would
    // round up to 2147483648, outside the type.
    EXPECT_EQ(getSampler(false, ESA_NONE, ESF_LINEAR)->getIntSample2f()(half, &t).x[1], INT32_MAX);
    const SSOAVec2<float> nan = {{std::numeric_limits<float>::quiet_NaN(), 0, 0, 0}, {0, 0, 0, 0}};
    // NaN has no integer counterpart and becomes 0.
    EXPECT_EQ(getSampler(false, ESA_NONE, ESF_LINEAR)->getIntSample2f()(nan, &t).x[0], 0);
}

}  // namespace
}  // namespace vertix::opencl::cpp
