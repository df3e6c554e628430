// Vehicle-sound layers and voices: envelopes, the RPM window's edges and
// pitch, ring sizing with the instance's options, and voices mixed buffer by
// buffer from packages of our writer.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VehicleSounds/vs_layer.h"
#include "sonmo_memory.h"
#include "sound_test_support.h"
#include "sound_writer/zwvs_writer.h"

namespace {

using namespace vehicle_sounds;
using sonmo_test::SoundSandbox;

bool Eventually(const std::function<bool()>& done, double seconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// One mono segment of `frames` frames at `value`, after a one-chunk header.
std::vector<uint8_t> ConstantPackage(int32_t frames, int16_t value) {
    sound_writer::ZwvsPackage package;
    sound_writer::AppendZwvsChunk(&package.chunks, "Segm", {1, 0, 0, 0});
    for (int32_t i = 0; i < frames; ++i) {
        package.segmentData.push_back(static_cast<uint8_t>(value));
        package.segmentData.push_back(static_cast<uint8_t>(value >> 8));
    }
    return sound_writer::WriteZwvs(package);
}

VSSegment ConstantSegment(int32_t frames) {
    VSSegment segment;
    segment.codec = 0;
    segment.rate = 44100;
    segment.size = 2 * frames;
    segment.frames = frames;
    return segment;
}

TEST(VehicleSoundEnvelope, CurvesBetweenPointsAndBeyondThem) {
    VSEnvelope envelope;
    envelope.points = {{0, 1000, 0.0f}, {1, 2000, 1.0f}, {2, 3000, 0.5f}, {0, 4000, 0.25f}};
    EXPECT_FLOAT_EQ(envelope.Value(500), 0.0f);
    EXPECT_FLOAT_EQ(envelope.Value(1000), 0.0f);
    EXPECT_FLOAT_EQ(envelope.Value(1500), 0.5f);
    EXPECT_FLOAT_EQ(envelope.Value(1750), 0.75f);
    // From 2000 the cosine curve of point 2000 runs to 3000: half-way is the mean.
    EXPECT_NEAR(envelope.Value(2500), 0.75f, 1e-6f);
    // Point 3000's curve 2 is passed over: the search goes on to the last point.
    EXPECT_FLOAT_EQ(envelope.Value(3500), 0.25f);
    EXPECT_FLOAT_EQ(envelope.Value(4000), 0.25f);
    EXPECT_FLOAT_EQ(envelope.Value(9000), 0.25f);
    VSEnvelope single;
    single.points = {{0, 10, 0.3f}};
    EXPECT_FLOAT_EQ(single.Value(-5), 0.3f);
    EXPECT_FLOAT_EQ(single.Value(50), 0.3f);
    bool lower = false;
    // Point 2000 (1.0) lies between but is not lower than the value at 2600.
    EXPECT_FLOAT_EQ(envelope.PassedMinimum(1500, 2600, &lower), envelope.Value(2600));
    EXPECT_FALSE(lower);
    EXPECT_FLOAT_EQ(envelope.PassedMinimum(2500, 4500, &lower), 0.25f);
    VSEnvelope dip;
    dip.points = {{0, 0, 1.0f}, {0, 50, 0.1f}, {0, 100, 1.0f}};
    EXPECT_FLOAT_EQ(dip.PassedMinimum(10, 90, &lower), 0.1f);
    EXPECT_TRUE(lower);
}

TEST(VehicleSoundLayer, WindowEdgesAndPitchFollowTheRpm) {
    VSLayerSoundDescription d;
    d.segment = ConstantSegment(100);
    d.lowRpm = 1000;
    d.fadeInEndRpm = 1500;
    d.fadeOutStartRpm = 4000;
    d.highRpm = 5000;
    d.baseRpm = 3000;
    VSLayerSound linear(d, 1.0f, {});
    d.fadeInCurve = 1;
    d.fadeOutCurve = 1;
    VSLayerSound sine(d, 1.0f, {});
    const struct {
        int32_t rpm;
        float linear;
        float sine;
    } rows[] = {
        {999, 0.0f, 0.0f},  {1000, 0.0f, 0.0f}, {1250, 0.5f, 0.70710677f},
        {1500, 1.0f, 1.0f}, {4000, 1.0f, 1.0f}, {4500, 0.5f, 0.70710677f},
        {5000, 0.0f, 0.0f}, {5001, 0.0f, 0.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rpm);
        EXPECT_NEAR(linear.WindowVolume(row.rpm, 1.0f), row.linear, 1e-6f);
        EXPECT_NEAR(sine.WindowVolume(row.rpm, 1.0f), row.sine, 1e-6f);
    }
    // Equal edges take the full value without dividing.
    d.fadeInEndRpm = d.lowRpm;
    VSLayerSound sharp(d, 1.0f, {});
    EXPECT_FLOAT_EQ(sharp.WindowVolume(1000, 0.5f), 0.5f);
}

TEST(VehicleSoundLayer, RingSizesTakeTheInstancesOptions) {
    const struct {
        int32_t optionCount, optionBytes, count, size;
    } rows[] = {
        {5, 1000, 4, 1250},
        {2, 4000, 2, 4000},
        {2, 1000, 3, 1000},  // smaller than the computed ring: unchanged
        {0, 0, 3, 1000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.optionCount);
        int32_t count = 3;
        int32_t size = 1000;
        VSSound::ApplyRingOptions(row.optionCount, row.optionBytes, 1, &count, &size);
        EXPECT_EQ(count, row.count);
        EXPECT_EQ(size, row.size);
    }
    // The computed ring: frames of a hardware buffer plus one, 2.4 times
    // for an event voice, times the pitch room of a layer voice.
    VSEventSound event(false, VSOutput{380, 44100});
    int32_t count = 0;
    int32_t bytes = 0;
    event.Init(nullptr, ConstantSegment(10), false, false, 0, 0);
    event.RingSize(&count, &bytes);
    const int32_t frames = (380 + 1) * 44100 / 16384 + 1;
    EXPECT_EQ(count, 3);
    EXPECT_EQ(bytes, (6 + 1 + static_cast<int32_t>(frames * 2 * 2.4) + 1) / 2 * 2);
    // A ring past any sane size leaves the voice silent, and says so naming
    // the package.
    SoundSandbox box;
    const std::string path = box.Write("ring.zwvs", ConstantPackage(10, 1));
    VSStream stream(path.c_str(), 0);
    VSEventSound huge(false, VSOutput{380, 44100});
    const std::string said = sonmo_test::CapturedStderr([&] {
        EXPECT_FALSE(huge.Init(&stream, ConstantSegment(10), false, false, 1000, 1 << 20));
    });
    EXPECT_EQ(said, "vehicle sound: " + path + ": a ring of 1000 x 1048576 bytes is refused\n");
}

class VehicleVoices : public ::testing::Test {
protected:
    // As an instance goes: its voices, then its package once unreferenced.
    void TearDown() override {
        for (VSSound* voice : voices_) {
            VSDecodingManager::GetInstance()->DeleteLater(voice);
        }
        for (VSStream* stream : streams_) {
            VSDecodingManager::GetInstance()->DeleteWhenUnreferenced(stream);
        }
        int32_t fresh = 0, decoding = 0, idle = 0, deferred = 0;
        EXPECT_TRUE(Eventually([&] {
            VSDecodingManager::GetInstance()->Counts(&fresh, &decoding, &idle, &deferred);
            return fresh == 0 && decoding == 0 && idle == 0 && deferred == 0;
        }));
    }
    VSStream* Package(const char* name, const std::vector<uint8_t>& bytes) {
        streams_.push_back(SONMO_NEW(VSStream, box_.Write(name, bytes).c_str(), 0));
        return streams_.back();
    }
    template <typename T>
    T* Keep(T* voice) {
        voices_.push_back(voice);
        VSDecodingManager::GetInstance()->StartDecodingThread(voice);
        return voice;
    }
    SoundSandbox box_;
    std::vector<VSSound*> voices_;
    std::vector<VSStream*> streams_;
};

TEST_F(VehicleVoices, LeavingTheWindowFadesOutWithinThreeMilliseconds) {
    VSStream& stream = *Package("tone.zwvs", ConstantPackage(4410, 8000));
    VSLayerSoundDescription d;
    d.segment = ConstantSegment(4410);
    d.lowRpm = 1000;
    d.fadeInEndRpm = 1000;
    d.highRpm = 5000;
    d.fadeOutStartRpm = 5000;
    d.baseRpm = 2000;
    auto* voice = Keep(SONMO_NEW(VSLayerSound, d, 1.0f, VSOutput{}));
    ASSERT_TRUE(voice->Init(&stream, d.segment, true, true, 0, 0));
    EXPECT_EQ(voice->Mode(), 2);  // small enough to be decoded whole
    VSLayerContext context;
    context.state = 1;
    context.rpm = 2000;
    context.frames = 512;
    std::vector<int32_t> out(512);
    context.out = out.data();
    for (int pass = 0; pass < 3; ++pass) {
        std::fill(out.begin(), out.end(), 0);
        ASSERT_TRUE(voice->Mix(context));
    }
    EXPECT_EQ(voice->Pitch(), 16384);
    EXPECT_EQ(out[300], 8000);  // full volume, unit pitch
    context.rpm = 4000;         // an octave up
    std::fill(out.begin(), out.end(), 0);
    voice->Mix(context);
    EXPECT_EQ(voice->Pitch(), 32768);
    context.rpm = 6000;  // outside the window
    std::fill(out.begin(), out.end(), 0);
    voice->Mix(context);
    const int32_t ramp = static_cast<int32_t>(44100 * 0.003);
    EXPECT_GT(out[0], 0);
    EXPECT_LT(out[ramp / 2], out[0]);
    EXPECT_EQ(out[ramp + 1], 0);
    EXPECT_EQ(out[511], 0);
    EXPECT_EQ(voice->CurrentVolume(), 0);
    // A second pass outside stays silent; the wrong pass count mixes nothing.
    std::fill(out.begin(), out.end(), 0);
    voice->Mix(context);
    EXPECT_EQ(out[0], 0);
    context.pass = 2;
    EXPECT_FALSE(voice->Mix(context));
}

TEST_F(VehicleVoices, AOneShotEventEndsWithItsFadeAndFinishes) {
    constexpr int32_t kFrames = 3000;
    VSStream& stream = *Package("shot.zwvs", ConstantPackage(kFrames, 10000));
    auto* voice = Keep(SONMO_NEW(VSEventSound, false, VSOutput{}));
    ASSERT_TRUE(voice->Init(&stream, ConstantSegment(kFrames), false, false, 0, 0));
    EXPECT_EQ(voice->Mode(), 0);  // an event voice streams its ring
    VSEventContext context;
    context.state = 1;
    context.frames = 512;
    std::vector<int32_t> out(512);
    context.out = out.data();
    std::vector<int32_t> played;
    for (int pass = 0; pass < 12 && (played.empty() || !voice->IsFinished()); ++pass) {
        // Waits for the decoding thread to be ahead, as the mixer's timing would.
        Eventually(
            [&] {
                sonmo::MutexHold hold(voice->RingLock());
                for (int32_t i = 0; i < voice->RingCount(); ++i) {
                    if (voice->Ring(i).needsFill && voice->EndIndex() < 0) {
                        return false;
                    }
                }
                return true;
            },
            0.5);
        std::fill(out.begin(), out.end(), 0);
        voice->Mix(context);
        played.insert(played.end(), out.begin(), out.end());
    }
    EXPECT_TRUE(voice->IsFinished());
    ASSERT_GT(played.size(), static_cast<size_t>(kFrames + 1));
    // Full volume up to the end's fade, then down to silence at the last frame.
    EXPECT_EQ(played[100], 10000);
    const int32_t ramp = static_cast<int32_t>(44100 * 0.003);
    EXPECT_EQ(played[kFrames - ramp - 10], 10000);
    EXPECT_LT(played[kFrames - ramp / 2], 10000);
    EXPECT_GT(played[kFrames - ramp / 2], 0);
    EXPECT_EQ(played[kFrames + 1], 0);
}

TEST_F(VehicleVoices, RewindOutOfRangeRestartsFromTheSegmentsStart) {
    sound_writer::ZwvsPackage package;
    for (int32_t i = 0; i < 4000; ++i) {
        package.segmentData.push_back(static_cast<uint8_t>(i * 4));
        package.segmentData.push_back(static_cast<uint8_t>((i * 4) >> 8));
    }
    VSStream& stream = *Package("ramp.zwvs", sound_writer::WriteZwvs(package));
    VSLayerSoundDescription d;
    d.segment = ConstantSegment(4000);
    d.lowRpm = d.fadeInEndRpm = 1000;
    d.highRpm = d.fadeOutStartRpm = 3000;
    d.baseRpm = 2000;
    d.rewindOutOfRange = true;
    auto* voice = Keep(SONMO_NEW(VSLayerSound, d, 1.0f, VSOutput{}));
    ASSERT_TRUE(voice->Init(&stream, d.segment, true, true, 0, 0));
    VSLayerContext context;
    context.state = 1;
    context.rpm = 2000;
    context.frames = 256;
    std::vector<int32_t> out(256);
    context.out = out.data();
    voice->Mix(context);
    std::fill(out.begin(), out.end(), 0);
    voice->Mix(context);
    EXPECT_EQ(out[10], (256 + 10) * 4);  // the second buffer goes on from frame 256
    context.rpm = 500;
    voice->Mix(context);
    EXPECT_TRUE(voice->IsFinished());
    // Back in its window it plays from the segment's start again.
    context.rpm = 2000;
    std::fill(out.begin(), out.end(), 0);
    voice->Mix(context);
    EXPECT_FALSE(voice->IsFinished());
    EXPECT_EQ(out[10], 10 * 4);
}

TEST_F(VehicleVoices, RebindingSharesTheSegmentsPooledBytes) {
    VSStream& stream = *Package("two.zwvs", ConstantPackage(8000, 500));
    VSSegment first = ConstantSegment(4000);
    first.mode = 1;
    VSSegment second = first;
    second.offset = 8000;
    VSEventSound* a = VSLayer::CreateEventSound(&stream, first, false, false, {}, 0, 0);
    VSEventSound* b = VSLayer::CreateEventSound(&stream, second, false, false, {}, 0, 0);
    voices_.push_back(a);
    voices_.push_back(b);
    VSBufferPool* pool = VSBufferPool::GetInstance();
    ASSERT_GE(a->BufferId(), 0);
    ASSERT_NE(a->BufferId(), b->BufferId());
    const int32_t before = pool->BufferCount();
    b->CopySegmentFrom(*a);
    EXPECT_EQ(b->BufferId(), a->BufferId());
    EXPECT_EQ(pool->ReferenceCount(a->BufferId()), 2);
    EXPECT_EQ(pool->BufferCount(), before - 1);
    EXPECT_TRUE(b->IsFinished());
    EXPECT_EQ(b->CurrentVolume(), 0);
}

}  // namespace
