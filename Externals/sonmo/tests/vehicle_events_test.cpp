// Vehicle-sound events over packages of our writer: the clutch's click rule
// and its draw without recent repeats, the turbo dump's trigger and sample
// choice, the spare voice of a retrigger, and the start-up sound's start.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "VehicleSounds/vs_events.h"
#include "sonmo_memory.h"
#include "sound_test_support.h"
#include "sound_writer/zwvs_writer.h"

namespace {

using namespace vehicle_sounds;

bool Settles(const std::function<bool()>& done, double seconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

constexpr int32_t kFrames = 2000;

class VehicleEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // Three mono segments of 2,000 frames at 1000, 2000 and 3000.
        sound_writer::ZwvsPackage package;
        for (int32_t s = 0; s < 3; ++s) {
            for (int32_t i = 0; i < kFrames; ++i) {
                const int16_t value = static_cast<int16_t>(1000 * (s + 1));
                package.segmentData.push_back(static_cast<uint8_t>(value));
                package.segmentData.push_back(static_cast<uint8_t>(value >> 8));
            }
        }
        stream_ = SONMO_NEW(VSStream,
                            box_.Write("events.zwvs", sound_writer::WriteZwvs(package)).c_str(), 0);
        ASSERT_TRUE(stream_->IsOpen());
        pass_.state = 1;
        pass_.frames = 256;
        pass_.out = out_.data();
    }
    void TearDown() override {
        events_.clear();  // their destructors hand the voices over
        VSDecodingManager::GetInstance()->DeleteWhenUnreferenced(stream_);
        int32_t fresh = 0, decoding = 0, idle = 0, deferred = 0;
        EXPECT_TRUE(Settles([&] {
            VSDecodingManager::GetInstance()->Counts(&fresh, &decoding, &idle, &deferred);
            return fresh == 0 && decoding == 0 && idle == 0 && deferred == 0;
        }));
    }
    VSEventSoundDescription Sound(int32_t segment) const {
        VSEventSoundDescription d;
        d.stream = stream_;
        d.segment.codec = 0;
        d.segment.rate = 44100;
        d.segment.offset = segment * kFrames * 2;
        d.segment.size = kFrames * 2;
        d.segment.frames = kFrames;
        return d;
    }
    template <typename T>
    T* Keep(std::unique_ptr<T> event) {
        T* raw = event.get();
        events_.push_back(std::move(event));
        return raw;
    }

    sonmo_test::SoundSandbox box_;
    VSStream* stream_ = nullptr;
    std::vector<std::unique_ptr<VSEvent>> events_;
    std::vector<int32_t> out_ = std::vector<int32_t>(256);
    VSEventPass pass_;
};

TEST_F(VehicleEvents, ClutchClicksOnGearChangesButNotIntoNeutral) {
    auto* clutch = Keep(std::make_unique<VSClutchEvent>(1.0f, 1, 0, 3, 2, 7u));
    for (int32_t s = 0; s < 3; ++s) {
        clutch->AddSound(Sound(s));
    }
    EXPECT_EQ(clutch->VoiceCount(), 4);  // N and the spare
    clutch->AddSound(Sound(0));
    EXPECT_EQ(clutch->VoiceCount(), 4);
    const struct {
        int32_t gear;
        int32_t direction;
    } rows[] = {
        {2, 0},                    // from neutral only the first gear clicks
        {0, 0},                    // into neutral never
        {1, 1},                    // neutral to first
        {0, 0},                    // first to neutral
        {-1, 0},                   // neutral to reverse
        {1, 1},                    // reverse to first: neither is neutral
        {3, 1},  {2, -1}, {2, 0},  // no change
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.gear);
        int32_t direction = 9;
        ASSERT_TRUE(clutch->Update(pass_, row.gear, &direction));
        EXPECT_EQ(direction, row.direction);
    }
    // Stopped, a gear change moves the gear without a click.
    pass_.state = 0;
    int32_t direction = 9;
    clutch->Update(pass_, 4, &direction);
    EXPECT_EQ(direction, 0);
}

TEST_F(VehicleEvents, ClutchNeverRepeatsItsRecentSamples) {
    // A history of 5 with 3 samples is held to 2.
    auto* clutch = Keep(std::make_unique<VSClutchEvent>(1.0f, 1, 0, 3, 5, 12345u));
    for (int32_t s = 0; s < 3; ++s) {
        clutch->AddSound(Sound(s));
    }
    int32_t direction = 0;
    std::vector<int32_t> picks;
    for (int32_t gear = 1; gear <= 7; ++gear) {
        ASSERT_TRUE(clutch->Update(pass_, gear, &direction));
        if (gear >= 2) {
            picks.push_back(clutch->CurrentSample());
        }
    }
    ASSERT_EQ(picks.size(), 6u);
    for (size_t i = 0; i < picks.size(); ++i) {
        ASSERT_GE(picks[i], 0);
        if (i >= 1) {
            EXPECT_NE(picks[i], picks[i - 1]);
        }
        if (i >= 2) {
            EXPECT_NE(picks[i], picks[i - 2]);
        }
        if (i >= 3) {
            EXPECT_EQ(picks[i], picks[i - 3]);  // the only one left in the pool
        }
    }
}

