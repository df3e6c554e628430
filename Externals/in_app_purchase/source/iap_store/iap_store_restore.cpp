// Restoring purchases: the transaction way through the platform's queue and
// the poll, or the receipt way through the e-commerce server.
#include "iap_store/iap_store.h"

#include <cstdlib>

#include "OnlineLibsUtils/String/String.h"
#include "controller/iap_controller.h"
#include "internal/Console.h"
#include "kqwebtools/json.h"
#include "object/transaction/iap_transaction_info.h"
#include "platform/device.h"
#include "service/ios_billing/iap_ios_billing.h"

namespace iap {

namespace {

void LogRestore(int32_t line, const std::string& message) {
    Console::Log(kLevelMajor, kModeError, "IAP", __FILE__, line, message);
}

// The text the billing layer hands over when the platform has no receipt
// even after refreshing it; never a receipt to send.
constexpr const char* kRestoreReceiptMissing = "app receipt missing";
constexpr int32_t kReceiptMissingCode = -11012;

}  // namespace

int32_t Store::RestorePurchases() {
    if (!m_isInitialized || m_controller == nullptr) {
        LogRestore(__LINE__,
                   "[Store Refresh] The store must be initialized before restoring transactions.");
        return kStoreNotInitialized;
    }
    if (m_refreshCommandId != 0)
        return kStoreBusy;
    // "7.1.2" reads as 7.1: the number ends at the second point.
    const double version = std::strtod(platform::Device::SystemVersion().c_str(), nullptr);
    if (m_cbRestoreFailed != nullptr && version >= 7.0) {
        // A receipt request that cannot even start is a failed restore: the
        // game hears of it instead of waiting for a receipt that never comes.
        const int32_t code = GetAppReceipt(this, &Store::OnAppReceipt, true);
        if (code != 0)
            m_cbRestoreFailed(code);
        return code;
    }
    const int32_t code = StartRule("restore_purchase", std::string(), m_restoreCommandId,
                                   &Store::OnRestorePurchaseResult);
    if (code == 0) {
        ++m_pendingRestoreCount;
        m_transactionPollTimer = 1000;
    }
    return code;
}

void Store::OnRestorePurchaseResult(Store* store, const CommandResultEvent* event) {
    (void)event;
    store->m_restoreCommandId = 0;
}

void Store::OnAppReceipt(Store* store, const std::string& receipt) {
    if (store == nullptr)
        return;
    if (receipt == kRestoreReceiptMissing) {
        if (store->m_cbRestoreFailed != nullptr)
            store->m_cbRestoreFailed(kReceiptMissingCode);
        return;
    }
    store->StartRule("restore_transactions", receipt, store->m_restoreCommandId,
                     &Store::ProcessRestoreTransactionsResponse);
}

void Store::ProcessRestoreTransactionsResponse(Store* store, const CommandResultEvent* event) {
    store->m_restoreCommandId = 0;
    if (event == nullptr || event->m_data.empty())
        return;
    kqwebtools::JsonReader reader;
    int32_t status = reader.Parse(event->m_data);
    if (status != 0) {
        LogRestore(__LINE__, "[ios7 Restore] parse failed");
        if (store->m_cbRestoreFailed != nullptr) {
            kqwebtools::JsonReader result(event->m_result);
            int32_t code = 0;
            if (result["iap_error"].ReadInt(code) == 0)
                status = code;
            store->m_cbRestoreFailed(status);
        } else {
            LogRestore(__LINE__,
                       OnlineLibsUtils::Format("[ios7 Restore] callback is NULL: {}", status));
        }
        return;
    }
    const Json::Value& value = reader.GetValue();
    if (value.isNull() || value.isArray()) {
        for (uint32_t i = 0; i < reader.size(); ++i) {
            // A transaction is an object; anything else would be queued as
            // a record of defaults that names no purchase.
            PendingTransactionInfo record;
            if (!reader.GetValue()[i].isObject() || record.read(reader[i]) != 0)
                continue;
            store->m_transactions.push_back(record.ToJson());
        }
        return;
    }
    if (store->m_cbRestoreFailed == nullptr)
        return;
    int32_t code = 0;
    if (const int32_t read = reader >> kqwebtools::JsonReader::ByName<int32_t>{"code", code};
        read == 0) {
        LogRestore(__LINE__,
                   OnlineLibsUtils::Format("[ios7 Restore] failed with ecomm_error: {}", code));
        store->m_cbRestoreFailed(code);
    } else {
        LogRestore(__LINE__, "[ios7 Restore] ecomm_error field missing");
        store->m_cbRestoreFailed(read);
    }
}

}  // namespace iap
