// Crediting App Store, coin and gift purchases into the save game. A store
// transaction's credit and the id that proves it are written in one save,
// so a transaction delivered again after a crash is recognised and closed
// without a second credit.
#include <algorithm>
#include <set>
#include <string>

#include "iap_manager.h"
#include "iap_store/iap_store.h"
#include "object/crm/iap_storetransaction_crm.h"

namespace {

Json::Value ObjectOrEmpty(const Json::Value& value) {
    return value.isObject() ? value : Json::Value(Json::objectValue);
}

// Adds without overflowing: a count stops at the 32-bit limits.
int32_t AddClamped(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > 2147483647)
        return 2147483647;
    if (sum < -2147483647 - 1)
        return -2147483647 - 1;
    return static_cast<int32_t>(sum);
}

int32_t PriceAsInt(double price) {
    if (!(price > -2147483649.0 && price < 2147483648.0))
        return 0;
    return static_cast<int32_t>(price);
}

// A coin price that fits the 32-bit balance. A larger one (or no number)
// is no price the player could pay; turned into 0 it would read as the
// catalogue's "free".
bool PriceFits(double price) {
    return price > -2147483649.0 && price < 2147483648.0;
}

}  // namespace

bool CIAPManager::IsTransactionCredited(const std::string& transactionKey) const {
    if (transactionKey.empty())
        return false;
    const Json::Value list = m_Host.GetSaveValue(kCreditedTransactionsKey);
    if (!list.isArray())
        return false;
    for (const Json::Value& entry : list) {
        if (entry.isString() && entry.asString() == transactionKey)
            return true;
    }
    return false;
}

void CIAPManager::RememberCredited(const std::string& transactionKey) {
    if (transactionKey.empty())
        return;
    const Json::Value old = m_Host.GetSaveValue(kCreditedTransactionsKey);
    Json::Value list(Json::arrayValue);
    if (old.isArray()) {
        const Json::ArrayIndex size = old.size();
        const Json::ArrayIndex keep = kCreditedTransactionsKept - 1;
        for (Json::ArrayIndex i = size > keep ? size - keep : 0; i < size; ++i) {
            if (old[i].isString())
                list.append(old[i]);
        }
    }
    list.append(Json::Value(transactionKey));
    m_Host.SetSaveValue(kCreditedTransactionsKey, list);
}

bool CIAPManager::IsInventoryKeyKnown(const std::string& key, const Json::Value& inventory) const {
    // A paid purchase must never vanish because the save has not seen its
    // key yet: a key the profile map names, the coins and the all-suits
    // package (whose grant writes its own key) are added.
    return inventory.isMember(key) || key == "Suit_Fea" || key == "Suit_End" || key == "coins" ||
           key == "Package_BA" || (m_ProfileMap.isObject() && m_ProfileMap.isMember(key));
}

bool CIAPManager::CreditPurchase(int32_t quantity, const std::string& itemKey,
                                 const std::string& transactionKey) {
    if (itemKey.find("Booster") != std::string::npos) {
        int32_t kind = 0;
        if (itemKey.find("ATK") != std::string::npos)
            kind = 0;
        else if (itemKey.find("DEF") != std::string::npos)
            kind = 1;
        else if (itemKey.find("TEN") != std::string::npos)
            kind = 2;
        m_Host.SetBoosterRecommended(kind);
        if (!transactionKey.empty()) {
            // Nothing to bring back, but the id it adds may push another
            // out of the list.
            UpdateCreditJournal(transactionKey, nullptr);
            RememberCredited(transactionKey);
            m_Host.SaveSection();
        }
        ShowPurchaseSucceeded();
        return true;
    }
    const Json::Value inventory = ObjectOrEmpty(m_Host.GetSaveValue("_inventory"));
    if (!IsInventoryKeyKnown(itemKey, inventory)) {
        m_Host.Log("[IAP] purchase of unknown item key \"" + itemKey + "\" (transaction \"" +
                   transactionKey + "\") is not credited");
        return false;
    }
    m_Host.AddTrophyProgress(57, 1);
    if (itemKey == "coins")
        m_CreditedKind = 3;
    else if (itemKey.find("Suit") != std::string::npos || itemKey == "Package_BA")
        m_CreditedKind = 2;
    else if (itemKey == "Iap_hp")
        m_CreditedKind = 4;
    else if (itemKey == "Iap_item")
        m_CreditedKind = 1;
    m_Host.ShowWaiting(9);
    m_Ready = false;
    return CreditInventory(quantity, itemKey, transactionKey);
}

