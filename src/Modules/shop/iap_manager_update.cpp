// The per-frame refresh and purchase state machine, the two ways of buying
// and the handling of every finished store transaction.
#include <algorithm>
#include <cstdio>

#include "iap_manager.h"
#include "iap_store/iap_store.h"
#include "kqwebtools/json.h"
#include "kqwebtools/result.h"
#include "object/crm/iap_storeitem_crm_array.h"
#include "object/crm/iap_storetransaction_crm.h"
#include "service/common/iap_locator.h"
#include "shop_categories.h"

namespace {

constexpr int32_t kTokenRequest = 2503;
// The e-commerce service's "no connection" code, as the billing layer
// reports it in a signed 32-bit error.
constexpr int32_t kNoConnectionError = static_cast<int32_t>(0x80000104u);

// The e-commerce service's code for a verification answer it could not
// read.
constexpr int32_t kUnreadableAnswerError = -11006;

// Seconds before a record is sent for verification again, by its process
// count; counts past the end use the last entry.
constexpr int32_t kRetrySchedule[] = {0, 0, 60, 120, 300, 900};

int32_t RetryDelay(uint32_t processCount) {
    constexpr uint32_t last = sizeof(kRetrySchedule) / sizeof(kRetrySchedule[0]) - 1;
    return kRetrySchedule[processCount > last ? last : processCount];
}

bool IsIn(int32_t value, std::initializer_list<int32_t> list) {
    for (int32_t entry : list) {
        if (entry == value)
            return true;
    }
    return false;
}

std::string ContentIdOf(const iap::StoreTransactionInfoCRM& record) {
    const iap::StoreItemCRM* item = record.GetItem();
    if (item != nullptr && item->GetBillingMethodCount() > 0 && item->GetBillingMethod(0)) {
        return item->GetBillingMethod(0)->LookupExtendedField("content_id").GetText();
    }
    return record.GetExtendedField("item_id").GetText();
}

int32_t QuantityOf(const iap::StoreTransactionInfoCRM& record) {
    if (const iap::StoreItemCRM* item = record.GetItem())
        return item->GetQuantity();
    const std::string text = record.GetExtendedField("quantity").GetText();
    int32_t quantity = 0;
    if (std::sscanf(text.c_str(), "%d", &quantity) != 1)
        return 0;
    return quantity;
}

std::string ItemKeyOf(const iap::StoreTransactionInfoCRM& record) {
    const iap::StoreItemCRM* item = record.GetItem();
    if (item != nullptr && item->GetItem() != nullptr)
        return item->GetItem();
    return "unknown";
}

// The id under which a credit is remembered: the billing layer's
// transaction identifier, else the e-commerce service's transaction id. A
// restored purchase comes back under a new identifier each time: it is the
// purchase it restores, so it is remembered under that one's identifier,
// and is credited only when the original was not.
std::string CreditKeyOf(const iap::StoreTransactionInfoCRM& record) {
    if (record.GetPaymentState() == 2 || record.IsRestore()) {
        const std::string original =
            record.GetExtendedField("original_transaction_identifier").GetText();
        if (!original.empty())
            return original;
    }
    std::string key = record.GetExtendedField("transaction_identifier").GetText();
    if (key.empty())
        key = record.GetTransactionId();
    return key;
}

}  // namespace

void CIAPManager::ShowMessage(const std::string& textId, bool withCallback) {
    std::function<void()> closed;
    if (withCallback)
        closed = [alive = m_Alive]() {
            // The player may close the message after the manager is gone.
            if (CIAPManager* self = *alive)
                self->OnMessageClosed();
        };
    m_Host.ShowConfirmBox(m_Host.GetText("UI", textId), closed);
}

void CIAPManager::ShowFailureText(int32_t error) {
    char code[16];
    std::snprintf(code, sizeof(code), "%d", error);
    const std::string text = m_Host.GetText("UI", "UI_pop_purchase_failed") + " " + code;
    m_Host.ShowConfirmBox(text, nullptr);
}

void CIAPManager::HideWaitingIfShown(int32_t reason) {
    if (m_Host.IsWaitingShown())
        m_Host.HideWaiting(reason);
}

