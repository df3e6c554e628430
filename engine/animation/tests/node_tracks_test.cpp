// Rotation, position and scale tracks: every key layout and encoding decoded
// against values worked out by hand, interpolation, and the value operations
// the blenders use.
#include <cmath>
#include <set>

#include "track_test_support.h"
#include "vertix/core/quaternion.h"
#include "vertix/scene/empty_scene_node.h"

namespace vertix::collada::test {
namespace {

using Quat = std::array<float, 4>;
using Vec3 = std::array<float, 3>;

// Compares component by component with an absolute tolerance and uses EXPECT, so one failure still
// lets the others be reported. The sign counts: q and -q are the same rotation but do not match
// here, which the negation tests below depend on.
void expectNear(const float* got, const float* want, int n, float tolerance = 1e-5f) {
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
    }
}

// One row is one channel with two keys, since the test gives the times 0 and 100. When hasFormat
// is false, word, scale and offset never reach the channel, though word is still read by the check
// on the sign of w, so it has to stay 0 in such rows.
struct RotationRow {
    const char* what;
    int32_t type;
    bool hasFormat;
    // In these rows 0 is s8, 1 is s16, 2 is u24 and 3 is float. Adding 16 selects the
    // three-component layout, in which w is not stored but rebuilt from x, y and z.
    uint32_t word;
    // A stored integer decodes to raw * scale + offset, per component: in the "xyzw s16" row w is
    // 300 * 0.001 + 0.5 = 0.8.
    std::vector<float> scale, offset;
    std::vector<float> axis;  // default value (empty: none)
    std::vector<uint8_t> keys;
    // Bytes from one key to the next: three u24 components take 9, a single s8 angle takes 1.
    uint16_t stride;
    Quat key0;
};

// The integers are raw values from before scale and offset, so a row's expected numbers have to be
// worked out from them with the format's scale and offset.
std::vector<uint8_t> ints(BdaeKeyEncoding e, std::vector<int32_t> v) {
    return kqtools::bdaeKeyIntegers(e, v);
}
// Float keys are stored as final values, which is why the float rows leave scale and offset empty.
std::vector<uint8_t> floats(std::vector<float> v) {
    return kqtools::bdaeKeyFloats(v);
}

class RotationTracks : public TrackFileTest {};

TEST(QuaternionSlerp, TakesTheShorterArcAndLerpsCloseQuaternions) {
    core::quaternion out;
    // Close: linear and normalised.
    QuaternionSlerp(out, core::quaternion(0, 0, 0, 1), core::quaternion(0, 0, 0.1f, 0.995f), 0.5f);
    // The plain midpoint is (0, 0, 0.05, 0.9975), whose length is about 0.99875. Without the
    // division w would be 0.00125 too small, far outside the 1e-6 tolerance.
    const float length = std::sqrt(0.05f * 0.05f + 0.9975f * 0.9975f);
    EXPECT_NEAR(out.z, 0.05f / length, 1e-6f);
    EXPECT_NEAR(out.w, 0.9975f / length, 1e-6f);
    // Opposite hemispheres: q0 is negated first; out may be q0 itself.
    core::quaternion q(0, 0, 0, 1);
    // The dot product is 0, which does not count as opposite, so nothing is negated, and fraction
    // 1 has to land exactly on the second quaternion although the output overwrites the first.
    QuaternionSlerp(q, q, core::quaternion(0, 0, 1, 0), 1.0f);
    EXPECT_NEAR(q.z, 1.0f, 1e-6f);
    // The dot product is -0.8, so the first quaternion turns from w = -1 into w = 1, and fraction
    // 0 returns that negated form rather than the input as given.
    QuaternionSlerp(out, core::quaternion(0, 0, 0, -1), core::quaternion(0, 0, 0.6f, 0.8f), 0.0f);
    EXPECT_NEAR(out.w, 1.0f, 1e-6f);
    // Not normalised first: a quaternion of length 2 stays that long.
    QuaternionSlerp(out, core::quaternion(0, 0, 0, 2), core::quaternion(0, 0, 2, 0), 0.0f);
    // An implementation that normalised its inputs would return 1 here.
    EXPECT_NEAR(out.w, 2.0f, 1e-5f);
}

// Puts the rows into a single animation, loads it once, then decodes key 0 of each channel twice:
// directly through getKeyValue, and by sampling at time 0 into a scene node. Both have to give the
// same quaternion.
TEST_F(RotationTracks, EveryLayoutAndEncodingDecodes) {
    using E = BdaeKeyEncoding;
    const float pi = 3.14159265f;
    // In the three-component rows w is sqrt(1 - x*x - y*y - z*z), and bit 0 of the raw integer z
    // is its sign. That bit is cleared before scaling: raw z 7 becomes 6, so z = 0.6 and w = -0.8.
    // Float z has no such bit. Angle rows store radians and build (axis * sin(angle / 2),
    // cos(angle / 2)): raw 10 * 0.1 = 1 radian gives sin(0.5) and cos(0.5). The axis is used at
    // the length it has, so (0, 0, 2) with angle pi gives z = 2.
    const std::vector<RotationRow> rows = {
        {"xyzw float, no format",
         5,
         false,
         0,
         {},
         {},
         {},
         floats({0.0f, 0.6f, 0.0f, 0.8f, 0, 0, 0, 1}),
         16,
         {0.0f, 0.6f, 0.0f, 0.8f}},
        {"xyzw float, code 3",
         5,
         true,
         3,
         {},
         {},
         {},
         floats({0.6f, 0, 0, 0.8f, 0, 0, 0, 1}),
         16,
         {0.6f, 0.0f, 0.0f, 0.8f}},
        {"xyzw s8",
         5,
         true,
         0,
         {0.01f, 0.01f, 0.01f, 0.01f},
         {0, 0, 0, 0},
         {},
         ints(E::S8, {10, -20, 30, 100, 0, 0, 0, 100}),
         4,
         {0.1f, -0.2f, 0.3f, 1.0f}},
        {"xyzw s16",
         5,
         true,
         1,
         {0.001f, 0.001f, 0.001f, 0.001f},
         {0, 0, 0, 0.5f},
         {},
         ints(E::S16, {100, 0, -200, 300, 0, 0, 0, 500}),
         8,
         {0.1f, 0.0f, -0.2f, 0.8f}},
        {"xyzw u24",
         5,
         true,
         2,
         {1e-6f, 1e-6f, 1e-6f, 1e-6f},
         {-1, -1, -1, -1},
         {},
         ints(E::U24, {1000000, 1500000, 500000, 2000000, 1000000, 1000000, 1000000, 2000000}),
         12,
         {0.0f, 0.5f, -0.5f, 1.0f}},
        {"xyz s8: sign bit on a w of 0",
         5,
         true,
         16 | 0,
         {0.1f, 0.1f, 0.1f},
         {0, 0, 0},
         {},
         ints(E::S8, {10, 0, 1, 0, 0, 0}),
         3,
         {1.0f, 0.0f, 0.0f, 0.0f}},
        {"xyz s16: z's bit 0 negates w",
         5,
         true,
         16 | 1,
         {1, 1, 0.1f},
         {0, 0, 0},
         {},
         ints(E::S16, {0, 0, 7, 0, 0, 0}),
         6,
         {0.0f, 0.0f, 0.6f, -0.8f}},
        {"xyz u24",
         5,
         true,
         16 | 2,
         {1e-6f, 1e-6f, 1e-6f},
         {-1, -1, -1},
         {},
         ints(E::U24, {1000000, 1000000, 1600001, 1000000, 1000000, 1000000}),
         9,
         {0.0f, 0.0f, 0.6f, -0.8f}},
        {"xyz float: w never negative",
         5,
         true,
         16 | 3,
         {},
         {},
         {},
         floats({0.6f, 0, 0, 0, 0, 0}),
         12,
         {0.6f, 0.0f, 0.0f, 0.8f}},
        {"angle float, axis not normalised",
         6,
         false,
         0,
         {},
         {},
         {0, 0, 2, 0},
         floats({pi, 0}),
         4,
         {0.0f, 0.0f, 2.0f, 0.0f}},
        {"angle s8",
         7,
         true,
         0,
         {0.1f},
         {0},
         {1, 0, 0, 0},
         ints(E::S8, {10, 20}),
         1,
         {std::sin(0.5f), 0.0f, 0.0f, std::cos(0.5f)}},
        {"angle s16",
         8,
         true,
         1,
         {0.01f},
         {0},
         {0, 1, 0, 0},
         ints(E::S16, {100, 0}),
         2,
         {0.0f, std::sin(0.5f), 0.0f, std::cos(0.5f)}},
        {"angle u24",
         9,
         true,
         2,
         {1e-6f},
         {0.5f},
         {0, 0, 1, 0},
         ints(E::U24, {1500000, 0}),
         3,
         {0.0f, 0.0f, std::sin(1.0f), std::cos(1.0f)}},
    };
    AnimationSource source;
    for (const RotationRow& row : rows) {
        // Channels are added in row order, so row i is also channel i, and the second loop relies
        // on this when it calls bound(i) and view(i). The reference is used up before the next
        // channel is added.
        BdaeChannel& channel = source.channel(row.type, BdaeTimeEncoding::S32Milliseconds, {0, 100},
                                              row.keys, row.stride);
        // Leaving the format out is a case of its own: such a channel has to decode as plain
        // floats.
        if (row.hasFormat) {
            setFormat(channel, row.word, row.scale, row.offset);
        }
        if (!row.axis.empty()) {
            setDefault(channel, bytesOf(row.axis));
        }
    }
    load(source.animation);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const IAnimationTrackHandler* handler = bound(int32_t(i));
        // ASSERT rather than EXPECT, because the lines below call through the pointer.
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->getValueSize(), 16);
        // Rotation has bit 64 to itself. Position uses 7 and scale 56 in the vector tests, so the
        // three masks do not overlap.
        EXPECT_EQ(handler->getPropertyMask(), 64);
        // Looking the handler up again from the channel has to give the very same object, so
        // handlers can be compared by address.
        EXPECT_EQ(handler, getAnimationTrackHandler(db_.getChannel(int32_t(i))));
        Quat q{};
        handler->getKeyValue(view(int32_t(i)), 0, q.data());
        expectNear(q.data(), rows[i].key0.data(), 4);
        // Sampling at key 0's time gives key 0; the scene node receives it.
        Ref<scene::CEmptySceneNode> node(new scene::CEmptySceneNode(0));
        handler->sampleAndApply(view(int32_t(i)), node.get(), nullptr, true, 0.0f);
        const core::quaternion& r = node->getRotation();
        const float applied[4] = {r.x, r.y, r.z, r.w};
        expectNear(applied, rows[i].key0.data(), 4);
        // A tolerance check cannot tell -0.0 from 0.0, so the sign bit is tested separately. The
        // s8 row needs it: x is 1, so w is 0, and its raw z of 1 asks for a negative w.
        if (rows[i].type == 5 && (rows[i].word & 16) != 0) {
            EXPECT_FALSE(std::signbit(q[3]) && q[3] == 0.0f) << "w of 0 stays 0";
        }
    }
}

