#include "service/ios_billing/iap_ios_billing_requests.h"

#include <string>

#include "service/ios_billing/iap_ios_transaction_observer.h"
#include "utils/Utils.h"

namespace iap::ios_billing {

void RestorePurchaseRequest::Update() {
    if (m_state == 0) {
        if (m_transactionObserver != nullptr && m_transactionObserver->isInitialized()) {
            const int32_t code = m_transactionObserver->restoreTransactions();
            // Set even when the restore does not start, as the wait is
            // measured from the player's request.
            s_transactionWaitStart = GetTimeMs();
            if (code == 0) {
                m_state = 1;
            } else {
                m_state = -1;
                m_result = Result(code);
            }
        } else {
            m_state = -1;
            m_result = Result(-10006, "[restore_purchase] No transaction observer available");
        }
        return;
    }
    if (m_state != 1)
        return;
    const int32_t restoreState = m_transactionObserver->getRestoreState();
    if (restoreState == 3) {
        m_state = 2;
        m_result = Result(0);
    } else if (restoreState == 2) {
        int32_t code = 0;
        std::string text;
        m_transactionObserver->getRestoreErrorCode(&code, &text);
        m_result = Result(-10000, "[restore_purchase] " + text);
        m_state = -1;
    }
}

void NotAvailableRequest::Update() {
    if (m_state != 0)
        return;
    m_result = Result(-10000, std::string("[") + m_name + "] not available");
    m_state = 1;
}

}  // namespace iap::ios_billing
