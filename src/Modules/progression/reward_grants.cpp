/*
 * Books rewards into the save's key map and carries the new totals on to the store's owned counts,
 * the coin wallet and the shard counts. GrantRewards tallies a list's collection items, then sends
 * its entries one by one down to GrantItemReward, or in mode 0 with a context to
 * GrantMissionRewards, and finally copies the saved game objects back to the store. The mission
 * path takes the base counts as booked already and adds just the boost's surplus. Its popup can
 * lead on to ShowMissionResult, which passes ShowChapterUnlockNotice along as the next step.
 * Hooks, tally, shown coins and the booked flag are process-wide and have no lock.
 */
#include "reward_grants.h"

#include <algorithm>
#include <cstring>

#include "item_manager.h"
#include "text_format.h"

namespace {

constexpr int32_t kCoins = 81;
constexpr int32_t kItemNine = 9;
constexpr int32_t kBoostSuit = 6;
constexpr const char* kDailyDrop = "DailyDrop";

// Each hook may be unset, so callers test it before the call; a missing one skips that effect and
// leaves the rest of the grant running.
SRewardHooks sHooks;

// A missing member or one that is not an integer counts as 0. An unsigned value above the int32
// range is capped: 3000000000 reads as 2147483647.
int32_t GrantCount(const Json::Value& value) {
    if (value.isInt()) {
        return value.asInt();
    }
    if (value.isUInt()) {
        return static_cast<int32_t>(std::min<uint32_t>(value.asUInt(), INT32_MAX));
    }
    return 0;
}

// The sum is formed in 64 bits and then clamped, so a count near the limit stays there and does
// not wrap to a negative one.
int32_t ClampedSum(int32_t a, int32_t b) {
    const int64_t sum = int64_t{a} + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Null both for an unknown id and while no item manager exists; callers treat the two alike.
const CItemData* ItemById(int32_t id) {
    const CItemManager* items = CItemManager::GetInstance();
    return items != nullptr ? items->FindItemById(id) : nullptr;
}

bool IsDailyDrop(const CItemData* item) {
    return item != nullptr && item->GetCategory() == FixedString128(kDailyDrop);
}

IItemStock* Stock() {
    CItemManager* items = CItemManager::GetInstance();
    return items != nullptr ? items->Stock() : nullptr;
}

IItemStore* Store() {
    CItemManager* items = CItemManager::GetInstance();
    return items != nullptr ? items->Store() : nullptr;
}

// Adds to a member of the saved key map's `section` ("_inventory" coins or a
// "_go" key) and saves the section; answers the new value.
int32_t AddToStock(const char* section, const std::string& key, int32_t amount) {
    IItemStock* stock = Stock();
    if (stock == nullptr) {
        return 0;
    }
    // The key map is saved whole, so the other sections and keys have to travel in this copy.
    // `part` refers into keyMap, which is why writing through it is enough before the replace.
    Json::Value keyMap = stock->GetKeyMap();
    if (!keyMap.isObject()) {
        keyMap = Json::Value(Json::objectValue);
    }
    Json::Value& part = keyMap[section];
    if (!part.isObject()) {
        part = Json::Value(Json::objectValue);
    }
    const int32_t total = ClampedSum(GrantCount(part[key]), amount);
    part[key] = total;
    stock->ReplaceKeyMap(keyMap);
    return total;
}

// A grant the mission server already booked into the save's key section
// (coins and "_go" items of its reply): the stock is not raised again, and
// a shard takes what the stock holds.
bool tBookedByServer = false;

// Hands over the whole "_go" object, or an empty one when the save has none. This sets the counts
// from the stock where addShards adds to them, so repeating it does not count anything twice.
void SyncShardsFromStock() {
    IItemStock* stock = Stock();
    if (stock == nullptr || !sHooks.setShardCounts) {
        return;
    }
    const Json::Value keyMap = stock->GetKeyMap();
    const Json::Value goods = keyMap.isObject() ? keyMap["_go"] : Json::Value();
    sHooks.setShardCounts(goods.isObject() ? goods : Json::Value(Json::objectValue));
}

// The first coins entry decides; a second one in the list is not added.
int32_t CoinCount(const RewardList& list) {
    for (const RewardEntry& entry : list) {
        if (entry.id == kCoins) {
            return entry.count;
        }
    }
    // A list without coins shows no coins.
    return 0;
}

}  // namespace

RewardTally& GetRewardTally() {
    static RewardTally tally;
    return tally;
}

int32_t& ShownCoins() {
    static int32_t coins = 0;
    return coins;
}

void SetRewardHooks(SRewardHooks hooks) {
    sHooks = std::move(hooks);
}

SRewardHooks& RewardHooks() {
    return sHooks;
}

// Coins go to "_inventory" and the wallet, collection items to "_go" under their decimal id, and
// store items to "_go" under their server index. With `apply` 0, coins and store items book
// nothing, but the item nine tally and collection items are still handled.
void GrantItemReward(RewardTally& tally, int32_t id, int32_t count, int32_t apply) {
    // A reward takes nothing away: a count of 0 or less grants nothing.
    if (id == 0 || count <= 0) {
        return;
    }
    if (id == kCoins) {
        if (apply == 0) {
            return;
        }
        const int32_t total = AddToStock("_inventory", "coins", count);
        if (sHooks.setCoins) {
            sHooks.setCoins(total);
        }
        return;
    }
    // No return here: item nine is tallied even when the catalogue lacks it, and then goes on as
    // an ordinary item.
    if (id == kItemNine) {
        tally.itemNine = ClampedSum(tally.itemNine, count);
    }
    const CItemData* item = ItemById(id);
    if (item == nullptr) {
        return;
    }
    if (item->IsCollectionItem()) {
        // The stock already holds this count, so adding it again would double it; the shards are
        // set from the stock instead.
        if (tBookedByServer) {
            SyncShardsFromStock();
            return;
        }
        if (sHooks.addShards) {
            sHooks.addShards(item->nameText, count);
        }
        AddToStock("_go", std::to_string(id), count);
        return;
    }
    IItemStore* store = Store();
    // A daily drop is never booked here, whatever `apply` says. Other items need a product in the
    // store, and below also a server index, since that index is their key in the stock.
    if (IsDailyDrop(item) || apply == 0 || store == nullptr || !store->HasProduct(item->nameText)) {
        return;
    }
    const std::string index = store->GetServerIndex(item->nameText);
    if (index.empty()) {
        return;
    }
    // The owned count is set to the saved total, not raised by `count`, so the store follows the
    // stock even if the two had drifted apart.
    const int32_t total = AddToStock("_go", index, count);
    store->SetOwnedCount(item->nameText, total);
}

// A name found in the catalogue overrides the entry's id, and the id is written back into the
// caller's list. An unknown name other than cash keeps the id it came with.
void GrantRewardEntry(RewardTally& tally, RewardEntry& entry, int32_t apply) {
    if (!entry.name.empty()) {
        const CItemManager* items = CItemManager::GetInstance();
        const CItemData* item =
            items != nullptr ? items->FindItem(FixedString128(entry.name.c_str())) : nullptr;
        if (item != nullptr) {
            entry.id = item->GetId();
        } else if (entry.name == "cash" || entry.name == "Cash") {
            entry.id = kCoins;
        }
    }
    GrantItemReward(tally, entry.id, entry.count, apply);
}

// Mode 2 raises allCollectionItems alone, while other modes raise collectionItems as well. Mode 0
// without a context falls back to the plain grant of each entry.
void GrantRewards(RewardTally& tally, int32_t mode, RewardList& list, int32_t apply,
                  MissionRewardContext* context) {
    int32_t collectionSum = 0;
    for (const RewardEntry& entry : list) {
        const CItemData* item = ItemById(entry.id);
        if (item != nullptr && item->IsCollectionItem()) {
            collectionSum = ClampedSum(collectionSum, entry.count);
        }
    }
    tally.allCollectionItems = ClampedSum(tally.allCollectionItems, collectionSum);
    if (mode == 2) {
        for (RewardEntry& entry : list) {
            GrantRewardEntry(tally, entry, apply);
        }
    } else {
        tally.collectionItems = ClampedSum(tally.collectionItems, collectionSum);
        if (mode == 0 && context != nullptr) {
            GrantMissionRewards(tally, list, *context);
        } else {
            for (RewardEntry& entry : list) {
                GrantRewardEntry(tally, entry, apply);
            }
        }
    }
    // Runs after the grants so that the map read here includes them. Products of storage kind 0
    // keep their owned count.
    IItemStock* stock = Stock();
    IItemStore* store = Store();
    if (stock != nullptr && store != nullptr) {
        const Json::Value keyMap = stock->GetKeyMap();
        const Json::Value goods = keyMap.isObject() ? keyMap["_go"] : Json::Value();
        if (!goods.isNull()) {
            store->SetGameObjects(goods);
            if (goods.isObject()) {
                for (const std::string& index : goods.getMemberNames()) {
                    std::string product;
                    int32_t storageKind = 0;
                    if (store->GetProductNameForIndex(index, product, storageKind) &&
                        storageKind != 0) {
                        store->SetOwnedCount(product, GrantCount(goods[index]));
                    }
                }
            }
        }
    }
}

// The steps depend on their order: the drop is removed before the boost sees the list, and the
// bonus is in the stock before the base pass reads shards back from it.
void GrantMissionRewards(RewardTally& tally, RewardList& list, MissionRewardContext& context) {
    // 1. The daily drop: without the caller's leave the first such item goes.
    if (!context.dailyDrop) {
        // Erasing invalidates the iterator, so the loop must stop here. The item leaves the
        // caller's own list too.
        for (auto at = list.begin(); at != list.end(); ++at) {
            if (IsDailyDrop(ItemById(at->id))) {
                list.erase(at);
                break;
            }
        }
    }
    // 2. The suit's boost.
    RewardList boosted = list;
    const bool suitBoost =
        sHooks.currentSuit && sHooks.currentSuit() == kBoostSuit && sHooks.applyDailyDropBonus;
    if (suitBoost) {
        boosted = sHooks.applyDailyDropBonus(list);
        // Later steps read boosted[i] beside list[i], so a list of another length would pair wrong
        // entries or run past the end. The length is checked, the order of entries is not.
        if (boosted.size() != list.size()) {
            // The boost keeps the entries; anything else is not a boost.
            boosted = list;
        }
        context.shownCoins = CoinCount(boosted);
        if (sHooks.showCoinChange) {
            sHooks.showCoinChange(context.shownCoins, 7, 3000);
        }
    } else {
        context.shownCoins = CoinCount(list);
    }
    // 3. The popup's rows.
    const int32_t baseCoins = CoinCount(list);
    const int32_t boostedCoins = CoinCount(boosted);
    std::vector<RewardRow> rows;
    // The third field is the boosted count, or 0 when the boost changed nothing: 100 coins boosted
    // to 150 give {"Cash", 100, 150}, unboosted {"Cash", 100, 0}.
    rows.push_back({"Cash", baseCoins, boostedCoins != baseCoins ? boostedCoins : 0});
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == kCoins) {
            continue;
        }
        const CItemData* item = ItemById(list[i].id);
        if (item == nullptr) {
            continue;
        }
        const bool changed = boosted[i].count != list[i].count;
        rows.push_back({item->nameText, list[i].count, changed ? boosted[i].count : 0});
        if (changed && list[i].id == kItemNine) {
            tally.itemNine = ClampedSum(tally.itemNine, 1);
        }
    }
    // Padding first and cutting afterwards gives exactly three rows: cash and one item leave one
    // blank row, cash and four items lose the last two.
    for (int i = 0; i < 3; ++i) {
        rows.push_back({});
    }
    rows.resize(3);
    // 4. The result screen's coins.
    ShownCoins() = boostedCoins;
    // 5. The popup.
    if (context.missionType != 0) {
        if (sHooks.showRewardPopup) {
            sHooks.showRewardPopup(rows, {});
        }
        if (sHooks.setRewardSeen) {
            sHooks.setRewardSeen();
        }
    } else {
        if (sHooks.showRewardPopup) {
            sHooks.showRewardPopup(rows, ShowMissionResult);
        }
        if (sHooks.setRewardPending) {
            sHooks.setRewardPending();
        }
    }
    // 6. The boost's bonus is the game's own: the server booked only the base.
    for (size_t i = 0; i < list.size(); ++i) {
        // Just the surplus is booked: 100 boosted to 150 adds 50. An entry the boost left alone or
        // lowered adds nothing.
        const int64_t bonus = int64_t{boosted[i].count} - list[i].count;
        if (bonus <= 0) {
            continue;
        }
        const int32_t t = static_cast<int32_t>(std::min<int64_t>(bonus, INT32_MAX));
        if (list[i].id == kCoins) {
            const int32_t total = AddToStock("_inventory", "coins", t);
            if (sHooks.requestUpload) {
                sHooks.requestUpload();
            }
            if (sHooks.setCoins) {
                sHooks.setCoins(total);
            }
            continue;
        }
        const CItemData* item = ItemById(list[i].id);
        IItemStore* store = Store();
        const bool sold = item != nullptr && !item->IsCollectionItem() && store != nullptr &&
                          store->HasProduct(item->nameText) &&
                          !store->GetServerIndex(item->nameText).empty();
        // A store item is counted under its server index, where the store
        // reads it; its decimal id would be a second, stale count.
        const std::string key =
            sold ? store->GetServerIndex(item->nameText) : std::to_string(list[i].id);
        const int32_t total = AddToStock("_go", key, t);
        if (sHooks.requestUpload) {
            sHooks.requestUpload();
        }
        if (item == nullptr) {
            continue;
        }
        if (item->IsCollectionItem() && sHooks.addShards) {
            sHooks.addShards(item->nameText, t);
        }
        if (sold) {
            store->SetOwnedCount(item->nameText, total);
        }
    }
    // 7. The base list, which the mission server booked already.
    tBookedByServer = true;
    // With `apply` 0 coins and store items stay untouched, item nine is tallied, and collection
    // items set the shards from the stock, bonus included. The flag must drop again afterwards, or
    // later collection grants would never reach the stock.
    for (RewardEntry& entry : list) {
        GrantRewardEntry(tally, entry, 0);
    }
    tBookedByServer = false;
}

