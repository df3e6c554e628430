// The game singleton: created in the application's Init, started on the
// first frame once the engine device exists (31 steps: platform services,
// online client, settings, archives, device profile, workers, texture
// policy, overlays, sound, every manager in a fixed order, the render
// configuration, the save game, the language and the loading screen),
// updated and drawn every later frame, paused and resumed by the lifecycle
// events, and shut down in a fixed order at teardown. It owns the handles to
// the platform services, the online client, the store, the pop-up library
// and the CRM manager; the managers it builds own themselves through their
// globals.
//
// Tests make a game of their own through the maker (application tests) or
// drive this one step by step.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kqf/event.h"
#include "kqwebtools/kqwebtools.h"
#include "vertix/ref_counted.h"

class IGameDemo;
class Nimbra;
namespace platformbase {
class PlatformServices;
}
class PopUpsLib;
class CrmManager;
class CGameState;
class CMenuBase;
namespace iap {
class Store;
}
namespace kqf {
class TaskThread;
}
namespace vertix {
class CGUIStaticText;
namespace io {
class CFileSystem;
}
namespace video {
class IRenderTarget;
}
}  // namespace vertix

class CGame : public kqf::EventReceiver {
public:
    using Maker = CGame* (*)();

    // The Nimbra client's built-in product id and the service locator's host
    // are settings of the "Device" group (online_settings.h).
    static constexpr int32_t kFreeSpaceThresholdMB = 400;
    static constexpr int32_t kDataCenterRetryMs = 10000;
    static constexpr int32_t kStatisticsRefreshMs = 1000;
    // The bitmap-font image the engine GUI writes in.
    static constexpr const char* kGuiFontFile = "DebugFont.xml";

    ~CGame() override;
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    // Which game Create makes; null puts the game's own back. Tests of the
    // application install their own.
    static void SetMaker(Maker maker);
    // Makes the game singleton when none exists and records the launch time
    // of day; null when no game can be made.
    static CGame* Create();
    static CGame* GetInstance();
    // Runs Init on the instance.
    static void Start();
    // Shuts the game down, deletes it, then clears and deletes the game-flow
    // state machine. Nothing without a game.
    static void Destroy();
    static void PauseGame(CGame* game) { game->PauseGame(); }
    // The device profile's "FPSLimit", a least frame time in milliseconds (0
    // no limit), held to what the frame limiter can wait for: 0 to the
    // longest frame step. A value outside is clamped with a line, once for
    // each value the profile gives.
    static int32_t ProfileFrameTimeLimit();

    // --- What the application object calls ---
    // Start-up, on the first frame after the engine device was made (it may
    // be missing when its creation failed).
    virtual void Init();
    virtual void Update(int32_t deltaMs);
    virtual void Render();
    virtual void Shutdown();
    // The framework's current orientation mask, every frame it is known:
    // 4 turns the main framebuffer to 3, 8 to 1.
    virtual void OnOrientationChanged(int32_t orientation);
    virtual void PauseGame() { Pause(); }
    virtual void ResumeGame() { Resume(); }
    bool IsPaused() const { return mPaused; }
    // A pop-up of the pop-up library is on screen: the state on top pauses
    // (the HUD hides its controls and its play stops) with the sounds, and
    // comes back when the pop-up closes. Repeated reports change nothing.
    void SetPopupCover(bool covered);
    bool IsPopupCovering() const { return mPopupCovered != nullptr; }
    bool IsInitialised() const { return mInitialised; }

    // Registered with priority 200: "became active" clears the launch
    // markers; never consumes an event.
    bool OnEvent(kqf::CoreEvent& event) override;

    // --- Start-up and shutdown ---
    void MountArchives(vertix::io::CFileSystem* fileSystem);
    // The folders and archives, from the documents and cache folders and the
    // device class ("Iphone5", "Iphone4", "Ipad").
    static void MountArchiveList(vertix::io::CFileSystem* fileSystem, const std::string& documents,
                                 const std::string& cache, const std::string& deviceClass);
    void CheckFreeSpace();
    // Each frame: the full-disk box while a save write is failing for want
    // of space (shown once for each time the disk filled, over whatever
    // screen is up), hidden once the save stores again.
    void CheckSaveSpace();
    // A test's view of what a kill between two frames leaves behind: with
    // the setting "save.snapshotFolder", the save folder's files are copied
    // into a folder of that one named by the frame's number at the end of
    // every frame in which one of them changed.
    void SnapshotSaveFolder();
    // The save game's language, or the device's stored in the save game when
    // it holds none, becomes the text's language.
    void ApplySavedLanguage();
    void CreateOnlineClient();
    void EnsurePlatformServices();
    std::shared_ptr<Nimbra> GetOnlineClient() const { return mOnlineClient; }
    void CreateManagers();
    void ConfigureRendering();
    void DestroyManagers();
    void StartWorkers();
    // Runs what is queued for the workers on this thread, then retires them.
    void StopWorkers();
    // The workers while they run (null before StartWorkers and after
    // StopWorkers).
    kqf::TaskThread* CpuWorker() const { return mCpuWorker; }
    kqf::TaskThread* WorldWorker() const { return mWorldWorker; }

    // --- Frame ---
    void Pause();
    void Resume();
    void ClearLaunchMarkers();
    // True when this update runs the full world step (step 5 of the frame).
    bool DecideWorldStep(bool* cameraOnly) const;