TEST_F(RotationTracks, InterpolationSlerpsQuaternionsAndLerpsAngles) {
    AnimationSource source;
    source.channel(5, BdaeTimeEncoding::S32Milliseconds, {0, 100}, floats({0, 0, 0, 1, 0, 0, 1, 0}),
                   16);
    // Keys whose dot product is negative: fraction 0 gives the first key negated.
    source.channel(5, BdaeTimeEncoding::S32Milliseconds, {0, 100},
                   floats({0, 0, 0, 1, 0, 0, 0.6f, -0.8f}), 16);
    // The keys decode to 1 and 2 radians about x.
    BdaeChannel& angle = source.channel(7, BdaeTimeEncoding::S32Milliseconds, {0, 100},
                                        ints(BdaeKeyEncoding::S8, {10, 20}), 1);
    setFormat(angle, 0, {0.1f}, {0.0f});
    setDefault(angle, bytesOf(std::vector<float>{1, 0, 0, 0}));
    load(source.animation);

    // Sine and cosine of 45 degrees: half-way from no turn to a half turn about z is a quarter
    // turn, whose half angle is 45 degrees.
    const float h = std::sqrt(0.5f);
    Quat q{};
    bound(0)->interpolateKeys(view(0), 0, 1, q.data(), 0.5f);
    const Quat half{0, 0, h, h};
    expectNear(q.data(), half.data(), 4);

    bound(1)->interpolateKeys(view(1), 0, 1, q.data(), 0.0f);
    // The dot product of the two keys is 1 * -0.8, so the first is negated before the slerp. The
    // rotation is the same, but the components are not those stored in the key.
    const Quat flipped{0, 0, 0, -1};
    expectNear(q.data(), flipped.data(), 4);

    bound(2)->interpolateKeys(view(2), 0, 1, q.data(), 0.5f);
    // The angle is interpolated first and then turned into a quaternion: 1 + (2 - 1) * 0.5 = 1.5
    // radians, hence 0.75 as the half angle.
    const Quat angled{std::sin(0.75f), 0, 0, std::cos(0.75f)};
    expectNear(q.data(), angled.data(), 4);

    // Sampling half-way between the keys is the same slerp.
    bound(0)->sample(view(0), q.data(), true, 50.0f);
    // Time 50 between keys at 0 and 100 is fraction 0.5. q held the angle track's result until
    // now, so a match shows that sample wrote it.
    expectNear(q.data(), half.data(), 4);
}

