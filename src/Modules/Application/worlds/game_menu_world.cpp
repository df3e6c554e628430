/*
 * Answers the menus' questions from the running game: the pause menu, the coin store, the link
 * navigation and the results screen each see an interface, and a class here fills it from the
 * managers. InstallGameMenus hands out pointers to four file-level objects and UninstallGameMenus
 * takes them back, with one flag guarding both. Managers held by pointer are looked up again on
 * every call, so a missing one gives a plain answer such as 0, -1, false or null. New screens come
 * from MakeScreen for the pause menu and from MakeGameScreen for the registered screen maker.
 * Answers to the results screen's social requests return through callbacks into CResultsMenu.
 */
#include "worlds/game_menu_world.h"

#include <climits>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GameDelegate/GameDelegate.h"
#include "collectibles_menu.h"
#include "daily_goals_menu.h"
#include "daily_quest_manager.h"
#include "economy.h"
#include "events_menu.h"
#include "game.h"
#include "worlds/game_hud_world.h"
#include "worlds/game_leaderboard_world.h"
#include "game_shop_host.h"
#include "worlds/game_shop_world.h"
#include "worlds/game_skill_tree_world.h"
#include "worlds/game_social_world.h"
#include "game_state.h"
#include "game_trace.h"
#include "hud_minimap.h"
#include "iap_manager.h"
#include "ingame_hud_screen.h"
#include "ingame_hud_state.h"
#include "ingame_menu_world.h"
#include "leaderboard_menu.h"
#include "kqf/console.h"
#include "kqf/gl_view.h"
#include "later_managers.h"
#include "world_collection_manager.h"
#include "later_services.h"
#include "main_menu.h"
#include "object_manager.h"
#include "online_manager.h"
#include "server_online_manager.h"
#include "online_store_menu.h"
#include "options_menu.h"
#include "platform/bundle.h"
#include "platform/photo_album.h"
#include "results_menu.h"
#include "shop_item.h"
#include "shop_menu.h"
#include "skill_tree_menu.h"
#include "social_screen.h"
#include "sonmo_sound_manager.h"
#include "state_machine.h"
#include "system_popups.h"
#include "text_manager.h"
#include "tutorial_manager.h"
#include "ui/classlib/runtime.h"
#include "vertix/video/image.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace {

// The network number given to the log-in test, the log-in request and both ways of posting a
// photo; these must agree, or the screen would test one network and post to another.
constexpr int32_t kMenuFacebook = 4;

// Without a quest manager the chapter is 0, which IsArenaLocked reads as locked. The link
// navigation gets the same value, so both judge the story's progress alike.
int32_t MenuStoryChapter() {
    const CQuestManager* quests = CQuestManager::GetInstance();
    return quests != nullptr ? quests->GetChapter() : 0;
}

// The driver the Flash runtime renders with. It can be null, so each caller tests it before use.
vertix::video::IVideoDriver* MenuVideoDriver() {
    return swf::runtimeConfig().render.driver;
}

