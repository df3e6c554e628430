// The handler families (rotation, position and scale, parameters), the three
// handlers of their own (generic float, visibility, texture transform) and
// the dispatch that picks a channel's handler.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "track_handler_detail.h"
#include "vertix/animation/track_handler.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/quaternion.h"
#include "vertix/core/vector2d.h"
#include "vertix/core/vector3d.h"
#include "vertix/core/vector4d.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_node.h"
#include "vertix/scene/weighted_constraints.h"
#include "vertix/video/color.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"

namespace vertix::collada {

namespace track_detail {

// Float to integer, truncated toward zero; values no integer holds give 0.
inline int64_t truncate(float value) {
    // The test is written as a negated "less than" so that NaN, for which every comparison is
    // false, also takes the early return. The bound of 9.0e18 lies a little below 2^63 (about
    // 9.22e18), so each value that reaches the cast fits an int64_t and the conversion is defined.
    if (!(std::fabs(value) < 9.0e18f)) {
        return 0;
    }
    return int64_t(value);
}

// Floats pass through unchanged. For bytes the value is truncated and its low eight bits are kept,
// so the result wraps instead of clamping: 255.9 gives 255, 256.0 gives 0 and -1.0 gives 255.
template <class T>
inline T fromFloat(float value) {
    if constexpr (std::is_same_v<T, float>) {
        return value;
    } else {
        return T(uint64_t(truncate(value)) & 0xFFu);
    }
}

// Integer counterpart of fromFloat with the same wrap to eight bits. The step through uint64_t
// makes negative numbers well defined: 10 - 20 = -10 becomes 246.
template <class T>
inline T fromInt(int64_t value) {
    return T(uint64_t(value) & 0xFFu);
}

// Arithmetic on a value of N components of type T (float or unsigned byte).
template <class T, int N>
struct SValueOps {
    using Value = std::array<T, N>;
    // Selects the arithmetic at compile time: byte components are computed as integers modulo 256,
    // float components with plain float operations.
    static constexpr bool kBytes = !std::is_same_v<T, float>;

    // Values lie tightly packed, so value i starts at i * sizeof(Value) bytes. The copy through
    // memcpy puts no alignment demand on the caller's buffer.
    static Value at(const void* values, int i) {
        Value v;
        std::memcpy(v.data(), static_cast<const uint8_t*>(values) + size_t(i) * sizeof(Value),
                    sizeof(Value));
        return v;
    }
    static void put(void* out, const Value& v) { std::memcpy(out, v.data(), sizeof(Value)); }

    // Byte differences wrap instead of stopping at zero. The wrap is harmless when the difference
    // is later added back with add(), because both work modulo 256: 10 - 20 = 246, and 246 + 20 =
    // 266 wraps to 10.
    static T sub(T a, T b) {
        if constexpr (kBytes) {
            return fromInt<T>(int64_t(a) - int64_t(b));
        } else {
            return a - b;
        }
    }
    static T add(T a, T b) {
        if constexpr (kBytes) {
            return fromInt<T>(int64_t(a) + int64_t(b));
        } else {
            return a + b;
        }
    }

    // Weighted sum of `count` packed values. No values give zeros, and a single value is copied as
    // it is, its weight being ignored. The sum is not divided by the total weight, so weights that
    // should average must already add up to 1. The result is built in a local and stored last,
    // which lets `out` overlap `values`.
    static void blend(const void* values, const float* weights, int count, void* out) {
        Value result{};
        if (count == 1) {
            result = at(values, 0);
        } else if (count > 1) {
            for (int c = 0; c < N; ++c) {
                // Each component is summed in float and converted once at the end, so bytes lose
                // their fraction a single time. Byte values 10 and 13 with weights 0.5 and 0.5 sum
                // to 11.5 and give 11; truncating each term first would give 5 + 6 = 11 here but 5
                // + 5 = 10 for inputs 11 and 11.
                float sum = 0.0f;
                for (int i = 0; i < count; ++i) {
                    sum += weights[i] * float(at(values, i)[size_t(c)]);
                }
                result[size_t(c)] = fromFloat<T>(sum);
            }
        }
        put(out, result);
    }

    // Computes v0 - v1, and in mode 4 adds v2 - v3. Mode 4 therefore needs four packed values,
    // while other modes read two. For bytes the intermediate wrap cancels out: with 10, 20, 30 and
    // 5 the first difference is 246, the second 25, and their sum 271 wraps to 15, which is the
    // true result.
    static void relative(const void* values, int mode, void* out) {
        const Value v0 = at(values, 0), v1 = at(values, 1);
        Value result;
        for (int c = 0; c < N; ++c) {
            result[size_t(c)] = sub(v0[size_t(c)], v1[size_t(c)]);
        }
        if (mode == 4) {
            const Value v2 = at(values, 2), v3 = at(values, 3);
            for (int c = 0; c < N; ++c) {
                result[size_t(c)] = add(result[size_t(c)], sub(v2[size_t(c)], v3[size_t(c)]));
            }
        }
        put(out, result);
    }

    // Like relative(), but each component chooses its treatment through a two-bit field of
    // `axisModes`, the first component in the lowest bits. Field 0 takes an absolute value, field
    // 1 the difference, and fields 2 and 3 leave what `out` already held. With 0x24 (binary 10 01
    // 00) component 0 is absolute, component 1 relative and component 2 untouched.
    static void masked(const void* values, int mode, uint32_t axisModes, void* out) {
        Value result;
        // The buffer is read before it is written, so it must hold a valid value on entry:
        // components with field 2 or 3 come back out of it unchanged.
        std::memcpy(result.data(), out, sizeof(Value));
        const Value v0 = at(values, 0), v1 = at(values, 1);
        for (int c = 0; c < N; ++c) {
            // The fields cover four components. Any further component counts as field 0 and takes
            // the absolute value.
            const uint32_t field = c < 4 ? (axisModes >> (2 * c)) & 3u : 0u;
            const size_t k = size_t(c);
            if (mode == 2) {
                if (field == 0) {
                    result[k] = v0[k];
                } else if (field == 1) {
                    result[k] = sub(v0[k], v1[k]);
                }
            } else {
                // Outside mode 2 four values must be present. The absolute choice is then v2,
                // where mode 2 takes v0, and the relative choice is (v0 - v1) + (v2 - v3).
                const Value v2 = at(values, 2), v3 = at(values, 3);
                if (field == 0) {
                    result[k] = v2[k];
                } else if (field == 1) {
                    result[k] = add(sub(v0[k], v1[k]), sub(v2[k], v3[k]));
                }
            }
        }
        put(out, result);
    }

    // Second value minus first, the opposite order to relative(): values 2 and 5 give 3 here and
    // -3 there.
    static void delta(const void* values, void* out) {
        const Value v0 = at(values, 0), v1 = at(values, 1);
        Value result;
        for (int c = 0; c < N; ++c) {
            result[size_t(c)] = sub(v1[size_t(c)], v0[size_t(c)]);
        }
        put(out, result);
    }

    // (1 - t)·a + t·b, every component.
    static Value lerpAll(const Value& a, const Value& b, float t) {
        // With this weighting t = 0 returns a and t = 1 returns b for finite inputs, with no
        // rounding error left from a difference. Bytes are blended in float and then truncated, so
        // 10 and 13 at 0.5 give 11.
        Value result;
        for (int c = 0; c < N; ++c) {
            result[size_t(c)] =
                fromFloat<T>((1.0f - t) * float(a[size_t(c)]) + t * float(b[size_t(c)]));
        }
        return result;
    }
    // a + (b - a)·t for component k.
    static T lerpOne(T a, T b, float t) {
        // The byte difference is taken as a signed integer, so a falling pair works: from 200 to
        // 100 at 0.5 it is 200 + (-100 * 0.5) = 150. Going through sub() would wrap the difference
        // to 156 and move the value upwards.
        if constexpr (kBytes) {
            return fromFloat<T>(float(a) + float(int32_t(b) - int32_t(a)) * t);
        } else {
            return a + (b - a) * t;
        }
    }
};

}  // namespace track_detail

using track_detail::load;

namespace {

// ====================================================================
// Rotation tracks

struct QuatXYZW {
    // Number of components held in each key. Here all four are stored and are used without
    // normalising.
    static constexpr int kStored = 4;
};
// Layout whose keys hold x, y and z. The decoder rebuilds w from the unit length of the
// quaternion.
struct QuatXYZ {
    static constexpr int kStored = 3;
};
// Layout whose keys hold one angle. The rotation axis is constant for the track and is read from
// the channel's default value.
struct AxisAngle {
    static constexpr int kStored = 1;
};

// Handles rotation tracks whose value is a quaternion of four floats in the order x, y, z, w.
// TLayout says which parts a key holds and TEncoding how each part is packed; decode() and
// between() turn both into a Quat, so blending and applying do not depend on the storage. The
// "AndApply" methods hand that Quat directly to the node. The target arrives as void*, so the
// caller must have passed a pointer of type ISceneNode*.
template <class TLayout, class TEncoding>
class CRotationTrackHandler final : public IAnimationTrackHandler {
public:
    using Quat = track_detail::SQuat;

