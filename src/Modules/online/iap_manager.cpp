/*
 * Keeps the shop's items in a name-keyed map and answers lookups on them, beside small records of
 * tracking, promotions and category priorities. Stock lives in two JSON documents; an item's
 * storageKind and serverIndex say which document and member hold its count. SetGameObjectCount
 * writes only the document, and ownedCount follows at the next RefreshItemCounts. Nothing here
 * locks. Pointers handed out by the lookups end when their item is replaced or cleared.
 */
#include "iap_manager.h"

#include <algorithm>
#include <climits>
#include <limits>

#include "online_json.h"

namespace {

// The position is the category number GetItemPriority takes, so reordering the names changes which
// object is read.
const char* const kPriorityCategories[] = {"Items", "Boosts", "Suits", "Tarrow_Points"};

CIAPManager* gInstance = nullptr;

// The suits' class code.
constexpr int32_t kSuitClass = 2;

// A stored count: an integer member held to 32 bits; anything else (a text,
// a fraction, a missing member) counts none.
int32_t StockCount(const Json::Value& document, const std::string& key) {
    if (!document.isObject() || key.empty()) {
        return 0;
    }
    const Json::Value* member = document.find(key.data(), key.data() + key.size());
    if (member == nullptr || !member->isIntegral()) {
        return 0;
    }
    // A count of 5000000000 is held to 2147483647 instead of wrapping.
    if (member->isInt64()) {
        return static_cast<int32_t>(std::clamp<Json::Int64>(member->asInt64(),
                                                            std::numeric_limits<int32_t>::min(),
                                                            std::numeric_limits<int32_t>::max()));
    }
    // Integral yet outside Int64 can only be a huge unsigned value, so the upper limit stands for
    // it.
    return std::numeric_limits<int32_t>::max();
}

}  // namespace

CIAPManager::CIAPManager() {
    if (gInstance == nullptr) {
        gInstance = this;
    }
}

CIAPManager::~CIAPManager() {
    if (gInstance == this) {
        gInstance = nullptr;
    }
}

CIAPManager* CIAPManager::GetInstance() {
    return gInstance;
}

void CIAPManager::SetTrackingLocation(int32_t location) {
    // Reporting the same screen twice must not lose the earlier one: 3, 5, 5 leaves 3 as the
    // previous.
    if (currentScreenId != location) {
        previousScreenId = currentScreenId;
        currentScreenId = location;
    }
}

bool CIAPManager::IsPromotionActive(int32_t row) const {
    return row >= 0 && row < kPromotionRows && promotions[row].active;
}

bool CIAPManager::HasServerSale(int32_t row) const {
    return row >= 0 && row < kPromotionRows && promotions[row].serverSale;
}

int64_t CIAPManager::GetPromotionSecondsLeft(int32_t row) const {
    return row >= 0 && row < kPromotionRows ? promotions[row].secondsLeft : -1;
}

void CIAPManager::SetPromotion(int32_t row, const Promotion& promotion) {
    if (row >= 0 && row < kPromotionRows) {
        promotions[row] = promotion;
    }
}

int32_t CIAPManager::GetCategoryItemCount(int32_t category) const {
    int32_t count = 0;
    for (const auto& entry : items) {
        // Compared with classCode (4 skill, 2 suit, 0 other), which is not the 0 to 3 numbering of
        // GetItemPriority.
        count += entry.second != nullptr && entry.second->classCode == category ? 1 : 0;
    }
    return count;
}

bool CIAPManager::SetPriorityDocument(const std::string& text) {
    Json::Value document;
    if (!ParseOnlineJson(text, document, false) || !document.isObject()) {
        // A failed load also drops the document held before, so priorities read 0 afterwards.
        priorities = Json::Value();
        return false;
    }
    priorities = std::move(document);
    return true;
}

int32_t CIAPManager::GetItemPriority(const std::string& name, int32_t category) const {
    if (category < 0 || category > 3) {
        return 0;
    }
    // "ShopItemPriority.json" gives the priorities as decimal texts; a
    // number is taken as well. Anything else (a sign alone, a fraction, a
    // value beyond int32) counts as no entry.
    const Json::Value& value =
        JsonMember(JsonMember(priorities, kPriorityCategories[category]), name.c_str());
    if (value.isInt()) {
        return value.asInt();
    }
    if (!value.isString()) {
        return 0;
    }
    const std::string text = value.asString();
    size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
    // Ten digits at most keep the sum far inside int64; a lone "-" leaves no digit and ends here
    // too.
    if (at >= text.size() || text.size() - at > 10) {
        return 0;
    }
    int64_t number = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return 0;
        }
        number = number * 10 + (text[at] - '0');
    }
    number = text[0] == '-' ? -number : number;
    // "2147483648" passes the digit limit but not int32 and gives 0, while "-2147483648" is taken.
    return number < INT32_MIN || number > INT32_MAX ? 0 : static_cast<int32_t>(number);
}

void CIAPManager::AddCatalogueItem(const std::string& name, std::unique_ptr<CIAPItem> item) {
    if (item != nullptr) {
        items[name] = std::move(item);
    }
}

const CIAPItem* CIAPManager::FindItem(const std::string& name) const {
    const auto found = items.find(name);
    return found != items.end() ? found->second.get() : nullptr;
}

// The stock documents, promotions, tracking and store state stay as they are.
void CIAPManager::Clear() {
    items.clear();
    priorities = Json::Value();
}

CIAPItem* CIAPManager::FindProduct(const std::string& name) {
    const auto it = items.find(name);
    return it != items.end() ? it->second.get() : nullptr;
}

std::string CIAPManager::GetServerIndex(const std::string& name) const {
    const CIAPItem* item = FindItem(name);
    return item != nullptr ? item->serverIndex : std::string();
}

bool CIAPManager::GetProductNameForIndex(const std::string& index, std::string& name,
                                         int32_t& storageKind) const {
    if (index.empty()) {
        return false;
    }
    for (const auto& [key, item] : items) {
        // Kind 0 items are skipped because their index names a member of the other document. If
        // two items share an index, the first name in map order wins.
        if (item != nullptr && item->storageKind != 0 && item->serverIndex == index) {
            name = key;
            storageKind = item->storageKind;
            return true;
        }
    }
    return false;
}

void CIAPManager::SetGameObjectCount(const std::string& name, int32_t count) {
    const std::string index = GetServerIndex(name);
    if (index.empty()) {
        return;
    }
    // JsonCpp treats indexing by name as an error on a value that is neither object nor null, so
    // such a value gives way to an empty object.
    if (!gameObjects.isObject()) {
        gameObjects = Json::Value(Json::objectValue);
    }
    gameObjects[index] = count;
}

int32_t CIAPManager::RefreshItemCounts() {
    int32_t suits = 0;
    for (const auto& entry : items) {
        CIAPItem* item = entry.second.get();
        if (item == nullptr) {
            continue;
        }
        item->ownedCount =
            StockCount(item->storageKind == 0 ? namedGoods : gameObjects, item->serverIndex);
        // Counts kinds of suit, not pieces: three of one suit add 1.
        suits += item->classCode == kSuitClass && item->ownedCount > 0 ? 1 : 0;
    }
    return suits;
}