// The pause menu's view of the game. Besides the map music's handle and flag and the id of its own
// trace point it keeps no state; the rest is read from the managers at the time of the call.
class CGameIngameMenuWorld final : public IIngameMenuWorld {
public:
    // The tutorial manager's run, step and finished tutorials; the menu's
    // buttons enter the next steps through it.
    bool IsTutorialRunning() override {
        const CTutorialManager* tutorial = CTutorialManager::GetInstance();
        return tutorial != nullptr && tutorial->IsActive();
    }
    // -1 stands for no tutorial manager, so it can't be taken for step 0.
    int32_t GetTutorialStep() override {
        const CTutorialManager* tutorial = CTutorialManager::GetInstance();
        return tutorial != nullptr ? tutorial->GetStep() : -1;
    }
    bool TestTutorialFlags(uint32_t flags) override {
        const CTutorialManager* tutorial = CTutorialManager::GetInstance();
        return tutorial != nullptr && tutorial->TestFlags(static_cast<int32_t>(flags));
    }
    // A negative step is dropped before the cast: -1 would turn into step 4294967295. So the -1
    // that GetTutorialStep gives without a manager does nothing when it is passed back.
    void AdvanceTutorial(int32_t step) override {
        if (CTutorialManager* tutorial = CTutorialManager::GetInstance(); tutorial && step >= 0) {
            tutorial->SetStep(static_cast<uint32_t>(step));
        }
    }
    bool HasChapter() override {
        const CQuestManager* quests = CQuestManager::GetInstance();
        return quests != nullptr && quests->HasChapter();
    }
    bool IsSideMission75Done() override {
        const CQuestManager* quests = CQuestManager::GetInstance();
        return quests != nullptr && quests->IsSideMission75Done();
    }
    bool IsArenaRunning() override {
        const CRuckvaneManager* arena = CRuckvaneManager::GetInstance();
        return arena != nullptr && arena->IsActive();
    }
    // Chapters 0 and 1 are locked and chapter 2 opens the arena. As a missing quest manager counts
    // as chapter 0, the arena is then locked too.
    bool IsArenaLocked() override { return MenuStoryChapter() < 2; }
    int32_t GetCoins() override {
        const CEconomy* economy = CEconomy::GetInstance();
        return economy != nullptr ? economy->GetCoins() : 0;
    }
    float GetCollectionCompletion() override {
        const CWorldCollectionManager* collections = CWorldCollectionManager::GetInstance();
        return collections != nullptr ? collections->GetCompletionRatio() : 0.0f;
    }
    // The collectibles list: one row per record of the collection table,
    // with the count of its entry, and the entry's title, icon and state.
    std::vector<CollectionEntryView> GetCollectionEntries() override {
        std::vector<CollectionEntryView> entries;
        if (CWorldCollectionManager* collections = CWorldCollectionManager::GetInstance()) {
            // The rows are refreshed on each request and copied into the menu's own type, so the
            // list shows the counts of this moment and doesn't follow later changes until it is
            // asked for again.
            for (const CollectionProgressRow& row : collections->RefreshProgressRows()) {
                entries.push_back({row.name, row.count, row.total});
            }
        }
        return entries;
    }
    // On false the item is left as the caller passed it, so its fields count only after true.
    bool FindCollectionItem(const std::string& name, CollectionItemView& item) override {
        CWorldCollectionManager* collections = CWorldCollectionManager::GetInstance();
        const WorldCollectionEntry* entry =
            collections != nullptr ? collections->FindEntry(name) : nullptr;
        if (entry == nullptr) {
            return false;
        }
        item.titleId = entry->GetTitleId();
        item.key = entry->GetIcon();
        // The list marks the entries not started yet.
        item.done = entry->IsActive();
        return true;
    }
    // The index is the mission's place in the collection manager's list, from 0 to its size less
    // one; others give false and leave the set untouched.
    bool GetCollectionSet(int32_t index, CollectionSetView& set) override {
        const CWorldCollectionManager* collections = CWorldCollectionManager::GetInstance();
        if (collections == nullptr || index < 0 ||
            static_cast<size_t>(index) >= collections->Missions().size()) {
            return false;
        }
        const CollectionRewardBox box = collections->GetRewardBox(index);
        set.key = box.boxIcon;
        set.titleId = box.description;
        // Names and counts are parallel lists: the length of the names drives the loop, and one
        // index picks both, so reward i keeps its own amount.
        for (size_t i = 0; i < box.rewardNames.size(); ++i) {
            set.rewardNames[i] = box.rewardNames[i];
            set.rewardAmounts[i] = box.rewardCounts[i];
        }
        return true;
    }
    // Narrows the manager's 64-bit seconds to the menu's 32 bits, keeping -1 as the lowest answer:
    // 90 stays 90, -20 becomes -1 and 3000000000 becomes 2147483647. A plain cast of that last
    // value would come out negative.
    int32_t GetLeaderboardTimeLeft() override {
        const COnlineManager* online = COnlineManager::GetInstance();
        const int64_t seconds = online != nullptr ? online->GetLeaderboardTimeLeft() : -1;
        return seconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(seconds < -1 ? -1 : seconds);
    }
    // The daily quest manager is returned by reference, not by pointer, so neither this method nor
    // the daily goal ones below have a missing case to test.
    int32_t SecondsToUtcMidnight() override {
        return CDailyQuestManager::GetInstance().GetSecondsToMidnight();
    }
    // The day's check refreshes the events screen's button itself, also when
    // its request completes.
    bool RequestDailyGoals() override {
        CDailyQuestManager::GetInstance().CheckDay();
        return true;
    }
    bool HasCurrentDailyGoal() override { return CDailyQuestManager::GetInstance().HasGoal(); }
    std::string GetCurrentDailyGoalTitle() override {
        return CDailyQuestManager::GetInstance().GetTitle();
    }
    void EnableAmbience(bool enabled) override {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->EnableAmbience(enabled);
        }
    }
    bool IsStoreReady() override {
        const CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr && store->IsStoreReady();
    }
    // Differs from HasServerPromotion only in the flag given to IsPromotionActive, which is true
    // here and false there. The online store's HasPromotion passes true as well, so the two
    // screens agree.
    bool HasPromotion(int32_t category) override {
        const CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr && store->IsPromotionActive(category, true);
    }
    bool HasServerPromotion(int32_t category) override {
        const CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr && store->IsPromotionActive(category, false);
    }
    // Clamped as the leaderboard's time is, since this interface has 32 bits. The online store's
    // method of the same name returns 64 bits and passes the value through unchanged.
    int32_t GetPromotionSecondsLeft(int32_t category) override {
        CIAPManager* store = CIAPManager::GetInstance();
        const int64_t seconds = store != nullptr ? store->GetPromotionSecondsLeft(category) : -1;
        return seconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(seconds < -1 ? -1 : seconds);
    }
    // Written to the store manager and not kept here, so the coin store's GetPurchaseLocation
    // reads back what the pause menu set.
    void SetPurchaseLocation(int32_t location) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->SetEntryPoint(location);
        }
    }
    // The leading :: picks the global function. Without it the name would find this method, which
    // would call itself without end.
    bool IsInternetReachable() override { return ::IsInternetReachable(); }
    void PlaySound(const char* name) override {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->PlayAtListener(name);
        }
    }
    // The handle is what StopMapMusic needs to end this one sound. The flag is kept beside it and
    // is set only when a sound manager took the request.
    void StartMapMusic() override {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            mMapMusic = sound->PlayAtListener("m_map");
            mMapMusicPlaying = true;
        }
    }
    // The flag keeps the handle from being used before music was started or after it was stopped.
    // It is cleared even when the sound manager has gone, so IsMapMusicPlaying doesn't stay true.
    void StopMapMusic() override {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance();
            sound && mMapMusicPlaying) {
            sound->StopSound(mMapMusic);
        }
        mMapMusicPlaying = false;
    }
    bool IsMapMusicPlaying() override { return mMapMusicPlaying; }
    // The map copies the HUD's minimap: its markers, and the objects they
    // follow as the minimap's world sees them, the hero with the way it
    // faces (the map scrolls to keep the hero in view).
    CHudMiniMap* GetMiniMap() override {
        hud::CIngameHudMenu* state = hud::CIngameHudMenu::GetInstance();
        CIngameHudScreen* screen = state != nullptr ? state->GetHudScreen() : nullptr;
        return screen != nullptr ? screen->GetMiniMap() : nullptr;
    }
    bool FindMapObject(int32_t id, IngameMapObject& object) override {
        // A HUD world is made for this one look-up, so that the map finds objects by the same rule
        // as the minimap.
        const CGameHudWorld world;
        IMiniMapWorld::Object found;
        if (!world.FindObject(id, found)) {
            return false;
        }
        // The heading starts as 0, 0 and stays so for objects other than the hero.
        object = IngameMapObject{
            found.position.x, found.position.y, found.position.z, found.hero, 0.0f, 0.0f};
        if (found.hero) {
            const vertix::core::vector3df facing = world.HeroFacing();
            // Only x and y count, as the map is flat. The heading is scaled to length 1: a facing
            // of (3, 4) has length 5 and gives (0.6, 0.8).
            const float length = std::sqrt(facing.x * facing.x + facing.y * facing.y);
            // A hero facing straight up or down has length 0 here; the test avoids dividing by it
            // and leaves the heading at 0, 0.
            if (length > 0.0f) {
                object.headingX = facing.x / length;
                object.headingY = facing.y / length;
            }
        }
        return true;
    }
    // The player's trace point: an object at the tapped place, which the
    // minimaps mark until the next one replaces it, its height the one its
    // class gives it. The quest manager owns it when there is one, so that
    // its guide pointer turns to it (and gives it up when it goes); without
    // one the menu keeps its own.
    void RemoveMapMarker() override {
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            quests->RemoveMapMarker();
        }
        CGameObjectManager* objects = CGameObjectManager::GetInstance();
        // Done also when there is a quest manager: a point the menu made while there was none
        // would otherwise stay in the world, as the quest manager doesn't know its id.
        if (mTracePoint >= 0 && objects != nullptr) {
            objects->DestroyObject(mTracePoint);
        }
        // Forgotten even without an object manager, so that the old id can't later destroy some
        // other object that was given the same number.
        mTracePoint = -1;
    }
    // Gives the new object's id, or -1 if none was made. It doesn't take away an earlier point, so
    // RemoveMapMarker goes first.
    int32_t SpawnMapMarker(float x, float y) override {
        int32_t id = -1;
        if (CQuestManager* quests = CQuestManager::GetInstance()) {
            id = quests->SpawnMapMarker(x, y);
        } else if (CGameObjectManager* objects = CGameObjectManager::GetInstance()) {
            if (CGameObject* made = objects->CreateObject(kTracePointType)) {
                made->position.x = x;
                made->position.y = y;
                // Only the menu's own point is noted here. One made by the quest manager is left
                // to that manager to remove, so mTracePoint stays -1 in that case.
                mTracePoint = made->id;
                id = made->id;
            }
        }
        if (id < 0) {
            kqf::Console::Println("[menu] no trace point: the class library has no type %d",
                                  kTracePointType);
            return -1;
        }
        kqf::Console::Println("[menu] trace point %d at (%.0f, %.0f)", id, x, y);
        return id;
    }
    void ReturnToMainMenu() override { CGame::ReturnToMainMenu(); }
    // The new screen passes to the caller, as nothing here keeps it. The tab matters only to the
    // shop and the skill tree; the others ignore it. Null means that no screen was made, so the
    // caller must test for it.
    CMenuBase* MakeScreen(int32_t type, int32_t tab) override {
        // The pause menu's screens come back to it (type 4).
        switch (type) {
            case kStateStoreOffer:
                return new COnlineStoreMenu(kStateInGameMenu);
            case kStateDailyGoals:
                return new CDailyGoalsMenu(kStateInGameMenu);
            case kStateEvents:
                return new CEventsMenu(kStateInGameMenu);
            case kStateLeaderboardArena:
                return new CLeaderBoardMenu(kStateInGameMenu);
            case 16:
                return new CCollectiblesMenu();
            case kStateShopMenu:
                return new CShopMenu(kStateInGameMenu, tab, "");
            case kStateOptionsMenu:
                return new COptionsMenu(kStateInGameMenu, 1, 0);
            case kStateSkillTreeMenu:
                return new CSkillTreeMenu(kStateInGameMenu, tab, -1);
            case kStateFriendsMailGifts:
                return new GS_Social(kStateInGameMenu);
            default:
                // The other screens have no class here: the pause menu stays.
                GameTrace("IngameMenu.MakeScreen(%d, %d) comes later", type, tab);
                return nullptr;
        }
    }

