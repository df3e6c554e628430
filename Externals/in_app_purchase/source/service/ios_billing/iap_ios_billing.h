// The App Store billing service: product confirmation, payments, the platform's transaction queue
// and restores. Until its server side is built it is the form that answers every request as not
// available.
#pragma once

#include <cstdint>
#include <string>

#include "service/common/iap_unavailable_service.h"

namespace iap {

class IOSBilling : public UnavailableService {
public:
    IOSBilling();
};

}  // namespace iap

namespace iap {

class Store;

// Asks the platform for the application's receipt and later calls
// `callback` with the store and the receipt text. No receipt can be read on
// this platform yet: it answers -11013 ("app receipt not available") and
// never calls back.
using AppReceiptCallback = void (*)(Store* store, const std::string& receipt);
int32_t GetAppReceipt(Store* store, AppReceiptCallback callback, bool refresh);

// Tells the billing layer that the catalogue's items are known, so that a
// promoted purchase waiting for them can go on. Nothing waits yet.
void SetInStoreItemsReady(bool ready);

}  // namespace iap
