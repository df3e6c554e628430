/*
 * Checks the key tracks that turn a time into a colour, vector or scalar value, and the loading of
 * such tracks from a stream. Tracks are filled from key lists or from a record that is written to
 * a MemStream, rewound and loaded, and are then evaluated before, between and after their keys.
 * Colour and vector tracks take a start value with each evaluation, which replaces their first two
 * keys, while the scalar track has three independent channels that depend on their keys alone. A
 * successful load stops right behind its record, so records can be read in turn.
 */
#include "particle_tracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mem_stream.h"

namespace {

// A colour/size/velocity record: int32 n, then per key the time and N values.
template <int N>
void WriteTrackRecord(MemStream& out,
                      const std::vector<typename TParticleKeyTrack<N>::SKey>& keys) {
    // The count goes first because the reader has nothing else to tell where the record ends; a
    // wrong count would shift whatever follows it.
    out.WriteInt32(static_cast<int32_t>(keys.size()));
    for (const auto& key : keys) {
        out.WriteFloat(key.time);
        for (float v : key.value) {
            out.WriteFloat(v);
        }
    }
}

TEST(ParticleTracks, ColourCurveHoldsStartUntilSecondKeyThenInterpolates) {
    CColorKeyTrack track;
    // The first two keys' stored values never show: they are the start colour.
    track.SetKeys({{0.0f, {1, 2, 3, 4}}, {0.5f, {9, 9, 9, 9}}, {1.0f, {0, 0, 0, 0}}});
    const uint8_t start[4] = {255, 255, 255, 255};
    struct Row {
        float t;
        float expected;
    };
    // Times outside the keys are clamped to the nearest end. At 0.75, halfway between the keys at
    // 0.5 and 1.0, the start value 255 and the last key's 0 give 127.5.
    const Row rows[] = {{-0.5f, 255.0f}, {0.0f, 255.0f}, {0.25f, 255.0f}, {0.5f, 255.0f},
                        {0.75f, 127.5f}, {1.0f, 0.0f},   {3.0f, 0.0f}};
    for (const Row& row : rows) {
        // -1 is no possible result here, so an output left unwritten shows up.
        float out[4] = {-1, -1, -1, -1};
        track.Evaluate(out, start, row.t);
        for (float v : out) {
            EXPECT_FLOAT_EQ(v, row.expected) << "t = " << row.t;
        }
    }
}

TEST(ParticleTracks, StartValueStandsInForMissingOrSingleKeys) {
    const vertix::core::vector3df startVelocity(0.1f, -0.2f, 0.3f);
    CVector3KeyTrack velocity;
    velocity.SetKeys({{0.0f, {7, 7, 7}}});
    for (float t : {-1.0f, 0.0f, 0.4f, 1.0f, 5.0f}) {
        vertix::core::vector3df out;
        velocity.Evaluate(&out, startVelocity, t);
        EXPECT_EQ(out, startVelocity) << "t = " << t;
    }
    CVector2KeyTrack size;
    vertix::core::vector2df out;
    size.Evaluate(&out, vertix::core::vector2df(2.0f, 3.0f), 0.5f);
    EXPECT_EQ(out, vertix::core::vector2df(2.0f, 3.0f));
    // Two keys: both are the start value, so the curve is flat.
    size.SetKeys({{0.0f, {5, 5}}, {1.0f, {8, 8}}});
    size.Evaluate(&out, vertix::core::vector2df(2.0f, 3.0f), 0.7f);
    EXPECT_EQ(out, vertix::core::vector2df(2.0f, 3.0f));
}

// Unlike the tracks above, the first key's own value counts: between 1 at time 0 and 0 at time
// 0.5, the time 0.25 gives 0.5. A channel set to one value is constant.
TEST(ParticleTracks, ScalarChannelsHaveNoStartValue) {
    CScalar3KeyTrack track;
    track.SetChannel(0, {{0.0f, 1.0f}, {0.5f, 0.0f}});
    track.SetChannelValue(1, 0.3f);
    struct Row {
        float t;
        float channel0;
    };
    const Row rows[] = {{-1.0f, 1.0f}, {0.0f, 1.0f}, {0.25f, 0.5f}, {0.5f, 0.0f}, {0.9f, 0.0f}};
    for (const Row& row : rows) {
        float c0 = -1.0f, c1 = -1.0f, c2 = -1.0f;
        track.Evaluate(row.t, &c0, &c1, &c2);
        EXPECT_FLOAT_EQ(c0, row.channel0) << "t = " << row.t;
        EXPECT_FLOAT_EQ(c1, 0.3f);
        EXPECT_FLOAT_EQ(c2, 0.0f);  // a new track's key
    }
    // Absent outputs are skipped.
    float c1 = -1.0f;
    track.Evaluate(0.25f, nullptr, &c1, nullptr);
    EXPECT_FLOAT_EQ(c1, 0.3f);
}

TEST(ParticleTracks, LoadedAndCopiedTracksEvaluateLikeTheRecord) {
    MemStream record(256);
    WriteTrackRecord<4>(record, {{0.0f, {0, 0, 0, 0}},
                                 {0.2f, {0, 0, 0, 0}},
                                 {0.6f, {10, 20, 30, 40}},
                                 {1.0f, {200, 100, 50, 0}}});
    // A second, scalar record follows: channel 0 with two keys, 1 and 2 one.
    record.WriteInt32(2);
    for (float v : {0.0f, 1.0f, 1.0f, 0.0f}) {
        record.WriteFloat(v);
    }
    for (int c = 1; c < 3; ++c) {
        record.WriteInt32(1);
        record.WriteFloat(0.0f);
        record.WriteFloat(0.25f * c);
    }
    // Marks the end of both records; the loads must stop exactly there and at the border between
    // the two.
    const uint64_t end = record.Position();
    ASSERT_TRUE(record.Seek(0));

    CColorKeyTrack first, second, copy;
    ASSERT_TRUE(first.Load(record));
    const uint64_t scalarAt = record.Position();
    CScalar3KeyTrack scalar, scalarCopy;
    ASSERT_TRUE(scalar.Load(record));
    EXPECT_EQ(record.Position(), end);
    ASSERT_TRUE(record.Seek(0));
    ASSERT_TRUE(second.Load(record));
    EXPECT_EQ(record.Position(), scalarAt);
    // Both copies are taken before any evaluation and must then match their sources at every time
    // tried.
    copy.CopyFrom(first);
    scalarCopy.CopyFrom(scalar);

    const uint8_t start[4] = {100, 50, 0, 255};
    for (float t : {0.1f, 0.4f, 0.8f, 1.5f}) {
        float a[4], b[4], c[4];
        first.Evaluate(a, start, t);
        second.Evaluate(b, start, t);
        copy.Evaluate(c, start, t);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(a[i], b[i]);
            EXPECT_EQ(a[i], c[i]);
        }
        float s0 = 0, s1 = 0, s2 = 0, k0 = 0, k1 = 0, k2 = 0;
        scalar.Evaluate(t, &s0, &s1, &s2);
        scalarCopy.Evaluate(t, &k0, &k1, &k2);
        EXPECT_EQ(s0, k0);
        EXPECT_EQ(s2, k2);
        EXPECT_FLOAT_EQ(s1, 0.25f);
    }
    // Halfway from the start colour (t 0.2) to key 2 (t 0.6).
    float mid[4];
    // Key 2 holds 10 and 40 in the first and last channels, so halfway gives (100 + 10) / 2 = 55
    // and (255 + 40) / 2 = 147.5.
    first.Evaluate(mid, start, 0.4f);
    EXPECT_FLOAT_EQ(mid[0], 55.0f);
    EXPECT_FLOAT_EQ(mid[3], 147.5f);
    float s0 = 0;
    scalar.Evaluate(0.5f, &s0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(s0, 0.5f);
}

TEST(ParticleTracks, CountsTheRecordCannotHoldFailTheStreamAndReadNothing) {
    struct Row {
        int32_t count;
        int keysPresent;
    };
    // Counts past the data, up to what an int32 carries; 0 and negative
    // counts read no keys and keep the stream good.
    const Row rows[] = {
        {2, 1}, {1000000, 3}, {std::numeric_limits<int32_t>::max(), 3}, {0, 0}, {-5, 0}};
    for (const Row& row : rows) {
        MemStream record(64);
        record.WriteInt32(row.count);
        for (int k = 0; k < row.keysPresent; ++k) {
            // One colour key is five floats: its time and four channels.
            for (int f = 0; f < 5; ++f) {
                record.WriteFloat(1.0f);
            }
        }
        ASSERT_TRUE(record.Seek(0));
        CColorKeyTrack track;
        // The track starts with a key, so the key count below also shows that a load drops the old
        // keys, whether it succeeds or fails.
        track.SetKeys({{0.0f, {1, 1, 1, 1}}});
        // A count of 2 with one key present does not fit. 0 and -5 do, and leave the track with no
        // keys.
        const bool fits = row.count <= row.keysPresent;
        EXPECT_EQ(track.Load(record), fits) << row.count;
        EXPECT_EQ(record.Failed(), !fits) << row.count;
        EXPECT_EQ(track.GetKeyCount(), fits ? std::max(row.count, 0) : 0) << row.count;
    }
}

// A channel whose count is 0 or negative keeps its earlier value: channel 0 the 1.0 set here,
// channel 1 the 0 of a new track. This differs from the colour track, whose keys are dropped by
// such a count.
TEST(ParticleTracks, ScalarChannelWithoutKeysKeepsTheValueItWasGiven) {
    MemStream record(64);
    record.WriteInt32(0);   // channel 0: no keys
    record.WriteInt32(-3);  // channel 1: no keys
    record.WriteInt32(1);   // channel 2: one key
    record.WriteFloat(0.0f);
    record.WriteFloat(0.75f);
    ASSERT_TRUE(record.Seek(0));
    CScalar3KeyTrack track;
    track.SetChannelValue(0, 1.0f);  // what a node-space system gives channel 0
    ASSERT_TRUE(track.Load(record));
    float c0 = 0, c1 = -1, c2 = 0;
    track.Evaluate(0.5f, &c0, &c1, &c2);
    EXPECT_FLOAT_EQ(c0, 1.0f);
    EXPECT_FLOAT_EQ(c1, 0.0f);
    EXPECT_FLOAT_EQ(c2, 0.75f);
}

// Interpolation divides by the gap between two key times, which may be zero, negative or not a
// number when the times come from data. Keys 0 and 1 give way to the start value, so the awkward
// times sit mostly in the later keys.
TEST(ParticleTracks, KeyTimesThatDoNotRiseNeverDivideByZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CVector2KeyTrack track;
    const vertix::core::vector2df start(1.0f, 1.0f);
    // Equal times: the later key wins once t reaches it.
    track.SetKeys({{0.0f, {0, 0}}, {0.0f, {0, 0}}, {0.5f, {9, 9}}, {0.5f, {4, 4}}});
    vertix::core::vector2df out;
    track.Evaluate(&out, start, 0.5f);
    EXPECT_EQ(out, vertix::core::vector2df(4.0f, 4.0f));
    track.Evaluate(&out, start, 0.25f);
    EXPECT_FLOAT_EQ(out.x, 5.0f);  // start (1) halfway to 9
    // A time that is not a number after the found key: the earlier key holds.
    track.SetKeys({{0.0f, {0, 0}}, {0.2f, {0, 0}}, {0.4f, {3, 3}}, {nan, {8, 8}}});
    track.Evaluate(&out, start, 0.6f);
    EXPECT_EQ(out, vertix::core::vector2df(3.0f, 3.0f));
    // Falling times: every result stays finite.
    track.SetKeys({{0.0f, {0, 0}}, {0.8f, {0, 0}}, {0.3f, {6, 6}}, {0.1f, {2, 2}}});
    for (float t : {0.0f, 0.05f, 0.2f, 0.5f, 0.9f, 2.0f}) {
        track.Evaluate(&out, start, t);
        EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y)) << t;
    }
    CScalar3KeyTrack scalar;
    // The same rule without a start value: the key at 0.5 is reached, the next time is not a
    // number, and so 2.0 holds.
    scalar.SetChannel(0, {{0.5f, 2.0f}, {nan, 7.0f}});
    float c0 = 0;
    scalar.Evaluate(0.7f, &c0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(c0, 2.0f);
}

}  // namespace
