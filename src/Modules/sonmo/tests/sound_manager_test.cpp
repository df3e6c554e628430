// The game's sound manager over a running engine and a sound archive written
// here: names played, refused and classed, the music and ambient music, the
// volumes and their save, timers, the throttle, the wind and the world
// ambience driven by a scripted hero.
#include "sonmo_sound_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Ambiences/ambience.h"
#include "platform/audio_unit.h"
#include "sonmo/decoder.h"
#include "sonmo/sonmo_internal.h"
#include "sonmo/sound_pack.h"
#include "sound_test_support.h"
#include "sound_writer/archive_writer.h"
#include "sound_writer/district_writer.h"
#include "sound_writer/wav_writer.h"
#include "sound_writer/zwa_writer.h"

namespace {

// The game as a test scripts it.
class ScriptedGame : public ISoundGameHooks {
public:
    std::string RootFolder() override { return root; }
    // The position is written even without a hero; the answer alone says whether it counts.
    bool HeroPosition(float position[3]) override {
        for (int i = 0; i < 3; ++i) {
            position[i] = hero[i];
        }
        return hasHero;
    }
    bool HeroMotionOf(HeroMotion* out) override {
        *out = motion;
        return hasHero;
    }
    std::string HeroBehaviourState() override { return behaviour; }
    // Scene manager and camera share one flag, so a script cannot have the first without the
    // second.
    bool HasSceneManager() override { return hasCamera; }
    bool ActiveCamera(CameraView* view) override {
        *view = camera;
        return hasCamera;
    }
    int32_t TopStateType() override { return topState; }
    bool HudVoiceWidgets(bool* dialogue, bool* tipsIdle) override {
        *dialogue = dialogueShowsAny;
        *tipsIdle = voiceTipsIdle;
        return hasHud;
    }
    bool ArenaFight() override { return arena; }
    uint32_t EngineTimeMs() override { return now; }
    // Edges are in metres, while the hero's position is in centimetres. There is deliberately no
    // curve for zwa_sky_oneshot: a false answer has to silence that group.
    bool AltitudeCurveOf(const char* layer, AltitudeCurve* curve) override {
        const std::string name = layer;
        if (name == "zwa_ground_loop" || name == "zwa_ground_oneshot") {
            *curve = AltitudeCurve{false, 1.0f, 0.0f, 10.0f, 30.0f};
            return true;
        }
        if (name == "zwa_sky_loop") {
            *curve = AltitudeCurve{false, 1.0f, 0.0f, 10.0f, 30.0f};
            return true;
        }
        return false;
    }
    // An empty quality hands back the caller's fallback, so tests that set none run with the
    // manager's own default.
    std::string DeviceProfileString(const char* key, const char* fallback) override {
        return std::string(key) == "SonmoSoundPlayDevFilter" && !quality.empty() ? quality
                                                                                 : fallback;
    }
    void WriteOptionsSave() override { ++saves; }
    void PauseMusicIfOtherAudioPlays() override { ++musicPlayerAsks; }
    // Only files a test has put in the map exist, so a table must be added before the manager is
    // asked to load it.
    bool ReadGameFile(const char* name, std::vector<uint8_t>* bytes) override {
        auto found = files.find(name);
        if (found == files.end()) {
            return false;
        }
        *bytes = found->second;
        return true;
    }

    std::string root;
    bool hasHero = true;
    float hero[3] = {0.0f, 0.0f, 0.0f};
    HeroMotion motion;
    std::string behaviour;
    bool hasCamera = true;
    CameraView camera;
    int32_t topState = -1;
    bool hasHud = true;
    bool dialogueShowsAny = false;
    bool voiceTipsIdle = true;
    bool arena = false;
    // This clock moves only when a test moves it. It is separate from the milliseconds handed to
    // Update, which drive the timers.
    uint32_t now = 1000;
    std::string quality;
    int saves = 0;
    int musicPlayerAsks = 0;
    std::map<std::string, std::vector<uint8_t>> files;
};

// The entries share one wave file and differ in label, group, range and loading flags, which are
// what the tests look at. The size attributes agree with the lists, 16 groups, 1 bank and 14
// sounds, and have to be kept in step when an entry is added.
const char* const kPack = R"(<soundpack>
  <groups size="16">
    <group name="master"/>
    <group name="SFX" parent="master"/>
    <group name="MUSIC" parent="master"/>
    <group name="VO" parent="master"/>
    <group name="VO_MISSION" parent="VO"/>
    <group name="AMB" parent="master"/>
    <group name="amb_zwa_tension" parent="AMB"/>
    <group name="amb_zwa_gd_lp_downtown" parent="AMB"/>
    <group name="amb_zwa_gd_lp_park" parent="AMB"/>
    <group name="amb_zwa_ground_loop" parent="AMB"/>
    <group name="amb_zwa_ground_oneshot" parent="AMB"/>
    <group name="amb_zwa_sky_loop" parent="AMB"/>
    <group name="amb_zwa_sky_oneshot" parent="AMB"/>
    <group name="SFX_NPC" parent="SFX"/>
    <group name="SFX_3D_OBJECTS" parent="SFX"/>
    <group name="amb_3D_vehicles" parent="AMB"/>
  </groups>
  <banks size="1"><bank label="default" maxplaybacks="64"/></banks>
  <sounds size="14">
    <sound label="hit" filename="tone.wav" format="pcm" group="SFX" mode3d="n" loadingflags="load and decode"/>
    <sound label="hit_ram" filename="tone.wav" format="pcm" group="SFX" mode3d="n" loadingflags="load to ram"/>
    <sound label="tone" filename="tone.wav" format="pcm" group="SFX" mode3d="y" refdistance="1" maxdistance="20"/>
    <sound label="flat" filename="tone.wav" format="pcm" group="SFX" mode3d="n" refdistance="10" maxdistance="50"/>
    <sound label="plain" filename="tone.wav" format="pcm" group="SFX" mode3d="n"/>
    <sound label="q_low" filename="tone.wav" format="pcm" group="SFX" mode3d="n" customparam="RMONLOW_street"/>
    <sound label="q_med" filename="tone.wav" format="pcm" group="SFX" mode3d="n" customparam="RMONMEDIUM"/>
    <sound label="m_fight" filename="tone.wav" format="pcm" group="MUSIC" mode3d="n" loop="yes"/>
    <sound label="ev_race" filename="tone.wav" format="pcm" group="MUSIC" mode3d="n" loop="yes"/>
    <sound label="m_amb_city" filename="tone.wav" format="pcm" group="MUSIC" mode3d="n" loop="yes"/>
    <sound label="vo_tip" filename="tone.wav" format="pcm" group="VO" mode3d="n"/>
    <sound label="VO_brief" filename="tone.wav" format="pcm" group="VO_MISSION" mode3d="n"/>
    <sound label="bird" filename="tone.wav" format="pcm" group="AMB" mode3d="n"/>
    <sound label="siren" filename="tone.wav" format="pcm" group="SFX_NPC" mode3d="n"/>
  </sounds>
</soundpack>)";

