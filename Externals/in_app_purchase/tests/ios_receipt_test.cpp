// The app receipt on the StoreKit stand-in: handed over at once or after a
// refresh, after a failed or deleting refresh, on a system without
// receipts, with no billing service running; its Base64 against Python's.
// The in-store item list read from the "ios_instore_items" asset.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "iap_store/iap_store.h"
#include "kqwebtools/json.h"
#include "object/crm/iap_storeitem_crm.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/storekit.h"
#include "service/ios_billing/iap_ios_billing.h"
#include "service/ios_billing/iap_ios_store_delegate.h"
#include "support/capture.h"

namespace {
namespace ios_receipt {

namespace sk = platform::storekit;

// OnReceipt is a free function with no test object to write to, so it records each delivery here.
// SetUp empties the list, and the tests read its size as the number of deliveries so far.
std::vector<std::pair<iap::Store*, std::string>> g_receipts;
void OnReceipt(iap::Store* store, const std::string& text) {
    g_receipts.emplace_back(store, text);
}
// A second recorder lets a test tell which of two registered callbacks a refresh reached, or that
// one of them was never called.
std::vector<std::string> g_other;
void OnOtherReceipt(iap::Store*, const std::string& text) {
    g_other.push_back(text);
}

class IOSReceipt : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = getenv("TMPDIR");
        // Process id plus test name keeps test processes running side by side out of each other's
        // files.
        dir_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/iosreceipt_" +
               std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A killed run may have left a folder of the same name, and an old receipt in it would
        // change which path a request takes.
        std::filesystem::remove_all(dir_);
        // The in-store test writes its asset under save/ with an ofstream, which does not create
        // folders.
        std::filesystem::create_directories(dir_ + "/save/");
        platform::SetSandboxRoot(dir_);
        sk::ResetForTesting(true);
        g_receipts.clear();
        g_other.clear();
    }
    void TearDown() override {
        // Queued run loop work is given its turns before the reset and before the folder goes, so
        // that a late refresh answer does not spill into the next test.
        Drain();
        sk::ResetForTesting(true);
        // Settings belong to the process and not to the fixture. A version left at 993 would make
        // later tests run as on a system without receipts.
        platform::ClearSetting("storekit.script");
        platform::ClearSetting("storekit.foundationVersion");
        iap::SetInStoreItemsReady(false);
        std::filesystem::remove_all(dir_);
    }
    void WriteScript(const std::string& text) {
        const std::string path = dir_ + "/storekit.json";
        // The temporary stream closes at the end of this statement, so the script is complete on
        // disk before the setting points to it. Each call overwrites the same path, which lets a
        // test change the script while a service is running.
        std::ofstream(path) << text;
        platform::SetSetting("storekit.script", path);
    }
    static void WriteReceipt(const std::string& bytes) {
        std::filesystem::create_directories(
            std::filesystem::path(sk::AppStoreReceiptPath()).parent_path());
        std::ofstream(sk::AppStoreReceiptPath(), std::ios::binary) << bytes;
    }
    // The number of turns is fixed, so this returns even when nothing is queued. Several turns are
    // made because one handler may queue another. It only runs the loop: handing a receipt to the
    // callback also takes a service Update() afterwards.
    static void Drain() {
        for (int i = 0; i < 20; ++i)
            platform::RunLoop::Main().RunOnce(0.001);
    }
    // The file's Base64 and its form encoding as Python makes them.
    std::pair<std::string, std::string> PythonTexts() {
        const std::string out = dir_ + "/python.txt";
        // safe='' matters because quote() leaves "/" unescaped by default. Each print ends its
        // line, so the two getline calls below pick up the plain and the encoded text in that
        // order.
        const std::string command =
            "/usr/bin/python3 -c \"import base64,sys,urllib.parse;"
            "b=base64.b64encode(open(sys.argv[1],'rb').read()).decode();"
            "print(b);print(urllib.parse.quote(b,safe=''))\" '" +
            sk::AppStoreReceiptPath() + "' > '" + out + "'";
        // This check does not stop the test. If Python fails, both texts come back empty, and the
        // table test catches that with its own assertion on base64.
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(out);
        std::string plain, encoded;
        std::getline(in, plain);
        std::getline(in, encoded);
        return {plain, encoded};
    }
    std::string dir_;
};

