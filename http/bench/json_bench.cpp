// Reading every field of a generated 5 MB catalogue: through JsonReader (its
// iterators and by-name reads, as the store reads its records), through
// JsonCpp directly, and through RapidJSON. The three sums are checked equal
// before anything is timed.
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/value.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "kqwebtools/json.h"

namespace {

// Items of id, name, price (two decimals), count, availability and tags.
const std::string& Catalogue() {
    static const std::string* text = [] {
        auto* out = new std::string("{\"items\":[");
        uint32_t seed = 12345;
        const auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (int i = 0; out->size() < 5u * 1024 * 1024; ++i) {
            if (i != 0) {
                *out += ",";
            }
            *out += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " +
                    std::to_string(next() % 100000) +
                    "\",\"price\":" + std::to_string(next() % 100000 / 100) + "." +
                    std::to_string(10 + next() % 90) +
                    ",\"count\":" + std::to_string(next() % 5000) +
                    ",\"available\":" + (next() % 2 ? "true" : "false") + ",\"tags\":[\"t" +
                    std::to_string(next() % 50) + "\",\"u" + std::to_string(next() % 50) + "\"]}";
        }
        *out += "]}";
        return out;
    }();
    return *text;
}

struct Sum {
    int64_t ids = 0;
    int64_t cents = 0;
    int64_t counts = 0;
    int64_t available = 0;
    int64_t textBytes = 0;
    bool operator==(const Sum& o) const {
        return ids == o.ids && cents == o.cents && counts == o.counts && available == o.available &&
               textBytes == o.textBytes;
    }
};

Sum ReadWithJsonReader(const std::string& text) {
    Sum sum;
    kqwebtools::JsonReader root(text);
    kqwebtools::JsonReader items = root["items"];
    for (auto it = items.begin(); it != items.end(); ++it) {
        const kqwebtools::JsonReader item = *it;
        int32_t id = 0, count = 0;
        double price = 0;
        bool available = false;
        std::string name;
        item >> kqwebtools::JsonReader::ByName<int32_t>{"id", id};
        item >> kqwebtools::JsonReader::ByName<double>{"price", price};
        item >> kqwebtools::JsonReader::ByName<int32_t>{"count", count};
        item >> kqwebtools::JsonReader::ByName<bool>{"available", available};
        item >> kqwebtools::JsonReader::ByName<std::string>{"name", name};
        const kqwebtools::JsonReader tags = item["tags"];
        for (auto tag = tags.begin(); tag != tags.end(); ++tag) {
            std::string value;
            (*tag).ReadString(value);
            sum.textBytes += static_cast<int64_t>(value.size());
        }
        sum.ids += id;
        sum.cents += std::llround(price * 100);
        sum.counts += count;
        sum.available += available ? 1 : 0;
        sum.textBytes += static_cast<int64_t>(name.size());
    }
    return sum;
}

Sum ReadWithJsonCpp(const std::string& text) {
    Sum sum;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    for (const Json::Value& item : root["items"]) {
        sum.ids += item["id"].asInt();
        sum.cents += std::llround(item["price"].asDouble() * 100);
        sum.counts += item["count"].asInt();
        sum.available += item["available"].asBool() ? 1 : 0;
        sum.textBytes += static_cast<int64_t>(item["name"].asString().size());
        for (const Json::Value& tag : item["tags"]) {
            sum.textBytes += static_cast<int64_t>(tag.asString().size());
        }
    }
    return sum;
}

Sum ReadWithRapidJson(const std::string& text) {
    Sum sum;
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    for (const auto& item : document["items"].GetArray()) {
        sum.ids += item["id"].GetInt();
        sum.cents += std::llround(item["price"].GetDouble() * 100);
        sum.counts += item["count"].GetInt();
        sum.available += item["available"].GetBool() ? 1 : 0;
        sum.textBytes += static_cast<int64_t>(item["name"].GetStringLength());
        for (const auto& tag : item["tags"].GetArray()) {
            sum.textBytes += static_cast<int64_t>(tag.GetStringLength());
        }
    }
    return sum;
}

bool SumsAgree() {
    static const bool agree = [] {
        const Sum ours = ReadWithJsonReader(Catalogue());
        return ours.ids > 0 && ours == ReadWithJsonCpp(Catalogue()) &&
               ours == ReadWithRapidJson(Catalogue());
    }();
    return agree;
}

template <Sum (*Read)(const std::string&)>
void Measure(benchmark::State& state) {
    if (!SumsAgree()) {
        state.SkipWithError("the three readers disagree");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(Read(Catalogue()).ids);
    }
    state.SetBytesProcessed(static_cast<int64_t>(Catalogue().size()) * state.iterations());
}

void BM_JsonReaderCatalogue(benchmark::State& state) {
    Measure<&ReadWithJsonReader>(state);
}
void BM_JsonCppCatalogue(benchmark::State& state) {
    Measure<&ReadWithJsonCpp>(state);
}
void BM_RapidJsonCatalogue(benchmark::State& state) {
    Measure<&ReadWithRapidJson>(state);
}

BENCHMARK(BM_JsonReaderCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonCppCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonCatalogue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