class SoundManagerTest : public ::testing::Test {
protected:
    // Builds the archive before a manager exists, because Start opens what lies under the root
    // folder. A failed assertion here keeps the test body from running.
    void SetUp() override {
        platform::ResetAudioPlatform();
        // The length matters beyond this function: 32000 samples of two bytes are the 64000 bytes
        // that the shared buffer test expects to see held.
        std::vector<int16_t> samples(32000);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(6000 * std::sin(static_cast<double>(i) * 0.07));
        }
        sound_writer::ZwaAmbience ambientMusic;
        ambientMusic.name = "m_ambient";
        ambientMusic.loopSound = "m_amb_city";
        // These four are the only layers besides the ambient music. Districts such as the park
        // have no layer here, although the park has a bitmap.
        std::vector<sound_writer::ZwaAmbience> layers;
        for (const char* name :
             {"zwa_downtown", "zwa_sky_downtown", "zwa_tension", "zwa_quillion_arena"}) {
            sound_writer::ZwaAmbience layer;
            layer.name = name;
            layer.sounds = {{"bird"}};
            layers.push_back(layer);
        }
        std::vector<sound_writer::ArchiveEntry> entries = {
            {"veld2_sonmo_sdd.xml", sonmo_test::Bytes(kPack)},
            {"tone.wav", sound_writer::WriteWav(samples, {})},
            {"m_ambient.zwa", sound_writer::WriteZwa("v3.0.0", {ambientMusic})},
            {"sfx_ambiant.zwa", sound_writer::WriteZwa("v3.0.0", layers)},
            // Downtown covers the top half of the city, the park the left
            // column (a bitmap of another size).
            {"bmDowntown.out", sound_writer::WriteDistrictBitmap(1, 2, {15, 0})},
            {"bmPark.out", sound_writer::WriteDistrictBitmap(2, 1, {15, 0})},
        };
        std::vector<uint8_t> archive;
        std::string error;
        ASSERT_TRUE(sound_writer::WriteHashedArchive(entries, {}, &archive, &error)) << error;
        box_.Write("audio.bin", archive);
        game_.root = box_.Root();
    }
    void TearDown() override {
        // The manager goes first, while the platform it plays through and the game it points to
        // are still there.
        manager_.reset();
        platform::ResetAudioPlatform();
    }
    // Left to the test rather than to SetUp, so that the quality, the root folder and the like can
    // be scripted before the manager is built. A test that starts a second one has to reset the
    // first itself: the assignment builds the new manager before it destroys the old.
    SonmoSoundManager& Start() {
        manager_ = std::make_unique<SonmoSoundManager>(&game_);
        return *manager_;
    }
    // Tells only whether something started; the handle is dropped, so the sound cannot be stopped
    // or questioned afterwards.
    bool Plays(const char* name, const float* position = nullptr, bool cull = true) {
        return !manager_->PlaySound(name, position, nullptr, true, cull).IsEmpty();
    }
    // Dereferences the engine without a check, so Start has to come first.
    sonmo::SonmoEngine& Engine() { return *sonmo::GetSonmoEngine(); }
    // The emitter's effective gain once the engine's update has set it.
    float SettledGain(const sonmo::EmitterHandle& emitter) {
        // Polls for up to 200 * 5 ms, one second, because the gain is set by the engine's update
        // and not by the play itself. A gain that is really 0 costs the whole second and then
        // comes back as 0.
        for (int i = 0; i < 200 && Engine().GetGain(emitter) == 0.0f; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Engine().GetGain(emitter);
    }

    sonmo_test::SoundSandbox box_;
    ScriptedGame game_;
    // Declared last and so destroyed first, ahead of the game it holds a pointer to.
    std::unique_ptr<SonmoSoundManager> manager_;
};

TEST_F(SoundManagerTest, PlaysNamesOfThePackAndRefusesTheRest) {
    SonmoSoundManager& sound = Start();
    ASSERT_EQ(SonmoSoundManager::GetInstance(), &sound);
    EXPECT_TRUE(Plays("plain"));
    // Names match whatever their case.
    EXPECT_TRUE(Plays("PLAIN"));
    EXPECT_FALSE(Plays(""));
    EXPECT_FALSE(Plays(nullptr));
    EXPECT_FALSE(Plays("not_in_the_pack"));

    // 30 m from the hero beyond a maximum of 20 m: culled unless asked not to.
    const float far[3] = {3000.0f, 0.0f, 0.0f};
    // 1500 cm is 15 m, within the maximum of 20 m.
    const float near[3] = {1500.0f, 0.0f, 0.0f};
    EXPECT_FALSE(Plays("tone", far));
    EXPECT_TRUE(Plays("tone", far, false));
    EXPECT_TRUE(Plays("tone", near));
    // A positional sound without a position plays at the origin.
    EXPECT_TRUE(Plays("tone"));
    // Without a hero there is no distance to cull by, so the far sound plays.
    game_.hasHero = false;
    EXPECT_TRUE(Plays("tone", far));

    // Blocked for 500 ms of engine time, then allowed and forgotten.
    sound.BlockSound("plain", 500);
    // The end of the block is still inside it: 500 ms after the call the sound is refused, and at
    // 501 ms it plays.
    game_.now += 500;
    EXPECT_FALSE(Plays("plain"));
    game_.now += 1;
    EXPECT_TRUE(Plays("plain"));
    // The clock steps back to 101 ms after the call, inside the old block. The sound still plays,
    // which shows that the block was removed once it ran out and not merely passed over.
    game_.now -= 400;
    EXPECT_TRUE(Plays("plain"));
}