TEST_F(IOSReceipt, HandsOverTheReceiptAtOnceOrAfterARefresh) {
    // These 24 bits split into the six-bit values 62, 63, 62, 63, which Base64 writes as "+/+/".
    // One more 0xFB byte gives "+w==", so the four-byte receipt reads "+/+/+w==" and its form
    // encoding "%2B%2F%2B%2F%2Bw%3D%3D".
    const std::string kFB("\xFB\xFF\xBF", 3);
    struct Row {
        const char* name;
        std::string bytes;  // the file before the request; none when empty
        bool force;
        const char* refresh;  // the stand-in's refresh outcome
        // True when the callback runs inside GetAppReceipt itself. In the table that takes both a
        // file on disk and force being false; every other row goes through a refresh.
        bool immediate;
        bool missing;  // "app receipt missing" is handed over
    };
    const Row rows[] = {
        // 4 and 7 bytes: "+", "/" and two "=" of fill.
        {"on file", kFB + "\xFB", false, "write", true, false},
        {"forced", kFB + kFB + "\xFB", true, "write", false, false},
        {"failed refresh keeps the file", kFB + "SKR1\n\xFB", true, "fail", false, false},
        {"failed refresh, no file", "", false, "fail", false, true},
        {"refresh deletes the file", kFB + "\xFB", true, "delete", false, true},
        {"refresh writes a file", "", true, "write", false, false},
        {"one byte", "\xFB", false, "write", true, false},
    };
    iap::IOSBilling service;
    // The address is only compared, to show that the callback gets back the store passed in.
    // Dereferencing it would crash.
    auto* store = reinterpret_cast<iap::Store*>(0x10);
    ASSERT_EQ(service.Initialize("IOSBilling", "{}", store), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_receipts.clear();
        // Rows share one service and one receipt path, so the previous row's file must go first.
        // Otherwise a row with empty bytes would still find a receipt.
        std::filesystem::remove(sk::AppStoreReceiptPath());
        if (!row.bytes.empty())
            WriteReceipt(row.bytes);
        WriteScript(std::string(R"({"products":[],"refresh":")") + row.refresh + "\"}");
        // Zero means the request was accepted, not that a receipt exists. It is returned even
        // where the refresh later fails or leaves no file, and that outcome reaches the caller
        // through the callback alone.
        std::string log = iap::testing::CaptureStdout(
            [&] { EXPECT_EQ(iap::GetAppReceipt(store, &OnReceipt, row.force), 0); });
        EXPECT_EQ(g_receipts.size(), row.immediate ? 1u : 0u);
        if (!row.immediate) {
            // An Update() without a run loop turn must deliver nothing, since the answer is still
            // queued on the main loop.
            service.Update();
            EXPECT_TRUE(g_receipts.empty()) << "the refresh has not answered yet";
            // The order counts: Drain() lets the refresh answer, then Update() hands the result
            // over. The output is appended to the log because a failure is reported only at this
            // stage.
            log += iap::testing::CaptureStdout([&] {
                Drain();
                service.Update();
            });
            ASSERT_EQ(g_receipts.size(), 1u);
            service.Update();
            Drain();
            service.Update();
            EXPECT_EQ(g_receipts.size(), 1u) << "one finished refresh, one delivery";
        }
        ASSERT_FALSE(g_receipts.empty());
        EXPECT_EQ(g_receipts[0].first, store);
        std::string plain;
        if (row.missing) {
            EXPECT_EQ(g_receipts[0].second, "app receipt missing");
            // The direct read reports the missing file by its return code and leaves the string
            // empty, whereas the callback gets a readable text in place of a receipt.
            EXPECT_EQ(iap::ReadAppReceipt(plain), -11012);
            EXPECT_EQ(plain, "");
        } else {
            // Python reads the file only after the delivery, so the expected text matches what the
            // refresh left on disk and not the bytes written before it.
            const auto [base64, encoded] = PythonTexts();
            ASSERT_FALSE(base64.empty());
            EXPECT_EQ(g_receipts[0].second, encoded) << "percent-encoded for a form";
            ASSERT_EQ(iap::ReadAppReceipt(plain), 0);
            EXPECT_EQ(plain, base64) << "plain for the e-commerce requests";
        }
        const bool failed = std::string(row.refresh) == "fail";
        // The message must appear in both failing rows, including the one that still delivers the
        // old file, and in no other row.
        EXPECT_EQ(log.find("[Get App Receipt] The receipt could not be refreshed, code: 5") !=
                      std::string::npos,
                  failed)
            << log;
    }
    // The fill characters and both special letters did occur.
    WriteReceipt(kFB + "\xFB");
    const std::string base64 = PythonTexts().first;
    EXPECT_NE(base64.find('+'), std::string::npos);
    EXPECT_NE(base64.find('/'), std::string::npos);
    EXPECT_NE(base64.find("=="), std::string::npos);
    service.Shutdown(nullptr);
}