private:
    static constexpr int32_t kTracePointType = 65015;
    sonmo::EmitterHandle mMapMusic;
    bool mMapMusicPlaying = false;
    // The trace point made without a quest manager, or -1 for none.
    int32_t mTracePoint = -1;
};

// The coin store's view of the store manager, the economy and the texts. The purchase location and
// the error state are written to the store manager, so they outlast the screen.
class CGameOnlineStoreSource final : public IOnlineStoreSource {
public:
    void RequestCatalogue() override {
        // The store manager's catalogue is the local one, refreshed at
        // start-up, or in the store run the services' one: present at
        // once, or shown when the manager's refresh tells the screen.
        if (IsGameStoreRun()) {
            RequestGameCoinOffer();
            return;
        }
        CGameState* top = CStateMachine::GetGlobal().GetCurrentState();
        // The type test is what makes the cast below valid: the player may be on another screen by
        // now, and then there is nothing to show the offer on.
        if (top != nullptr && top->IsType(COnlineStoreMenu::kScreenType)) {
            static_cast<COnlineStoreMenu*>(top)->ShowCoinOffer();
        }
    }
    // The store manager's tab of that number, in its listing order.
    std::vector<OnlineStoreItem> GetItemsOfCategory(int32_t category) override {
        std::vector<OnlineStoreItem> out;
        CIAPManager* store = CIAPManager::GetInstance();
        if (store == nullptr) {
            return out;
        }
        // Each pack is a copy for the screen, made in the order the manager lists the tab. An
        // unknown store manager is the empty list above, the same as a tab without items.
        for (const ShopItem* item : store->ListTabItems(category)) {
            OnlineStoreItem pack;
            pack.key = item->baseName;
            pack.catalogueName = item->displayName;
            pack.purchaseKind = item->paymentKind;
            pack.quantity = item->quantity;
            pack.promotedQuantity = item->promotionQuantity;
            pack.bonusPercent = item->bonusPercent;
            pack.quantityPromotion = item->hasQuantityPromotion;
            pack.discount = item->hasDiscount;
            pack.firstPrice = item->priceText;
            pack.secondPrice = item->salePriceText;
            pack.discountPercent = item->discountPercent;
            pack.price = item->storePrice;
            out.push_back(std::move(pack));
        }
        return out;
    }
    int32_t GetCoinsCategoryCount() override {
        return CIAPManager::GetInstance() != nullptr ? CIAPManager::GetCategoryItemCount(0) : 0;
    }
    // The code becomes the store's state before the result is marked as pending, so whoever finds
    // the mark also finds the code that goes with it.
    void SetError(int32_t code) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->SetState(code);
            store->SetResultPending(true);
        }
    }
    bool HasPromotion(int32_t category) override {
        const CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr && store->IsPromotionActive(category, true);
    }
    int64_t GetPromotionSecondsLeft(int32_t category) override {
        CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr ? store->GetPromotionSecondsLeft(category) : -1;
    }
    // This source keeps no refresh of its own to wait for or restart, so the answer is fixed and
    // RestartRefresh does nothing.
    bool IsCatalogueRefreshPending() override { return false; }
    void RestartRefresh() override {}
    void SetPurchaseLocation(int32_t location) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->SetEntryPoint(location);
        }
    }
    int32_t GetPurchaseLocation() override {
        const CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr ? store->GetEntryPoint() : -1;
    }
    // The slot is a reference into the store manager, so the assignment changes the manager's own
    // value.
    void SetPreviousPurchaseLocation(int32_t location) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->PrevEntryPointSlot() = location;
        }
    }
    void SetStoreOpened(bool opened) override { mOpened = opened; }
    bool TakeStoreRequest() override { return false; }
    bool HasStoreRequest() override { return false; }
    int64_t GetSavedCoins() override { return GetCoins(); }
    // Passes on BuyItem's result as it is. A refusal gives -1 and never reaches the store manager.
    int32_t Buy(const std::string& key) override {
        // Outside the store run no platform store exists, so nothing is
        // charged or credited: the store answers that it cannot sell.
        CIAPManager* store = CIAPManager::GetInstance();
        if (!IsGameStoreRun() || store == nullptr) {
            GameTrace("OnlineStore.Buy(%s) refused: no platform store", key.c_str());
            return -1;
        }
        const int32_t result = store->BuyItem(key);
        kqf::Console::Println("[store] the coin store buys %s: %d", key.c_str(), result);
        return result;
    }
    int32_t GetCoins() override {
        const CEconomy* economy = CEconomy::GetInstance();
        return economy != nullptr ? economy->GetCoins() : 0;
    }
    std::string GetItemTitle(const std::string& key) override {
        const CTextManager* texts = CTextManager::GetInstance();
        const char* title = texts != nullptr ? texts->GetString("SHOP", key.c_str()) : nullptr;
        // A text equal to its key counts as no title: if "pack_a" comes back as "pack_a", the
        // answer is empty and the screen doesn't show a raw key.
        return title != nullptr && key != title ? title : "";
    }
    void PlaySound(const char* name) override {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->PlayAtListener(name);
        }
    }
    void TrackSection(const char* section, bool enter) override {
        GameTrace("OnlineStore.Track(%s, %d)", section, enter ? 1 : 0);
        const std::string name = section != nullptr ? section : "";
        if (enter) {
            TrackEnterSection(name);
        } else {
            TrackExitSection(name);
        }
    }

