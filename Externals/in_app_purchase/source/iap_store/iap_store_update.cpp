// The store's frame step, the transaction poll and the queue of finished
// transactions.
#include "iap_store/iap_store.h"

#include "OnlineLibsUtils/String/String.h"
#include "controller/iap_controller.h"
#include "iap_store/iap_store_inbox.h"
#include "internal/Console.h"
#include "kqwebtools/json.h"
#include "object/transaction/iap_transaction_info.h"
#include "utils/Utils.h"

namespace iap {

namespace {

// Both intervals are in milliseconds, the unit of Update's elapsedMs: 30 s between polls at rest,
// 1 s while a buy or restore is pending.
constexpr int32_t kPollInterval = 30000;
constexpr int32_t kPendingPollInterval = 1000;

// A text that does not parse whole is no transaction, even when the parser
// kept the part before the fault.
bool ReadTransaction(const char* text, PendingTransactionInfo& record) {
    kqwebtools::JsonReader reader;
    if (reader.Parse(text) != 0 || !reader.IsValid())
        return false;
    return record.read(reader) == 0;
}

}  // namespace

// Runs the inbox, the controller, the poll timer and then the finished commands, in that order.
// Command results reach their handlers from the loop at the end, so a handler runs on the thread
// that calls Update.
void Store::Update(int32_t elapsedMs) {
    if (!m_isInitialized || m_controller == nullptr)
        return;
    DrainInbox();
    m_controller->Update();
    // A non-zero id means a poll is still out, and the timer stands still until
    // OnTransactionsResult sets the id back to 0. The test is strictly below zero: from 1000 with
    // 16 ms frames, 62 frames leave 8 and the 63rd gives -8 and starts the poll.
    if (m_transactionPollCommandId == 0) {
        m_transactionPollTimer -= elapsedMs;
        if (m_transactionPollTimer < 0) {
            StartRule("get_transaction", std::string(), m_transactionPollCommandId,
                      &Store::OnTransactionsResult);
            m_transactionPollTimer = m_pendingBuyCount > 0 || m_pendingRestoreCount > 0
                                         ? kPendingPollInterval
                                         : kPollInterval;
        }
    }
    EventPtr event;
    // m_controller is read again on each pass because a callback receives the store itself and may
    // change it.
    while (m_controller != nullptr && m_controller->HasEvents()) {
        if (m_controller->PopEvent(event) != 0)
            continue;
        const auto* result = event.As<CommandResultEvent>();
        if (result == nullptr)
            continue;
        const auto commandId = static_cast<uint32_t>(result->m_commandId);
        auto found = m_commandCallbacks.find(commandId);
        if (found == m_commandCallbacks.end())
            continue;
        // Copied out before the call, as the handler may change the map and leave `found`
        // unusable.
        const CommandCallback callback = found->second;
        callback(this, result);
        // The handler may have registered follow-ups; only this entry goes.
        m_commandCallbacks.erase(commandId);
    }
}

// Serves both the get_transaction poll and reprocess_transaction, so a reprocessed transaction
// joins the same queue.
void Store::OnTransactionsResult(Store* store, const CommandResultEvent* event) {
    store->m_transactionPollCommandId = 0;
    // An answer without data leaves the pending counts alone, so the short interval stays in force
    // while a buy or restore is waited for.
    if (event == nullptr || event->m_data.empty())
        return;
    store->CheckMarker(kCrashAfterValidationName);
    if (store->m_pendingBuyCount > 0)
        --store->m_pendingBuyCount;
    if (store->m_pendingRestoreCount > 0)
        --store->m_pendingRestoreCount;
    PendingTransactionInfo record;
    if (!ReadTransaction(event->m_data.c_str(), record))
        return;
    // The record's own JSON is queued, not the received text, so that the entry carries the
    // timestamp.
    record.SetTimestampNow();
    store->m_transactions.push_back(record.ToJson());
}

// Hands out the oldest entry first; on an empty queue `out` is left untouched.
int32_t Store::PopTransaction(std::string& out) {
    if (m_transactions.empty())
        return kErrorWrongState;
    out = std::move(m_transactions.front());
    m_transactions.pop_front();
    return 0;
}

int32_t Store::PushTransaction(const std::string& json) {
    return PushTransaction(json.c_str());
}

// Parsing is just a check here: the caller's text is queued as it came, with no new timestamp.
int32_t Store::PushTransaction(const char* json) {
    if (json == nullptr)
        return kErrorInvalidArgument;
    PendingTransactionInfo record;
    if (!ReadTransaction(json, record))
        return kqwebtools::kResultWrongState;
    m_transactions.emplace_back(json);
    return 0;
}

// The returned code tells how the start went; the rule's own outcome arrives later in
// OnCompleteTransactionResult.
int32_t Store::CompleteTransaction(const std::string& json) {
    if (!m_isInitialized || m_controller == nullptr)
        return kStoreNotInitialized;
    CheckMarker(kCrashBeforeFinishName);
    uint32_t commandId = 0;
    return StartRule("complete_transaction", json, commandId, &Store::OnCompleteTransactionResult);
}

void Store::OnCompleteTransactionResult(Store* store, const CommandResultEvent* event) {
    // The close with the e-commerce server and the App Store's finish both
    // ran: the line says how the rule ended.
    Console::Log(
        kLevelInfo, kModeText, "IAP", __FILE__, __LINE__,
        OnlineLibsUtils::Format("[Store Complete] end_transaction and finish_transaction ran: {}",
                                event != nullptr ? event->m_result : std::string("no result")));
    store->CheckMarker(kCrashAfterEndName);
}

int32_t Store::ReprocessTransaction(const std::string& json) {
    if (!m_isInitialized || m_controller == nullptr)
        return kStoreNotInitialized;
    uint32_t commandId = 0;
    return StartRule("reprocess_transaction", json, commandId, &Store::OnTransactionsResult);
}

}  // namespace iap
