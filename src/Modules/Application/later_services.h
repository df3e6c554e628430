// The services of later subsystems that the game's start-up, frame and
// shutdown hold or call: the sound manager, the store
// facade, the pop-up library with its CRM manager and the lobby client, each
// as the least the game needs of it. Like the managers (later_managers.h)
// their operations record themselves in the game trace.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "later_managers.h"
#include "time_scale.h"
#include "visual_effects.h"

// The game's sound manager: group volumes, pause and resume of everything or
// of one group, and the crossfade between the normal and the slow-motion
// routes that the time scale asks for while the manager lives. Played
// effects ask it for their sounds; with no sound engine yet nothing plays.
class SonmoSoundManager : public TGameGlobal<SonmoSoundManager>,
                          public ITimeScaleSoundRoute,
                          public IEffectSoundPlayer {
public:
    SonmoSoundManager();
    ~SonmoSoundManager() override;
    void StartAux2Crossfade(int32_t ms) override { GameTrace("Sound.StartAux2Crossfade(%d)", ms); }
    void StartAux1Crossfade(int32_t ms) override { GameTrace("Sound.StartAux1Crossfade(%d)", ms); }
    void PauseAll() { GameTrace("Sound.PauseAll"); }
    void ResumeAll() { GameTrace("Sound.ResumeAll"); }
    void ResumeGroup(const char* group) { GameTrace("Sound.ResumeGroup(%s)", group); }
    void StopGroup(const char* group, float fadeSeconds) {
        GameTrace("Sound.StopGroup(%s,%g)", group, static_cast<double>(fadeSeconds));
    }
    // The world's ambience sounds play only while enabled.
    void EnableAmbience(bool enabled) { GameTrace("Sound.EnableAmbience(%d)", enabled ? 1 : 0); }
    // Sets a group's volume; `immediately` skips the fade.
    void SetGroupVolume(const char* group, float volume, bool immediately);
    float GetGroupVolume(const char* group) const;
    // While the device's own music plays, the game's music stays silent.
    void MuteMusicWhileDeviceMusicPlays() { mMuteForDeviceMusic = true; }
    bool MutesForDeviceMusic() const { return mMuteForDeviceMusic; }
    std::string DescribeState() const;
    sonmo::EmitterHandle PlaySound(const std::string& /*name*/,
                                   const vertix::core::vector3df& /*position*/,
                                   const char* /*state*/, bool /*replace*/,
                                   bool /*distanceCulling*/) override {
        return sonmo::EmitterHandle();
    }
    void StopSound(const sonmo::EmitterHandle& /*emitter*/) override {}
    // A sound or pack event by name without position (the menus' and
    // popups' sounds); recorded until the sound engine plays them.
    sonmo::EmitterHandle PlaySound(const char* name) {
        GameTrace("Sound.PlaySound(%s)", name);
        return sonmo::EmitterHandle();
    }

private:
    std::map<std::string, float> mVolumes;
    bool mMuteForDeviceMusic = false;
};
// The sound manager, made when none exists.
SonmoSoundManager& EnsureSoundManager();

namespace iap {
// The store facade, one per process.
class Store {
public:
    static std::shared_ptr<Store> GetInstance();
    // Creates the facade from the online client, which must be alive; the
    // facade already made when one exists.
    static std::shared_ptr<Store> CreateSingleInstance(std::weak_ptr<void> onlineClient);
    // Drops the process's facade (shutdown, tests).
    static void ReleaseInstance();
};
}  // namespace iap

// The pop-up library, one per process.
class PopUpsLib {
public:
    static std::shared_ptr<PopUpsLib> CreateSingleInstance(std::weak_ptr<void> platform,
                                                           std::weak_ptr<void> store,
                                                           std::weak_ptr<void> onlineClient,
                                                           const std::string& text);
    static std::shared_ptr<PopUpsLib> GetInstance();
    static void ReleaseInstance();
};

// The CRM manager: saves its state on pause, restores it on resume.
class CrmManager {
public:
    explicit CrmManager(std::weak_ptr<PopUpsLib> popups);
    ~CrmManager();
    static std::shared_ptr<CrmManager> GetInstance();
    void OnPause() { GameTrace("CrmManager.OnPause"); }
    void OnResume() { GameTrace("CrmManager.OnResume"); }
    void Reset() { GameTrace("CrmManager.Reset"); }

private:
    std::weak_ptr<PopUpsLib> mPopups;
};
// Publishes the manager the game holds (weakly).
void SetCrmManagerInstance(const std::shared_ptr<CrmManager>& manager);

// The lobby rooms client, held weakly process-wide.
class HalcetLobbyManager {
public:
    static std::shared_ptr<HalcetLobbyManager> GetShared();
    static void Release();
};

// The in-game browser of the pop-up library.
void InitInGameBrowser();

// --- Device and session values ---

// The device key ("iphone4s", "simulator"; the core package's device services).
std::string GetDeviceModelName();
// "Iphone5", "Iphone4" or "Ipad", from the main screen's aspect ratio.
std::string GetDeviceClassName();
// The game's language index of the device language (-1 when it has none).
int32_t GetDeviceLanguageIndex();
bool IsInternetReachable();
// Whether the device's own music player is playing.
bool IsDeviceMusicPlaying();
void SetDeviceMusicPlaying(bool playing);
// The server time taken as local time of day: h * 3600 + m * 60 + s.
int32_t GetTimeOfDaySeconds();
// The documents and cache folders of the app.
std::string GetDocumentsPathFor();
std::string GetCacheFolder();
// The stored data-centre choice ("datacenter" in the documents folder).
std::string ReadDataCenterChoice();

// Markers the platform delegate sets when the app is opened from a push
// notification or a gift was received.
struct SLaunchMarkers {
    bool notificationLaunch = false;
    int32_t pendingTrackingId = -1;
    bool secondFlag = false;
    int32_t firstFurtherId = -1;
    int32_t secondFurtherId = -1;
    bool receivedGiftPending = false;
};
SLaunchMarkers& LaunchMarkers();
// The core package's gift alert (flag-only when `first`).
void ShowReceiveGiftAlert(bool first, bool second);

// Set once a play-time upload succeeded; the next resume uploads again.
extern bool PlayTimeUploadReady;
