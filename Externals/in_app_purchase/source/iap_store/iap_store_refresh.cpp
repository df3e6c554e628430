// The catalogue: its refresh from the services, the confirmation of the
// products the configuration names, and the getters of what they left.
#include "iap_store/iap_store.h"

#include "OnlineLibsUtils/String/String.h"
#include "controller/iap_controller.h"
#include "internal/Console.h"
#include "kqwebtools/json.h"
#include "object/crm/iap_promotion_crm.h"
#include "object/crm/iap_storeitem_crm_array.h"
#include "service/common/iap_request.h"

namespace iap {

namespace {

// Level and mode are parameters because the federation message is plain information while the
// others are errors.
void LogRefresh(int32_t level, int32_t mode, int32_t line, const std::string& message) {
    Console::Log(level, mode, "IAP", __FILE__, line, message);
}

}  // namespace

// Only starts the refresh; the catalogue changes in OnProductListResult. ConfirmProducts uses the
// same m_refreshCommandId, so while either is running both return kStoreBusy.
int32_t Store::RefreshCRMStore() {
    if (!m_isInitialized || m_controller == nullptr) {
        LogRefresh(kLevelMajor, kModeError, __LINE__,
                   "[Store Refresh] The store must be initialized before refreshing.");
        return kStoreNotInitialized;
    }
    if (m_refreshCommandId != 0)
        return kStoreBusy;
    SetFederationMode(true);
    int32_t result = StartRule("get_product_list", std::string(), m_refreshCommandId,
                               &Store::OnProductListResult);
    EnsureEcommApiRoot(result);
    return result;
}

// The setting is the negative of the argument: on writes "0" to "no_fed", off writes "1".
void Store::SetFederationMode(bool on) {
    LogRefresh(kLevelInfo, kModeText, __LINE__,
               OnlineLibsUtils::Format("Federation mode is {}", on ? "ON" : "OFF"));
    UpdateSettings("no_fed", on ? "0" : "1");
}

// The command id is cleared before anything else, so that even a null event frees the store for
// the next refresh. An answer without data still replaces the stored result and data, but the
// catalogue and promotion keep their earlier content.
void Store::OnProductListResult(Store* store, const CommandResultEvent* event) {
    store->m_refreshCommandId = 0;
    if (event == nullptr)
        return;
    store->m_refreshResult = event->m_result;
    store->m_storeData = event->m_data;
    if (event->m_data.empty())
        return;
    store->m_catalogue->ReadGameObject(event->m_data);
    store->m_promotion->FromJson(event->m_data);
    store->m_catalogueReady = true;
    // The catalogue is already marked ready and does not wait for this check; its return code is
    // not used.
    store->StartRule("check_limitations", event->m_data, store->m_limitationsCommandId,
                     &Store::OnLimitationsResult);
}

// A code returned from here is not passed to the completion by this method; the completion belongs
// to ProcessConfirmProducts, which calls it with the outcome.
int32_t Store::ConfirmProducts(const std::string& configuration,
                               std::function<void(bool)> completion) {
    if (!m_isInitialized || m_controller == nullptr) {
        LogRefresh(kLevelMajor, kModeError, __LINE__,
                   "[Store Refresh] The store must be initialized before refreshing.");
        return kStoreNotInitialized;
    }
    // The promotion comes from the configuration here, not from the answer as in
    // OnProductListResult, and it is read even when the call is then refused as busy.
    m_promotion->read(kqwebtools::JsonReader(configuration));
    // Stored before the busy test: a refused call still chooses the
    // completion that the running confirmation calls.
    m_cbProductsConfirmed = std::move(completion);
    if (m_refreshCommandId != 0)
        return kStoreBusy;
    int32_t result = StartRule("confirm_products", configuration, m_refreshCommandId,
                               &Store::ProcessConfirmProducts);
    EnsureEcommApiRoot(result);
    return result;
}

// Result and data are stored before parsing, so GetRefreshResult and GetStoreData reflect this
// answer even when it proves unreadable. The completion is kept after the call, not cleared.
void Store::ProcessConfirmProducts(Store* store, const CommandResultEvent* event) {
    store->m_refreshCommandId = 0;
    if (event == nullptr)
        return;
    store->m_refreshResult = event->m_result;
    store->m_storeData = event->m_data;
    // A completion is never null when called: a caller may leave it empty.
    auto complete = [store](bool outcome) {
        if (store->m_cbProductsConfirmed)
            store->m_cbProductsConfirmed(outcome);
    };
    kqwebtools::JsonReader reader;
    if (reader.Parse(event->m_data) != 0 || !reader.GetValue().isObject()) {
        LogRefresh(kLevelMajor, kModeError, __LINE__,
                   "[ProcessConfirmProducts] response data failed to parse");
        complete(false);
        return;
    }
    // The object test above makes this lookup valid; a missing key yields null, which fails the
    // array test.
    const Json::Value& items = reader.GetValue()["items"];
    if (!items.isArray()) {
        LogRefresh(kLevelMajor, kModeError, __LINE__,
                   "[ProcessConfirmProducts] \"items\" missing from json");
        complete(false);
        return;
    }
    // {"items":[]} is well formed, so nothing is logged, but the old catalogue stays and the
    // outcome is false. One entry is enough for true.
    bool outcome = false;
    if (!store->m_storeData.empty() && items.size() > 0) {
        store->m_catalogue->ReadGameObject(store->m_storeData);
        store->StartRule("check_limitations", event->m_data, store->m_limitationsCommandId,
                         &Store::OnLimitationsResult);
        store->m_catalogueReady = true;
        outcome = true;
    }
    // Called last, so a completion that reads the store finds the new catalogue and the ready flag
    // already in place.
    complete(outcome);
}

// Only the command id is released; the answer's content is not used.
void Store::OnLimitationsResult(Store* store, const CommandResultEvent* event) {
    (void)event;
    store->m_limitationsCommandId = 0;
}

// The return value has two sources: the parser's code when the stored result is unreadable, with
// out untouched, or else the error code inside the result. A nonzero return can therefore come
// with out filled.
int32_t Store::GetRefreshResult(std::string& out) {
    Result result;
    if (const int32_t code = result.FromJson(m_refreshResult); code != 0) {
        LogRefresh(kLevelMajor, kModeError, __LINE__,
                   OnlineLibsUtils::Format("[Store Refresh] Cannot parse the refresh result : {}",
                                           m_refreshResult));
        return code;
    }
    out = m_refreshResult;
    return result.m_errorCode;
}

// Validity is judged by m_refreshResult, not by the data: m_storeData is handed out unparsed, as
// the last refresh or confirmation left it.
int32_t Store::GetStoreData(std::string& out) {
    Result result;
    if (const int32_t code = result.FromJson(m_refreshResult); code != 0) {
        LogRefresh(
            kLevelMajor, kModeError, __LINE__,
            OnlineLibsUtils::Format("[Store Get Data] Cannot parse json : {}", m_refreshResult));
        return code;
    }
    out = m_storeData;
    return result.m_errorCode;
}

}  // namespace iap
