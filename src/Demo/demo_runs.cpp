#include "demo_runs.h"

#include <string>

#include "application.h"
#include "content.h"
#include "demo_city.h"
#include "demo_cutscene.h"
#include "demo_gui.h"
#include "demo_leaderboard.h"
#include "demo_level.h"
#include "demo_material_setters.h"
#include "demo_objects.h"
#include "demo_overlay_movie.h"
#include "demo_physics.h"
#include "demo_popups.h"
#include "demo_promotion.h"
#include "demo_results.h"
#include "demo_screens.h"
#include "demo_social.h"
#include "economy.h"
#include "game_online_session.h"
#include "game_scene_manager.h"
#include "ingame_hud_state.h"
#include "kqf/console.h"
#include "later_managers.h"
#include "save_game.h"
#include "settings_manager.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/scene/scene_manager.h"
#include "world.h"

namespace {

constexpr const char* kLevelOccluderFile = "level_01.docc";

// The streamed city and its flying camera; none when it can't be streamed.
void BuildDemoCity(vertix::CKqfDevice* device, bool follow = false) {
    auto* city = new CDemoCity();
    if (!city->Build(device, follow)) {
        DeleteGameGlobal<CDemoCity>();
    }
}

// The level's dynamic occluders: the game scene manager's are cleared for
// every level and loaded from "level_01.docc" (in the mounted level archive)
// when the level settings enable "DynamicOcclusion".
void LoadLevelOccluders(vertix::CKqfDevice* device) {
    auto* scene = dynamic_cast<CGameSceneManager*>(device->getSceneManager());
    if (scene == nullptr) {
        return;
    }
    scene->occlusion.clear();
    bool enabled = false;
    if (CSettingsManager* settings = CSettingsManager::GetInstance()) {
        settings->GetBool("DynamicOcclusion", FixedString128("Enable"), enabled,
                          FixedString128("LevelSettings"));
    }
    vertix::io::CFileSystem* files = device->getFileSystem();
    if (!enabled || files == nullptr) {
        return;
    }
    vertix::Ref<vertix::io::IReadFile> file = files->createAndOpenFile(kLevelOccluderFile);
    if (!file) {
        kqf::Console::Println("[game] level: no %s: no dynamic occluders", kLevelOccluderFile);
        return;
    }
    if (scene->occlusion.load(file)) {
        kqf::Console::Println("[game] level: %zu dynamic occluders from %s",
                              scene->occlusion.getOccluderCount(), kLevelOccluderFile);
    }
}

// The level archive the city and the level load from. One that cannot be
// read at all fails the run, instead of sixteen load steps on nothing;
// damaged members of a readable one are refused by their own readers.
bool LevelArchiveReadable(vertix::CKqfDevice* device) {
    const std::string archive = std::string(CDemoLevel::kLevelName) + ".zip";
    const std::string why = veld2::CheckContentZip(device->getFileSystem(), archive.c_str());
    if (!why.empty()) {
        veld2::ReportContentFailure(archive, why);
        return false;
    }
    return true;
}

// The story's chapter for the run: the quests', and the save's too, as a
// player's save in that chapter would hold it (its key-value document gives
// it to the quests). `why` follows the line that says so.
void SetStoryChapter(int32_t chapter, const char* why) {
    CQuestManager* quests = CQuestManager::GetInstance();
    if (quests == nullptr) {
        return;
    }
    quests->chapter = chapter;
    if (CSaveManager* save = CSaveManager::GetInstance()) {
        save->JsonSection().SetValue("_ca", "ch" + std::to_string(chapter));
    }
    kqf::Console::Println("[game] the story is in chapter %d%s", quests->chapter, why);
}

}  // namespace

