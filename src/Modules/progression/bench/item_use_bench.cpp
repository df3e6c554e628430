// 1,000 item uses with next-frame delivery over a save whose game-object
// document has 500 members: the item manager over JsonCpp documents, beside
// the same edits written directly against a RapidJSON document (find the
// member, lower it, hand the document on). Both must end with equal
// documents before anything is timed.
#include <benchmark/benchmark.h>
#include <json/value.h>
#include <json/writer.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "item_manager.h"

namespace {

constexpr int kMembers = 500;
constexpr int kUses = 1000;
// Each use takes the item of member (use * 7) % kMembers.
int MemberOf(int use) {
    return (use * 7) % kMembers;
}

std::string IndexName(int member) {
    return std::to_string(1000 + member);
}

class BenchStore : public IItemStore {
public:
    bool HasProduct(const std::string&) override { return true; }
    std::string GetServerIndex(const std::string& name) override { return name.substr(5); }
    int32_t GetOwnedCount(const std::string&) override { return 1; }
    void SetOwnedCount(const std::string&, int32_t) override {}
    bool GetProductNameForIndex(const std::string&, std::string&, int32_t&) override {
        return false;
    }
    void SetNamedGoods(const Json::Value&) override {}
    void SetGameObjects(const Json::Value& goods) override { last = goods.size(); }
    size_t last = 0;
};

class BenchStock : public IItemStock {
public:
    Json::Value GetKeyMap() override { return keyMap; }
    void ReplaceKeyMap(const Json::Value& map) override { keyMap = map; }
    Json::Value keyMap;
};

Json::Value StartingKeyMap() {
    Json::Value keyMap(Json::objectValue);
    keyMap["_inventory"] = Json::Value(Json::objectValue);
    keyMap["_go"] = Json::Value(Json::objectValue);
    for (int m = 0; m < kMembers; ++m) {
        keyMap["_go"][IndexName(m)] = 5;
    }
    return keyMap;
}

std::string CatalogueText() {
    std::string text = "<Items>";
    for (int m = 0; m < kMembers; ++m) {
        text += "<Item name=\"item_" + IndexName(m) +
                "\"><category name=\"OffLine\"/><id name=\"1\"/><effect name=\"Booster\"/>"
                "<ui icon=\"i\" title=\"t\" desc=\"d\"/></Item>";
    }
    return text + "</Items>";
}

// Our road: UseItem, then the next frame's Update, per use.
Json::Value RunItemManager(CItemManager& items, const std::vector<FixedString128>& names) {
    BenchStore store;
    BenchStock stock;
    stock.keyMap = StartingKeyMap();
    items.SetStore(&store);
    items.SetStock(&stock);
    int delivered = 0;
    for (int use = 0; use < kUses; ++use) {
        items.UseItem(
            names[static_cast<size_t>(MemberOf(use))], 1,
            [&delivered](int32_t, const FixedString128&, int32_t, void*) { ++delivered; }, nullptr);
        items.Update();
    }
    if (delivered != kUses) {
        std::fprintf(stderr, "item uses: %d of %d delivered\n", delivered, kUses);
        std::abort();
    }
    items.SetStore(nullptr);
    items.SetStock(nullptr);
    return stock.keyMap["_go"];
}

// The peer: the same edits on a RapidJSON document, members in the same
// (sorted) order, with the goods copied out for the store as ours does.
std::string RunRapidJson() {
    rapidjson::Document keyMap(rapidjson::kObjectType);
    auto& allocator = keyMap.GetAllocator();
    rapidjson::Value go(rapidjson::kObjectType);
    std::vector<std::string> names;
    for (int m = 0; m < kMembers; ++m) {
        names.push_back(IndexName(m));
    }
    for (const std::string& name : names) {
        rapidjson::Value key(name.c_str(), allocator);
        go.AddMember(key, 5, allocator);
    }
    rapidjson::Value inventory(rapidjson::kObjectType);
    keyMap.AddMember("_inventory", inventory, allocator);
    keyMap.AddMember("_go", go, allocator);
    int delivered = 0;
    for (int use = 0; use < kUses; ++use) {
        rapidjson::Value& goods = keyMap["_go"];
        const std::string& index = names[static_cast<size_t>(MemberOf(use))];
        // One look-up, as ours makes; the member iterators' comparison is
        // ambiguous under C++20's reversed operators, so the end is tested by
        // the member count instead.
        const auto member = goods.FindMember(index.c_str());
        const bool found =
            member - goods.MemberBegin() < static_cast<ptrdiff_t>(goods.MemberCount());
        if (found && member->value.IsInt() && member->value.GetInt() > 0) {
            member->value.SetInt(member->value.GetInt() - 1);
        }
        rapidjson::Document copy;
        copy.CopyFrom(goods, copy.GetAllocator());
        benchmark::DoNotOptimize(copy.MemberCount());
        ++delivered;
    }
    benchmark::DoNotOptimize(delivered);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    keyMap["_go"].Accept(writer);
    return buffer.GetString();
}

std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

struct Fixture {
    Fixture() {
        const std::string text = CatalogueText();
        items.LoadItemXml(text.data(), text.size());
        for (int m = 0; m < kMembers; ++m) {
            names.emplace_back("item_" + IndexName(m));
        }
        const std::string ours = Compact(RunItemManager(items, names));
        const std::string peer = RunRapidJson();
        if (ours != peer) {
            std::fprintf(stderr, "item uses: the documents differ\n%s\n%s\n", ours.c_str(),
                         peer.c_str());
            std::abort();
        }
    }
    CItemManager items;
    std::vector<FixedString128> names;
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_ItemUsesNextFrame(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RunItemManager(f.items, f.names));
    }
}
BENCHMARK(BM_ItemUsesNextFrame)->Unit(benchmark::kMillisecond);

void BM_ItemUsesRapidJson(benchmark::State& state) {
    Shared();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RunRapidJson());
    }
}
BENCHMARK(BM_ItemUsesRapidJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