void CIAPManager::ShowNoInternet() {
    ShowMessage("UI_No_Internet", false);
    ++m_NoInternetCount;
}

void CIAPManager::EndRefused() {
    m_State = -3;
    m_ResultPending = true;
}

int32_t CIAPManager::SettleResult() {
    m_ResultPending = false;
    m_Ready = true;
    ClearBusyIndicators();
    return CurrentScreen();
}

void CIAPManager::StartStore(bool running) {
    m_Running = running;
    SetupStore();
    m_State = m_Host.IsStoreLoginLocalMode() && !m_Host.IsInternetReachable() ? 3 : 1;
    if (IsStoreScreen())
        m_Host.ShowWaiting(2);
}

int32_t CIAPManager::ResetCatalogue() {
    if (!m_Store || !m_Store->IsInitialized())
        return -10000;
    m_State = 4;
    m_CatalogueParsed = false;
    g_ShopCategories.clear();
    m_RefreshedItems.clear();
    return 0;
}

void CIAPManager::ClearBusyIndicators() {
    if (!m_Host.IsWaitingShown())
        return;
    m_Host.HideWaiting(1);
    m_Host.HideWaiting(2);
    m_Host.HideWaiting(3);
    if (m_Ready) {
        m_Host.HideWaiting(4);
        m_Host.HideWaiting(9);
    }
    if (m_State == 6 || m_State == -3 || m_Host.GetStoreLoginState() == -1)
        m_Host.HideWaiting(11);
}

void CIAPManager::NotifyStoreScreens() {
    switch (CurrentScreen()) {
        case 6:
            m_Host.NotifyScreen("shop.storeRefresh");
            break;
        case 10:
            m_Host.NotifyScreen("store.refresh");
            break;
        case 7:
            m_Host.NotifyScreen("skills.refresh");
            break;
        case 2:
            m_Host.NotifyScreen("menu.refresh");
            break;
        case 3:
            m_Host.NotifyScreen("hud.refresh");
            break;
        case 8:
            m_Host.NotifyScreen("arena.storeReady");
            break;
        default:
            break;
    }
}

void CIAPManager::OnMessageClosed() {
    const int32_t screen = CurrentScreen();
    if (screen == 6) {
        // The shop redraws its whole list, except under the tutorial's step
        // that waits on it.
        if (!m_Host.IsTutorialAtStep(39))
            m_Host.NotifyScreen("shop.refresh");
    } else if (screen == 10 || screen == 7) {
        // The coin store and the skill tree refresh as on a store change.
        NotifyStoreScreens();
    }
}

void CIAPManager::DropTokenRequest() {
    if (m_TokenRequest)
        m_TokenRequest->owner = nullptr;
    m_TokenRequest.reset();
}

void CIAPManager::OnAccessToken(int32_t requestCode, int32_t ignored, bool success) {
    (void)ignored;
    if (requestCode != kTokenRequest)
        return;
    if (success)
        m_TokenReady = true;
    else
        m_TokenFailed = true;
}