    CRotationTrackHandler() : IAnimationTrackHandler(6, 4) {
        // A key takes the stored components times the width of one encoded component. The 12
        // default bytes of the angle layout are the three floats of the axis that fromAngle()
        // reads; the quaternion layouts read no default.
        requirements_.keyBytes = uint8_t(TLayout::kStored * TEncoding::kWidth);
        requirements_.quantisedComponents = TEncoding::kQuantised ? TLayout::kStored : 0;
        requirements_.defaultBytes = std::is_same_v<TLayout, AxisAngle> ? 12 : 0;
    }

    int getValueSize() const override { return 16; }
    void getDefaultValue(void* out) const override { put(out, Quat{}); }

    void blend(const void* values, const float* weights, int count, void* out) const override {
        put(out, blended(values, weights, count));
    }
    // Forms v0 · conj(v1), and in mode 4 multiplies on the right by v2 and then by conj(v3). The
    // conjugate equals the inverse for unit quaternions only, so the inputs must be normalised.
    // The product is not commutative, and the order of the factors must stay as it is. The axis
    // modes are ignored: the whole rotation is taken relative.
    void getMaskedRelativeValue(const void* values, int mode, uint32_t, void* out) const override {
        Quat d = track_detail::mul(at(values, 0), track_detail::conj(at(values, 1)));
        if (mode == 4) {
            d = track_detail::mul(track_detail::mul(d, at(values, 2)),
                                  track_detail::conj(at(values, 3)));
        }
        put(out, d);
    }
    void blendAdditive(const void* values, const float* weights, int count,
                       void* out) const override {
        put(out, additive(values, weights, count));
    }
    void blendAndApply(const void* values, const float* weights, int count, void* target,
                       const void*) const override {
        apply(blended(values, weights, count), target);
    }
    void blendAdditiveAndApply(const void* values, const float* weights, int count, void* target,
                               const void*) const override {
        apply(additive(values, weights, count), target);
    }
    void interpolateKeys(const STrackView& track, int keyA, int keyB, void* out,
                         float fraction) const override {
        put(out, between(track, keyA, keyB, fraction));
    }
    void getKeyValue(const STrackView& track, int key, void* out) const override {
        put(out, decode(track, key));
    }
    void interpolateKeysAndApply(const STrackView& track, int keyA, int keyB, void* target,
                                 const void*, float fraction) const override {
        apply(between(track, keyA, keyB, fraction), target);
    }
    void getKeyValueAndApply(const STrackView& track, int key, void* target,
                             const void*) const override {
        apply(decode(track, key), target);
    }
    void applyValue(const void* value, void* target, const void*) const override {
        apply(at(value, 0), target);
    }
    int getPropertyMask() const override { return 64; }
    void getTargetValue(const void* target, const void*, void* out) const override {
        const core::quaternion& q = static_cast<const scene::ISceneNode*>(target)->getRotation();
        put(out, Quat{q.x, q.y, q.z, q.w});
    }
    // Computes conj(v0) · v1, the rotation d for which v0 · d gives v1 again when both are unit
    // quaternions. Note that the conjugated factor stands on the left here, whereas
    // getMaskedRelativeValue() has it on the right.
    void getDelta(const void* values, void* out) const override {
        Quat d = track_detail::mul(track_detail::conj(at(values, 0)), at(values, 1));
        // q and -q describe the same rotation, so a negative w is flipped to report the turn with
        // the smaller angle. For example w = -0.5 means a turn of 240 degrees, and after the flip
        // w = 0.5 means 120 degrees about the opposite axis.
        if (d.w < 0.0f) {
            // With w this close to -1 the vector part is only rounding noise, and flipping it
            // would keep that noise as an axis. Such a delta is replaced by the default
            // quaternion.
            if (std::fabs(1.0f - d.w * d.w) <= 1e-6f) {
                d = Quat{};
            } else {
                d = {-d.x, -d.y, -d.z, -d.w};
            }
        }
        put(out, d);
    }

private:
    // The 16-byte copies here and in put() rely on Quat being exactly four floats in the order x,
    // y, z, w. They also allow buffers without alignment.
    static Quat at(const void* values, int i) {
        Quat q;
        std::memcpy(&q, static_cast<const uint8_t*>(values) + size_t(i) * 16, 16);
        return q;
    }
    static void put(void* out, const Quat& q) { std::memcpy(out, &q, 16); }
    static void apply(const Quat& q, void* target) {
        static_cast<scene::ISceneNode*>(target)->setRotation(core::quaternion(q.x, q.y, q.z, q.w));
    }

    // Folds the values into a running slerp, each entering with its share of the weight seen so
    // far. For weights 0.5, 0.25 and 0.25 the second value enters at 0.25 / 0.75 = 0.333 and the
    // third at 0.25 / 1.0 = 0.25. Scaling all weights by the same factor changes nothing, so they
    // need not add up to 1. With three or more values the order can affect the result.
    static Quat blended(const void* values, const float* weights, int count) {
        // Without values weights[0] may not exist, so this test has to come before the first read.
        // A single value skips the loop and is returned as stored, whatever its weight.
        if (count <= 0) {
            return Quat{};
        }
        Quat result = at(values, 0);
        float sum = weights[0];
        for (int i = 1; i < count; ++i) {
            sum += weights[i];
            result = track_detail::slerp(result, at(values, i), weights[i] / sum);
        }
        return result;
    }

    // Scales the angle of each rotation by its weight and multiplies the results in array order,
    // each new one on the right. Unlike blended(), the weights are not related to one another: two
    // rotations of weight 1 are both applied in full.
    static Quat additive(const void* values, const float* weights, int count) {
        Quat acc;
        for (int i = 0; i < count; ++i) {
            const Quat q = at(values, i);
            // At full weight the quaternion is used as it is, which saves the trigonometry and the
            // rounding it brings.
            if (weights[i] == 1.0f) {
                acc = track_detail::mul(acc, q);
                continue;
            }
            Quat r;
            const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
            // Without a usable axis length the divisions below would fail, and acos gives NaN
            // outside -1 to 1. In these cases r stays the default quaternion, so the value has no
            // scaled rotation of its own to add.
            if (!(std::fabs(len) <= 1e-6f || q.w > 1.0f || q.w < -1.0f)) {
                // Recovers the full angle from w = cos(theta / 2), then rebuilds the quaternion
                // with the weighted half angle. A 90 degree turn has w = 0.7071; at weight 0.5 the
                // new half angle is 22.5 degrees, so w becomes 0.924, a turn of 45 degrees.
                const float theta = 2.0f * std::acos(q.w);
                const float s = std::sin(weights[i] * theta * 0.5f);
                // Dividing by len normalises the vector part to the axis, which is then scaled by
                // the new sine. The axis is kept while the angle changes.
                r = {q.x / len * s, q.y / len * s, q.z / len * s,
                     std::cos(weights[i] * theta * 0.5f)};
            }
            acc = track_detail::mul(acc, r);
        }
        return acc;
    }

    using Dequantiser = track_detail::SDequantiser;

    static float component(const Dequantiser& dq, const uint8_t* key, int i) {
        return track_detail::decodeComponent<TEncoding>(dq, key, i, i);
    }

    // Reads the only component of an angle key, from the channel's first sampler. The result is in
    // radians, since fromAngle() passes it to sin and cos.
    static float angle(const STrackView& track, int key) {
        const Dequantiser dq(track.channel, TEncoding::kQuantised);
        return component(dq, track_detail::keyAddress(track, 0, key), 0);
    }

    // Standard axis and angle conversion using the half angle: theta = pi about the axis (0, 0, 1)
    // gives (0, 0, 1, 0). The axis is not normalised here, so the channel has to store it with
    // unit length for the result to be a unit quaternion. The default value must be present, as
    // the constructor's requirement of 12 bytes states.
    static Quat fromAngle(const uint8_t* channel, float theta) {
        const uint8_t* axis = track_detail::defaultValue(channel);
        const float s = std::sin(theta * 0.5f);
        return {load<float>(axis) * s, load<float>(axis + 4) * s, load<float>(axis + 8) * s,
                std::cos(theta * 0.5f)};
    }

    // The dispatch on the layout happens at compile time, so an angle track never instantiates the
    // quaternion path and the other way round.
    static Quat decode(const STrackView& track, int key) {
        if constexpr (std::is_same_v<TLayout, AxisAngle>) {
            return fromAngle(track.channel, angle(track, key));
        } else {
            const Dequantiser dq(track.channel, TEncoding::kQuantised);
            return decodeAt(dq, track_detail::keyAddress(track, 0, key));
        }
    }

