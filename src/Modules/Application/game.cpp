/*
 * Creates, starts and ends the one CGame, and between those watches disk space and can copy the
 * save folder for tests. Init is a numbered chain in which later steps lean on earlier ones:
 * archives come before settings tables, tables before the device profile, and the managers before
 * the save game that sets the language. Shutdown takes things down in its own fixed order, and
 * Destroy runs it before deleting the object. GameTrace marks each step, so the last line of a
 * trace tells how far a run got.
 */
#include "game.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Nimbra/HalcetManager.h"
#include "Nimbra/Nimbra.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "application.h"
#include "content.h"
#include "culler_tasks.h"
#include "game_compose.h"
#include "game_demo.h"
#include "game_file_system.h"
#include "game_save_sections.h"
#include "game_services.h"
#include "game_shop_host.h"
#include "game_sound.h"
#include "game_state.h"
#include "game_trace.h"
#include "game_workers.h"
#include "kqf/console.h"
#include "kqf/memory.h"
#include "kqf/mmap_alloc.h"
#include "kqf/thread.h"
#include "later_managers.h"
#include "later_screens.h"
#include "later_services.h"
#include "level_loading_host.h"
#include "level_loading_menu.h"
#include "memory_plan.h"
#include "object_actions.h"
#include "object_classes.h"
#include "online_settings.h"
#include "platform/bundle.h"
#include "platform/settings.h"
#include "save_game.h"
#include "settings_manager.h"
#include "state_graph.h"
#include "system_popups.h"
#include "state_machine.h"
#include "text_manager.h"
#include "texture_policy.h"
#include "url_connection.h"
#include "vertix/core/heap.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"
#include "worlds/game_shop_world.h"

namespace {

CGame::Maker gMaker = nullptr;
CGame* gGame = nullptr;

// A build may leave out archives of the list, and those are skipped quietly
// (a debug line); one that is there but damaged is content that failed: it
// is reported and left out whole, never mounted with a part missing.
void MountPak(vertix::io::CFileSystem* fileSystem, const char* name) {
    if (!fileSystem->fileExists(name)) {
        vertix::logf(vertix::ELL_DEBUG, "PAK archive %s is not in the bundle: skipped", name);
        return;
    }
    // An empty reason means the archive passed the check; any other text says what is wrong with
    // it and goes into the report.
    if (std::string why = veld2::CheckContentPak(fileSystem, name); !why.empty()) {
        veld2::ReportContentFailure(name, why);
        return;
    }
    fileSystem->addPakArchive(name, true, true);
}

// Null when there is no application or it has no device, so callers must check the result.
vertix::CKqfDevice* Device() {
    CApplication* app = CApplication::PeekInstance();
    return app != nullptr ? app->GetDevice() : nullptr;
}

}  // namespace

void CGame::SetMaker(Maker maker) {
    gMaker = maker;
}

CGame::CGame() {
    // Every object answers the base conditions and actions through the
    // hooks the objects declare; they are the game's before any graph runs.
    InstallBaseNodeHooks();
    // The object manager makes every class of the game by its type id.
    InstallObjectClasses();
    // The system pop-ups play the game's interface sounds.
    CSystemPopupManager::SetInterfaceSoundPlayer([](const char* name) {
        if (CGameSound* sound = CGameSound::GetInstance()) {
            sound->PlayInterfaceSound(name);
        }
    });
    // The two marks share one reading in milliseconds, while serverTimeBase is in seconds.
    // Together they pair a wall-clock time with the moment it was taken, so elapsed time can be
    // added to it later.
    createdAt = kqf::GetMilliseconds();
    serverTimeBaseTakenAt = createdAt;
    serverTimeBase = static_cast<int32_t>(std::time(nullptr));
}

CGame::~CGame() = default;

int64_t CGame::NowMs() const {
    return millisecondClock != nullptr ? millisecondClock() : kqf::GetMilliseconds();
}