void CDemoRuns::StartOverlays(vertix::io::CFileSystem* files, vertix::video::IVideoDriver* driver) {
    // The popups, the GUI window, the boot's screens and the results screen are the pictures
    // of their runs; the overlay movie would lie over them.
    // The level's play has the game's own HUD and menus: the UI runtime's
    // showcase (the overlay, the title menu and the panel beside it) is the
    // scene's, and over the HUD it would hide the minimap and hear its taps.
    if (mOptions.popups || mOptions.gui || mOptions.boot || mOptions.results || mOptions.level ||
        mOptions.social || mOptions.leaderboard || files == nullptr ||
        !files->fileExists(kOverlayMovie)) {
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    if (CApplication* app = CApplication::PeekInstance()) {
        app->GetScreenSize(width, height, 0);
    }
    StartDemoOverlayMovie(files, kOverlayMovie, width, height, driver);
}

CMaterialParamsManager::ISetterOwner* CDemoRuns::MaterialSetters() {
    return DemoMaterialSetters();
}

void CDemoRuns::LeaveWorld() {
    DeleteGameGlobal<CDemoLevel>();
    DeleteGameGlobal<CDemoCutscene>();
    DeleteGameGlobal<CDemoPhysics>();
    DeleteGameGlobal<CDemoObjects>();
}

IGameDemo::SWorldLevel CDemoRuns::WorldLevel() const {
    if (!mOptions.level && !mOptions.boot) {
        return {};
    }
    // The level loads its objects and collision through its own steps; the
    // scene's demo objects stay out of it.
    return {CDemoLevel::kLevelName, &CDemoLevel::Hooks()};
}

void CDemoRuns::EnterWorld(vertix::CKqfDevice* device, CWorld& world) {
    // The boot's preload streams the city in; its level loads later,
    // through the level-loading screen (BeginLevel).
    if (mOptions.boot) {
        DeleteGameGlobal<CDemoCity>();
        if (LevelArchiveReadable(device)) {
            BuildDemoCity(device, true);
        }
        return;
    }
    if (mOptions.level) {
        BuildLevel(device, world);
    } else {
        BuildObjects(device);
    }
}

// The level demo: the streamed city under the game camera's follow mode,
// then the level through the world's load steps.
void CDemoRuns::BuildLevel(vertix::CKqfDevice* device, CWorld& world) {
    DeleteGameGlobal<CDemoCity>();
    if (!LevelArchiveReadable(device)) {
        return;
    }
    BuildDemoCity(device, true);
    // Before the level's first frame: the prologue's fight tips look at the
    // chapter from then on.
    if (mOptions.chapter >= 0) {
        SetStoryChapter(mOptions.chapter, "");
    }
    if (mOptions.randomQuests) {
        // The experience the hero has earned is the economy's and the
        // save's: the generator reads the one, the progress sync the other.
        constexpr int32_t kStreetMissionsXp = 100;
        if (CEconomy* economy = CEconomy::GetInstance()) {
            economy->SetXP(kStreetMissionsXp);
        }
        if (CSaveManager* save = CSaveManager::GetInstance()) {
            save->JsonSection().SetValue("xp", kStreetMissionsXp);
        }
        kqf::Console::Println("[game] the hero has %d experience", kStreetMissionsXp);
    }
    auto* level = new CDemoLevel(mOptions.fogPng);
    if (mOptions.trails) {
        level->PlayTrails();
    }
    if (mOptions.levelProps) {
        level->PlayLevelProps();
    }
    if (mOptions.enemyFight) {
        level->PlayEnemyFight(mOptions.ringPng);
    }
    if (mOptions.bossFight) {
        level->PlayBossFight();
    }
    if (mOptions.hudPanels) {
        level->PlayHudPanels();
    }
    if (mOptions.collections) {
        level->PlayCollections();
    }
    if (mOptions.streetMissionLost) {
        level->PlayStreetMissionLost();
    }
    if (mOptions.rings) {
        level->PlayRings(mOptions.ringQuest);
    }
    if (mOptions.traffic) {
        level->PlayTraffic(mOptions.chase);
    }
    if (mOptions.effects) {
        level->PlayDemoEffects();
    }
    if (!level->Load(device, world)) {
        DeleteGameGlobal<CDemoLevel>();
        return;
    }
    LoadLevelOccluders(device);
}

bool CDemoRuns::BeginLevel(vertix::CKqfDevice* device, CWorld& world) {
    DeleteGameGlobal<CDemoLevel>();
    if (device == nullptr || !LevelArchiveReadable(device)) {
        return false;
    }
    auto* level = new CDemoLevel(mOptions.fogPng);
    if (!level->Begin(device, world)) {
        DeleteGameGlobal<CDemoLevel>();
        return false;
    }
    return true;
}

// The boot's preload read the level's occluders already.
void CDemoRuns::FinishLevel(vertix::CKqfDevice* /*device*/, CWorld& world) {
    if (CDemoLevel* level = CDemoLevel::GetInstance()) {
        level->Finish(world);
    }
}

void CDemoRuns::BuildObjects(vertix::CKqfDevice* device) {
    vertix::scene::CSceneManager* manager = device->getSceneManager();
    // The demo's objects stand on the scene's ground.
    auto* objects = new CDemoObjects(manager->getRootSceneNode());
    std::string names;
    for (const std::string& name : objects->CreateFromTable()) {
        names += (names.empty() ? "" : ", ") + name;
    }
    kqf::Console::Println("[game] objects placed: %s", names.empty() ? "none" : names.c_str());
    // A dozen crates and balls of the class library fall onto the ground.
    objects->CreateFromClassLibrary();
    // The class library's cut-scene object and the quest arrow on the crate;
    // the city flight keeps its own camera, so it plays no cut-scene.
    if (!mOptions.cityFlight) {
        new CDemoCutscene(*objects, device);
    }
    // The physics test block and its walkers, beside the objects.
    DeleteGameGlobal<CDemoPhysics>();
    auto* physics = new CDemoPhysics();
    if (physics->Build(device->getVideoDriver(), manager->getRootSceneNode())) {
        kqf::Console::Println("[game] physics test block: %zu characters walking",
                              physics->CharacterCount());
    }
    // The level-support step: the streamed city and its flying camera.
    DeleteGameGlobal<CDemoCity>();
    if (mOptions.cityFlight && LevelArchiveReadable(device)) {
        BuildDemoCity(device);
    }
}

void CDemoRuns::BeforeWorldStep(int32_t deltaMs) {
    // Objects move their nodes before the scene animates and draws them.
    if (CDemoObjects* objects = CDemoObjects::GetInstance()) {
        objects->Update(deltaMs);
    }
    // The cut-scene object moves its scene before the scene animates.
    if (CDemoCutscene* cutscene = CDemoCutscene::GetInstance()) {
        cutscene->Update(deltaMs);
    }
    if (CDemoPhysics* physics = CDemoPhysics::GetInstance()) {
        physics->Update(deltaMs);
    }
    // The city's camera moves and the streaming tick follows it.
    if (CDemoCity* city = CDemoCity::GetInstance()) {
        city->Update(deltaMs);
    }
    CDemoLevel* level = CDemoLevel::GetInstance();
    if (level != nullptr && CDemoCity::GetInstance() != nullptr) {
        const vertix::core::vector3df camera = CDemoCity::GetInstance()->CameraPosition();
        level->SetCameraPosition(camera.x, camera.y);
    }
}

namespace {

// The tutorial word's bit of the arena's one-time introduction.
constexpr uint32_t kArenaIntroductionBit = 0x80000;

}  // namespace

void CDemoRuns::AfterWorldStep(int32_t deltaMs) {
    // The level's report comes after the frame's physics.
    if (CDemoLevel* level = CDemoLevel::GetInstance()) {
        level->Update(deltaMs);
        // The match begins on the next world step, as the arena screen's
        // request would begin it.
        if (mOptions.tipsSeen && !mTipsMarked) {
            if (CTutorialManager* tutorial = CTutorialManager::GetInstance()) {
                mTipsMarked = true;
                tutorial->flags = 0xFFFFFFFFu;
            }
        }
        if (mOptions.arena && !mArenaRequested) {
            if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
                // The demo's player has seen the arena's introduction: the
                // run shows the match, not the tip that waits for a tap.
                if (CTutorialManager* tutorial = CTutorialManager::GetInstance()) {
                    tutorial->flags |= kArenaIntroductionBit;
                }
                mArenaRequested = true;
                // Without a chapter of its own the run moves the story on
                // to the first chapter whose arena has a fight, when the
                // story's has none (the prologue's), so that a match is
                // played.
                if (mOptions.chapter < 0) {
                    arena->LoadTables();
                    if (const int32_t first = arena->FirstFightChapter(); first > 0) {
                        SetStoryChapter(first, ": the arena's first fights");
                    }
                }
                kqf::Console::Println("[arena] start requested");
                arena->RequestStart(true);
            }
        }
    }
}

