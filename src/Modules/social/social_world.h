// What the social screen asks of the game: the online requests it queues
// (ISocialRequests, the game's online manager and facade behind them) and
// everything else it needs of the device, the save game, the sounds and
// the screen stack (ISocialWorld). The game installs its own; tests install
// recording ones. Main thread only.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

#include "online_request.h"

class CGameState;
class CMenuBase;
class CSwfMovie;

class ISocialRequests {
public:
    virtual ~ISocialRequests() = default;
    // Queues the request of `opcode` with its parameters; `callback` runs
    // once on the main thread with the answer, whose `extra` is `context`.
    // 0 when queued; anything else queued nothing and the callback never
    // runs (parameters refused, or nothing to ask).
    virtual int32_t Queue(int32_t opcode, const Json::Value& params,
                          COnlineRequest::Callback callback, void* context) = 0;
    // A social log-in is running on the online manager (cleared by every
    // answer the screen gets).
    virtual void EndSocialLogin() {}
    // The leaderboard the friend info is asked for; empty for none.
    virtual std::string LeaderboardName() { return {}; }
};

class ISocialWorld {
public:
    static constexpr int32_t kFacebook = 4;
    static constexpr int32_t kGameCenter = 5;

    virtual ~ISocialWorld() = default;
    virtual void PlaySound(const char* name) { (void)name; }
    virtual bool IsInternetReachable() { return true; }
    // "enter_section" or "exit_section" with the section's name.
    virtual void TrackSection(const char* event, const char* section) {
        (void)event;
        (void)section;
    }
    // The state on top of the global screen stack.
    virtual CGameState* TopState() { return nullptr; }
    // A new loading screen replacing every state (the game's restart after
    // another account's save took over); null when the game has none.
    virtual CMenuBase* MakeLoadingScreen() { return nullptr; }
    // Server seconds.
    virtual int64_t ServerTime() { return 0; }
    virtual int32_t Language() { return 0; }

    // The social networks (4 Facebook, 5 Game Center).
    virtual bool IsSnsLoggedIn(int32_t network) {
        (void)network;
        return false;
    }
    virtual std::string SnsUid(int32_t network) {
        (void)network;
        return {};
    }
    virtual std::string SnsCredential(int32_t network) {
        (void)network;
        return {};
    }
    virtual std::string SnsAccessToken(int32_t network) {
        (void)network;
        return {};
    }
    virtual std::string GameToken() { return {}; }
    // The folder the social back end caches the avatar pictures in; empty:
    // the bare file names.
    virtual std::string AvatarFolder() { return {}; }
    // The social log-in's side effects on the online manager and the game:
    // the running flag (and the pending automatic Facebook log-in dropped),
    // the log-out of the whole session, the game's return to its loading
    // screen, and the server's copy taken over at the next synchronisation.
    virtual void BeginSocialLogin() {}
    virtual void ResetOnline() {}
    virtual void ReturnToLoadingScreen() {}
    virtual void TakeServerCopyAtNextSync() {}

    // The save game's social values; each setter writes its section.
    virtual int64_t LastFacebookImport() { return 0; }
    virtual void SetLastFacebookImport(int64_t seconds) { (void)seconds; }
    virtual int64_t LastGameCenterRead() { return 0; }
    virtual void SetLastGameCenterRead(int64_t seconds) { (void)seconds; }
    virtual size_t GameCenterFriendCount() { return 0; }
    virtual void ClearGameCenterFriends() {}

    // The item catalogue: an item by its numeric id or by its name, with
    // the text id of its title (section "SHOP").
    struct Item {
        int32_t id = 0;
        std::string name;
        std::string titleId;
    };
    virtual bool FindItemById(int32_t id, Item* item) {
        (void)id;
        (void)item;
        return false;
    }
    virtual bool FindItemByName(const std::string& name, Item* item) {
        (void)name;
        (void)item;
        return false;
    }

    // Crediting a gift. The store manager's shop item of a key (aliases
    // mapped): kNoShopItem, kGoodsItem (its count lives in the goods
    // document under `serverId`) or kInventoryItem (the store grants it).
    enum ShopKind : int32_t { kNoShopItem = 0, kGoodsItem = 1, kInventoryItem = 2 };
    virtual int32_t FindShopItem(const std::string& key, std::string* serverId) {
        (void)key;
        (void)serverId;
        return kNoShopItem;
    }
    // The collection manager has an entry of that item name (server gifts)
    // or that collection name (mailbox rows).
    virtual bool IsCollectionEntry(const std::string& key, bool byItemName) {
        (void)key;
        (void)byItemName;
        return false;
    }
    // The save's key map as a working copy, and the copy written back as
    // the map with its section saved (one atomic write).
    virtual Json::Value SaveKeyMap() { return Json::Value(Json::objectValue); }
    virtual void WriteSaveKeyMap(const Json::Value& keys) { (void)keys; }
    // The store grants the item and writes the save itself.
    virtual void GrantInventoryItem(const std::string& key, int32_t amount) {
        (void)key;
        (void)amount;
    }
    // The managers that mirror the save after a credit.
    virtual void SetStoreGoods(const Json::Value& goods) { (void)goods; }
    virtual void SetStoreInventory(const Json::Value& inventory) { (void)inventory; }
    virtual void UpdateCollectionsFromGoods(const Json::Value& goods) { (void)goods; }
    virtual void SetCoins(int64_t coins) { (void)coins; }
    // The messaging service's push to another user; its outcome is not
    // looked at.
    virtual void SendPushToUser(const std::string& user, int32_t credentialType,
                                const std::string& payload) {
        (void)user;
        (void)credentialType;
        (void)payload;
    }
    // The flag the acknowledged gift notification set, cleared by taking.
    virtual bool TakeGiftReceivedFlag() { return false; }
    virtual void TrackResource(const char* tag) { (void)tag; }

    // Replaces the movie's bitmap with the picture file of that name from
    // the cache folder; false when the file is not there.
    virtual bool ReplaceBitmap(CSwfMovie* movie, const std::string& bitmap,
                               const std::string& file) {
        (void)movie;
        (void)bitmap;
        (void)file;
        return false;
    }
};
