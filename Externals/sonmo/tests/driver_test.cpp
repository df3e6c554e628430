/*
 * Checks how a driver mixes 16-bit voices into stereo, comparing exact sample values and gains
 * rather than tolerances. The fixture rebuilds the bus manager singleton and resets the global
 * mixing state around each test, so no test inherits another's voices or distance model. A test
 * creates voices through the driver, queues samples, then pulls frames on one of two paths:
 * straight from the bus manager as 32-bit sums, or through FillBuffer as 16-bit output. Gains and
 * steps are Q14 fixed point, where 16384 is 1.0, and most expected numbers follow from integer
 * division in that format.
 */
#include "sonmo/driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "sonmo/debug_json_writer.h"

namespace {

using sonmo::DriverCallbackSource;
using sonmo::MiniBusManager;
using sonmo::TrackParams;

// A driver whose output is "running" when the test says so.
class TestDriver : public sonmo::DriverCallbackInterface {
public:
    // active_ is inherited. While it is false, CreateDriverSource returns null and FillBuffer
    // leaves the caller's buffer untouched, so Voice() may only be called while it is true.
    void SetActive(bool active) { active_ = active; }
    void Shutdown() override {}
    void Suspend() override {}
    void Resume() override {}
};

class VoiceFixture : public testing::Test {
protected:
    // The old instance goes first so that GetInstance builds a new one. The rate of 32000 is what
    // the expected values assume: a 32000 Hz voice then steps by exactly 16384, and a 3 ms ramp is
    // 96 frames.
    void SetUp() override {
        MiniBusManager::DestroyInstance();
        MiniBusManager::GetInstance()->SetMixRate(32000);
        sonmo::GetMixingState() = sonmo::MixingState{};
        driver_.SetActive(true);
    }
    void TearDown() override {
        // Whatever is still in voices_ is destroyed here, so a test that destroys such a voice
        // itself must also take it out of the list. Voices go before the bus manager they are
        // attached to.
        for (DriverCallbackSource* voice : voices_) {
            driver_.DestroyDriverSource(voice);
        }
        MiniBusManager::DestroyInstance();
    }
    // A playing voice on MASTER with `frames` frames of a constant sample queued.
    DriverCallbackSource* Voice(int32_t channels, int32_t rate, int32_t frames, int16_t value,
                                int32_t buffers = 4) {
        DriverCallbackSource* voice = driver_.CreateDriverSource();
        voices_.push_back(voice);
        voice->SetFormat(TrackParams{channels, rate, 16, frames}, buffers);
        // data_ keeps each sample block alive for the whole test. When the outer vector grows it
        // moves the inner ones, whose storage stays where it is, so a pointer already queued
        // remains valid.
        data_.emplace_back(static_cast<size_t>(frames * channels), value);
        // The size is in bytes, two per sample: 100 stereo frames are 400 bytes, the figure
        // GetBytePosition reports later.
        voice->QueueBuffer(data_.back().data(), frames * channels * 2);
        voice->AttachToBus(0, "MASTER");
        voice->Play();
        return voice;
    }
    // The result is interleaved, so frame i is at out[2 * i] (left) and out[2 * i + 1] (right).
    // These are the 32-bit sums, before FillBuffer saturates them to 16 bits.
    std::vector<int32_t> Mix(int32_t frames) {
        std::vector<int32_t> out(static_cast<size_t>(frames) * 2, 0);
        MiniBusManager::GetInstance()->_InitializeBusBuffers(out.data(), frames);
        return out;
    }