void CDemoRuns::UpdateOverlays(int32_t deltaMs) {
    // The first menu has made the popups by the first frame.
    if (mOptions.popups && !mPopupsStarted) {
        mPopupsStarted = true;
        StartDemoPopups();
    }
    if (mOptions.gui && !mGuiStarted) {
        mGuiStarted = true;
        StartDemoGui();
    }
    if (mOptions.promotion) {
        if (!mPromotionStarted) {
            mPromotionStarted = true;
            StartDemoPromotion();
        }
        UpdateDemoPromotion();
    }
    if (mOptions.results && !mResultsPushed) {
        mResultsPushed = PushDemoResults();
    }
    // A macro waits for the result screen ("wait 96 results.shown"), which
    // the server session's log-ins may delay by any number of frames.
    if (mResultsPushed) {
        SendTestNotification("results.shown");
    }
    if (mOptions.social && !mSocialPushed) {
        mSocialPushed = PushDemoSocial();
    } else if (mSocialPushed) {
        UpdateDemoSocial();
    }
    if (mOptions.leaderboard && !mLeaderboardPushed) {
        mLeaderboardPushed = PushDemoLeaderboard();
    } else if (mLeaderboardPushed) {
        UpdateDemoLeaderboard();
    }
    UpdateDemoOverlayMovie(deltaMs);
    TraceDemoScreens();
}

