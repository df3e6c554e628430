// The App Store billing service's link to the payment queue: it turns each
// purchased, restored, failed or deferred transaction into a record for
// the get_transaction request, keeps the transactions until
// finish_transaction completes them, runs restores and keeps the payments
// the App Store offers on its own. Queue callbacks may arrive on another
// thread than the store's update: one non-recursive lock guards the lists
// and the restore fields (held for a whole batch), a second one the saved
// payments and products.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "object/ios/iap_transaction_info_ios.h"
#include "platform/storekit.h"

namespace iap::ios_billing {

class TransactionObserver : public platform::storekit::PaymentTransactionObserver {
public:
    TransactionObserver();
    ~TransactionObserver() override;
    TransactionObserver(const TransactionObserver&) = delete;
    TransactionObserver& operator=(const TransactionObserver&) = delete;

    // Creates the lists and registers with the payment queue.
    TransactionObserver* init();
    bool isInitialized() const { return m_isInitialized.load(); }

    int32_t restoreTransactions();
    int32_t getRestoreState() const { return m_restoreState.load(); }
    int32_t getRestoreErrorCode(int32_t* code, std::string* text);
    bool hasNewTransation();
    int32_t popTransaction(TransactionInfo* record);
    int32_t completeTransaction(const TransactionInfo* record);

    bool hasSavedPayments();
    bool hasSavedPaymentWithContentId(std::string contentId);
    std::string savedPaymentsFront();
    std::string popSavedPaymentContentId();
    int32_t removeSavedPaymentWithContentId(std::string contentId);
    static platform::storekit::ProductRef GetProductWithProductId(const std::string* productId);

    // The payment queue's callbacks.
    void UpdatedTransactions(const std::vector<platform::storekit::TransactionRef>& transactions) override;
    void RemovedTransactions(const std::vector<platform::storekit::TransactionRef>& transactions) override;
    void RestoreCompletedTransactionsFailed(const platform::storekit::Error& error) override;
    void RestoreCompletedTransactionsFinished() override;
    bool ShouldAddStorePayment(const platform::storekit::Payment& payment,
                               const platform::storekit::ProductRef& product) override;

    // Counts for tests: transactions listed, records queued.
    size_t ListedCount();
    size_t QueuedCount();

private:
    void Finish(const platform::storekit::TransactionRef& transaction);
    // The record of one transaction, or false when it is not queued.
    bool Build(const platform::storekit::TransactionRef& transaction, TransactionInfo& record);
    bool RemoveSavedLocked(const std::string& contentId);

    std::unique_ptr<std::vector<platform::storekit::TransactionRef>> m_sktransactions;
    std::unique_ptr<std::deque<TransactionInfo>> m_transactionInfos;
    std::vector<std::string> m_savedContentIds;
    std::atomic<int32_t> m_restoreState{0};
    int32_t m_restoreErrorCode = 0;
    std::string m_restoreErrorString;
    std::atomic<bool> m_isInitialized{false};
    std::unique_ptr<std::mutex> m_mutex;
    // Guards the saved content ids and the saved products; never taken
    // with m_mutex released inside it, only inside m_mutex.
    std::mutex m_savedLock;
};

}  // namespace iap::ios_billing
