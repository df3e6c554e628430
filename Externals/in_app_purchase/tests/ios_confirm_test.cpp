// The App Store product confirmations on the StoreKit stand-in: answers on
// generated catalogues against the same rules worked out by Python's json,
// the failures of each step, the system formatter's prices for a currency
// the store has no rule for, and a cancelled confirmation.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kqwebtools/json.h"
#include "platform/bundle.h"
#include "platform/run_loop.h"
#include "platform/settings.h"
#include "platform/storekit.h"
#include "service/ios_billing/iap_ios_billing.h"
#include "service/ios_billing/iap_ios_store_delegate.h"
#include "support/capture.h"

namespace {
namespace ios_confirm {

namespace sk = platform::storekit;

struct ConfirmAnswer {
    bool answered = false;
    iap::Result result;
    std::string data;
};

class IOSConfirm : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = getenv("TMPDIR");
        dir_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/iosconfirm_" +
               std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        platform::SetSandboxRoot(dir_);
        sk::ResetForTesting(true);
        iap::ios_billing::StoreDelegate::resetStoreLocaleForTesting();
    }
    void TearDown() override {
        Drain();
        sk::ResetForTesting(true);
        iap::ios_billing::StoreDelegate::resetStoreLocaleForTesting();
        platform::ClearSetting("storekit.script");
        std::filesystem::remove_all(dir_);
    }
    void WriteScript(const Json::Value& script) {
        const std::string path = dir_ + "/storekit.json";
        std::ofstream(path) << kqwebtools::JsonText(script);
        platform::SetSetting("storekit.script", path);
    }
    static void Drain() {
        for (int i = 0; i < 20; ++i)
            platform::RunLoop::Main().RunOnce(0.001);
    }
    // Starts one request, lets StoreKit answer and takes the one event.
    ConfirmAnswer Run(iap::IOSBilling& service, const char* name, const std::string& input) {
        ConfirmAnswer answer;
        int32_t id = 0;
        EXPECT_EQ(service.StartRequest(name, input.c_str(), 7, id), 0) << name;
        log_ += iap::testing::CaptureStdout([&] {
            for (int i = 0; i < 3 && !service.HasEvents(); ++i) {
                service.Update();
                Drain();
            }
        });
        while (service.HasEvents()) {
            iap::EventPtr event;
            EXPECT_EQ(service.PopEvent(event), 0);
            auto* fields = event.As<iap::ResultEvent>();
            if (fields == nullptr)
                break;
            EXPECT_FALSE(answer.answered) << "one answer per request";
            answer.answered = true;
            EXPECT_EQ(answer.result.FromJson(fields->m_result), 0);
            answer.data = fields->m_data;
        }
        return answer;
    }
    static std::string Text(const iap::Result& result) {
        return result.m_errorString.IsSet() ? result.m_errorString.Get() : std::string();
    }
    // What StoreKit reported, as the Python rules read it.
    static Json::Value ProductTable(const iap::IOSBilling& service) {
        Json::Value table(Json::objectValue);
        table["products"] = Json::Value(Json::objectValue);
        for (const auto& [id, info] : service.GetStoreDelegate()->getMerchantItemInfo()) {
            Json::Value& product = table["products"][id];
            product["title"] = info.m_title;
            product["description"] = info.m_description;
            product["locale"] = info.m_locale;
            product["price"] = info.m_price;
            product["display_price"] = info.m_localizedPrice;
            product["currency"] = info.m_currencyCode;
            product["currency_symbol"] = info.m_currencySymbol;
        }
        return table;
    }
    // 0 when Python's answer equals the store's; its message otherwise.
    std::string CompareWithPython(const char* mode, const std::string& input,
                                  const Json::Value& table, const std::string& answer,
                                  const std::string& tag) {
        const std::string base = dir_ + "/" + tag;
        std::ofstream(base + ".input.json") << input;
        std::ofstream(base + ".products.json") << kqwebtools::JsonText(table);
        std::ofstream(base + ".answer.json") << answer;
        const std::string command = std::string("/usr/bin/python3 ") + IAP_CONFIRM_GOLDEN + " " +
                                    mode + " " + base + ".input.json " + base + ".products.json " +
                                    base + ".answer.json " + base + ".golden.json > " + base +
                                    ".diff 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream diff(base + ".diff");
        std::string message((std::istreambuf_iterator<char>(diff)), {});
        if (status != 0 && message.empty())
            message = "python3 failed";
        return status == 0 ? std::string() : message;
    }
    std::string dir_;
    std::string log_;
};

