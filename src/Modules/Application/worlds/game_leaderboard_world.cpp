/*
 * Connects the arena leaderboard screen to the game by answering its questions and carrying out
 * its actions through the online, save, store, item and arena managers. Managers are looked up
 * when a method runs, and where one is absent the method gives a neutral answer or does nothing.
 * The stateful part is the gift path: documents enter a queue in the save, PopPendingGift hands
 * them to the screen, and CreditPendingGift removes them and raises the goods. Credits must
 * therefore come in the order of the pops. One static world object serves the whole run, and
 * InstallGameLeaderboard resets its gift bookkeeping before the screen can reach it.
 */
#include "worlds/game_leaderboard_world.h"

#include <filesystem>
#include <system_error>

#include <algorithm>
#include <climits>
#include <deque>
#include <vector>

#include "arena_world.h"
#include "collection_manager.h"
#include "economy.h"
#include "game.h"
#include "game_online_session.h"
#include "game_save_sections.h"
#include "game_state.h"
#include "game_trace.h"
#include "iap_manager.h"
#include "ingame_menu.h"
#include "item_manager.h"
#include "kqf/console.h"
#include "later_services.h"
#include "leaderboard_world.h"
#include "level_loading_menu.h"
#include "main_menu.h"
#include "online_manager.h"
#include "online_store_menu.h"
#include "reward_grants.h"
#include "ruckvane_manager.h"
#include "save_game.h"
#include "server_online_manager.h"
#include "session_utilities.h"
#include "shop_item.h"
#include "sns_server_manager.h"
#include "sonmo_sound_manager.h"
#include "ui/classlib/runtime.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/video_driver.h"

