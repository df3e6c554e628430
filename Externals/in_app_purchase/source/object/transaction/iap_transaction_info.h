// The members every party of a purchase shares, from the App Store's report
// until the game credits it: payment and transaction states, billing type
// and name, error code and texts, the server's waiting time, processing
// count, timestamp, id, flags, certificate and signature. Reads never fail:
// members missing or of the wrong kind keep their values.
#pragma once

#include <cstdint>
#include <string>

#include "object/base/Record.h"

namespace iap {

class TransactionInfo {
public:
    TransactionInfo() = default;
    virtual ~TransactionInfo() = default;

    virtual int32_t read(const kqwebtools::JsonReader& reader);
    virtual int32_t write(kqwebtools::JsonWriter& writer) const;
    virtual int32_t SetTimestampNow();
    // Seconds since the stamp; a text without a leading number counts as 0.
    virtual int32_t GetTimestamp() const;

    void SetError(int32_t error, const std::string& errorString, int32_t transactionState);

    int32_t m_paymentState = -1;
    int32_t m_transactionState = -1;
    std::string m_billingType;
    std::string m_billingName;
    uint32_t m_processCount = 0;
    std::string m_timestamp;
    std::string m_transactionId;
    bool m_restore = false;
    bool m_subscription = false;
    bool m_redeem = false;
    OptionalArgument<std::string> m_storeCertificate;
    OptionalArgument<std::string> m_storeSignature;
    int32_t m_error = -10000;
    std::string m_errorString;
    std::string m_errorMessage;
    std::string m_transactionTime;
    int32_t m_secondsBeforeTransaction = 0;
    RequiredArgument<std::string, StringValidator> m_contentId;
};

// A transaction that also keeps every other member of its JSON, as JSON
// text, and writes them back: the store changes the shared members and
// passes the rest on unchanged.
class PendingTransactionInfo : public TransactionInfo {
public:
    int32_t read(const kqwebtools::JsonReader& reader) override;
    int32_t write(kqwebtools::JsonWriter& writer) const override;
    virtual std::string ToJson() const;
    // -100003 when the text yields no JSON value.
    virtual int32_t FromJson(const std::string& text);

    const kqwebtools::StringPairList& GetExtraMembers() const { return m_extraMembers; }

private:
    kqwebtools::StringPairList m_extraMembers;
};

}  // namespace iap
