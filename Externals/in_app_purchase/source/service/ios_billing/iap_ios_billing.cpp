#include "service/ios_billing/iap_ios_billing.h"

namespace iap {

IOSBilling::IOSBilling()
    : UnavailableService({"confirm_product_v2", "confirm_product_crm", "confirm_cached_products",
                          "restore_purchase", "get_transaction", "finish_transaction",
                          "buy_product"}) {}

}  // namespace iap

namespace iap {

int32_t GetAppReceipt(Store* store, AppReceiptCallback callback, bool refresh) {
    (void)store;
    (void)callback;
    (void)refresh;
    return -11013;
}

void SetInStoreItemsReady(bool ready) {
    (void)ready;
}

}  // namespace iap
