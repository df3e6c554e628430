#include "service/ios_billing/iap_ios_transaction_observer.h"

#include <cmath>

#include "internal/Console.h"
#include "kqwebtools/codec.h"

namespace iap::ios_billing {

namespace {

using platform::storekit::PaymentQueue;
using platform::storekit::ProductRef;
using platform::storekit::TransactionRef;

void ObserverLog(int32_t level, int32_t mode, int32_t line, const std::string& text) {
    Console::Log(level, mode, "IAP", __FILE__, line, text);
}

std::mutex gSavedProductsLock;
std::vector<ProductRef>& SavedProducts() {
    static std::vector<ProductRef>* products = new std::vector<ProductRef>();
    return *products;
}

// Texts compare up to their first zero byte.
std::string UpToZero(const std::string& text) {
    const size_t zero = text.find('\0');
    return zero == std::string::npos ? text : text.substr(0, zero);
}

bool IsLegacySystem() {
    return std::floor(platform::storekit::FoundationVersionNumber()) <= 993.0;
}

}  // namespace

TransactionObserver::TransactionObserver() = default;

TransactionObserver::~TransactionObserver() {
    if (m_isInitialized.load())
        PaymentQueue::Default().RemoveTransactionObserver(this);
    m_sktransactions.reset();
    m_transactionInfos.reset();
    m_isInitialized.store(false);
    m_mutex.reset();
}

TransactionObserver* TransactionObserver::init() {
    m_isInitialized.store(false);
    m_mutex = std::make_unique<std::mutex>();
    m_sktransactions = std::make_unique<std::vector<TransactionRef>>();
    m_transactionInfos = std::make_unique<std::deque<TransactionInfo>>();
    if (m_mutex && m_sktransactions && m_transactionInfos) {
        m_restoreState.store(0);
        m_restoreErrorString.clear();
        m_isInitialized.store(true);
        PaymentQueue::Default().AddTransactionObserver(this);
    }
    return this;
}

void TransactionObserver::Finish(const TransactionRef& transaction) {
    PaymentQueue::Default().FinishTransaction(transaction);
}

bool TransactionObserver::Build(const TransactionRef& transaction, TransactionInfo& record) {
    const platform::storekit::Transaction& t = *transaction;
    const int32_t state = t.transactionState;
    record.m_billingName = "ios";
    record.m_billingType = "ios";
    if (!t.payment->productIdentifier) {
        Finish(transaction);
        return false;
    }
    record.m_itemId = *t.payment->productIdentifier;
    record.m_quantity = t.payment->quantity;
    switch (state) {
    case platform::storekit::kPurchased: record.m_paymentState = 1; break;
    case platform::storekit::kFailed: record.m_paymentState = -3; break;
    case platform::storekit::kRestored: record.m_paymentState = 2; break;
    case platform::storekit::kDeferred:
        record.m_paymentState = -5;
        record.m_error = -300;
        Finish(transaction);
        break;
    default: record.m_paymentState = state; break;
    }
    record.m_transactionState = -1;
    if (state == platform::storekit::kFailed) {
        record.m_error = t.error ? static_cast<int32_t>(t.error->code) : 0;
        if (t.error && t.error->localizedDescription)
            record.m_errorString = *t.error->localizedDescription;
        record.m_transactionState = -3;
    } else {
        if (state != platform::storekit::kDeferred)
            record.m_error = 0;
        if (t.transactionReceipt)
            kqwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(t.transactionReceipt->data()),
                                     t.transactionReceipt->size(), record.m_transactionReceipt, 0);
        if (IsLegacySystem()) {
            record.m_isIOS6 = true;
        } else {
            record.m_isIOS6 = false;
            const std::optional<std::string> receipt =
                platform::storekit::AppStoreReceiptExists() ? platform::storekit::ReadAppStoreReceipt()
                                                            : std::nullopt;
            if (receipt) {
                std::string base64;
                if (kqwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(receipt->data()),
                                             receipt->size(), base64, 0))
                    record.m_appReceipt = kqwebtools::UrlEncode(base64);
            } else {
                ObserverLog(kLevelInfo, kModeText, __LINE__, "[ios_billing] missing app receipt");
                // Left unfinished on the queue: the next start delivers it
                // again, once a receipt exists.
                if (state != platform::storekit::kDeferred)
                    return false;
            }
        }
        record.m_transactionDate = FormatTransactionDate(t.transactionDate);
    }
    if (!t.transactionIdentifier) {
        // A deferred one was finished above already.
        if (state != platform::storekit::kDeferred)
            Finish(transaction);
        return false;
    }
    record.m_transactionIdentifier = *t.transactionIdentifier;
    if (t.originalTransactionIdentifier)
        record.m_originalTransactionIdentifier = *t.originalTransactionIdentifier;
    ObserverLog(kLevelInfo, kModeText, __LINE__,
                "[ios_billing] Got a transaction confirmation [" + record.m_transactionIdentifier +
                    "] for : " + record.m_itemId);
    return true;
}

