// The game's single entry to sound. It starts the sound engine with the
// game's sound pack, reverb, low-pass and flight wind, turns sound names into
// playing emitters, keeps the current music and ambient music, saves and
// restores the bus volumes, pauses with the app, follows the camera with the
// listener and builds the world ambience from the district bitmaps, the
// hero's height and the mission tension. One instance, made by the game's
// start-up and destroyed by its shutdown; game thread only (the engine and
// its plug-ins guard their own state).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VehicleSounds/vehicle_sounds.h"
#include "district_zones.h"
#include "mission_ambience.h"
#include "sonmo/sonmo.h"
#include "sound_player.h"

namespace sonmo {
class HqReverb;
class LowPassFilter;
class SonmoSoundPackXML;
}  // namespace sonmo
namespace sonmo_ambiences {
class Ambience;
}

// What the manager asks of the game: the hero, the camera, the game-flow
// state, the HUD, the quests, the settings and the save game. The game
// answers from its managers; tests answer what they script.
class ISoundGameHooks {
public:
    struct HeroMotion {
        bool onGround = true;
        float speed = 0.0f;
        float maxSpeed = 0.0f;
        float verticalSpeed = 0.0f;
        float verticalSpeedLimit = 0.0f;
    };
    // The active camera in centimetres: its point (the bounding-box centre
    // for a node placed by its box), its target and its up vector.
    struct CameraView {
        float position[3] = {};
        float target[3] = {};
        float up[3] = {0.0f, 1.0f, 0.0f};
    };

    virtual ~ISoundGameHooks() = default;
    // The application file system's root folder, without the final "/".
    virtual std::string RootFolder() { return "."; }
    // False without a hero.
    virtual bool HeroPosition(float /*position*/[3]) { return false; }
    virtual bool HeroMotionOf(HeroMotion* /*motion*/) { return false; }
    virtual std::string HeroBehaviourState() { return std::string(); }
    virtual bool HasSceneManager() { return false; }
    // False without an active camera.
    virtual bool ActiveCamera(CameraView* /*view*/) { return false; }
    // The type of the game-flow state machine's top state (3: the in-game
    // HUD), -1 without one.
    virtual int32_t TopStateType() { return -1; }
    // The HUD's dialogue widget (any entry shown) and voice-tips widget
    // (idle); false when either is missing.
    virtual bool HudVoiceWidgets(bool* /*dialogueShowsAny*/, bool* /*voiceTipsIdle*/) {
        return false;
    }
    // The quest manager's arena flag.
    virtual bool ArenaFight() { return false; }
    // The engine timer (milliseconds; it stands still while the game is
    // paused).
    virtual uint32_t EngineTimeMs() { return 0; }
    // The altitude layer's group of "SoundSettings"; false when it is absent.
    virtual bool AltitudeCurveOf(const char* /*layer*/, AltitudeCurve* /*curve*/) { return false; }
    // Group "Device" of "DeviceProfile".
    virtual float DeviceProfileFloat(const char* /*key*/, float fallback) { return fallback; }
    virtual std::string DeviceProfileString(const char* /*key*/, const char* fallback) {
        return fallback;
    }
    virtual bool DeviceProfileBool(const char* /*key*/, bool fallback) { return fallback; }
    // Writes the options save section now (its writer calls SaveVolumes).
    virtual void WriteOptionsSave() {}
    // Pauses the device's own music player when it plays.
    virtual void PauseMusicIfOtherAudioPlays() {}
    // A whole file of the game archives; false when it cannot be read.
    virtual bool ReadGameFile(const char* /*name*/, std::vector<uint8_t>* /*bytes*/) {
        return false;
    }
};

class SonmoSoundManager : public ISoundPlayer {
public:
    using TimerCallback = std::function<void(const std::string&)>;

    // The start-up sequence: never fails, missing pieces leave features
    // silent. The hooks must outlive the manager.
    explicit SonmoSoundManager(ISoundGameHooks* hooks);
    ~SonmoSoundManager() override;
    SonmoSoundManager(const SonmoSoundManager&) = delete;
    SonmoSoundManager& operator=(const SonmoSoundManager&) = delete;

    // The manager the game made, null before and after.
    static SonmoSoundManager* GetInstance();

    // --- Playing ---
    // Plays a sound or pack event at a position in centimetres (null plays at
    // the origin); an empty handle when nothing plays.
    sonmo::EmitterHandle PlaySound(const char* name, const float* position, const char* state,
                                   bool replace, bool cull) override;
    sonmo::EmitterHandle PlayAtListener(const char* name);
    void StopSound(sonmo::EmitterHandle& emitter) override;
    void StopMusic();
    void SetMusicState(const sonmo::EmitterHandle& emitter, const char* state);
    void SetCurrentMusicState(const char* state);
    void SetEmitterPosition(const sonmo::EmitterHandle& emitter, const float position[3]);
    void BlockSound(const char* name, int32_t ms);
    bool IsSoundAllowed(const char* name);
    bool PassesQualityFilter(const sonmo::EmitterParams& params) const;
    bool PassesVoiceFilter(const char* name, const sonmo::EmitterParams& params);
    float ComputeFlatDistanceGain(const float* position, float reference, float maximum);
    // The recent sounds, then the recent music, for the debug overlay.
    std::string DescribeState() const;

