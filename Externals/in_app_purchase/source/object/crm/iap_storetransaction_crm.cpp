/*
 * Reads, writes and answers questions about a store transaction, adding the catalogue item and the
 * remaining named members to what the base class handles. In read the base must go first, because
 * m_error then decides between the short and the full item form, and the item in turn may supply
 * the content id. Failures found here go through Fail, which logs, clears and returns the code in
 * one step.
 */
#include "object/crm/iap_storetransaction_crm.h"

#include <cstring>

namespace iap {

namespace {

const char kTransactionFile[] =
    "Externals/in_app_purchase/source/object/crm/iap_storetransaction_crm";
const char kTransactionFailure[] = "StoreTransactionInfoCRM parse failed [{}] on : {}\n";
// These names stay out of the extended fields. "item" is read on its own below, so a new member
// with its own field belongs in this list too, or it is kept twice.
const char* const kExcludedField[] = {
    "payment_state", "transaction_state", "billing_type", "billing_name", "error",
    "error_string",  "process_count",     "timestamp",    "item",         "store_certificate",
};

}  // namespace

int32_t StoreTransactionInfoCRM::Fail(int32_t code, const char* statement, int32_t line) {
    ReportParseFailure(kTransactionFailure, code, statement, kTransactionFile, line);
    Clear();
    return code;
}

// Kept as it is: callers test read's code, never the error left behind.
void StoreTransactionInfoCRM::Clear() {
    m_item = StoreItemCRM();
    m_hasItem = false;
    m_paymentState = -1;
    m_transactionState = -1;
    m_billingType.clear();
    m_billingName.clear();
    m_errorString.clear();
    m_errorMessage.clear();
    m_transactionTime.clear();
    m_error = 0;
    m_secondsBeforeTransaction = 0;
}

int32_t StoreTransactionInfoCRM::read(const kqwebtools::JsonReader& reader) {
    TransactionInfo::read(reader);
    if (const int32_t result = ReadExtendedFields(reader, std::begin(kExcludedField),
                                                  std::end(kExcludedField), m_extendedFields);
        result != kqwebtools::kResultOk)
        return Fail(result, "reader >> kqwebtools::ExcludeItems(excludedField, m_extendedFields)",
                    __LINE__);
    const kqwebtools::JsonReader member = reader["item"];
    // A restored transaction (-201) ends up with an item even when readShort fails, so GetItem is
    // not null after it. Otherwise a bad item fails the whole read, while an absent one does not.
    if (m_error == kRestoredTransaction) {
        // The item reports its own failure; the restore goes on with it.
        StoreItemCRM item;
        item.readShort(member);
        m_item = item;
        m_hasItem = true;
    } else if (member.IsValid()) {
        StoreItemCRM item;
        if (const int32_t result = item.read(member); result != kqwebtools::kResultOk)
            return Fail(result, "reader >> kqwebtools::JsonReader::ByName(\"item\", m_item)",
                        __LINE__);
        m_item = item;
        m_hasItem = true;
    }
    // The count test is what allows the pointer from GetBillingMethod(0) to be used without a null
    // check.
    if (m_hasItem && m_item.GetBillingMethodCount() > 0)
        m_contentId.Set(m_item.GetBillingMethod(0)->LookupExtendedField("content_id").GetText());
    // "item_id" is only the fallback. With a "content_id" of "coins_a" in the first billing method
    // and an "item_id" of "coins_b", the content id stays "coins_a".
    if (m_contentId.Get().empty()) {
        if (const int32_t result = ReadMember(reader, "item_id", m_contentId);
            result != kqwebtools::kResultOk)
            return Fail(result,
                        "reader >> kqwebtools::JsonReader::ByName(\"item_id\", m_contentId)",
                        __LINE__);
    }
    return kqwebtools::kResultOk;
}

int32_t StoreTransactionInfoCRM::write(kqwebtools::JsonWriter& writer) const {
    TransactionInfo::write(writer);
    if (m_hasItem)
        WriteNestedMember(writer, "item", m_item);
    // The item and the extended fields share one JSON object, but "item" is excluded when the
    // fields are read, so this last step does not write over it.
    WriteExtendedFields(writer, m_extendedFields);
    return kqwebtools::kResultOk;
}

int32_t StoreTransactionInfoCRM::ToJson(std::string& out) const {
    kqwebtools::JsonWriter writer;
    write(writer);
    out = writer.ToString();
    return kqwebtools::kResultOk;
}

std::string StoreTransactionInfoCRM::ToJsonText() const {
    std::string text;
    ToJson(text);
    return text;
}

kqwebtools::Variant StoreTransactionInfoCRM::GetExtendedField(const char* fieldName) const {
    // The null test has to come first because strcmp reads its argument. "transaction_receipt" is
    // not among the excluded names, so it can sit in the map and is refused here by name.
    if (fieldName == nullptr || std::strcmp(fieldName, "transaction_receipt") == 0)
        return kqwebtools::Variant();
    const auto found = m_extendedFields.find(fieldName);
    return found != m_extendedFields.end() ? found->second : kqwebtools::Variant();
}

// The pointer refers to text owned by this object, so copy it before the object is read again or
// destroyed. Null means that no certificate was set.
const char* StoreTransactionInfoCRM::GetStoreCertificate() const {
    return m_storeCertificate.IsSet() ? m_storeCertificate.Get().c_str() : nullptr;
}

std::string StoreTransactionInfoCRM::GetContentId() const {
    return m_contentId.IsSet() ? m_contentId.Get() : std::string();
}

}  // namespace iap