    // The quaternion layouts: the key at `at`.
    static Quat decodeAt(const Dequantiser& dq, const uint8_t* at) {
        if constexpr (std::is_same_v<TLayout, QuatXYZW>) {
            return {component(dq, at, 0), component(dq, at, 1), component(dq, at, 2),
                    component(dq, at, 3)};
        } else {
            Quat q;
            q.x = component(dq, at, 0);
            q.y = component(dq, at, 1);
            bool negative = false;
            if constexpr (TEncoding::kQuantised) {
                // In quantised keys the lowest bit of the stored z carries the sign of w. It is
                // read first and then cleared, so that it does not shift z: a stored 1235 means a
                // negative w and a z decoded from 1234, and -3 means a negative w and a z decoded
                // from -4. Float keys have no such bit and give a w that is zero or positive.
                const int32_t stored = TEncoding::raw(at, 2);
                negative = (stored & 1) != 0;
                q.z = dq(2, stored & ~int32_t(1));
            } else {
                q.z = component(dq, at, 2);
            }
            // For a unit quaternion w² is 1 minus the squares of the others: x = 0.6 with y = z =
            // 0 leaves 0.64, so w = 0.8. Quantising can push the sum of squares slightly above 1,
            // and the test turns that into w = 0 where sqrt would return NaN.
            const float r = 1.0f - (q.x * q.x + q.y * q.y + q.z * q.z);
            q.w = r > 0.0f ? std::sqrt(r) : 0.0f;
            // A zero w is not negated, which keeps negative zero out of the result.
            if (negative && q.w != 0.0f) {
                q.w = -q.w;
            }
            return q;
        }
    }

    // Angle tracks interpolate the angle as a plain number around their fixed axis, so they can
    // turn through more than half a circle: from 0 to 2 pi the node makes a full turn, passing pi
    // at t = 0.5. Quaternion tracks interpolate with slerp between the two decoded keys.
    static Quat between(const STrackView& track, int keyA, int keyB, float t) {
        if constexpr (std::is_same_v<TLayout, AxisAngle>) {
            const float a = angle(track, keyA);
            const float b = angle(track, keyB);
            return fromAngle(track.channel, a + (b - a) * t);
        } else {
            // Float keys take the key directly after keyA and do not look at keyB, while packed
            // keys use keyB. Both agree when keyB is keyA + 1, so callers should pass neighbouring
            // keys, and for float tracks keyA must not be the last key.
            const int next = std::is_same_v<TEncoding, track_detail::F32> ? keyA + 1 : keyB;
            const track_detail::SKeyRun keys(track, 0);
            const Dequantiser dq(track.channel, TEncoding::kQuantised);
            // The fraction is the share of the second key in the total weight, the same form
            // blended() produces for two values weighted 1 - t and t. Apart from rounding it
            // equals t.
            return track_detail::slerp(decodeAt(dq, keys.at(keyA)), decodeAt(dq, keys.at(next)),
                                       t / ((1.0f - t) + t));
        }
    }
};

// ====================================================================
// Position and scale tracks

struct Position {
    // Reported by getPropertyMask(). The masks 7 for position, 56 for scale and 64 for rotation
    // have no bit in common, so they can be combined and told apart.
    static constexpr int kMask = 7;
    static void set(scene::ISceneNode* node, const core::vector3df& v) { node->setPosition(v); }
    static core::vector3df get(const scene::ISceneNode* node) { return node->getPosition(); }
};
struct Scale {
    static constexpr int kMask = 56;
    static void set(scene::ISceneNode* node, const core::vector3df& v) { node->setScale(v); }
    static core::vector3df get(const scene::ISceneNode* node) { return node->getScale(); }
};
// The layouts give the index of the one component a key stores; -1 means that all three are
// stored.
struct XYZ {
    static constexpr int kComponent = -1;
};
struct XOnly {
    static constexpr int kComponent = 0;
};
struct YOnly {
    static constexpr int kComponent = 1;
};
struct ZOnly {
    static constexpr int kComponent = 2;
};

// Handles position and scale tracks, whose value is three floats. TProperty supplies the node's
// setter and getter, TLayout says whether keys hold the whole vector or a single axis, and
// TEncoding how components are packed. Blending works on decoded floats through SValueOps and is
// the same for every combination.
template <class TProperty, class TLayout, class TEncoding>
class CVector3TrackHandler final : public IAnimationTrackHandler {
public:
    using Ops = track_detail::SValueOps<float, 3>;
    using Value = Ops::Value;
    static constexpr int kOne = TLayout::kComponent;

    CVector3TrackHandler() : IAnimationTrackHandler(6, 3) {
        // A single-axis track stores one component per key and takes the other two from the
        // channel's default vector, hence the 12 default bytes. A track with all three reads no
        // default.
        const int stored = kOne < 0 ? 3 : 1;
        requirements_.keyBytes = uint8_t(stored * TEncoding::kWidth);
        requirements_.quantisedComponents = TEncoding::kQuantised ? uint8_t(stored) : 0;
        requirements_.defaultBytes = kOne < 0 ? 0 : 12;
    }