    // --- Volumes, pause and the frame ---
    void SetGroupVolume(const char* name, bool persist, float volume, float fadeSeconds);
    float GetGroupVolume(const char* name);
    void StopGroup(const char* name, float fadeSeconds);
    void ResumeGroup(const char* name);
    void MuteGroupFor(const char* name, int32_t ms);
    void RestoreGroupVolume(const std::string& name);
    void AddTimer(const char* name, int32_t ms, TimerCallback callback);
    // The options save section's five volumes, in its order: "SFX",
    // "MUSIC", "VO", "master" and the wind's.
    void SaveVolumes(float volumes[5]);
    void LoadVolumes(const float volumes[5]);
    void PauseAll();
    void ResumeAll();
    void CheckDeviceMusic();
    void SetWindEnabled(bool enabled);
    void StartLowpassFadeIn(int32_t ms);
    void StartLowpassFadeOut(int32_t ms);
    void Update(int32_t elapsedMs);
    // How long an entry held in memory may go without a play before its
    // buffer is let go.
    static constexpr int32_t kIdleSourceMs = 10000;

    // --- World ambience ---
    void StartAmbienceLayer(const char* name);
    void StopAmbienceLayer(const char* name);
    void RemoveAmbienceLayer(const char* name);
    void StopAllAmbienceLayers();
    void PauseAmbienceLayers();
    void ResumeAmbienceLayers();
    void EnableAmbience(bool enabled);
    void SetArenaAmbience(bool on);
    static void OnAmbienceEvent(const char* sound, uint8_t flag, void* user, float x, float y,
                                float z);
    void UpdateAmbience();

    // The quest manager's call when it loads its configuration.
    void LoadMissionAmbienceTable();
    CMissionAmbience& MissionAmbience() { return mMission; }
    bool IsAmbienceLayerLive(const std::string& name) const { return mLayers.count(name) != 0; }
    const sonmo::EmitterHandle& MusicEmitter() const { return mMusic; }
    const sonmo::EmitterHandle& AmbienceEmitter() const { return mAmbienceMusic; }
    float DistrictWeight(int32_t district) const { return mDistrictWeights[district]; }
    float WindLevel() const { return mWindLevel; }
    bool WindEnabled() const { return mWindEnabled; }
    int32_t LowpassFadeInRemaining() const { return mLowpassInRemaining; }
    int32_t LowpassFadeOutRemaining() const { return mLowpassOutRemaining; }
    vehicle_sounds::VehicleSounds* Wind() { return mWind.get(); }
    sonmo::SonmoSoundPackXML* Pack() { return mPack.get(); }
    // Whether the start-up loaded the sound pack.
    bool PackLoaded() const { return mPackLoaded; }

private:
    struct DistrictLayer {
        std::string ambienceLayer;
        std::string skyLayer;
        std::string groundLoopGroup;
        float level = 0.0f;
    };
    struct Timer {
        int32_t remainingMs = 0;
        TimerCallback callback;
    };

    void SetDistrictNames();
    void UpdateWind();
    void UpdateListener();
    void UpdateAmbientMusicHeight(float height);
    void UpdateZones(const float hero[3]);
    void UpdateAltitudeLayers(float height);
    float EvaluateAltitudeLayer(const char* layer, EAltitudeKind kind, float height);
    void SendWindRpm(int32_t rpm);
    // The entry's data source: loaded anew for a streamed or RAM entry, the
    // shared one of an entry loaded decoded.
    sonmo::DataHandle LoadSource(int32_t soundIndex, const sonmo::DataSourceParams& source);

    ISoundGameHooks* mHooks;
    vehicle_sounds::VehicleSoundsParams mWindParams;
    std::unique_ptr<sonmo::HqReverb> mReverb;
    std::unique_ptr<sonmo::LowPassFilter> mLowpass;
    int32_t mLowpassInTotal = 0;
    int32_t mLowpassInRemaining = 0;
    int32_t mLowpassOutTotal = 0;
    int32_t mLowpassOutRemaining = 0;
    std::unique_ptr<sonmo::SonmoSoundPackXML> mPack;
    std::unique_ptr<vehicle_sounds::VehicleSounds> mWind;
    bool mWindEnabled = true;
    float mWindLevel = 0.0f;
    float mWindSmoothing = 0.018f;
    bool mAmbienceEnabled = false;
    sonmo::EmitterHandle mMusic;
    sonmo::EmitterHandle mAmbienceMusic;
    int32_t mLastHeightState = -1;
    DistrictBitmap mBitmaps[EDistrictCount];
    DistrictLayer mDistricts[EDistrictCount];
    float mDistrictWeights[EDistrictCount] = {};
    float mDistrictSmoothing = 0.2f;
    std::map<std::string, std::unique_ptr<sonmo_ambiences::Ambience>> mLayers;
    std::list<std::string> mRemovalQueue;
    float mTension = 0.0f;
    CMissionAmbience mMission;
    std::deque<std::string> mRecentSounds;
    std::deque<std::string> mRecentMusic;
    std::string mQuality = "high";
    std::map<std::string, Timer> mTimers;
    sonmo::SonmoEngine* mEngine = nullptr;
    std::map<std::string, int32_t> mBlocked;
    // The sources of the pack's entries held in memory (loaded decoded or
    // to memory), by sound index: one buffer per entry, shared by its plays
    // (LoadSource), and how long each has gone without a play. An entry idle
    // for kIdleSourceMs is let go, so that what it holds goes back to the
    // sounds' total for the entries played next.
    struct SharedSource {
        sonmo::DataHandle data;
        int32_t idleMs = 0;
    };
    std::map<int32_t, SharedSource> mDecodedSources;
    void ReleaseIdleSources(int32_t elapsedMs);
    int32_t mVoiceGroup = -2;
    int32_t mListenerCounter = 0;
    float mLastAltitude = -10000.0f;
    bool mHasFileSystem = false;
    bool mPackLoaded = false;
};
