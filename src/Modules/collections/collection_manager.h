// The shards: one record per kind of shard read from "Shards_list.csv", with
// the count the player holds. The counts live in the save game's game-object
// document ("_go", keyed by the item's decimal id); the manager mirrors them
// and is refreshed from that document after every change made elsewhere.
// It also owns the rule that boosts one reward of a list for the wearer of
// suit 6, and that rule's tuning.
//
// One instance, made at first use and deleted by the game's shutdown (or at
// process exit). Main thread only.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reward_list.h"

class CCsvTable;

constexpr int32_t kCoinRewardId = 81;

// The weights and bonus of the daily drop boost; zero until the shard list
// is loaded. The fourth value is kept from the tuning and read by no rule.
struct DropTuning {
    int32_t cashWeight = 0;
    int32_t itemWeight = 0;
    int32_t cashBonusPercent = 0;
    int32_t reserved = 0;
};

class ShardInfo {
public:
    ShardInfo(std::string name, int32_t required, std::string target);

    void SetCount(int32_t value) { count = value; }
    int32_t GetCount() const { return count; }
    int32_t GetRequired() const { return required; }
    const std::string& GetName() const { return name; }
    const std::string& GetTarget() const { return target; }
    // "Iron_Shard" and "Earth_Shard", exactly as written.
    bool IsSpecial() const { return special; }

private:
    int32_t count = 0;
    std::string name;
    int32_t required = 0;
    std::string target;
    bool special = false;
};

class CCollectionManager {
public:
    CCollectionManager() = default;
    CCollectionManager(const CCollectionManager&) = delete;
    CCollectionManager& operator=(const CCollectionManager&) = delete;

    // The game's instance, made on first use.
    static CCollectionManager* GetInstance();
    // Deletes the game's instance (the next GetInstance makes a new one).
    static void DestroyInstance();

    // Clears the last added amount; reads "Shards_list.csv" (through the
    // game's file system, MemStream's) and sets the drop tuning only while
    // the list is empty, so a second load keeps the list and its counts.
    void LoadShardList(const char* fileName = "Shards_list.csv");
    // The same from a text already in memory (the tests, the fuzzer).
    void LoadShardListText(std::string_view text);

    ShardInfo* FindCollection(std::string_view target);
    ShardInfo* FindByName(std::string_view name);
    int32_t GetTotalCollected() const;
    void AddShards(ShardInfo& shard, int32_t amount);
    void ResetCounts();
    void ClearLastAdded() { lastAdded = 0; }
    int32_t GetLastAdded() const { return lastAdded; }
    const std::vector<ShardInfo>& Shards() const { return shards; }

    // Applies the save game's "_go" value (an empty document when the save
    // has none, which clears every count).
    void LoadFromSave();
    // Each shard's count becomes the document's member named by its item's
    // decimal id; a missing member, a member that is no number, or a shard
    // whose item is not in the catalogue gives 0.
    void SetCountsFromDocument(const Json::Value& document);

    static DropTuning GetDropTuning();
    // The list with one reward boosted: the coins by the bonus percent or an
    // eligible item by one, chosen with the game's random numbers. The input
    // is left as it is.
    static RewardList ApplyDailyDropBonus(const DropTuning& tuning, const RewardList& list);

private:
    void readShardList(const CCsvTable& table);

    std::vector<ShardInfo> shards;
    int32_t lastAdded = 0;
};
