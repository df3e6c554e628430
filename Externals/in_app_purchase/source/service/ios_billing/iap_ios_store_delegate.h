// The App Store billing service's link to StoreKit's product queries and
// payments. Product queries are not sent yet: the delegate stays idle
// (state 0), so the product guard never refuses a request.
#pragma once

#include <cstdint>

namespace iap::ios_billing {

class StoreDelegate {
public:
    StoreDelegate* init() { return this; }
    // 1 while a product query runs.
    int32_t getState() const { return m_state; }

private:
    int32_t m_state = 0;
};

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
