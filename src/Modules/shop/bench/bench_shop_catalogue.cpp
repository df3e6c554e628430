// A catalogue of 300 entries made into shop items: by the store manager
// (the store library's records over RapidJSON, the five shop groups built
// and sorted as well) and by JsonCpp used directly for the same items. The
// two roads are checked to give equal shop items before anything is timed.
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "iap_manager.h"
#include "iap_store/iap_store.h"
#include "shop_categories.h"

namespace {

// Taken by entry index modulo 6, so 300 entries give 50 of each key. Category puts them in 3, 2,
// 1, 0, 5 and 0.
const char* const kKeys[] = {"coins", "Suit_Iro", "Booster_ATK", "Iap_hp", "Package_BA", "Iap_key"};

// What an entry contains depends on remainders of its index, so the text is the same in each run
// yet mixes the optional fields. Entry 0 has a Tier id, a replaced quantity, the hidden flag and a
// discount; entry 1 has none of these.
std::string Catalogue(int entries) {
    Json::Value root(Json::objectValue);
    root["promotion"]["end_date"] = "2027-03-28 01:30:00Z";
    Json::Value& items = root["items"];
    for (int i = 0; i < entries; ++i) {
        Json::Value item(Json::objectValue);
        const std::string n = std::to_string(i);
        item["entry_id"] = (i % 7 == 0 ? "Pack_Tier_" : "Pack_") + n + "_1";
        item["item"] = kKeys[i % 6];
        item["name"] = "Pack " + n;
        item["description"] = "A pack of things";
        item["locale"] = "en_US=USD";
        item["quantity"] = 100 + i;
        if (i % 3 == 0)
            item["replaced_quantity"] = 80 + i;
        if (i % 11 == 0)
            item["hidden"] = true;
        Json::Value billing(Json::objectValue);
        billing["type"] = "ios";
        billing["name"] = "ios";
        billing["currency"] = "USD";
        billing["currency_symbol"] = "$";
        billing["price"] = (i % 50) + 0.99;
        billing["display_price"] = "$" + std::to_string(i % 50) + ".99";
        billing["content_id"] = "com.veld2.pack_" + n;
        if (i % 4 == 0) {
            billing["replaced_price"] = (i % 50) + 10.99;
            billing["replaced_display_price"] = "$" + std::to_string(i % 50 + 10) + ".99";
        }
        item["billing_methods"].append(billing);
        items.append(item);
    }
    return shopjson::Compact(root);
}

// Restates the category the manager must arrive at by itself, so a change to the manager's rule
// has to be repeated here or CheckEqual ends the run. Iap_hp and Iap_key fall through to 0.
int32_t Category(const std::string& key) {
    if (key == "coins")
        return 3;
    if (key.find("Suit") != std::string::npos)
        return 2;
    if (key.find("Booster") != std::string::npos)
        return 1;
    if (key == "Package_BA")
        return 5;
    return 0;
}

// The same shop items, read with JsonCpp alone.
std::map<std::string, ShopItem> ByJsonCpp(const std::string& text) {
    std::map<std::string, ShopItem> shop;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
        return shop;
    for (const Json::Value& entry : root["items"]) {
        ShopItem item;
        item.entryId = entry["entry_id"].asString();
        item.baseName = CIAPManager::GetItemBaseName(item.entryId);
        item.displayName = entry["name"].asString();
        item.description = entry["description"].asString();
        item.quantity = entry["quantity"].asInt();
        const int32_t replaced = entry.get("replaced_quantity", 0).asInt();
        // The record's quantity already includes the bonus; the replaced one is the plain amount.
        // Entry 0 has 100 over 80, so the bonus is 100 * 20 / 80 = 25, the quantity becomes 80 and
        // the promotion quantity 100. An absent field reads as 0, and the first test then avoids
        // dividing by it.
        if (replaced > 0 && replaced < item.quantity) {
            item.hasQuantityPromotion = true;
            item.promotionQuantity = item.quantity;
            item.bonusPercent = static_cast<int32_t>(100.0 * (item.quantity - replaced) / replaced);
            item.quantity = replaced;
        }
        const Json::Value& billing = entry["billing_methods"][0];
        item.storePrice = billing["price"].asDouble();
        item.category = Category(entry["item"].asString());
        const double old = billing.get("replaced_price", 0.0).asDouble();
        // On a discount priceText holds the old price and salePriceText the current one. Entry 4
        // costs 4.99 instead of 14.99: 100 * 10 / 14.99 is about 66.7, cut to 66 and stored as
        // -66.
        if (billing.isMember("replaced_display_price") && old > item.storePrice) {
            item.hasDiscount = true;
            item.priceText = billing["replaced_display_price"].asString();
            item.salePriceText = billing["display_price"].asString();
            item.discountPercent = -static_cast<int32_t>(100.0 * (old - item.storePrice) / old);
        } else {
            item.priceText = billing["display_price"].asString();
        }
        item.visible = !entry.get("hidden", false).asBool();
        shop[item.baseName] = item;  // a later entry of the same name replaces it
    }
    return shop;
}

// Prices are compared exactly, so both roads must turn the same digits into the same double. A
// field added to ShopItem goes unchecked until it is named here.
bool Same(const ShopItem& a, const ShopItem& b) {
    return a.baseName == b.baseName && a.entryId == b.entryId && a.displayName == b.displayName &&
           a.description == b.description && a.category == b.category && a.quantity == b.quantity &&
           a.promotionQuantity == b.promotionQuantity && a.bonusPercent == b.bonusPercent &&
           a.hasQuantityPromotion == b.hasQuantityPromotion && a.hasDiscount == b.hasDiscount &&
           a.priceText == b.priceText && a.salePriceText == b.salePriceText &&
           a.discountPercent == b.discountPercent && a.storePrice == b.storePrice &&
           a.visible == b.visible;
}

class QuietHost : public IShopHost {};

// Built on the first call, which CheckEqual makes before the timing starts, so making the text is
// not part of a measurement.
const std::string& Text() {
    static const std::string text = Catalogue(300);
    return text;
}

void CheckEqual() {
    QuietHost host;
    CIAPManager shop(host);
    shop.ApplyCatalogue(Text());
    const std::map<std::string, ShopItem> other = ByJsonCpp(Text());
    // Equal sizes, with every manager item found in the other map, mean the names match both ways.
    // The floor of 200 keeps two empty results from counting as equal.
    bool equal = other.size() == shop.GetShopItems().size() && other.size() > 200;
    for (const auto& [name, item] : shop.GetShopItems()) {
        auto found = other.find(name);
        if (found == other.end() || !Same(*item, found->second)) {
            std::fprintf(stderr, "the two roads differ at %s\n", name.c_str());
            equal = false;
        }
    }
    if (!equal) {
        std::fprintf(stderr, "the shop items differ; nothing is timed\n");
        std::exit(1);
    }
}

void ManagerCatalogue(benchmark::State& state) {
    QuietHost host;
    CIAPManager shop(host);
    // One manager serves all rounds, so each call after the first applies the catalogue over a
    // manager that has already taken it in.
    for (auto _ : state) {
        shop.ApplyCatalogue(Text());
        benchmark::DoNotOptimize(shop.GetShopItems().size());
    }
}
BENCHMARK(ManagerCatalogue)->Unit(benchmark::kMicrosecond);

void JsonCppCatalogue(benchmark::State& state) {
    for (auto _ : state) {
        // The map is built and destroyed inside the loop, so freeing it is timed too.
        std::map<std::string, ShopItem> shop = ByJsonCpp(Text());
        benchmark::DoNotOptimize(shop.size());
    }
}
BENCHMARK(JsonCppCatalogue)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The manager and the store library's console print what they read on
    // standard output; the timings go to standard error.
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 1;
    // Runs after the redirect because applying the catalogue prints, and before the flags are
    // read, so a mismatch ends the program with 1 whichever benchmarks were asked for.
    CheckEqual();
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