TEST_F(RotationTracks, ValueOperations) {
    AnimationSource source;
    // The channel is here to get a rotation handler bound. The operations below work on the values
    // passed to them and take no channel view.
    source.channel(5, BdaeTimeEncoding::S32Milliseconds, {0}, floats({0, 0, 0, 1}), 16);
    load(source.animation);
    const IAnimationTrackHandler* handler = bound(0);
    const float h = std::sqrt(0.5f);
    // a is no rotation, b a half turn about z and c a half turn about x. Their dot products are
    // all 0, which keeps the slerps easy to work out by hand.
    const Quat a{0, 0, 0, 1}, b{0, 0, 1, 0}, c{1, 0, 0, 0};
    Quat out{};

    // Blend: one value whatever its weight; a running slerp otherwise.
    {
        const Quat values[1] = {b};
        const float w[1] = {0.25f};
        handler->blend(values, w, 1, out.data());
        expectNear(out.data(), b.data(), 4);
    }
    {
        const Quat values[2] = {a, b};
        // Weights need not add up to 1: each new value enters at its weight divided by the sum so
        // far, here 1 / (1 + 1) = 1/2.
        const float w[2] = {1.0f, 1.0f};
        handler->blend(values, w, 2, out.data());
        const Quat want{0, 0, h, h};
        expectNear(out.data(), want.data(), 4);
    }
    {
        // The third value enters at 1/3 of the way from slerp(a, b, 1/2).
        const Quat values[3] = {a, b, c};
        const float w[3] = {1.0f, 1.0f, 1.0f};
        handler->blend(values, w, 3, out.data());
        // slerp((0,0,h,h), (1,0,0,0), 1/3): dot 0, theta pi/2.
        const float s0 = std::sin(float(M_PI) / 3.0f), s1 = std::sin(float(M_PI) / 6.0f);
        // s1 = 0.5 is the share of c and s0, about 0.866, that of the earlier result, so the
        // outcome is roughly (0.5, 0, 0.612, 0.612). A running slerp depends on the order of the
        // values.
        const Quat want{s1, 0, h * s0, h * s0};
        expectNear(out.data(), want.data(), 4);
    }
    // Additive: weight 1 multiplies unnormalised; weight 0 contributes the identity.
    {
        // Length 2 on purpose: the product keeps it, while a normalising step would bring z down
        // to 1.
        const Quat big{0, 0, 2, 0};
        const Quat values[2] = {big, b};
        const float w[2] = {1.0f, 0.0f};
        handler->blendAdditive(values, w, 2, out.data());
        expectNear(out.data(), big.data(), 4);
        // With a count of 0 the result is the identity quaternion, the neutral element of a
        // product, and not four zeros.
        handler->blendAdditive(values, w, 0, out.data());
        expectNear(out.data(), a.data(), 4);
        // Half of a half turn about z: a quarter turn.
        const Quat halfTurn[1] = {b};
        const float halfWeight[1] = {0.5f};
        handler->blendAdditive(halfTurn, halfWeight, 1, out.data());
        const Quat quarter{0, 0, h, h};
        expectNear(out.data(), quarter.data(), 4);
    }
    // Relative values: only the masked form, whatever the axis modes.
    {
        // The nines are a marker: for a rotation the unmasked call has to leave the output as it
        // was.
        Quat untouched{9, 9, 9, 9};
        const Quat values[2] = {b, b};
        handler->getRelativeValue(values, 2, untouched.data());
        const Quat nine{9, 9, 9, 9};
        expectNear(untouched.data(), nine.data(), 4);
        const Quat pair[2] = {b, c};
        handler->getMaskedRelativeValue(pair, 2, 0xFF, out.data());
        // b * conj(c) = (0,0,1,0)*(-1,0,0,0) = (0,-1,0,0)
        const Quat want{0, -1, 0, 0};
        // The order of the factors matters: c * conj(b) would give y = +1.
        expectNear(out.data(), want.data(), 4);
    }
    // Delta.
    {
        const Quat same[2] = {b, b};
        handler->getDelta(same, out.data());
        expectNear(out.data(), a.data(), 4);
        // b and -b are the same rotation. Their raw delta is (0, 0, 0, -1), and it has to come out
        // with a positive w, as the identity.
        const Quat opposite[2] = {b, Quat{0, 0, -1, 0}};
        handler->getDelta(opposite, out.data());
        expectNear(out.data(), a.data(), 4);
        const Quat values[2] = {a, Quat{0, 0.6f, 0, -0.8f}};
        handler->getDelta(values, out.data());
        // The first value is the identity, so the raw delta is the second value itself. Its w of
        // -0.8 makes the handler negate all components.
        const Quat want{0, -0.6f, 0, 0.8f};
        expectNear(out.data(), want.data(), 4);
    }
    Quat def{};
    handler->getDefaultValue(def.data());
    expectNear(def.data(), a.data(), 4);
}