private:
    bool mOpened = false;
};

class CGameLinkNavigationWorld final : public ILinkNavigationWorld {
public:
    bool IsWaitingShown() override {
        const CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
        return popups != nullptr && popups->IsWaitingShown();
    }
    int32_t GetChapter() override { return MenuStoryChapter(); }
};

// Turns a server's reply into what the results menu takes. The three flags are read in the same
// way for a log-in and a photo post; the opcode is what tells the menu which of them was answered.
ResultsSocialAnswer ResultsAnswerOf(int32_t opcode, int32_t code, const Json::Value& response) {
    const hud::SHudSocialResult read = SocialResultOf(hud::SHudSocialResult::LogIn, code, response);
    ResultsSocialAnswer answer;
    answer.opcode = opcode;
    answer.code = code;
    answer.isFirst = read.isFirst;
    answer.isReward = read.isReward;
    answer.isNeedReload = read.isNeedReload;
    return answer;
}

// The results screen's view of sound, pictures, files and social requests. It holds the current
// music and the latest texture, because the screen itself is given only a number and a bare
// pointer.
class CGameResultsWorld final : public IResultsWorld {
public:
    int32_t PlayMusic(const char* name) override {
        SonmoSoundManager* sound = SonmoSoundManager::GetInstance();
        if (sound == nullptr) {
            return -1;
        }
        mMusic = sound->PlayAtListener(name);
        return 1;
    }
    void StopMusic(int32_t emitter) override {
        SonmoSoundManager* sound = SonmoSoundManager::GetInstance();
        // Only the number PlayMusic gives on success is accepted, so passing back its -1 stops
        // nothing.
        if (sound != nullptr && emitter == 1) {
            sound->StopSound(mMusic);
        }
    }
    vertix::video::ITexture* FindTexture(const char* name) override {
        vertix::video::IVideoDriver* driver = MenuVideoDriver();
        if (driver == nullptr || driver->getTextureManager() == nullptr) {
            return nullptr;
        }
        // Held here so that the pointer outlives the bitmap swap.
        mTexture = driver->getTextureManager()->getTexture(name, nullptr);
        return mTexture.get();
    }
    vertix::video::CImage* CaptureScreen() override {
        vertix::video::IVideoDriver* driver = MenuVideoDriver();
        if (driver == nullptr) {
            return nullptr;
        }
        // detach() gives the reference up to the caller, which then has to release the image;
        // without it the image would go with the temporary and the returned pointer would dangle.
        return driver->createScreenShot(vertix::core::rect<int32_t>(), 15).detach();
    }
    // Only asks the view's drawable for a capture and returns no picture; CaptureScreen is the one
    // that fetches it. Without a delegate or a main view it does nothing.
    void ExpectScreenCapture() override {
        GameDelegate* delegate = GameDelegate::sharedInstance();
        if (delegate != nullptr && delegate->GetMainView() != nullptr) {
            delegate->GetMainView()->GetDrawable().RequestCapture();
        }
    }
    bool WriteImage(vertix::video::CImage* image, const std::string& path) override {
        vertix::video::IVideoDriver* driver = MenuVideoDriver();
        return driver != nullptr && driver->getTextureManager() != nullptr &&
               driver->getTextureManager()->writeImageFile(image, path.c_str(), 0);
    }
    bool ReadFile(const std::string& path, std::vector<uint8_t>& data) override {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return false;
        }
        // Reads the whole file byte for byte: binary mode and stream buffer iterators leave line
        // ends and white space alone, which an image needs. An empty file counts as a failure, but
        // by then the old data is gone; a file that won't open leaves it as it was.
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !data.empty();
    }
    std::string CacheFolder() override { return platform::CachesPath(); }
    bool SaveToPhotoAlbum(const std::string& path) override {
        return platform::SaveImageToPhotoAlbum(path);
    }
    bool IsLoggedIn() override {
        const CSnsServerManager* sns = CSnsServerManager::GetInstance();
        return sns != nullptr && sns->IsLoggedIn(kMenuFacebook);
    }
    int32_t QueueLogIn() override {
        COnlineManager* online = COnlineManager::GetInstance();
        if (online == nullptr) {
            return -1;
        }
        // The callback captures nothing and calls a static method, so it doesn't depend on a
        // results screen that may have closed before the answer comes.
        return online->SendSocialLogIn(
            kMenuFacebook, [](int32_t code, const Json::Value& response) {
                CResultsMenu::OnSocialRequestDone(
                    ResultsAnswerOf(ResultsSocialAnswer::kLogIn, code, response));
            });
    }
    int32_t QueuePhotoPost(std::vector<uint8_t> photo) override {
        COnlineManager* online = COnlineManager::GetInstance();
        if (online == nullptr) {
            return -1;
        }
        // The server session posts on its social back end (request 85). The
        // request's extra is the photo, kept by its callback until the
        // answer has been handed on.
        if (auto* session = dynamic_cast<CServerOnlineManager*>(online)) {
            // The request carries the size in 32 bits, so 2147483647 bytes is the most it can
            // state; one more would not fit. An empty photo is refused here too, before anything
            // is sent.
            if (photo.empty() || photo.size() > static_cast<size_t>(INT32_MAX)) {
                return -1;
            }
            // The request is given a bare pointer to this vector. The parameter itself ends with
            // this call, so the bytes move to the heap, where the callback's copy of the pointer
            // keeps them in place.
            auto held = std::make_shared<std::vector<uint8_t>>(std::move(photo));
            const int32_t size = static_cast<int32_t>(held->size());
            GameTrace("Results.PostPhoto(%d bytes)", size);
            return session->SnsPostPhoto(
                kMenuFacebook, size,
                [held](const COnlineResponse& reply) {
                    kqf::Console::Println("[results] photo post (85): result %d", reply.result);
                    CResultsMenu::OnSocialRequestDone(ResultsAnswerOf(
                        ResultsSocialAnswer::kPhotoPost, reply.result, reply.response));
                },
                nullptr, held.get());
        }
        return online->SendPhotoShare(
            kMenuFacebook, std::move(photo), [](int32_t code, const Json::Value& response) {
                CResultsMenu::OnSocialRequestDone(
                    ResultsAnswerOf(ResultsSocialAnswer::kPhotoPost, code, response));
            });
    }
    void ReloadAfterLogIn() override {
        GameTrace("Results.ReloadAfterLogIn");
        CGame::RestartFromLoadingScreen();
    }