// The App Store side of the generated catalogues: a dozen products, the
// first in dollars so that every price of the answer is in dollars.
Json::Value ScriptProducts() {
    Json::Value script(Json::objectValue);
    Json::Value& products = script["products"];
    const char* titles[] = {"500 coins", "Pièces d'or", "\u91d1\u8ca8", ""};
    for (int i = 0; i < 12; ++i) {
        Json::Value product(Json::objectValue);
        product["id"] = "p" + std::to_string(i);
        product["price"] = 0.99 + i;
        product["locale"] = i % 3 == 1 ? "de_DE@currency=EUR" : "en_US@currency=USD";
        if (i % 4 != 3)
            product["title"] = titles[i % 4];
        product["description"] = i % 2 == 0 ? " \u00a0Gold for the road\n" : "Plain";
        products.append(product);
    }
    return script;
}

double Cents(std::mt19937& random, int most) {
    return std::round(std::uniform_real_distribution<double>(0.5, most)(random) * 100) / 100;
}

std::string GenerateItems(std::mt19937& random, Json::Value& promoNumbers) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> product(0, 11);
    Json::Value root(Json::objectValue);
    root["game_object"]["version"] = 3;
    root["game_object"]["tags"].append("a");
    root["note"] = "kept";
    Json::Value& items = root["items"];
    items = Json::Value(Json::arrayValue);
    // The first item is always known, so the store locale is the dollar's.
    for (int i = 0; i < 40; ++i) {
        Json::Value item(Json::objectValue);
        const int roll = i == 0 ? 0 : percent(random);
        if (roll < 75)
            item["id"] = "p" + std::to_string(i == 0 ? 0 : product(random));
        else if (roll < 85)
            item["id"] = "x" + std::to_string(i);
        else if (roll < 92)
            item["id"] = i;
        item["entry_id"] = "e" + std::to_string(i);
        if (percent(random) < 20)
            item["title"] = "own title";
        if (percent(random) < 15)
            item["nested"]["list"].append(Json::Value());
        const int promo = percent(random);
        if (promo < 35) {
            const double before = Cents(random, 14);
            item["price_promo"]["USD"] = before;
            item["price_promo"]["EUR"] = 99.5;
            promoNumbers.append(before);
        } else if (promo < 42) {
            item["price_promo"]["USD"] = 20;
            promoNumbers.append(20);
        } else if (promo < 48) {
            item["price_promo"]["EUR"] = 30;
        } else if (promo < 52) {
            item["price_promo"] = "soon";
        } else if (promo < 56) {
            item["price_promo"]["USD"] = "9.99";
        } else if (promo < 58) {
            item["price_promo"] = Json::Value();
        }
        const int methods = percent(random);
        if (methods < 15) {
            item["billing_methods"][0u]["type"] = "kq";
            item["billing_methods"][0u]["name"] = "kq_cash";
        } else if (methods < 20) {
            item["billing_methods"]["type"] = "not a list";
        }
        items.append(item);
    }
    return kqwebtools::JsonText(root);
}

Json::Value Method(std::mt19937& random, const std::string& contentId) {
    std::uniform_int_distribution<int> percent(0, 99);
    const bool euro = percent(random) < 30;
    Json::Value method(Json::objectValue);
    method["type"] = "ios";
    method["name"] = "ios";
    method["currency"] = euro ? "EUR" : "USD";
    method["currency_symbol"] = euro ? "\u20ac" : "US$";
    method["price"] = Cents(random, 10);
    method["display_price"] = "catalogue text";
    method["replaced_price"] = 99;
    method["replaced_display_price"] = "old text";
    method["price_tier"] = 2;
    method["content_id"] = contentId;
    return method;
}