TEST_F(IOSReceipt, ASystemWithoutReceiptsReadsNoneButKeepsTheLatestCallback) {
    WriteScript(R"({"products":[]})");
    WriteReceipt("SKR1\n");
    // Just under the limit of 994, so a version that was rounded up before the comparison would
    // wrongly pass. The receipt is on disk, which leaves the version as the only reason for the
    // refusal.
    platform::SetSetting("storekit.foundationVersion", "993.99");
    iap::IOSBilling service;
    ASSERT_EQ(service.Initialize("IOSBilling", "{}", nullptr), 0);
    EXPECT_EQ(iap::GetAppReceipt(nullptr, &OnReceipt, false), -11013);
    // The old content shows that a refused read clears the caller's string.
    std::string plain = "stale";
    EXPECT_EQ(iap::ReadAppReceipt(plain), -11012) << "the file is not read on such a system";
    EXPECT_EQ(plain, "");
    Drain();
    service.Update();
    EXPECT_TRUE(g_receipts.empty());
    platform::SetSetting("storekit.foundationVersion", "994");
    EXPECT_EQ(iap::ReadAppReceipt(plain), 0);
    // The five bytes of "SKR1\n" encode as "U0tS" for the first three and "MQo=" for the last two.
    EXPECT_EQ(plain, "U0tSMQo=");

    // The callback is taken before the system is asked: a refresh already
    // running delivers to the latest caller, even one refused as legacy.
    EXPECT_EQ(iap::GetAppReceipt(nullptr, &OnOtherReceipt, true), 0);
    platform::SetSetting("storekit.foundationVersion", "993");
    // The call is refused, yet it has already replaced OnOtherReceipt as the callback of the
    // refresh started above.
    EXPECT_EQ(iap::GetAppReceipt(nullptr, &OnReceipt, true), -11013);
    Drain();
    service.Update();
    EXPECT_TRUE(g_other.empty());
    ASSERT_EQ(g_receipts.size(), 1u);
    // The version still reads 993 here, so handing over a finished refresh does not depend on the
    // version check that refused the request.
    EXPECT_EQ(g_receipts[0].second, "U0tSMQo%3D");
}

// Without a billing service no refresh could ever be heard: the caller is
// told at once, and a refresh of a service since shut down delivers nothing
// to a later one.
TEST_F(IOSReceipt, NoBillingServiceAnswersWrongStateAndKeepsNoCallback) {
    WriteScript(R"({"products":[],"refresh":"write"})");
    WriteReceipt("SKR1\n");
    // With a service running, this unforced request with a file on disk would be answered at once,
    // so the error comes from the missing service alone.
    EXPECT_EQ(iap::GetAppReceipt(nullptr, &OnOtherReceipt, false), -10003) << "before Initialize";
    EXPECT_TRUE(g_other.empty()) << "not even a receipt on file is handed over";
    {
        iap::IOSBilling first;
        ASSERT_EQ(first.Initialize("IOSBilling", "{}", nullptr), 0);
        EXPECT_EQ(iap::GetAppReceipt(nullptr, &OnOtherReceipt, true), 0);
        first.Shutdown(nullptr);
        // The object still exists at this point: it is Shutdown(), not destruction, that ends the
        // service for callers.
        EXPECT_EQ(iap::GetAppReceipt(nullptr, &OnOtherReceipt, true), -10003) << "after Shutdown";
    }
    iap::IOSBilling second;
    // The second service must be up before the loop runs, so that the first one's pending answer
    // arrives while there is a live service it could wrongly reach.
    ASSERT_EQ(second.Initialize("IOSBilling", "{}", nullptr), 0);
    Drain();
    second.Update();
    EXPECT_TRUE(g_other.empty()) << "the first service's refresh reaches nobody";
    // A request of its own proves that the second service does deliver, so the silence above is
    // not just a dead service.
    EXPECT_EQ(iap::GetAppReceipt(nullptr, &OnReceipt, true), 0);
    Drain();
    second.Update();
    EXPECT_EQ(g_receipts.size(), 1u);
    EXPECT_TRUE(g_other.empty());
}

