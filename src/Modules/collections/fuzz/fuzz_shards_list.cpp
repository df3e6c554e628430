// "Shards_list.csv" from arbitrary bytes, then every lookup, a goods
// document applied and the daily drop boost over the shards' rows.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "collection_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCollectionManager shards;
    shards.LoadShardListText(std::string_view(reinterpret_cast<const char*>(data), size));
    Json::Value goods(Json::objectValue);
    RewardList rewards;
    for (const ShardInfo& shard : shards.Shards()) {
        // Rows may repeat a name or target, so the lookup may return an earlier row; only finding
        // none is an error.
        if (shards.FindByName(shard.GetName()) == nullptr ||
            shards.FindCollection(shard.GetTarget()) == nullptr) {
            __builtin_trap();
        }
        // Targets come from the input, so the document's keys are arbitrary, and a repeated target
        // keeps its last count.
        goods[shard.GetTarget()] = shard.GetRequired();
        rewards.push_back({shard.GetRequired(), shard.GetRequired(), shard.GetName()});
    }
    shards.SetCountsFromDocument(goods);
    rewards.push_back({kCoinRewardId, static_cast<int32_t>(size), ""});
    const RewardList boosted =
        CCollectionManager::ApplyDailyDropBonus(CCollectionManager::GetDropTuning(), rewards);
    // The boost may raise counts but neither adds nor drops entries.
    if (boosted.size() != rewards.size()) {
        __builtin_trap();
    }
    // Large counts must not wrap the sum below zero.
    if (shards.GetTotalCollected() < 0) {
        __builtin_trap();
    }
    return 0;
}
