#include "collection_manager.h"

#include <limits>
#include <memory>

#include "csv_table.h"
#include "fixed_string128.h"
#include "game_random.h"
#include "item_manager.h"
#include "kqf/console.h"
#include "mem_stream.h"
#include "save_game.h"

namespace {

DropTuning gDropTuning;

std::unique_ptr<CCollectionManager>& GameInstance() {
    static std::unique_ptr<CCollectionManager> instance;
    return instance;
}

// Decimal text as the table writes it; text that is no number gives 0, as
// do digits beyond the range of an int32.
int32_t ParseCount(const std::string& text) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at == text.size()) {
        return 0;
    }
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return 0;
        }
        value = value * 10 + (text[at] - '0');
        if (value > std::numeric_limits<int32_t>::max()) {
            return 0;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// A goods count read from the save: numbers as unsigned counts (negative
// ones and fractions of a hand-edited or damaged save are not a holding, so
// they give 0 or their whole part), a boolean as 0 or 1, anything else 0.
// Kept within int32 so that a huge value cannot wrap into a negative count.
int32_t GoodsCount(const Json::Value& value) {
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    if (value.isBool()) {
        return value.asBool() ? 1 : 0;
    }
    if (value.isUInt64()) {
        const uint64_t count = value.asUInt64();
        return count > static_cast<uint64_t>(kMax) ? static_cast<int32_t>(kMax)
                                                   : static_cast<int32_t>(count);
    }
    if (value.isDouble()) {
        const double count = value.asDouble();
        if (!(count > 0.0)) {
            return 0;
        }
        return count >= kMax ? static_cast<int32_t>(kMax) : static_cast<int32_t>(count);
    }
    return 0;
}

// A boost of the coins by the bonus percent, kept within int32: the grant
// must not wrap a large reward into a loss.
int32_t BoostCoins(int32_t amount, int32_t bonusPercent) {
    const int64_t boosted =
        static_cast<int64_t>(amount) * (static_cast<int64_t>(bonusPercent) + 100) / 100;
    if (boosted > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (boosted < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(boosted);
}

}  // namespace

ShardInfo::ShardInfo(std::string name_, int32_t required_, std::string target_)
    : name(std::move(name_)),
      required(required_),
      target(std::move(target_)),
      special(name == "Iron_Shard" || name == "Earth_Shard") {}

CCollectionManager* CCollectionManager::GetInstance() {
    std::unique_ptr<CCollectionManager>& instance = GameInstance();
    if (!instance) {
        instance = std::make_unique<CCollectionManager>();
    }
    return instance.get();
}

void CCollectionManager::DestroyInstance() {
    GameInstance().reset();
}

void CCollectionManager::LoadShardList(const char* fileName) {
    lastAdded = 0;
    if (!shards.empty()) {
        return;
    }
    // Read through the game's file system, which holds the mounted archives.
    // A missing file leaves the list empty: no shard is then found and the
    // total stays 0.
    const std::shared_ptr<MemStream> file = MemStream::OpenFile(fileName, false);
    if (!file) {
        kqf::Console::Println("[collection] cannot open %s: no shards", fileName);
        return;
    }
    CCsvTable table(",", "\r\n");
    table.Parse(std::string_view(reinterpret_cast<const char*>(file->Data()),
                                 static_cast<size_t>(file->Size())));
    readShardList(table);
}

void CCollectionManager::LoadShardListText(std::string_view text) {
    lastAdded = 0;
    if (!shards.empty()) {
        return;
    }
    CCsvTable table(",", "\r\n");
    table.Parse(text);
    readShardList(table);
}

void CCollectionManager::readShardList(const CCsvTable& table) {
    // Row 0 is the header.
    for (size_t row = 1; row < table.Rows().size(); ++row) {
        const std::vector<std::string>& cells = table.Rows()[row];
        if (cells.empty() || cells[0].empty()) {
            continue;
        }
        shards.emplace_back(cells[0], cells.size() > 1 ? ParseCount(cells[1]) : 0,
                            cells.size() > 2 ? cells[2] : std::string());
    }
    gDropTuning = DropTuning{75, 25, 15, 1};
}

ShardInfo* CCollectionManager::FindCollection(std::string_view target) {
    for (ShardInfo& shard : shards) {
        if (shard.GetTarget() == target) {
            return &shard;
        }
    }
    return nullptr;
}

ShardInfo* CCollectionManager::FindByName(std::string_view name) {
    for (ShardInfo& shard : shards) {
        if (shard.GetName() == name) {
            return &shard;
        }
    }
    return nullptr;
}

int32_t CCollectionManager::GetTotalCollected() const {
    int64_t total = 0;
    for (const ShardInfo& shard : shards) {
        total += shard.GetCount();
    }
    if (total > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(total);
}

void CCollectionManager::AddShards(ShardInfo& shard, int32_t amount) {
    const int64_t count = static_cast<int64_t>(shard.GetCount()) + amount;
    shard.SetCount(count > std::numeric_limits<int32_t>::max()
                       ? std::numeric_limits<int32_t>::max()
                       : static_cast<int32_t>(count < std::numeric_limits<int32_t>::min()
                                                  ? std::numeric_limits<int32_t>::min()
                                                  : count));
    lastAdded = amount;
}

void CCollectionManager::ResetCounts() {
    for (ShardInfo& shard : shards) {
        shard.SetCount(0);
    }
}

void CCollectionManager::LoadFromSave() {
    Json::Value document(Json::objectValue);
    if (CSaveManager* save = CSaveManager::GetInstance()) {
        const Json::Value saved = save->JsonSection().GetValue("_go");
        if (!saved.isNull()) {
            document = saved;
        }
    }
    SetCountsFromDocument(document);
}

void CCollectionManager::SetCountsFromDocument(const Json::Value& document) {
    const CItemManager* items = CItemManager::GetInstance();
    for (ShardInfo& shard : shards) {
        const CItemData* item =
            items != nullptr ? items->FindItem(FixedString128(shard.GetName())) : nullptr;
        if (item == nullptr || !document.isObject()) {
            shard.SetCount(0);
            continue;
        }
        const std::string key = std::to_string(item->GetId());
        const Json::Value* member = document.find(key.data(), key.data() + key.size());
        shard.SetCount(member != nullptr ? GoodsCount(*member) : 0);
    }
}

DropTuning CCollectionManager::GetDropTuning() {
    return gDropTuning;
}

RewardList CCollectionManager::ApplyDailyDropBonus(const DropTuning& tuning,
                                                   const RewardList& list) {
    bool coins = false;
    std::vector<int32_t> candidates;
    const CItemManager* items = CItemManager::GetInstance();
    const FixedString128 dailyDrop("DailyDrop");
    for (const RewardEntry& entry : list) {
        if (entry.id == kCoinRewardId) {
            coins = true;
            continue;
        }
        if (entry.id <= 0 || items == nullptr) {
            continue;
        }
        const CItemData* item = items->FindItemById(entry.id);
        if (item != nullptr && !(item->GetCategory() == dailyDrop)) {
            candidates.push_back(entry.id);
        }
    }

    int32_t chosen = 0;
    if (coins && candidates.empty()) {
        chosen = kCoinRewardId;
    } else if (coins) {
        // Weights are the tuning's own numbers; their sum is taken in 64 bits
        // so that no tuning can make the modulus zero or negative by wrapping.
        const int64_t sum = static_cast<int64_t>(tuning.cashWeight) + tuning.itemWeight;
        if (sum <= 0) {
            chosen = candidates.front();
        } else {
            const int64_t r = GameRand() % sum + 1;
            chosen = r <= tuning.cashWeight ? kCoinRewardId : candidates.front();
        }
    } else if (!candidates.empty()) {
        chosen = candidates[static_cast<size_t>(GameRand()) % candidates.size()];
    }

    // Nothing chosen boosts nothing, also in a list that carries an entry
    // with id 0 (no reward has that id).
    RewardList result = list;
    for (RewardEntry& entry : result) {
        if (chosen == 0 || entry.id != chosen) {
            continue;
        }
        if (chosen == kCoinRewardId) {
            entry.count = BoostCoins(entry.count, tuning.cashBonusPercent);
        } else if (entry.count < std::numeric_limits<int32_t>::max()) {
            entry.count += 1;
        }
    }
    return result;
}
