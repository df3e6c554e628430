/*
 * Carries an App Store transaction between JSON and its fields, on top of the shared transaction
 * members, and formats its date. Both read and write run the base first and stop with its code if
 * it fails. m_isIOS6 selects the receipt key used for the store certificate, so it has to be read
 * before the certificate is.
 */
#include "object/ios/iap_transaction_info_ios.h"

#include <ctime>

namespace iap::ios_billing {

namespace {

template <typename T>
void ReadOwn(const kqwebtools::JsonReader& reader, const char* name, T& member) {
    // Reading into a local keeps the member's earlier value when the key is absent or has the
    // wrong type. Such a member does not fail the read: without "quantity" a new object keeps 0.
    T value{};
    if ((reader >> kqwebtools::JsonReader::ByName<T>{name, value}) == kqwebtools::kResultOk)
        member = value;
}

}  // namespace

int32_t TransactionInfo::read(const kqwebtools::JsonReader& reader) {
    const int32_t base = iap::TransactionInfo::read(reader);
    if (base != kqwebtools::kResultOk)
        return base;
    ReadOwn(reader, "item_id", m_itemId);
    ReadOwn(reader, "quantity", m_quantity);
    ReadOwn(reader, "transaction_identifier", m_transactionIdentifier);
    ReadOwn(reader, "original_transaction_identifier", m_originalTransactionIdentifier);
    ReadOwn(reader, "transaction_receipt", m_transactionReceipt);
    ReadOwn(reader, "transaction_date", m_transactionDate);
    ReadOwn(reader, "app_receipt", m_appReceipt);
    ReadOwn(reader, "isIOS6", m_isIOS6);
    // The certificate is the receipt of the style in use.
    std::string certificate;
    if ((reader >> kqwebtools::JsonReader::ByName<std::string>{
             m_isIOS6 ? "transaction_receipt" : "app_receipt", certificate}) == kqwebtools::kResultOk)
        m_storeCertificate.Set(certificate);
    return kqwebtools::kResultOk;
}

int32_t TransactionInfo::write(kqwebtools::JsonWriter& writer) const {
    const int32_t base = iap::TransactionInfo::write(writer);
    if (base != kqwebtools::kResultOk)
        return base;
    writer.WriteMember("item_id", m_itemId);
    writer.WriteMember("quantity", m_quantity);
    writer.WriteMember("transaction_identifier", m_transactionIdentifier);
    writer.WriteMember("original_transaction_identifier", m_originalTransactionIdentifier);
    writer.WriteMember("transaction_receipt", m_transactionReceipt);
    writer.WriteMember("transaction_date", m_transactionDate);
    writer.WriteMember("app_receipt", m_appReceipt);
    writer.WriteMember("isIOS6", m_isIOS6);
    // Comes last because it shares a key with one of the receipts above. With m_isIOS6 false,
    // "app_receipt" first takes m_appReceipt and then the certificate; with no certificate set,
    // m_appReceipt stands.
    if (m_storeCertificate.IsSet())
        writer.WriteMember(m_isIOS6 ? "transaction_receipt" : "app_receipt", m_storeCertificate.Get());
    return kqwebtools::kResultOk;
}

std::string FormatTransactionDate(int64_t seconds) {
    const time_t when = static_cast<time_t>(seconds);
    struct tm utc {};
    // gmtime_r fills the caller's struct, where gmtime would use one shared by all threads. It
    // returns null when the year does not fit an int, and the result is then empty.
    if (gmtime_r(&when, &utc) == nullptr)
        return std::string();
    // A four-digit year takes 20 characters plus the terminator, so longer years fit as well.
    char text[32];
    if (strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &utc) == 0)
        return std::string();
    return text;
}

}  // namespace iap::ios_billing
