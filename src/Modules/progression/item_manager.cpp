/*
 * Keeps the item catalogue read from XML and carries out item uses against two outside parties:
 * the stock, whose JSON key map holds the saved counts, and the store, which keeps counts of its
 * own. A use is queued as a pending record, takes one from the stock straight away and is marked
 * done. Update later collects the done records, copies the stock's counts to the store, and then
 * calls the tracking hooks and the caller's callback. The lock guards the pending list and the
 * completion of queued records; it is not held while hooks or callbacks run.
 */
#include "item_manager.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <utility>

#include "kqf/console.h"
#include "mem_stream.h"

namespace {

constexpr int32_t kCollectionIds[] = {10, 11, 12, 13, 14, 82, 84, 85};
const char* const kSuitEntries[] = {"Suit_Omb", "Suit_Iro", "Suit_Sup", "Suit_Ult"};
// The catalogue's effect vocabulary, interned once so the hero's look-ups
// by name find pooled texts.
const char* const kEffectNames[] = {"IncreasePts",
                                    "IncreaseMoveSpeed",
                                    "Revive",
                                    "RecoverHP",
                                    "IncreaseAbility",
                                    "SkipMission",
                                    "Film",
                                    "ShowHidenCollection",
                                    "RareItem",
                                    "CostCalori",
                                    "EnterQuilion",
                                    "ChangeSuit",
                                    "Collectable",
                                    "Booster"};

// The first child element of that name's attribute, or null.
const char* ChildAttribute(const tinyxml2::XMLElement& item, const char* child,
                           const char* attribute) {
    const tinyxml2::XMLElement* element = item.FirstChildElement(child);
    return element != nullptr ? element->Attribute(attribute) : nullptr;
}

// Strings, booleans, null, arrays and objects are no counts. CountOf would read them as 0, so
// callers test here first where a malformed entry must not be taken for a real 0.
bool IsCount(const Json::Value& value) {
    return value.isInt() || value.isInt64() || value.isDouble();
}

// A count as the stock holds it, held to 32 bits.
int32_t CountOf(const Json::Value& value) {
    if (value.isInt()) {
        return value.asInt();
    }
    if (value.isInt64() || value.isUInt64()) {
        // An unsigned value beyond the signed 64-bit range cannot be read with asInt64, so
        // INT32_MAX stands in for it.
        const Json::Int64 wide = value.isInt64() ? value.asInt64() : Json::Int64{INT32_MAX};
        return wide > INT32_MAX ? INT32_MAX
                                : (wide < INT32_MIN ? INT32_MIN : static_cast<int32_t>(wide));
    }
    if (value.isDouble()) {
        const double d = value.asDouble();
        // The negated comparison also catches NaN, which becomes INT32_MIN and so counts as none
        // owned. The bounds come before the cast because converting an out-of-range double is
        // undefined; 2.9 becomes 2.
        return !(d > INT32_MIN) ? INT32_MIN
                                : (d >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(d));
    }
    return 0;
}

// The sum is formed in 64 bits and then held to the range, so INT32_MAX plus 1 stays INT32_MAX
// instead of overflowing.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    const int64_t sum = int64_t{a} + b;
    return sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum));
}

}  // namespace

bool CItemData::IsCollectionItem() const {
    for (const int32_t collection : kCollectionIds) {
        if (id == collection) {
            return true;
        }
    }
    return false;
}

CItemManager::CItemManager() {
    sInstance = this;
    for (const char* effect : kEffectNames) {
        (void)FixedString128(effect);
    }
    // These two entries decide the path of a use: a name found here is counted under its key in
    // "_inventory", and any other name is a game object counted in "_go".
    mStockKeys[FixedString128("Nano_Structure")] = "Iap_item";
    mStockKeys[FixedString128("Tarrow_gene")] = "Iap_hp";
}