// Works like RotationRow, with a second expectation for the interpolated value. Position types are
// 1 to 4 and scale types 10 to 13; within each group the first stores xyz and the others only x, y
// or z.
struct VectorRow {
    const char* what;
    int32_t type;
    bool hasFormat;
    uint32_t word;
    std::vector<float> scale, offset;
    // All three components are given even when one is animated. The animated one is replaced by
    // the key: (7, 8, 9) with an x key of 1 decodes to (1, 8, 9).
    std::vector<float> defaults;
    std::vector<uint8_t> keys;
    uint16_t stride;
    Vec3 key0;
    Vec3 half;  // between key 0 and key 1 at fraction 0.5
};

class VectorTracks : public TrackFileTest {};

TEST_F(VectorTracks, EveryLayoutAndEncodingDecodes) {
    using E = BdaeKeyEncoding;
    // Worked from "xyz s8": raw -128 * 0.5 + 1 = -63 and the next key's raw 0 gives 1, so half-way
    // is -31. In the u24 row the bytes 1, 0, 1 are 1 + 65536 = 65537. A single-component track
    // uses entry 0 of scale and offset whichever axis it drives: z is -2 * 0.5 + 1 = 0, where the
    // nines of the other entries would give -9.
    const std::vector<VectorRow> rows = {
        {"xyz float",
         1,
         false,
         0,
         {},
         {},
         {},
         floats({1, 2, 3, 3, 4, 5}),
         12,
         {1, 2, 3},
         {2, 3, 4}},
        {"xyz s8",
         1,
         true,
         0,
         {0.5f, 0.5f, 0.5f},
         {1, 1, 1},
         {},
         ints(E::S8, {-128, 127, 0, 0, 1, 2}),
         3,
         {-63.0f, 64.5f, 1.0f},
         {-31.0f, 33.0f, 1.5f}},
        {"xyz s16",
         1,
         true,
         1,
         {0.25f, 1, 1},
         {0, 0, -1},
         {},
         ints(E::S16, {-4, 300, 2, 4, 100, 4}),
         6,
         {-1, 300, 1},
         {0, 200, 2}},
        {"xyz u24: three bytes, low part first",
         1,
         true,
         2,
         {1, 1, 1},
         {0, 0, 0},
         {},
         std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 2, 0, 0, 1, 0, 1, 0, 0, 0, 2, 0, 0},
         9,
         {65537, 0, 2},
         {65537, 0, 2}},
        {"x only float, y z from the default",
         2,
         false,
         0,
         {},
         {},
         {7, 8, 9},
         floats({1, 3}),
         4,
         {1, 8, 9},
         {2, 8, 9}},
        {"y only float",
         3,
         false,
         0,
         {},
         {},
         {1, 2, 3},
         floats({10, 20}),
         4,
         {1, 10, 3},
         {1, 15, 3}},
        {"z only s16: entry 0 of the format",
         4,
         true,
         1,
         {0.5f, 9, 9},
         {1, 9, 9},
         {7, 8, 9},
         ints(E::S16, {-2, 2}),
         2,
         {7, 8, 0},
         {7, 8, 1}},
        {"scale xyz s8",
         10,
         true,
         0,
         {0.1f, 0.1f, 0.1f},
         {1, 1, 1},
         {},
         ints(E::S8, {10, 0, -10, 10, 0, -10}),
         3,
         {2, 1, 0},
         {2, 1, 0}},
        {"scale x only u24",
         11,
         true,
         2,
         {0.001f},
         {0},
         {1, 1, 1},
         ints(E::U24, {2000, 4000}),
         3,
         {2, 1, 1},
         {3, 1, 1}},
        {"scale y only s8",
         12,
         true,
         0,
         {0.5f},
         {0},
         {1, 1, 1},
         ints(E::S8, {4, 8}),
         1,
         {1, 2, 1},
         {1, 3, 1}},
        {"scale z only float",
         13,
         true,
         3,
         {},
         {},
         {1, 1, 1},
         floats({5, 7}),
         4,
         {1, 1, 5},
         {1, 1, 6}},
    };
    AnimationSource source;
    for (const VectorRow& row : rows) {
        BdaeChannel& channel = source.channel(row.type, BdaeTimeEncoding::S32Milliseconds, {0, 100},
                                              row.keys, row.stride);
        if (row.hasFormat) {
            setFormat(channel, row.word, row.scale, row.offset);
        }
        // Rows that store all three components leave the default unset, as nothing has to be
        // filled in.
        if (!row.defaults.empty()) {
            setDefault(channel, bytesOf(row.defaults));
        }
    }
    load(source.animation);
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const IAnimationTrackHandler* handler = bound(int32_t(i));
        ASSERT_NE(handler, nullptr);
        const bool scale = rows[i].type >= 10;
        // A track that stores one axis still reports all three bits of its property, since it
        // applies a whole vector.
        EXPECT_EQ(handler->getPropertyMask(), scale ? 56 : 7);
        EXPECT_EQ(handler->getValueSize(), 12);
        Vec3 v{};
        handler->getKeyValue(view(int32_t(i)), 0, v.data());
        // The tolerance is absolute, so 65537 has to match exactly: floats of that size are 1/128
        // apart.
        expectNear(v.data(), rows[i].key0.data(), 3);
        handler->interpolateKeys(view(int32_t(i)), 0, 1, v.data(), 0.5f);
        expectNear(v.data(), rows[i].half.data(), 3);

        Ref<scene::CEmptySceneNode> node(new scene::CEmptySceneNode(0));
        // Position and scale start at different values that no row expects, so the checks can tell
        // which of the two was written and that the other was left alone.
        node->setPosition(core::vector3df(-5, -5, -5));
        node->setScale(core::vector3df(-6, -6, -6));
        handler->sampleAndApply(view(int32_t(i)), node.get(), nullptr, true, 50.0f);
        const core::vector3df& changed = scale ? node->getScale() : node->getPosition();
        const core::vector3df& kept = scale ? node->getPosition() : node->getScale();
        const float got[3] = {changed.x, changed.y, changed.z};
        expectNear(got, rows[i].half.data(), 3);
        EXPECT_FLOAT_EQ(kept.x, scale ? -5.0f : -6.0f);
        Vec3 back{};
        // The reverse of applying: reads the property back from the node, so it has to return what
        // was just written.
        handler->getTargetValue(node.get(), nullptr, back.data());
        expectNear(back.data(), rows[i].half.data(), 3);
    }
}

