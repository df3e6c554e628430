// The App Store service's outside bytes beyond the transaction records: the
// confirmations' inputs ("items", "prices" with bundles) through both steps
// on a fixed product table, the "ios_instore_items" asset, and a receipt
// file of any bytes. The first byte picks the reader. Any bytes are read or
// refused without a crash; an answer is JSON, and a receipt reads back as
// the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kqwebtools/codec.h"
#include "kqwebtools/json.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/storekit.h"
#include "service/ios_billing/iap_ios_billing.h"
#include "service/ios_billing/iap_ios_billing_requests.h"
#include "service/ios_billing/iap_ios_store_delegate.h"

namespace {

namespace sk = platform::storekit;
using iap::ios_billing::ItemInfoTable;

// One instance serves all inputs of the process and is never freed, so what an input leaves in the
// service or on disk is still there for the next one.
struct World {
    std::string root;
    iap::IOSBilling service;
    ItemInfoTable products;
};

World& Setup() {
    static World* world = [] {
        auto* w = new World;
        const char* tmp = getenv("TMPDIR");
        // The process id keeps fuzzers running side by side from writing into each other's
        // folders.
        w->root = std::string(tmp != nullptr ? tmp : "/tmp") + "/fuzz_confirm_" +
                  std::to_string(getpid());
        std::filesystem::create_directories(w->root + "/save");
        platform::SetSandboxRoot(w->root);
        const std::string script = w->root + "/script.json";
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before its path is handed to the settings.
        std::ofstream(script) << R"({"products":[
            {"id":"p0","price":0.99,"locale":"en_US@currency=USD","title":"a","description":"b"},
            {"id":"p1","price":1200,"locale":"ko_KR@currency=KRW","title":"c"}]})";
        platform::SetSetting("storekit.script", script);
        sk::ResetForTesting(true);
        // The pieces join into {"save_path":"<root>/save/"}, the folder created above, where the
        // asset case later writes its file.
        w->service.Initialize("IOSBilling", (R"({"save_path":")" + w->root + "/save/\"}").c_str(),
                              nullptr);
        w->service.Update();
        // Offered products, so that the in-store list has something to hold.
        sk::PaymentQueue::Default().OfferPromotedPayment("p0");
        sk::PaymentQueue::Default().OfferPromotedPayment("p1");
        w->service.GetStoreDelegate()->requestProductData({"p0", "p1"});
        // The run loop is turned twenty times to let the product request be answered before the
        // table is read below. All later inputs are confirmed against that one table.
        for (int i = 0; i < 20; ++i)
            platform::RunLoop::Main().RunOnce(0.001);
        w->products = w->service.GetStoreDelegate()->getMerchantItemInfo();
        return w;
    }();
    return *world;
}

// An answer that parses but is an array or a bare value also aborts; it has to be an object.
void CheckAnswer(const std::string& answer) {
    Json::Value parsed;
    if (kqwebtools::ParseJson(answer.data(), answer.size(), parsed) != 0 || !parsed.isObject())
        std::abort();
}

// Both confirmation requests share this path, so each must offer the same constructor,
// m_inputData, Update and a static BuildAnswer. BuildAnswer gets the text directly, not what
// Update made of it, and must return 0 even for text that is not JSON.
template <typename Request>
void Confirm(const std::string& text, const ItemInfoTable& products) {
    // The prepare step without a delegate: it reads and asks nobody.
    Request request(1, 1, nullptr);
    request.m_inputData = text;
    request.Update();
    std::string answer;
    if (Request::BuildAnswer(text, products, answer) != 0)
        std::abort();
    CheckAnswer(answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = Setup();
    if (size == 0)
        return 0;
    // A one-byte input gives an empty text, which is a case of its own for the receipt reader.
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The remainder lets a seed file start with a readable digit: '0' is 48 and picks case 0, '1'
    // and '2' the next two, and '3' the receipt.
    switch (data[0] % 4) {
        case 0:
            Confirm<iap::ios_billing::ConfirmProductRequest>(text, world.products);
            break;
        case 1:
            Confirm<iap::ios_billing::ConfirmProductCRMRequest>(text, world.products);
            break;
        case 2: {
            // Truncating drops the rest of a longer earlier input, and the temporary stream is
            // closed before the load below opens the file.
            std::ofstream(world.root + "/save/ios_instore_items",
                          std::ios::binary | std::ios::trunc)
                << text;
            world.service.LoadInStoreItems();
            // Every index below the count must give an item, whatever the asset held.
            for (size_t i = 0; i < iap::IOSBilling::InStoreItemCount(); ++i)
                if (iap::IOSBilling::InStoreItemAt(i) == nullptr)
                    std::abort();
            if (const iap::StoreItemCRM* item = iap::IOSBilling::FindInStoreItem("p0")) {
                (void)item;
                // The pointer found above is not used after this removal.
                iap::IOSBilling::RemoveInStoreItem("p0");
            }
            break;
        }
        default: {
            std::filesystem::create_directories(
                std::filesystem::path(sk::AppStoreReceiptPath()).parent_path());
            std::ofstream(sk::AppStoreReceiptPath(), std::ios::binary | std::ios::trunc) << text;
            std::string base64;
            // An empty file holds no receipt.
            const int32_t read = iap::ReadAppReceipt(base64);
            if (read != (text.empty() ? -11012 : 0))
                std::abort();
            // The extra byte keeps the buffer from being empty, so data() is usable even when
            // there is nothing to decode. The next line cuts it to the count really decoded.
            std::vector<uint8_t> bytes(kqwebtools::Base64DecodedSize(base64) + 1);
            bytes.resize(kqwebtools::Base64Decode(base64, bytes.data()));
            if (std::string(bytes.begin(), bytes.end()) != text)
                std::abort();
            // The callback captures nothing, so it can only reach a static string. Clearing it
            // first means a callback that never ran leaves an empty text, which matches neither
            // expected answer below and aborts.
            static std::string handed;
            handed.clear();
            if (iap::GetAppReceipt(
                    nullptr, [](iap::Store*, const std::string& t) { handed = t; }, false) != 0)
                std::abort();
            std::string decoded;
            // The callback's text is percent-encoded. Once decoded it must be the base64 read
            // above or, for an empty file, the fixed message; GetAppReceipt returns 0 in both
            // cases.
            kqwebtools::UrlDecode(handed, decoded);
            if (decoded != (text.empty() ? std::string("app receipt missing") : base64))
                std::abort();
            break;
        }
    }
    return 0;
}
