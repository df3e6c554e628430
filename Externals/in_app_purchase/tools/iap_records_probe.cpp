// Reads a catalogue document the way the store reads the server's, and prints
// what the store makes of it: every entry's dump, the default order, the
// store-wide promotion, a transaction for the first entry written out and read
// back, and each entry's price as the store writes it in a few currencies.
// The trace is compared with a golden text (source suffixes removed).
//   iap_records_probe CATALOGUE.json --golden FILE | --write-golden FILE
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "internal/Console.h"
#include "object/crm/iap_promotion_crm.h"
#include "object/crm/iap_storeitem_crm_array.h"
#include "object/crm/iap_storetransaction_crm.h"
#include "price/Price.h"
#include "probe_main.h"
#include "support/capture.h"

namespace {

// Ids are joined by single spaces in the catalogue's current order; an empty catalogue gives an
// empty text.
std::string Ids(const iap::StoreItemCRMArray& catalogue) {
    std::string ids;
    for (uint32_t i = 0; i < catalogue.Size(); ++i)
        ids += std::string(i ? " " : "") + catalogue.At(i)->GetEntryId();
    return ids;
}

// Puts the entry's own JSON into a transaction text, reads that into one record, writes it out and
// reads the result into a second. Codes and comparisons go into the trace as text, so a failed
// step shows up as a difference from the golden.
std::string Transaction(const iap::StoreItemCRM& entry) {
    std::string item;
    entry.ToJson(item);
    // A purchase as the e-commerce service leaves it once the server has
    // confirmed the delivery; the receipt must not come back out.
    const std::string text =
        R"({"payment_state":1,"transaction_state":3,"billing_type":"ios","billing_name":"ios",)"
        R"("error":0,"process_count":1,"timestamp":"1798761600","transaction_id":"1000000042",)"
        R"("item_id":"com.veld2.coins_1200","transaction_receipt":"MIIT0gYJ",)"
        R"("store_signature":"c2ln","item":)" +
        item + "}";
    iap::StoreTransactionInfoCRM first;
    std::string trace = "read: " + std::to_string(first.read(kqwebtools::JsonReader(text))) + "\n";
    const std::string written = first.ToJsonText();
    iap::StoreTransactionInfoCRM second;
    trace += "read back: " + std::to_string(second.read(kqwebtools::JsonReader(written))) + "\n";
    // Writing the second record must give the first one's text again; a member lost or altered on
    // the way would show as "no".
    trace += "same text: " + std::string(second.ToJsonText() == written ? "yes" : "no") + "\n";
    trace += "written: " + written;
    trace += "content id: " + first.GetContentId() + "\n";
    trace += "receipt in text: " +
             std::string(written.find("MIIT0gYJ") != std::string::npos ? "yes" : "no") + "\n";
    // Asked of the first record, the one that read a text containing the receipt. The brackets
    // make an empty value visible.
    trace += "receipt field: [" + first.GetExtendedField("transaction_receipt").GetText() + "]\n";
    // These fields come from the second record, so they show what survived being written and read
    // back.
    trace += "payment " + std::to_string(second.GetPaymentState()) + ", transaction " +
             std::to_string(second.GetTransactionState()) + ", error " +
             std::to_string(second.GetError()) + ", id " + second.GetTransactionId() + "\n";
    // The record may hold no item, and then "none" is printed.
    trace +=
        "item: " + std::string(second.GetItem() ? second.GetItem()->GetEntryId() : "none") + "\n";
    return trace;
}

std::string Prices(const iap::StoreItemCRMArray& catalogue) {
    // The same amount goes into each column without conversion; only the currency and language
    // differ. EUR appears under two languages to show what the language alone changes.
    const struct {
        const char* currency;
        const char* language;
    } columns[] = {{"USD", "en"}, {"EUR", "fr"}, {"EUR", "en"}, {"GBP", "en"}, {"JPY", "ja"}};
    std::string trace = "entry | shown |";
    for (const auto& column : columns)
        trace += std::string(" ") + column.currency + "/" + column.language + " |";
    trace += "\n";
    for (uint32_t i = 0; i < catalogue.Size(); ++i) {
        const iap::StoreItemCRM& entry = *catalogue.At(i);
        const iap::BillingMethod* billing = entry.GetBillingMethod(0);
        // An entry without a billing method is priced at 0, so it still gets its row.
        const double price = billing != nullptr ? billing->GetPrice() : 0.0;
        trace += std::string(entry.GetEntryId()) + " | " + entry.GetDisplayPrice() + " |";
        for (const auto& column : columns)
            trace += " " + iap::LocalizePrice(column.currency, "", column.language, price) + " |";
        trace += "\n";
    }
    return trace;
}

std::string Run(const std::string& document) {
    std::string trace;
    iap::Console::CreateInstance();
    const std::string lines = iap::testing::CaptureStdout([&] {
        iap::StoreItemCRMArray catalogue;
        // The code is printed and the run goes on, so a document that fails to read also gives a
        // full trace.
        const int32_t read = catalogue.ReadGameObject(document);
        std::printf("read: %d, %u entries, promotion in an entry: %s\n", read, catalogue.Size(),
                    catalogue.HasAnyPromotion() ? "yes" : "no");
        std::printf("== entries\n");
        // The buffered text is flushed before and after the dumps, so that lines reaching the
        // descriptor by another way would still land in order.
        std::fflush(stdout);
        for (uint32_t i = 0; i < catalogue.Size(); ++i)
            catalogue.At(i)->Print();
        std::fflush(stdout);
        std::printf("file order: %s\n", Ids(catalogue).c_str());
        // Sorting works on a copy. The transaction below uses entry 0 and the price table lists
        // the rows in file order, so the catalogue itself must stay unsorted.
        iap::StoreItemCRMArray sorted = catalogue;
        sorted.SortDefault();
        std::printf("default order: %s\n", Ids(sorted).c_str());
        iap::PromotionCRM promotion;
        // The same document is read a second time, now for the promotion that stands outside the
        // entries.
        const int32_t promoted = promotion.FromJson(document);
        std::printf("== promotion\nread: %d, ends: %s\n", promoted,
                    promotion.GetEndDate() ? promotion.GetEndDate() : "(none)");
        std::printf("== transaction\n");
        std::fflush(stdout);
        // With an empty catalogue there is no entry 0 to take, so a fixed line is printed instead.
        const std::string transaction =
            catalogue.Size() > 0 ? Transaction(*catalogue.At(0)) : "no entry\n";
        std::fflush(stdout);
        // Printed through "%s" because the text holds catalogue data, where a percent sign would
        // otherwise be taken as a format.
        std::printf("%s", transaction.c_str());
        std::printf("== prices\n%s", Prices(catalogue).c_str());
        std::fflush(stdout);
    });
    trace += iap::testing::WithoutSuffixes(lines);
    // The catalogue and the other records lived inside the captured body, so they are gone before
    // the console is.
    iap::Console::DestroyInstance();
    return trace;
}

}  // namespace

// Main receives Run as a function from the catalogue's text to its trace.
int main(int argc, char** argv) {
    return iap::probe::Main(argc, argv, "CATALOGUE.json", Run);
}