void CDemoRuns::AfterSceneDrawn(vertix::video::IVideoDriver* driver,
                                vertix::scene::ICameraSceneNode* camera) {
    if (CDemoPhysics* physics = CDemoPhysics::GetInstance()) {
        physics->DrawDebugLines(driver, camera);
    }
    if (CDemoLevel* level = CDemoLevel::GetInstance()) {
        level->DrawDebugLines(driver, camera);
        level->TakeRequestedPhoto();
    }
}

void CDemoRuns::DrawOverlays() {
    // The in-game HUD is the picture of the level runs; the overlay movie would hide its
    // minimap, counters and bars. It still runs, so its traces are unchanged.
    if (hud::CIngameHudMenu::GetInstance() == nullptr) {
        DrawDemoOverlayMovie();
    }
}

void CDemoRuns::StopOverlays() {
    StopDemoOverlayMovie();
    if (mPopupsStarted) {
        StopDemoPopups();
    }
    if (mSocialPushed) {
        StopDemoSocial();
    }
    if (mGuiStarted) {
        mGuiStarted = false;
        StopDemoGui();
    }
    if (mPromotionStarted) {
        StopDemoPromotion();
    }
    if (mLeaderboardPushed) {
        StopDemoLeaderboard();
    }
    if (mResultsPushed) {
        StopDemoResults();
    }
}

bool CDemoRuns::Finished() const {
    return (mLeaderboardPushed && DemoLeaderboardShown()) || (mSocialPushed && DemoSocialDone());
}

void CDemoRuns::DestroyWorld() {
    DeleteGameGlobal<CDemoLevel>();
    DeleteGameGlobal<CDemoCity>();
    DeleteGameGlobal<CDemoCutscene>();
    DeleteGameGlobal<CDemoPhysics>();
    DeleteGameGlobal<CDemoObjects>();
}