    TestDriver driver_;
    std::vector<DriverCallbackSource*> voices_;
    std::vector<std::vector<int16_t>> data_;
};

TEST_F(VoiceFixture, MonoVoicesPanByPositionAndAttenuateByDistance) {
    struct Case {
        float position[3];
        int32_t distanceModel;
        int32_t left;
        int32_t right;
    };
    // At the centre each side gets 16384 × 0.7071 = 11585, the equal-power share. The linear case
    // gives 1 - (5.5 - 1) / (10 - 1) = 0.5, which halves that to 5792.
    const Case cases[] = {
        {{1, 0, 0}, 2, 0, 16384},
        {{-1, 0, 0}, 2, 16384, 0},
        {{0, 0, -1}, 2, 11585, 11585},
        // Linear, reference 1, maximum 10: 5.5 away is half the gain.
        {{0, 0, -5.5f}, 2, 5792, 5792},
        // Inverse: 1 / (1 + 4.5) is 2978 in Q14, panned to 2105.
        {{0, 0, -5.5f}, 1, 2105, 2105},
    };
    for (const Case& c : cases) {
        sonmo::GetMixingState().distanceModel = c.distanceModel;
        DriverCallbackSource* voice = Voice(1, 32000, 64, 16384);
        const float maximum = 10.0f;
        // Parameter 1 is the maximum distance and parameter 7 the position. The reference distance
        // keeps its default of 1.
        voice->Set3DParameter(1, &maximum);
        voice->Set3DParameter(7, c.position);
        const std::vector<int32_t> out = Mix(32);
        EXPECT_EQ(voice->CurrentGainLeft(), c.left) << c.position[0] << " " << c.position[2];
        EXPECT_EQ(voice->CurrentGainRight(), c.right);
        // The queued sample is 16384, which is 1.0 in Q14, so the output equals the gain itself.
        // Matching on frame 0 also shows that a new voice starts at its target gain instead of
        // ramping up to it.
        EXPECT_EQ(out[0], c.left);
        EXPECT_EQ(out[1], c.right);
        driver_.DestroyDriverSource(voice);
        // Destroyed by hand so that the next case is mixed alone; leaving the pointer in voices_
        // would have TearDown destroy it a second time.
        voices_.pop_back();
    }
}

TEST_F(VoiceFixture, ARunDryQueueFadesOutAndReportsStopped) {
    DriverCallbackSource* voice = Voice(2, 32000, 100, 16384);
    // The mix asks for 256 frames of a 100-frame queue, so the fade has to start at frame 100 - 96
    // = 4 to be over when the data ends.
    const std::vector<int32_t> out = Mix(256);
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[2 * 3], 16384);
    // The last 96 frames fade: 16384 / 96 = 170 per frame.
    EXPECT_EQ(out[2 * 4], 16384 - 170);
    // 16384 / 96 is truncated to 170, so the 96 steps take off 16320 and leave 64 on the last
    // frame; the next frame is 0.
    EXPECT_EQ(out[2 * 99], 16384 - 170 * 96);
    EXPECT_EQ(out[2 * 100], 0);
    EXPECT_EQ(voice->GetState(), DriverCallbackSource::kStopped);
    EXPECT_EQ(voice->GetBytePosition(), 400);
    // Queuing again lets it go on, ramping up from where the fade ended.
    voice->QueueBuffer(data_.back().data(), 400);
    EXPECT_EQ(voice->GetState(), DriverCallbackSource::kPlaying);
}

TEST_F(VoiceFixture, GainChangesRampOverThreeMilliseconds) {
    // The three mixes take 64 + 256 + 256 = 576 of the 2000 frames, which keeps the underrun fade
    // out of the figures.
    DriverCallbackSource* voice = Voice(2, 32000, 2000, 16384);
    Mix(64);
    voice->SetGain(0.5f);
    const std::vector<int32_t> first = Mix(256);
    // The way from 16384 to 8192 is 8192 / 96 = 85 a frame, truncated. After 96 frames 8160 is
    // gone and the gain holds at 8224 until the mix ends.
    EXPECT_EQ(first[0], 16384 - 85);
    EXPECT_EQ(first[2 * 95], 8224);
    EXPECT_EQ(first[2 * 200], 8224);
    const std::vector<int32_t> second = Mix(256);
    // The next mix ramps over the remaining 32. As 32 / 96 truncates to 0, the step is held to at
    // least 1, and 8192 is reached at frame 31.
    EXPECT_EQ(second[0], 8223);
    EXPECT_EQ(second[2 * 31], 8192);
    EXPECT_EQ(second[2 * 100 + 1], 8192);
    voice->SetGain(1.5f);
    EXPECT_EQ(voice->GetGain(), 1.0f);
    voice->SetGain(-1.0f);
    EXPECT_EQ(voice->GetGain(), 0.0f);
}