bool CIAPManager::CreditInventory(int32_t quantity, const std::string& itemKey,
                                  const std::string& transactionKey) {
    Json::Value inventory = ObjectOrEmpty(m_Host.GetSaveValue("_inventory"));
    if (!IsInventoryKeyKnown(itemKey, inventory)) {
        m_Host.Log("[IAP] inventory key \"" + itemKey + "\" is known nowhere; not credited");
        m_Host.HideWaiting(9);
        m_Ready = true;
        return false;
    }
    if (!transactionKey.empty())
        JournalCredit(quantity, itemKey, transactionKey);
    const CreditWritten written = WriteCredit(quantity, itemKey, transactionKey, inventory);
    // Said once the credit and its proof are saved.
    m_Host.Log("[IAP] credit of " + std::to_string(quantity) + " " + itemKey + " (transaction \"" +
               transactionKey + "\"): " + std::to_string(written.before) + " -> " +
               std::to_string(written.after) + HeldNote(written.held));
    Json::Value document(Json::objectValue);
    document["inventory"] = inventory;
    if (written.held > 0)
        document["held"] = written.held;
    OnInventoryUpdated(0, document);
    return true;
}

bool CIAPManager::CreditGrant(int32_t quantity, const std::string& itemKey,
                              const std::string& grantId) {
    if (grantId.empty() || quantity <= 0 || IsTransactionCredited(grantId))
        return false;
    Json::Value inventory = ObjectOrEmpty(m_Host.GetSaveValue("_inventory"));
    if (!IsInventoryKeyKnown(itemKey, inventory)) {
        m_Host.Log("[IAP] inventory key \"" + itemKey + "\" of grant \"" + grantId +
                   "\" is known nowhere; not credited");
        return false;
    }
    JournalCredit(quantity, itemKey, grantId);
    const CreditWritten written = WriteCredit(quantity, itemKey, grantId, inventory);
    m_Host.Log("[IAP] grant of " + std::to_string(quantity) + " " + itemKey + " (\"" + grantId +
               "\"): " + std::to_string(written.before) + " -> " +
               std::to_string(written.after) + HeldNote(written.held));
    ShowCredited(inventory, written.held);
    return true;
}

void CIAPManager::ShowCredited(const Json::Value& inventory, int32_t held) {
    m_Inventory = inventory;
    m_Host.SetCurrency(shopjson::ToInt(inventory["coins"]));
    RefreshItemCounts(Json::Value(), inventory);
    NotifyStoreScreens();
    if (held > 0)
        ShowHeldCoins("UI_pop_coins_held", held);
}

std::string CIAPManager::HeldNote(int32_t held) {
    if (held <= 0)
        return std::string();
    return ", " + std::to_string(held) + " held beyond the wallet's " +
           std::to_string(kWalletCoinCap) + " coins";
}

int32_t CIAPManager::HeldCoins() const {
    return std::max(shopjson::ToInt(m_Host.GetSaveValue(kHeldCoinsKey)), 0);
}

void CIAPManager::ShowHeldCoins(const char* textId, int32_t coins) {
    // The text is data: its "%s" is filled here, never handed to a
    // formatter as its format.
    std::string text = m_Host.GetText("UI", textId);
    const std::string amount = std::to_string(coins);
    const size_t slot = text.find("%s");
    if (slot != std::string::npos)
        text.replace(slot, 2, amount);
    else
        text += " " + amount;
    m_Host.ShowConfirmBox(text, nullptr);
}

