// The App Store billing service's product catalogue: it asks StoreKit for
// the products of a list of identifiers, keeps what StoreKit answered (one
// AppleItemInfo and one product per identifier) and starts payments for
// them. Product answers may arrive from StoreKit's worker while the store
// reads the tables, so the state and the tables sit behind a lock of their
// own, never taken while StoreKit is called.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/Alloc.h"
#include "object/ios/iap_store_item_ios.h"
#include "platform/storekit.h"

namespace iap::ios_billing {

using ItemInfoTable = std::map<std::string, AppleItemInfo, std::less<>,
                               Allocator<std::pair<const std::string, AppleItemInfo>>>;
using ProductTable =
    std::map<std::string, platform::storekit::ProductRef, std::less<>,
             Allocator<std::pair<const std::string, platform::storekit::ProductRef>>>;

class StoreDelegate : public platform::storekit::ProductsRequestDelegate {
public:
    StoreDelegate* init();
    ~StoreDelegate() override;

    // One query at a time: a list that comes while one runs is dropped.
    void requestProductData(const std::vector<std::string>& productIds);
    void cancelProductsRequest();
    // 0 idle, 1 query running, 2 answer received, -1 query failed.
    int32_t getState() const;
    // A copy of the items of the last answer that held products.
    ItemInfoTable getMerchantItemInfo() const;
    // 0 when a payment of one unit was added to the queue; -10002 for a
    // null identifier, -12001 for a product StoreKit never gave us.
    int32_t buyProduct(const char* productId);
    // The latest answer's product of that identifier, else the offered one.
    platform::storekit::ProductRef getProduct(const char* productId) const;
    // Keeps a product the App Store offered on its own pages for the
    // delegate's life: a later answer replaces the answered products, not
    // this one, since its purchase may be on its way to the payment queue
    // (registered with the e-commerce server first) while a catalogue
    // confirmation lands. An answered product of the same identifier is
    // still the one looked up.
    void addProduct(const platform::storekit::ProductRef& product);

    // The price locale of the first valid product of the latest answer that
    // held products; nothing when it had none.
    static void setStoreLocaleFromProduct(const platform::storekit::Product& product);
    static std::optional<std::string> storeLocale();
    static void resetStoreLocaleForTesting();
    static int32_t localizePrice(double price, std::string& priceText, std::string& currencyCode,
                                 std::string& currencySymbol);

    void DidReceiveResponse(const std::vector<platform::storekit::ProductRef>& products,
                            const std::vector<std::string>& invalidIdentifiers) override;
    void DidFail(const platform::storekit::Error& error) override;

private:
    mutable std::mutex m_lock;
    std::shared_ptr<platform::storekit::ProductsRequest> m_request;
    int32_t m_state = 0;
    ItemInfoTable m_itemInfo;
    ProductTable m_productMap;
    // Products the App Store offered itself (addProduct), one per identifier.
    ProductTable m_offeredProducts;
};

// Cuts white space and line breaks (Unicode's, not only ASCII's) from both
// ends of a UTF-8 text.
std::string TrimBlanks(const std::string& text);

// The delegate of every app receipt refresh: StoreKit's answer only sets
// its state (1 finished, -1 failed), which the billing service's update
// reads, delivers and sets back to 0. The answer may come from StoreKit's
// worker, hence the atomic state. One that goes away first unhooks itself
// from the refresh still running, which would otherwise call a freed object.
class ReceiptDelegate : public platform::storekit::RequestDelegate {
public:
    ReceiptDelegate* init() {
        m_state.store(0);
        return this;
    }
    ~ReceiptDelegate() override;
    int32_t getState() const { return m_state.load(); }
    void setState(int32_t state) { m_state.store(state); }
    // Starts a refresh reporting here; nothing of it is kept but the means
    // to unhook.
    void startRefresh();

    void RequestDidFinish() override { m_state.store(1); }
    void RequestDidFail(const platform::storekit::Error& error) override;

private:
    std::atomic<int32_t> m_state{0};
    std::mutex m_lock;
    std::vector<std::weak_ptr<platform::storekit::ReceiptRefreshRequest>> m_refreshes;
};

}  // namespace iap::ios_billing