// A gain that is not a number (a sound pack's "nan") is a gain of 0: the
// voice ramps down as it does to 0, instead of playing at a wrapped
// fixed-point gain with half its samples at full scale.
TEST_F(VoiceFixture, AGainThatIsNotANumberIsSilence) {
    std::vector<std::vector<int32_t>> outs;
    for (const float gain : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        DriverCallbackSource* voice = Voice(2, 32000, 2000, 1000);
        Mix(64);
        voice->SetGain(gain);
        EXPECT_EQ(voice->GetGain(), 0.0f);
        outs.push_back(Mix(512));
        // Stopped so that it adds nothing to the second pass, which must hold the NaN voice alone
        // for the two outputs to be comparable.
        voice->Stop();
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_LE(*std::max_element(outs[1].begin(), outs[1].end()), 1000);
}

TEST_F(VoiceFixture, OtherRatesAndPitchesResampleByLinearInterpolation) {
    DriverCallbackSource* voice = driver_.CreateDriverSource();
    voices_.push_back(voice);
    voice->SetFormat(TrackParams{2, 16000, 16, 400}, 2);
    std::vector<int16_t> ramp(800);
    for (int i = 0; i < 400; ++i) {
        ramp[2 * i] = static_cast<int16_t>(i * 100);
        ramp[2 * i + 1] = static_cast<int16_t>(-i * 100);
    }
    voice->QueueBuffer(ramp.data(), 1600);
    voice->AttachToBus(0, "master");
    voice->Play();
    const std::vector<int32_t> out = Mix(64);
    // 16000 / 32000 is half a source frame per output frame, 8192 in Q14. Odd outputs fall between
    // two source frames: output 3 is at 1.5, between 100 and 200, and gives 150.
    EXPECT_EQ(voice->Step(), 8192);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(out[2 * i], i * 50) << i;
        EXPECT_EQ(out[2 * i + 1], -i * 50) << i;
    }
    const std::vector<int32_t> next = Mix(2);
    // 64 outputs used 32 source frames, so the read position must carry over from one mix to the
    // next.
    EXPECT_EQ(next[0], 32 * 100);
    // A pitch of 0 is the smallest pitch, not silence.
    voice->SetPitch(0.0f);
    EXPECT_EQ(voice->PitchTarget(), 1);
    DriverCallbackSource* direct = Voice(2, 32000, 64, 100);
    Mix(8);
    EXPECT_EQ(direct->Step(), 16384);
}