void TransactionObserver::UpdatedTransactions(const std::vector<TransactionRef>& transactions) {
    if (!m_mutex)
        return;
    std::lock_guard<std::mutex> lock(*m_mutex);
    for (const TransactionRef& transaction : transactions) {
        if (!transaction)
            continue;
        const int32_t state = transaction->transactionState;
        if (state < platform::storekit::kPurchased || state > platform::storekit::kDeferred)
            continue;
        if ((state == platform::storekit::kPurchased || state == platform::storekit::kRestored) &&
            !transaction->transactionIdentifier) {
            ObserverLog(kLevelMajor, kModeError, __LINE__,
                        "[ios_billing] SKPaymentTransaction : missing Transaction Identifier");
            Finish(transaction);
            continue;
        }
        if (!transaction->payment) {
            ObserverLog(kLevelMajor, kModeError, __LINE__,
                        "[ios_billing] SKPaymentTransaction : " +
                            transaction->transactionIdentifier.value_or("") +
                            " with no valid payment info");
            Finish(transaction);
            continue;
        }
        TransactionInfo record;
        if (!Build(transaction, record)) {
            // Kept listed only while it waits on the queue unfinished (no
            // app receipt yet): one the observer finished itself is gone.
            const bool finished = !transaction->payment->productIdentifier ||
                                  !transaction->transactionIdentifier ||
                                  state == platform::storekit::kDeferred;
            if (!finished)
                m_sktransactions->push_back(transaction);
            continue;
        }
        // A deferred transaction is finished already: its record goes on,
        // the transaction is not kept for a second finish.
        if (state != platform::storekit::kDeferred)
            m_sktransactions->push_back(transaction);
        m_transactionInfos->push_back(record);
    }
}

void TransactionObserver::RemovedTransactions(const std::vector<TransactionRef>& transactions) {
    for (const TransactionRef& t : transactions) {
        if (!t)
            continue;
        const std::string quantity = t->payment ? std::to_string(t->payment->quantity) : "";
        const std::string product =
            t->payment && t->payment->productIdentifier ? *t->payment->productIdentifier : "";
        Console::LogDump(kLevelVerbose, __FILE__, __LINE__,
                         "[ios_billing] removed transaction " + quantity + " x " + product + "  " +
                             t->transactionIdentifier.value_or(""));
    }
}

int32_t TransactionObserver::restoreTransactions() {
    if (!m_mutex)
        return -10006;
    std::lock_guard<std::mutex> lock(*m_mutex);
    if (m_restoreState.load() == 1)
        return -10004;
    m_restoreState.store(1);
    m_restoreErrorString.clear();
    m_restoreErrorCode = 0;
    PaymentQueue::Default().RestoreCompletedTransactions();
    return 0;
}

void TransactionObserver::RestoreCompletedTransactionsFailed(const platform::storekit::Error& error) {
    if (!m_mutex)
        return;
    std::lock_guard<std::mutex> lock(*m_mutex);
    m_restoreState.store(2);
    m_restoreErrorCode = static_cast<int32_t>(error.code);
    if (error.localizedDescription)
        m_restoreErrorString = *error.localizedDescription;
    ObserverLog(kLevelMajor, kModeError, __LINE__,
                "[ios_billing] [restore_transaction] Failed with code " +
                    std::to_string(m_restoreErrorCode) + " : " + m_restoreErrorString);
}

void TransactionObserver::RestoreCompletedTransactionsFinished() {
    if (!m_mutex)
        return;
    std::lock_guard<std::mutex> lock(*m_mutex);
    m_restoreState.store(3);
    ObserverLog(kLevelInfo, kModeText, __LINE__, "[ios_billing] Restored Transaction");
}