private:
    sonmo::EmitterHandle mMusic;
    vertix::Ref<vertix::video::ITexture> mTexture;
};

// These live as long as the program, so the pointers handed out by InstallGameMenus stay valid
// until UninstallGameMenus clears them.
CGameIngameMenuWorld gIngameMenuWorld;
CGameOnlineStoreSource gOnlineStoreSource;
CGameLinkNavigationWorld gLinkNavigationWorld;
CGameResultsWorld gResultsWorld;
bool gMenusInstalled = false;

}  // namespace

// Makes a screen from a type and a loose argument list. Apart from the main menu, which ignores
// its arguments, the count must match exactly: the shop with two arguments gives null, with three
// a screen. The values are read by position, so their order is that of the screen's constructor.
// The caller takes the new screen.
CMenuBase* MakeGameScreen(int32_t type, const ScreenArguments& arguments) {
    if (type == kStateMainMenu) {
        return new CMainMenu(kStateInGameMenu);
    }
    if (type == kStateShopMenu && arguments.size() == 3) {
        // A null text becomes an empty one, so the shop's constructor is never given a null
        // string.
        return new CShopMenu(arguments[0].integer, arguments[1].integer,
                             arguments[2].text != nullptr ? arguments[2].text : "");
    }
    if (type == kStateOptionsMenu && arguments.size() == 2) {
        return new COptionsMenu(arguments[0].integer, arguments[1].integer, 0);
    }
    if (type == kStateLeaderboardArena && arguments.size() == 1) {
        return new CLeaderBoardMenu(arguments[0].integer);
    }
    if (type == kStateSkillTreeMenu && arguments.size() == 3) {
        return new CSkillTreeMenu(arguments[0].integer, arguments[1].integer, arguments[2].integer);
    }
    if (type == kStateFriendsMailGifts && arguments.size() == 1) {
        return new GS_Social(arguments[0].integer);
    }
    return nullptr;
}

