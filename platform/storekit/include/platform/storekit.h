// The App Store's payment queue, products, receipt refresh and the few
// Foundation facts the billing service reads, as our own stand-in. What the
// App Store answers comes from a script (the setting "storekit.script", a
// JSON file): products with their prices, each product's purchase outcome,
// the purchases a restore finds and its failure, promoted offers and the
// receipt refresh's outcome. Transactions not yet finished are kept in
// "<sandbox>/StoreKit/queue.json" (written whole and renamed before
// AddPayment returns, with the charges in the same write: one per payment,
// a deferred one's when it is approved; "charges.log" is their copy, a
// line each, rebuilt from the queue at each save and at the start) and
// delivered again to the next process's first observer, as a device keeps
// them. Callbacks never run inside a call of the queue: they go to the main
// run loop and arrive when the frame drains it (or, for threading tests,
// from a worker).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform::storekit {

// StoreKit's transaction states.
enum TransactionState : int32_t {
    kPurchasing = 0,
    kPurchased = 1,
    kFailed = 2,
    kRestored = 3,
    kDeferred = 4,
};

struct Error {
    int64_t code = 0;
    std::optional<std::string> localizedDescription;
};

struct Payment {
    std::optional<std::string> productIdentifier;
    int32_t quantity = 1;
};

struct Transaction {
    int32_t transactionState = kPurchasing;
    std::optional<std::string> transactionIdentifier;
    std::optional<Payment> payment;
    std::optional<std::string> transactionReceipt;  // bytes
    int64_t transactionDate = 0;                    // seconds since 1970, UTC
    std::optional<std::string> originalTransactionIdentifier;
    std::optional<Error> error;
};
// A reference on a transaction: the queue and its observers share it.
using TransactionRef = std::shared_ptr<const Transaction>;

struct Product {
    std::string productIdentifier;
    double price = 0;
    // ICU-style identifier ("en_US@currency=USD"); absent for a product
    // the App Store gives no locale.
    std::optional<std::string> priceLocale;
    std::optional<std::string> localizedTitle;
    std::optional<std::string> localizedDescription;
};
using ProductRef = std::shared_ptr<const Product>;

class PaymentTransactionObserver {
public:
    virtual ~PaymentTransactionObserver() = default;
    virtual void UpdatedTransactions(const std::vector<TransactionRef>& transactions) = 0;
    virtual void RemovedTransactions(const std::vector<TransactionRef>&) {}
    virtual void RestoreCompletedTransactionsFailed(const Error&) {}
    virtual void RestoreCompletedTransactionsFinished() {}
    // A payment the user started on the App Store's pages; false keeps the
    // queue from adding it.
    virtual bool ShouldAddStorePayment(const Payment&, const ProductRef&) { return true; }
};

class PaymentQueue {
public:
    static PaymentQueue& Default();

    // The first observer of the process also receives the transactions an
    // earlier process left unfinished, then the offers of the script's
    // "promoted" products not yet offered on this device (each once, as a
    // purchase started on the App Store's pages).
    void AddTransactionObserver(PaymentTransactionObserver* observer);
    void RemoveTransactionObserver(PaymentTransactionObserver* observer);
    // A payment of one unit of the product; its outcome arrives later.
    void AddPayment(const ProductRef& product);
    void FinishTransaction(const TransactionRef& transaction);
    void RestoreCompletedTransactions();

    // The App Store offers the script's promoted product (false when the
    // script has none of that id).
    bool OfferPromotedPayment(const std::string& productId);
    // Transactions not yet finished (those kept in "queue.json").
    std::vector<TransactionRef> PendingTransactions() const;
    // Count of FinishTransaction calls on one transaction id.
    int32_t FinishCount(const std::string& transactionId) const;

    // The queue's own state (defined beside it).
    struct State;

private:
    PaymentQueue() = default;
    State& state() const;
};

class ProductsRequestDelegate {
public:
    virtual ~ProductsRequestDelegate() = default;
    virtual void DidReceiveResponse(const std::vector<ProductRef>& products,
                                    const std::vector<std::string>& invalidIdentifiers) = 0;
    virtual void DidFail(const Error& error) = 0;
};

// Asks the App Store for products; calls its delegate once, later. A
// request cancelled with its delegate cleared calls nothing.
class ProductsRequest : public std::enable_shared_from_this<ProductsRequest> {
public:
    explicit ProductsRequest(std::vector<std::string> identifiers);
    void SetDelegate(ProductsRequestDelegate* delegate);
    void Start();
    void Cancel();

private:
    std::vector<std::string> m_identifiers;
    std::mutex m_lock;
    ProductsRequestDelegate* m_delegate = nullptr;
    bool m_cancelled = false;
};

class RequestDelegate {
public:
    virtual ~RequestDelegate() = default;
    virtual void RequestDidFinish() = 0;
    virtual void RequestDidFail(const Error& error) = 0;
};

// Refreshes the app receipt as the script says (writes it, deletes it or
// fails); calls its delegate once, later.
class ReceiptRefreshRequest : public std::enable_shared_from_this<ReceiptRefreshRequest> {
public:
    void SetDelegate(RequestDelegate* delegate);
    void Start();

private:
    std::mutex m_lock;
    RequestDelegate* m_delegate = nullptr;
};

// The app receipt's path (setting "storekit.receiptPath", default
// "<sandbox>/StoreKit/receipt"), whether it exists and its bytes.
std::string AppStoreReceiptPath();
bool AppStoreReceiptExists();
std::optional<std::string> ReadAppStoreReceipt();

// NSFoundationVersionNumber: a value whose whole part is at most 993 marks
// a system without an app receipt. The setting "storekit.foundationVersion"
// overrides the default.
double FoundationVersionNumber();

// What NSLocale answers for a locale identifier ("en_US@currency=USD"):
// its language, country and currency codes, empty when it has none.
struct LocaleParts {
    std::string languageCode;
    std::string countryCode;
    std::string currencyCode;
};
LocaleParts ReadLocale(const std::string& localeIdentifier);

// The system's currency formatting of a price for a locale (ICU's currency
// style): the text, and the currency code and symbol the formatter used.
// All three are empty when the locale cannot be formatted.
struct CurrencyText {
    std::string text;
    std::string currencyCode;
    std::string currencySymbol;
};
CurrencyText FormatCurrency(const std::string& localeIdentifier, double price);

// Where callbacks are delivered: the main run loop (as on the device) or a
// worker thread of the stand-in (threading tests).
enum class Delivery { kMainRunLoop, kWorker };
void SetDelivery(Delivery delivery);

// Forgets the loaded script and the in-memory queue (tests; the files stay
// unless `removeFiles`).
void ResetForTesting(bool removeFiles);

}  // namespace platform::storekit