// Eight types with four encodings each give 32 channels. Only the bound handlers are compared; no
// key is decoded.
TEST_F(VectorTracks, AllSixteenClassesOfEachPropertyAreDistinct) {
    AnimationSource source;
    const uint32_t encodings[] = {0, 1, 2, 3};
    for (int32_t type : {1, 2, 3, 4, 10, 11, 12, 13}) {
        for (uint32_t encoding : encodings) {
            // Twelve zero bytes hold the widest key, three floats, so one buffer size serves each
            // layout.
            BdaeChannel& channel = source.channel(type, BdaeTimeEncoding::S32Milliseconds, {0},
                                                  std::vector<uint8_t>(12), 12);
            setFormat(channel, encoding, {1, 1, 1}, {0, 0, 0});
            setDefault(channel, bytesOf(std::vector<float>{0, 0, 0}));
        }
    }
    load(source.animation);
    std::set<const IAnimationTrackHandler*> seen;
    for (int32_t i = 0; i < db_.getChannelCount(); ++i) {
        // A null has to stop the test here, because the set would otherwise count it as one more
        // distinct handler.
        ASSERT_NE(bound(i), nullptr) << i;
        seen.insert(bound(i));
    }
    EXPECT_EQ(seen.size(), 32u);
}

TEST_F(VectorTracks, ValueOperations) {
    AnimationSource source;
    source.channel(1, BdaeTimeEncoding::S32Milliseconds, {0}, floats({0, 0, 0}), 12);
    source.channel(10, BdaeTimeEncoding::S32Milliseconds, {0}, floats({0, 0, 0}), 12);
    load(source.animation);
    const IAnimationTrackHandler* handler = bound(0);
    const Vec3 a{1, 2, 3}, b{4, 6, 8};
    Vec3 out{};
    {
        const Vec3 values[2] = {a, b};
        // A single value is returned as it is: the weight of 0.5 is not applied.
        const float half[1] = {0.5f};
        handler->blend(values, half, 1, out.data());
        expectNear(out.data(), a.data(), 3);
        const float w[2] = {0.5f, 0.25f};
        handler->blend(values, w, 2, out.data());
        // A plain weighted sum, not divided by the total weight of 0.75: x is 1 * 0.5 + 4 * 0.25 =
        // 1.5. The rotation blend differs in this, as it does use the running total.
        const Vec3 want{1.5f, 2.5f, 3.5f};
        expectNear(out.data(), want.data(), 3);
        handler->blend(values, w, 0, out.data());
        const Vec3 zero{0, 0, 0};
        expectNear(out.data(), zero.data(), 3);

        // getDelta is second minus first, while getRelativeValue below is first minus second, so
        // the signs are opposite for the same pair.
        handler->getDelta(values, out.data());
        const Vec3 delta{3, 4, 5};
        expectNear(out.data(), delta.data(), 3);
        handler->getRelativeValue(values, 2, out.data());
        const Vec3 relative{-3, -4, -5};
        expectNear(out.data(), relative.data(), 3);
    }
    {
        const Vec3 values[4] = {a, b, Vec3{10, 20, 30}, Vec3{1, 1, 1}};
        handler->getRelativeValue(values, 4, out.data());
        // Four values are two pairs whose differences are added: (a - b) + (third - fourth), so x
        // is (1 - 4) + (10 - 1) = 6.
        const Vec3 sum{-3 + 9, -4 + 19, -5 + 29};
        expectNear(out.data(), sum.data(), 3);

        Vec3 masked{7, 7, 7};
        // Taken as two bits per axis from the low end, 0x21 is 1 for x, 0 for y and 2 for z. Mode
        // 1 gives the difference 1 - 4 = -3, mode 0 copies the first value's 2, and mode 2 leaves
        // the 7 already in the output.
        handler->getMaskedRelativeValue(values, 2, 0x21, masked.data());
        const Vec3 want2{-3, 2, 7};
        expectNear(masked.data(), want2.data(), 3);
        masked = {7, 7, 7};
        handler->getMaskedRelativeValue(values, 4, 0x21, masked.data());
        // With four values the copied axis follows the third value, so y is 20 and no longer 2.
        const Vec3 want4{-3 + 9, 20, 7};
        expectNear(masked.data(), want4.data(), 3);
    }
    // The nines show that the default is really written. A scale track's default is zero as well,
    // not the neutral scale of 1.
    Vec3 def{9, 9, 9};
    bound(1)->getDefaultValue(def.data());
    const Vec3 zero{0, 0, 0};
    expectNear(def.data(), zero.data(), 3);
}

}  // namespace
}  // namespace vertix::collada::test