CGame* CGame::Create() {
    if (gGame == nullptr) {
        gGame = gMaker != nullptr ? gMaker() : new CGame();
    }
    // This runs on every call that ends with a game, not just the one that makes it, so calling
    // Create again renews the launch time.
    if (gGame != nullptr) {
        ApplicationFlags().launchTimeOfDay = GetTimeOfDaySeconds();
    }
    return gGame;
}

CGame* CGame::GetInstance() {
    return gGame;
}

void CGame::Start() {
    if (gGame != nullptr) {
        gGame->Init();
    }
}

void CGame::Destroy() {
    CGame* game = gGame;
    if (game == nullptr) {
        return;
    }
    // gGame is still set here, so code run by the shutdown can reach the game through GetInstance.
    // It is cleared before the delete, so nobody can fetch a half-destroyed object.
    game->Shutdown();
    gGame = nullptr;
    delete game;
    // CGame::Shutdown does this as well, but it is virtual and a game from the maker may override
    // it.
    CStateMachine::DestroyGlobal();
}

void CGame::EnsurePlatformServices() {
    if (!mPlatformServices) {
        mPlatformServices = platformbase::PlatformServices::GetInstance();
    }
}

void CGame::CreateOnlineClient() {
    if (mOnlineClient) {
        return;
    }
    // The client receives the platform services as they are now, so EnsurePlatformServices has to
    // run first, as it does in Init.
    mOnlineClient = Nimbra::CreateInstance(OnlineClientId(), mPlatformServices);
    if (mOnlineClient) {
        mOnlineClient->RefreshDeviceRecords();
        // Initialised on a worker: start-up does not wait for the locator.
        // A refused or cancelled initialisation leaves the game offline.
        std::string response;
        mOnlineClient->Initialize(
            Nimbra::GetStoredDataCenter(), &response, true,
            [](int32_t, const std::string&, int32_t status, void*) {
                if (status == 0) {
                    std::printf("[online] the online client is initialised\n");
                    std::fflush(stdout);
                }
            },
            nullptr);
    }
}

