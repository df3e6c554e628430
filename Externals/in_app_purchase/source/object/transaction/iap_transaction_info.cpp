/*
 * Moves a purchase's transaction between JSON and its members, and measures how old its timestamp
 * is. The base class handles the shared members. The pending form calls the base first and then
 * handles the remaining members as name and JSON text pairs, so what it does not model survives a
 * read followed by a write.
 */
#include "object/transaction/iap_transaction_info.h"

#include <sstream>

#include "kqwebtools/scrambled_data.h"

namespace iap {

namespace {

// "store_signature" is kept among the extra members as well.
const char* const kTransactionMembers[] = {
    "payment_state",
    "transaction_state",
    "billing_type",
    "billing_name",
    "error",
    "error_string",
    "error_message",
    "transaction_time",
    "seconds_before_transaction",
    "process_count",
    "timestamp",
    "transaction_id",
    "restore",
    "store_certificate",
    "subscription",
    "redeem",
};

// A plain member: replaced only by a value of its own kind.
template <typename T>
void ReadPlain(const kqwebtools::JsonReader& reader, const char* name, T& member) {
    // Extraction goes into a local, so a failed one cannot disturb the member. Reading a second
    // JSON into the same object therefore updates only the members it supplies.
    T value{};
    if ((reader >> kqwebtools::JsonReader::ByName<T>{name, value}) == kqwebtools::kResultOk)
        member = value;
}

}  // namespace

int32_t TransactionInfo::read(const kqwebtools::JsonReader& reader) {
    ReadPlain(reader, "payment_state", m_paymentState);
    ReadPlain(reader, "transaction_state", m_transactionState);
    ReadPlain(reader, "billing_type", m_billingType);
    ReadPlain(reader, "billing_name", m_billingName);
    ReadPlain(reader, "error", m_error);
    ReadPlain(reader, "error_string", m_errorString);
    ReadPlain(reader, "error_message", m_errorMessage);
    ReadPlain(reader, "transaction_time", m_transactionTime);
    ReadPlain(reader, "seconds_before_transaction", m_secondsBeforeTransaction);
    ReadPlain(reader, "process_count", m_processCount);
    ReadPlain(reader, "timestamp", m_timestamp);
    ReadPlain(reader, "transaction_id", m_transactionId);
    ReadPlain(reader, "restore", m_restore);
    // The certificate and the signature are optional arguments rather than plain values, so they
    // go through the record helpers here and in write.
    ReadMember(reader, "store_certificate", m_storeCertificate);
    ReadMember(reader, "store_signature", m_storeSignature);
    ReadPlain(reader, "subscription", m_subscription);
    ReadPlain(reader, "redeem", m_redeem);
    return kqwebtools::kResultOk;
}

int32_t TransactionInfo::write(kqwebtools::JsonWriter& writer) const {
    writer.WriteMember("payment_state", m_paymentState);
    writer.WriteMember("transaction_state", m_transactionState);
    writer.WriteMember("billing_type", m_billingType);
    writer.WriteMember("billing_name", m_billingName);
    writer.WriteMember("error", m_error);
    writer.WriteMember("error_string", m_errorString);
    writer.WriteMember("error_message", m_errorMessage);
    writer.WriteMember("transaction_time", m_transactionTime);
    writer.WriteMember("seconds_before_transaction", m_secondsBeforeTransaction);
    writer.WriteMember("process_count", m_processCount);
    writer.WriteMember("timestamp", m_timestamp);
    writer.WriteMember("transaction_id", m_transactionId);
    writer.WriteMember("restore", m_restore);
    WriteMember(writer, "store_certificate", m_storeCertificate);
    WriteMember(writer, "store_signature", m_storeSignature);
    writer.WriteMember("subscription", m_subscription);
    writer.WriteMember("redeem", m_redeem);
    return kqwebtools::kResultOk;
}

// The stamp is kept as decimal text, the form in which it travels in the JSON; GetTimestamp turns
// it back into a number.
int32_t TransactionInfo::SetTimestampNow() {
    std::ostringstream text;
    text << kqwebtools::CurrentTime();
    m_timestamp = text.str();
    return kqwebtools::kResultOk;
}

int32_t TransactionInfo::GetTimestamp() const {
    // Extraction stops at the first character that is not part of the number, so "940abc" counts
    // as 940.
    std::istringstream text(m_timestamp);
    int64_t stamped = 0;
    text >> stamped;  // no number: 0; past the 64-bit range: the nearest limit
    // Unsigned, so that a stamp at either limit wraps instead of overflowing.
    const uint64_t age =
        static_cast<uint64_t>(kqwebtools::CurrentTime()) - static_cast<uint64_t>(stamped);
    // Keeps the low 32 bits as a signed number. With the clock at 1000, a stamp of 940 gives 60,
    // and a stamp of 1060 wraps and comes out as -60.
    return static_cast<int32_t>(static_cast<uint32_t>(age));
}

// Replaces the code, the error string and the transaction state together; the error message and
// the payment state keep their values.
void TransactionInfo::SetError(int32_t error, const std::string& errorString,
                               int32_t transactionState) {
    m_error = error;
    m_errorString = errorString;
    m_transactionState = transactionState;
}

int32_t PendingTransactionInfo::read(const kqwebtools::JsonReader& reader) {
    if (const int32_t result = TransactionInfo::read(reader); result != kqwebtools::kResultOk)
        return result;
    // Collects the members whose names are not in the table. A shared member added to read has to
    // be added to the table too, or it is also kept as an extra.
    reader >> kqwebtools::ExcludeItems<kqwebtools::StringPairList>{
                  std::begin(kTransactionMembers), std::end(kTransactionMembers), m_extraMembers};
    return kqwebtools::kResultOk;
}

int32_t PendingTransactionInfo::write(kqwebtools::JsonWriter& writer) const {
    if (const int32_t result = TransactionInfo::write(writer); result != kqwebtools::kResultOk)
        return result;
    Json::Value& target = *writer.GetCurrent();
    // Indexing by name works on an object or on a null value, which becomes an object; any other
    // kind is replaced by an empty object first.
    if (!target.isNull() && !target.isObject())
        target = Json::Value(Json::objectValue);
    // Extras go in after the shared members, so for a name present in both, such as
    // "store_signature", the extra's value is the one that stays.
    for (const auto& [name, json] : m_extraMembers) {
        // The stored text is parsed again so that a nested object or a number returns as itself
        // and not as a quoted string.
        Json::Value parsed;
        if (kqwebtools::ParseJson(json.data(), json.size(), parsed) != kqwebtools::kResultOk)
            break;
        // The whole name, an escaped NUL in it included.
        target[name] = parsed;
    }
    return kqwebtools::kResultOk;
}

std::string PendingTransactionInfo::ToJson() const {
    kqwebtools::JsonWriter writer;
    write(writer);
    return writer.ToString();
}

int32_t PendingTransactionInfo::FromJson(const std::string& text) {
    kqwebtools::JsonReader reader;
    reader.Parse(text);
    // Without a value the function returns before read, so the members and the extras stay as they
    // were.
    if (!reader.IsValid())
        return kqwebtools::kResultWrongState;
    return read(reader);
}

}  // namespace iap
