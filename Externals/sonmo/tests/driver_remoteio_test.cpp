#include "sonmo/driver_remoteio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_unit.h"
#include "platform/settings.h"
#include "sonmo/output_format.h"
#include "temp_sandbox.h"

namespace {

using sonmo::DriverIPhoneRemoteIO;
using sonmo::MiniBusManager;

// Mix frame n carries (n % 2048) × 8 on the left and its negation on the right.
struct CounterGenerator : sonmo::DataGeneratorInterface {
    int64_t frames = 0;
    static int16_t Value(int64_t n) { return static_cast<int16_t>((n % 2048) * 8); }
    void Generate(int32_t* buffer, int32_t count, int32_t) override {
        for (int32_t i = 0; i < count; ++i) {
            buffer[2 * i] += Value(frames + i);
            buffer[2 * i + 1] -= Value(frames + i);
        }
        frames += count;
    }
};

class RemoteIOFixture : public testing::Test {
protected:
    void SetUp() override {
        platform::ResetAudioPlatform();
        platform::SetAudioManualPull(true);
        platform::ClearSetting("audio.otherAudioPlaying");
        MiniBusManager::DestroyInstance();
    }
    void TearDown() override {
        if (driver_ != nullptr) {
            if (MiniBusManager* manager = MiniBusManager::GetInstance()) {
                manager->DetachDataGenerator(&counter_);
            }
            sonmo::SonmoDelete(driver_);
        }
        MiniBusManager::DestroyInstance();
        platform::ResetAudioPlatform();
        platform::SetAudioManualPull(false);
    }
    void Start() {
        driver_ = static_cast<DriverIPhoneRemoteIO*>(sonmo::CreateDriver());
        ASSERT_NE(driver_, nullptr);
        MiniBusManager::GetInstance()->AttachDataGeneratorToBus(sonmo::kBusMaster, &counter_);
    }
    std::vector<int16_t> Pull(uint32_t frames, uint32_t buffers = 1) {
        return platform::PullAudioUnit(frames, buffers);
    }

