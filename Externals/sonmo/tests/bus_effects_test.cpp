// Bus effects and routing through the engine, and the low-pass effect alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/audio_unit.h"
#include "sonmo/lowpass_filter.h"
#include "sonmo/sonmo.h"
#include "sound_test_support.h"

namespace {

// An effect that copies its input; it can refuse the mixer's rate.
class CopyEffect : public sonmo::DSPInterface {
public:
    explicit CopyEffect(bool acceptRate) : accept_(acceptRate) {}
    void Process(const int32_t* input, int32_t* output, int32_t frames) override {
        // Frames are interleaved stereo, so `frames` stand for twice as many samples.
        std::copy(input, input + 2 * frames, output);
    }
    // A refusing effect returns before the base class sees the format.
    bool SetFormat(int32_t channels, int32_t flag, float rate) override {
        return accept_ && DSPInterface::SetFormat(channels, flag, rate);
    }
    // Only counts, since the effects live on the test's stack; the count tells whether a bus has
    // let go of its effect.
    void Release() override { ++released; }
    int32_t released = 0;

private:
    bool accept_;
};

// Every test gets a freshly initialised engine and a reset platform. The engine comes from a
// global accessor, so without the destroy in TearDown() the effects and gains of one test would
// reach the next.
class SonmoBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetAudioPlatform();
        engine_ = sonmo::GetSonmoEngine();
        engine_->Initialize();
    }
    void TearDown() override {
        sonmo::DestroySonmoEngine();
        platform::ResetAudioPlatform();
    }
    sonmo::SonmoEngine* engine_ = nullptr;
};

// The steps build on each other: `effect` sits on AUX1 from the first success until it is removed,
// and that is why AUX2 refuses it at first and takes it later. Bus names match in any case.
TEST_F(SonmoBusTest, OnlyTheAuxiliaryBusesTakeAnEffectAndNeverTheSameOnBoth) {
    CopyEffect effect(true);
    CopyEffect refusing(false);
    EXPECT_FALSE(engine_->SetBusDSP("MASTER", &effect));
    EXPECT_FALSE(engine_->SetBusDSP("AUX3", &effect));
    EXPECT_TRUE(engine_->SetBusDSP("aux1", &effect));
    EXPECT_FALSE(engine_->SetBusDSP("AUX2", &effect));
    // A refused rate is reported, and the bus keeps its effect.
    EXPECT_FALSE(engine_->SetBusDSP("AUX1", &refusing));
    // No release yet: the failed exchange above left the old effect in place. Removing it brings
    // the one release.
    EXPECT_EQ(effect.released, 0);
    EXPECT_TRUE(engine_->RemoveBusDSP("AUX1"));
    EXPECT_EQ(effect.released, 1);
    EXPECT_TRUE(engine_->SetBusDSP("AUX2", &effect));
    EXPECT_TRUE(engine_->RemoveBusDSP("AUX2"));
    EXPECT_FALSE(engine_->AttachDataGeneratorToBus(nullptr, "AUX1"));
}