TEST_F(VehicleEvents, ARetriggeredSampleRestartsOnTheSpareVoice) {
    auto* clutch = Keep(std::make_unique<VSClutchEvent>(1.0f, 1, 0, 1, 0, 1u));
    clutch->AddSound(Sound(1));
    ASSERT_EQ(clutch->VoiceCount(), 2);
    int32_t direction = 0;
    ASSERT_TRUE(clutch->Update(pass_, 1, &direction));
    EXPECT_FALSE(clutch->Voice(0)->IsFinished());
    // Its data arrives; the voice sounds at the segment's level.
    ASSERT_TRUE(Settles([&] {
        std::fill(out_.begin(), out_.end(), 0);
        clutch->Update(pass_, 1, &direction);
        return out_[200] == 2000;
    }));
    ASSERT_TRUE(clutch->Update(pass_, 2, &direction));
    EXPECT_EQ(direction, 1);
    EXPECT_EQ(clutch->CurrentSample(), 0);
    // The spare took the click; the old voice was re-pointed and became the spare.
    EXPECT_FALSE(clutch->Voice(1)->IsFinished());
    EXPECT_TRUE(clutch->Voice(0)->IsFinished());
}

TEST_F(VehicleEvents, TurboDumpFiresOnAThrottleReleaseOnly) {
    auto* turbo = Keep(std::make_unique<VSTurboDumpEvent>(
        1.0f, 3, 7, 0.2f, 0.3f, std::vector<float>{0.0f, 0.3f, 0.6f, 1.0f, 99.0f}));
    for (int32_t s = 0; s < 3; ++s) {
        turbo->AddSound(Sound(s));
    }
    VSEnvelope byRpm;
    byRpm.input = 0;
    byRpm.target = 0;
    byRpm.points = {{0, 0, 0.0f}, {0, 6000, 1.0f}};
    turbo->AddEnvelope(byRpm);
    const struct {
        float intensity;
        int32_t sample;
    } choices[] = {{0.1f, 0}, {0.3f, 0}, {0.5f, 1}, {0.6f, 1}, {0.9f, 2}, {5.0f, 2}};
    for (const auto& row : choices) {
        EXPECT_EQ(turbo->SampleFor(row.intensity), row.sample) << row.intensity;
    }
    // Loud, then the RPM drops with the load at 0.5 or more: no dump.
    ASSERT_TRUE(turbo->Update(pass_, 6000, 0.9f));
    ASSERT_TRUE(turbo->Update(pass_, 1000, 0.5f));
    EXPECT_EQ(turbo->CurrentSample(), -1);
    // Loud again, released: intensity (1 - 0.2) / 0.8 = 1 picks the last sample.
    ASSERT_TRUE(turbo->Update(pass_, 6000, 0.9f));
    ASSERT_TRUE(turbo->Update(pass_, 1000, 0.1f));
    EXPECT_EQ(turbo->CurrentSample(), 2);
    // A turbo dump without its samples never fires.
    auto* empty =
        Keep(std::make_unique<VSTurboDumpEvent>(1.0f, 0, 7, 0.2f, 0.3f, std::vector<float>{}));
    empty->AddSound(Sound(0));
    EXPECT_EQ(empty->VoiceCount(), 0);
    EXPECT_FALSE(empty->Update(pass_, 1000, 0.1f));
}

TEST_F(VehicleEvents, StartUpPlaysOnlyWhenTheInstanceStarts) {
    auto* start = Keep(std::make_unique<VSStartEvent>(1.0f, 0.5f));
    start->AddSound(Sound(2));
    start->AddSound(Sound(1));
    ASSERT_EQ(start->VoiceCount(), 1);
    EXPECT_EQ(start->Voice(0)->Mode(), 2);  // decoded whole at load
    VSStartupBlock block;
    // Started without the flag: no start-up sound.
    ASSERT_TRUE(start->Update(pass_, false, &block));
    EXPECT_TRUE(block.done);
    // Playing already (the last context state 1): none with the flag either.
    ASSERT_TRUE(start->Update(pass_, true, &block));
    EXPECT_TRUE(block.done);
    EXPECT_TRUE(start->Voice(0)->IsFinished());
    // Stopped, then started with it: the block counts the sound's length.
    pass_.state = 0;
    start->Update(pass_, true, &block);
    pass_.state = 1;
    ASSERT_TRUE(start->Update(pass_, true, &block));
    EXPECT_FALSE(block.done);
    EXPECT_EQ(block.crossfadeFrames, 44);
    EXPECT_EQ(block.remainingFrames, static_cast<int32_t>(44100 * (0.5f - 0.001)));
    EXPECT_FALSE(start->Voice(0)->IsFinished());
    EXPECT_EQ(start->State(), 1);
}

}  // namespace