// StoreKit answering from its worker: the answer only sets the delegate's
// state, the hand-over happens in the store's update, and a service shut
// down while a refresh is answered is never called afterwards.
TEST_F(IOSReceipt, ARefreshAnsweredFromAWorkerIsHandedOverInTheUpdate) {
    WriteScript(R"({"products":[],"refresh":"write"})");
    WriteReceipt("SKR1\n");
    sk::SetDelivery(sk::Delivery::kWorker);
    iap::IOSBilling service;
    ASSERT_EQ(service.Initialize("IOSBilling", "{}", nullptr), 0);
    size_t expected = 0;
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(iap::GetAppReceipt(nullptr, &OnReceipt, true), 0);
        // Odd rounds shut down straight after the request, so the worker's answer may fall before,
        // during or after the shutdown. They do not raise the expected count, which ends at 10 for
        // the 20 rounds.
        if (round % 2 == 1) {
            service.Shutdown(nullptr);
            ASSERT_EQ(service.Initialize("IOSBilling", "{}", nullptr), 0);
            continue;
        }
        ++expected;
        // The worker answers in its own time, so the wait polls: up to 400 steps of 5 ms, about
        // two seconds. Update() is called in each step because the hand-over happens there.
        for (int wait = 0; wait < 400 && g_receipts.size() < expected; ++wait) {
            usleep(5000);
            service.Update();
        }
        ASSERT_EQ(g_receipts.size(), expected) << "round " << round;
    }
    // One more update gives a stray answer from the last round, which was shut down, a chance to
    // show up as an extra delivery.
    service.Update();
    EXPECT_EQ(g_receipts.size(), expected) << "a refresh of a shut-down service reached nobody";
    service.Shutdown(nullptr);
    sk::SetDelivery(sk::Delivery::kMainRunLoop);
}