// Runs as the popup's follow-up for mission type 0. The pending value is taken even when no result
// screen is hooked up.
void ShowMissionResult() {
    const int32_t current = sHooks.chapter ? sHooks.chapter() : 0;
    const bool hidden = sHooks.isHudHidden && sHooks.isHudHidden();
    // With the HUD showing, the screen gets the chapter before the current one: 4 is shown as 3.
    const int32_t chapter = hidden ? current : current - 1;
    const int32_t pending = sHooks.takePendingValue ? sHooks.takePendingValue() : 0;
    if (sHooks.showResultScreen) {
        sHooks.showResultScreen(ShownCoins(), chapter, pending, ShowChapterUnlockNotice);
    }
}

std::string FormatBossUnlockText(const std::string& format, const std::string& boss) {
    char text[256];
    FormatLocalisedText(text, sizeof text, format.c_str(), "s", boss.c_str());
    size_t length = std::strlen(text);
    // The cut may have split a UTF-8 character: an incomplete last one goes.
    size_t lead = length;
    // Steps back over continuation bytes to just after the last lead byte. A text cut to 255 bytes
    // that ends in E2 82 stops with lead - 1 at 253; that character needs 3 bytes and has 2, so
    // the length becomes 253.
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) {
        --lead;
    }
    if (lead > 0 && lead < length + 1) {
        const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
        const size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (length - (lead - 1) < need) {
            length = lead - 1;
        }
    }
    return std::string(text, length);
}