void CGame::Init() {
    // Without an engine device all four pointers are null. The steps that mount archives or set up
    // the driver are then skipped, and start-up carries on to the loading screen.
    vertix::CKqfDevice* device = Device();
    vertix::io::CFileSystem* fileSystem = device != nullptr ? device->getFileSystem() : nullptr;
    vertix::video::IVideoDriver* driver = device != nullptr ? device->getVideoDriver() : nullptr;
    vertix::scene::CSceneManager* scene = device != nullptr ? device->getSceneManager() : nullptr;

    GameTrace("init 1 platform services");
    EnsurePlatformServices();
    GameTrace("init 2 online client");
    CreateOnlineClient();
    GameTrace("init 3 state machine");
    CStateMachine::GetGlobal();
    GameTrace("init 4 physics allocation hooks");
    // A block must be freed by the partner of the function that allocated it, so both hooks are
    // replaced together, and early, ahead of the managers and the world.
    PhysicsAllocHooks() = {&kqf::BulletAllocDefault, &kqf::BulletFreeDefault};
    GameTrace("init 5 settings manager");
    // The new object's pointer is not kept here: the manager registers itself as the instance,
    // which the GetInstance calls below depend on.
    if (CSettingsManager::GetInstance() == nullptr) {
        new CSettingsManager(fileSystem);
    }
    GameTrace("init 6 archives");
    if (fileSystem != nullptr) {
        MountArchives(fileSystem);
    }
    GameTrace("init 7 settings tables");
    CSettingsManager::GetInstance()->LoadAllTables();
    GameTrace("init 8 device profile");
    const std::string model = GetDeviceModelName();
    // The profile is chosen by device model and needs the tables loaded above. It has to be
    // applied before the GetDeviceProfile calls further down, which would otherwise answer their
    // defaults.
    CSettingsManager::GetInstance()->ApplyProfile("DeviceProfile", model.c_str(), "Device");
    GameTrace("init 9 cpu worker");
    // One call starts both workers, so a trace that stops at this step can concern either of them.
    GameTrace("init 10 world worker");
    StartWorkers();
    GameTrace("init 11 main scratch reserve");
    vertix::core::reserveProcessBufferHeap(0x40000);
    GameTrace("init 12 texture and driver options");
    if (driver != nullptr) {
        vertix::video::CTextureManager* textures = driver->getTextureManager();
        if (textures != nullptr) {
            // The bit is added to the flags already set; assigning it alone would clear the
            // others.
            textures->setCreationFlags(textures->getCreationFlags() | 0x40);
        }
        driver->setOption(vertix::video::EDO_BATCH_2D, true);
        driver->setOption(vertix::video::EDO_TEXTURE_DEFAULT, false);
    }
    GameTrace("init 13 device values");
    GpuSkinningEnabled = GetDeviceProfileBool(FixedString128("AndroidGPUSkinning"), false);
    const int32_t batchSegment = GetDeviceProfileInt(FixedString128("DynamicBatchSegmentSize"), 0);
    (void)batchSegment;
    const std::string techniqueMap =
        GetDeviceProfileString(FixedString128("TechniqueMap"), std::string());
    GameTrace("init 14 texture policy");
    uint32_t policyBudgetMiB = 0;
    if (driver != nullptr && driver->getTextureManager() != nullptr) {
        CTexturePolicyFactory* policy = InstallTexturePolicy(driver->getTextureManager());
        // The shift turns bytes into whole MiB, rounding down: 67108864 becomes 64. Without a
        // policy the figure stays 0.
        policyBudgetMiB =
            policy != nullptr ? policy->getPolicyObject()->getBudget().getBudget() >> 20 : 0;
    }
    {
        // The budgets over outside content share the stage's memory with
        // the game and the texture policy's budget.
        const int64_t stage = StageMemoryBytes(
            GetDeviceClassName(), GetDeviceProfileInt(FixedString128("MemoryBudgetMiB"), 0));
        // The value is widened before it is shifted back to bytes; in 32 bits, 4096 MiB would wrap
        // to 0.
        const SMemoryPlan plan = PlanMemory(stage, int64_t{policyBudgetMiB} << 20);
        ApplyMemoryPlan(plan);
        kqf::Console::Println("[game] %s", DescribeMemoryPlan(plan).c_str());
    }
    GameTrace("init 15 technique map");
    if (driver != nullptr && !techniqueMap.empty()) {
        driver->loadTechniqueMaps(techniqueMap.c_str());
    }
    GameTrace("init 16 distance culling off");
    CullerSettings().distanceCulling = false;
    CullerSettings().distanceCullingRange = 10000.0f;
    GameTrace("init 17 overlays");
    CreateFpsOverlay();
    if (mDemo != nullptr) {
        mDemo->StartOverlays(fileSystem, driver);
    }
    GameTrace("init 18 sound manager");
    EnsureSoundManager();
    GameTrace("init 19 named enumerations");
    // Without the file every constant answers its missing value; start-up
    // goes on.
    LoadNamedEnums(fileSystem, "Constants.bin");
    GameTrace("init 20 managers");
    CreateManagers();
    GameTrace("init 21 rendering");
    ConfigureRendering();
    if (composeChain) {
        InstallComposeChain(device, true);
    }
    GameTrace("init 22 store catalogue");
    StartGameStore();
    StartGameCatalogue();
    GameTrace("init 23 save game");
    CSaveManager* save = CSaveManager::GetInstance();
    if (save != nullptr) {
        // The save's files are reloaded before the language step, because ApplySavedLanguage reads
        // the profile section and would otherwise see a section not yet loaded.
        save->ReloadOwnFiles();
        save->Update(0);
        save->Update(0);
    }
    GameTrace("init 24 sound start");
    ApplySavedSoundVolumes();
    GameTrace("init 25 language");
    ApplySavedLanguage();
    GameTrace("init 26 streaming distance");
    const int32_t lodRange = GetDeviceProfileInt(FixedString128("Streaming_LOD1_Range"), 0);
    // The profile's number counts hundredths on top of a base of 30: 500 gives 35, and a profile
    // without the entry gives 30.
    EnsureWorld()->lod1Distance = 30.0f + static_cast<float>(lodRange) * 0.01f;
    GameTrace("init 27 loading screen");
    CLevelLoadingMenu::SetHost(&GameLevelLoadingHost());
    auto* loading = new CLoadingScreen(0);
    // The host is set before this first loading screen is built and pushed. The same pointer then
    // goes on both the state stack and the screen trail, so both must let go of it when the screen
    // ends.
    CStateMachine::GetGlobal().PushState(loading);
    CMenuBase::ScreenTrail().push_back(loading);
    GameTrace("init 28 event receiver");
    if (CApplication* app = CApplication::PeekInstance()) {
        if (app->GetEventManager() != nullptr) {
            // Registered near the end, so no event reaches the game before its managers exist.
            // Shutdown unregisters first, for the same reason.
            app->GetEventManager()->AddEventReceiver(this, 200);
        }
    }
    GameTrace("init 29 free space");
    CheckFreeSpace();
    GameTrace("init 30 gift notice");
    if (LaunchMarkers().receivedGiftPending) {
        // The marker is cleared before the alert is shown, so one pending gift gives one notice.
        LaunchMarkers().receivedGiftPending = false;
        ShowReceiveGiftAlert(false, false);
    }
    GameTrace("init 31 initialised");
    mInitialised = true;
    (void)scene;

    CTextManager* text = CTextManager::GetInstance();
    const char* language = text != nullptr ? GetLanguageCode(text->GetLanguage()) : nullptr;
    kqf::Console::Println(
        "[game] started: %d settings tables; device profile \"%s\": FPSLimit %d, texture policy "
        "%s (%u MiB); language %s (%d sections)",
        static_cast<int>(CSettingsManager::GetInstance()->TableCount()), model.c_str(),
        ProfileFrameTimeLimit(),
        GetDeviceProfileString(FixedString128("TexturePolicy"), "TexturePolicy.xml").c_str(),
        policyBudgetMiB, language != nullptr ? language : "none",
        text != nullptr ? static_cast<int>(text->GetSectionCount()) : 0);
}

