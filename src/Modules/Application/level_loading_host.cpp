// The level-loading screen's view of the game (level_loading_menu.h). The
// level is a world made with the level's name, loaded through its sixteen
// load steps one screen update at a time; the demo's level, when there is
// one, is hooked in and finished through the game's demo.
#include "level_loading_host.h"

#include "application.h"
#include "fog_map_target.h"
#include "fog_of_war.h"
#include "game.h"
#include "game_action_hud.h"
#include "worlds/game_arena_world.h"
#include "worlds/game_quest_world.h"
#include "game_boot_host.h"
#include "game_demo.h"
#include "game_online_session.h"
#include "game_sound.h"
#include "game_trace.h"
#include "kqf/console.h"
#include "later_screens.h"
#include "later_services.h"
#include "level_loading_menu.h"
#include "mission_protocol.h"
#include "movie_pictures.h"
#include "progression_hooks.h"
#include "ruckvane_manager.h"
#include "launch_point.h"
#include "swf_movie.h"
#include "text_manager.h"
#include "ui/player/player.h"
#include "vertix/device.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"
#include "world.h"
#include "world_collection_manager.h"

void CGameLevelHooks::HudFadeOut(float duration) {
    CGameActionHud::Get().FadeOut(static_cast<int32_t>(duration));
}

void CGameLevelHooks::HudFadeIn(int32_t ms) {
    CGameActionHud::Get().FadeIn(ms);
}

void CGameLevelHooks::OfferCollectionCandidate(int32_t objectId) {
    CWorldCollectionManager* collections = CWorldCollectionManager::GetInstance();
    if (collections != nullptr && collections->IsCollectibleObject(objectId)) {
        collections->AddCandidate(objectId);
    }
}

void CGameLevelHooks::SetLinkEnds(CGameObject& link, const vertix::core::vector3df& first,
                                  const vertix::core::vector3df& second,
                                  CGameObject& /*firstMarker*/) {
    if (auto* point = dynamic_cast<CLaunchPoint*>(&link)) {
        point->PlaceBetween(first, second);
    }
}

void CGameLevelHooks::SetLoadingProgress(int32_t percent) {
    if (CLevelLoadingMenu* menu = CLevelLoadingMenu::Current()) {
        menu->SetProgress(percent);
    }
}

namespace {

IGameDemo* GameDemo() {
    CGame* game = CGame::GetInstance();
    return game != nullptr ? game->Demo() : nullptr;
}

vertix::CKqfDevice* GameDevice() {
    CApplication* app = CApplication::PeekInstance();
    return app != nullptr ? app->GetDevice() : nullptr;
}

// The fog's target is made over the texture manager the movies draw with,
// the device's, looked up when it is needed.
class CGameFogTargets final : public IFogTargetMaker {
public:
    std::unique_ptr<IFogCanvas> MakeTarget() override {
        vertix::CKqfDevice* device = GameDevice();
        vertix::video::IVideoDriver* driver =
            device != nullptr ? device->getVideoDriver() : nullptr;
        CFogMapTargetMaker maker(driver != nullptr ? driver->getTextureManager() : nullptr);
        return maker.MakeTarget();
    }
};

}  // namespace

void InstallFogTargets() {
    static CGameFogTargets targets;
    CFogOfWar::SetTargetMaker(&targets);
}