    // --- Overlays, server clock, data centres ---
    void CreateFpsOverlay();
    void UpdateStatistics();
    void ListDataCenters();
    void SyncServerTime();
    void OnServerTime(int32_t result, int64_t answer);
    int32_t GetServerTime() const;
    void OnPlayTimeUploaded(int32_t result);
    const std::string& StatisticsLine() const { return mStatisticsLine; }

    // --- The demonstration ---
    // What the game demonstrates (game_demo.h), called at its fixed points;
    // null for none. The program owns it; it must outlive the game.
    void SetDemo(IGameDemo* demo) { mDemo = demo; }
    IGameDemo* Demo() const { return mDemo; }

    // --- Screen shortcuts ---
    static void ReturnToMainMenu();
    static void RestartFromLoadingScreen();
    // Leaves play the way a return to the main menu does (the level, the
    // world and every screen gone, the trail emptied) and starts `next`, the
    // loading screen a hard reset begins the game again with.
    static void LeavePlayFor(CMenuBase* next);
    static void PushLoadingScreen();
    static void OpenScreen(int32_t type);
    static void OnStoreStateChange(int32_t first, int32_t second);
    static bool IsTutorialStepListed();
    static int32_t GetTopScreenId();
    static int32_t GetTopScreenCompanion() { return -1; }

    // --- State the Parts name, readable by tests ---
    bool fpsOverlayShown = false;
    // The scene reaches the screen through the compose chain (game_compose.h).
    bool composeChain = false;
    // The physics debug view and the navigation mesh are drawn over the
    // scene (off unless asked for, whatever the level settings say).
    bool physicsDebug = false;
    bool navMeshDebug = false;
    // The loading screen runs the boot (loading_screen.h).
    bool boot = false;
    // Set by the boot's hand-over: the first launch of this calendar day,
    // and the first run after installation.
    bool firstLaunchToday = false;
    bool firstTime = false;
    // The data centre the loading movie's region chooser picked ("chn",
    // "mdc"); empty for the default.
    std::string selectedDataCenter;
    bool visualRefreshRequest = false;
    bool secondOverlayShown = false;
    vertix::CGUIStaticText* statisticsText = nullptr;
    vertix::CGUIStaticText* soundText = nullptr;
    bool dataCenterListReceived = false;
    bool dataCenterRequestRunning = false;
    // A remembered data-centre choice was found when the listing started,
    // and the data centre the online session chose (data_center.h).
    bool dataCenterFileFound = false;
    std::string currentDataCenter;
    // Whether the data-centre request is still under way.
    bool IsDataCenterRequestRunning() const { return mDataCenterConnection.IsRunning(); }
    Json::Value dataCenterList;
    int64_t totalPausedMs = 0;
    int64_t pauseStartedAt = 0;
    int64_t createdAt = 0;
    int32_t serverTimeState = 0;
    int32_t serverTimeBase = 0;
    int64_t serverTimeBaseTakenAt = 0;
    bool serverTimeValid = false;
    bool notEnoughSpaceShown = false;
    bool saveSpaceShown = false;
    bool snapshotSettingRead = false;
    std::string snapshotFolder;
    int32_t snapshotFrame = 0;
    std::string snapshotState;
    int32_t requestedScreenType = -1;
    bool screenCaptureRequested = false;
    // The clocks: framework milliseconds (pause accounting, server clock)
    // and the engine's real time (statistics refresh); tests replace them.
    int64_t (*millisecondClock)() = nullptr;
    uint64_t (*realTimeClock)() = nullptr;
    int64_t NowMs() const;
    // The game's cache of the framework's data root.
    std::string dataRoot;
    std::string documentsRoot;
    std::string cacheRoot;

protected:
    CGame();

private:
    void FullWorldStep(int32_t deltaMs);
    void StartDataCenterRequest();

    bool mPaused = false;
    bool mInitialised = false;
    // The state the showing pop-up paused, kept to resume only that one.
    CGameState* mPopupCovered = nullptr;
    std::shared_ptr<platformbase::PlatformServices> mPlatformServices;
    std::shared_ptr<Nimbra> mOnlineClient;
    std::shared_ptr<iap::Store> mStore;
    std::shared_ptr<PopUpsLib> mPopups;
    std::shared_ptr<CrmManager> mCrm;
    // The game's web tools, started by the first data-centre request; the
    // connection is declared after them so that it goes first.
    kqwebtools::KqWebTools mWebTools;
    kqwebtools::UrlConnection mDataCenterConnection;
    int64_t mDataCenterRetryMark = 0;
    bool mDataCenterRetryMarked = false;
    vertix::Ref<vertix::video::IRenderTarget> mScreenCapture;
    std::string mStatisticsLine;
    uint64_t mNextStatisticsAt = 0;
    bool mStatisticsStarted = false;
    kqf::TaskThread* mCpuWorker = nullptr;
    kqf::TaskThread* mWorldWorker = nullptr;
    IGameDemo* mDemo = nullptr;
};

// The text shown at the end of the statistics overlay.
std::string& DebugLine();
// Posts a touch to the framework's first touch device: begin 216, end 218.
void InjectTouch(bool begin, int32_t pointer, float x, float y);
