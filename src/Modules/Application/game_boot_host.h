// The boot sequence's view of the game (boot_sequence.h): the pause-corrected
// clock, the online session, the save manager and its boot values, the
// system popups and the device's notices, the preload's work and the
// hand-over to the main menu. Made and owned by the loading screen; main
// thread only.
//
// The boot's stored values (the game version last run, the last launch, the
// pending time, the first-time flag and the cloud-upload mark) live in the
// save's key-value document, so a save without them reads as a fresh
// install and older readers skip them.
#pragma once

#include <cstdint>
#include <string>

#include "boot_sequence.h"

#include "vertix/core/vector3d.h"

class CLayeredSceneManager;
class CLoadingScreen;
namespace vertix::io {
class CFileSystem;
}
namespace vertix::scene {
class CSceneManager;
}

// The clock the boot and the level loading wait on: kqf::GetMilliseconds
// minus the game's pauses, or, in a run that repeats (fixed frame times),
// the application's frame clock.
int64_t GameScreenClockMs();

class CGameBootHost final : public IBootHost {
public:
    // The document keys of the stored values.
    static constexpr const char* kVersionKey = "_boot_version";
    static constexpr const char* kLastLaunchKey = "_boot_last_launch";
    static constexpr const char* kPendingTimeKey = "_boot_pending_time";
    static constexpr const char* kFirstTimeKey = "_boot_first_time";
    static constexpr const char* kUploadPendingKey = "_boot_upload_pending";

    // `screen` (may be null in tests) gets the percentage text, the base
    // update, the change to the main menu and, without popups, the notices'
    // answers.
    explicit CGameBootHost(CLoadingScreen* screen) : mScreen(screen) {}

    int64_t PauseCorrectedClockMs() override;
    void BaseUpdate(int32_t deltaMs) override;
    bool HasOnlineManager() override;
    int32_t UpdateState() override;
    bool IsLoginFinished() override;
    int64_t ServerTime() override;
    bool AllSectionsReady() override;
    bool SaveFileExistedAtStart() override;
    bool CloudCheckDone() override;
    std::string StoredVersion() override;
    void StoreVersion(const char* version) override;
    int32_t LanguageIndex() override;
    int64_t LastLaunchTime() override;
    void SetLastLaunchTime(int64_t serverSeconds) override;
    bool FirstTimeSectionFlag() override;
    void ClearFirstTimeSectionFlag() override;
    void ReloadOptions() override;
    int32_t PendingTime() override;
    void SendPendingTime(int32_t value) override;
    bool GameFirstTime() override;
    void SetGameFirstTime(bool firstTime) override;
    void SetFirstLaunchToday(bool firstToday) override;
    bool LowStorageWarningShowing() override;
    bool IsInternetReachable() override;
    bool IsDeviceLimitAlertShowing() override;
    bool IsInGameBrowserShowing() override;
    bool IsGiftAlertShowing() override;
    void ShowDeviceLimitAlert() override;
    bool PopupBusy() override;
    void ShowUpdatePrompt(bool required) override;
    void ShowAgeGate() override;
    void ShowVersionNotes() override;
    void ShowCloudReminder() override;
    void OpenStorePage() override;
    void RunPreloadStep(int32_t subStep) override;
    void UpdateStreaming() override;
    void SendPromotionGameInfo() override;
    void SetPendingLaunchRecord(int64_t serverTime, bool firstTime) override;
    void RefreshDailyQuests() override;
    void TrackLaunch(bool firstTime) override;
    void LoadDailyQuestTable() override;
    void DropPendingLanguageTracking() override;
    void ChangeToMainMenu() override;
    void RestartLogin() override;
    void SetCloudUploadPending() override;
    void SetProgressText(const char* text) override;

    const std::string& ProgressText() const { return mProgressText; }

    // Preload sub-step 1: the visual manager, made when missing and
    // initialised when it never was. The game's render set-up makes and
    // initialises it earlier on the same start-up, and a second Init would
    // read its effect definitions and load its effect library again, so
    // there this changes nothing. True when it initialised one.
    static bool EnsureVisualManager();

    // Preload sub-step 2's decision: when the visual manager's "Shader"
    // parameters switch "SunOcclusion" on and no sun grid exists yet, makes
    // one (reading through `files`) and attaches it to `scene`. True when
    // it made one.
    static bool AttachSunOcclusion(CLayeredSceneManager* scene, vertix::io::CFileSystem* files);

    // The boot's sends that must be taken (the pending time) tried again
    // once their pause is over; the game's frame calls it.
    static void UpdateRetries();
    static bool IsPendingTimeSending();
    static int32_t PendingTimeAttempts();

    // The hero's position in the save (its section's defaults without one).
    static vertix::core::vector3df SavedPlayerPosition();
    // Preload sub-step 5's placement, before the level streams: the active
    // camera, when the scene manager has one, moves to `saved` and keeps the
    // direction it looks in, so that the streaming starts where the player
    // comes back. True when a camera was placed.
    static bool PlaceCameraAtSavedPosition(vertix::scene::CSceneManager* scene,
                                           const vertix::core::vector3df& saved);

private:
    // Preload sub-steps 2 and 3: the sun grid made and attached to the
    // game's scene manager, then "level_01.soc" loaded into it.
    void AttachLevelSunOcclusion();
    void LoadLevelSunOcclusion();
    // Preload sub-step 4: the level's dynamic occluders from its archive.
    void LoadLevelOccluders();
    // Preload sub-step 8: the level's navigation mesh.
    void LoadLevelNavigationMesh();

    CLoadingScreen* mScreen;
    std::string mProgressText;
    bool mStreamingFollowed = false;
};