void CGame::ApplySavedLanguage() {
    CSaveManager* save = CSaveManager::GetInstance();
    if (save == nullptr) {
        return;
    }
    auto& profile = static_cast<CProfileSaveSection&>(save->Section(SAVE_PROFILE));
    // A negative index means no language has been stored yet. Once the device's language is saved,
    // later launches keep it even if the device's setting changes.
    if (profile.languageIndex < 0) {
        profile.languageIndex = GetDeviceLanguageIndex();
        profile.Save();
    }
    if (CTextManager* text = CTextManager::GetInstance()) {
        // If the device gave no usable index either, the text falls back to language 0 while the
        // profile keeps the negative value, so the next launch asks the device again.
        text->SetLanguage(profile.languageIndex < 0 ? 0 : profile.languageIndex);
    }
}

void CGame::MountArchives(vertix::io::CFileSystem* fileSystem) {
    // The framework's data root gets the platform folder appended once.
    if (dataRoot.empty()) {
        dataRoot = platform::BundlePath() + "/iphone";
    }
    documentsRoot = GetDocumentsPathFor();
    cacheRoot = GetCacheFolder();
    MountArchiveList(fileSystem, documentsRoot, cacheRoot, GetDeviceClassName());
}

void CGame::MountArchiveList(vertix::io::CFileSystem* fileSystem, const std::string& documents,
                             const std::string& cache, const std::string& deviceClass) {
    fileSystem->addFolderArchive("./", true, true);
    // These comparisons keep a shared folder from being mounted twice: with documents and cache
    // both "./", only the first mount is made.
    if (documents != "./") {
        fileSystem->addFolderArchive(documents.c_str(), true, true);
    }
    if (cache != documents) {
        fileSystem->addFolderArchive(cache.c_str(), true, true);
    }
    for (const char* archive : GamePakArchives()) {
        MountPak(fileSystem, archive);
    }
    char graphics[128];
    // The class completes the file name: "Ipad" gives "gfxIpad.pak". A very long class is cut to
    // fit the buffer, and MountPak then skips a name it cannot find.
    std::snprintf(graphics, sizeof graphics, "gfx%s.pak", deviceClass.c_str());
    MountPak(fileSystem, graphics);
}

