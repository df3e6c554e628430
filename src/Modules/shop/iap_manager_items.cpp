// The catalogue's groups and shop items, and the counts and tabs the shop
// screens read.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "iap_manager.h"
#include "iap_store/iap_store.h"
#include "kqwebtools/json.h"
#include "object/crm/iap_promotion_crm.h"
#include "shop_categories.h"

namespace {

// Gives the ShopItem category, which is numbered differently from the group index into
// kShopCategoryNames: "coins" is category 3 here but group 0 in HasCategoryPromotion. The order of
// the tests matters, since a key holding both "Suit" and "Booster" ends up as 2.
int32_t CategoryOfItemKey(const std::string& key) {
    if (key == "coins")
        return 3;
    if (key.find("Suit") != std::string::npos)
        return 2;
    if (key == "Iap_item")
        return 0;
    if (key.find("Booster") != std::string::npos)
        return 1;
    if (key == "Package_BA")
        return 5;
    return 0;  // "Iap_key", "Iap_hp" and any other key
}

// Building a std::string from a null pointer is undefined, so the catalogue's C strings pass
// through here and null becomes empty text.
std::string TextOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// Indexed by ShopItem category 0 to 3; GetItemPriority checks that range before it subscripts.
const char* const kPriorityGroups[4] = {"Items", "Boosts", "Suits", "Tarrow_Points"};

// The group must already be in range, because the name table is subscripted without a test;
// callers check IsGroup first or pass a fixed group. The reference points into the shared
// g_ShopCategories, so BuildCategory changes what it refers to.
CShopCategoryArray& CategoryAt(int32_t group) {
    CIAPManager::EnsureCategory(group);
    return g_ShopCategories[kShopCategoryNames[group]];
}

bool IsGroup(int32_t group) {
    return group >= 0 && group < kShopCategoryCount;
}

}  // namespace

// Cuts the last underscore part, or the last two when the id contains "Tier": "Potion_5" gives
// "Potion", and "Potion_5_Tier2" loses "_Tier2" and then "_5". An id without an underscore comes
// back unchanged.
std::string CIAPManager::GetItemBaseName(const std::string& entryId) {
    std::string name = entryId;
    const auto dropLast = [&name]() {
        const size_t cut = name.rfind('_');
        if (cut != std::string::npos)
            name.erase(cut);
    };
    if (entryId.find("Tier") != std::string::npos)
        dropLast();
    dropLast();
    return name;
}

void CIAPManager::AssignShopItem(ShopItem& target, const ShopItem& source) {
    target = source;
}

// Several catalogue entries can share one base name. m_RefreshedItems keeps the first item seen
// for a name, while m_ShopItems takes the latest. The existing object is overwritten in place, so
// pointers given out by FindShopItem and ListTabItems stay valid.
void CIAPManager::RegisterShopItem(const std::string& name, const ShopItem& item) {
    if (m_RefreshedItems.find(name) == m_RefreshedItems.end())
        m_RefreshedItems.emplace(name, std::make_unique<ShopItem>(item));
    auto found = m_ShopItems.find(name);
    if (found != m_ShopItems.end()) {
        // The assignment copies the whole struct, so the owned count is saved first and put back
        // after; a negative count becomes 0.
        const int32_t owned = found->second->ownedCount > 0 ? found->second->ownedCount : 0;
        AssignShopItem(*found->second, item);
        found->second->ownedCount = owned;
    } else {
        m_ShopItems.emplace(name, std::make_unique<ShopItem>(item));
    }
}

void CIAPManager::EnsureCategory(int32_t group) {
    if (!IsGroup(group))
        return;
    // The subscript creates an empty group for a name not built yet.
    (void)g_ShopCategories[kShopCategoryNames[group]];
}

int32_t CIAPManager::GetCategoryItemCount(int32_t group) {
    if (!IsGroup(group))
        return 0;
    return static_cast<int32_t>(CategoryAt(group).Size());
}

// Matching ignores case and the first row that fits wins: "App_Revive_5" is lowered to
// "app_revive_5" and gives 2, while an id with both "_suit_" and "_booster" gives 1. An id that
// fits no row gives 0, which is also a real group index.
int32_t CIAPManager::GetContentCategory(const std::string& contentId) {
    std::string lower = contentId;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const struct {
        const char* part;
        int32_t group;
    } kParts[] = {{"_suit_", 1},  {"_tenacity_stimulants", 4}, {"_booster", 4},
                  {"_revive", 2}, {"_tarrow_gene", 2},         {"_buy_all_suit", 3}};
    for (const auto& row : kParts) {
        if (lower.find(row.part) != std::string::npos)
            return row.group;
    }
    return 0;
}