// The mix's samples, voice by voice, as they came out before the mixing
// loops were vectorised: direct and resampled, mono and stereo, gain and
// pitch glides, 3D panning (with gains past 1, where the distance model
// amplifies), an underrun, full-scale noise and blocks of every length.
TEST_F(VoiceFixture, MixedSamplesStayAsTheyWere) {
    // The expected hashes depend on the seed, the source pattern, kChunk, the block lengths and
    // the order of the calls below; changing any of these calls for new hashes even if the mixer
    // is untouched.
    struct Case {
        const char* name;
        int32_t channels;
        int32_t rate;
        float pitch;
        float glideTo;     // the pitch from block 8 on
        float gain;        // from block 5 on (1 before)
        bool positioned;   // 3D, moving every block
        float rolloff;     // inverse distance model when not 1
        int32_t refills;   // blocks that refill the queue
        uint64_t expected;
    };
    const Case cases[] = {
        {"direct stereo", 2, 32000, 1.0f, 1.0f, 0.3f, false, 1.0f, 99,
         0x16a324e8fcffa96cull},
        {"direct mono 3D", 1, 32000, 1.0f, 1.0f, 0.9f, true, 1.0f, 99,
         0x321af05f5076c89full},
        {"direct mono amplified", 1, 32000, 1.0f, 1.0f, 1.0f, true, -0.3f, 99,
         0x3d48857978f76b1cull},
        {"resampled mono 3D", 1, 22050, 1.3f, 0.7f, 0.6f, true, 1.0f, 99,
         0x05c53f0626375cd5ull},
        {"resampled mono fast", 1, 48000, 2.0f, 1.6f, 1.0f, true, 1.0f, 99,
         0x50805338f5dc0605ull},
        {"resampled stereo", 2, 44100, 1.0f, 0.5f, 0.8f, false, 1.0f, 99,
         0x4499331462cf4414ull},
        {"resampled mono amplified", 1, 11025, 1.0f, 1.0f, 1.0f, true, -0.3f, 99,
         0x13d42abe873da9d6ull},
        {"direct stereo underrun", 2, 32000, 1.0f, 1.0f, 0.5f, false, 1.0f, 6,
         0xe8b4ec5c62ae5cf9ull},
        {"resampled stereo underrun", 2, 16000, 1.0f, 1.0f, 0.5f, false, 1.0f, 6,
         0xbaa18369ccd8bddaull},
    };
    // There are 20 blocks, so 99 refills means the queue is topped up before every one, while 6
    // stops after block 5 and lets the voice run dry in a later block.
    const int32_t blocks[] = {1024, 333, 7, 1, 512, 100, 1024, 15, 2, 640,
                              1024, 3, 96, 97, 1000, 31, 1024, 8, 256, 1024};
    constexpr int32_t kChunk = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sonmo::GetMixingState().distanceModel = c.rolloff != 1.0f ? 1 : 2;
        std::vector<int16_t> source(static_cast<size_t>(kChunk) * c.channels * 200);
        uint32_t seed = 12345;
        for (size_t i = 0; i < source.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Every 97th sample is full scale, with the sign alternating because multiples of 97
            // are even and odd in turn: index 0 is -32768, index 97 is 32767. The rest is the
            // upper half of a generator that wraps in 32 bits, the same on each run.
            source[i] = i % 97 == 0 ? (i % 2 ? 32767 : -32768) : static_cast<int16_t>(seed >> 16);
        }
        DriverCallbackSource* voice = driver_.CreateDriverSource();
        voice->SetFormat(TrackParams{c.channels, c.rate, 16, kChunk}, 4);
        voice->SetPitch(c.pitch);
        voice->AttachToBus(0, "MASTER");
        voice->Play();
        const float maximum = 10.0f;
        voice->Set3DParameter(1, &maximum);
        voice->Set3DParameter(3, &c.rolloff);
        size_t next = 0;
        uint64_t hash = 1469598103934665603ull;
        for (int32_t b = 0; b < static_cast<int32_t>(std::size(blocks)); ++b) {
            while (b < c.refills && voice->CanQueueBuffer() && next + kChunk * c.channels <= source.size()) {
                voice->QueueBuffer(source.data() + next, kChunk * c.channels * 2);
                next += static_cast<size_t>(kChunk) * c.channels;
            }
            if (b == 5) {
                voice->SetGain(c.gain);
            }
            if (b == 8) {
                voice->UpdatePeriod(0.05f);
                voice->SetPitch(c.glideTo);
            }
            if (c.positioned) {
                // The voice circles the listener at radius 3, turning 0.7 radians a block, so both
                // side gains get new targets each time.
                const float position[3] = {std::cos(b * 0.7f) * 3, 0.5f, std::sin(b * 0.7f) * 3};
                voice->Set3DParameter(7, position);
            }
            for (const int32_t sample : Mix(blocks[b])) {
                // The cast to 32 bits keeps a negative sample from sign-extending into the upper
                // half of the hash. Xor before multiply makes the result depend on sample order
                // too.
                hash = (hash ^ static_cast<uint32_t>(sample)) * 1099511628211ull;
            }
        }
        EXPECT_EQ(hash, c.expected);
        driver_.DestroyDriverSource(voice);
    }
}