int32_t TransactionObserver::getRestoreErrorCode(int32_t* code, std::string* text) {
    if (!m_mutex)
        return 0;
    std::lock_guard<std::mutex> lock(*m_mutex);
    if (code != nullptr)
        *code = m_restoreErrorCode;
    if (text != nullptr)
        *text = m_restoreErrorString;
    return 0;
}

bool TransactionObserver::hasNewTransation() {
    if (!m_mutex)
        return false;
    std::lock_guard<std::mutex> lock(*m_mutex);
    return m_transactionInfos && !m_transactionInfos->empty();
}

int32_t TransactionObserver::popTransaction(TransactionInfo* record) {
    if (!m_mutex || record == nullptr)
        return -10003;
    std::lock_guard<std::mutex> lock(*m_mutex);
    if (!m_transactionInfos || m_transactionInfos->empty())
        return -10003;
    *record = m_transactionInfos->front();
    m_transactionInfos->pop_front();
    return 0;
}

int32_t TransactionObserver::completeTransaction(const TransactionInfo* record) {
    if (!m_mutex || record == nullptr)
        return -10002;
    std::lock_guard<std::mutex> lock(*m_mutex);
    for (auto it = m_sktransactions->begin(); it != m_sktransactions->end(); ++it) {
        if (!(*it)->transactionIdentifier ||
            *(*it)->transactionIdentifier != record->m_transactionIdentifier)
            continue;
        const TransactionRef transaction = *it;
        m_sktransactions->erase(it);
        Finish(transaction);
        std::lock_guard<std::mutex> saved(m_savedLock);
        RemoveSavedLocked(record->m_contentId.Get());
        return 0;
    }
    return -10002;
}

bool TransactionObserver::RemoveSavedLocked(const std::string& contentId) {
    const std::string key = UpToZero(contentId);
    for (auto it = m_savedContentIds.begin(); it != m_savedContentIds.end(); ++it)
        if (UpToZero(*it) == key) {
            m_savedContentIds.erase(it);
            return true;
        }
    return false;
}

bool TransactionObserver::hasSavedPayments() {
    std::lock_guard<std::mutex> saved(m_savedLock);
    return !m_savedContentIds.empty();
}

bool TransactionObserver::hasSavedPaymentWithContentId(std::string contentId) {
    std::lock_guard<std::mutex> saved(m_savedLock);
    const std::string key = UpToZero(contentId);
    for (const std::string& id : m_savedContentIds)
        if (UpToZero(id) == key)
            return true;
    return false;
}

std::string TransactionObserver::savedPaymentsFront() {
    std::lock_guard<std::mutex> saved(m_savedLock);
    return m_savedContentIds.empty() ? std::string() : m_savedContentIds.front();
}

std::string TransactionObserver::popSavedPaymentContentId() {
    std::lock_guard<std::mutex> saved(m_savedLock);
    if (m_savedContentIds.empty())
        return std::string();
    const std::string front = m_savedContentIds.front();
    RemoveSavedLocked(front);
    return front;
}

int32_t TransactionObserver::removeSavedPaymentWithContentId(std::string contentId) {
    std::lock_guard<std::mutex> saved(m_savedLock);
    return RemoveSavedLocked(contentId) ? 0 : -10003;
}

ProductRef TransactionObserver::GetProductWithProductId(const std::string* productId) {
    if (productId == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(gSavedProductsLock);
    for (const ProductRef& product : SavedProducts())
        if (product && product->productIdentifier == *productId)
            return product;
    return nullptr;
}

bool TransactionObserver::ShouldAddStorePayment(const platform::storekit::Payment&,
                                                const ProductRef& product) {
    if (!product)
        return false;
    ObserverLog(kLevelDebug, kModeText, __LINE__,
                "shouldAddStorePayment called with content_id = " + product->productIdentifier);
    {
        std::lock_guard<std::mutex> saved(m_savedLock);
        m_savedContentIds.push_back(product->productIdentifier);
    }
    std::lock_guard<std::mutex> lock(gSavedProductsLock);
    SavedProducts().push_back(product);
    return false;
}

size_t TransactionObserver::ListedCount() {
    if (!m_mutex)
        return 0;
    std::lock_guard<std::mutex> lock(*m_mutex);
    return m_sktransactions ? m_sktransactions->size() : 0;
}

size_t TransactionObserver::QueuedCount() {
    if (!m_mutex)
        return 0;
    std::lock_guard<std::mutex> lock(*m_mutex);
    return m_transactionInfos ? m_transactionInfos->size() : 0;
}

}  // namespace iap::ios_billing
