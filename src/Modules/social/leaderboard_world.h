// What the leaderboard and arena screen asks of the game: its online
// manager (the requests by operation code, the event configuration, the
// pending reward documents, the play status), the save game, the items and
// the economy, the arena mode, the store manager, the sounds and the
// screens it goes to. The game installs one (leaderboard_game.h for the
// program); tests install a recording one. Main thread only.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "online_request.h"

class CMenuBase;
namespace vertix::video {
class ITexture;
}

// A shop item as the arena screen reads it.
struct LeaderboardShopItem {
    std::string baseName;
    std::string displayName;
    std::string description;
    // The undiscounted price as the shop shows it.
    std::string priceText;
    // 1: paid in coins.
    int32_t paymentKind = 0;
    double coinPrice = 0;
    bool onSale = false;
    double salePrice = 0;
};

// One reward credited: (item id, count).
using LeaderboardCredit = std::vector<std::pair<int32_t, int32_t>>;

class ILeaderboardWorld {
public:
    // The operations the screen sends, by the online manager's codes.
    static constexpr int32_t kOpLeaderboard = 95;
    static constexpr int32_t kOpMyEntry = 15;
    static constexpr int32_t kOpDailyScores = 16;
    static constexpr int32_t kOpArenaGifts = 18;
    static constexpr int32_t kOpInvite = 72;
    static constexpr int32_t kOpFriendList = 71;
    static constexpr int32_t kOpEnterArena = 46;
    static constexpr int32_t kOpAvatar = 81;
    // Screens the leaderboard goes to.
    enum class Screen { MainMenu, IngameMenu, OnlineStore, LevelLoading };

    virtual ~ILeaderboardWorld() = default;

    // --- The online manager ---
    virtual bool IsInternetReachable() = 0;
    virtual bool IsConnected() = 0;
    // The configuration's "leaderboard" member; null when there is none.
    virtual Json::Value GetLeaderboardConfig() = 0;
    // The oldest queued reward document ({"gifts": {...}}) not yet handed
    // out; false when none. The world keeps it until CreditPendingGift.
    virtual bool PopPendingGift(Json::Value& document) = 0;
    // Credits the oldest document handed out (GrantRewards' kinds; an empty
    // list credits nothing) and lets go of it, both in one save write.
    virtual void CreditPendingGift(int32_t kind, const LeaderboardCredit& credit) = 0;
    // Keeps the reward boxes of a gift reply (an array of documents
    // {"box": id, "weekly": true, "gifts": {...}, "box_gifts": {...}}) in the
    // pending queue, all in one save write made at once: the server counts
    // a box as given once it sent it. A box whose id was credited before,
    // or already waits, is left out, so a reply repeated after a restart
    // credits nothing twice. PopPendingGift hands them out.
    virtual void QueueGiftBoxes(const Json::Value& documents) = 0;
    virtual int64_t GetLeaderboardTimeLeft() = 0;
    virtual void SetLeaderboardRefreshDelay(int64_t milliseconds) = 0;
    // Queues one request (one of the codes above) whose callback runs on
    // the main thread from the manager's step; the result of the queueing
    // (0 when queued).
    virtual int32_t Send(int32_t opcode, const Json::Value& params,
                         COnlineRequest::Callback callback, void* context) = 0;
    // Bit 0: not ready for online play; bit 1: a save sync is pending.
    virtual int32_t GetPlayStatus() = 0;
    virtual void RestartLogin() = 0;
    virtual int32_t LoginState() = 0;
    virtual bool IsSnsLoggedIn(int32_t network) = 0;
    // The folder the avatar pictures are cached in.
    virtual std::string AvatarFolder() = 0;
    virtual void TrackEnterSection(const char* section) = 0;
    virtual void TrackExitSection(const char* section) = 0;
    virtual void TrackNotEnoughResources(const char* kind, const std::string& item) = 0;

    // --- The save game ---
    virtual bool IsFriendCacheEmpty() = 0;
    virtual bool IsSyncPending() = 0;
    virtual void ResetUploadCooldown() = 0;
    // The first-arena-entry flag: set and its section saved once.
    virtual bool FirstArenaEntryDone() = 0;
    virtual void MarkFirstArenaEntry() = 0;

    // --- Items and the economy ---
    virtual int32_t Coins() = 0;
    // The name key of the item with this numeric id; false without one.
    virtual bool FindItemNameById(int32_t id, std::string& name) = 0;
    // The owned count; -1 when the item manager has no such item.
    virtual int32_t OwnedCount(const std::string& item) = 0;
    virtual void SpendItem(const std::string& item, int32_t amount) = 0;
    virtual bool FindShopItem(const std::string& item, LeaderboardShopItem& shopItem) = 0;
    // The item's title and description text ids (section "SHOP").
    virtual bool FindItemTexts(const std::string& item, std::string& title,
                               std::string& description) = 0;
    // The hero's equipped suit.
    virtual int32_t HeroSuit() = 0;
    // The list with the suit's reward bonus applied.
    virtual LeaderboardCredit ApplyRewardBonus(const LeaderboardCredit& credit) = 0;
    // Adds the rewards to the player's goods (kind 2 weekly, 3 a single run).
    virtual void GrantRewards(int32_t kind, const LeaderboardCredit& credit) = 0;

    // --- The store manager ---
    virtual void OpenStore() = 0;
    virtual int32_t StoreEntryPoint() = 0;
    // Moves the current entry point to the previous one and sets it.
    virtual void SetStoreEntryPoint(int32_t id) = 0;
    virtual void OnStoreStateChange(int32_t first, int32_t second, int32_t flag) = 0;
    virtual int32_t StoreCategoryItemCount(int32_t category) = 0;
    virtual void ListStoreTab(int32_t tab) = 0;
    virtual void ReportStoreError() = 0;
    // Runs the coin or App Store purchase of the item.
    virtual void BuyItem(const std::string& item) = 0;

    // --- The arena mode ---
    virtual bool IsBoosterRecommended(int32_t booster) = 0;
    virtual void SetKeySpent(int32_t spent) = 0;
    // With the world loaded: reset and start the run in the game.
    virtual void StartRunInGame() = 0;
    // From the main menu: the run waits for the level.
    virtual void SetStartPending() = 0;
    // Back to the running game: the hero's state stopped, its hit points
    // full, the run reset and ended.
    virtual void EndRunInGame() = 0;

    // --- Screens, sounds and pictures ---
    virtual CMenuBase* MakeScreen(Screen screen) = 0;
    virtual void PlaySound(const char* name) = 0;
    // A texture the caller drops when done; null when the file is unknown.
    virtual vertix::video::ITexture* FindTexture(const std::string& file) = 0;
    virtual void DropTexture(vertix::video::ITexture* texture) = 0;
};

void SetLeaderboardWorld(ILeaderboardWorld* world);
// The installed world; null when none is.
ILeaderboardWorld* LeaderboardWorld();