void CIAPManager::ReleaseHeldCoins() {
    const int32_t held = HeldCoins();
    if (held == 0)
        return;
    Json::Value inventory = ObjectOrEmpty(m_Host.GetSaveValue("_inventory"));
    const int32_t before = std::max(shopjson::ToInt(inventory["coins"]), 0);
    const int32_t moved = std::min(held, std::max(kWalletCoinCap - before, 0));
    if (moved == 0)
        return;
    // The coins leave the hold and reach the wallet in one save.
    inventory["coins"] = before + moved;
    m_Host.SetSaveValue("_inventory", inventory);
    m_Host.SetSaveValue(kHeldCoinsKey, Json::Value(held - moved));
    m_Host.SaveSection();
    m_Host.ResetUploadCooldown(false);
    m_Host.Log("[IAP] " + std::to_string(moved) + " held coins moved into the wallet: " +
               std::to_string(before) + " -> " + std::to_string(before + moved) + ", " +
               std::to_string(held - moved) + " still held");
    m_Inventory = inventory;
    m_Host.SetCurrency(before + moved);
    RefreshItemCounts(Json::Value(), inventory);
    NotifyStoreScreens();
    ShowHeldCoins("UI_pop_held_coins_added", moved);
}

CIAPManager::CreditWritten CIAPManager::WriteCredit(int32_t quantity, const std::string& itemKey,
                                                    const std::string& transactionKey,
                                                    Json::Value& inventory) {
    const int32_t before = shopjson::ToInt(inventory[itemKey]);
    int32_t held = 0;
    if (itemKey == "Package_BA") {
        GrantSuitPackage(inventory);
    } else if (itemKey == "coins" && quantity > 0) {
        // Paid coins are never cut at the wallet's cap (the save would trim
        // anything above it): what the wallet cannot take is held for the
        // player and moves in once there is room.
        const int32_t wallet = std::max(before, 0);
        const int32_t taken = std::min(quantity, std::max(kWalletCoinCap - wallet, 0));
        held = quantity - taken;
        inventory[itemKey] = AddClamped(before, taken);
        if (held > 0)
            m_Host.SetSaveValue(kHeldCoinsKey, Json::Value(AddClamped(HeldCoins(), held)));
    } else {
        inventory[itemKey] = AddClamped(before, quantity);
    }
    // The credit, any coins held and the transaction id that proves it go
    // to storage in one save.
    m_Host.SetSaveValue("_inventory", inventory);
    RememberCredited(transactionKey);
    m_Host.SaveSection();
    m_Host.ResetUploadCooldown(false);
    return {before, shopjson::ToInt(inventory[itemKey]), held};
}

void CIAPManager::JournalCredit(int32_t quantity, const std::string& itemKey,
                                const std::string& transactionKey) {
    // Journalled first: should a profile from elsewhere replace the save
    // before an upload carries the credit, the journal brings it back.
    Json::Value credit(Json::objectValue);
    credit["tx"] = transactionKey;
    credit["item"] = itemKey;
    credit["quantity"] = quantity;
    // The purchase belongs to the account it was made under: another
    // account's profile loaded later must not receive it. One made while
    // signed in to none is that state's too, and named so.
    credit["account"] = m_Host.AccountName();
    UpdateCreditJournal(transactionKey, &credit);
}

void CIAPManager::UpdateCreditJournal(const std::string& transactionKey,
                                      const Json::Value* credit) {
    // A credit whose id leaves the save's list with this one (the oldest of
    // a full list), or every credit when the list is damaged, leaves the
    // journal in the same write: the list no longer vouches for it, and a
    // replay would count it twice.
    const Json::Value list = m_Host.GetSaveValue(kCreditedTransactionsKey);
    std::set<std::string> dropped;
    const bool dropAll = !list.isNull() && !list.isArray();
    if (list.isArray()) {
        const Json::ArrayIndex keep = kCreditedTransactionsKept - 1;
        for (Json::ArrayIndex i = 0; list.size() > keep && i < list.size() - keep; ++i)
            dropped.insert(shopjson::ToText(list[i]));
    }
    const Json::Value old = m_Host.CreditJournal();
    Json::Value credits(Json::arrayValue);
    if (old.isArray()) {
        for (const Json::Value& kept : old) {
            const std::string key = shopjson::ToText(shopjson::Member(kept, "tx"));
            if (key != transactionKey && !dropAll && dropped.count(key) == 0)
                credits.append(kept);
        }
    }
    if (credit != nullptr)
        credits.append(*credit);
    else if (!old.isArray() || credits.size() == old.size())
        return;
    if (!m_Host.StoreCreditJournal(credits))
        m_Host.Log("[IAP] the credit journal could not be written (transaction \"" +
                   transactionKey + "\"); the save alone keeps the credit");
}