std::string GeneratePrices(std::mt19937& random) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> product(0, 11);
    Json::Value root(Json::objectValue);
    root["game_object"]["currency"] = "gold";
    if (percent(random) < 50)
        root["items"].append(Json::Value("earlier entry"));
    Json::Value& prices = root["prices"];
    prices = Json::Value(Json::arrayValue);
    for (int i = 0; i < 40; ++i) {
        Json::Value entry(Json::objectValue);
        entry["entry_id"] = "e" + std::to_string(i);
        entry["locale"] = "catalogue locale";
        entry["category"] = i % 2 == 0 ? "coins" : "suits";
        const int roll = i == 0 ? 0 : percent(random);
        const std::string id = roll < 80   ? "p" + std::to_string(i == 0 ? 0 : product(random))
                               : roll < 90 ? "x" + std::to_string(i)
                                           : "";
        Json::Value first = Method(random, id);
        const int promo = percent(random);
        if (promo < 30)
            first["replaced_content_id"] = "p" + std::to_string(product(random));
        else if (promo < 40)
            first["replaced_content_id"] = "gone";
        const int shape = i == 0 ? 99 : percent(random);
        if (shape < 8) {
            // The App Store method second: the first does not read.
            first.removeMember("content_id");
            entry["billing_methods"].append(first);
            entry["billing_methods"].append(Method(random, "p1"));
        } else if (shape < 12) {
            first["price"] = 0;
            entry["billing_methods"].append(first);
        } else if (shape < 16) {
            first["content_id"] = 5;
            entry["billing_methods"].append(first);
        } else if (shape < 20) {
            entry["billing_methods"] = Json::Value(Json::arrayValue);
        } else if (shape < 23) {
            // No billing methods at all.
        } else if (shape < 33) {
            entry["billing_methods"].append(first);
            entry["billing_methods"].append(Method(random, "p2"));
        } else {
            entry["billing_methods"].append(first);
        }
        const int bundle = percent(random);
        if (bundle < 35) {
            Json::Value& list = entry["bundle"];
            const int count = 1 + percent(random) % 3;
            for (int b = 0; b < count; ++b) {
                Json::Value element(Json::objectValue);
                element["item"] = "gem_" + std::to_string(b);
                element["quantity"] = 1 + percent(random);
                if (percent(random) < 30)
                    element["replaced_quantity"] = 1;
                if (percent(random) < 30)
                    element["label"] = "bonus";
                list.append(element);
            }
            if (percent(random) < 40) {
                Json::Value bad(Json::objectValue);
                bad["item"] = "";
                bad["quantity"] = 1;
                list.append(bad);
                bad["item"] = "zero";
                bad["quantity"] = 0;
                list.append(bad);
            }
        } else if (bundle < 45) {
            entry["bundle"] = Json::Value(Json::arrayValue);
        } else if (bundle < 50) {
            entry["bundle"]["item"] = "not a list";
        }
        prices.append(entry);
    }
    return kqwebtools::JsonText(root);
}

TEST_F(IOSConfirm, ConfirmedItemsMatchPythonOnGeneratedCatalogues) {
    WriteScript(ScriptProducts());
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        iap::IOSBilling service;
        ASSERT_EQ(service.Initialize("IOSBilling", "{}", nullptr), 0);
        Json::Value promoNumbers(Json::arrayValue);
        const std::string input = GenerateItems(random, promoNumbers);
        const ConfirmAnswer answer = Run(service, "confirm_product_v2", input);
        ASSERT_TRUE(answer.answered);
        ASSERT_EQ(answer.result.m_errorCode, 0) << Text(answer.result);
        Json::Value table = ProductTable(service);
        ASSERT_GT(table["products"].size(), 5u);
        table["promo_texts"] = Json::Value(Json::arrayValue);
        for (const Json::Value& number : promoNumbers) {
            std::string text, code, symbol;
            iap::ios_billing::StoreDelegate::localizePrice(number.asDouble(), text, code, symbol);
            Json::Value pair(Json::arrayValue);
            pair.append(number);
            pair.append(text);
            table["promo_texts"].append(pair);
        }
        EXPECT_EQ(CompareWithPython("v2", input, table, answer.data, "v2_" + std::to_string(seed)),
                  "");
        EXPECT_NE(log_.find("[IOSBilling] [confirm_product] Confirming 40 item(s)..."),
                  std::string::npos)
            << "every element counts, with or without an id";
        EXPECT_NE(log_.find("[IOSBilling] [confirm_product] Item x"), std::string::npos);
        log_.clear();
    }
}

