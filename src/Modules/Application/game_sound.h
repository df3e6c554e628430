// The game's side of its sound manager: the hooks the manager asks (the
// hero, the camera, the top screen, the HUD's voice widgets, the quests'
// arena flag, the settings, the save game and the device's music player),
// answered from the game's managers, and the three roads the lower
// libraries play through (the time scale's low-pass fades, played effects'
// sounds, and game objects' sounds by id). One instance, made with the
// manager by EnsureSoundManager and destroyed with it by DestroySoundManager.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "object_services.h"
#include "sonmo_sound_manager.h"
#include "time_scale.h"
#include "visual_effects.h"

class CGameSound : public ISoundGameHooks,
                   public ITimeScaleSoundRoute,
                   public IEffectSoundPlayer,
                   public IObjectSoundManager {
public:
    CGameSound();
    ~CGameSound() override;
    CGameSound(const CGameSound&) = delete;
    CGameSound& operator=(const CGameSound&) = delete;

    // The game's instance; null before EnsureSoundManager and after
    // DestroySoundManager.
    static CGameSound* GetInstance();
    SonmoSoundManager& Manager() { return *mManager; }

    // --- ISoundGameHooks ---
    std::string RootFolder() override;
    bool HeroPosition(float position[3]) override;
    bool HeroMotionOf(HeroMotion* motion) override;
    std::string HeroBehaviourState() override;
    bool HasSceneManager() override;
    bool ActiveCamera(CameraView* view) override;
    int32_t TopStateType() override;
    bool HudVoiceWidgets(bool* dialogueShowsAny, bool* voiceTipsIdle) override;
    bool ArenaFight() override;
    uint32_t EngineTimeMs() override;
    bool AltitudeCurveOf(const char* layer, AltitudeCurve* curve) override;
    float DeviceProfileFloat(const char* key, float fallback) override;
    std::string DeviceProfileString(const char* key, const char* fallback) override;
    bool DeviceProfileBool(const char* key, bool fallback) override;
    void WriteOptionsSave() override;
    void PauseMusicIfOtherAudioPlays() override;
    bool ReadGameFile(const char* name, std::vector<uint8_t>* bytes) override;

    // --- ITimeScaleSoundRoute: the slow motion's low-pass fades ---
    void StartAux2Crossfade(int32_t ms) override;
    void StartAux1Crossfade(int32_t ms) override;

    // --- IEffectSoundPlayer ---
    sonmo::EmitterHandle PlaySound(const std::string& name, const vertix::core::vector3df& position,
                                   const char* state, bool replace, bool distanceCulling) override;
    void StopSound(const sonmo::EmitterHandle& emitter) override;

    // --- IObjectSoundManager: ids of played emitters, dropped once stopped
    // or once the engine has let the emitter go (a one-shot that ended) ---
    DistrictWeights GetDistrictWeights() const override;
    SoundEmitterHandle PlaySound(const std::string& name, const vertix::core::vector3df& position,
                                 const std::string& event, int32_t replace, int32_t cull) override;
    bool IsValid(SoundEmitterHandle emitter) const override;
    void Stop(SoundEmitterHandle emitter) override;
    void SetPosition(SoundEmitterHandle emitter, const vertix::core::vector3df& position) override;
    void SendState(SoundEmitterHandle emitter, const std::string& state) override;
    void StopMusic() override;
    void SetMusicState(const std::string& state) override;
    void StopGroup(const std::string& group, float fadeSeconds) override;
    void BlockSound(const std::string& name, int32_t ms) override;

    // The emitters game objects hold, for the program's traces: the name
    // and last state sent of an id still playing, or null. A one-shot is
    // kept by the engine's emitter id alone: a reference would keep it (its
    // stream, buffers and open file) alive for the rest of the run. A loop
    // is held until it is stopped.
    struct KeptEmitter {
        int64_t emitterId = -1;
        sonmo::EmitterHandle held;
        std::string name;
        std::string state;
    };
    const KeptEmitter* Find(SoundEmitterHandle emitter) const;

    // Plays a sound by name at the listener (the menus' and pop-ups' sounds).
    void PlayInterfaceSound(const char* name);
    // The same, kept under an id until it is stopped (Stop) or ends, for the
    // HUD's loops and warnings that stop when their widget says so.
    SoundEmitterHandle PlayKeptInterfaceSound(const char* name);
    // The last interface sounds asked for, oldest first (at most 8), whether
    // or not the pack holds them.
    const std::deque<std::string>& InterfaceSoundsAsked() const { return mInterfaceAsked; }
    void ForgetInterfaceSoundsAsked() { mInterfaceAsked.clear(); }

    // Names a sound the pack holds neither as a sound nor as an event, once a
    // run and name (a loaded pack only): the demo's content must hold every
    // name its runs play.
    void ReportMissing(const char* name);

private:
    // Drops the ids whose emitters the engine no longer knows.
    void DropFinished() const;
    // A new id for a playing emitter; the invalid handle for an empty one.
    SoundEmitterHandle Keep(const sonmo::EmitterHandle& emitter, const std::string& name,
                            const std::string& state);
    // A counted handle on a kept id's emitter for one call; empty once the
    // engine has destroyed it.
    sonmo::EmitterHandle EmitterOf(const KeptEmitter& kept) const;

    // The table's size at which a play first walks it for ended emitters.
    static constexpr size_t kFirstDropAt = 64;

    std::unique_ptr<SonmoSoundManager> mManager;
    mutable std::map<int32_t, KeptEmitter> mKept;
    mutable size_t mDropAt = kFirstDropAt;
    int32_t mNextId = 0;
    std::deque<std::string> mInterfaceAsked;
    std::set<std::string> mReported;
};

class IActionMedia;
// The behaviour graphs' media actions as the level hands them to its
// objects: a group's mute goes to the game's sound manager (nothing happens
// while none exists).
std::unique_ptr<IActionMedia> MakeGameActionMedia();

// The sound manager, made with its game side when none exists.
SonmoSoundManager& EnsureSoundManager();
// Destroys the manager and its game side (the game's shutdown).
void DestroySoundManager();
// Gives the manager the volumes the save game's play-time section holds
// (start-up, once the save game is loaded), then pauses the device's own
// music when the game's is to be heard.
void ApplySavedSoundVolumes();