    DriverIPhoneRemoteIO* driver_ = nullptr;
    CounterGenerator counter_;
};

TEST_F(RemoteIOFixture, ConvertsTheMixRateWithoutSeamsAcrossRefills) {
    Start();
    ASSERT_TRUE(driver_->IsActive());
    EXPECT_EQ(sonmo::OutputSampleRate(), 32000);
    // 1024 / 44100 s of hardware buffer is 0.032 s of mix; 1411 frames, in 16s.
    EXPECT_EQ(driver_->InternalBufferFrames(), 1424);
    EXPECT_EQ(sonmo::IoBufferDurationQ14(), 524);
    std::vector<int16_t> out;
    // Pulls of odd sizes, split over several buffers of the list.
    for (uint32_t pulled = 0; pulled < 44100;) {
        const uint32_t frames = std::min<uint32_t>(44100 - pulled, 997);
        const std::vector<int16_t> part = Pull(frames, 1 + pulled % 3);
        out.insert(out.end(), part.begin(), part.end());
        pulled += frames;
    }
    constexpr int64_t kStep = 11888;
    for (int64_t t = 0; t < 44100; ++t) {
        const int64_t position = t * kStep;
        const int64_t i = position >> 14;
        const int32_t f = static_cast<int32_t>(position & 16383);
        // Before the first mix frame the interpolation starts from silence.
        const int32_t previous = i == 0 ? 0 : CounterGenerator::Value(i - 1);
        const int32_t current = i == 0 ? 0 : CounterGenerator::Value(i);
        const int32_t left = previous + ((f * (current - previous)) >> 14);
        const int32_t right = -previous + ((f * (previous - current)) >> 14);
        ASSERT_EQ(out[2 * t], left) << t;
        ASSERT_EQ(out[2 * t + 1], right) << t;
    }
    // 31998 mix frames consumed: the last output frame reads mix frame 31997.
    EXPECT_EQ((44099 * kStep) >> 14, 31997);
    EXPECT_GE(counter_.frames, 31998);
}

TEST_F(RemoteIOFixture, ARenderDuringAStopOutputsZerosAtOnce) {
    Start();
    Pull(64);
    struct Context {
        std::vector<int16_t> out;
        std::chrono::steady_clock::duration took;
    } context;
    driver_->HoldWhileStoppingForTesting(
        [](void* data) {
            auto* c = static_cast<Context*>(data);
            const auto start = std::chrono::steady_clock::now();
            c->out = platform::PullAudioUnit(256, 2);
            c->took = std::chrono::steady_clock::now() - start;
        },
        &context);
    ASSERT_EQ(context.out.size(), 512u);
    // Both buffers of the list are zeroed; the callback returned without waiting.
    EXPECT_EQ(context.out, std::vector<int16_t>(512, 0));
    EXPECT_LT(context.took, std::chrono::milliseconds(50));
}

TEST_F(RemoteIOFixture, FadesInOverOneBufferAndOutAfterSuspend) {
    // A constant mix, so that every faded frame is known exactly.
    struct Constant : sonmo::DataGeneratorInterface {
        void Generate(int32_t* buffer, int32_t frames, int32_t) override {
            for (int32_t i = 0; i < 2 * frames; ++i) {
                buffer[i] += 16000;
            }
        }
    } constant;
    Start();
    MiniBusManager::GetInstance()->DetachDataGenerator(&counter_);
    MiniBusManager::GetInstance()->AttachDataGeneratorToBus(sonmo::kBusMaster, &constant);
    Pull(4000);
    driver_->Suspend();
    // Frame k of the buffer after the request: 16384 - k × (16384 / 512).
    const std::vector<int16_t> fading = Pull(512);
    for (int k = 0; k < 512; ++k) {
        ASSERT_EQ(fading[2 * k], ((16384 - 32 * k) * 16000) >> 14) << k;
    }
    EXPECT_TRUE(driver_->FadedOut());
    EXPECT_EQ(Pull(64), std::vector<int16_t>(128, 0));
    driver_->Resume();
    // The render after the request still outputs silence and clears the state.
    EXPECT_EQ(Pull(64), std::vector<int16_t>(128, 0));
    // Then frame k is scaled by k × (16384 / 512); the first frames
    // interpolate from the silence the fade-out left.
    const std::vector<int16_t> in = Pull(512);
    for (int k = 2; k < 512; ++k) {
        ASSERT_EQ(in[2 * k], (32 * k * 16000) >> 14) << k;
        ASSERT_EQ(in[2 * k + 1], (32 * k * 16000) >> 14) << k;
    }
    EXPECT_EQ(Pull(4)[0], 16000);
    MiniBusManager::GetInstance()->DetachDataGenerator(&constant);
}

TEST_F(RemoteIOFixture, InterruptionsStopTheUnitAndItRestartsAfterTheWait) {
    Start();
    Pull(1000);
    platform::BeginAudioInterruption();
    EXPECT_TRUE(driver_->Interrupted());
    EXPECT_FALSE(platform::AudioUnitRunning());
    // During the interruption the mix does not advance.
    const int64_t frozen = counter_.frames;
    driver_->Update(0.033f);
    EXPECT_EQ(driver_->LastFakeFillFrames(), 0);
    EXPECT_EQ(counter_.frames, frozen);
    platform::EndAudioInterruption();
    driver_->Update(0.0f);
    EXPECT_EQ(driver_->LastFakeFillFrames(), 0);
    int updates = 0;
    while (!platform::AudioUnitRunning() && updates < 100) {
        driver_->Update(0.033f);
        if (updates == 0) {
            EXPECT_EQ(driver_->LastFakeFillFrames(), 1056);
        }
        ++updates;
    }
    // About 1.5 s of fake fills, which kept the mix going.
    EXPECT_NEAR(updates * 0.033, 1.5, 0.1);
    // Each fake fill renders 1056 frames through the rate conversion: 766 of the mix.
    EXPECT_GT(counter_.frames, frozen + 30000);
    EXPECT_FALSE(driver_->Interrupted());
    const std::vector<int16_t> resumed = Pull(512);
    EXPECT_EQ(resumed[0], 0);
}

TEST_F(RemoteIOFixture, OpeningIsRetriedEverySecondUntilMoreThanFiveFailed) {
    platform::InjectAudioFailure(platform::AudioCall::kStart, -1);
    Start();
    EXPECT_FALSE(driver_->IsActive());
    EXPECT_TRUE(driver_->NeedsOpen());
    EXPECT_EQ(driver_->CreateDriverSource(), nullptr);
    // While other audio plays, the driver waits without counting attempts.
    platform::SetSetting("audio.otherAudioPlaying", "1");
    for (int i = 0; i < 40; ++i) {
        driver_->Update(0.1f);
    }
    EXPECT_EQ(driver_->RestartAttempts(), 0);
    const uint32_t setsBefore = platform::AudioSessionCategorySets();
    platform::SetSetting("audio.otherAudioPlaying", "0");
    for (int i = 0; i < 100; ++i) {
        driver_->Update(0.1f);
    }
    EXPECT_EQ(driver_->RestartAttempts(), 6);
    // Each of the six openings sets the category, and the third failed
    // attempt sets it once more.
    EXPECT_EQ(platform::AudioSessionCategorySets(), setsBefore + 6 + 1);
    EXPECT_TRUE(driver_->NeedsOpen());
    // A second driver opens once the failures are gone.
    platform::ClearAudioFailures();
    sonmo::SonmoDelete(driver_);
    driver_ = nullptr;
    Start();
    EXPECT_TRUE(driver_->IsActive());
    EXPECT_EQ(platform::AudioSessionCategory(), platform::kAudioSessionCategory_AmbientSound);
}

TEST_F(RemoteIOFixture, TheRenderThreadPullsAndTheCaptureIsAWaveFile) {
    platform::SetAudioManualPull(false);
    platform::testing::TempSandbox box("sonmo-capture");
    const std::string path = box.Root() + "/capture.wav";
    platform::StartAudioCapture(path);
    Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sonmo::SonmoDelete(driver_);
    driver_ = nullptr;
    ASSERT_TRUE(platform::StopAudioCapture());
    // Python's wave module reads it: stereo, 16 bits, 44100 Hz, the counter's
    // ramp (interpolated) on the left.
    const std::string check =
        "python3 -c \"import wave,sys,struct; w=wave.open(sys.argv[1]); "
        "assert (w.getnchannels(),w.getsampwidth(),w.getframerate())==(2,2,44100); "
        "n=w.getnframes(); assert n>=1024*4, n; d=struct.unpack('<%dh'%(2*n), w.readframes(n)); "
        "assert max(d[0::2])>1000 and min(d[1::2])<-1000\" " +
        path;
    EXPECT_EQ(std::system(check.c_str()), 0);
}

}  // namespace