void CIAPManager::ReplayCreditJournal() {
    const Json::Value journal = m_Host.CreditJournal();
    if (!journal.isArray() || journal.empty())
        return;
    // A damaged list cannot say what the save holds; nothing is replayed
    // onto it (the next credit's journal write forgets the journal).
    const Json::Value list = m_Host.GetSaveValue(kCreditedTransactionsKey);
    if (!list.isNull() && !list.isArray())
        return;
    // Looked at every frame: the list is read once.
    std::set<std::string> credited;
    for (const Json::Value& entry : list) {
        if (entry.isString())
            credited.insert(entry.asString());
    }
    const std::string current = m_Host.AccountName();
    for (const Json::Value& credit : journal) {
        const std::string key = shopjson::ToText(shopjson::Member(credit, "tx"));
        if (key.empty() || credited.count(key) != 0)
            continue;
        // Another account's credit waits in the journal for that account's
        // profile; one made while signed in to none waits for a profile
        // loaded so. One journalled before credits named their account goes
        // onto the current save, as it did.
        const Json::Value& account = shopjson::Member(credit, "account");
        if (!account.isNull() && shopjson::ToText(account) != current)
            continue;
        credited.insert(key);
        const std::string itemKey = shopjson::ToText(shopjson::Member(credit, "item"));
        const int32_t quantity = shopjson::ToInt(shopjson::Member(credit, "quantity"));
        Json::Value inventory = ObjectOrEmpty(m_Host.GetSaveValue("_inventory"));
        if (!IsInventoryKeyKnown(itemKey, inventory)) {
            // Left in the journal: a later catalogue may know the key.
            continue;
        }
        const CreditWritten written = WriteCredit(quantity, itemKey, key, inventory);
        m_Host.Log("[IAP] credit of " + std::to_string(quantity) + " " + itemKey +
                   " (transaction \"" + key +
                   "\") replayed onto the current save: " + std::to_string(written.before) +
                   " -> " + std::to_string(written.after) + HeldNote(written.held));
        ShowCredited(inventory, written.held);
    }
}

void CIAPManager::OnInventoryUpdated(int32_t error, const Json::Value& document) {
    m_Host.HideWaiting(9);
    if (error != 0) {
        m_ResultPending = true;
        m_State = -5;
    } else {
        m_Host.SetWelcomeScreenPAU(true);
        const Json::Value& inventory = shopjson::Member(document, "inventory");
        if (!inventory.isNull()) {
            const int32_t balance = shopjson::ToInt(shopjson::Member(inventory, "coins"));
            m_Host.SetCurrency(balance);
            const int32_t screen = CurrentScreen();
            if (screen == 6 || screen == 10)
                m_Host.ShowCoinBalance(balance);
            m_Inventory = inventory;
            // A credit part of which the wallet could not take says where
            // the rest went, in place of the plain success.
            const int32_t held = shopjson::ToInt(shopjson::Member(document, "held"));
            if (held > 0)
                ShowHeldCoins("UI_pop_coins_held", held);
            else
                ShowPurchaseSucceeded();
        } else {
            m_ResultPending = true;
            m_State = -1;
        }
        RefreshItemCounts(Json::Value(), inventory);
        NotifyStoreScreens();
    }
    m_Ready = true;
}

void CIAPManager::TrackStorePurchase(const iap::StoreTransactionInfoCRM& record, int32_t state,
                                     const std::string& contentId) {
    (void)record;
    (void)state;
    const int32_t group = GetContentCategory(contentId);
    const int32_t index = FindCategoryItem(group, contentId);
    if (index >= 0) {
        m_Host.TrackPurchase(GetCategoryItemKey(group, index),
                             GetCategoryItemQuantity(group, index), "online");
    } else {
        m_Host.TrackPurchase("unknown", 0, "online");
    }
}

void CIAPManager::ShowPurchaseSucceeded() {
    m_Host.ShowConfirmBox(m_Host.GetText("UI", "UI_pop_purchase_succeed"), nullptr);
}