TEST_F(VoiceFixture, DroppingQueuedDataSparesWhatTheNextTwoMixesPlay) {
    DriverCallbackSource* voice = driver_.CreateDriverSource();
    voices_.push_back(voice);
    voice->SetFormat(TrackParams{2, 32000, 16, 3200}, 4);
    std::vector<int16_t> data(6400, 7);
    for (int i = 0; i < 4; ++i) {
        voice->QueueBuffer(data.data() + 1600 * i, 3200);
    }
    EXPECT_FALSE(voice->CanQueueBuffer());
    // The guard: ((32000 × 525) >> 14) + 1 = 1026 frames a mix, (1026 + 1)
    // × 4 bytes × 2 = 8216 bytes, ending 1816 bytes into the third slot.
    int32_t freed = 0;
    int32_t dropped = 0;
    // The queue holds 4 × 3200 = 12800 bytes, so only 12800 - 8216 = 4584 can go although 10000
    // are asked for: the fourth slot whole, which is the one freed, and the third cut down to
    // 1816.
    voice->DropQueuedData(10000, &freed, &dropped);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(dropped, 3200 + 3200 - 1816);
    EXPECT_TRUE(voice->CanQueueBuffer());
    // Now the guard covers the whole queue, and then nothing is protected.
    voice->DropQueuedData(100, &freed, &dropped);
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(dropped, 100);
    // What is left plays to its end: 8116 bytes, 2029 frames.
    voice->AttachToBus(0, "MASTER");
    voice->Play();
    Mix(2029);
    EXPECT_EQ(voice->GetState(), DriverCallbackSource::kStopped);
    EXPECT_EQ(voice->GetBytePosition(), 8116);
}

TEST_F(VoiceFixture, AVoiceWithAnEmptiedQueueIsNotMixed) {
    DriverCallbackSource* voice = Voice(2, 32000, 256, 1000);
    // Only one of the four slots was filled, yet after clearing all four count as taken: the voice
    // accepts no buffer, reads as stopped and adds nothing to the mix.
    voice->ClearQueue();
    EXPECT_EQ(voice->GetBufferCount(), 4);
    EXPECT_FALSE(voice->CanQueueBuffer());
    EXPECT_EQ(voice->GetState(), DriverCallbackSource::kStopped);
    EXPECT_EQ(Mix(64), std::vector<int32_t>(128, 0));
    int32_t freed = -1;
    int32_t dropped = -1;
    voice->DropQueuedData(100, &freed, &dropped);
    EXPECT_EQ(dropped, 0);
}

TEST_F(VoiceFixture, DriverSaturatesOnceAndCreatesVoicesOnlyWhileActive) {
    struct Loud : sonmo::DataGeneratorInterface {
        // Adds to the buffer instead of overwriting it, with values a 16-bit sample can't hold;
        // they survive in the 32-bit bus and are clipped only in FillBuffer.
        void Generate(int32_t* buffer, int32_t frames, int32_t) override {
            for (int32_t i = 0; i < frames; ++i) {
                buffer[2 * i] += 40000;
                buffer[2 * i + 1] -= 40000;
            }
        }
    } loud;
    MiniBusManager::GetInstance()->AttachDataGeneratorToBus(sonmo::kBusMaster, &loud);
    std::vector<int16_t> out(64, 1);
    driver_.FillBuffer(out.data(), 32);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    // loud is a local, so it must be detached before the test returns; TearDown, where the manager
    // is destroyed, runs after it is gone.
    MiniBusManager::GetInstance()->DetachDataGenerator(&loud);

    DriverCallbackSource* first = driver_.CreateDriverSource();
    driver_.SetActive(false);
    EXPECT_EQ(driver_.CreateDriverSource(), nullptr);
    std::fill(out.begin(), out.end(), 5);
    driver_.FillBuffer(out.data(), 32);
    EXPECT_EQ(out[0], 5);
    driver_.SetActive(true);
    DriverCallbackSource* second = driver_.CreateDriverSource();
    // The creation refused while inactive used up no number.
    EXPECT_EQ(second->Number(), first->Number() + 1);
    driver_.DestroyDriverSource(first);
    driver_.DestroyDriverSource(second);
    driver_.DestroyDriverSource(nullptr);
}