// Lets other code use the same results world as the menu, with its one music handle and one held
// texture, instead of making a second.
IResultsWorld& GameResultsWorld() {
    return gResultsWorld;
}

// A second call does nothing. Each line here has its counterpart in UninstallGameMenus, so a world
// or screen group added to one has to be added to the other.
void InstallGameMenus() {
    if (gMenusInstalled) {
        return;
    }
    gMenusInstalled = true;
    SetIngameMenuWorld(&gIngameMenuWorld);
    COnlineStoreMenu::SetSource(&gOnlineStoreSource);
    SetLinkNavigationWorld(&gLinkNavigationWorld);
    CResultsMenu::SetWorld(&gResultsWorld);
    SetScreenMaker(MakeGameScreen);
    InstallGameSocial();
    InstallGameShop();
    InstallGameSkillTree();
    InstallGameOptions();
    InstallGameLeaderboard();
}

// Sets the worlds and the screen maker back to null, then takes out the screen groups in the order
// they were installed. The flag is cleared, so the menus can be installed again afterwards.
void UninstallGameMenus() {
    if (!gMenusInstalled) {
        return;
    }
    gMenusInstalled = false;
    SetIngameMenuWorld(nullptr);
    COnlineStoreMenu::SetSource(nullptr);
    SetLinkNavigationWorld(nullptr);
    CResultsMenu::SetWorld(nullptr);
    SetScreenMaker(nullptr);
    UninstallGameSocial();
    UninstallGameShop();
    UninstallGameSkillTree();
    UninstallGameOptions();
    UninstallGameLeaderboard();
}