void CIAPManager::BuyWithCoins(const ShopItem& item, const std::string& name) {
    m_Host.TrackPurchase(item.entryId, item.quantity, "offline");
    if (item.category == 4) {
        m_Host.ShowWaiting(9);
        m_Ready = false;
        Json::Value inventory = ObjectOrEmpty(m_Host.GetSaveValue("_inventory"));
        const int32_t balance = shopjson::ToInt(inventory["coins"]);
        const int32_t price = PriceAsInt(item.coinPrice);
        if (!PriceFits(item.coinPrice))
            m_Host.Log("[IAP] skill \"" + name +
                       "\" has a coin price no balance holds; not bought");
        if (!PriceFits(item.coinPrice) || balance < price) {
            // The shop checks the balance first; should it not have, nothing
            // is bought and the store is usable again.
            m_Host.HideWaiting(9);
            m_Ready = true;
            return;
        }
        Json::Value skills = ObjectOrEmpty(m_Host.GetSaveValue("_sk"));
        skills[GetServerItemId(name)] = 1;
        m_Host.SetSaveValue("_sk", skills);
        inventory["coins"] = static_cast<int32_t>(static_cast<int64_t>(balance) - price);
        m_Host.SetSaveValue("_inventory", inventory);
        m_Host.SaveSection();
        m_Host.ResetUploadCooldown(true);
        std::set<std::string> owned;
        for (const std::string& key : skills.getMemberNames()) {
            if (shopjson::ToInt(skills[key]) == 1)
                owned.insert(key);
        }
        m_Host.ApplyPurchasedSkills(owned, shopjson::ToInt(inventory["coins"]), item);
        // The skill is credited: like every other crediting it leaves the
        // store ready, so later busy indicators can be cleared.
        m_Ready = true;
        return;
    }
    std::vector<std::string> keys;
    CollectGoodsKeys(keys, item);
    std::vector<std::pair<std::string, int32_t>> goods;
    const int32_t amount = item.hasQuantityPromotion ? item.promotionQuantity : item.quantity;
    for (const std::string& key : keys)
        goods.emplace_back(key, amount);
    const double asked = item.onSale ? item.salePrice : item.coinPrice;
    if (!PriceFits(asked)) {
        m_Host.Log("[IAP] goods \"" + name + "\" have a coin price no balance holds; not bought");
        return;
    }
    int32_t price = PriceAsInt(asked);
    if (price == 0)
        price = -201404;
    m_Host.ShowWaiting(9);
    m_Ready = false;
    const ShopItem copy = item;
    // The service answers later, perhaps after the manager is gone.
    const std::shared_ptr<CIAPManager*> alive = m_Alive;
    m_Host.BuyGoods(goods, price, [alive, copy](int32_t code, const Json::Value& document) {
        if (CIAPManager* self = *alive)
            self->OnCoinPurchaseDone(code, document, copy);
    });
}

void CIAPManager::OnCoinPurchaseDone(int32_t code, const Json::Value& document,
                                     const ShopItem& item) {
    m_Host.HideWaiting(9);
    const Json::Value& cash = shopjson::Member(document, "cash");
    const int32_t balance = cash.isNull() ? -1 : shopjson::ToInt(cash);
    const bool screen = CurrentScreen() >= 0;
    if (code == -20003) {
        if (balance != -1 && screen) {
            m_Host.ShowCoinBalance(balance);
            m_Host.SetCurrency(balance);
        }
    } else if (code == 0) {
        if (balance == 0)
            m_Host.TrackResourceEmpty("Coins");
        const Json::Value& goods = shopjson::Member(document, "goods");
        if (goods.isNull()) {
            m_ResultPending = true;
            m_State = -1;
            m_Goods = Json::Value();
        } else {
            m_Goods = goods;
        }
        RefreshItemCounts(m_Goods, Json::Value());
        if (item.baseName == "Battery")
            m_Host.AddTrophyProgress(
                36, item.promotionQuantity > 0 ? item.promotionQuantity : item.quantity);
        m_Host.AddTrophyProgress(35, PriceAsInt(item.onSale ? item.salePrice : item.coinPrice));
        m_Host.AddTrophyProgress(57, 1);
        m_Host.TrackAcquire(item.entryId);
        if (balance != -1 && screen) {
            m_Host.ShowCoinBalance(balance);
            m_Host.SetCurrency(balance);
        }
    }
    m_Ready = true;
    NotifyPurchaseScreens();
    if (m_Host.IsTutorialAtStep(39))
        m_Host.SetTutorialPurchaseResult(code == 0 ? 3 : 2);
}

