// Keyframe tracks that change a particle over its life: colour, size and
// velocity curves that start from the particle's own start value, and the
// three-channel scalar track whose first channel is the follow factor. A track
// is owned by its particle-system node. Evaluation allocates nothing: it runs
// for every live particle and present track each frame.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/core/vector2d.h"
#include "vertix/core/vector3d.h"

class MemStream;

// Keys of N floats at ascending life fractions. The first key and, when there
// are two or more, the second stand for the particle's start value: the
// values stored for them never show.
template <int N>
class TParticleKeyTrack {
public:
    struct SKey {
        float time = 0.0f;
        float value[N] = {};
    };

    // Replaces every key with the record at the stream's position: int32 n,
    // then n keys of time and N floats. A count of 0 or less leaves the track
    // without keys. A count the stream cannot hold fails the stream, reads
    // nothing and leaves the track without keys. False when the stream failed.
    bool Load(MemStream& stream);
    void CopyFrom(const TParticleKeyTrack& other) { mKeys = other.mKeys; }

    // out = the curve at life fraction t from `start`; `out` may be null.
    void Evaluate(float* out, const float* start, float t) const {
        EvaluateKeys(mKeys.data(), static_cast<int32_t>(mKeys.size()), out, start, t);
    }
    // The same over `count` keys held elsewhere (a copy the particle loop
    // keeps beside it).
    static void EvaluateKeys(const SKey* keys, int32_t count, float* out, const float* start,
                             float t);
    // Whether EvaluateKeys gives a finite start value back at t (unchanged,
    // but for a -0 that comes back as +0): before the keys, on key 0 or 1, or
    // across the span between them (both stand for the start). Much of a
    // particle's life falls there.
    [[gnu::always_inline]] static bool GivesStart(const SKey* keys, int32_t count, float t) {
        int32_t k = count - 1;
        while (k >= 0 && !(keys[k].time <= t)) {
            --k;
        }
        if (k < 0 || k == count - 1) {
            return k <= 1;
        }
        const float span = keys[k + 1].time - keys[k].time;
        if (!(span > 0.0f)) {
            return k <= 1;
        }
        const float along = t - keys[k].time;
        return k == 0 && along - along == 0.0f;
    }

    int32_t GetKeyCount() const { return static_cast<int32_t>(mKeys.size()); }
    const std::vector<SKey>& GetKeys() const { return mKeys; }
    // For code that builds effects by hand (and the writer's tests).
    void SetKeys(std::vector<SKey> keys) { mKeys = std::move(keys); }

private:
    std::vector<SKey> mKeys;
};

// Defined here, and always inlined, so that the per-particle update keeps the
// values in registers: a call costs more than the evaluation itself.
template <int N>
[[gnu::always_inline]] inline void TParticleKeyTrack<N>::EvaluateKeys(const SKey* keys,
                                                                      int32_t count, float* out,
                                                                      const float* start, float t) {
    if (out == nullptr) {
        return;
    }
    // Keys 0 and 1 stand for the start value.
    auto value = [&](int32_t k, int c) { return k <= 1 ? start[c] : keys[k].value[c]; };
    int32_t k = count - 1;
    while (k >= 0 && !(keys[k].time <= t)) {
        --k;
    }
    if (count == 0 || k < 0 || k == count - 1) {
        const int32_t held = count == 0 || k < 0 ? 0 : k;
        for (int c = 0; c < N; ++c) {
            out[c] = count == 0 ? start[c] : value(held, c);
        }
        return;
    }
    // The key found is the last one at or before t, so the next one lies after
    // t; a span that is not positive can only come from a time that is not a
    // number, and then the earlier key holds.
    const float span = keys[k + 1].time - keys[k].time;
    if (!(span > 0.0f)) {
        for (int c = 0; c < N; ++c) {
            out[c] = value(k, c);
        }
        return;
    }
    const float along = t - keys[k].time;
    if (k == 0 && along - along == 0.0f) {
        // Keys 0 and 1 both stand for the start value: over the first span a
        // finite start gains (s - s) * along / span, a +0 for a finite along,
        // which the addition below gives without the division. Only a start
        // that is not finite takes the full formula (and its NaN).
        for (int c = 0; c < N; ++c) {
            const float a = start[c];
            out[c] = a - a == 0.0f ? a + 0.0f : a + (a - a) * along / span;
        }
        return;
    }
    for (int c = 0; c < N; ++c) {
        const float a = value(k, c);
        out[c] = a + (value(k + 1, c) - a) * along / span;
    }
}

// Colour over life: red, green, blue, alpha as floats 0 to 255.
class CColorKeyTrack : public TParticleKeyTrack<4> {
public:
    using TParticleKeyTrack<4>::Evaluate;
    [[gnu::always_inline]] void Evaluate(float out[4], const uint8_t start[4], float t) const {
        const float s[4] = {float(start[0]), float(start[1]), float(start[2]), float(start[3])};
        Evaluate(out, s, t);
    }
};

// Size over life: width and height.
class CVector2KeyTrack : public TParticleKeyTrack<2> {
public:
    using TParticleKeyTrack<2>::Evaluate;
    void Evaluate(vertix::core::vector2df* out, const vertix::core::vector2df& start,
                  float t) const {
        const float s[2] = {start.x, start.y};
        float r[2];
        Evaluate(r, s, t);
        if (out != nullptr) {
            *out = {r[0], r[1]};
        }
    }
};

// Velocity over life, in units per millisecond.
class CVector3KeyTrack : public TParticleKeyTrack<3> {
public:
    using TParticleKeyTrack<3>::Evaluate;
    void Evaluate(vertix::core::vector3df* out, const vertix::core::vector3df& start,
                  float t) const {
        const float s[3] = {start.x, start.y, start.z};
        float r[3];
        Evaluate(r, s, t);
        if (out != nullptr) {
            *out = {r[0], r[1], r[2]};
        }
    }
};

// Three independent scalar channels without a start value; channel 0 is the
// follow factor. A new track holds one key (time 0, value 0) per channel.
class CScalar3KeyTrack {
public:
    struct SKey {
        float time = 0.0f;
        float value = 0.0f;
    };

    CScalar3KeyTrack();

    // Reads the three channel records in order, each int32 n then n keys of
    // time and value. A channel whose count is 0 or less keeps the keys it
    // had, so that it goes on answering the value its node gave it. False
    // (that channel and the following ones unchanged) when the stream cannot
    // hold a count's keys.
    bool Load(MemStream& stream);
    void CopyFrom(const CScalar3KeyTrack& other);

    // Each given output gets its channel at t; a channel without keys leaves
    // its output as it was.
    void Evaluate(float t, float* out0, float* out1, float* out2) const;

    // Replaces one channel by a single key at time 0.
    void SetChannelValue(int channel, float value);
    void SetChannel(int channel, std::vector<SKey> keys);
    const std::vector<SKey>& GetChannel(int channel) const { return mChannels[channel]; }

private:
    std::vector<SKey> mChannels[3];
};

extern template class TParticleKeyTrack<2>;
extern template class TParticleKeyTrack<3>;
extern template class TParticleKeyTrack<4>;
