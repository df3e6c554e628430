// The vehicle-sound instance over packages of our writer: loading (in place
// and on the loader thread), the status codes, volume limits, RPM clamping,
// the layers sounding through the positional output, and the start-up sound
// holding the layers back until it ends.
#include "VehicleSounds/vehicle_sounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sound_test_support.h"
#include "sound_writer/zwvs_writer.h"

namespace {

using namespace vehicle_sounds;

bool DecodingDrained(double seconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int32_t fresh = 0, decoding = 0, idle = 0, deferred = 0;
    while (std::chrono::steady_clock::now() < end) {
        VSDecodingManager::GetInstance()->Counts(&fresh, &decoding, &idle, &deferred);
        if (fresh + decoding + idle + deferred == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A layer of one looping constant sample (RPM 500 to 6000, base 1000), and,
// when asked, a 50-ms start-up sound.
std::vector<uint8_t> WindPackage(bool startup) {
    sound_writer::ZwvsConfiguration c;
    c.id = 0;
    c.name = "Configuration0";
    c.minRpm = 500;
    c.maxRpm = 6000;
    c.layers = {{1, "wind", 1.0f, {}}};
    sound_writer::ZwvsLayerSound sound;
    sound.name = "band";
    sound.layerId = 1;
    sound.segmentId = 1;
    sound.baseRpm = 1000;
    sound.lowRpm = 0;
    sound.fadeInEndRpm = 0;
    sound.highRpm = 10000;
    sound.fadeOutStartRpm = 10000;
    sound.pitchFollowsRpm = 0;
    c.layerSounds = {sound};
    if (startup) {
        c.events = {{2, 7, "start", 1.0f, {}, 0.05f}};
        c.eventSounds = {{"start", 7, 2, 0}};
    }
    sound_writer::ZwvsPackage package;
    for (int32_t i = 0; i < 4410; ++i) {
        package.segmentData.push_back(static_cast<uint8_t>(4000 & 0xFF));
        package.segmentData.push_back(static_cast<uint8_t>(4000 >> 8));
    }
    package.chunks = sound_writer::ZwvsHeaderChunks(
        "0.1.0",
        {{1, 0, 44100, 0, 4000 * 2, 4000, 0, 1.0f, 1}, {2, 0, 44100, 2000, 4000, 2000, 2, 1.0f, 1}},
        {c});
    return sound_writer::WriteZwvs(package);
}

class VehicleSoundsInstance : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(DecodingDrained()); }
    // The buffers' left channel summed, as the bus would hear it.
    int64_t Pull(VehicleSounds& sounds, int32_t frames = 1024) {
        std::vector<int32_t> bus(2 * static_cast<size_t>(frames), 0);
        sounds.GetData(bus.data(), frames, 44100);
        int64_t sum = 0;
        for (int32_t i = 0; i < frames; ++i) {
            sum += bus[2 * static_cast<size_t>(i)];
        }
        return sum;
    }
    sonmo_test::SoundSandbox box_;
};

TEST_F(VehicleSoundsInstance, StatusVolumeAndRpmLimits) {
    VehicleSounds sounds;
    VehicleSoundsParams params;
    EXPECT_EQ(sounds.SetParams(&params), kVSNotPlaying);  // nothing loaded yet
    EXPECT_FALSE(sounds.Init(std::string(256, 'p').c_str(), "Configuration0"));
    EXPECT_FALSE(sounds.Init(box_.Path("wind.zwvs").c_str(), std::string(32, 'c').c_str()));
    EXPECT_FALSE(sounds.Init(box_.Path("missing.zwvs").c_str(), "Configuration0"));
    EXPECT_EQ(sounds.SetParams(&params), kVSNotPlaying);
    ASSERT_TRUE(sounds.Init(box_.Write("wind.zwvs", WindPackage(false)).c_str(), "Configuration0"));
    EXPECT_EQ(sounds.SetParams(&params), kVSNotPlaying);  // loaded, stopped
    sounds.SetVolume(1.5f);
    EXPECT_FLOAT_EQ(sounds.GetVolume(), 1.0f);
    sounds.SetVolume(-0.2f);
    EXPECT_FLOAT_EQ(sounds.GetVolume(), 0.0f);
    sounds.SetVolume(1.0f);
    EXPECT_EQ(Pull(sounds), 0);  // stopped: silent
    sounds.Play(false);
    params.rpm = 0;  // below the minimum: plays at 500
    EXPECT_EQ(sounds.SetParams(&params), kVSPlaying);
    Pull(sounds);
    EXPECT_EQ(sounds.Impl()->CurrentRpm(), 500);
    // The first buffer holds its positional gains for the ramp's length;
    // from the second on the layer sounds through them.
    EXPECT_GT(Pull(sounds), 0);
    params.rpm = 9000;
    sounds.SetParams(&params);
    Pull(sounds);
    EXPECT_EQ(sounds.Impl()->CurrentRpm(), 6000);
}

TEST_F(VehicleSoundsInstance, StartUpHoldsTheLayersUntilItEnds) {
    VehicleSounds sounds;
    VehicleSoundsInitOptions options;
    options.loadAsync = true;
    ASSERT_TRUE(sounds.Init(box_.Write("start.zwvs", WindPackage(true)).c_str(), "Configuration0",
                            &options));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!sounds.IsLoaded() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(sounds.IsLoaded());
    sounds.Play(true);
    VehicleSoundsParams params;
    params.rpm = 1000;
    EXPECT_EQ(sounds.SetParams(&params), kVSStartupPending);
    // 50 ms of start-up: 2205 frames, counted down 1024 a buffer; the layers
    // start in its last buffer.
    Pull(sounds);
    EXPECT_EQ(sounds.SetParams(&params), kVSStartupPending);
    Pull(sounds);
    Pull(sounds);
    EXPECT_EQ(sounds.SetParams(&params), kVSPlaying);
    EXPECT_GT(Pull(sounds), 0);
}

}  // namespace