namespace {

class CGameLevelLoadingHost final : public ILevelLoadingHost {
public:
    int64_t NowMs() override { return GameScreenClockMs(); }
    // A world without a name is the physics alone (the boot's preload), not
    // a level.
    bool LevelExists() override {
        const CWorld* world = CWorld::GetInstance();
        return world != nullptr && !world->GetName().empty();
    }
    void DestroyLevel() override {
        GameTrace("LevelLoading.DestroyLevel");
        if (IGameDemo* demo = GameDemo()) {
            demo->LeaveWorld();
        }
        delete CWorld::GetInstance();
        mLoading = false;
    }
    // What lived in the world before goes with it; the level's world is new.
    void CreateLevel(const std::string& name) override {
        GameTrace("LevelLoading.CreateLevel(%s)", name.c_str());
        kqf::Console::Println("[menu] level loading: %s", name.c_str());
        IGameDemo* demo = GameDemo();
        if (demo != nullptr) {
            demo->LeaveWorld();
        }
        delete CWorld::GetInstance();
        const IGameDemo::SWorldLevel level =
            demo != nullptr ? demo->WorldLevel() : IGameDemo::SWorldLevel{};
        static CGameLevelHooks plainHooks;
        auto* world = new CWorld(name, level.hooks != nullptr ? level.hooks : &plainHooks);
        if (CGame* game = CGame::GetInstance()) {
            world->RequestDebugDraw(game->physicsDebug, game->navMeshDebug);
        }
        mLoading = demo == nullptr || demo->BeginLevel(GameDevice(), *world);
    }
    // One load step of the level a screen update; each step done is printed
    // with the percentage the screen shows.
    int32_t LoadLevelStep(int32_t deltaMs) override {
        CWorld* world = CWorld::GetInstance();
        if (world == nullptr || !mLoading) {
            return 0;
        }
        const int32_t before = world->GetStepsLeft();
        const int32_t left = world->LoadStep(deltaMs);
        const CLevelLoadingMenu* menu = CLevelLoadingMenu::Current();
        const int32_t shown =
            menu != nullptr ? menu->ShownProgress() : int32_t(world->GetProgress());
        for (int32_t step = CWorld::kLoadSteps + 1 - before; step <= CWorld::kLoadSteps - left;
             ++step) {
            GameTrace("LevelLoading.Step(%d, %d)", step, shown);
            kqf::Console::Println("[menu] level load step %d of %d: %d %%", step,
                                  CWorld::kLoadSteps, shown);
        }
        if (left == 0) {
            mLoading = false;
            if (IGameDemo* demo = GameDemo()) {
                demo->FinishLevel(GameDevice(), *world);
            }
            kqf::Console::Println("[menu] level loaded: the in-game state follows");
            // A test's run that shows the level counts its end from here.
            SendTestNotification("level.loaded");
        }
        return left;
    }
    void ReloadMissionData() override {
        GameTrace("LevelLoading.ReloadMissionData");
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            if (CMission* mission = quests->MissionRequest()) {
                mission->SetFileReader(ReadMissionFile);
            }
            quests->LoadMissionFiles();
            quests->SendProgressSync(Json::Value(Json::objectValue));
        }
    }
    // A mission file of the game's archives, at most the protocol's size.
    static bool ReadMissionFile(const std::string& name, std::string& text) {
        vertix::CKqfDevice* device = GameDevice();
        vertix::io::CFileSystem* files = device != nullptr ? device->getFileSystem() : nullptr;
        const vertix::Ref<vertix::io::IReadFile> file =
            files != nullptr ? files->createAndOpenFile(name.c_str()) : nullptr;
        const int64_t size = file ? static_cast<int64_t>(file->getSize()) : -1;
        if (!file || size < 0 || size > static_cast<int64_t>(CMission::kMaxFileBytes)) {
            return false;
        }
        text.assign(static_cast<size_t>(size), '\0');
        return size == 0 ||
               file->read(text.data(), static_cast<uint32_t>(size)) == static_cast<int32_t>(size);
    }
    CMenuBase* MakeHudMenu() override {
        RefreshShopItemCounts();
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->ResetPlayTimer();
        }
        return new CIngameHudMenu();
    }
    void ReplaceLogo(const std::string& picture) override {
        CLevelLoadingMenu* menu = CLevelLoadingMenu::Current();
        ReplaceMovieBitmap(menu != nullptr ? menu->GetMovie() : nullptr,
                           CLoadingScreen::kLogoBitmap, picture);
    }
    void StopMenuSounds() override {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->StopGroup("music_menu", -1.0f);
            sound->EnableAmbience(false);
        }
    }
    // The fog's own target is made ahead, while the level loads, so that
    // the map screens find it ready.
    void PrepareFog() override {
        CFogOfWar* fog = CFogOfWar::GetInstance();
        if (fog != nullptr && fog->PrepareTarget()) {
            const IFogCanvas* target = fog->Target();
            kqf::Console::Println("[menu] fog of war: drawing into a %d x %d target",
                                  target->Width(), target->Height());
        }
    }
    void UpdateFog(int32_t deltaMs) override {
        if (CFogOfWar* fog = CFogOfWar::GetInstance()) {
            fog->Tick(deltaMs);
        }
    }
    void RenderFog() override {
        if (CFogOfWar* fog = CFogOfWar::GetInstance()) {
            fog->Draw(1);
        }
    }
    int32_t LanguageIndex() override {
        CTextManager* texts = CTextManager::GetInstance();
        return texts != nullptr ? texts->GetLanguage() : 0;
    }

private:
    // The level's steps are run (its demo could begin it).
    bool mLoading = false;
};

}  // namespace

ILevelLoadingHost& GameLevelLoadingHost() {
    static CGameLevelLoadingHost host;
    // Installed with the host at start-up: the map screens bind the fog's
    // target into their movies whether or not a level loaded first.
    InstallFogTargets();
    return host;
}

void CGameLevelHooks::PrepareLevelManagers() {
    if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
        arena->LoadTables();
    }
}

void CGameLevelHooks::UpdateBeforeObjects(int32_t frameTimeMs) {
    if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
        arena->UpdateStartRequest();
        arena->Update(frameTimeMs);
        UpdateGameArenaEnemies(frameTimeMs);
    }
    UpdateGameStreetMissions(frameTimeMs);
}