TEST_F(SonmoBusTest, RoutingChangeFadesTheBusOverItsTime) {
    engine_->SetRoutingVolume("AUX2", nullptr, 2, 0.0f, 1.0f, 0.0f);  // refused: no destination
    engine_->SetRoutingVolume("AUX2", "MASTER", 2, 0.0f, 1.0f, 0.0f);
    sonmo::MiniBusManager* buses = sonmo::MiniBusManager::GetInstance();
    // The gains change while this thread sleeps, so they are polled every 5 ms until both match
    // exactly or the time is up. The result false means a timeout.
    const auto wait = [&](int32_t dry, int32_t wet, double seconds) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (std::chrono::steady_clock::now() < end) {
            if (buses->BusGains(1) == std::make_pair(dry, wet)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    // The fade may only be timed from a known state. 1.0 is 16384 (2^14) in the bus's integer
    // gains, so dry 0 and wet 1 read as the pair (0, 16384).
    ASSERT_TRUE(wait(0, 16384, 2.0));
    const auto start = std::chrono::steady_clock::now();
    engine_->SetRoutingVolume("AUX2", "MASTER", 2, 1.0f, 0.0f, 1.0f);
    ASSERT_TRUE(wait(16384, 0, 3.0));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The fade asks for 1 second; the bounds are wide on both sides because gains are seen only at
    // the polls and move in the mixer's own steps.
    EXPECT_GT(took, 0.85);
    EXPECT_LT(took, 1.4);
}

TEST(SonmoLowPass, CoefficientsFollowTheCutoff) {
    sonmo::LowPassFilter filter(1000.0f);
    // Mono, a flag other than 0 and a rate of 0 are refused one at a time, each with the other two
    // values valid.
    EXPECT_FALSE(filter.SetFormat(1, 0, 44100.0f));
    EXPECT_FALSE(filter.SetFormat(2, 1, 44100.0f));
    EXPECT_FALSE(filter.SetFormat(2, 0, 0.0f));
    ASSERT_TRUE(filter.SetFormat(2, 0, 44100.0f));
    std::vector<int32_t> in(2 * 4096, 10000);
    std::vector<int32_t> out(in.size());
    filter.Process(in.data(), out.data(), 4096);
    // At 1000 Hz and 44100 Hz w is about 0.1425, c about 1.0101 and k about -0.8674, so A is about
    // 0.1326. As A = 1 + B, a constant input passes each stage with gain 1. Two stages from rest
    // turn the first 10000 into about 175.
    const double w = 2.0 * M_PI * 1000.0 / 44100.0;
    const double c = 2.0 - std::cos(w);
    const double k = std::sqrt(c * c - 1.0) - c;
    EXPECT_NEAR(filter.A(), 1.0 + k, 1e-6);
    EXPECT_NEAR(filter.B(), k, 1e-6);
    // Unity gain at DC, approached from below, in integers truncated down.
    EXPECT_LT(out[0], 10000);
    EXPECT_GE(out.back(), 9999);
    EXPECT_LE(out.back(), 10000);
    EXPECT_EQ(out[2 * 4095], out[2 * 4095 + 1]);
    // A cutoff fade reaches its target after its time in processed frames.
    filter.SetCutoff(4000.0f, 0.05f);
    // 0.05 s at 44100 Hz are 2205 frames, so the first pass covers the fade and the second leaves
    // room for rounding.
    for (int i = 0; i < 2; ++i) {
        filter.Process(in.data(), out.data(), 2205);
    }
    EXPECT_FLOAT_EQ(filter.CurrentCutoff(), 4000.0f);
}

TEST(SonmoLowPass, ActiveWhileAskedOrRinging) {
    sonmo::LowPassFilter filter(1000.0f);
    filter.SetFormat(2, 0, 32000.0f);
    EXPECT_FALSE(filter.IsActive(0));
    EXPECT_TRUE(filter.IsActive(1));
    std::vector<int32_t> impulse(2 * 16, 0);
    // One loud sample on the left channel only; 16 frames later its tail is still in the filter,
    // so it stays active although the input has been silent since.
    impulse[0] = 1 << 20;
    std::vector<int32_t> out(impulse.size());
    filter.Process(impulse.data(), out.data(), 16);
    EXPECT_TRUE(filter.IsActive(0));
    EXPECT_TRUE(filter.IsActive(2));
}

// Silence through the filter at rest skips the loop; the samples must stay
// those of the recurrence, through a tone, its ring-out (a float tail that
// may never reach zero) and a second tone.
TEST(SonmoLowPass, SilenceAtRestGivesTheRecurrencesSamples) {
    sonmo::LowPassFilter filter(1000.0f);
    ASSERT_TRUE(filter.SetFormat(2, 0, 32000.0f));
    EXPECT_FALSE(filter.IsActive(0));
    const int32_t frames = 32000;
    std::vector<int32_t> in(2 * frames, 0);
    for (int32_t n = 0; n < frames; ++n) {
        // Sound at frames 1000 to 1499 and from 30000 on. Neither 1000 nor 1500 is a multiple of
        // the block size 128, so blocks that are part silence and part tone occur as well.
        if ((n >= 1000 && n < 1500) || n >= 30000)
            in[2 * n] = in[2 * n + 1] = static_cast<int32_t>(std::sin(n * 0.3) * (1 << 28));
    }
    // Filled with -1 so that a frame the filter leaves unwritten cannot pass for silence.
    std::vector<int32_t> out(in.size(), -1);
    for (int32_t at = 0; at < frames; at += 128)
        filter.Process(in.data() + 2 * at, out.data() + 2 * at, 128);
    const float a = filter.A();
    const float b = filter.B();
    float state[4] = {};
    size_t mismatches = 0;
    for (int32_t n = 0; n < frames; ++n) {
        for (int32_t ch = 0; ch < 2; ++ch) {
            const float x = static_cast<float>(in[2 * n + ch]);
            // state[0..1] hold the first stage of each channel and state[2..3] the second, which
            // takes the new output of the first. The order of the float operations matters, as the
            // samples are compared exactly.
            state[ch] = a * x - b * state[ch];
            state[2 + ch] = a * state[ch] - b * state[2 + ch];
            // 2147483520 is 2^31 - 128, the largest float below 2^31; converting 2^31 itself to
            // int32_t would be undefined.
            const float clamped = std::fmax(-2147483520.0f, std::fmin(2147483520.0f, state[2 + ch]));
            mismatches += out[2 * n + ch] != static_cast<int32_t>(clamped) ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatches, 0u);
    // Frame 1600 lies 100 frames after the tone, so the comparison did cover a ring-out and not
    // just zeros.
    EXPECT_NE(out[2 * 1600], 0);
}

TEST(SonmoLowPass, DumpParsesWithPythonsJson) {
    sonmo::LowPassFilter filter(1000.0f);
    filter.SetFormat(2, 0, 44100.0f);
    // No frames are processed after this, so the fade of 1 second has not moved: the dump must
    // show the current cutoff at 1000 and the target at 250.
    filter.SetCutoff(250.0f, 1.0f);
    std::string text;
    EXPECT_EQ(filter.Serialize(nullptr), -1);
    ASSERT_EQ(filter.Serialize(&text), 0);
    sonmo_test::SoundSandbox sandbox;
    const std::string path = sandbox.Write("dump.json", text);
    const std::string check =
        "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
        "sys.exit(0 if d['type']=='lowpass_filter_order2' and d['cutoff_frequency_target']==250 "
        "and d['cutoff_frequency_current']==1000 and 'version' in d else 1)\" " +
        path;
    EXPECT_EQ(sonmo_test::Run(check), 0) << text;
}

}  // namespace