// In-store items: only products StoreKit offered this run, in file order,
// each with the App Store method made from its product.
TEST_F(IOSReceipt, TheInStoreListHoldsTheOfferedProductsOfTheAsset) {
    WriteScript(R"({"products":[
        {"id":"suit_gold","price":2.99,"locale":"en_US@currency=USD","title":"Gold suit",
         "description":"Shiny"},
        {"id":"suit_red","price":1.99,"locale":"en_US@currency=USD","title":"Red suit",
         "description":"Red"},
        {"id":"suit_plain","price":0.99,"title":"Plain suit"},
        {"id":"suit_never","price":1.99}]})");
    iap::IOSBilling service;
    const std::string save = dir_ + "/save/";
    ASSERT_EQ(
        service.Initialize("IOSBilling", (R"({"save_path":")" + save + "\"}").c_str(), nullptr), 0);
    service.Update();
    // The catalogue's confirmation, which comes first, sets the store's
    // price locale.
    iap::ios_billing::StoreDelegate::resetStoreLocaleForTesting();
    service.GetStoreDelegate()->requestProductData({"suit_red"});
    // "suit_never" is in the catalogue and in the asset but is not offered here, so it must be
    // absent from the list. The offers travel through the run loop and need the Drain() below
    // before the first load.
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("suit_gold"));
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("suit_red"));
    ASSERT_TRUE(sk::PaymentQueue::Default().OfferPromotedPayment("suit_plain"));
    Drain();
    const auto write = [&](const std::string& text) {
        // Opening the stream truncates the file, so writing "" leaves an existing empty file, a
        // different case from the removed file at the end of the test.
        std::ofstream(save + "ios_instore_items") << text;
    };
    const char* kEntry = R"("item":"suit","sku":3,"quantity":1)";
    // Gives one "content_id/entry_id" text per listed item, in list order. An item with no billing
    // method and no entry id shows as a bare "/", which keeps unreadable items visible in the
    // comparisons.
    const auto contentIds = [] {
        std::vector<std::string> ids;
        for (size_t i = 0; i < iap::IOSBilling::InStoreItemCount(); ++i) {
            const iap::StoreItemCRM* item = iap::IOSBilling::InStoreItemAt(i);
            std::string id;
            if (item->GetBillingMethodCount() > 0)
                item->GetBillingMethod(0)->LookupExtendedField("content_id").GetString(id);
            ids.push_back(id + "/" + (item->GetEntryId() ? item->GetEntryId() : ""));
        }
        return ids;
    };
    write(std::string(R"({"appstore_purchases":[{"content_id":"suit_gold","entry_id":"g",)") +
          kEntry + R"(},{"content_id":"suit_never","entry_id":"n",)" + kEntry +
          R"(},{"content_id":"suit_red","entry_id":"r",)" + kEntry +
          R"(},{"content_id":"suit_plain","entry_id":"p",)" + kEntry +
          R"(},{"content_id":"suit_gold","entry_id":"g2",)" + kEntry + "}]}");
    // Two passes tell a rebuilt list from an appended one: appending would give eight items after
    // the second load.
    for (int pass = 0; pass < 2; ++pass) {
        service.LoadInStoreItems();
        // The product without a description makes an item that does not
        // read: it is listed all the same, and matches nothing.
        EXPECT_EQ(contentIds(),
                  (std::vector<std::string>{"suit_gold/g", "suit_red/r", "/", "suit_gold/g2"}))
            << "pass " << pass << ": every load rebuilds the list";
    }
    EXPECT_EQ(iap::IOSBilling::FindInStoreItem("suit_plain"), nullptr);
    const iap::StoreItemCRM* gold = iap::IOSBilling::FindInStoreItem("suit_gold");
    ASSERT_NE(gold, nullptr);
    std::string json;
    // The asset entries carry no name, description or price, so the values checked below can only
    // come from the StoreKit product.
    ASSERT_EQ(gold->ToJson(json), 0);
    const Json::Value item = kqwebtools::JsonReader(json).GetValue();
    EXPECT_EQ(item["name"].asString(), "Gold suit");
    EXPECT_EQ(item["description"].asString(), "Shiny");
    const Json::Value& method = item["billing_methods"][0u];
    EXPECT_EQ(method["type"].asString(), "ios");
    EXPECT_EQ(method["name"].asString(), "ios");
    EXPECT_EQ(method["currency"].asString(), "USD");
    EXPECT_DOUBLE_EQ(method["price"].asDouble(), 2.99);
    // Only the number is looked for, as the currency sign and its place depend on the locale's
    // formatting.
    EXPECT_EQ(method["display_price"].asString().find("2.99") != std::string::npos, true);
    EXPECT_NE(service.GetStoreDelegate()->getProduct("suit_gold"), nullptr)
        << "an in-store product can be paid for";
    // Only the first of two items of one product goes.
    iap::IOSBilling::RemoveInStoreItem("suit_gold");
    // Entry "g" goes and "g2" stays, so removing a product once leaves its second entry still to
    // be found.
    EXPECT_EQ(contentIds(), (std::vector<std::string>{"suit_red/r", "/", "suit_gold/g2"}));
    iap::IOSBilling::RemoveInStoreItem("nothing");
    // The item made from this product is still listed, but it has no content id to match, so the
    // count stays at three.
    iap::IOSBilling::RemoveInStoreItem("suit_plain");
    EXPECT_EQ(iap::IOSBilling::InStoreItemCount(), 3u);

    // Unreadable files leave the list as it was; an entry without a text
    // "entry_id" or "content_id" ends the load there.
    for (const char* text : {"", "not json", R"({"appstore_purchases":{}})", "[]"}) {
        // The four texts are an empty file, no JSON, an object where the array belongs, and a root
        // without the key. The old list is dropped only once a usable array has been found.
        write(text);
        service.LoadInStoreItems();
        EXPECT_EQ(iap::IOSBilling::InStoreItemCount(), 3u) << text;
    }
    write(std::string(R"({"appstore_purchases":[{"content_id":"suit_red","entry_id":"r",)") +
          kEntry + R"(},{"content_id":"suit_gold",)" + kEntry +
          R"(},{"content_id":"suit_red","entry_id":"late"}]})");
    // The array is usable, so the three old items are replaced. The second entry lacks "entry_id"
    // and stops the load: the item before it is kept, and "late" is not reached although its
    // product was offered.
    service.LoadInStoreItems();
    EXPECT_EQ(contentIds(), (std::vector<std::string>{"suit_red/r"}));
    write(std::string(R"({"appstore_purchases":[{"content_id":"suit_red","entry_id":"r",)") +
          kEntry + R"(},{"content_id":7},{"content_id":"suit_gold","entry_id":"g"}]})");
    // Here a number as "content_id" stops the load in the same way, so the valid "suit_gold" entry
    // after it is not listed.
    service.LoadInStoreItems();
    EXPECT_EQ(contentIds(), (std::vector<std::string>{"suit_red/r"}));
    std::filesystem::remove(save + "ios_instore_items");
    service.LoadInStoreItems();
    EXPECT_EQ(iap::IOSBilling::InStoreItemCount(), 1u) << "a missing file changes nothing";
    service.Shutdown(nullptr);
}

}  // namespace ios_receipt
}  // namespace