namespace {

// The full-disk box's text, with the threshold the check uses.
std::string NotEnoughSpaceText() {
    std::string text;
    if (CTextManager* texts = CTextManager::GetInstance()) {
        text = texts->GetString("UI", "UI_MemoryNotEnough");
    }
    // The translated text carries the figure itself, so it is swapped for the constant. If the
    // threshold were 500, "400 MB" would read "500 MB"; a text without "400" is left as it is.
    const size_t at = text.find("400");
    if (at != std::string::npos) {
        char threshold[16];
        std::snprintf(threshold, sizeof threshold, "%d", CGame::kFreeSpaceThresholdMB);
        text.replace(at, 3, threshold);
    }
    return text;
}

}  // namespace

void CGame::CheckFreeSpace() {
    kqf::MMapAlloc* pool = kqf::MMapAlloc::GetInstance();
    // Megabytes the memory-mapped pool already holds count as available. 350 free plus 100 mapped
    // makes 450 and shows nothing; 350 plus 20 makes 370, below the threshold of 400, and brings
    // up the box.
    const int64_t space = static_cast<int64_t>(kqf::GetFreeDiskSpaceMB()) +
                          (pool != nullptr ? pool->GetMappedMegabytes() : 0);
    // The flag makes this act on a change only, so repeated calls while space stays low do not
    // open the box again.
    if (space < kFreeSpaceThresholdMB && !notEnoughSpaceShown) {
        notEnoughSpaceShown = true;
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            popups->ShowPopText(NotEnoughSpaceText().c_str());
        }
    } else if (space >= kFreeSpaceThresholdMB && notEnoughSpaceShown) {
        notEnoughSpaceShown = false;
        if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
            // The box stays while a save write still fails for want of space.
            if (!saveSpaceShown) {
                popups->HidePopText();
            }
        }
    }
}

// This check and CheckFreeSpace share one box, and each hides it only when the other's flag is
// clear. If both are set and saving recovers, the box stays until CheckFreeSpace finds enough
// room. No save manager counts as not full.
void CGame::CheckSaveSpace() {
    const CSaveManager* save = CSaveManager::GetInstance();
    const bool full = save != nullptr && save->OutOfSpace();
    if (full == saveSpaceShown) {
        return;
    }
    saveSpaceShown = full;
    CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
    if (popups == nullptr) {
        return;
    }
    if (full) {
        kqf::Console::Println("[save] a save write failed for want of space: the player is told");
        popups->ShowPopText(NotEnoughSpaceText().c_str());
    } else if (!notEnoughSpaceShown) {
        kqf::Console::Println("[save] the save stores again: the full-disk box is hidden");
        popups->HidePopText();
    }
}

