// A finished purchase as the game and the e-commerce service read it: the
// shared transaction members, the catalogue entry bought, its content id,
// and every other member kept by name. The receipt is never handed out.
#pragma once

#include <cstdint>
#include <string>

#include "object/crm/iap_storeitem_crm.h"
#include "object/transaction/iap_transaction_info.h"

namespace iap {

inline constexpr int32_t kRestoredTransaction = -201;

class StoreTransactionInfoCRM : public TransactionInfo {
public:
    int32_t read(const kqwebtools::JsonReader& reader) override;
    int32_t write(kqwebtools::JsonWriter& writer) const override;
    int32_t GetTimestamp() const override { return TransactionInfo::GetTimestamp(); }
    virtual int32_t ToJson(std::string& out) const;
    virtual std::string ToJsonText() const;

    const StoreItemCRM* GetItem() const { return m_hasItem ? &m_item : nullptr; }
    int32_t GetPaymentState() const { return m_paymentState; }
    int32_t GetTransactionState() const { return m_transactionState; }
    // Empty for a null name, an absent one and "transaction_receipt".
    kqwebtools::Variant GetExtendedField(const char* fieldName) const;
    uint32_t GetProcessCount() const { return m_processCount; }
    int32_t GetError() const { return m_error; }
    const char* GetErrorString() const { return m_errorString.c_str(); }
    const char* GetErrorMessage() const { return m_errorMessage.c_str(); }
    const char* GetTransactionTime() const { return m_transactionTime.c_str(); }
    int32_t GetSecondsBeforeTransaction() const { return m_secondsBeforeTransaction; }
    const char* GetTransactionId() const { return m_transactionId.c_str(); }
    bool IsRestore() const { return m_restore; }
    const char* GetStoreCertificate() const;
    std::string GetContentId() const;

private:
    int32_t Fail(int32_t code, const char* statement, int32_t line);
    void Clear();

    bool m_hasItem = false;
    StoreItemCRM m_item;
    ExtendedFields m_extendedFields;
};

}  // namespace iap