void ShowChapterUnlockNotice() {
    struct Notice {
        int32_t chapter;
        const char* label;
        const char* boss;
    };
    static constexpr Notice kNotices[] = {
        {2, "Arena", nullptr},          {3, "Ulrek", "UI_NPC_ULREK"},
        {4, "Korrin", "UI_NPC_Korrin"}, {5, "Tobrek", "UI_NPC_Tobrek"},
        {6, "Murex", "UI_NPC_Murex"},   {8, "Brimlar", "UI_NPC_Brimlar"}};
    const int32_t chapter = sHooks.chapter ? sHooks.chapter() : 0;
    const bool hidden = sHooks.isHudHidden && sHooks.isHudHidden();
    auto text = [](const char* id) { return sHooks.uiText ? sHooks.uiText(id) : std::string(); };
    for (const Notice& notice : kNotices) {
        // Chapters without a row, such as 7, show no notice, and chapter 8 shows none while the
        // HUD is hidden.
        if (notice.chapter != chapter || (chapter == 8 && hidden)) {
            continue;
        }
        const std::string shown =
            notice.boss == nullptr
                ? FormatBossUnlockText(text("UI_Arena_Unlock"), "")
                : FormatBossUnlockText(text("UI_Arena_BossUnlock"), text(notice.boss));
        if (sHooks.showArenaTips) {
            sHooks.showArenaTips(notice.label, shown, "ev_sfx_popup_menu_in");
        }
        break;
    }
    // Reached with or without a notice, so the reward is marked seen at the end of this chain for
    // mission type 0 as well.
    if (sHooks.setRewardSeen) {
        sHooks.setRewardSeen();
    }
}
