// Helpers shared by the track handler sources: unaligned little-endian reads
// of the image records, key decoding by encoding, quaternion arithmetic.
// Everything here reads records that preparation has already checked.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "vertix/animation/track_handler.h"

namespace vertix::collada::track_detail {

template <class T>
inline T load(const void* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <class T>
inline void store(void* at, const T& value) {
    std::memcpy(at, &value, sizeof(T));
}

// The target of the self-relative offset at `field`, null for 0.
inline const uint8_t* rel(const uint8_t* field) {
    const int32_t offset = load<int32_t>(field);
    return offset == 0 ? nullptr : field + offset;
}

inline int32_t samplerCount(const uint8_t* channel) {
    return load<int32_t>(channel + kChannelSamplerCount);
}
inline const uint8_t* sampler(const uint8_t* channel, int32_t i) {
    return rel(channel + kChannelSamplers) + size_t(i) * kSamplerSize;
}
inline const uint8_t* target(const uint8_t* channel, int32_t i) {
    return rel(channel + kChannelTargetArray) + size_t(i) * kTrackTargetSize;
}
inline int32_t targetType(const uint8_t* channel, int32_t i) {
    return load<int32_t>(target(channel, i) + kTrackTargetType);
}
inline const uint8_t* defaultRecord(const uint8_t* channel) {
    return rel(channel + kChannelDefault);
}
inline const uint8_t* defaultValue(const uint8_t* channel) {
    const uint8_t* record = defaultRecord(channel);
    return record ? rel(record + kDefaultValue) : nullptr;
}
inline const uint8_t* formatRecord(const uint8_t* channel) {
    return rel(channel + kChannelFormat);
}

// The first byte of key `key` of sampler `s` in the track's key data.
// The keys of sampler `s`: key k starts at first + k × stride.
struct SKeyRun {
    const uint8_t* first = nullptr;
    size_t stride = 0;

    SKeyRun(const STrackView& track, int32_t s) {
        const uint8_t* smp = sampler(track.channel, s);
        const SKeyBuffer buffer =
            getKeyBuffer(track.keyData, load<int32_t>(smp + kSamplerValueBuffer));
        first = buffer.data + load<uint16_t>(smp + kSamplerValueOffset);
        stride = load<uint16_t>(smp + kSamplerStride);
    }
    const uint8_t* at(int32_t key) const { return first + size_t(key) * stride; }
};

inline const uint8_t* keyAddress(const STrackView& track, int32_t s, int32_t key) {
    return SKeyRun(track, s).at(key);
}

// ---- key encodings: component i of a key at `at`
struct S8 {
    static constexpr uint32_t kCode = kKeyS8;
    static constexpr uint32_t kWidth = 1;
    static constexpr bool kQuantised = true;
    static int32_t raw(const uint8_t* at, int i) { return int8_t(at[i]); }
};
struct S16 {
    static constexpr uint32_t kCode = kKeyS16;
    static constexpr uint32_t kWidth = 2;
    static constexpr bool kQuantised = true;
    static int32_t raw(const uint8_t* at, int i) { return load<int16_t>(at + 2 * i); }
};
struct U24 {
    static constexpr uint32_t kCode = kKeyU24;
    static constexpr uint32_t kWidth = 3;
    static constexpr bool kQuantised = true;
    static int32_t raw(const uint8_t* at, int i) {
        const uint8_t* p = at + 3 * i;
        return int32_t(uint32_t(load<uint16_t>(p)) | (uint32_t(p[2]) << 16));
    }
};
struct F32 {
    static constexpr uint32_t kCode = kKeyF32;
    static constexpr uint32_t kWidth = 4;
    static constexpr bool kQuantised = false;
    static float value(const uint8_t* at, int i) { return load<float>(at + 4 * i); }
};

// offset[entry] + scale[entry] * q with the arrays of a channel's format
// record, resolved once per decoded key.
struct SDequantiser {
    const uint8_t* scale = nullptr;
    const uint8_t* offset = nullptr;

    explicit SDequantiser(const uint8_t* channel, bool quantised) {
        if (quantised) {
            const uint8_t* format = formatRecord(channel);
            scale = rel(format + kFormatScale);
            offset = rel(format + kFormatOffset);
        }
    }
    float operator()(int entry, int32_t q) const {
        return load<float>(offset + 4 * entry) + load<float>(scale + 4 * entry) * float(q);
    }
};

// Component `i` of a key, dequantised with format entry `entry`.
template <class E>
inline float decodeComponent(const SDequantiser& dq, const uint8_t* key, int i, int entry) {
    if constexpr (E::kQuantised) {
        return dq(entry, E::raw(key, i));
    } else {
        return E::value(key, i);
    }
}

// ---- quaternions (x, y, z, w; Hamilton products)
struct SQuat {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

inline SQuat mul(const SQuat& p, const SQuat& q) {
    return {p.w * q.x + q.w * p.x + (p.y * q.z - p.z * q.y),
            p.w * q.y + q.w * p.y + (p.z * q.x - p.x * q.z),
            p.w * q.z + q.w * p.z + (p.x * q.y - p.y * q.x),
            p.w * q.w - (p.x * q.x + p.y * q.y + p.z * q.z)};
}

inline SQuat conj(const SQuat& q) {
    return {-q.x, -q.y, -q.z, q.w};
}

// Shorter-arc spherical interpolation; close quaternions are interpolated
// linearly and normalised.
inline SQuat slerp(SQuat q0, const SQuat& q1, float t) {
    float dot = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    if (dot < 0.0f) {
        q0 = {-q0.x, -q0.y, -q0.z, -q0.w};
        dot = -dot;
    }
    if (1.0f - dot >= 0.05f) {
        const float theta = std::acos(dot);
        const float s = std::sin(theta);
        const float a = std::sin((1.0f - t) * theta) / s;
        const float b = std::sin(t * theta) / s;
        return {q0.x * a + q1.x * b, q0.y * a + q1.y * b, q0.z * a + q1.z * b, q0.w * a + q1.w * b};
    }
    SQuat out{q0.x + (q1.x - q0.x) * t, q0.y + (q1.y - q0.y) * t, q0.z + (q1.z - q0.z) * t,
              q0.w + (q1.w - q0.w) * t};
    const float length2 = out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w;
    if (length2 != 0.0f) {
        const float inv = 1.0f / std::sqrt(length2);
        out = {out.x * inv, out.y * inv, out.z * inv, out.w * inv};
    }
    return out;
}

}  // namespace vertix::collada::track_detail
