/*
 * Holds the two registered callbacks and one ready flag as process-wide state, which deliveries
 * run through and a reset clears.
 */
#include "store_delivery.h"

namespace {

StoreBufferCallback gInitialCallback = nullptr;
StoreBufferCallback gItemsCallback = nullptr;
bool gStoreDataReady = false;

}  // namespace

void RegisterStoreCallbacks(StoreBufferCallback initial, StoreBufferCallback items) {
    // A second registration replaces both pointers but leaves the ready flag as it was.
    gInitialCallback = initial;
    gItemsCallback = items;
}

int32_t DeliverInitialStoreBuffer(const std::string& buffer) {
    if (gInitialCallback == nullptr) {
        return -1;
    }
    const int32_t code = gInitialCallback(buffer);
    // Readiness latches: codes 0 then -5 still leave it true.
    gStoreDataReady = gStoreDataReady || code == 0;
    return code;
}

int32_t DeliverStoreItemsBuffer(const std::string& buffer) {
    return gItemsCallback != nullptr ? gItemsCallback(buffer) : -1;
}

bool IsStoreDataReady() {
    return gStoreDataReady;
}

void ResetStoreDelivery() {
    gInitialCallback = nullptr;
    gItemsCallback = nullptr;
    gStoreDataReady = false;
}