    int getValueSize() const override { return 12; }
    void getDefaultValue(void* out) const override { Ops::put(out, Value{}); }
    void blend(const void* values, const float* weights, int count, void* out) const override {
        Ops::blend(values, weights, count, out);
    }
    void getRelativeValue(const void* values, int mode, void* out) const override {
        Ops::relative(values, mode, out);
    }
    // With three components only the lowest six bits of the axis modes are consulted. Since
    // SValueOps::masked() reads `out` first, the caller must have filled it.
    void getMaskedRelativeValue(const void* values, int mode, uint32_t axisModes,
                                void* out) const override {
        Ops::masked(values, mode, axisModes & 0xFFu, out);
    }
    // For vectors, adding layers is the same weighted sum as blending, so both go through
    // Ops::blend and the caller's weights make the difference. This includes its shortcut of
    // taking a single value without its weight.
    void blendAdditive(const void* values, const float* weights, int count,
                       void* out) const override {
        Ops::blend(values, weights, count, out);
    }
    void blendAndApply(const void* values, const float* weights, int count, void* target,
                       const void*) const override {
        Value v;
        Ops::blend(values, weights, count, v.data());
        apply(v, target);
    }
    void blendAdditiveAndApply(const void* values, const float* weights, int count, void* target,
                               const void* arg) const override {
        blendAndApply(values, weights, count, target, arg);
    }
    void interpolateKeys(const STrackView& track, int keyA, int keyB, void* out,
                         float fraction) const override {
        Ops::put(out, between(track, keyA, keyB, fraction));
    }
    void getKeyValue(const STrackView& track, int key, void* out) const override {
        Ops::put(out, decode(track, key));
    }
    void interpolateKeysAndApply(const STrackView& track, int keyA, int keyB, void* target,
                                 const void*, float fraction) const override {
        apply(between(track, keyA, keyB, fraction), target);
    }
    void getKeyValueAndApply(const STrackView& track, int key, void* target,
                             const void*) const override {
        apply(decode(track, key), target);
    }
    void applyValue(const void* value, void* target, const void*) const override {
        apply(Ops::at(value, 0), target);
    }
    int getPropertyMask() const override { return TProperty::kMask; }
    void getTargetValue(const void* target, const void*, void* out) const override {
        const core::vector3df v = TProperty::get(static_cast<const scene::ISceneNode*>(target));
        Ops::put(out, Value{v.x, v.y, v.z});
    }
    // Second value minus first, written as the negated first value plus the second: 2 and 5 give
    // (0 - 2) + 5 = 3.
    void getDelta(const void* values, void* out) const override {
        const Value a = Ops::at(values, 0), b = Ops::at(values, 1);
        Ops::put(out, Value{(0.0f - a[0]) + b[0], (0.0f - a[1]) + b[1], (0.0f - a[2]) + b[2]});
    }

private:
    static void apply(const Value& v, void* target) {
        TProperty::set(static_cast<scene::ISceneNode*>(target), core::vector3df(v[0], v[1], v[2]));
    }
    static float stored(const STrackView& track, int key, int i) {
        const track_detail::SDequantiser dq(track.channel, TEncoding::kQuantised);
        return track_detail::decodeComponent<TEncoding>(dq, track_detail::keyAddress(track, 0, key),
                                                        i, i);
    }
    static Value storedAll(const STrackView& track, int key) {
        const track_detail::SDequantiser dq(track.channel, TEncoding::kQuantised);
        return storedAt(dq, track_detail::keyAddress(track, 0, key));
    }
    static Value storedAt(const track_detail::SDequantiser& dq, const uint8_t* at) {
        return {track_detail::decodeComponent<TEncoding>(dq, at, 0, 0),
                track_detail::decodeComponent<TEncoding>(dq, at, 1, 1),
                track_detail::decodeComponent<TEncoding>(dq, at, 2, 2)};
    }
    // Copies the channel's default vector as the base for single-axis tracks. It does not test for
    // a missing default; only the layouts that declare 12 default bytes call it.
    static Value defaults(const uint8_t* channel) {
        Value v;
        std::memcpy(v.data(), track_detail::defaultValue(channel), 12);
        return v;
    }
    static Value decode(const STrackView& track, int key) {
        if constexpr (kOne < 0) {
            return storedAll(track, key);
        } else {
            Value v = defaults(track.channel);
            // The stored component is at index 0 in the key whichever axis it drives, and kOne
            // places it in the vector. A y track with defaults (1, 2, 3) and a key of 9 gives (1,
            // 9, 3).
            v[kOne] = stored(track, key, 0);
            return v;
        }
    }
    static Value between(const STrackView& track, int keyA, int keyB, float t) {
        if constexpr (kOne < 0) {
            // As with rotations, float keys read the key after keyA and packed keys read keyB, so
            // the two must be neighbours for both to mean the same.
            const int next = std::is_same_v<TEncoding, track_detail::F32> ? keyA + 1 : keyB;
            // The key run and the dequantiser are set up once and serve both keys, so their setup
            // is not repeated per component.
            const track_detail::SKeyRun keys(track, 0);
            const track_detail::SDequantiser dq(track.channel, TEncoding::kQuantised);
            const Value a = storedAt(dq, keys.at(keyA)), b = storedAt(dq, keys.at(next));
            Value v;
            for (size_t c = 0; c < 3; ++c) {
                // Sums from zero in the same order as Ops::blend does for two values weighted 1 -
                // t and t, so sampling between keys and blending the two decoded keys follow the
                // same arithmetic.
                v[c] = (0.0f + (1.0f - t) * a[c]) + t * b[c];
            }
            return v;
        } else {
            Value v = defaults(track.channel);
            // Only the animated axis is interpolated. The other two are constant over the track
            // and stay at their defaults.
            const float a = stored(track, keyA, 0), b = stored(track, keyB, 0);
            v[kOne] = a + (b - a) * t;
            return v;
        }
    }
};

// ====================================================================
// Parameter tracks: value of N components of T, all stored (kAll) or one.

constexpr int kAll = -1;

// Connects a one-float track to a camera property through a getter and a setter given as template
// arguments. Each pair forms a type of its own, so each property gets its own handler object
// without any lookup at run time.
template <float (scene::ICameraSceneNode::*Get)() const,
          void (scene::ICameraSceneNode::*Set)(float)>
struct CameraValue {
    static constexpr bool kGuarded = false;
    static void apply(const float* v, void* target, const void*) {
        (static_cast<scene::ICameraSceneNode*>(target)->*Set)(v[0]);
    }
    static void read(const void* target, const void*, float* out) {
        out[0] = (static_cast<const scene::ICameraSceneNode*>(target)->*Get)();
    }
};

struct LightColor {
    static constexpr bool kGuarded = false;
    static void apply(const uint8_t* v, void* target, const void*) {
        static_cast<video::CLight*>(target)->diffuse =
            video::SColorf(float(v[0]) / 255.0f, float(v[1]) / 255.0f, float(v[2]) / 255.0f, 1.0f);
    }
    static void read(const void* target, const void*, uint8_t* out) {
        const video::SColorf& c = static_cast<const video::CLight*>(target)->diffuse;
        out[0] = track_detail::fromFloat<uint8_t>(c.r * 255.0f);
        out[1] = track_detail::fromFloat<uint8_t>(c.g * 255.0f);
        out[2] = track_detail::fromFloat<uint8_t>(c.b * 255.0f);
    }
};

// Binds a one-float track to a data member of the light, named by a pointer to member. The float
// is stored and read without conversion.
template <float video::CLight::*Field>
struct LightValue {
    static constexpr bool kGuarded = false;
    static void apply(const float* v, void* target, const void*) {
        static_cast<video::CLight*>(target)->*Field = v[0];
    }
    static void read(const void* target, const void*, float* out) {
        out[0] = static_cast<const video::CLight*>(target)->*Field;
    }
};

// Writes one morph weight out of a list. The target is the list and the argument carries the
// index; kGuarded makes the handler ask accepts() before it decodes any key.
struct MorphWeight {
    static constexpr bool kGuarded = true;
    // Returns the address of the addressed weight, or null when the list, its array or the
    // argument is missing or the index is out of range. A missing argument becomes index -1 and is
    // rejected by the range test. accepts(), apply() and read() all go through here, so they agree
    // on what is valid.
    static float* weight(const void* target, const void* arg) {
        const auto* list = static_cast<const SMorphWeightTarget*>(target);
        const int32_t i = arg ? static_cast<const SMorphWeightArgument*>(arg)->index : -1;
        if (list == nullptr || list->weights == nullptr || i < 0 || i >= list->count) {
            return nullptr;
        }
        // The stride counts bytes, not floats, so weights may sit inside larger records: with a
        // stride of 16, index 3 lies 48 bytes in.
        return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(list->weights) +
                                        size_t(i) * list->stride);
    }
    static bool accepts(const void* target, const void* arg) {
        return weight(target, arg) != nullptr;
    }
    static void apply(const float* v, void* target, const void* arg) {
        float* w = weight(target, arg);
        if (w == nullptr) {
            return;
        }
        const float old = load<float>(w);
        // Stores and marks the list only if the weight changes, so a constant track causes no
        // repeated update. Written as a negated equality, the test also counts NaN as a change.
        if (!(old == v[0])) {
            track_detail::store(w, v[0]);
            // The mask is optional. When it is present, all 64 bits are set at once, not just one
            // for the changed weight.
            uint64_t* dirty = static_cast<SMorphWeightTarget*>(target)->dirtyMask;
            if (dirty != nullptr) {
                *dirty = ~uint64_t(0);
            }
        }
    }
    // Without a valid weight nothing is written. The handler's getTargetValue() has loaded `out`
    // beforehand, so the caller then keeps its old value.
    static void read(const void* target, const void* arg, float* out) {
        if (const float* w = weight(target, arg)) {
            out[0] = load<float>(w);
        }
    }
};

// Treats the target as plain memory and copies the value over it byte for byte. The target must
// have room for `Bytes` bytes and store the value in the same layout as the track.
template <size_t Bytes>
struct PropertyMemory {
    static constexpr bool kGuarded = false;
    static void apply(const void* v, void* target, const void*) { std::memcpy(target, v, Bytes); }
    static void read(const void* target, const void*, void* out) {
        std::memcpy(out, target, Bytes);
    }
};

// Sets a material parameter of type T. The target is the material and the argument names the
// parameter by its id; if either is missing nothing happens. Overloads of make() convert the
// track's floats or bytes to T.
template <class T>
struct MaterialParameter {
    static constexpr bool kGuarded = false;
    template <class V>
    static void apply(const V* v, void* target, const void* arg) {
        if (target == nullptr || arg == nullptr) {
            return;
        }
        const uint16_t id = static_cast<const SMaterialParameterArgument*>(arg)->parameterId;
        static_cast<video::CMaterial*>(target)->setParameterCvt<T>(id, 0, make(v));
    }
    // Writes nothing, so getTargetValue() on a material track returns the caller's buffer with its
    // contents unchanged.
    template <class V>
    static void read(const void*, const void*, V*) {}

    // The branches are chosen at compile time, so only the one matching T has to compile. The last
    // branch covers the four-component vector and reads four floats.
    static T make(const float* v) {
        if constexpr (std::is_same_v<T, float>) {
            return v[0];
        } else if constexpr (std::is_same_v<T, core::vector2d<float>>) {
            T out;
            out.x = v[0];
            out.y = v[1];
            return out;
        } else if constexpr (std::is_same_v<T, core::vector3d<float>>) {
            return T(v[0], v[1], v[2]);
        } else {
            T out;
            out.x = v[0];
            out.y = v[1];
            out.z = v[2];
            out.w = v[3];
            return out;
        }
    }
    static video::SColor make(const uint8_t* v) { return video::SColor(v[0], v[1], v[2], v[3]); }
};

// A three-byte material colour becomes (red, green, blue, 255).
struct MaterialColor3 {
    static constexpr bool kGuarded = false;
    // The track's value has three bytes, so v[3] must not be read here; the fourth byte is the
    // constant 255.
    static void apply(const uint8_t* v, void* target, const void* arg) {
        if (target == nullptr || arg == nullptr) {
            return;
        }
        const uint16_t id = static_cast<const SMaterialParameterArgument*>(arg)->parameterId;
        static_cast<video::CMaterial*>(target)->setParameterCvt<video::SColor>(
            id, 0, video::SColor(v[0], v[1], v[2], 255));
    }
    static void read(const void*, const void*, uint8_t*) {}
};

struct ConstraintWeight {
    static constexpr bool kGuarded = false;
    // A missing argument means constraint 0, unlike morph weights, where it makes the handler do
    // nothing.
    static uint32_t index(const void* arg) {
        return arg ? uint32_t(static_cast<const SConstraintArgument*>(arg)->index) : 0u;
    }
    static void apply(const float* v, void* target, const void* arg) {
        scene::setConstraintWeight(static_cast<scene::ISceneNode*>(target), index(arg), v[0]);
    }
    static void read(const void* target, const void* arg, float* out) {
        // The const_cast is there only because the lookup is given a non-const node; the weight is
        // read through it.
        out[0] = scene::getConstraintWeight(
            static_cast<scene::ISceneNode*>(const_cast<void*>(target)), index(arg));
    }
};

// Handles every track whose value is N components of type T stored without quantising. Stored is
// kAll when a key holds the whole value, or the index of the one component it holds, the rest
// coming from the channel's default. TTarget alone knows what the target and argument pointers
// refer to, and provides apply(), read() and kGuarded.
template <class T, int N, int Stored, class TTarget>
class CParameterTrackHandler final : public IAnimationTrackHandler {
public:
    using Ops = track_detail::SValueOps<T, N>;
    using Value = typename Ops::Value;