void CIAPManager::Update() {
    // Held coins are the save's, written with the credit that held them:
    // they move in as the wallet makes room whatever the store is doing
    // (not yet logged in, unreachable, refused, offline), once no profile
    // from elsewhere may still replace the save.
    if (m_Host.IsSaveSettled())
        ReleaseHeldCoins();
    if (!m_Store || !m_Store->IsInitialized())
        return;
    m_Store->Update(33);
    EndOverduePurchase();
    if (!m_Running)
        return;
    switch (m_State) {
        case 0:
            if (m_Host.GetStoreLoginState() == 0 &&
                m_Host.GetGameMilliseconds() - m_RefreshStartMs > 10000) {
                m_Running = false;
                ClearBusyIndicators();
                ShowMessage("UI_Network_Error", true);
            }
            break;
        case 1:
            if (m_Host.IsOnlineClientInitialized()) {
                m_AccessToken.clear();
                m_TokenReady = false;
                m_TokenFailed = false;
                m_Ready = false;
                // A fresh request record per request: a late answer to an
                // earlier one, or one that arrives after the manager is
                // gone, writes into the record it was given and finds no
                // owner there.
                DropTokenRequest();
                m_TokenRequest = std::make_shared<TokenRequest>();
                m_TokenRequest->owner = this;
                std::shared_ptr<TokenRequest> request = m_TokenRequest;
                m_State = 2;
                m_Host.AuthorizeExclusive("config storage", 20, kTokenRequest, &request->token,
                                          [request](int32_t code, bool ok) {
                                              CIAPManager* owner = request->owner;
                                              if (owner == nullptr)
                                                  return;
                                              owner->m_AccessToken = request->token;
                                              owner->OnAccessToken(code, 0, ok);
                                          });
            }
            ShowWaitingOnStoreScreen(3);
            break;
        case 2:
            if (m_TokenReady && !m_AccessToken.empty()) {
                if (m_Store->UpdateSettings("access_token", m_AccessToken) == 0 &&
                    m_Store->UpdateSettings("federation_dc", m_Host.GetSelectedDataCenter()) == 0) {
                    m_State = 3;
                } else {
                    EndRefused();
                }
            } else if (m_TokenFailed || m_TokenReady) {
                // An empty token cannot open the store: ended like a refused one
                // rather than waiting for ever with the busy indicator up.
                EndRefused();
            }
            break;
        case 3:
            if (ResetCatalogue() != 0 && m_Store->IsInitialized()) {
                EndRefused();
            }
            break;
        case 4: {
            if (m_Store->IsRefreshing())
                break;
            std::string text;
            if (m_Host.IsStoreLoginLocalMode()) {
                text = m_LocalCatalogueText;
            } else if (m_Store->GetStoreData(text) != 0) {
                std::string result;
                m_Store->GetRefreshResult(result);
                EndRefused();
                break;
            }
            m_CatalogueParsed = true;
            ApplyCatalogue(text);
            m_State = 5;
            break;
        }
        case 5:
            m_Host.RestartOfflineOffers();
            m_State = 6;
            break;
        case 6:
            if (m_Host.AreOfflineOffersBuilt()) {
                for (auto& [name, item] : m_ShopItems) {
                    if (m_RefreshedItems.find(name) == m_RefreshedItems.end())
                        item->visible = false;
                }
                RefreshItemCounts(m_Goods, m_Inventory);
                m_Ready = true;
                ClearBusyIndicators();
                m_State = 7;
                NotifyStoreScreens();
            }
            break;
        case 7:
            // Left in the store's queue until the save is settled: the store
            // delivers them again after a restart, so nothing is finished
            // that the save does not keep.
            if (m_Host.IsSaveSettled()) {
                ReplayCreditJournal();
                // A replay may hold coins the wallet has room for already.
                ReleaseHeldCoins();
                if (m_Store->HasTransaction())
                    ProcessTransactions();
            }
            break;
        case -1:
        case -5:
            if (m_ResultPending) {
                const int32_t screen = SettleResult();
                if (screen >= 0 && screen != 3 && screen != 0 && screen != 1) {
                    if (m_State == -1)
                        ShowMessage("UI_Network_Error", true);
                    else
                        ShowMessage("UI_purchase_processed", false);
                }
                m_State = 7;
            }
            break;
        case -3:
            if (m_ResultPending) {
                const int32_t screen = SettleResult();
                if (screen == 6 || screen == 10 || screen == 7)
                    ShowMessage("UI_Tarrow_Package_Tip", true);
            }
            break;
        default:
            break;
    }
}

int32_t CIAPManager::BuyItem(const std::string& name) {
    auto found = m_ShopItems.find(name);
    if (found == m_ShopItems.end())
        return -10000;
    const ShopItem& item = *found->second;
    if (item.paymentKind == 0) {
        m_Ready = false;
        // A purchase refused before it reached the store (no connection, an
        // entry the store does not sell) has no result to wait for: the
        // store is not left busy and the caller learns of the refusal.
        const int32_t result = BuyStoreProduct(item.entryId);
        if (result != 0) {
            m_Ready = true;
            return result;
        }
        return 0;
    }
    if (item.paymentKind == 1) {
        BuyWithCoins(item, name);
        return 0;
    }
    return -10000;
}

