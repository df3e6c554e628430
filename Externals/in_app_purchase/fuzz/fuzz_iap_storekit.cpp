// The App Store side's outside bytes: finish_transaction's input read as an
// App Store transaction record, and the StoreKit stand-in's kept queue and
// script files, whose products (locales, descriptions) the product
// catalogue reads and prices. Any bytes load or are refused without a
// crash, and a record read back writes again.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_folder.h"
#include "object/ios/iap_transaction_info_ios.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/storekit.h"
#include "service/ios_billing/iap_ios_store_delegate.h"

namespace {

const std::string& Sandbox() {
    // One sandbox for the run; the stand-in syncs every file it keeps, so
    // the sandbox lies in memory.
    static const std::string* root = [] {
        auto* path = new std::string(kq_fuzz::ScratchFolder("fuzz_storekit"));
        std::filesystem::create_directories(*path + "/StoreKit");
        platform::SetSandboxRoot(*path);
        platform::SetSetting("storekit.script", *path + "/script.json");
        platform::SetSetting("storekit.foundationVersion", "900");
        return path;
    }();
    return *root;
}

// Declines every offered payment, as the billing service's observer does,
// and counts the offers.
struct OfferCounter final : platform::storekit::PaymentTransactionObserver {
    void UpdatedTransactions(const std::vector<platform::storekit::TransactionRef>&) override {}
    bool ShouldAddStorePayment(const platform::storekit::Payment&,
                               const platform::storekit::ProductRef& product) override {
        if (!product)
            std::abort();
        ++offers;
        return false;
    }
    int32_t offers = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    iap::ios_billing::TransactionInfo record;
    kqwebtools::JsonReader reader;
    reader.Parse(text);
    if (reader.IsValid() && record.read(reader) == 0) {
        kqwebtools::JsonWriter writer;
        record.write(writer);
        if (writer.ToString().empty())
            std::abort();
    }
    const std::string& root = Sandbox();
    std::ofstream(root + "/StoreKit/queue.json", std::ios::binary | std::ios::trunc) << text;
    std::ofstream(root + "/script.json", std::ios::binary | std::ios::trunc) << text;
    platform::storekit::ResetForTesting(false);
    for (const auto& t : platform::storekit::PaymentQueue::Default().PendingTransactions())
        if (!t)
            std::abort();
    // The script's promoted products go to the first observer, each at most
    // once however the kept queue lists them as offered.
    {
        OfferCounter observer;
        platform::storekit::PaymentQueue::Default().AddTransactionObserver(&observer);
        for (int i = 0; i < 4; ++i)
            platform::RunLoop::Main().RunOnce(0);
        platform::storekit::PaymentQueue::Default().RemoveTransactionObserver(&observer);
        if (observer.offers > static_cast<int32_t>(size))
            std::abort();
    }
    auto product = std::make_shared<platform::storekit::Product>();
    product->productIdentifier = "coins_500";
    platform::storekit::PaymentQueue::Default().AddPayment(product);
    // The script's products through the catalogue: trimmed descriptions,
    // locales taken apart and prices formatted.
    {
        iap::ios_billing::StoreDelegate delegate;
        delegate.init();
        delegate.requestProductData({"coins_500", text});
        for (int i = 0; i < 4 && delegate.getState() == 1; ++i)
            platform::RunLoop::Main().RunOnce(0);
    }
    iap::ios_billing::StoreDelegate::resetStoreLocaleForTesting();
    const platform::storekit::LocaleParts parts = platform::storekit::ReadLocale(text);
    if (parts.languageCode.size() > text.size() + 64)
        std::abort();
    platform::storekit::FormatCurrency(text, 1234.5);
    if (iap::ios_billing::TrimBlanks(text).size() > text.size())
        std::abort();
    platform::storekit::ResetForTesting(true);
    std::filesystem::create_directories(root + "/StoreKit");
    return 0;
}