    CParameterTrackHandler() : IAnimationTrackHandler(Ops::kBytes ? 0 : 6, N) {
        // A four-float value with one stored component needs keys of 4 bytes and a default of 16.
        // With every component stored the key is 16 bytes and no default is read.
        requirements_.keyBytes = uint8_t((Stored == kAll ? N : 1) * sizeof(T));
        requirements_.defaultBytes = Stored == kAll ? 0 : uint8_t(N * sizeof(T));
    }

    int getValueSize() const override { return int(sizeof(Value)); }
    void getDefaultValue(void* out) const override { Ops::put(out, Value{}); }
    void blend(const void* values, const float* weights, int count, void* out) const override {
        Ops::blend(values, weights, count, out);
    }
    void getRelativeValue(const void* values, int mode, void* out) const override {
        Ops::relative(values, mode, out);
    }
    void getMaskedRelativeValue(const void* values, int mode, uint32_t axisModes,
                                void* out) const override {
        Ops::masked(values, mode, axisModes, out);
    }
    void blendAdditive(const void* values, const float* weights, int count,
                       void* out) const override {
        Ops::blend(values, weights, count, out);
    }
    // Blends into a local value first and passes it on in one call, so the target never sees a
    // partly summed result.
    void blendAndApply(const void* values, const float* weights, int count, void* target,
                       const void* arg) const override {
        Value v;
        Ops::blend(values, weights, count, v.data());
        TTarget::apply(v.data(), target, arg);
    }
    void blendAdditiveAndApply(const void* values, const float* weights, int count, void* target,
                               const void* arg) const override {
        blendAndApply(values, weights, count, target, arg);
    }
    void interpolateKeys(const STrackView& track, int keyA, int keyB, void* out,
                         float fraction) const override {
        Ops::put(out, between(track, keyA, keyB, fraction));
    }
    void getKeyValue(const STrackView& track, int key, void* out) const override {
        Ops::put(out, decode(track, key));
    }
    void interpolateKeysAndApply(const STrackView& track, int keyA, int keyB, void* target,
                                 const void* arg, float fraction) const override {
        // A guarded target is checked before the keys are read, so nothing is decoded for a target
        // that would refuse the value. Because the test is constexpr, targets with kGuarded false
        // need no accepts() at all.
        if constexpr (TTarget::kGuarded) {
            if (!TTarget::accepts(target, arg)) {
                return;
            }
        }
        const Value v = between(track, keyA, keyB, fraction);
        TTarget::apply(v.data(), target, arg);
    }
    void getKeyValueAndApply(const STrackView& track, int key, void* target,
                             const void* arg) const override {
        if constexpr (TTarget::kGuarded) {
            if (!TTarget::accepts(target, arg)) {
                return;
            }
        }
        const Value v = decode(track, key);
        TTarget::apply(v.data(), target, arg);
    }
    void applyValue(const void* value, void* target, const void* arg) const override {
        const Value v = Ops::at(value, 0);
        TTarget::apply(v.data(), target, arg);
    }
    int getPropertyMask() const override { return 57; }
    void getTargetValue(const void* target, const void* arg, void* out) const override {
        Value v;
        // Loads the caller's bytes before asking the target, because some targets write nothing in
        // read(). The buffer then keeps its contents, which also means it must be readable on
        // entry.
        std::memcpy(v.data(), out, sizeof(Value));
        TTarget::read(target, arg, v.data());
        Ops::put(out, v);
    }
    void getDelta(const void* values, void* out) const override { Ops::delta(values, out); }

private:
    // The components lie next to each other in the key exactly as in the value, so one copy
    // decodes it. The channel's first sampler supplies the key.
    static Value readKey(const STrackView& track, int key) {
        Value v;
        std::memcpy(v.data(), track_detail::keyAddress(track, 0, key), sizeof(Value));
        return v;
    }
    static T readOne(const STrackView& track, int key) {
        return load<T>(track_detail::keyAddress(track, 0, key));
    }
    // Used only when a key holds a single component; the constructor then declares a default of
    // the full value size, which this copy relies on.
    static Value defaults(const uint8_t* channel) {
        Value v;
        std::memcpy(v.data(), track_detail::defaultValue(channel), sizeof(Value));
        return v;
    }
    static Value decode(const STrackView& track, int key) {
        if constexpr (Stored == kAll) {
            return readKey(track, key);
        } else {
            Value v = defaults(track.channel);
            // Replaces the animated component in a copy of the default. For a colour with default
            // (10, 20, 30, 40), Stored = 2 and a key of 99 the value is (10, 20, 99, 40).
            v[size_t(Stored)] = readOne(track, key);
            return v;
        }
    }
    static Value between(const STrackView& track, int keyA, int keyB, float t) {
        if constexpr (Stored == kAll) {
            // Whole values are interpolated between keyA and the key after it, whatever keyB is,
            // so keyA must not be the last key. The single-component branch below uses keyB as
            // given.
            return Ops::lerpAll(readKey(track, keyA), readKey(track, keyA + 1), t);
        } else {
            Value v = defaults(track.channel);
            v[size_t(Stored)] = Ops::lerpOne(readOne(track, keyA), readOne(track, keyB), t);
            return v;
        }
    }
};

// ====================================================================
// The handlers of their own

class CFloatTrackHandler final : public IAnimationTrackHandler {
public:
    // Handles a lone float without knowing what it belongs to. Applying a blend writes the result
    // straight to the target address, so the target must be the float itself.
    CFloatTrackHandler() : IAnimationTrackHandler(6, 1) { requirements_.keyBytes = 4; }
    int getValueSize() const override { return 4; }
    void getDefaultValue(void* out) const override { track_detail::store(out, 0.0f); }
    void blend(const void* values, const float* weights, int count, void* out) const override {
        track_detail::store(out, sum(values, weights, count));
    }
    void blendAdditive(const void* values, const float* weights, int count,
                       void* out) const override {
        track_detail::store(out, sum(values, weights, count));
    }
    void blendAndApply(const void* values, const float* weights, int count, void* target,
                       const void*) const override {
        track_detail::store(target, sum(values, weights, count));
    }
    void interpolateKeys(const STrackView& track, int keyA, int keyB, void* out,
                         float fraction) const override {
        const float a = load<float>(track_detail::keyAddress(track, 0, keyA));
        const float b = load<float>(track_detail::keyAddress(track, 0, keyB));
        track_detail::store(out, a + (b - a) * fraction);
    }
    void getKeyValue(const STrackView& track, int key, void* out) const override {
        std::memcpy(out, track_detail::keyAddress(track, 0, key), 4);
    }

private:
    // Each value is multiplied by its weight, even when there is just one: 2.0 at weight 0.5 gives
    // 1.0, where SValueOps::blend would return 2.0. No values give 0.
    static float sum(const void* values, const float* weights, int count) {
        float total = 0.0f;
        for (int i = 0; i < count; ++i) {
            total += weights[i] * load<float>(static_cast<const uint8_t*>(values) + 4 * i);
        }
        return total;
    }
};

// Handles on and off tracks. Keys are floats that count as visible from 1.0 upwards, while blended
// values are 32-bit integers of 0 or 1. Nothing is interpolated: between two keys the earlier one
// holds.
class CVisibilityTrackHandler final : public IAnimationTrackHandler {
public:
    CVisibilityTrackHandler() : IAnimationTrackHandler(4, 1) { requirements_.keyBytes = 4; }
    int getValueSize() const override { return 4; }
    void getDefaultValue(void* out) const override { track_detail::store(out, int32_t(1)); }
    // In a normal blend hidden wins: one value of 0 with a weight other than zero hides the
    // result, however small that weight is. Without values the result is 1, visible.
    void blend(const void* values, const float* weights, int count, void* out) const override {
        track_detail::store(out, int32_t(any(values, weights, count, 0) ? 0 : 1));
    }
    // In an additive blend visible wins: one value of 1 with a weight other than zero is enough.
    // Without values the result is 0, the reverse of blend().
    void blendAdditive(const void* values, const float* weights, int count,
                       void* out) const override {
        track_detail::store(out, int32_t(any(values, weights, count, 1) ? 1 : 0));
    }
    void blendAndApply(const void* values, const float* weights, int count, void* target,
                       const void*) const override {
        auto* node = static_cast<scene::ISceneNode*>(target);
        // The node is first set to the state that applies when nothing objects, and the second
        // call overrides it. The order matters, since the last call decides.
        node->setVisible(true);
        if (any(values, weights, count, 0)) {
            node->setVisible(false);
        }
    }
    void blendAdditiveAndApply(const void* values, const float* weights, int count, void* target,
                               const void*) const override {
        auto* node = static_cast<scene::ISceneNode*>(target);
        node->setVisible(false);
        if (any(values, weights, count, 1)) {
            node->setVisible(true);
        }
    }
    // The second key and the fraction are ignored, so visibility switches exactly when the earlier
    // key changes.
    void interpolateKeys(const STrackView& track, int keyA, int, void* out, float) const override {
        track_detail::store(out, int32_t(visible(track, keyA) ? 1 : 0));
    }
    void getKeyValue(const STrackView& track, int key, void* out) const override {
        track_detail::store(out, int32_t(visible(track, key) ? 1 : 0));
    }
    void interpolateKeysAndApply(const STrackView& track, int keyA, int, void* target, const void*,
                                 float) const override {
        static_cast<scene::ISceneNode*>(target)->setVisible(visible(track, keyA));
    }
    void getKeyValueAndApply(const STrackView& track, int key, void* target,
                             const void*) const override {
        static_cast<scene::ISceneNode*>(target)->setVisible(visible(track, key));
    }
    void applyValue(const void* value, void* target, const void*) const override {
        static_cast<scene::ISceneNode*>(target)->setVisible(*static_cast<const uint8_t*>(value) !=
                                                            0);
    }
    void getTargetValue(const void* target, const void*, void* out) const override {
        *static_cast<uint8_t*>(out) =
            static_cast<const scene::ISceneNode*>(target)->isVisible() ? 1 : 0;
    }

private:
    static bool visible(const STrackView& track, int key) {
        // The limit itself counts as visible and everything below it is hidden, so 0.999 hides the
        // node. NaN fails the comparison and hides it too.
        return load<float>(track_detail::keyAddress(track, 0, key)) >= 1.0f;
    }
    // Searches for a value equal to `wanted` among those with a weight other than zero. The size
    // of the weight plays no role, and an empty list gives false.
    static bool any(const void* values, const float* weights, int count, int32_t wanted) {
        for (int i = 0; i < count; ++i) {
            if (weights[i] != 0.0f &&
                load<int32_t>(static_cast<const uint8_t*>(values) + 4 * i) == wanted) {
                return true;
            }
        }
        return false;
    }
};

// Handles the texture transform, made of five floats: offset u, offset v, rotation in degrees,
// scale u and scale v. Unlike the other handlers, it lets each sampler of the channel drive one of
// these components with its own keys and times. The five are combined into a matrix only when
// applied to the material parameter.
class CTextureTransformTrackHandler final : public IAnimationTrackHandler {
public:
    using Value = std::array<float, 5>;