CItemManager::~CItemManager() {
    // A later manager may have published itself since; destroying the older one must not withdraw
    // it.
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

void CItemManager::LoadItemData(vertix::io::CFileSystem* fileSystem) {
    std::shared_ptr<MemStream> in = MemStream::OpenFile(fileSystem, "ItemData.xml", true);
    if (in == nullptr) {
        kqf::Console::Println("[items] Cannot open file ItemData.xml: no items");
        return;
    }
    LoadItemXml(reinterpret_cast<const char*>(in->Data()), static_cast<size_t>(in->Size()));
}

// Adds to the catalogue without clearing it, so a second load merges with the first. Text that
// doesn't parse, or has no "Items" root, leaves the existing entries as they were.
void CItemManager::LoadItemXml(const char* text, size_t size) {
    tinyxml2::XMLDocument document;
    if (document.Parse(text, size) != tinyxml2::XML_SUCCESS) {
        return;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("Items");
    if (root == nullptr) {
        return;
    }
    for (const tinyxml2::XMLElement* item = root->FirstChildElement("Item"); item != nullptr;
         item = item->NextSiblingElement("Item")) {
        const char* name = item->Attribute("name");
        const char* category = ChildAttribute(*item, "category", "name");
        const char* id = ChildAttribute(*item, "id", "name");
        const char* effect = ChildAttribute(*item, "effect", "name");
        const char* icon = ChildAttribute(*item, "ui", "icon");
        const char* title = ChildAttribute(*item, "ui", "title");
        const char* desc = ChildAttribute(*item, "ui", "desc");
        // This check stands before the map is indexed, because indexing creates the entry: an
        // incomplete item must not leave a blank one behind.
        if (name == nullptr || category == nullptr || id == nullptr || effect == nullptr ||
            icon == nullptr || title == nullptr || desc == nullptr) {
            continue;
        }
        const char* num = ChildAttribute(*item, "effect", "num");
        const char* time = ChildAttribute(*item, "effect", "time");
        // A repeated name overwrites the entry in its place.
        CItemData& entry = mItems[FixedString128(name)];
        entry.name = FixedString128(name);
        entry.nameText = name;
        entry.id = std::atoi(id);
        entry.category = FixedString128(category);
        entry.effect = FixedString128(effect);
        // num and time are optional, and -1 marks an absent one. Text that isn't a number reads as
        // 0, so the two cases stay distinct.
        entry.num = num != nullptr ? std::atoi(num) : -1;
        entry.time = time != nullptr ? std::atoi(time) : -1;
        entry.icon = FixedString128(icon);
        entry.title = FixedString128(title);
        entry.desc = FixedString128(desc);
    }
}

const CItemData* CItemManager::FindItem(const FixedString128& name) const {
    const auto found = mItems.find(name);
    return found != mItems.end() ? &found->second : nullptr;
}

// Walks the whole catalogue, which is keyed by name. Nothing keeps ids unique, so where two items
// share one, the first in the map's order is answered.
const CItemData* CItemManager::FindItemById(int32_t id) const {
    for (const auto& [key, item] : mItems) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

// The answer is the store's count, not the stock's, so it follows a use only once Update has
// copied the new count across. A name outside the catalogue is still asked for under its own text.
int32_t CItemManager::GetOwnedCount(const FixedString128& name) const {
    const CItemData* item = FindItem(name);
    if (mStore == nullptr) {
        return 0;
    }
    const std::string text = item != nullptr ? item->nameText : std::string(name.c_str());
    return mStore->HasProduct(text) ? mStore->GetOwnedCount(text) : 0;
}

std::string CItemManager::GetStockKey(const FixedString128& name) const {
    const auto key = mStockKeys.find(name);
    return key != mStockKeys.end() ? key->second : std::string();
}

// Sets the flag, the result and a copy of the goods in one locked section, so Update, which reads
// the flag under the same lock, can't collect a half-filled record.
void CItemManager::Finish(SPending& record, int32_t result, const Json::Value& goods) {
    mLock.Lock();
    record.done = true;
    record.result = result;
    record.resultDocument = Json::Value(Json::objectValue);
    record.resultDocument["goods"] = goods;
    mLock.Unlock();
}

// The outcome is delivered only by Update, even for a use that fails at once, so the callback
// never runs inside this call.
void CItemManager::UseItem(const FixedString128& name, int32_t amount, Callback callback,
                           void* user) {
    auto record = std::make_unique<SPending>();
    record->callback = std::move(callback);
    record->user = user;
    record->item = name;
    const CItemData* item = FindItem(name);
    record->itemText = item != nullptr ? item->nameText : std::string(name.c_str());
    // The amount is only handed back to the callback; a use takes one from the stock whatever its
    // value.
    record->amount = amount;
    // Moving the unique_ptr into the list leaves the record itself where it is, so this reference
    // stays valid after the push.
    SPending& use = *record;
    if (mStore == nullptr || !mStore->HasProduct(use.itemText)) {
        // No goods document is made for this result, which is why Update leaves the store alone
        // for it.
        use.done = true;
        use.result = kNotSold;
        mLock.Lock();
        mPending.push_back(std::move(record));
        mLock.Unlock();
        return;
    }
    mLock.Lock();
    mPending.push_back(std::move(record));
    mLock.Unlock();
    const auto key = mStockKeys.find(name);
    if (key != mStockKeys.end()) {
        ConsumeNamedGoods(use, key->second);
    } else {
        ConsumeGameObject(use, mStore->GetServerIndex(use.itemText));
    }
}

// Works on a copy of the key map, so a refused use changes nothing in the stock. Without a stock
// the copy is an empty object and the use ends as none left.
void CItemManager::ConsumeNamedGoods(SPending& record, const std::string& key) {
    Json::Value keyMap = mStock != nullptr ? mStock->GetKeyMap() : Json::Value(Json::objectValue);
    // jsoncpp fails when a value that is neither null nor an object is indexed by name, so a map
    // of the wrong type is replaced before any look-up.
    if (!keyMap.isObject()) {
        keyMap = Json::Value(Json::objectValue);
    }
    if (!keyMap["_inventory"].isObject()) {
        keyMap["_inventory"] = Json::Value(Json::objectValue);
    }
    Json::Value& goods = keyMap["_inventory"];
    // Asking isMember first matters because indexing a missing key would add a null member to the
    // goods that are reported.
    const int32_t count = goods.isMember(key) ? CountOf(goods[key]) : 0;
    if (count <= 0) {
        Finish(record, kNoneLeft, goods);
        return;
    }
    goods[key] = count - 1;
    // Kept as the stored files expect: each use of named goods tops the suit
    // entries up by the package's count.
    if (goods.isMember("Package_BA")) {
        const int32_t package = CountOf(goods["Package_BA"]);
        for (const char* suit : kSuitEntries) {
            // A missing suit entry starts from 0: with "Package_BA" at 1, an absent "Suit_Omb"
            // becomes 1 and one at 4 becomes 5.
            goods[suit] = SaturatingAdd(goods.isMember(suit) ? CountOf(goods[suit]) : 0, package);
        }
    }
    if (mStock != nullptr) {
        mStock->ReplaceKeyMap(keyMap);
    }
    Finish(record, kUsed, goods);
}

void CItemManager::ConsumeGameObject(SPending& record, const std::string& index) {
    Json::Value keyMap = mStock != nullptr ? mStock->GetKeyMap() : Json::Value(Json::objectValue);
    if (!keyMap.isObject()) {
        keyMap = Json::Value(Json::objectValue);
    }
    if (!keyMap["_go"].isObject()) {
        keyMap["_go"] = Json::Value(Json::objectValue);
    }
    Json::Value& goods = keyMap["_go"];
    // find answers null for an absent index and, unlike indexing, adds nothing to the goods.
    const Json::Value* member = goods.find(index.data(), index.data() + index.size());
    // None owned is a count of 0 or less: a negative count is no stock to
    // take from (lowering it further would report a use of nothing).
    if (member == nullptr || !IsCount(*member) || CountOf(*member) <= 0) {
        Finish(record, kNoneLeft, goods);
        return;
    }
    // The entry stays in place at 0 instead of being removed: {"10":1} becomes {"10":0}, and that
    // 0 is what later brings the store's count down.
    goods[index] = CountOf(*member) - 1;
    if (mStock != nullptr) {
        mStock->ReplaceKeyMap(keyMap);
    }
    Finish(record, kUsed, goods);
}

// Runs for refused uses too, so a store that still shows items the stock has run out of is
// corrected. It uses mStore unchecked; Update tests it before the call.
void CItemManager::BringStoreInStep(const SPending& record) {
    const Json::Value& goods = record.resultDocument["goods"];
    const auto key = mStockKeys.find(record.item);
    if (key != mStockKeys.end()) {
        // When the goods hold no number under the key, the store's count is left as it was.
        if (goods.isObject() && goods.isMember(key->second) && IsCount(goods[key->second])) {
            mStore->SetNamedGoods(goods);
            mStore->SetOwnedCount(record.itemText, CountOf(goods[key->second]));
            // The coins share "_inventory" with the named goods, so the saved total is passed on
            // as well, but only when it is present and a number.
            if (goods.isMember("coins") && IsCount(goods["coins"]) && mHooks.setCoins) {
                mHooks.setCoins(CountOf(goods["coins"]));
            }
        }
        return;
    }
    if (!goods.isObject() || goods.empty()) {
        return;
    }
    // Every index in the document is copied, not just the item used. Indexes the store doesn't
    // know, or knows with storage kind 0, are passed over.
    for (const std::string& index : goods.getMemberNames()) {
        std::string product;
        int32_t storageKind = 0;
        if (mStore->GetProductNameForIndex(index, product, storageKind) && storageKind != 0) {
            mStore->SetOwnedCount(product, CountOf(goods[index]));
        }
    }
    mStore->SetGameObjects(goods);
}

void CItemManager::Update() {
    // With no catalogue loaded nothing is delivered; the records wait in the list until an Update
    // after a load.
    if (mItems.empty()) {
        return;
    }
    // The finished uses leave the list under the lock and are delivered
    // after it is released, so a callback may start another use (which is
    // delivered next frame) without waiting on the lock it holds.
    std::vector<std::unique_ptr<SPending>> finished;
    mLock.Lock();
    for (auto it = mPending.begin(); it != mPending.end();) {
        if ((*it)->done) {
            finished.push_back(std::move(*it));
            it = mPending.erase(it);
        } else {
            ++it;
        }
    }
    mLock.Unlock();
    for (const std::unique_ptr<SPending>& record : finished) {
        // The store may have been taken away between the use and this delivery, so it is tested
        // again here.
        if (record->result != kNotSold && mStore != nullptr) {
            BringStoreInStep(*record);
        }
        if (record->result == kUsed) {
            if (mHooks.trackItemUse) {
                mHooks.trackItemUse(record->itemText);
            }
            // This has to follow BringStoreInStep, because GetOwnedCount asks the store: only then
            // does using the last item, 1 down to 0, read as empty.
            if (GetOwnedCount(record->item) <= 0 && mHooks.trackResourceEmpty) {
                mHooks.trackResourceEmpty(record->itemText);
            }
        }
        if (record->callback) {
            record->callback(record->result, record->item, record->amount, record->user);
        }
    }
}