int32_t CIAPManager::BuyStoreProduct(const std::string& entryId) {
    const int32_t screen = CurrentScreen();
    const bool shown = screen == 6 || screen == 10 || screen == 3;
    if (!m_Host.IsInternetReachable()) {
        if (shown) {
            ShowNoInternet();
        }
        return -10000;
    }
    std::string text;
    iap::StoreItemCRMArray catalogue;
    if (m_Store && m_Store->GetStoreData(text) == 0)
        catalogue.ReadGameObject(text);
    const iap::StoreItemCRM* item = catalogue.FindByEntryId(entryId.c_str());
    if (item == nullptr) {
        if (shown)
            ShowMessage("UI_pop_purchase_failed", false);
        m_Host.RequestStoreRelogin();
        return -10000;
    }
    // A coin pack the wallet cannot hold whole would be charged in full and
    // cut down at the next save: it is refused before the App Store asks.
    const char* itemKey = item->GetItem();
    if (itemKey != nullptr && !FitsWallet(itemKey, item->GetQuantity())) {
        m_Host.Log("[IAP] " + entryId + " would take the wallet past " +
                   std::to_string(kWalletCoinCap) + " coins: not bought");
        if (shown)
            ShowMessage("UI_Purchase_limit", false);
        return -10000;
    }
    m_PendingContentId =
        item->GetBillingMethodCount() > 0 && item->GetBillingMethod(0)
            ? item->GetBillingMethod(0)->LookupExtendedField("content_id").GetText()
            : std::string();
    const std::string userData = "{\"location\":\"Direct\"}";
    m_Host.ShowWaiting(4);
    m_PurchaseStartTime = m_Host.GetCurrentTime();
    m_PurchaseTapMs = m_Host.GetGameMilliseconds();
    std::string itemJson;
    item->ToJson(itemJson);
    return m_Store->BuyProduct(itemJson, userData);
}

bool CIAPManager::FitsWallet(const std::string& itemKey, int32_t quantity) const {
    if (itemKey != "coins")
        return true;
    const int64_t wallet =
        shopjson::ToInt(shopjson::Member(m_Host.GetSaveValue("_inventory"), "coins"));
    return std::max<int64_t>(wallet, 0) + HeldCoins() + std::max<int32_t>(quantity, 0) <=
           kWalletCoinCap;
}

int32_t CIAPManager::ScreenPromotedPurchase(const std::string& contentId) {
    // The offer is read from the store's own catalogue, which the billing
    // layer has before it asks; one the catalogue does not list is left to
    // the credit, which holds what the wallet cannot take.
    std::string text;
    iap::StoreItemCRMArray catalogue;
    if (m_Store && m_Store->GetStoreData(text) == 0)
        catalogue.ReadGameObject(text);
    const iap::StoreItemCRM* item = nullptr;
    for (uint32_t i = 0; i < catalogue.Size() && item == nullptr; ++i) {
        const iap::StoreItemCRM* candidate = catalogue.At(i);
        if (candidate != nullptr && candidate->GetBillingMethodCount() > 0 &&
            candidate->GetBillingMethod(0) &&
            candidate->GetBillingMethod(0)->LookupExtendedField("content_id").GetText() ==
                contentId)
            item = candidate;
    }
    if (item == nullptr || item->GetItem() == nullptr || std::string(item->GetItem()) != "coins")
        return iap::Store::kPromotedGo;
    // The wallet is known once the save has settled (a profile from the
    // server may still replace it): until then a coin pack waits, unpaid.
    if (!m_Host.IsSaveSettled())
        return iap::Store::kPromotedWait;
    if (FitsWallet("coins", item->GetQuantity()))
        return iap::Store::kPromotedGo;
    m_Host.Log("[IAP] the App Store's offer of \"" + contentId + "\" would take the wallet past " +
               std::to_string(kWalletCoinCap) + " coins: refused before its payment");
    ShowMessage("UI_Purchase_limit", false);
    return iap::Store::kPromotedRefuse;
}

void CIAPManager::RestorePurchases() {
    if (!m_Host.IsInternetReachable()) {
        ShowNoInternet();
        return;
    }
    if (m_Store && m_Store->IsInitialized())
        m_Store->RestorePurchases();
}