namespace {

// Keeps the order and the number of entries, and leaves two entries with the same id separate.
// ApplyRewardBonus depends on this when it compares sizes and converts the list back. Fields of
// RewardEntry other than id and count keep their defaults.
RewardList ToRewardList(const LeaderboardCredit& credit) {
    RewardList list;
    for (const auto& [id, count] : credit) {
        RewardEntry entry;
        entry.id = id;
        entry.count = count;
        list.push_back(entry);
    }
    return list;
}

// Null without a save manager, which is how callers choose between the saved queue and the online
// manager's own. The section is part of the save manager, so the pointer must not be deleted or
// kept beyond it.
CSaveJsonSection* QueueSave() {
    CSaveManager* save = CSaveManager::GetInstance();
    return save != nullptr ? &save->JsonSection() : nullptr;
}

// Returns a copy, so a change counts only once it is put back with SetValue. A missing or
// non-array value reads as an empty array, which lets callers use size, append and indexes without
// checking the type again.
Json::Value SavedGiftQueue(const CSaveJsonSection& json) {
    Json::Value queue = json.GetValue(kQueuedArenaGifts);
    return queue.isArray() ? queue : Json::Value(Json::arrayValue);
}

// How many credited box ids the save keeps: far more than a reply holds,
// so that one repeated after a restart finds each of its boxes.
constexpr Json::ArrayIndex kCreditedBoxesKept = 100;

// A value that is not an array holds nothing, which covers a save where no box has been credited
// yet. Entries that are not strings are passed over, because asString may throw on some types.
bool ListHolds(const Json::Value& list, const std::string& id) {
    if (!list.isArray()) {
        return false;
    }
    for (const Json::Value& entry : list) {
        if (entry.isString() && entry.asString() == id) {
            return true;
        }
    }
    return false;
}

// An empty result means the document carries no box id, and callers then leave it out of the
// duplicate checks. The isObject test comes first because jsoncpp does not accept a member lookup
// on an array or a string.
std::string BoxIdOf(const Json::Value& document) {
    const Json::Value& box = document.isObject() ? document["box"] : Json::Value::nullSingleton();
    return box.isString() ? box.asString() : std::string();
}

// Documents the online manager holds go into the saved queue, behind the
// ones already there.
void MoveOnlineQueueToSave(CSaveJsonSection& json) {
    // The early return matters because PopPendingGift comes through here on each call with a save:
    // without it, polling for gifts would rewrite the queue and request a save even with nothing
    // to move.
    COnlineManager* online = COnlineManager::GetInstance();
    if (online == nullptr || online->QueuedGifts().empty()) {
        return;
    }
    Json::Value queue = SavedGiftQueue(json);
    for (Json::Value& document : online->TakeQueuedGifts()) {
        queue.append(std::move(document));
    }
    json.SetValue(kQueuedArenaGifts, queue);
    json.Save();
}

// The session's manager while it is the one in use: the game deletes its
// online manager before the session lets go of the pointer.
CServerOnlineManager* Server() {
    CServerOnlineManager* manager = GameServerOnlineManager();
    if (manager == nullptr) {
        // Without a session the installed manager serves, as it does the
        // social screen.
        return dynamic_cast<CServerOnlineManager*>(COnlineManager::GetInstance());
    }
    // If the session's manager is no longer the installed one, the answer is null and callers
    // behave as if offline. Only the two pointers are compared here and nothing is called through
    // the session's, since its object may already be deleted.
    return COnlineManager::GetInstance() == manager ? manager : nullptr;
}

// The screen may pop several documents before it credits the first, so the class remembers what is
// handed out. mHandedOut tells for each uncredited document whether it lies in the save, and
// mHandedOutSaved is the index of the next saved document to hand out. While a save manager is
// present, that index equals the number of true entries. Nothing here is locked, so calls must
// come from one thread.
class CGameLeaderboardWorld final : public ILeaderboardWorld {
public:
    // The leading :: selects the free function. Without it the name would resolve to this method,
    // which would call itself without end. The tracking methods and GrantRewards below need it for
    // the same reason.
    bool IsInternetReachable() override { return ::IsInternetReachable(); }
    bool IsConnected() override {
        const COnlineManager* online = COnlineManager::GetInstance();
        return online != nullptr && online->IsLoggedIn();
    }
    Json::Value GetLeaderboardConfig() override {
        Json::Value config;
        CServerOnlineManager* server = Server();
        // On failure a fresh null value is returned instead of config, so nothing the call may
        // have left in it reaches the screen.
        if (server == nullptr || !server->GetLeaderboardInfo(config)) {
            return Json::Value();
        }
        return config;
    }
    // Documents of the saved queue stay in it, counted as handed out,
    // until the screen credits them; the server's notices live only for the
    // run.
    bool PopPendingGift(Json::Value& document) override {
        // With a save, the online manager's documents are first moved behind the saved ones, so
        // that one queue sets the order. The server's notices come last, once the saved queue has
        // nothing new to hand out.
        if (CSaveJsonSection* json = QueueSave()) {
            MoveOnlineQueueToSave(*json);
            const Json::Value queue = SavedGiftQueue(*json);
            // Example: with A, B and C saved, two pops return A and B and leave the index at 2.
            // Crediting A shortens the queue to B, C and lowers the index to 1, so the next pop
            // reads C. Changing the queue's front anywhere else would break this count.
            if (mHandedOutSaved < queue.size()) {
                document = queue[mHandedOutSaved++];
                mHandedOut.push_back(true);
                return true;
            }
        } else if (COnlineManager* online = COnlineManager::GetInstance();
                   online != nullptr && !online->QueuedGifts().empty()) {
            // Taking the gifts yields the whole list, so all but the first are queued again in
            // their old order. The entry is marked false because no saved copy exists that
            // crediting would have to remove.
            std::vector<Json::Value> queue = online->TakeQueuedGifts();
            document = queue.front();
            for (size_t i = 1; i < queue.size(); ++i) {
                online->QueueGifts(queue[i]);
            }
            mHandedOut.push_back(false);
            return true;
        }
        CServerOnlineManager* server = Server();
        if (server != nullptr && server->PopRewardNotice(document)) {
            mHandedOut.push_back(false);
            return true;
        }
        return false;
    }
    // The saved document leaves the queue before the goods are raised, and
    // one save write carries both: a crash before it keeps the document
    // uncredited, a crash after it has credited it once.
    void CreditPendingGift(int32_t kind, const LeaderboardCredit& credit) override {
        // The oldest uncredited document is the one being credited, whatever its source. If a
        // saved A, a notice N and a saved B were popped, the marks are true, false, true: the
        // first credit removes A from the save, the second leaves the saved queue alone, the third
        // removes B. With nothing handed out, only the goods are raised.
        const bool saved = !mHandedOut.empty() && mHandedOut.front();
        if (!mHandedOut.empty()) {
            mHandedOut.pop_front();
        }
        CSaveJsonSection* json = saved ? QueueSave() : nullptr;
        if (json != nullptr) {
            const Json::Value queue = SavedGiftQueue(*json);
            Json::Value rest(Json::arrayValue);
            // Starting at 1 drops the front document, which is the oldest one handed out.
            // Documents queued since then were appended behind it, so they stay in the list.
            for (Json::ArrayIndex i = 1; i < queue.size(); ++i) {
                rest.append(queue[i]);
            }
            json->SetValue(kQueuedArenaGifts, rest);
            // A gift box's id is kept as credited in the same write.
            const std::string box = queue.empty() ? std::string() : BoxIdOf(queue[0]);
            if (!box.empty()) {
                const Json::Value old = json->GetValue(kCreditedGiftBoxes);
                Json::Value list(Json::arrayValue);
                if (old.isArray()) {
                    // One place is left free for the new id. With 100 ids stored, keep is 99 and
                    // copying starts at index 1, so the oldest id falls out and the list ends at
                    // 100 again. With 30 stored, copying starts at 0. The size is compared before
                    // subtracting because the index type is unsigned and 30 - 99 would wrap to a
                    // huge number.
                    const Json::ArrayIndex keep = kCreditedBoxesKept - 1;
                    for (Json::ArrayIndex i = old.size() > keep ? old.size() - keep : 0;
                         i < old.size(); ++i) {
                        list.append(old[i]);
                    }
                }
                list.append(box);
                json->SetValue(kCreditedGiftBoxes, list);
                kqf::Console::Println("[leaderboard] gift box %s credited", box.c_str());
            }
            if (mHandedOutSaved > 0) {
                --mHandedOutSaved;
            }
        }
        // An empty credit skips the grant, but its document has still left the queue and is not
        // offered again.
        if (!credit.empty()) {
            GrantRewards(kind, credit);
        }
        if (json != nullptr) {
            json->Save();
        }
    }
    void QueueGiftBoxes(const Json::Value& documents) override {
        CSaveJsonSection* json = QueueSave();
        // Without a save there is no list of credited boxes to compare with, so the documents go
        // to the online manager as they are. PopPendingGift reads them from there while the save
        // is still absent.
        if (json == nullptr) {
            if (COnlineManager* online = COnlineManager::GetInstance()) {
                for (const Json::Value& document : documents) {
                    online->QueueGifts(document);
                }
            }
            return;
        }
        // The manager's documents have to be in the saved queue before the comparison below, or a
        // box waiting there would not be recognised and would be queued twice.
        MoveOnlineQueueToSave(*json);
        Json::Value queue = SavedGiftQueue(*json);
        const Json::Value credited = json->GetValue(kCreditedGiftBoxes);
        int32_t kept = 0;
        for (const Json::Value& document : documents) {
            const std::string box = BoxIdOf(document);
            // A box is a repeat if its id was credited before or is still waiting in the queue.
            // The queue grows inside this loop and its size is read again each time, so a reply
            // naming the same box twice adds it once. A document without an id cannot be compared
            // and is always appended.
            bool known = !box.empty() && ListHolds(credited, box);
            for (Json::ArrayIndex i = 0; !known && !box.empty() && i < queue.size(); ++i) {
                known = BoxIdOf(queue[i]) == box;
            }
            if (known) {
                kqf::Console::Println("[leaderboard] gift box %s was given before: not again",
                                      box.c_str());
                continue;
            }
            queue.append(document);
            ++kept;
        }
        // A reply made up of repeats ends here, without touching the save or forcing a write.
        if (kept == 0) {
            return;
        }
        json->SetValue(kQueuedArenaGifts, queue);
        json->Save();
        // Stored now, not at the next tick: the boxes are credited from the
        // save, each in a later write of its own.
        json->WriteDocument();
        kqf::Console::Println("[leaderboard] %d gift box%s kept in the save", kept,
                              kept == 1 ? "" : "es");
    }
    // 0 also stands for having no usable server, so the value alone does not show whether a period
    // has ended.
    int64_t GetLeaderboardTimeLeft() override {
        CServerOnlineManager* server = Server();
        return server != nullptr ? server->GetLeaderboardTimeLeftSeconds() : 0;
    }
    void SetLeaderboardRefreshDelay(int64_t ms) override {
        // The clamp turns a negative delay into 0 and a long one into 2147482647. Thirty days, for
        // instance, are 2592000000 ms, which a plain cast to 32 bits could not hold. The 1000
        // taken off the maximum leaves room for the manager's added second.
        if (CServerOnlineManager* server = Server()) {
            // The manager adds its second of margin in 32 bits.
            server->SetLeaderboardRefreshDelay(
                static_cast<int32_t>(std::clamp<int64_t>(ms, 0, INT32_MAX - 1000)));
        }
    }
    int32_t Send(int32_t opcode, const Json::Value& params, COnlineRequest::Callback callback,
                 void* context) override {
        // An offline or unknown request is reported through the return value alone: the callback
        // is not called here, so the caller has to handle these results itself. For the known
        // opcodes the callback is moved into the request, and context is passed along untouched.
        CServerOnlineManager* server = Server();
        if (server == nullptr) {
            return ONLINE_RESULT_OFFLINE;
        }
        switch (opcode) {
            case kOpLeaderboard:
                return server->GetLeaderboard(std::move(callback), nullptr, context);
            case kOpMyEntry:
                return server->RequestOwnLeaderboardEntry(std::move(callback), nullptr, context);
            case kOpDailyScores:
                return server->RequestDailyScores(std::move(callback), nullptr, context);
            case kOpArenaGifts:
                return server->RequestGiftBoxes(std::move(callback), nullptr, context);
            case kOpEnterArena:
                return server->RequestArenaEntry(std::move(callback), nullptr, context);
            case kOpFriendList:
                return server->GetFriendList(0, 0, std::move(callback), nullptr, context);
            // The picture comes from the social networks' back end, which
            // writes it into the cache folder under the shared name.
            case kOpAvatar:
                return server->SnsGetUserDataByCredential(
                    params.isObject() && params["credential"].isString()
                        ? params["credential"].asString()
                        : std::string(),
                    std::move(callback), nullptr, context);
            // Params that are not an object give a null target_credential rather than a failed
            // lookup. The request is still sent, and its result is returned like the others.
            case kOpInvite: {
                COnlineRequest request;
                request.Param("target_credential") =
                    params.isObject() ? params["target_credential"] : Json::Value();
                request.SetCallback(std::move(callback));
                request.SetContext(context);
                return server->AddFriend(request);
            }
            default:
                return ONLINE_RESULT_UNSUPPORTED;
        }
    }
    // Bit 0: not ready for online play; bit 1: the save game waits for its
    // upload.
    int32_t GetPlayStatus() override {
        // The bits are independent: 0 means ready with nothing waiting, and a logged-out player
        // with an upload outstanding gets 3. Being online takes both a reachable network and a
        // login.
        int32_t status = 0;
        if (!::IsInternetReachable() || !IsConnected()) {
            status |= 1;
        }
        if (IsSyncPending()) {
            status |= 2;
        }
        return status;
    }
    void RestartLogin() override {
        if (COnlineManager* online = COnlineManager::GetInstance()) {
            online->RestartLogin();
        }
    }
    int32_t LoginState() override {
        const COnlineManager* online = COnlineManager::GetInstance();
        return online != nullptr ? online->LoginState() : 0;
    }
    bool IsSnsLoggedIn(int32_t network) override {
        const CSnsServerManager* sns = CSnsServerManager::GetInstance();
        return sns != nullptr && sns->IsLoggedIn(network);
    }
    // Where the social networks' back end writes the pictures.
    std::string AvatarFolder() override { return GetCacheFolder(); }
    void TrackEnterSection(const char* section) override {
        GameTrace("Leaderboard.EnterSection(%s)", section);
        ::TrackEnterSection(section);
    }
    void TrackExitSection(const char* section) override {
        GameTrace("Leaderboard.ExitSection(%s)", section);
        ::TrackExitSection(section);
    }
    void TrackNotEnoughResources(const char* kind, const std::string& item) override {
        if (COnlineManager* online = COnlineManager::GetInstance()) {
            online->TrackNotEnoughResources(kind, item);
        }
    }
    bool IsFriendCacheEmpty() override { return GameFriendCacheEmpty(); }
    bool IsSyncPending() override {
        const CSaveManager* save = CSaveManager::GetInstance();
        return save != nullptr && save->IsSyncPending();
    }
    void ResetUploadCooldown() override {
        if (CSaveManager* save = CSaveManager::GetInstance()) {
            save->ResetUploadCooldown(false);
        }
    }
    // The first-arena-entry flag is the profile section's arena screen flag.
    bool FirstArenaEntryDone() override {
        // The saved flag decides whenever the profile section is available. mFirstEntry answers
        // only without one, and then lasts no longer than the run.
        const CProfileSaveSection* profile = Profile();
        return profile != nullptr ? profile->arenaScreenFlag : mFirstEntry;
    }
    void MarkFirstArenaEntry() override {
        mFirstEntry = true;
        if (CProfileSaveSection* profile = Profile()) {
            profile->arenaScreenFlag = true;
            profile->Save();
        }
    }
    int32_t Coins() override {
        const CEconomy* economy = CEconomy::GetInstance();
        return economy != nullptr ? economy->GetCoins() : 0;
    }
    bool FindItemNameById(int32_t id, std::string& name) override {
        const CItemManager* items = CItemManager::GetInstance();
        const CItemData* item = items != nullptr ? items->FindItemById(id) : nullptr;
        if (item == nullptr) {
            return false;
        }
        name = item->GetName().c_str();
        return true;
    }
    // -1 means the catalogue does not know the item or there is no item manager, while 0 means a
    // known item of which the player has none. Callers must test for the negative value before
    // using the result as a count.
    int32_t OwnedCount(const std::string& name) override {
        const CItemManager* items = CItemManager::GetInstance();
        if (items == nullptr || items->FindItem(FixedString128(name.c_str())) == nullptr) {
            return -1;
        }
        return items->GetOwnedCount(FixedString128(name.c_str()));
    }
    void SpendItem(const std::string& name, int32_t amount) override {
        if (CItemManager* items = CItemManager::GetInstance()) {
            items->UseItem(FixedString128(name.c_str()), amount, nullptr, nullptr);
        }
    }
    // The fields are copied, so the result does not depend on the store's own entry staying in
    // place. When false is returned, out has not been touched and may still hold the values of an
    // earlier lookup.
    bool FindShopItem(const std::string& name, LeaderboardShopItem& out) override {
        CIAPManager* store = CIAPManager::GetInstance();
        const ShopItem* item = store != nullptr ? store->FindShopItem(name) : nullptr;
        if (item == nullptr) {
            return false;
        }
        out.baseName = item->baseName;
        out.displayName = item->displayName;
        out.description = item->description;
        out.priceText = item->priceText;
        out.paymentKind = item->paymentKind;
        out.coinPrice = item->coinPrice;
        out.onSale = item->onSale;
        out.salePrice = item->salePrice;
        return true;
    }
    bool FindItemTexts(const std::string& name, std::string& title,
                       std::string& description) override {
        const CItemManager* items = CItemManager::GetInstance();
        const CItemData* item =
            items != nullptr ? items->FindItem(FixedString128(name.c_str())) : nullptr;
        if (item == nullptr) {
            return false;
        }
        title = item->GetTitle().c_str();
        description = item->GetDesc().c_str();
        return true;
    }
    // The hook is tested because it may not be set, and calling an empty one would fail. The suit
    // is then reported as 0.
    int32_t HeroSuit() override {
        const SRewardHooks& hooks = RewardHooks();
        return hooks.currentSuit ? hooks.currentSuit() : 0;
    }
    // The suit's bonus is the collections' daily-drop bonus, as for a
    // mission's rewards.
    LeaderboardCredit ApplyRewardBonus(const LeaderboardCredit& credit) override {
        const RewardList list = ToRewardList(credit);
        const RewardList boosted =
            CCollectionManager::ApplyDailyDropBonus(CCollectionManager::GetDropTuning(), list);
        // The bonus raises one count and keeps the entries; anything else is
        // no bonus.
        if (boosted.size() != list.size()) {
            return credit;
        }
        LeaderboardCredit out;
        for (const RewardEntry& entry : boosted) {
            out.emplace_back(entry.id, entry.count);
        }
        return out;
    }
    // Only hands out what it is given: the suit's bonus is not added here, so a caller that wants
    // it passes the credit through ApplyRewardBonus first. CreditPendingGift also ends here,
    // before it requests its save.
    void GrantRewards(int32_t kind, const LeaderboardCredit& credit) override {
        RewardList list = ToRewardList(credit);
        ::GrantRewards(GetRewardTally(), kind, list, 1, nullptr);
        GameTrace("Leaderboard.GrantRewards(%d, %zu)", kind, list.size());
    }
    void OpenStore() override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->OpenStore(true, false, false);
        }
    }
    int32_t StoreEntryPoint() override {
        const CIAPManager* store = CIAPManager::GetInstance();
        return store != nullptr ? store->GetEntryPoint() : 0;
    }
    void SetStoreEntryPoint(int32_t id) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->SetEntryPoint(id);
        }
    }
    void OnStoreStateChange(int32_t first, int32_t second, int32_t) override {
        CGame::OnStoreStateChange(first, second);
    }
    int32_t StoreCategoryItemCount(int32_t category) override {
        // The count comes from a static function that would run without a store object. The
        // instance is tested first so that a missing store reads as 0 items.
        return CIAPManager::GetInstance() != nullptr ? CIAPManager::GetCategoryItemCount(category)
                                                     : 0;
    }
    void ListStoreTab(int32_t tab) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->ListTabItems(tab);
        }
    }
    void ReportStoreError() override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->SetState(-3);
            store->SetResultPending(true);
        }
    }
    void BuyItem(const std::string& item) override {
        if (CIAPManager* store = CIAPManager::GetInstance()) {
            store->BuyItem(item);
        }
    }
    bool IsBoosterRecommended(int32_t booster) override {
        const CRuckvaneManager* arena = CRuckvaneManager::GetInstance();
        return arena != nullptr && arena->HasPendingBoost(booster);
    }
    void SetKeySpent(int32_t spent) override {
        GameTrace("Leaderboard.SetKeySpent(%d)", spent);
        if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
            arena->SetKeySpent(spent != 0);
        }
    }
    // Resets the progress and starts the match within this call, then marks it as started in game.
    // SetStartPending is the other way in: it only leaves a start request with the arena and
    // clears that mark.
    void StartRunInGame() override {
        if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
            arena->ResetProgress();
            arena->StartMatch();
            arena->SetStartedInGame(true);
        }
    }
    void SetStartPending() override {
        if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
            arena->RequestStart(true);
            arena->SetStartedInGame(false);
        }
    }
    // The hero's hit points go back to its maximum through the arena's
    // world, as the match's own revive does.
    void EndRunInGame() override {
        if (CRuckvaneManager* arena = CRuckvaneManager::GetInstance()) {
            // The hit points are filled up while the match is still running, before its progress
            // is reset and it is ended. The maximum is read from the same world that receives it,
            // so both belong to the same hero.
            IArenaWorld& world = arena->World();
            world.SetHeroHitPoints(world.HeroMaxHitPoints());
            arena->ResetProgress();
            arena->EndMatch();
        }
    }
    // Each call creates a new menu and keeps no pointer to it, so the caller has to take it over.
    // The switch has no default; a value outside the listed screens falls through to the null
    // return, which callers should be ready for.
    CMenuBase* MakeScreen(Screen screen) override {
        switch (screen) {
            case Screen::MainMenu:
                return new CMainMenu(kStateLeaderboardArena);
            case Screen::IngameMenu:
                return new CIngameMenu();
            case Screen::OnlineStore:
                return new COnlineStoreMenu(kStateLeaderboardArena);
            case Screen::LevelLoading:
                return new CLevelLoadingMenu("level_01");
        }
        return nullptr;
    }
    void PlaySound(const char* name) override {
        if (SonmoSoundManager* sound = SonmoSoundManager::GetInstance()) {
            sound->PlayAtListener(name);
        }
    }
    vertix::video::ITexture* FindTexture(const std::string& file) override {
        vertix::video::IVideoDriver* driver = swf::runtimeConfig().render.driver;
        if (driver == nullptr || driver->getTextureManager() == nullptr) {
            return nullptr;
        }
        // A cached picture not yet downloaded is not a file the bundle
        // lacks: the row keeps the default until it comes.
        std::error_code error;
        // Names starting with a slash are taken as files on disk and must exist as regular files
        // before they are loaded; other names go straight to the texture manager. The error_code
        // overload keeps a file system failure from throwing, and such a failure counts as not
        // there yet.
        if (!file.empty() && file[0] == '/' && !std::filesystem::is_regular_file(file, error)) {
            return nullptr;
        }
        // The member's reference keeps the returned raw pointer valid. The next lookup that gets
        // this far replaces it, so a caller must not rely on two results at once. The early
        // returns above leave the previous texture held.
        mTexture = driver->getTextureManager()->getTexture(file.c_str(), nullptr);
        return mTexture.get();
    }
    // The texture is held until the next lookup, past the bitmap swap.
    void DropTexture(vertix::video::ITexture*) override {}

    // A new launch has handed nothing out.
    void ForgetHandedOut() {
        mHandedOut.clear();
        mHandedOutSaved = 0;
    }

