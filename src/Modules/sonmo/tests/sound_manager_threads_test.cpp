// The sound manager's frame on the game thread while the engine's update
// thread, the wind's decoding thread and the platform's audio thread run: the
// demo's sound archive, a hero flying and falling, sounds played and stopped,
// volumes and pauses, for a second and a half (ThreadSanitizer's test).
#include "sonmo_sound_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/audio_unit.h"

namespace {

class FlyingHero : public ISoundGameHooks {
public:
    std::string RootFolder() override { return KQ_DEMO_APP_FOLDER; }
    bool HeroPosition(float position[3]) override {
        position[0] = 100.0f * static_cast<float>(frame);
        position[1] = 0.0f;
        position[2] = 500.0f + 10.0f * static_cast<float>(frame);
        return true;
    }
    bool HeroMotionOf(HeroMotion* motion) override {
        motion->onGround = false;
        motion->speed = 900.0f;
        motion->maxSpeed = 1000.0f;
        motion->verticalSpeed = 0.0f;
        motion->verticalSpeedLimit = 1000.0f;
        return true;
    }
    bool HasSceneManager() override { return true; }
    bool ActiveCamera(CameraView* view) override {
        view->position[2] = 1000.0f;
        view->target[0] = 100.0f;
        return true;
    }
    uint32_t EngineTimeMs() override { return static_cast<uint32_t>(frame) * 16u; }

    int frame = 0;
};

TEST(SoundManagerThreads, FrameRunsBesideTheEngineDecodingAndAudioThreads) {
    platform::ResetAudioPlatform();
    FlyingHero game;
    {
        SonmoSoundManager sound(&game);
        ASSERT_NE(sound.Wind(), nullptr);
        ASSERT_TRUE(sound.Wind()->IsLoaded());
        sound.EnableAmbience(true);
        int played = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < end) {
            ++game.frame;
            sound.Update(16);
            if (game.frame % 10 == 0) {
                const float at[3] = {0.0f, 0.0f, 0.0f};
                sonmo::EmitterHandle emitter = sound.PlaySound(
                    game.frame % 20 == 0 ? "chord" : "voice_hi", at, nullptr, true, false);
                played += emitter.IsEmpty() ? 0 : 1;
                if (game.frame % 30 == 0) {
                    sound.StopSound(emitter);
                }
            }
            if (game.frame % 45 == 0) {
                sound.SetGroupVolume("sfx", false, game.frame % 90 == 0 ? 1.0f : 0.5f, 0.1f);
                sound.PauseAll();
                sound.ResumeAll();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        EXPECT_GT(played, 0);
        // The wind rose towards 90 as the hero flew.
        EXPECT_GT(sound.WindLevel(), 10.0f);
    }
    platform::ResetAudioPlatform();
}

}  // namespace