TEST_F(IOSConfirm, CatalogueConfirmationsMatchPythonUnderBothNames) {
    WriteScript(ScriptProducts());
    for (uint32_t seed : {4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const std::string input = GeneratePrices(random);
        std::string first;
        for (const char* name : {"confirm_product_crm", "confirm_cached_products"}) {
            iap::IOSBilling service;
            ASSERT_EQ(service.Initialize("IOSBilling", "{}", nullptr), 0);
            const ConfirmAnswer answer = Run(service, name, input);
            ASSERT_TRUE(answer.answered) << name;
            ASSERT_EQ(answer.result.m_errorCode, 0) << Text(answer.result);
            EXPECT_EQ(CompareWithPython("crm", input, ProductTable(service), answer.data,
                                        std::string(name) + std::to_string(seed)),
                      "")
                << name;
            if (first.empty())
                first = answer.data;
            else
                EXPECT_EQ(answer.data, first) << "the cached confirmation is the same request";
        }
        EXPECT_NE(log_.find("[IOSBilling] [confirm_product] Item p"), std::string::npos)
            << "the catalogue confirmation logs under the other request's tag";
        EXPECT_NE(log_.find("BillingMethod parse failed"), std::string::npos)
            << "a first method that does not read is reported by its record";
        EXPECT_EQ(log_.find("item(s)..."), std::string::npos) << "no count line";
        log_.clear();
    }
}

TEST_F(IOSConfirm, EachStepFailsWithItsCodeAndText) {
    const char* kKnown = R"({"products":[{"id":"p0","price":1.99,"locale":"en_US@currency=USD"}]})";
    const char* kFailing = R"({"products_error":{"code":3,"text":"Cannot connect"}})";
    const char* kMethod =
        R"({"type":"ios","name":"ios","currency":"USD","currency_symbol":"$","price":1,)"
        R"("display_price":"$1")";
    const std::string withId = std::string(kMethod) + R"(,"content_id":"p0"})";
    const std::string withoutId = std::string(kMethod) + "}";
    const struct {
        const char* name;
        std::string input;
        const char* script;
        int32_t code;
        const char* text;
        const char* data;
    } rows[] = {
        {"confirm_product_v2", "not json", kKnown, -100002,
         "[confirm_product] Could not parse input data", ""},
        {"confirm_product_v2", "{}", kKnown, -10000,
         "[confirm_product] Could not get any item to confirm from input data", ""},
        {"confirm_product_v2", R"({"items":null})", kKnown, -10000,
         "[confirm_product] Could not get any item to confirm from input data", ""},
        {"confirm_product_v2", R"({"items":[]})", kKnown, -10000,
         "[confirm_product] Could not get any item id to confirm from input data", ""},
        {"confirm_product_v2", R"({"items":[{"id":5},{"name":"p0"}]})", kKnown, -10000,
         "[confirm_product] Could not get any item id to confirm from input data", ""},
        {"confirm_product_v2", R"({"items":{"id":"p0"}})", kKnown, -10000,
         "[confirm_product] Could not get any item id to confirm from input data", ""},
        {"confirm_product_v2", R"({"items":[{"id":"p0"}]})", kFailing, -10000,
         "[confirm_product] Store delegate in error", ""},
        {"confirm_product_v2", R"({"items":[{"id":"zz"}],"keep":[1]})", kKnown, 0, "",
         R"({"items":null,"keep":[1]})"},
        {"confirm_product_crm", "not json", kKnown, -10000,
         "[confirm_product_crm] Could not parse input data", ""},
        {"confirm_cached_products", R"({"items":[]})", kKnown, -10000,
         "[confirm_product_crm] Could not get any item to confirm from input data", ""},
        {"confirm_product_crm", R"({"prices":[]})", kKnown, -10000,
         "[confirm_product_crm] Could not get any item id to confirm from input data", ""},
        {"confirm_product_crm",
         R"({"prices":[{"billing_methods":[)" + withoutId + "," + withId + "]}]}", kKnown, -10000,
         "[confirm_product_crm] Could not get any item id to confirm from input data", ""},
        {"confirm_product_crm", R"({"prices":[{"billing_methods":[)" + withId + "]}]}", kFailing,
         -12002,
         "[confirm_product_crm] IAP products could not be confirmed by Apple. Sandbox may be "
         "down.",
         ""},
        {"confirm_product_crm",
         R"({"game_object":1,"prices":[{"billing_methods":[)" + std::string(kMethod) +
             R"(,"content_id":"zz"}]}]})",
         kKnown, 0, "", R"({"game_object":1,"items":null})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        WriteScript(kqwebtools::JsonReader(row.script).GetValue());
        iap::IOSBilling service;
        ASSERT_EQ(service.Initialize("IOSBilling", "{}", nullptr), 0);
        log_.clear();
        const ConfirmAnswer answer = Run(service, row.name, row.input);
        ASSERT_TRUE(answer.answered);
        EXPECT_EQ(answer.result.m_errorCode, row.code);
        EXPECT_EQ(Text(answer.result), row.text);
        if (row.data[0] == '\0') {
            EXPECT_EQ(answer.data, "");
        } else {
            EXPECT_EQ(kqwebtools::JsonReader(answer.data).GetValue(),
                      kqwebtools::JsonReader(row.data).GetValue())
                << answer.data;
        }
        // Failures of the prepare step are logged, the delegate's are not.
        const bool delegateFailure = row.script == kFailing;
        if (row.code != 0)
            EXPECT_EQ(log_.find(std::string("[IOSBilling] ") + row.text) != std::string::npos,
                      !delegateFailure)
                << log_;
        const int32_t delegateState = delegateFailure ? -1 : row.code == 0 ? 2 : 0;
        EXPECT_EQ(service.GetStoreDelegate()->getState(), delegateState)
            << "a failed prepare step asks StoreKit nothing";
    }
}

// The store's price rules have no won: the system formatter writes the
// price, and the catalogue's own symbol stays only for its own currency.
TEST_F(IOSConfirm, ACurrencyWithoutARuleIsPricedByTheSystemFormatter) {
    WriteScript(kqwebtools::JsonReader(
                    R"({"products":[{"id":"won","price":1200,"locale":"ko_KR@currency=KRW"},
                                    {"id":"won_old","price":1500,"locale":"ko_KR@currency=KRW"}]})")
                    .GetValue());
    const std::string input = R"({"prices":[
        {"entry_id":"a","billing_methods":[{"type":"ios","name":"ios","currency":"USD",
          "currency_symbol":"$","price":1,"display_price":"$1","content_id":"won",
          "replaced_content_id":"won_old"}]},
        {"entry_id":"b","billing_methods":[{"type":"ios","name":"ios","currency":"KRW",
          "currency_symbol":"W","price":1,"display_price":"W1","content_id":"won"}]}]})";
    iap::IOSBilling service;
    ASSERT_EQ(service.Initialize("IOSBilling", "{}", nullptr), 0);
    const ConfirmAnswer answer = Run(service, "confirm_product_crm", input);
    ASSERT_EQ(answer.result.m_errorCode, 0) << Text(answer.result);
    const Json::Value items = kqwebtools::JsonReader(answer.data).GetValue()["items"];
    ASSERT_EQ(items.size(), 2u) << answer.data;
    const Json::Value& other = items[0u]["billing_methods"][0u];
    EXPECT_EQ(other["currency"].asString(), "KRW");
    EXPECT_EQ(other["currency_symbol"].asString(), "\u20a9");
    EXPECT_EQ(other["display_price"].asString(), "\u20a91,200");
    EXPECT_EQ(other["replaced_display_price"].asString(), "\u20a91,500");
    EXPECT_EQ(other["replaced_price"].asDouble(), 1500);
    EXPECT_EQ(items[0u]["locale"].asString(), "ko_KR@currency=KRW");
    const Json::Value& own = items[1u]["billing_methods"][0u];
    EXPECT_EQ(own["currency"].asString(), "KRW");
    EXPECT_EQ(own["currency_symbol"].asString(), "W");
    EXPECT_EQ(own["display_price"].asString(), "\u20a91,200");
    EXPECT_TRUE(items[1u]["bundle"].isNull());
}