TEST_F(VoiceFixture, ListenerParametersReachTheMixAndTheDump) {
    const float none = 0.0f;
    driver_.SetListenerParameter(0, &none);
    const float ignored = 7.0f;
    // Index 25 is not a known parameter, and setting it must change nothing.
    driver_.SetListenerParameter(25, &ignored);
    std::vector<int16_t> out(4);
    driver_.FillBuffer(out.data(), 2);
    EXPECT_EQ(sonmo::GetMixingState().effectiveSpeedOfSound, 343.3f);
    // No doppler: a moving voice keeps its step.
    DriverCallbackSource* voice = Voice(1, 32000, 256, 100);
    const float position[3] = {0, 0, -10};
    const float velocity[3] = {0, 0, 100};
    voice->Set3DParameter(7, position);
    voice->Set3DParameter(8, velocity);
    driver_.FillBuffer(out.data(), 2);
    EXPECT_EQ(voice->Step(), 16384);
    const float doppler = 1.0f;
    driver_.SetListenerParameter(0, &doppler);
    driver_.FillBuffer(out.data(), 2);
    // The voice is at z = -10 moving at +100, towards the listener, so doppler raises its pitch
    // and with it the step.
    EXPECT_GT(voice->Step(), 16384);

    sonmo::DebugJsonWriter writer;
    driver_.Dump(&writer, 1 | 2);
    EXPECT_EQ(writer.Text(),
              "{\"active\":true,\"I3DL1\":{\"doppler_factor\":1,\"speed_of_sound\":343.3,"
              "\"distance_model\":\"Linear Distance Clamped\"}}");
}

TEST_F(VoiceFixture, RenderThreadRunsAgainstVoicesQueuesAndRoutes) {
    std::atomic<bool> stop{false};
    // No ASSERT may stand between here and the join: returning early would destroy a joinable
    // std::thread, which ends the process.
    std::thread render([&] {
        std::vector<int16_t> out(2048);
        while (!stop) {
            driver_.FillBuffer(out.data(), 256);
        }
    });
    std::vector<int16_t> data(4096, 1000);
    for (int i = 0; i < 60; ++i) {
        DriverCallbackSource* voice = driver_.CreateDriverSource();
        voice->SetFormat(TrackParams{1 + i % 2, i % 3 ? 32000 : 22050, 16, 2048}, 3);
        voice->AttachToBus(0, i % 3 == 0 ? "AUX1" : i % 3 == 1 ? "AUX2" : "MASTER");
        voice->Play();
        // Fills all three slots while the render thread may already be mixing this voice, since it
        // is attached and playing by now.
        while (voice->CanQueueBuffer()) {
            voice->QueueBuffer(data.data(), 2048);
        }
        voice->SetPitch(0.5f + (i % 7) * 0.2f);
        driver_.ApplyRoute(0, sonmo::MiniBusRouteCommand{"AUX1", "AUX2", 2, 0.5f, 0.5f, 0.05f});
        std::this_thread::yield();
        int32_t freed = 0;
        int32_t dropped = 0;
        voice->DropQueuedData(1024, &freed, &dropped);
        driver_.DestroyDriverSource(voice);
    }
    stop = true;
    render.join();
    // Read only after the join, when nothing else touches the manager. Each voice was destroyed
    // while attached, so an entry left here would mean destruction didn't detach it.
    EXPECT_TRUE(MiniBusManager::GetInstance()->ActiveAttachments().empty());
}

}  // namespace
