// The catalogue read from a server document of 100, 1,000 and 10,000 entries
// beside a 50,000-element "game_object", and written back as the entries'
// JSON array, by the store's catalogue against the same fields taken and
// written with RapidJSON and with JsonCpp used directly. The three roads are
// checked to give equal fields before anything is timed.
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/Console.h"
#include "object/crm/iap_storeitem_crm_array.h"

namespace {

struct Fields {
    std::string entryId, item, name, locale, currency, displayPrice;
    int quantity = 0;
    double price = 0;
    bool operator==(const Fields&) const = default;
};

std::string Document(int entries) {
    std::string text = "{\"game_object\":[";
    for (int i = 0; i < 50000; ++i)
        text += (i ? "," : "") + std::string("{\"id\":") + std::to_string(i) +
                ",\"name\":\"goods_" + std::to_string(i) + "\",\"max\":99}";
    text += "],\"items\":[";
    for (int i = 0; i < entries; ++i) {
        const std::string n = std::to_string(i);
        text += (i ? "," : "") + std::string("{\"entry_id\":\"entry_") + n +
                "\",\"item\":\"coins\",\"name\":\"Pack " + n +
                "\",\"description\":\"coins\",\"locale\":\"en_US=USD\",\"quantity\":" +
                std::to_string(100 + i) +
                ",\"billing_methods\":[{\"type\":\"ios\",\"name\":\"ios\",\"currency\":\"USD\","
                "\"currency_symbol\":\"$\",\"price\":" +
                std::to_string(i % 50) + ".99,\"display_price\":\"$" + std::to_string(i % 50) +
                ".99\"}]}";
    }
    return text + "]}";
}

// The fields of every entry of a written array, read back with RapidJSON.
std::vector<Fields> FieldsOf(const std::string& array) {
    rapidjson::Document parsed;
    parsed.Parse<rapidjson::kParseFullPrecisionFlag>(array.c_str());
    std::vector<Fields> fields;
    if (parsed.HasParseError() || !parsed.IsArray())
        return fields;
    for (const auto& entry : parsed.GetArray()) {
        const auto& billing = entry["billing_methods"][0];
        fields.push_back({entry["entry_id"].GetString(), entry["item"].GetString(),
                          entry["name"].GetString(), entry["locale"].GetString(),
                          billing["currency"].GetString(), billing["display_price"].GetString(),
                          entry["quantity"].GetInt(), billing["price"].GetDouble()});
    }
    return fields;
}

std::string StoreRoad(const std::string& document) {
    iap::StoreItemCRMArray catalogue;
    if (catalogue.ReadGameObject(document) != 0)
        return "";
    kqwebtools::JsonWriter writer;
    catalogue.write(writer);
    return writer.ToString();
}

std::string RapidJsonRoad(const std::string& document) {
    rapidjson::Document parsed;
    parsed.Parse<rapidjson::kParseFullPrecisionFlag>(document.c_str());
    parsed.RemoveMember("game_object");
    std::vector<Fields> entries;
    for (const auto& entry : parsed["items"].GetArray()) {
        const auto& billing = entry["billing_methods"][0];
        entries.push_back({entry["entry_id"].GetString(), entry["item"].GetString(),
                           entry["name"].GetString(), entry["locale"].GetString(),
                           billing["currency"].GetString(), billing["display_price"].GetString(),
                           entry["quantity"].GetInt(), billing["price"].GetDouble()});
    }
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    writer.StartArray();
    for (const Fields& f : entries) {
        writer.StartObject();
        writer.Key("billing_methods");
        writer.StartArray();
        writer.StartObject();
        writer.Key("currency");
        writer.String(f.currency.c_str());
        writer.Key("display_price");
        writer.String(f.displayPrice.c_str());
        writer.Key("price");
        writer.Double(f.price);
        writer.EndObject();
        writer.EndArray();
        writer.Key("entry_id");
        writer.String(f.entryId.c_str());
        writer.Key("item");
        writer.String(f.item.c_str());
        writer.Key("locale");
        writer.String(f.locale.c_str());
        writer.Key("name");
        writer.String(f.name.c_str());
        writer.Key("quantity");
        writer.Int(f.quantity);
        writer.EndObject();
    }
    writer.EndArray();
    return std::string(out.GetString(), out.GetSize());
}

std::string JsonCppRoad(const std::string& document) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    if (!reader->parse(document.data(), document.data() + document.size(), &parsed, nullptr))
        return "";
    parsed.removeMember("game_object");
    Json::Value array(Json::arrayValue);
    for (const Json::Value& entry : parsed["items"]) {
        const Json::Value& billing = entry["billing_methods"][0];
        Json::Value out(Json::objectValue);
        Json::Value method(Json::objectValue);
        method["currency"] = billing["currency"].asString();
        method["display_price"] = billing["display_price"].asString();
        method["price"] = billing["price"].asDouble();
        out["billing_methods"].append(method);
        for (const char* key : {"entry_id", "item", "locale", "name"})
            out[key] = entry[key].asString();
        out["quantity"] = entry["quantity"].asInt();
        array.append(out);
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, array);
}

const std::string& DocumentOf(int entries) {
    static std::map<int, std::string> documents;
    auto found = documents.find(entries);
    if (found == documents.end())
        found = documents.emplace(entries, Document(entries)).first;
    return found->second;
}

void CheckEqual(int entries) {
    const std::string& document = DocumentOf(entries);
    const std::vector<Fields> ours = FieldsOf(StoreRoad(document));
    if (ours.size() != static_cast<size_t>(entries) || ours != FieldsOf(RapidJsonRoad(document)) ||
        ours != FieldsOf(JsonCppRoad(document))) {
        std::fprintf(stderr, "the roads differ for %d entries (%zu, %zu, %zu)\n", entries,
                     ours.size(), FieldsOf(RapidJsonRoad(document)).size(),
                     FieldsOf(JsonCppRoad(document)).size());
        std::abort();
    }
}

template <std::string (*Road)(const std::string&)>
void BM_Catalogue(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    iap::Console::CreateInstance();
    CheckEqual(entries);
    const std::string& document = DocumentOf(entries);
    for (auto _ : state)
        benchmark::DoNotOptimize(Road(document));
    iap::Console::DestroyInstance();
}
BENCHMARK_TEMPLATE(BM_Catalogue, StoreRoad)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Catalogue, RapidJsonRoad)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Catalogue, JsonCppRoad)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