TEST_F(IOSConfirm, ACancelledConfirmationDropsTheQueryAndAnswersNothing) {
    WriteScript(ScriptProducts());
    for (const char* name : {"confirm_product_v2", "confirm_product_crm"}) {
        iap::IOSBilling service;
        ASSERT_EQ(service.Initialize("IOSBilling", "{}", nullptr), 0);
        const std::string input =
            std::string(name) == "confirm_product_v2"
                ? R"({"items":[{"id":"p0"}]})"
                : R"({"prices":[{"billing_methods":[{"type":"ios","name":"ios","currency":"USD",
                     "currency_symbol":"$","price":1,"display_price":"$1","content_id":"p0"}]}]})";
        int32_t id = 0;
        ASSERT_EQ(service.StartRequest(name, input.c_str(), 1, id), 0);
        service.Update();
        ASSERT_EQ(service.GetStoreDelegate()->getState(), 1) << name;
        EXPECT_TRUE(service.IsRequestRunning(id));
        EXPECT_EQ(service.CancelRequest(id), 0);
        EXPECT_EQ(service.GetStoreDelegate()->getState(), 0) << "the query is dropped";
        Drain();
        service.Update();
        EXPECT_FALSE(service.HasEvents()) << name;
        EXPECT_FALSE(service.IsRequestRunning(id));
        EXPECT_EQ(service.GetStoreDelegate()->getState(), 0) << "the late answer is not taken";
    }
}

}  // namespace ios_confirm
}  // namespace
