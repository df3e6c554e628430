// One App Store payment transaction as the billing service keeps it: the
// shared transaction members and the App Store's own (product, quantity,
// identifiers, date and both receipts). The store certificate is read from
// and written to the receipt key the receipt style chooses.
#pragma once

#include <cstdint>
#include <string>

#include "object/transaction/iap_transaction_info.h"

namespace iap::ios_billing {

class TransactionInfo : public iap::TransactionInfo {
public:
    int32_t read(const kqwebtools::JsonReader& reader) override;
    int32_t write(kqwebtools::JsonWriter& writer) const override;

    std::string m_itemId;
    int32_t m_quantity = 0;
    std::string m_transactionIdentifier;
    std::string m_originalTransactionIdentifier;
    // The transaction's own receipt bytes in Base64.
    std::string m_transactionReceipt;
    // The app receipt in Base64, percent-encoded.
    std::string m_appReceipt;
    // UTC, "yyyy-MM-dd HH:mm:ssZ".
    std::string m_transactionDate;
    // A system without an app receipt (the transaction receipt is used).
    bool m_isIOS6 = false;
};

// "2014-05-01 12:30:00Z" for a time in seconds since 1970.
std::string FormatTransactionDate(int64_t seconds);

}  // namespace iap::ios_billing
