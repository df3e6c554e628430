// The level-loading screen's view of the game (level_loading_menu.h). The
// demo's level is the scene the boot's preload built, with its world; a
// game without one builds it when the level is made.
#include "level_loading_host.h"

#include "application.h"
#include "game.h"
#include "game_boot_host.h"
#include "game_sound.h"
#include "game_trace.h"
#include "kqf/console.h"
#include "later_screens.h"
#include "later_services.h"
#include "level_loading_menu.h"
#include "movie_pictures.h"
#include "swf_movie.h"
#include "text_manager.h"
#include "ui/player/player.h"
#include "vertix/device.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"
#include "world.h"

namespace {

class CGameLevelLoadingHost final : public ILevelLoadingHost {
public:
    int64_t NowMs() override { return GameScreenClockMs(); }
    bool LevelExists() override { return mMade && CWorld::GetInstance() != nullptr; }
    void DestroyLevel() override {
        GameTrace("LevelLoading.DestroyLevel");
        mMade = false;
    }
    void CreateLevel(const std::string& name) override {
        GameTrace("LevelLoading.CreateLevel(%s)", name.c_str());
        kqf::Console::Println("[menu] level loading: %s", name.c_str());
        if (CWorld::GetInstance() == nullptr) {
            CLoadingScreen::BuildDemoScene();
        }
        mMade = true;
    }
    // The demo's level has no load steps of its own left: it is done.
    int32_t LoadLevelStep(int32_t /*deltaMs*/) override {
        kqf::Console::Println("[menu] level loaded: the in-game state follows");
        return 0;
    }
    void ReloadMissionData() override {
        GameTrace("LevelLoading.ReloadMissionData");
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->LoadMissionFiles();
            quests->StartMissionSync();
        }
    }
    CMenuBase* MakeHudMenu() override {
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->BeginLevelTiming();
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
            sound->StopGroup("music_menu", 0.0f);
            sound->EnableAmbience(false);
        }
    }
    void PrepareFog() override {}
    void UpdateFog(int32_t /*deltaMs*/) override {}
    void RenderFog() override {}
    int32_t LanguageIndex() override {
        CTextManager* texts = CTextManager::GetInstance();
        return texts != nullptr ? texts->GetLanguage() : 0;
    }

private:
    bool mMade = false;
};

}  // namespace

ILevelLoadingHost& GameLevelLoadingHost() {
    static CGameLevelLoadingHost host;
    return host;
}