// Returns the position of the first item whose first billing method has a content_id containing
// contentId, or -1. This is a substring test, so an empty contentId matches the first item that
// has a billing method. The position holds only until BuildCategory replaces the group.
int32_t CIAPManager::FindCategoryItem(int32_t group, const std::string& contentId) {
    if (!IsGroup(group))
        return -1;
    const CShopCategoryArray& category = CategoryAt(group);
    for (uint32_t i = 0; i < category.Size(); ++i) {
        const iap::StoreItemCRM* item = category.At(i);
        if (item == nullptr || item->GetBillingMethodCount() == 0)
            continue;
        const iap::BillingMethod* billing = item->GetBillingMethod(0);
        if (billing == nullptr)
            continue;
        const std::string text = billing->LookupExtendedField("content_id").GetText();
        if (text.find(contentId) != std::string::npos)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// A negative entry is refused before the cast, which would turn it into a huge index; the -1 of a
// failed FindCategoryItem therefore gives 0.
int32_t CIAPManager::GetCategoryItemQuantity(int32_t group, int32_t entry) {
    if (!IsGroup(group) || entry < 0)
        return 0;
    const iap::StoreItemCRM* item = CategoryAt(group).At(static_cast<uint64_t>(entry));
    return item != nullptr ? item->GetQuantity() : 0;
}

std::string CIAPManager::GetCategoryItemKey(int32_t group, int32_t entry) {
    if (!IsGroup(group) || entry < 0)
        return std::string();
    const iap::StoreItemCRM* item = CategoryAt(group).At(static_cast<uint64_t>(entry));
    return item != nullptr ? TextOf(item->GetItem()) : std::string();
}

// Answers from the first item of group 0 alone. Unlike the text getters here it can return
// nullptr, so callers have to test the result.
const char* CIAPManager::GetCoinsLocale() {
    if (GetCategoryItemCount(0) == 0)
        return nullptr;
    const iap::StoreItemCRM* item = CategoryAt(0).At(0);
    return item != nullptr ? item->GetLocale() : nullptr;
}

// Edits only the JSON passed in: {"Suit_A":0,"Other":5} becomes
// {"Suit_A":1,"Other":5,"Suit_Fea":1,"Package_BA":1}. A value that is not an object is replaced,
// so its content is lost.
void CIAPManager::GrantSuitPackage(Json::Value& inventory) {
    if (!inventory.isObject())
        inventory = Json::Value(Json::objectValue);
    // getMemberNames returns its own list of names, so writing members inside the loop does not
    // disturb the iteration.
    for (const std::string& name : inventory.getMemberNames()) {
        if (name.find("Suit") != std::string::npos)
            inventory[name] = 1;
    }
    if (!inventory.isMember("Suit_Fea"))
        inventory["Suit_Fea"] = 1;
    inventory["Package_BA"] = 1;
}

void CIAPManager::BuildCategory(const std::string& text, const std::string& group) {
    BuildCategory(kqwebtools::JsonReader(text), group);
}

void CIAPManager::BuildCategory(const kqwebtools::JsonReader& catalogue,
                                const std::string& group) {
    // The group is read into a local array and stored only at the end, so a failed read leaves the
    // previous group in g_ShopCategories and reports state -3 through m_State and m_ResultPending.
    CShopCategoryArray category;
    category.SetCategory(group);
    if (category.read(catalogue) != 0) {
        m_State = -3;
        m_ResultPending = true;
        return;
    }
    const ItemTotalQuantityLess order;
    category.Sort(order);
    g_ShopCategories[group] = category;
}

// Rebuilds the groups, the promotion date and the shop items from one catalogue text. Text that
// cannot be read as items registers none, though the groups and promotion are still tried. Items
// missing from the new text are not removed from m_ShopItems.
void CIAPManager::ApplyCatalogue(const std::string& text) {
    iap::StoreItemCRMArray catalogue;
    if (catalogue.ReadGameObject(text) != 0)
        catalogue.Clear();
    const ItemIdQuantityLess order;
    // Sorting has to come before the loop below: catalogueIndex is a position in the sorted array,
    // and the order decides which of several entries with one base name is kept.
    catalogue.Sort(order);
    if (m_Store)
        m_Store->DownloadIcons(text, [](bool) {});
    // The categories and the promotion read one parse of the text: a parse
    // for each took most of the time a large catalogue costs.
    const kqwebtools::JsonReader reader(text);
    for (const char* group : kShopCategoryNames)
        BuildCategory(reader, group);
    iap::PromotionCRM promotion;
    if (promotion.read(reader) == 0) {
        promotion.Print();
        // Written only after a successful read. GetPromotionSecondsLeft works from
        // m_PromotionEndDate instead, which RefreshPromotionEndDate fills.
        m_RefreshPromotionEndDate = TextOf(promotion.GetEndDate());
    }
    for (uint32_t i = 0; i < catalogue.Size(); ++i) {
        const iap::StoreItemCRM* entry = catalogue.At(i);
        if (entry == nullptr)
            continue;
        ShopItem item;
        item.catalogueIndex = static_cast<int32_t>(i);
        item.entryId = TextOf(entry->GetEntryId());
        item.displayName = TextOf(entry->GetName());
        item.description = TextOf(entry->GetDescription());
        item.hasQuantityPromotion = entry->HasQuantityPromotion();
        item.hasDiscount = entry->HasDiscount();
        item.quantity = entry->GetQuantity();
        item.baseName = GetItemBaseName(item.entryId);
        if (item.hasQuantityPromotion) {
            // The entry's quantity includes the bonus: 120 with a bonus of 20 is stored as
            // promotionQuantity 120 and quantity 100.
            item.promotionQuantity = item.quantity;
            // Unsigned subtraction wraps on extreme values, where signed overflow would be
            // undefined.
            item.quantity = static_cast<int32_t>(static_cast<uint32_t>(item.quantity) -
                                                 static_cast<uint32_t>(entry->GetBonusQuantity()));
            const double bonus = entry->GetBonusPercent();
            // Converting a double outside the int32_t range is undefined, so such values give 0,
            // as does NaN, which fails both comparisons.
            item.bonusPercent =
                bonus > -2147483648.0 && bonus < 2147483647.0 ? static_cast<int32_t>(bonus) : 0;
        }
        const iap::BillingMethod* billing =
            entry->GetBillingMethodCount() > 0 ? entry->GetBillingMethod(0) : nullptr;
        item.storePrice = billing != nullptr ? billing->GetPrice() : 0.0;
        item.category = CategoryOfItemKey(TextOf(entry->GetItem()));
        if (item.hasDiscount) {
            // With a discount, priceText holds the replaced price and salePriceText the current
            // one; without a discount, priceText holds the current price.
            item.priceText = TextOf(entry->GetReplacedDisplayPrice());
            item.salePriceText = TextOf(entry->GetDisplayPrice());
            const double percent = entry->GetDiscountPercent();
            int32_t whole = percent > -2147483648.0 && percent < 2147483647.0
                                ? static_cast<int32_t>(percent)
                                : 0;
            // The discount is stored as zero or negative whichever sign the catalogue uses: 25.9
            // is cut to 25 and stored as -25, and -25 stays as it is. Negating only positive
            // values cannot overflow.
            if (whole > 0)
                whole = -whole;
            item.discountPercent = whole;
        } else {
            item.priceText = TextOf(entry->GetDisplayPrice());
        }
        // Needs baseName and category, so both must be filled in before this step.
        item.priority = GetItemPriority(item.baseName, item.category);
        item.visible = !entry->IsHidden();
        RegisterShopItem(item.baseName, item);
    }
}

// The row follows the ShopItem category numbering and is translated to a group index here. Rows
// without a case, such as 1 and 4, report no promotion.
bool CIAPManager::HasCategoryPromotion(int32_t row) const {
    int32_t group = -1;
    switch (row) {
        case 0:
            group = 2;
            break;  // "Iap_item"
        case 2:
            group = 1;
            break;  // "Suit"
        case 3:
            group = 0;
            break;  // "coins"
        case 5:
            group = 3;
            break;  // "Package_BA"
        default:
            return false;
    }
    const CShopCategoryArray& category = CategoryAt(group);
    return category.Size() > 0 && category.HasAnyPromotion();
}

// With checkCatalogue set, the catalogue alone decides, except for row 2, which falls back to the
// host's offline sale when the catalogue shows no promotion. Without it only the host is asked.
bool CIAPManager::IsPromotionActive(int32_t row, bool checkCatalogue) const {
    if (checkCatalogue) {
        const bool active = HasCategoryPromotion(row);
        if (active || row != 2)
            return active;
    }
    return m_Host.IsOfflineSaleActive(row);
}

// On each failure path the previous m_PromotionEndDate is kept.
void CIAPManager::RefreshPromotionEndDate() {
    if (!m_Store)
        return;
    std::string text;
    if (m_Store->GetStoreData(text) != 0)
        return;
    iap::PromotionCRM promotion;
    if (promotion.FromJson(text) == 0)
        m_PromotionEndDate = TextOf(promotion.GetEndDate());
}

// Every call reads the store data again through RefreshPromotionEndDate, so this is more than a
// plain getter. No usable end date, or one already reached, gives 0.
int32_t CIAPManager::GetPromotionSecondsLeft(int32_t row) {
    std::string offline;
    if (m_Host.IsOfflineSaleActive(row))
        offline = m_Host.GetOfflineEndDate(row);
    RefreshPromotionEndDate();
    const int64_t serverTime = m_Host.GetServerTime();
    // Both 0 and -1 are taken as no server time; going on would make the remaining time
    // meaningless.
    if (serverTime == 0 || serverTime == -1)
        return 0;
    int64_t end = 0;
    bool haveEnd = !m_PromotionEndDate.empty() && ParseEndDate(m_PromotionEndDate, end);
    int64_t offlineEnd = 0;
    const bool haveOffline = !offline.empty() && ParseEndDate(offline, offlineEnd);
    // Only rows 0 and 2 let the offline date count, and the later date wins. With a catalogue end
    // of 1000, an offline end of 1600 and server time 1200, row 2 gives 400, while row 3 gives 0.
    if ((row == 0 || row == 2) && haveOffline) {
        end = haveEnd ? std::max(end, offlineEnd) : offlineEnd;
        haveEnd = true;
    }
    if (!haveEnd || end <= serverTime)
        return 0;
    const int64_t left = end - serverTime;
    // The difference is 64 bits wide and is capped so that it fits the return type.
    return left > 2147483647 ? 2147483647 : static_cast<int32_t>(left);
}

// --- Counts and tabs ---

std::string CIAPManager::GetServerItemId(const std::string& name) const {
    // This key is for the goods object; the inventory object is read with the key from
    // GetInventoryKey, so the two must not be swapped.
    return shopjson::ToText(shopjson::Member(m_ItemToGoodsKey, name));
}

std::string CIAPManager::GetInventoryKey(const std::string& name) const {
    return shopjson::ToText(shopjson::Member(m_ItemToInventoryKey, name));
}

std::string CIAPManager::GetInventoryItemName(const std::string& key) const {
    return shopjson::ToText(shopjson::Member(m_ProfileMap, key));
}

std::string CIAPManager::GetServerItemName(const std::string& goodsKey) const {
    return shopjson::ToText(shopjson::Member(m_ServerIndexMap, goodsKey));
}

// Items with paymentKind 1 are counted from goods, and those with paymentKind 0 outside category 3
// from inventory. A null argument leaves the counts of its kind as they were.
void CIAPManager::RefreshItemCounts(const Json::Value& goods, const Json::Value& inventory) {
    for (auto& [name, item] : m_ShopItems) {
        if (!goods.isNull() && item->paymentKind == 1) {
            item->ownedCount = shopjson::ToInt(shopjson::Member(goods, GetServerItemId(name)));
        } else if (!inventory.isNull() && item->paymentKind == 0 && item->category != 3) {
            item->ownedCount = shopjson::ToInt(shopjson::Member(inventory, GetInventoryKey(name)));
        }
    }
    if (m_CreditedKind == 1)
        m_Host.NotifyRevivePurchase("BuyRevive_Success");
    // Cleared on every refresh, so one credited purchase is announced once.
    m_CreditedKind = 0;
    // CountTabItems(2) starts at 1, which is taken off again here. It reads m_Inventory and
    // m_Goods, not the arguments, so those members must already hold the new data for the trophies
    // to match.
    const int32_t suits = CountTabItems(2) - 1;
    for (int32_t trophy = 37; trophy <= 41; ++trophy)
        m_Host.SetTrophyProgress(trophy, suits);
}

// "All" counts the goods with a positive amount, not their sum, and ignores useInventory: amounts
// 5, 0 and 1 give 2. Other names return the amount itself.
int32_t CIAPManager::GetItemCount(const std::string& name, bool useInventory) const {
    if (name == "All") {
        int32_t count = 0;
        if (m_Goods.isObject()) {
            for (const std::string& key : m_Goods.getMemberNames()) {
                if (shopjson::ToInt(m_Goods[key]) > 0)
                    ++count;
            }
        }
        return count;
    }
    if (useInventory)
        return shopjson::ToInt(shopjson::Member(m_Inventory, GetInventoryKey(name)));
    return shopjson::ToInt(shopjson::Member(m_Goods, GetServerItemId(name)));
}

int32_t CIAPManager::GetGroupItemCount(const std::string& group) const {
    if (group == "Boost")
        return GetItemCount("Hyper_Potion", false);
    if (group == "Potion") {
        // The first two names are looked up in goods and the last two in inventory. The strings
        // are lookup keys and have to match the key maps letter for letter.
        return GetItemCount("Arena_portoal_key", false) + GetItemCount("Tarrow_Serum", false) +
               GetItemCount("Nano_Structure", true) + GetItemCount("Tarrow_gene", true);
    }
    if (group == "Special")
        return CountSpecialItems();
    return 0;
}

int32_t CIAPManager::CountSpecialItems() const {
    return GetItemCount("Battery", false) + GetItemCount("Sense_Amplifier", false) +
           GetItemCount("Stimulant_Blue", false) + GetItemCount("Stimulant_Red", false);
}

// The returned list is the member m_ListedItems, which the next call overwrites, including calls
// made by CountTabItems for tabs other than 2. Copy it to keep it. The pointers belong to
// m_ShopItems.
const std::vector<ShopItem*>& CIAPManager::ListTabItems(int32_t tab) {
    m_ListedItems.clear();
    for (auto& [name, item] : m_ShopItems) {
        if (item->category == tab && item->visible)
            m_ListedItems.push_back(item.get());
    }
    // GetItemPriority gives 0 for categories outside 0 to 3, so other tabs have no priority to
    // sort by. std::sort does not keep the order of items with equal priority.
    if (tab >= 0 && tab <= 3) {
        std::sort(m_ListedItems.begin(), m_ListedItems.end(),
                  [](const ShopItem* a, const ShopItem* b) { return a->priority < b->priority; });
    }
    return m_ListedItems;
}

// Tab 2 counts owned keys rather than listed items, starting from 1, and visibility plays no part.
// Inventory {"Suit_A":1,"Suit_B":0} with goods {"7301":2} gives 3, because a key adds one whatever
// its amount.
int32_t CIAPManager::CountTabItems(int32_t tab) {
    if (tab != 2)
        return static_cast<int32_t>(ListTabItems(tab).size());
    int32_t count = 1;
    if (m_Inventory.isObject()) {
        for (const std::string& key : m_Inventory.getMemberNames()) {
            if (key.find("Suit") != std::string::npos && shopjson::ToInt(m_Inventory[key]) > 0)
                ++count;
        }
    }
    if (m_Goods.isObject()) {
        for (const std::string& key : m_Goods.getMemberNames()) {
            if (key.find("73") != std::string::npos && shopjson::ToInt(m_Goods[key]) > 0)
                ++count;
        }
    }
    return count;
}

int32_t CIAPManager::GetItemPriority(const std::string& name, int32_t category) const {
    if (category < 0 || category > 3)
        return 0;
    const Json::Value& group = shopjson::Member(m_ItemPriority, kPriorityGroups[category]);
    const Json::Value& value = shopjson::Member(group, name);
    const std::string text = shopjson::ToText(value);
    if (text.empty())
        return 0;
    // An optional sign and digits; anything else, or a value past 32 bits,
    // gives 0.
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    // errno catches numbers too large for 64 bits; the two comparisons catch those that fit there
    // but not in 32 bits, such as 3000000000.
    if (end == text.c_str() || errno != 0 || number < -2147483648LL || number > 2147483647LL)
        return 0;
    return static_cast<int32_t>(number);
}

// Tries the name as a shop item first, then once more under the name m_ProfileMap gives for it.
// The pointer stays owned by m_ShopItems, and nullptr means both lookups failed.
ShopItem* CIAPManager::FindShopItem(const std::string& name) {
    auto found = m_ShopItems.find(name);
    if (found != m_ShopItems.end())
        return found->second.get();
    const Json::Value& member = shopjson::Member(m_ProfileMap, name);
    if (member.isNull())
        return nullptr;
    found = m_ShopItems.find(shopjson::ToText(member));
    return found != m_ShopItems.end() ? found->second.get() : nullptr;
}

// Replaces the stored amount rather than adding to it. The item's ownedCount does not change until
// RefreshItemCounts runs with these goods.
void CIAPManager::SetGoodsCount(const std::string& name, int32_t count) {
    if (!m_Goods.isObject())
        m_Goods = Json::Value(Json::objectValue);
    m_Goods[GetServerItemId(name)] = count;
}

// Appends without clearing the list or checking for duplicates, so keys can be gathered over
// several calls; category 3 items add nothing.
void CIAPManager::CollectGoodsKeys(std::vector<std::string>& keys, const ShopItem& item) const {
    if (item.category == 3)
        return;
    keys.push_back(GetServerItemId(item.baseName));
}

int32_t CIAPManager::GetItemStub(const std::string& baseName) const {
    (void)baseName;
    return 0;
}

int32_t CIAPManager::GetItemStubValue(int32_t stub) const {
    (void)stub;
    return 0;
}