void CIAPManager::EndOverduePurchase() {
    if (m_PendingContentId.empty())
        return;
    // The store's requests go one at a time: the tapped purchase's own may
    // wait behind older purchases verified again against a slow server,
    // each of them given its own deadline. The player waits one deadline.
    const int64_t deadlineMs = int64_t{iap::StoreConnectionSettings().totalTimeoutS} * 1000;
    if (m_Host.GetGameMilliseconds() - m_PurchaseTapMs < deadlineMs)
        return;
    m_Host.Log("[IAP] no answer for the purchase of \"" + m_PendingContentId + "\" " +
               std::to_string(deadlineMs / 1000) +
               " s after its tap: a charged payment stays with the App Store and is verified "
               "and credited later");
    m_PendingContentId.clear();
    HideWaitingIfShown(4);
    ShowFailureText(kqwebtools::kResultTimedOut);
}

bool CIAPManager::TakePending(const std::string& contentId) {
    if (m_PendingContentId.empty() || contentId != m_PendingContentId)
        return false;
    m_PendingContentId.clear();
    return true;
}

CIAPManager::RowEnd CIAPManager::Credit(const iap::StoreTransactionInfoCRM& record,
                                        const std::string& json, int32_t state, RowEnd end) {
    const std::string contentId = ContentIdOf(record);
    const std::string key = CreditKeyOf(record);
    if (key.empty()) {
        // Without an id the credit could not be recognised when the record
        // comes again; it is left to the billing layer, which delivers it
        // again at the next start.
        m_Host.Log("[IAP] transaction without an id is not credited (content \"" + contentId +
                   "\")");
        return RowEnd::Next;
    }
    if (IsTransactionCredited(key)) {
        // Credited before a crash or a second delivery: only the closing
        // step was missing.
        m_Host.Log("[IAP] transaction \"" + key +
                   "\" was credited before: closed without a second credit");
        if (TakePending(contentId))
            HideWaitingIfShown(4);
        m_Store->CompleteTransaction(json);
        return end;
    }
    std::string itemKey = ItemKeyOf(record);
    int32_t quantity = QuantityOf(record);
    if (itemKey == "unknown") {
        // The verified record carries no item of the catalogue (its entry in
        // the pending-items cache is gone: a damaged cache, a reinstall): the
        // purchase is read from its content id, as the catalogue sells it.
        const int32_t group = GetContentCategory(contentId);
        const int32_t index = FindCategoryItem(group, contentId);
        const std::string catalogueKey = index >= 0 ? GetCategoryItemKey(group, index) : "";
        if (!catalogueKey.empty()) {
            itemKey = catalogueKey;
            quantity = GetCategoryItemQuantity(group, index);
            m_Host.Log("[IAP] transaction \"" + key + "\" of \"" + contentId +
                       "\" carries no item: credited as the catalogue's " +
                       std::to_string(quantity) + " " + itemKey);
        }
    }
    if (!IsInventoryKeyKnown(itemKey, m_Host.GetSaveValue("_inventory")) &&
        itemKey.find("Booster") == std::string::npos) {
        m_Host.Log("[IAP] transaction \"" + key + "\" names item key \"" + itemKey +
                   "\", known nowhere; left with the billing layer");
        return RowEnd::Next;
    }
    TrackStorePurchase(record, state, contentId);
    if (TakePending(contentId))
        HideWaitingIfShown(4);
    // A purchase the player started on the App Store's own pages reaches
    // the game unasked: said, so its credit is not taken for a stray one.
    const Json::Value whole = shopjson::Parse(json);
    const Json::Value& location = shopjson::Member(
        shopjson::Member(shopjson::Member(whole, "item"), "user_data"), "location");
    if (shopjson::ToText(location) == "appstore")
        m_Host.Log("[IAP] transaction \"" + key + "\" of \"" + contentId +
                   "\" was started on the App Store's page");
    CreditPurchase(quantity, itemKey, key);
    m_Store->CompleteTransaction(json);
    return end;
}

void CIAPManager::RetryOrReprocess(const iap::StoreTransactionInfoCRM& record,
                                   const std::string& json, bool pending) {
    if (record.GetProcessCount() == 1 && record.GetError() != -19 && pending) {
        HideWaitingIfShown(4);
        ShowMessage("UI_purchase_processed", false);
    }
    if (record.GetTimestamp() < RetryDelay(record.GetProcessCount()))
        m_Store->PushTransaction(json);
    else
        m_Store->ReprocessTransaction(json);
}