    CTextureTransformTrackHandler() : IAnimationTrackHandler(6, 5) {
        // The key size is that of one sampler, which holds a single float, and not of the whole
        // 20-byte value.
        requirements_.keyBytes = 4;
        requirements_.perSampler = true;
    }
    int getValueSize() const override { return 20; }
    void getDefaultValue(void* out) const override { put(out, kNeutral); }
    void blend(const void* values, const float* weights, int count, void* out) const override {
        put(out, combine(values, weights, count));
    }
    void blendAdditive(const void* values, const float* weights, int count,
                       void* out) const override {
        put(out, combine(values, weights, count));
    }
    void blendAndApply(const void* values, const float* weights, int count, void* target,
                       const void* arg) const override {
        apply(combine(values, weights, count), target, arg);
    }
    void blendAdditiveAndApply(const void* values, const float* weights, int count, void* target,
                               const void* arg) const override {
        apply(combine(values, weights, count), target, arg);
    }
    void interpolateKeys(const STrackView& track, int keyA, int keyB, void* out,
                         float fraction) const override {
        put(out, between(track, keyA, keyB, fraction));
    }
    void getKeyValue(const STrackView& track, int key, void* out) const override {
        put(out, decode(track, key));
    }
    void interpolateKeysAndApply(const STrackView& track, int keyA, int keyB, void* target,
                                 const void* arg, float fraction) const override {
        apply(between(track, keyA, keyB, fraction), target, arg);
    }
    void getKeyValueAndApply(const STrackView& track, int key, void* target,
                             const void* arg) const override {
        apply(decode(track, key), target, arg);
    }
    // The cursor is ignored. Each sampler has its own times, so sampled() looks up the key for
    // each of them separately.
    void sampleFromCursor(const STrackView& track, void* out, int32_t*, bool interpolate,
                          float time) const override {
        put(out, sampled(track, interpolate, time));
    }
    void sampleFromCursorAndApply(const STrackView& track, void* target, const void* arg, int32_t*,
                                  bool interpolate, float time) const override {
        apply(sampled(track, interpolate, time), target, arg);
    }
    void applyValue(const void* value, void* target, const void* arg) const override {
        Value v;
        std::memcpy(v.data(), value, 20);
        apply(v, target, arg);
    }
    void getTargetValue(const void*, const void*, void*) const override {}
    // The two operations the texture transform has beyond the others.
    virtual void reservedTextureHook0() const {}
    virtual void reservedTextureHook1() const {}

    // The texture matrix of (offset u, offset v, rotation in degrees, scale
    // u, scale v), rows of four floats.
    static core::CMatrix4<float> matrixOf(const Value& v) {
        const float a = v[2] / 180.0f * 3.141596f;
        const float c = std::cos(a), s = std::sin(a);
        // Subtracting 0.5 from the offsets and adding 0.5 back in the last step moves the pivot to
        // the centre of the texture. With scale 2 and no offset or rotation the u translation is 2
        // * -0.5 + 0.5 = -0.5, so u = 0.5 maps to 1.0 - 0.5 = 0.5 and the centre stays put. The
        // translation sits in the third row, and the neutral value gives the identity matrix.
        const float ou = v[0] - 0.5f, ov = v[1] - 0.5f, su = v[3], sv = v[4];
        const float m[16] = {su * c,
                             sv * s,
                             0.0f,
                             0.0f,
                             -su * s,
                             sv * c,
                             0.0f,
                             0.0f,
                             su * (ou * c - ov * s) + 0.5f,
                             sv * (ov * c + ou * s) + 0.5f,
                             1.0f,
                             0.0f,
                             0.0f,
                             0.0f,
                             0.0f,
                             1.0f};
        return core::CMatrix4<float>(m);
    }

private:
    // No offset, no rotation and scale 1. The scales cannot be zero here, as that would collapse
    // the texture to a single point.
    static constexpr Value kNeutral{0.0f, 0.0f, 0.0f, 1.0f, 1.0f};

