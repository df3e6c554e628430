// The loading screen's boot: the frame clock, the seventeen boot steps
// (splash, update prompt, age notice, version notes, cloud reminder, the
// wait for the login and the save), the twelve preload sub-steps, the
// percentage and the hand-over to the main menu. The sequence decides; what
// it shows, loads and stores goes through IBootHost, which the loading
// screen implements over the game's managers and tests implement with
// records. Main thread only.
#pragma once

#include <cstdint>
#include <string>

// What the boot reads from and asks of the game.
class IBootHost {
public:
    virtual ~IBootHost() = default;

    // kqf::GetMilliseconds minus the game's two accumulated pause counters.
    virtual int64_t PauseCorrectedClockMs() = 0;
    // The menu base's update (movie, running time, system popups).
    virtual void BaseUpdate(int32_t deltaMs) = 0;

    // The online manager and its login.
    virtual bool HasOnlineManager() = 0;
    // 0 none, 1 required, 2 optional.
    virtual int32_t UpdateState() = 0;
    virtual bool IsLoginFinished() = 0;
    virtual int64_t ServerTime() = 0;

    // The save manager.
    virtual bool AllSectionsReady() = 0;
    virtual bool SaveFileExistedAtStart() = 0;
    virtual bool CloudCheckDone() = 0;
    virtual std::string StoredVersion() = 0;
    // Stores the version text and saves the options section.
    virtual void StoreVersion(const char* version) = 0;
    virtual int32_t LanguageIndex() = 0;
    virtual int64_t LastLaunchTime() = 0;
    // Stores it and saves the profile section.
    virtual void SetLastLaunchTime(int64_t serverSeconds) = 0;
    virtual bool FirstTimeSectionFlag() = 0;
    // Clears the first-time section's flag and saves that section.
    virtual void ClearFirstTimeSectionFlag() = 0;
    // Reloads the options section; its pending time value.
    virtual void ReloadOptions() = 0;
    virtual int32_t PendingTime() = 0;
    // Sends the pending time until it is taken; success stores 0.
    virtual void SendPendingTime(int32_t value) = 0;

    // The game object.
    virtual bool GameFirstTime() = 0;
    virtual void SetGameFirstTime(bool firstTime) = 0;
    virtual void SetFirstLaunchToday(bool firstToday) = 0;
    virtual bool LowStorageWarningShowing() = 0;

    // The device and its notices.
    virtual bool IsInternetReachable() = 0;
    virtual bool IsDeviceLimitAlertShowing() = 0;
    virtual bool IsInGameBrowserShowing() = 0;
    virtual bool IsGiftAlertShowing() = 0;
    virtual void ShowDeviceLimitAlert() = 0;

    // The system popups.
    virtual bool PopupBusy() = 0;
    virtual void ShowUpdatePrompt(bool required) = 0;
    virtual void ShowAgeGate() = 0;
    virtual void ShowVersionNotes() = 0;
    virtual void ShowCloudReminder() = 0;
    virtual void OpenStorePage() = 0;

    // The preload's work for sub-steps 1-5 and 8 (only while wanted) and 9
    // (always); the streaming update around the saved player position that
    // precedes each sub-step once the splash is over.
    virtual void RunPreloadStep(int32_t subStep) = 0;
    virtual void UpdateStreaming() = 0;

    // The hand-over's reports.
    virtual void SendPromotionGameInfo() = 0;
    virtual void SetPendingLaunchRecord(int64_t serverTime, bool firstTime) = 0;
    virtual void RefreshDailyQuests() = 0;
    virtual void TrackLaunch(bool firstTime) = 0;
    virtual void LoadDailyQuestTable() = 0;
    virtual void DropPendingLanguageTracking() = 0;
    virtual void ChangeToMainMenu() = 0;

    // A later pass's entry: the login runs again and the save is marked
    // for a cloud upload.
    virtual void RestartLogin() = 0;
    virtual void SetCloudUploadPending() = 0;

    // The percentage's text ("Loading.Loading._txt").
    virtual void SetProgressText(const char* text) = 0;
};

class CBootSequence {
public:
    static constexpr const char* kGameVersion = "1.3.1e";
    static constexpr int32_t kSplashMs = 1500;
    static constexpr int32_t kOnlineWaitMs = 15000;
    static constexpr int32_t kLastStep = 16;
    static constexpr int32_t kPreloadSteps = 12;
    // The colour word the splash is drawn on.
    static constexpr uint32_t kSplashColour = 0xff100f83u;

    // Reads the process-wide flags; `deviceModel` is the readable model
    // name (`GetDeviceModelName`).
    CBootSequence(IBootHost& host, const std::string& deviceModel);

    // Starts at step 0 and reads the clock; a later pass of the run
    // restarts the login and marks the save for a cloud upload.
    void Enter();
    void Update(int32_t deltaMs);

    // Popup callbacks. The notice callback only acts while the current
    // state is the loading screen; the caller checks that.
    void OnNoticeClosed();
    void OnCloudReminderClosed() { mStep = 13; }
    void OnUpdatePromptResult(int32_t result);

    int32_t Step() const { return mStep; }
    int32_t SplashTimeMs() const { return mSplashMs; }
    int32_t OnlineWaitMs() const { return mOnlineWaitMs; }
    int32_t PreloadStep() const { return mPreloadStep; }
    bool PreloadDone() const { return mPreloadDone; }
    float Progress() const { return mProgress; }
    int64_t ElapsedMs() const { return mElapsedMs; }
    bool IsSplashShowing() const { return mSplashMs >= 1; }

    // Process-wide flags; tests reset them.
    static bool LaunchedFlag();
    static bool UnsupportedDeviceFlag();
    static void SetInterruptedCloudCheck(bool interrupted);
    static void ResetProcessFlags();

    // The data centre a movie command chooses ("server_Selected" with
    // "China" or "World"), or null for any other command.
    static const char* SelectedDataCenter(const char* command, const char* argument);
    // "iphone4" exactly, once lower-cased, cut at "(" and without blanks.
    static bool IsUnsupportedModel(const std::string& modelName);
    // "NA_LoadingLogo_%s.png" for the language's code; the languages
    // without a logo of their own get the English one.
    static std::string LoadingLogoName(int32_t languageIndex);
    // The splash picture scaled to the screen's width and centred.
    struct Rect {
        float x0, y0, x1, y1;
    };
    static Rect SplashRect(int32_t screenW, int32_t screenH, int32_t textureW, int32_t textureH);

private:
    void RunStep(int32_t delta);
    void LoadLevelSupportData();
    void UpdateProgressText(int32_t deltaMs);
    void HandOver();

    IBootHost& mHost;
    int64_t mElapsedMs = 0;
    int64_t mLastStamp = 0;
    int32_t mSplashMs = kSplashMs;
    int32_t mOnlineWaitMs = kOnlineWaitMs;
    int32_t mPreloadStep = 0;
    bool mPreloadDone = false;
    bool mPreloadWanted = true;
    float mProgress = 0.0f;
    int32_t mStep = 0;
};
