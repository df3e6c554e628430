/*
 * Moves transaction records between the observer and the store core as JSON text. A
 * get_transaction does all its work in its constructor, so it is finished before its first update;
 * a finish_transaction works in its first Update, reading the record back from its input. Both
 * leave their outcome in m_result and fill m_outputData only on success.
 */
#include "service/ios_billing/iap_ios_billing_request.h"

#include <cstdio>

#include "internal/Console.h"
#include "service/ios_billing/iap_ios_transaction_observer.h"
#include "utils/Utils.h"

namespace iap::ios_billing {

// One value for the process: a later payment or restore overwrites it, so a logged wait counts
// from the latest start.
int64_t s_transactionWaitStart = 0;

GetTransactionRequest::GetTransactionRequest(int32_t requestId, int32_t commandId,
                                             TransactionObserver* observer)
    : IOSBillingRequest(requestId, commandId) {
    // Before the first update there is no observer: failed rather than an
    // empty record reported as a transaction.
    if (observer == nullptr) {
        m_result = Result(-10006, "[get_transaction] No transaction observer available");
        return;
    }
    TransactionInfo record;
    const int32_t code = observer->popTransaction(&record);
    if (code == 0) {
        m_popTimeMs = GetTimeMs();
        // In milliseconds, a pop at 12500 after a start at 10000 gives 2.5 seconds.
        m_waitSeconds = static_cast<double>(static_cast<uint64_t>(m_popTimeMs) -
                                            static_cast<uint64_t>(s_transactionWaitStart)) /
                        1000.0;
        char seconds[64];
        snprintf(seconds, sizeof seconds, "%g", m_waitSeconds);
        Console::Log(kLevelInfo, kModeText, "IAP", __FILE__, __LINE__,
                     std::string("[IOS_Billing] Waiting time for getting a tansaction : ") + seconds +
                         " seconds");
        kqwebtools::JsonWriter writer;
        record.write(writer);
        m_outputData = writer.ToString();
        m_result = Result(0);
    } else {
        m_result = Result(code, "[get_transaction] Could not get transaction from queue");
    }
}

void FinishTransactionRequest::Update() {
    if (m_isDone)
        return;
    // Set before the work, so that failures end the request too and a further Update cannot
    // complete the transaction twice.
    m_isDone = true;
    if (m_transactionObserver == nullptr) {
        m_result = Result(-10006, "[finish_transaction] No transaction observer available");
        return;
    }
    TransactionInfo record;
    // Stays the result when the input is empty or not valid JSON.
    int32_t code = -100003;
    if (!m_inputData.empty()) {
        kqwebtools::JsonReader reader;
        reader.Parse(m_inputData);
        if (reader.IsValid())
            code = record.read(reader);
    }
    if (code != 0) {
        m_result = Result(code, "[finish_transaction] Could not get transaction info from data");
        Console::Log(kLevelMajor, kModeError, "IAP", __FILE__, __LINE__,
                     "[IOSBilling] [finish_transaction] Could not get transaction info from data");
        return;
    }
    code = m_transactionObserver->completeTransaction(&record);
    if (code == 0) {
        // The store gets back the very text it sent, not a record written anew.
        m_outputData.swap(m_inputData);
        m_result = Result(0);
    } else {
        m_result = Result(code, "[finish_transaction] Could not get transaction from queue");
    }
}

}  // namespace iap::ios_billing