void CIAPManager::ProcessTransactions() {
    const uint32_t count = m_Store->GetTransactionCount();
    for (uint32_t n = 0; n < count; ++n) {
        std::string text;
        if (m_Store->PopTransaction(text) != 0)
            continue;
        iap::StoreTransactionInfoCRM record;
        if (record.read(kqwebtools::JsonReader(text)) != 0)
            continue;
        std::string json;
        record.ToJson(json);
        const int32_t state = record.GetTransactionState();
        const int32_t error = record.GetError();
        const int32_t payment = record.GetPaymentState();
        const uint32_t processed = record.GetProcessCount();
        const std::string contentId = ContentIdOf(record);
        const bool failed = state == 0 || state < -1;

        // Row 1: the server's own message; the record stays out of the queue.
        if (state < 0 && IsIn(error, {-45, -44, -43})) {
            HideWaitingIfShown(4);
            m_Host.ShowConfirmBox(record.GetErrorMessage(), nullptr);
            TakePending(contentId);
            continue;
        }
        // Row 2: the catalogue is stale; the record is handled below as well.
        if (state < 0 && error == -26)
            m_Store->RefreshCRMStore();
        // Row 3.
        if (state >= 1) {
            Credit(record, json, state, RowEnd::Next);
            continue;
        }
        // Row 4.
        if (state == -1 && processed <= 1 && error == -19) {
            if (Credit(record, json, state, RowEnd::Stop) == RowEnd::Stop)
                return;
            continue;
        }
        // Row 5.
        if (state == -1 && payment < 0) {
            if (TakePending(contentId)) {
                HideWaitingIfShown(4);
                if (error == kNoConnectionError) {
                    ShowNoInternet();
                } else {
                    ShowFailureText(error);
                }
            }
            m_Host.RequestStoreRelogin();
            m_Store->CompleteTransaction(json);
            continue;
        }
        // Row 6.
        if (state == -1) {
            const bool pending = processed == 1 && error != -19 && TakePending(contentId);
            RetryOrReprocess(record, json, pending);
            continue;
        }
        if (failed) {
            // Row 7.
            if (error == -19) {
                if (Credit(record, json, state, RowEnd::Stop) == RowEnd::Stop)
                    return;
                continue;
            }
            // Row 8.
            if (payment == -3) {
                const iap::StoreItemCRM* item = record.GetItem();
                if (item == nullptr || item->GetBillingMethodCount() == 0) {
                    m_CreditedKind = 0;
                    m_Host.NotifyRevivePurchase("BuyRevive_Failed");
                }
                if (TakePending(contentId)) {
                    ShowFailureText(error);
                    HideWaitingIfShown(4);
                }
                m_Store->CompleteTransaction(json);
                continue;
            }
            // A paid record whose verification answer could not be read (a
            // 200 that is no JSON, or names no transaction) has no verdict of
            // the server yet: it is verified again, like one the server did
            // not answer, and never closed without its credit.
            if (error == kUnreadableAnswerError && payment >= 0) {
                const bool pending = processed == 1 && TakePending(contentId);
                RetryOrReprocess(record, json, pending);
                continue;
            }
            // Row 9.
            if (IsIn(error, {-66, -65, -33, -30, -21, -14, -10, -6, -4})) {
                const bool pending = processed == 1 && TakePending(contentId);
                RetryOrReprocess(record, json, pending);
                continue;
            }
            // Row 10.
            if (IsIn(error, {-39, -20, -16, -11, -7})) {
                if (processed == 1 && TakePending(contentId)) {
                    HideWaitingIfShown(4);
                    ShowMessage("UI_purchase_processed", false);
                }
                m_Store->ReprocessTransaction(json);
                continue;
            }
            // Row 11.
            if (error == -26) {
                StartStore(true);
                return;
            }
        }
        // Row 12.
        if (TakePending(contentId)) {
            HideWaitingIfShown(4);
            ShowFailureText(error);
        }
        m_Store->CompleteTransaction(json);
    }
}