void CGame::SnapshotSaveFolder() {
    if (!snapshotSettingRead) {
        // The setting is read once, on the first call; an empty folder name turns the whole method
        // off.
        snapshotSettingRead = true;
        snapshotFolder = platform::GetSetting("save.snapshotFolder", "");
    }
    const CSaveManager* save = CSaveManager::GetInstance();
    if (snapshotFolder.empty() || save == nullptr) {
        return;
    }
    // Counts the calls that get past the test above, so the first snapshot number is at least 1,
    // and calls made without a save manager are not counted.
    ++snapshotFrame;
    namespace fs = std::filesystem;
    // The error_code overloads report failures without throwing, and an error ends the listing.
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(save->SaveFolder(), error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error)) {
            files.push_back(it->path());
        }
    }
    // Directory order is unspecified, so without sorting the same files could come in another
    // order and look like a change.
    std::sort(files.begin(), files.end());
    std::string state;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        // The zero bytes keep names and contents apart. File "a" holding "bc" and file "ab"
        // holding "c" would otherwise both read "abc".
        state += file.filename().string() + '\0';
        state.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        state += '\0';
    }
    // Whole contents are compared, not times or sizes, so a rewrite with identical bytes makes no
    // snapshot. The remembered state starts empty, so an empty save folder makes none either.
    if (state == snapshotState) {
        return;
    }
    snapshotState = std::move(state);
    char name[16];
    // Padding to six digits, as in 000042, keeps the folders in frame order when sorted by name.
    std::snprintf(name, sizeof name, "%06d", static_cast<int>(snapshotFrame));
    const fs::path folder = fs::path(snapshotFolder) / name;
    fs::create_directories(folder, error);
    for (const fs::path& file : files) {
        fs::copy_file(file, folder / file.filename(), fs::copy_options::overwrite_existing, error);
    }
    kqf::Console::Println("[save] frame %d: the save folder is copied to %s",
                          static_cast<int>(snapshotFrame), folder.string().c_str());
}

void CGame::Shutdown() {
    GameTrace("shutdown 1 event receiver");
    if (CApplication* app = CApplication::PeekInstance()) {
        if (app->GetEventManager() != nullptr) {
            // The event manager holds a plain pointer to this object, which Destroy deletes right
            // after Shutdown returns.
            app->GetEventManager()->RemoveEventReceiver(this);
        }
    }
    GameTrace("shutdown 2 managers");
    // The screens' movies go first, the system popups' next (they outlive
    // every screen and end with the game), then the demo's overlays, which
    // may own the runtime they play in: the last movie's unload ends the
    // runtime, and a movie unloaded after it would free its fonts twice.
    CStateMachine::GetGlobal().PopAll();
    delete CSystemPopupManager::GetInstance();
    if (mDemo != nullptr) {
        mDemo->StopOverlays();
    }
    DestroyManagers();
    // This drops only the game's share; anyone still holding a pointer from GetOnlineClient keeps
    // the client alive.
    mOnlineClient.reset();
    GameTrace("shutdown 3 behaviour graphs");
    ClearStateGraphCache();
    GameTrace("shutdown 4 named enumerations");
    ClearNamedEnums();
    GameTrace("shutdown 5 sound manager");
    DestroySoundManager();
    GameTrace("shutdown 6 lobby");
    HalcetManager::Release();
    GameTrace("shutdown 7 crm");
    // The CRM manager is reset here, but its handle is dropped only after StopWorkers, so the
    // object still exists while the queued tasks are run.
    if (mCrm) {
        mCrm->Reset();
    }
    GameTrace("shutdown 8 culler");
    ShutdownMultiThreadedCuller();
    GameTrace("shutdown 9 drain tasks");
    GameTrace("shutdown 10 retire workers");
    // Covers both step 9 and step 10: the remaining tasks run on this thread before the workers
    // are retired.
    StopWorkers();
    GameTrace("shutdown 11 state machine");
    CStateMachine::DestroyGlobal();
    mCrm.reset();
    // The view is detached while the pop-up library is still held, before its handle goes.
    if (mPopups)
        DetachPopUpsView();
    mPopups.reset();
    mStore.reset();
    // Released after the online client, which was created with these services.
    mPlatformServices.reset();
    mInitialised = false;
}