// An entry held in memory (decoded, or its encoded bytes) is loaded once:
// its plays share the buffer, counted in the sounds' total, where each play
// used to load (and hold) its own outside any total. Idle long enough, the
// entry lets its buffer go and the total gets it back.
TEST_F(SoundManagerTest, PlaysOfAnEntryInMemoryShareOneBufferGivenBackWhenIdle) {
    SonmoSoundManager& sound = Start();
    for (const char* label : {"hit", "hit_ram"}) {
        SCOPED_TRACE(label);
        // The total covers the whole process, so the checks compare against what was held before
        // this entry's first play.
        const int64_t before = sonmo::DataSource::DecodedBytesHeld();
        std::vector<sonmo::EmitterHandle> plays;
        plays.push_back(sound.PlaySound(label, nullptr, nullptr, true, true));
        ASSERT_FALSE(plays.back().IsEmpty());
        // The load runs on another thread, so the total is polled for at most a second instead of
        // being read right after the play.
        for (int i = 0; i < 200 && sonmo::DataSource::DecodedBytesHeld() == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The tone is 32,000 frames of 16-bit mono: that decoded, or the
        // file with its header.
        const int64_t held = sonmo::DataSource::DecodedBytesHeld() - before;
        // 32000 samples of two bytes are 64000 bytes. The 64 bytes of slack leave room for the
        // file header, which the entry loaded to ram keeps and the decoded one does not.
        ASSERT_GE(held, 32000 * 2);
        ASSERT_LE(held, 32000 * 2 + 64);
        for (int i = 0; i < 3; ++i) {
            plays.push_back(sound.PlaySound(label, nullptr, nullptr, true, true));
            EXPECT_FALSE(plays.back().IsEmpty());
        }
        // A second load would have been counted by now: the loads run on
        // the engine's thread within a few milliseconds.
        for (int i = 0; i < 40 && sonmo::DataSource::DecodedBytesHeld() == before + held; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(sonmo::DataSource::DecodedBytesHeld(), before + held);
        // Every play has to be stopped and its handle dropped before the entry counts as idle.
        for (sonmo::EmitterHandle& play : plays) {
            sound.StopSound(play);
        }
        plays.clear();
        // Idle time is counted in the milliseconds given to Update, so about four rounds cover the
        // limit without waiting for it in real time. The short sleeps give the engine's thread
        // room to finish with the emitters, and the loop gives up after about two seconds.
        for (int i = 0; i < 400 && sonmo::DataSource::DecodedBytesHeld() != before; ++i) {
            sound.Update(SonmoSoundManager::kIdleSourceMs / 4);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(sonmo::DataSource::DecodedBytesHeld(), before);
    }
}

TEST_F(SoundManagerTest, QualityLevelRefusesTheLowerMonitorSounds) {
    struct Case {
        const char* quality;
        bool low;
        bool medium;
    };
    // At "low" both monitored sounds are refused, at "mid" only the medium one, at "high" neither.
    // The level is compared with its case, so "LOW" is no known level and refuses nothing. The low
    // sound's parameter carries more text after RMONLOW and is recognised all the same.
    const Case cases[] = {
        {"low", false, false}, {"mid", true, false}, {"high", true, true}, {"LOW", true, true}};
    for (const Case& c : cases) {
        game_.quality = c.quality;
        // The quality is set ahead of Start so that a manager built for this level answers.
        Start();
        EXPECT_EQ(Plays("q_low"), c.low) << c.quality;
        EXPECT_EQ(Plays("q_med"), c.medium) << c.quality;
        EXPECT_TRUE(Plays("plain")) << c.quality;
        // Ends this manager before the next round builds another, so that two never exist
        // together.
        manager_.reset();
    }
}

TEST_F(SoundManagerTest, FlatSoundsFadeWithTheCameraDistance) {
    SonmoSoundManager& sound = Start();
    struct Case {
        float metres;
        float gain;
    };
    // The gain is 0.505 + 0.495 * cos(angle), where the angle runs from 0 at 10 m to a half turn
    // at 50 m. At 30 m the cosine is 0, leaving 0.505; at 20 m the angle is a quarter of the half
    // turn. Nearer than 10 m gives 1, and beyond 50 m the gain stays at 0.01 and never reaches
    // silence.
    const Case cases[] = {{5.0f, 1.0f},
                          {30.0f, 0.505f},
                          {20.0f, 0.495f * std::cos(3.14159f / 4) + 0.505f},
                          {60.0f, 0.01f}};
    for (const Case& c : cases) {
        const float position[3] = {0.0f, c.metres * 100.0f, 0.0f};
        EXPECT_NEAR(sound.ComputeFlatDistanceGain(position, 10.0f, 50.0f), c.gain, 1e-4f)
            << c.metres;
        // The range of this entry in the pack is the same 10 to 50 m, so the gain of a real play
        // must agree with the computed one.
        sonmo::EmitterHandle emitter = sound.PlaySound("flat", position, nullptr, true, true);
        EXPECT_NEAR(SettledGain(emitter), c.gain, 1e-4f) << c.metres;
    }
    const float anywhere[3] = {9000.0f, 0.0f, 0.0f};
    // A range of 5 mm is too narrow to divide by, so the middle value 0.505 answers at whatever
    // distance.
    EXPECT_FLOAT_EQ(sound.ComputeFlatDistanceGain(anywhere, 10.0f, 10.005f), 0.505f);
    // A sound without a finite range keeps its gain.
    EXPECT_NEAR(SettledGain(sound.PlaySound("plain", anywhere, nullptr, true, true)), 1.0f, 1e-6f);
    game_.hasCamera = false;
    // With no camera there is nothing to measure from, and the gain is 0 rather than full.
    EXPECT_EQ(sound.ComputeFlatDistanceGain(anywhere, 10.0f, 50.0f), 0.0f);
}

TEST_F(SoundManagerTest, MusicReplacesTheAmbientMusicWhichReturnsWhenItStops) {
    SonmoSoundManager& sound = Start();
    sound.EnableAmbience(true);
    ASSERT_TRUE(sound.IsAmbienceLayerLive("m_ambient"));
    // A copy of the handle is kept because the manager empties its own once the ambient music
    // gives way.
    sonmo::EmitterHandle ambient = sound.AmbienceEmitter();
    ASSERT_FALSE(ambient.IsEmpty());
    EXPECT_TRUE(sound.MusicEmitter().IsEmpty());

    // Without replace a music plays beside them.
    sonmo::EmitterHandle menu = sound.PlaySound("m_fight", nullptr, nullptr, false, true);
    EXPECT_FALSE(menu.IsEmpty());
    EXPECT_TRUE(sound.MusicEmitter().IsEmpty());
    sound.StopSound(menu);
    EXPECT_TRUE(menu.IsEmpty());

    sonmo::EmitterHandle fight = sound.PlaySound("m_fight", nullptr, nullptr, true, true);
    EXPECT_EQ(sound.MusicEmitter(), fight);
    EXPECT_TRUE(sound.AmbienceEmitter().IsEmpty());
    // The old emitter may be gone already or merely no longer playing, depending on how far the
    // engine's thread has come; both are accepted.
    EXPECT_FALSE(Engine().IsEmitterValid(ambient) &&
                 Engine().GetState(ambient) == sonmo::kEmitterPlaying);
    // A stopped layer leaves the live list at the next update, not at the stop.
    sound.Update(16);
    EXPECT_FALSE(sound.IsAmbienceLayerLive("m_ambient"));

    // A race replaces the fight; its stop brings the ambient music back.
    sonmo::EmitterHandle race = sound.PlaySound("ev_race", nullptr, nullptr, true, true);
    EXPECT_EQ(sound.MusicEmitter(), race);
    sound.Update(16);
    // The stop goes through the general StopSound, which has to recognise the current music by its
    // handle and bring the ambient layer back at once, without an update in between.
    sound.StopSound(race);
    EXPECT_TRUE(race.IsEmpty());
    EXPECT_TRUE(sound.MusicEmitter().IsEmpty());
    EXPECT_TRUE(sound.IsAmbienceLayerLive("m_ambient"));
    EXPECT_FALSE(sound.AmbienceEmitter().IsEmpty());

    // An outro sent to the music ends it in the manager's view.
    sound.PlaySound("m_fight", nullptr, nullptr, true, true);
    // This update clears the stopped layer away. Without it the last check could be met by the old
    // layer instead of a restarted one.
    sound.Update(16);
    sound.SetCurrentMusicState("outro_short");
    EXPECT_TRUE(sound.MusicEmitter().IsEmpty());
    EXPECT_TRUE(sound.IsAmbienceLayerLive("m_ambient"));
    sound.StopMusic();
}

TEST_F(SoundManagerTest, DescribesTheRecentSoundsAndMusic) {
    SonmoSoundManager& sound = Start();
    for (const char* name : {"plain", "tone", "flat", "plain", "tone", "flat", "siren"}) {
        const float position[3] = {0.0f, 0.0f, 0.0f};
        sound.PlaySound(name, position, nullptr, true, false);
    }
    // Seven sounds were played and six are kept, oldest first, so the first "plain" has dropped
    // out. Repeats are listed again. The empty line closes the list of sounds, and nothing follows
    // it while no music has played.
    EXPECT_EQ(sound.DescribeState(), "tone\nflat\nplain\ntone\nflat\nsiren\n\n");
    // Music and ambient music never enter the list of ordinary sounds.
    for (const char* name : {"m_fight", "ev_race", "m_amb_city"}) {
        sound.PlaySound(name, nullptr, nullptr, true, true);
    }
    // The first 33 characters are the six names with their line ends, 32, and the empty line. What
    // the music adds comes after them.
    EXPECT_EQ(sound.DescribeState().substr(0, 33), "tone\nflat\nplain\ntone\nflat\nsiren\n\n");
}

TEST_F(SoundManagerTest, VoiceOverWaitsForTheHudsDialogueAndTips) {
    Start();
    struct Case {
        int32_t state;
        bool hud;
        bool dialogue;
        bool tipsIdle;
        bool tip;
        bool briefing;
    };
    // In state 3 with a HUD the tip needs both no dialogue and idle tips. The last two rows keep
    // both obstacles in place and take away the HUD or the state, and the tip plays again. The
    // briefing belongs to VO_MISSION, a child group of VO, and is not held back in these rows.
    const Case cases[] = {
        {3, true, true, true, false, true}, {3, true, false, false, false, true},
        {3, true, false, true, true, true}, {3, false, true, false, true, true},
        {2, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        game_.topState = c.state;
        game_.hasHud = c.hud;
        game_.dialogueShowsAny = c.dialogue;
        game_.voiceTipsIdle = c.tipsIdle;
        EXPECT_EQ(Plays("vo_tip"), c.tip) << c.state << c.hud << c.dialogue << c.tipsIdle;
        EXPECT_EQ(Plays("VO_brief"), c.briefing) << c.state << c.hud << c.dialogue << c.tipsIdle;
        // Not a voice-over: never held back.
        EXPECT_TRUE(Plays("plain"));
    }
}

TEST_F(SoundManagerTest, SavesFiveVolumesAndPersistsOnlyTheBusGroups) {
    SonmoSoundManager& sound = Start();
    // The second argument asks for the change to be kept as an option. With false the volume still
    // changes, which leaves the music at 0 for the next step.
    sound.SetGroupVolume("MUSIC", false, 0.0f, -1.0f);
    EXPECT_EQ(game_.saves, 0);
    // The music rises from 0, so the game is asked about other audio as well as told to save.
    sound.SetGroupVolume("music", true, 0.5f, -1.0f);
    EXPECT_EQ(game_.musicPlayerAsks, 1);
    EXPECT_EQ(game_.saves, 1);
    sound.SetGroupVolume("MUSIC", true, 0.7f, 0.5f);
    // From 0.5 to 0.7 the music was audible already, so the question is not put again, although
    // this change is saved.
    EXPECT_EQ(game_.musicPlayerAsks, 1);
    sound.SetGroupVolume("AMB", true, 0.3f, -1.0f);
    // The count is 2 after three saving calls: the two for the music counted, while AMB is not one
    // of the persisted groups and changes without a save.
    EXPECT_EQ(game_.saves, 2);
    EXPECT_FLOAT_EQ(sound.GetGroupVolume("amb"), 0.3f);
    // An unknown group reads as 0, the same as a muted one.
    EXPECT_EQ(sound.GetGroupVolume("no_such_group"), 0.0f);

    // The record holds SFX, MUSIC, VO, master and the wind, in that order.
    const float stored[5] = {1.0f, 0.5f, 1.0f, 0.8f, 0.6f};
    sound.LoadVolumes(stored);
    EXPECT_FLOAT_EQ(sound.GetGroupVolume("SFX"), 1.0f);
    EXPECT_FLOAT_EQ(sound.GetGroupVolume("MUSIC"), 0.5f);
    EXPECT_FLOAT_EQ(sound.GetGroupVolume("master"), 0.8f);
    float saved[5] = {};
    // A round trip: what was loaded has to come back in the same five places, the wind included.
    sound.SaveVolumes(saved);
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(saved[i], stored[i]) << i;
    }
    // Loading is no change of the options.
    EXPECT_EQ(game_.saves, 2);

    // The question is put when the music is audible, here at 0.5. Once the music is at 0 the same
    // call asks nothing.
    sound.CheckDeviceMusic();
    EXPECT_EQ(game_.musicPlayerAsks, 2);
    sound.SetGroupVolume("MUSIC", false, 0.0f, -1.0f);
    sound.CheckDeviceMusic();
    EXPECT_EQ(game_.musicPlayerAsks, 2);
}

TEST_F(SoundManagerTest, MutedGroupReturnsOneUpdateAfterItsTime) {
    SonmoSoundManager& sound = Start();
    sound.MuteGroupFor("SFX_NPC", 2000);
    EXPECT_EQ(sound.GetGroupVolume("SFX_NPC"), 0.0f);
    // Four updates of 500 ms add up to exactly the 2000 ms asked for, and the group is still
    // silent after the fourth. The volume comes back in the fifth.
    for (int i = 0; i < 4; ++i) {
        sound.Update(500);
        EXPECT_EQ(sound.GetGroupVolume("SFX_NPC"), 0.0f) << i;
    }
    sound.Update(500);
    EXPECT_EQ(sound.GetGroupVolume("SFX_NPC"), 1.0f);
    int fired = 0;
    sound.AddTimer("x", 0, [&](const std::string&) { ++fired; });
    sound.AddTimer(nullptr, 10, [&](const std::string&) { ++fired; });
    // After this update neither callback has run, neither the one with a delay of 0 nor the one
    // without a name.
    sound.Update(500);
    EXPECT_EQ(fired, 0);
}

TEST_F(SoundManagerTest, WindFollowsTheFlightAndStopsWithThePause) {
    SonmoSoundManager& sound = Start();
    game_.motion.onGround = false;
    game_.motion.speed = 500.0f;
    game_.motion.maxSpeed = 1000.0f;
    game_.motion.verticalSpeed = 900.0f;
    game_.motion.verticalSpeedLimit = 1000.0f;
    float expected = 0.0f;
    for (int i = 0; i < 3; ++i) {
        sound.Update(16);
        // The target is 100 * 900 / 1000 = 90, and an update closes 1.8 percent of the gap to it:
        // 1.62 after the first, then 1.62 + 88.38 * 0.018, about 3.21. The test repeats the same
        // recurrence, so a changed factor has to be changed here too.
        expected += (90.0f - expected) * 0.018f;
        EXPECT_NEAR(sound.WindLevel(), expected, 1e-4f);
    }
    // A speed limit of 0 takes the speed against 1000000.
    game_.motion.verticalSpeedLimit = 0.0f;
    game_.motion.verticalSpeed = -5.0f;
    sound.Update(16);
    // The target is now 100 * 500 / 1000000 = 0.05, so the level starts to sink while the hero is
    // still in the air.
    expected += (100.0f * 500.0f / 1000000.0f - expected) * 0.018f;
    EXPECT_NEAR(sound.WindLevel(), expected, 1e-4f);
    // On the ground the target is 0, and the level decays by the same factor instead of being cut
    // off.
    game_.motion.onGround = true;
    sound.Update(16);
    expected -= expected * 0.018f;
    EXPECT_NEAR(sound.WindLevel(), expected, 1e-4f);

    // The pause switches the wind off but keeps its level: the update below must neither raise nor
    // lower it, so the wind can go on from there after ResumeAll.
    sound.PauseAll();
    EXPECT_FALSE(sound.WindEnabled());
    sound.Update(16);
    EXPECT_NEAR(sound.WindLevel(), expected, 1e-4f);
    sound.ResumeAll();
    EXPECT_TRUE(sound.WindEnabled());
}

TEST_F(SoundManagerTest, DistrictsTensionAndAltitudeBuildTheWorldAmbience) {
    SonmoSoundManager& sound = Start();
    sound.EnableAmbience(true);
    // The top half of the city is downtown; the hero is in the right column
    // (no park).
    game_.hero[0] = 100000.0f;
    game_.hero[1] = 150000.0f;
    game_.hero[2] = 500.0f;
    // An update covers a fifth of the way to the bitmap's weight of 1: 0.2, then 0.2 + 0.8 * 0.2 =
    // 0.36, then 0.488. The volume of the district's group follows the smoothed weight in the same
    // update.
    const float rising[] = {0.2f, 0.36f, 0.488f};
    for (const float weight : rising) {
        sound.Update(16);
        EXPECT_NEAR(sound.DistrictWeight(EDowntown), weight, 1e-5f);
        EXPECT_NEAR(sound.GetGroupVolume("amb_zwa_gd_lp_downtown"), weight, 1e-5f);
    }
    EXPECT_TRUE(sound.IsAmbienceLayerLive("zwa_downtown"));
    EXPECT_TRUE(sound.IsAmbienceLayerLive("zwa_sky_downtown"));
    EXPECT_EQ(sound.DistrictWeight(EPark), 0.0f);
    EXPECT_FALSE(sound.IsAmbienceLayerLive("zwa_park"));
    // 5 m up: ground layers full, the sky's silent; a missing curve silent.
    EXPECT_FLOAT_EQ(sound.GetGroupVolume("amb_zwa_ground_loop"), 1.0f);
    EXPECT_FLOAT_EQ(sound.GetGroupVolume("amb_zwa_sky_loop"), 0.0f);
    EXPECT_FLOAT_EQ(sound.GetGroupVolume("amb_zwa_sky_oneshot"), 0.0f);
    // 20 m is halfway between the curve's edges at 10 and 30 m, so ground and sky meet at 0.5.
    game_.hero[2] = 2000.0f;
    sound.Update(16);
    EXPECT_NEAR(sound.GetGroupVolume("amb_zwa_ground_loop"), 0.5f, 1e-5f);
    EXPECT_NEAR(sound.GetGroupVolume("amb_zwa_sky_loop"), 0.5f, 1e-5f);
    // Below 0.1 m the altitude groups are left alone.
    sound.SetGroupVolume("amb_zwa_ground_loop", false, 0.25f, -1.0f);
    // The hero moved by 5 cm, less than the 0.1 m that makes the curves worth evaluating again.
    // The 0.25 set by hand would be overwritten if they were.
    game_.hero[2] = 2005.0f;
    sound.Update(16);
    EXPECT_FLOAT_EQ(sound.GetGroupVolume("amb_zwa_ground_loop"), 0.25f);

    // An arena fight silences the districts whatever the bitmaps say.
    game_.arena = true;
    // The weight is carried on and is still above 0.5, so the layers end because of the fight and
    // not because the weight has faded. They are gone after the second update.
    sound.Update(16);
    EXPECT_GT(sound.DistrictWeight(EDowntown), 0.5f);
    sound.Update(16);
    EXPECT_FALSE(sound.IsAmbienceLayerLive("zwa_downtown"));
    EXPECT_FALSE(sound.IsAmbienceLayerLive("zwa_sky_downtown"));
    game_.arena = false;
    sound.Update(16);
    EXPECT_TRUE(sound.IsAmbienceLayerLive("zwa_downtown"));

    // A mission's tension replaces the district ambience as the hero nears.
    std::vector<uint8_t> table;
    // Writes an integer low byte first, the form in which ReadTable takes its numbers.
    auto put = [&table](int32_t value) {
        for (int i = 0; i < 4; ++i) {
            table.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
        }
    };
    auto text = [&](const std::string& value) {
        put(static_cast<int32_t>(value.size()));
        table.insert(table.end(), value.begin(), value.end());
    };
    // One record: the count, the position in centimetres, key and sound, the radius of 5000 and
    // the type. The position lies under the hero, who is 2005 cm above it and so inside the
    // radius.
    put(1);
    put(100000);
    put(150000);
    put(0);
    text("side");
    text("plain");
    put(5000);
    text("zwa_tension");
    game_.files["MissionAmbiant.bin"] = table;
    // The table has to be in the game's files before this call, and loaded before the mission can
    // start.
    sound.LoadMissionAmbienceTable();
    ASSERT_EQ(sound.MissionAmbience().Table().size(), 1u);
    sound.MissionAmbience().StartTension("side");
    // Read just before the update, so that the expected value below does not depend on how many
    // updates the steps above have made.
    const float before = sound.DistrictWeight(EDowntown);
    sound.Update(16);
    EXPECT_TRUE(sound.IsAmbienceLayerLive("zwa_tension"));
    EXPECT_NEAR(sound.GetGroupVolume("amb_zwa_tension"), 0.1f, 1e-5f);
    // District and tension both move in this one update: the weight goes a fifth of the way to 1,
    // and the group then gets it times 1 - 0.1, the share that the tension leaves.
    const float weight = before + (1.0f - before) * 0.2f;
    EXPECT_NEAR(sound.GetGroupVolume("amb_zwa_gd_lp_downtown"), weight * 0.9f, 1e-5f);
    sound.MissionAmbience().StopSound("side");
    // 200 updates take the tension from 0.1 to 0.1 * 0.9^200, practically 0, which is enough for
    // its layer to end and for the district to regain its full volume.
    for (int i = 0; i < 200; ++i) {
        sound.Update(16);
    }
    EXPECT_FALSE(sound.IsAmbienceLayerLive("zwa_tension"));
    EXPECT_NEAR(sound.GetGroupVolume("amb_zwa_gd_lp_downtown"), 1.0f, 1e-4f);

    // The ambient music follows the hero's height through 20 m.
    ASSERT_FALSE(sound.AmbienceEmitter().IsEmpty());
    // The wind and the ambient emitter stop at once, while the layers leave the live list at the
    // update that follows.
    sound.EnableAmbience(false);
    EXPECT_FALSE(sound.WindEnabled());
    EXPECT_TRUE(sound.AmbienceEmitter().IsEmpty());
    sound.Update(16);
    EXPECT_FALSE(sound.IsAmbienceLayerLive("zwa_downtown"));
    EXPECT_FALSE(sound.IsAmbienceLayerLive("m_ambient"));
}

TEST_F(SoundManagerTest, ListenerFollowsTheCameraEveryFifthUpdate) {
    SonmoSoundManager& sound = Start();
    game_.camera.position[0] = 1000.0f;
    game_.camera.position[1] = 2000.0f;
    game_.camera.position[2] = -3000.0f;
    float at[3] = {};
    // Four updates must leave the listener where it was; the fifth moves it.
    for (int i = 0; i < 4; ++i) {
        sound.Update(16);
        Engine().GetListenerPosition(&at[0], &at[1], &at[2]);
        EXPECT_EQ(at[0], 0.0f) << i;
    }
    sound.Update(16);
    Engine().GetListenerPosition(&at[0], &at[1], &at[2]);
    // The camera is in centimetres and the engine in metres, so 1000 becomes 10.
    EXPECT_FLOAT_EQ(at[0], 10.0f);
    EXPECT_FLOAT_EQ(at[1], 20.0f);
    EXPECT_FLOAT_EQ(at[2], -30.0f);
    // The options' test sounds play where the listener is.
    EXPECT_FALSE(sound.PlayAtListener("tone").IsEmpty());
    // Without a scene manager the listener stays.
    game_.hasCamera = false;
    game_.camera.position[0] = 5000.0f;
    // Ten updates include two of the turns at which the listener would move. Had it followed the
    // camera, x would now read 50.
    for (int i = 0; i < 10; ++i) {
        sound.Update(16);
    }
    Engine().GetListenerPosition(&at[0], &at[1], &at[2]);
    EXPECT_FLOAT_EQ(at[0], 10.0f);
}

TEST_F(SoundManagerTest, ArenaFightSilencesTheCityAndRunsItsOwnLayer) {
    SonmoSoundManager& sound = Start();
    sound.EnableAmbience(true);
    sound.SetArenaAmbience(true);
    // The fight mutes the city's objects and vehicles immediately, without waiting for an update.
    EXPECT_EQ(sound.GetGroupVolume("SFX_3D_OBJECTS"), 0.0f);
    EXPECT_EQ(sound.GetGroupVolume("amb_3D_vehicles"), 0.0f);
    EXPECT_TRUE(sound.IsAmbienceLayerLive("zwa_quillion_arena"));
    sound.SetArenaAmbience(false);
    EXPECT_EQ(sound.GetGroupVolume("SFX_3D_OBJECTS"), 1.0f);
    // Stopped, the layer stays until the next update removes it.
    EXPECT_TRUE(sound.IsAmbienceLayerLive("zwa_quillion_arena"));
    // Starting a layer that is stopped but not yet removed does not revive it: the next update
    // still takes it away. To run it again, start it after that update.
    sound.StartAmbienceLayer("zwa_quillion_arena");
    sound.Update(16);
    EXPECT_FALSE(sound.IsAmbienceLayerLive("zwa_quillion_arena"));
    // A name without an ambience in the packs never goes live.
    sound.StartAmbienceLayer("zwa_nowhere");
    EXPECT_FALSE(sound.IsAmbienceLayerLive("zwa_nowhere"));
}

// The demo's sound archive holds what the world ambience plays: every layer
// the manager starts, every sound of those layers and of the mission table,
// and the five district bitmaps.
TEST_F(SoundManagerTest, DemoArchiveHoldsEveryNameTheAmbiencePlays) {
    // Set before Start, so that the manager opens the demo's archive and not the small one written
    // in SetUp.
    game_.root = KQ_DEMO_APP_FOLDER;
    SonmoSoundManager& sound = Start();
    sonmo::SonmoSoundPackXML& pack = *sound.Pack();
    // The ambience may name either a sound or a pack event, so a name counts as known if one of
    // the two lookups finds it; a negative index means not found.
    auto known = [&pack](const std::string& name) {
        return pack.FindSoundIndex(name.c_str()) >= 0 || pack.FindEventIndex(name.c_str()) >= 0;
    };
    const sonmo_ambiences::AmbiencePackRegistry& layers = *sonmo_ambiences::Registry();
    // The list repeats by hand the names the manager starts, two for each of the five districts
    // and three more, and has to grow when the manager starts another layer.
    std::vector<std::string> started = {"m_ambient", "zwa_tension", "zwa_quillion_arena"};
    for (const char* district : {"downtown", "beach", "park", "pier", "plaza"}) {
        started.push_back(std::string("zwa_") + district);
        started.push_back(std::string("zwa_sky_") + district);
    }
    for (const std::string& name : started) {
        EXPECT_EQ(layers.count(name), 1u) << name;
    }
    // The other direction: whatever layer the packs hold, its sounds must exist. A layer without a
    // loop leaves that name empty, which is allowed.
    for (const auto& [name, layer] : layers) {
        EXPECT_TRUE(layer.loopSound.empty() || known(layer.loopSound)) << name;
        for (const auto& [one, entry] : layer.sounds) {
            EXPECT_TRUE(known(one)) << name << ": " << one;
        }
    }
    // The ambient music is played with the ambience's states ("hi", "low",
    // "ground_low"): only native music has states; a WAV never starts.
    sonmo::SoundPackSoundView music;
    ASSERT_TRUE(pack.GetSoundView(pack.FindSoundIndex("m_amb_city"), &music));
    EXPECT_EQ(music.decoderType, sonmo::kDecoderNative);
    // The hero's two hurt lines, played on every hit, share one voice, a new
    // line taking the place of the one playing, rather than piling up.
    for (const char* line : {"EV_VO_DURUDUVER_HURT", "EV_VO_DURUDUVER_HURT_ONELINER"}) {
        sonmo::SoundPackSoundView view;
        ASSERT_TRUE(pack.GetSoundView(pack.FindSoundIndex(line), &view)) << line;
        sonmo::PriorityBankParams bank;
        ASSERT_TRUE(pack.GetBankParams(view.bank, &bank)) << line;
        // A bank carries several limits and a selector; the one the selector points at is read
        // here, and it must allow a single voice.
        EXPECT_EQ(bank.limits[bank.limitSelector], 1) << line;
        EXPECT_EQ(bank.behaviour, 2) << line;  // the lowest priority, else the oldest
    }
    std::vector<uint8_t> table;
    ASSERT_TRUE(sound_writer::ReadFile(KQ_DEMO_TABLE_DIR "/MissionAmbiant.bin", &table));
    // Only the table is read, so the mission ambience gets no player.
    CMissionAmbience missions(nullptr);
    ASSERT_TRUE(missions.ReadTable(table.data(), table.size()));
    for (const auto& [key, entry] : missions.Table()) {
        EXPECT_TRUE(known(entry.sound)) << key;
    }
    // Every district starts as the hero crosses the city's map.
    sound.EnableAmbience(true);
    // Twelve stops, row by row from the top of the map, with the bottom right corner last. In 30
    // updates the old weights shrink to 0.8^30, about 0.001, so at the end the pier alone should
    // count and the park, left long before, should be near 0.
    for (const float y : {190000.0f, 100000.0f, -100000.0f, -140000.0f}) {
        for (const float x : {-100000.0f, 0.0f, 110000.0f}) {
            game_.hero[0] = x;
            game_.hero[1] = y;
            for (int i = 0; i < 30; ++i) {
                sound.Update(16);
            }
        }
    }
    EXPECT_GT(sound.DistrictWeight(EPier), 0.9f);
    EXPECT_LT(sound.DistrictWeight(EPark), 0.01f);
}

// The hero's walk through the demo city's districts, up to 40 m and into a
// side mission's spot: the layers that start and stop and the ambience
// groups' volumes, compared with the golden trace (remade by
// scripts/update_sound_path_golden after a look at what changed).
TEST_F(SoundManagerTest, HeroPathThroughTheDistrictsMatchesItsGoldenTrace) {
    game_.root = KQ_DEMO_APP_FOLDER;
    SonmoSoundManager& sound = Start();
    std::vector<uint8_t> table;
    ASSERT_TRUE(sound_writer::ReadFile(KQ_DEMO_TABLE_DIR "/MissionAmbiant.bin", &table));
    // The manager gets its table through the game's hook, so the demo's bytes have to be put in
    // the map before the load below.
    game_.files["MissionAmbiant.bin"] = table;
    sound.LoadMissionAmbienceTable();
    sound.EnableAmbience(true);
    struct Leg {
        const char* where;
        float to[3];
        const char* mission;
    };
    // The hero walks straight from one target to the next. The mission starts with the beach leg,
    // one leg before its spot, so its tension can build only when the hero comes within the
    // radius.
    const Leg legs[] = {
        {"park", {-100000.0f, 180000.0f, 0.0f}, nullptr},
        {"downtown", {0.0f, 120000.0f, 0.0f}, nullptr},
        {"plaza", {110000.0f, 170000.0f, 0.0f}, nullptr},
        {"plaza at 40 m", {110000.0f, 170000.0f, 4000.0f}, nullptr},
        {"downtown at 40 m", {20000.0f, 60000.0f, 4000.0f}, nullptr},
        {"beach", {-50000.0f, -110000.0f, 0.0f}, "side_pier_smugglers"},
        {"mission spot", {40000.0f, -90000.0f, 0.0f}, nullptr},
        {"pier", {110000.0f, -120000.0f, 0.0f}, nullptr},
    };
    const char* layers[] = {"m_ambient",     "zwa_downtown", "zwa_sky_downtown", "zwa_beach",
                            "zwa_sky_beach", "zwa_park",     "zwa_sky_park",     "zwa_pier",
                            "zwa_sky_pier",  "zwa_plaza",    "zwa_sky_plaza",    "zwa_tension"};
    // The trace prints these names without their first eight characters, the common "amb_zwa_". A
    // group added here needs that prefix too, and a new entry changes the golden trace.
    const char* groups[] = {"amb_zwa_gd_lp_downtown", "amb_zwa_gd_lp_beach", "amb_zwa_gd_lp_park",
                            "amb_zwa_gd_lp_pier",     "amb_zwa_gd_lp_plaza", "amb_zwa_tension",
                            "amb_zwa_ground_loop",    "amb_zwa_sky_loop"};
    std::string trace;
    char line[256];
    std::map<std::string, bool> live;
    // Equal to the first target, so the hero stands still for the first 120 frames and the park
    // settles before the walk begins.
    float from[3] = {-100000.0f, 180000.0f, 0.0f};
    int frame = 0;
    for (const Leg& leg : legs) {
        std::snprintf(line, sizeof line, "-- to %s\n", leg.where);
        trace += line;
        if (leg.mission != nullptr) {
            sound.MissionAmbience().StartTension(leg.mission);
            trace += std::string("start tension ") + leg.mission + "\n";
        }
        for (int step = 1; step <= 120; ++step) {
            // Runs from 1/120 to exactly 1, so a leg ends on its target. At step 60 of the way
            // downtown the hero is at x = -100000 + 100000 * 0.5 = -50000.
            const float t = static_cast<float>(step) / 120.0f;
            for (int i = 0; i < 3; ++i) {
                game_.hero[i] = from[i] + (leg.to[i] - from[i]) * t;
            }
            sound.Update(16);
            ++frame;
            for (const char* name : layers) {
                const bool now = sound.IsAmbienceLayerLive(name);
                // A layer not seen before reads as false from the map, so its first start is
                // written down and layers that never run leave no line. Only changes are traced,
                // which keeps the trace short enough to compare by eye.
                if (now != live[name]) {
                    std::snprintf(line, sizeof line, "frame %d: %s %s\n", frame,
                                  now ? "starts" : "ends", name);
                    trace += line;
                    live[name] = now;
                }
            }
            // Volumes are written at steps 40, 80 and 120, so the last of the three lines is taken
            // on the target itself. Three decimals keep small floating-point differences out of
            // the comparison.
            if (step % 40 == 0) {
                std::snprintf(line, sizeof line, "frame %d at (%.0f, %.0f, %.0f):", frame,
                              game_.hero[0], game_.hero[1], game_.hero[2]);
                trace += line;
                for (const char* group : groups) {
                    std::snprintf(line, sizeof line, " %s=%.3f", group + 8,
                                  static_cast<double>(sound.GetGroupVolume(group)));
                    trace += line;
                }
                trace += "\n";
            }
        }
        // The next leg starts where this one ended; without this the hero would jump back to the
        // first corner.
        for (int i = 0; i < 3; ++i) {
            from[i] = leg.to[i];
        }
    }
    const std::string actual = std::string(::testing::TempDir()) + "/hero_path.trace.txt";
    // Written before the golden trace is read, so that the run's own trace is there to look at
    // even when the golden one is missing or differs.
    sound_writer::WriteFile(actual, std::vector<uint8_t>(trace.begin(), trace.end()));
    std::vector<uint8_t> golden;
    ASSERT_TRUE(sound_writer::ReadFile(KQ_SONMO_TEST_DATA "/hero_path.trace.txt", &golden))
        << "no golden; the run's trace is " << actual;
    EXPECT_EQ(std::string(golden.begin(), golden.end()), trace) << "the run's trace is " << actual;
}

}  // namespace