    static void put(void* out, const Value& v) { std::memcpy(out, v.data(), 20); }
    static void apply(const Value& v, void* target, const void* arg) {
        if (target == nullptr || arg == nullptr) {
            return;
        }
        const uint16_t id = static_cast<const SMaterialParameterArgument*>(arg)->parameterId;
        static_cast<video::CMaterial*>(target)->setParameter(id, 0, matrixOf(v));
    }
    // Without values the caller's buffer is left as it is: each value is
    // weighted in a copy.
    static Value combine(const void* values, const float* weights, int count) {
        Value acc = kNeutral;
        for (int i = 0; i < count; ++i) {
            for (size_t c = 0; c < 5; ++c) {
                acc[c] +=
                    weights[i] * load<float>(static_cast<const uint8_t*>(values) + 20 * i + 4 * c);
            }
        }
        return acc;
    }
    // Base value for components that no sampler drives: the channel's default if it has one,
    // otherwise the neutral transform. A default must supply all five floats.
    static Value start(const uint8_t* channel) {
        Value v = kNeutral;
        if (const uint8_t* d = track_detail::defaultValue(channel)) {
            std::memcpy(v.data(), d, 20);
        }
        return v;
    }
    // Turns a sampler's target type into an index into Value. This relies on the five type codes
    // being consecutive and in the order of Value, from offset u to scale v. Any other type gives
    // -1, and the sampler is skipped.
    static int componentOf(const uint8_t* channel, int32_t s) {
        const int32_t type = track_detail::targetType(channel, s);
        return type >= kTargetTextureOffsetU && type <= kTargetTextureScaleV
                   ? type - kTargetTextureOffsetU
                   : -1;
    }
    // Reads the same key index from every sampler, so this path suits channels whose samplers have
    // matching keys. sampled() is the one that handles samplers with different times.
    static Value decode(const STrackView& track, int key) {
        Value v = start(track.channel);
        for (int32_t s = 0; s < track_detail::samplerCount(track.channel); ++s) {
            const int c = componentOf(track.channel, s);
            if (c >= 0) {
                v[size_t(c)] = load<float>(track_detail::keyAddress(track, s, key));
            }
        }
        return v;
    }
    static Value between(const STrackView& track, int keyA, int keyB, float t) {
        // Both keys are decoded in full. A component without a sampler has the same base value in
        // each, so its difference is zero and it stays constant. The rotation is interpolated as a
        // plain number: from 350 to 10 degrees it passes 180, not 0.
        const Value a = decode(track, keyA), b = decode(track, keyB);
        Value v;
        for (size_t c = 0; c < 5; ++c) {
            v[c] = a[c] + (b[c] - a[c]) * t;
        }
        return v;
    }
    // Evaluates every sampler at `time` using its own time buffer, so the samplers may have
    // different numbers of keys. Components that cannot be sampled keep the base value from
    // start().
    static Value sampled(const STrackView& track, bool interpolate, float time) {
        Value v = start(track.channel);
        for (int32_t s = 0; s < track_detail::samplerCount(track.channel); ++s) {
            const int c = componentOf(track.channel, s);
            if (c < 0 || track.keyData == nullptr) {
                continue;
            }
            const uint8_t* smp = track_detail::sampler(track.channel, s);
            const SKeyBuffer times =
                getKeyBuffer(track.keyData, load<int32_t>(smp + kSamplerTimeBuffer));
            // A sampler without key times has no key to locate, so its component keeps the base
            // value and the other samplers still run.
            if (keyTimeCount(load<int32_t>(smp + kSamplerTimeEncoding), times) == 0) {
                continue;
            }
            int32_t key = 0;
            float fraction = 0.0f;
            // locateKey() must stay on the left of the && because it also fills in key and
            // fraction. With the operands swapped, a call without interpolation would skip it and
            // always read key 0. Only when it returns true and interpolation is wanted is the
            // following key read as well.
            if (locateKey(track, s, times, key, fraction, time) && interpolate) {
                const float a = load<float>(track_detail::keyAddress(track, s, key));
                const float b = load<float>(track_detail::keyAddress(track, s, key + 1));
                v[size_t(c)] = a + (b - a) * fraction;
            } else {
                v[size_t(c)] = load<float>(track_detail::keyAddress(track, s, key));
            }
        }
        return v;
    }
};

// ====================================================================
// Dispatch

template <class THandler>
IAnimationTrackHandler* instance() {
    // One object per handler type, created on the first call and kept until the program ends. C++
    // guarantees that this initialisation happens once even with several threads. Callers share
    // the pointer and must not delete it.
    static THandler handler;
    return &handler;
}

// These three handlers have no template variants, so single objects serve all their channels and
// the dispatch returns their addresses.
CFloatTrackHandler g_floatHandler;
CVisibilityTrackHandler g_visibilityHandler;
CTextureTransformTrackHandler g_textureTransformHandler;

// Turns the encoding known at run time into a template argument. TPick is a template over the
// encoding whose get() returns the matching handler, which keeps this switch in one place for
// vectors and rotations alike.
template <template <class> class TPick>
IAnimationTrackHandler* byEncoding(const uint8_t* format) {
    // A channel without a format record has plain float keys. The test must come before the load,
    // which would otherwise read through a null pointer.
    if (format == nullptr) {
        return TPick<track_detail::F32>::get();
    }
    // Only the low four bits name the encoding; other bits of the word carry flags such as the one
    // rotationHandler() tests. An encoding not listed gives null, meaning no handler.
    switch (load<uint32_t>(format + kFormatWord) & 15u) {
        case kKeyS8:
            return TPick<track_detail::S8>::get();
        case kKeyS16:
            return TPick<track_detail::S16>::get();
        case kKeyU24:
            return TPick<track_detail::U24>::get();
        case kKeyF32:
            return TPick<track_detail::F32>::get();
        default:
            return nullptr;
    }
}

// Fixes the property and layout and leaves the encoding open, so that the nested For has the
// single-parameter form byEncoding() expects. PickRotation does the same for rotations.
template <class TProperty, class TLayout>
struct PickVector3 {
    template <class E>
    struct For {
        static IAnimationTrackHandler* get() {
            return instance<CVector3TrackHandler<TProperty, TLayout, E>>();
        }
    };
};

template <class TLayout>
struct PickRotation {
    template <class E>
    struct For {
        static IAnimationTrackHandler* get() {
            return instance<CRotationTrackHandler<TLayout, E>>();
        }
    };
};

// Component 0 selects the whole vector and 1, 2 and 3 select x, y and z. The caller forms it from
// the type code: scale type 12 gives 12 - 10 = 2, the y track.
template <class TProperty>
IAnimationTrackHandler* vector3Handler(int32_t component, const uint8_t* format) {
    switch (component) {
        case 0:
            return byEncoding<PickVector3<TProperty, XYZ>::template For>(format);
        case 1:
            return byEncoding<PickVector3<TProperty, XOnly>::template For>(format);
        case 2:
            return byEncoding<PickVector3<TProperty, YOnly>::template For>(format);
        default:
            return byEncoding<PickVector3<TProperty, ZOnly>::template For>(format);
    }
}

IAnimationTrackHandler* rotationHandler(int32_t type, const uint8_t* format) {
    // The other rotation types are angle tracks. They all share one layout, because the axis comes
    // from the channel's default value and not from the type.
    if (type != kTargetRotation) {
        return byEncoding<PickRotation<AxisAngle>::template For>(format);
    }
    // Has to precede the load of the format word. Without a format record the keys are four plain
    // floats.
    if (format == nullptr) {
        return instance<CRotationTrackHandler<QuatXYZW, track_detail::F32>>();
    }
    // The flag says that keys hold only x, y and z, so a layout that rebuilds w is chosen. Reading
    // such keys with the four-component layout would take w from the data of the next key.
    if ((load<uint32_t>(format + kFormatWord) & kFormatRebuildW) != 0) {
        return byEncoding<PickRotation<QuatXYZ>::template For>(format);
    }
    return byEncoding<PickRotation<QuatXYZW>::template For>(format);
}

using MaterialFloat = MaterialParameter<float>;
using MaterialVec2 = MaterialParameter<core::vector2d<float>>;
using MaterialVec3 = MaterialParameter<core::vector3d<float>>;
using MaterialVec4 = MaterialParameter<core::vector4d<float>>;
using MaterialColor4 = MaterialParameter<video::SColor>;

// Chooses the variant for one component of an N-float parameter, or for all of them when the
// component is -1. The constexpr tests keep variants whose index lies outside the value from being
// instantiated, so component 2 of a two-float parameter gives null.
template <int N, class TTarget>
IAnimationTrackHandler* floatMaterialHandler(int component) {
    switch (component) {
        case 0:
            return instance<CParameterTrackHandler<float, N, 0, TTarget>>();
        case 1:
            return instance<CParameterTrackHandler<float, N, 1, TTarget>>();
        case 2:
            if constexpr (N >= 3) {
                return instance<CParameterTrackHandler<float, N, 2, TTarget>>();
            }
            return nullptr;
        case 3:
            if constexpr (N >= 4) {
                return instance<CParameterTrackHandler<float, N, 3, TTarget>>();
            }
            return nullptr;
        default:
            return instance<CParameterTrackHandler<float, N, kAll, TTarget>>();
    }
}

// The component a mask selects (1 x, 2 y, 4 z, 8 w), -1 for any other mask.
int maskComponent(int32_t mask) {
    switch (mask) {
        case 1:
            return 0;
        case 2:
            return 1;
        case 4:
            return 2;
        case 8:
            return 3;
        default:
            return -1;
    }
}

// Chooses the handler from the first sampler's value type and component count. A sampler with
// several components sets the parameter directly. A sampler with one component may drive part of a
// wider parameter; the default record then tells the parameter's width and, through a mask, which
// component is animated.
IAnimationTrackHandler* materialHandler(const uint8_t* channel) {
    const uint8_t* smp = track_detail::sampler(channel, 0);
    const int32_t valueType = load<int32_t>(smp + kSamplerValueType);
    const int32_t count = load<int32_t>(smp + kSamplerComponentCount);
    const uint8_t* record = track_detail::defaultRecord(channel);
    if (valueType == 6) {
        switch (count) {
            case 2:
                return instance<CParameterTrackHandler<float, 2, kAll, MaterialVec2>>();
            case 3:
                return instance<CParameterTrackHandler<float, 3, kAll, MaterialVec3>>();
            case 4:
                return instance<CParameterTrackHandler<float, 4, kAll, MaterialVec4>>();
            case 1:
                break;
            default:
                return nullptr;
        }
        // Without a default record there is no wider parameter to fill in, so the lone float is
        // the whole parameter.
        if (record == nullptr) {
            return instance<CParameterTrackHandler<float, 1, kAll, MaterialFloat>>();
        }
        const int32_t components = load<int32_t>(record + kDefaultComponentCount);
        const int component = maskComponent(load<int32_t>(record + kDefaultMask));
        switch (components) {
            // The first component of a one-float parameter is the parameter itself, so a component
            // of 0 or -1 gives the plain float handler. A mask naming y, z or w gives null.
            case 1:
                return component <= 0
                           ? instance<CParameterTrackHandler<float, 1, kAll, MaterialFloat>>()
                           : nullptr;
            case 2:
                return component > 1 ? nullptr : floatMaterialHandler<2, MaterialVec2>(component);
            // For instance, three components and mask 2 select component 1: keys hold y, while x
            // and z come from the default record. A mask for w has no place in a three-float
            // parameter and gives null.
            case 3:
                return component > 2 ? nullptr : floatMaterialHandler<3, MaterialVec3>(component);
            case 4:
                return floatMaterialHandler<4, MaterialVec4>(component);
            default:
                return nullptr;
        }
    }
    if (valueType == 1) {
        switch (count) {
            case 4:
                return instance<CParameterTrackHandler<uint8_t, 4, kAll, MaterialColor4>>();
            case 3:
                return instance<CParameterTrackHandler<uint8_t, 3, kAll, MaterialColor3>>();
            case 1:
                break;
            default:
                return nullptr;
        }
        // A single byte can only be placed in a colour with the help of the default record. The
        // null test comes first so that the component count is not read through a null pointer.
        if (record == nullptr || load<int32_t>(record + kDefaultComponentCount) < 2) {
            return nullptr;
        }
        switch (load<int32_t>(record + kDefaultMask)) {
            case 1:
                return instance<CParameterTrackHandler<uint8_t, 4, 0, MaterialColor4>>();
            case 2:
                return instance<CParameterTrackHandler<uint8_t, 4, 1, MaterialColor4>>();
            case 4:
                return instance<CParameterTrackHandler<uint8_t, 4, 2, MaterialColor4>>();
            case 8:
                return instance<CParameterTrackHandler<uint8_t, 4, 3, MaterialColor4>>();
            case 15:
                return instance<CParameterTrackHandler<uint8_t, 4, kAll, MaterialColor4>>();
            default:
                return nullptr;
        }
    }
    return nullptr;
}

bool inSet(int32_t type, std::initializer_list<int32_t> set) {
    return std::find(set.begin(), set.end(), type) != set.end();
}

// Gives codes of the same value and layout handler classes of their own.
template <int Code, class TBase>
struct Tagged : TBase {};

// Maps the target type code to its handler and returns null for codes without one. The format
// matters only to position, scale and rotation, and the channel itself only to material
// parameters, whose handler depends on more than the type.
IAnimationTrackHandler* handlerForType(int32_t type, const uint8_t* format,
                                       const uint8_t* channel) {
    using Camera = scene::ICameraSceneNode;
    switch (type) {
        case 1:
        case 2:
        case 3:
        case 4:
            return vector3Handler<Position>(type - 1, format);
        case 10:
        case 11:
        case 12:
        case 13:
            return vector3Handler<Scale>(type - 10, format);
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
            return rotationHandler(type, format);
        case 14:
            return instance<CParameterTrackHandler<
                float, 1, kAll, CameraValue<&Camera::getFovy, &Camera::setFovy>>>();
        case 15:
            return instance<CParameterTrackHandler<
                float, 1, kAll,
                CameraValue<&Camera::getOrthoHalfHeight, &Camera::setOrthoHalfHeight>>>();
        case 16:
            return instance<CParameterTrackHandler<
                float, 1, kAll, CameraValue<&Camera::getZNear, &Camera::setZNear>>>();
        case 17:
            return instance<CParameterTrackHandler<
                float, 1, kAll, CameraValue<&Camera::getZFar, &Camera::setZFar>>>();
        case 18:
            return instance<CParameterTrackHandler<float, 1, kAll, MorphWeight>>();
        case 19:
        case 20:
        case 21:
            // These three codes share one handler object, as all of them set the light's diffuse
            // colour from three bytes.
            return instance<CParameterTrackHandler<uint8_t, 3, kAll, LightColor>>();
        case 22:
            return instance<
                CParameterTrackHandler<float, 1, kAll, LightValue<&video::CLight::intensity>>>();
        case 23:
            return instance<
                CParameterTrackHandler<float, 1, kAll, LightValue<&video::CLight::innerCone>>>();
        case 24:
            return instance<
                CParameterTrackHandler<float, 1, kAll, LightValue<&video::CLight::outerCone>>>();
        case 25:
            return instance<
                CParameterTrackHandler<float, 1, kAll, LightValue<&video::CLight::aspectRatio>>>();
        case 29:
            return &g_visibilityHandler;
        case 85:
            return instance<CParameterTrackHandler<float, 5, kAll, PropertyMemory<20>>>();
        case 91:
            return instance<CParameterTrackHandler<uint8_t, 4, kAll, MaterialColor4>>();
        case 96:
            return instance<
                CParameterTrackHandler<float, 4, kAll, Tagged<96, PropertyMemory<16>>>>();
        case 97:
            return instance<CParameterTrackHandler<float, 4, 0, Tagged<97, PropertyMemory<16>>>>();
        case 98:
            return instance<CParameterTrackHandler<float, 4, 1, Tagged<98, PropertyMemory<16>>>>();
        case 99:
            return instance<CParameterTrackHandler<float, 4, 2, Tagged<99, PropertyMemory<16>>>>();
        case 100:
            return instance<CParameterTrackHandler<float, 4, 3, Tagged<100, PropertyMemory<16>>>>();
        case 123:
            return materialHandler(channel);
        case 129:
            return instance<CParameterTrackHandler<float, 1, kAll, ConstraintWeight>>();
        default:
            break;
    }
    // Codes for three-float properties come in groups of four: the whole vector, then x, y and z.
    // Type 45 is a whole vector here, and 46, 47 and 48 are found in the next three sets as its
    // components. Adding a property means adding one code to each of the four sets. Codes in the
    // same set share one handler, since all of them just write 12 bytes.
    if (inSet(type, {41, 45, 49, 56, 60, 64, 76, 102})) {
        return instance<CParameterTrackHandler<float, 3, kAll, PropertyMemory<12>>>();
    }
    if (inSet(type, {42, 46, 50, 57, 61, 65, 77, 103})) {
        return instance<CParameterTrackHandler<float, 3, 0, PropertyMemory<12>>>();
    }
    if (inSet(type, {43, 47, 51, 58, 62, 66, 78, 104})) {
        return instance<CParameterTrackHandler<float, 3, 1, PropertyMemory<12>>>();
    }
    if (inSet(type, {44, 48, 52, 59, 63, 67, 79, 105})) {
        return instance<CParameterTrackHandler<float, 3, 2, PropertyMemory<12>>>();
    }
    // These ranges fill the gaps between the vector groups above and do not overlap them. Each
    // code stands for a property of a single float.
    if ((type >= 37 && type <= 40) || (type >= 53 && type <= 55) || (type >= 68 && type <= 75) ||
        (type >= 80 && type <= 84) || type == 101 || type == 106 || type == 107) {
        return &g_floatHandler;
    }
    // All five texture codes lead to the same handler, which finds out from each sampler's own
    // type which component it drives.
    if (type >= kTargetTextureOffsetU && type <= kTargetTextureScaleV) {
        return &g_textureTransformHandler;
    }
    return nullptr;
}

}  // namespace

// Entry point of the dispatch. The type is taken from the channel's first sampler. The result is
// null for a null channel and for a type, encoding or material layout without a handler, so
// callers must test it. Otherwise it points to a shared object that the caller does not own.
IAnimationTrackHandler* getAnimationTrackHandler(const uint8_t* channel) {
    if (channel == nullptr) {
        return nullptr;
    }
    return handlerForType(track_detail::targetType(channel, 0), track_detail::formatRecord(channel),
                          channel);
}

// Gives other code the same matrix the texture transform handler applies. `value` must point to
// five floats in the order offset u, offset v, rotation in degrees, scale u, scale v.
core::CMatrix4<float> textureTransformMatrix(const float* value) {
    std::array<float, 5> v;
    std::memcpy(v.data(), value, 20);
    return CTextureTransformTrackHandler::matrixOf(v);
}

}  // namespace vertix::collada