private:
    // Looked up anew on each call, since the save manager owns the section. The pointer form of
    // dynamic_cast gives null if the section is of another type, where the reference form would
    // throw.
    static CProfileSaveSection* Profile() {
        CSaveManager* save = CSaveManager::GetInstance();
        return save != nullptr ? dynamic_cast<CProfileSaveSection*>(&save->Section(SAVE_PROFILE))
                               : nullptr;
    }

    // Whether each document handed out and not yet credited came from the
    // saved queue, oldest first; how many of the saved queue's first
    // documents are handed out.
    std::deque<bool> mHandedOut;
    Json::ArrayIndex mHandedOutSaved = 0;
    bool mFirstEntry = false;
    vertix::Ref<vertix::video::ITexture> mTexture;
};

CGameLeaderboardWorld gLeaderboardWorld;

}  // namespace

void InstallGameLeaderboard() {
    // The object is static and outlives an install, so marks from an earlier one could still be
    // there. Resetting them sends the next pop back to the first saved document: one handed out
    // but never credited is offered again instead of being skipped, and old marks are not paired
    // with new documents.
    gLeaderboardWorld.ForgetHandedOut();
    SetLeaderboardWorld(&gLeaderboardWorld);
}

void UninstallGameLeaderboard() {
    SetLeaderboardWorld(nullptr);
}

// Adds at the back, which keeps the positions of documents already handed out valid. Box ids are
// not compared here, unlike in QueueGiftBoxes. Without a save manager the document waits in the
// online manager until MoveOnlineQueueToSave or a pop collects it, and with neither manager it is
// dropped.
void QueueArenaGifts(const Json::Value& document) {
    if (CSaveJsonSection* json = QueueSave()) {
        Json::Value queue = SavedGiftQueue(*json);
        queue.append(document);
        json->SetValue(kQueuedArenaGifts, queue);
        json->Save();
    } else if (COnlineManager* online = COnlineManager::GetInstance()) {
        online->QueueGifts(document);
    }
}
