// The App Store billing service's product catalogue: it asks StoreKit for
// the products of a list of identifiers, keeps what StoreKit answered (one
// AppleItemInfo and one product per identifier) and starts payments for
// them. Product answers may arrive from StoreKit's worker while the store
// reads the tables, so the state and both tables sit behind a lock of their
// own, never taken while StoreKit is called.
#pragma once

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
    platform::storekit::ProductRef getProduct(const char* productId) const;
    // Keeps an offered product; one already known stays.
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
};

// Cuts white space and line breaks (Unicode's, not only ASCII's) from both
// ends of a UTF-8 text.
std::string TrimBlanks(const std::string& text);

// Refreshes the application's receipt. No refresh is asked for yet: the
// state stays 0 (nothing to deliver).
class ReceiptDelegate {
public:
    ReceiptDelegate* init() { return this; }
    int32_t getState() const { return m_state; }
    void setState(int32_t state) { m_state = state; }

private:
    int32_t m_state = 0;
};

}  // namespace iap::ios_billing
