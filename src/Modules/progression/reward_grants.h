// Reward grants: a list of (item id, count, name) entries reaches the coin
// wallet, the shard collections and the save's game-object stock, with a
// running tally of what was granted. Mission rewards add the daily drop
// (a "DailyDrop" item only when the caller allows it), the worn suit's boost
// and the reward popup, result screen and arena notice of a main mission.
//
// The item manager's catalogue, store and stock carry the grant; the
// collections and the screens are reached through `SRewardHooks`, which the
// game installs. Main thread only.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reward_list.h"

class CItemManager;


// Process-wide; the game zeroes it when the world is reset.
struct RewardTally {
    int32_t collectionItems = 0;
    int32_t allCollectionItems = 0;
    int32_t itemNine = 0;
    int32_t GetAllCollectionItems() const { return allCollectionItems; }
    int32_t GetCollectionItems() const { return collectionItems; }
    int32_t GetItemNineCount() const { return itemNine; }
};
RewardTally& GetRewardTally();
// The coins the result screen shows after a main mission.
int32_t& ShownCoins();

// What a mission reward brings with it: the mission's type (0 main) and its
// shown coin reward, and whether the daily drop is allowed.
struct MissionRewardContext {
    int32_t missionType = 0;
    int32_t shownCoins = 0;
    bool dailyDrop = false;
};

// One popup row: a name, the base count and the boosted count (0 when the
// boost did not change it).
struct RewardRow {
    std::string name;
    int32_t base = 0;
    int32_t boosted = 0;
};

struct SRewardHooks {
    // The collection manager: adds to the shard of an item name when there
    // is one (false when none); the boosted copy of a list; the shards'
    // counts taken from a game-object document.
    std::function<bool(const std::string& name, int32_t amount)> addShards;
    std::function<RewardList(const RewardList&)> applyDailyDropBonus;
    std::function<void(const Json::Value& goods)> setShardCounts;
    // The worn suit's index (the skill manager's).
    std::function<int32_t()> currentSuit;
    // The coin wallet (CEconomy::SetCoins) and an early cloud upload.
    std::function<void(int32_t)> setCoins;
    std::function<void()> requestUpload;
    // The coin-change panel (style, value).
    std::function<void(int32_t amount, int32_t style, int32_t value)> showCoinChange;
    // The reward popup with three rows; `onClose` is empty for none.
    std::function<void(const std::vector<RewardRow>& rows, std::function<void()> onClose)>
        showRewardPopup;
    // The result screen (coins, chapter, pending value, 0) with its close
    // callback.
    std::function<void(int32_t coins, int32_t chapter, int32_t pending,
                       std::function<void()> onClose)>
        showResultScreen;
    // The arena tips bar: icon label, text, sound.
    std::function<void(const std::string& label, const std::string& text, const char* sound)>
        showArenaTips;
    // A text of section "UI" ("" when missing).
    std::function<std::string(const std::string& id)> uiText;
    // The quest manager: reward-seen flag, HUD hidden, chapter, pending value.
    std::function<void()> setRewardSeen;
    std::function<bool()> isHudHidden;
    std::function<int32_t()> chapter;
    std::function<int32_t()> takePendingValue;
    // The tutorial manager's reward-pending flag.
    std::function<void()> setRewardPending;
};
void SetRewardHooks(SRewardHooks hooks);
SRewardHooks& RewardHooks();

// Modes: 0 mission rewards (apply 0, with a context), 1 daily-goal rewards,
// 2 and 3 ranking rewards (apply 1).
void GrantRewards(RewardTally& tally, int32_t mode, RewardList& list, int32_t apply,
                  MissionRewardContext* context);
void GrantRewardEntry(RewardTally& tally, RewardEntry& entry, int32_t apply);
void GrantItemReward(RewardTally& tally, int32_t id, int32_t count, int32_t apply);
void GrantMissionRewards(RewardTally& tally, RewardList& list, MissionRewardContext& context);
void ShowMissionResult();
void ShowChapterUnlockNotice();

// The chapter's unlock text of the boss's name, cut at 255 bytes without
// splitting a character.
std::string FormatBossUnlockText(const std::string& format, const std::string& boss);