void CIAPManager::NotifyPurchaseScreens() {
    const int32_t screen = CurrentScreen();
    if (screen == 6)
        m_Host.NotifyScreen("shop.purchaseRefresh");
    else if (screen == 7)
        m_Host.NotifyScreen("skills.refresh");
}

void CIAPManager::GrantInventoryItem(const ShopItem& item, int32_t amount,
                                     const GiftCallback& callback, void* context) {
    const std::string key = GetInventoryKey(item.baseName);
    if (key.empty())
        m_Host.Log("[IAP] gift item \"" + item.baseName + "\" has no inventory key");
    GrantInventoryKey(key, amount, callback, context);
}

void CIAPManager::GrantInventoryKey(const std::string& key, int32_t amount,
                                    const GiftCallback& callback, void* context) {
    Json::Value inventory = ObjectOrEmpty(m_Host.GetSaveValue("_inventory"));
    if (!key.empty())
        inventory[key] = AddClamped(shopjson::ToInt(inventory[key]), amount);
    m_Host.SetSaveValue("_inventory", inventory);
    if (callback) {
        Json::Value document(Json::objectValue);
        document["cash"] = shopjson::ToInt(inventory["coins"]);
        document["goods"] = m_Host.GetSaveValue("_go");
        callback(0, document, context);
    }
    m_Host.SaveSection();
    m_Host.ResetUploadCooldown(false);
}

void CIAPManager::OnGiftDelivered(int32_t code, const Json::Value& document, GiftContext* context) {
    const std::unique_ptr<GiftContext> owned(context);
    m_Host.HideWaiting(9);
    if (code != 0) {
        m_ResultPending = true;
        m_State = -1;
    } else {
        const Json::Value& cash = shopjson::Member(document, "cash");
        int32_t balance = -1;
        if (cash.isNull()) {
            m_ResultPending = true;
            m_State = -1;
        } else {
            balance = shopjson::ToInt(cash);
        }
        const Json::Value& goods = shopjson::Member(document, "goods");
        if (goods.isNull()) {
            m_ResultPending = true;
            m_State = -1;
            m_Goods = Json::Value();
        } else {
            m_Goods = goods;
        }
        RefreshItemCounts(m_Goods, Json::Value());
        const bool screen = CurrentScreen() >= 0;
        std::string titleId;
        if (screen && !m_Host.IsSystemConfirmShown() && context != nullptr &&
            m_Host.FindItemTitle(context->item.baseName, titleId)) {
            // The localised text is data: its "%s" is filled here rather
            // than handing the text to a formatter as its format.
            const std::string argument =
                " " + std::to_string(context->amount) + " " + m_Host.GetText("SHOP", titleId) + " ";
            std::string text = m_Host.GetText("UI", "UI_MailBox_Gift_Tips");
            const size_t slot = text.find("%s");
            if (slot != std::string::npos)
                text.replace(slot, 2, argument);
            else
                text += argument;
            m_Host.ShowSystemConfirm(text);
        }
        if (balance != -1 && screen) {
            m_Host.ShowCoinBalance(balance);
            m_Host.SetCurrency(balance);
        }
        m_Host.UpdateCollectionsFromGoods(m_Goods);
    }
    m_Ready = true;
    NotifyPurchaseScreens();
}

void CIAPManager::ReloadSavedCounts() {
    if (m_ShopItems.empty())
        return;
    m_Ready = false;
    m_Host.ShowWaiting(1);
    Json::Value document(Json::objectValue);
    document["inventory"] = m_Host.GetSaveValue("_inventory");
    document["goods"] = m_Host.GetSaveValue("_go");
    ApplyCountDocuments(0, document);
}

void CIAPManager::ApplyCountDocuments(int32_t error, const Json::Value& document) {
    m_Host.HideWaiting(1);
    if (error == 0) {
        const Json::Value& goods = shopjson::Member(document, "goods");
        if (goods.isNull()) {
            m_ResultPending = true;
            m_State = -1;
        } else {
            m_Goods = goods;
        }
        const Json::Value& inventory = shopjson::Member(document, "inventory");
        if (!inventory.isNull())
            m_Inventory = inventory;
        RefreshItemCounts(m_Goods, m_Inventory);
        NotifyStoreScreens();
    }
    m_Ready = true;
}
