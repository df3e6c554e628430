// A page of 100 friends as a social network answers it, parsed, copied three
// times (as the request hands it from the answer to the queue and on to the
// game) and read into the library's user records: through JsonCpp and
// through RapidJSON. The records both make are checked equal before
// anything is timed.
#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/value.h>
#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <string>

#include "KQSocialLib/SNSRecords.h"

namespace {

using sociallib::SNSUserData;
using Records = std::map<std::string, SNSUserData>;

// Built on the first call and never freed, so the reference stays valid for the whole run. The
// first call comes from RecordsAgree(), which keeps the building out of the timed loops.
const std::string& Page() {
    static const std::string* text = [] {
        auto* out = new std::string("{\"data\":[");
        for (int i = 0; i < 100; ++i) {
            if (i != 0)
                *out += ",";
            // The ids differ, from 100000000 to 100000000 + 99 * 7919 = 100783981, so the map ends
            // up with 100 records and none is dropped as a duplicate.
            const std::string id = std::to_string(100000000 + i * 7919);
            *out += "{\"id\":\"" + id + "\",\"name\":\"Friend " + std::to_string(i) +
                    " Surname\",\"installed\":" + (i % 3 == 0 ? "true" : "false") +
                    ",\"picture\":{\"data\":{\"is_silhouette\":false,\"url\":"
                    "\"https://pictures.example.invalid/" +
                    id + "/picture.jpg?size=large\"}}}";
        }
        *out += "],\"paging\":{\"cursors\":{\"before\":\"QVFIU\",\"after\":\"QVFIA\"}}}";
        return out;
    }();
    return *text;
}

Records ReadWithJsonCpp(const std::string& text) {
    Json::Value parsed;
    Json::Reader().parse(text, parsed, false);
    // Each assignment copies the whole tree, which is the cost this benchmark wants to include.
    Json::Value first = parsed;
    Json::Value second = first;
    // Const on purpose: the const operator[] gives a null value for a missing member, where the
    // other one would insert it into the tree.
    const Json::Value third = second;
    Records records;
    for (const Json::Value& friendValue : third["data"]) {
        std::map<std::string, std::string> fields;
        fields["id"] = friendValue["id"].asString();
        fields["name"] = friendValue["name"].asString();
        fields["installed"] = friendValue["installed"].asBool() ? "1" : "0";
        fields["picture"] = friendValue["picture"]["data"]["url"].asString();
        // emplace keeps the record already there when an id comes twice. The RapidJSON reader does
        // the same, so both treat duplicates alike.
        records.emplace(fields["id"], SNSUserData(fields));
    }
    return records;
}

// Gives an empty string when the member is missing or isn't a string. The tests come before the
// lookup because RapidJSON's operator[] asserts on a missing name instead of giving null. The
// length is passed along so that a zero byte inside the text doesn't cut it short.
std::string RapidText(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject() || !object.HasMember(name) || !object[name].IsString())
        return {};
    const rapidjson::Value& value = object[name];
    return std::string(value.GetString(), value.GetStringLength());
}

Records ReadWithRapidJson(const std::string& text) {
    rapidjson::Document parsed;
    parsed.Parse(text.data(), text.size());
    rapidjson::Document first;
    // A RapidJSON document can't be copied by plain assignment, so CopyFrom makes the deep copy,
    // with the target's own allocator holding the new nodes. The three copies match those in
    // ReadWithJsonCpp().
    first.CopyFrom(parsed, first.GetAllocator());
    rapidjson::Document second;
    second.CopyFrom(first, second.GetAllocator());
    rapidjson::Document third;
    third.CopyFrom(second, third.GetAllocator());
    Records records;
    // A text that fails to parse leaves the document null, which ends here with no records.
    if (!third.IsObject() || !third.HasMember("data") || !third["data"].IsArray())
        return records;
    const rapidjson::Value& data = third["data"];
    for (rapidjson::SizeType i = 0; i < data.Size(); ++i) {
        const rapidjson::Value& friendValue = data[i];
        std::map<std::string, std::string> fields;
        fields["id"] = RapidText(friendValue, "id");
        fields["name"] = RapidText(friendValue, "name");
        // HasMember needs an object, so each element of "data" must be one, as Page() makes them.
        fields["installed"] =
            friendValue.HasMember("installed") && friendValue["installed"].IsTrue() ? "1" : "0";
        // Stays empty when a level of picture, data or url is missing, so the field is always set,
        // as in the JsonCpp reader.
        std::string url;
        if (friendValue.HasMember("picture") && friendValue["picture"].IsObject() &&
            friendValue["picture"].HasMember("data"))
            url = RapidText(friendValue["picture"]["data"], "url");
        fields["picture"] = url;
        records.emplace(fields["id"], SNSUserData(fields));
    }
    return records;
}

bool RecordsAgree() {
    // Worked out once, on the first call; later benchmarks and repeated runs get the stored
    // answer.
    static const bool agree = [] {
        const Records a = ReadWithJsonCpp(Page());
        const Records b = ReadWithRapidJson(Page());
        // The test for 100 catches the case where both readers fail alike: two empty maps would
        // otherwise agree. With equal sizes, finding every record of a in b is enough to make the
        // two sets the same.
        if (a.size() != 100 || a.size() != b.size())
            return false;
        for (const auto& [id, user] : a) {
            auto other = b.find(id);
            if (other == b.end() || other->second.m_fields != user.m_fields)
                return false;
        }
        return true;
    }();
    return agree;
}

// The reader is a template argument, so each benchmark gets its own loop with the call fixed at
// compile time.
template <Records (*Read)(const std::string&)>
void Measure(benchmark::State& state) {
    if (!RecordsAgree()) {
        state.SkipWithError("the two readers disagree");
        return;
    }
    // One iteration covers the parse, the three copies, the building of the records and the
    // freeing of them all. Using the size keeps the work from being optimized away.
    for (auto _ : state)
        benchmark::DoNotOptimize(Read(Page()).size());
    // Counts the page's text once per iteration, so the rate reported is JSON input per second and
    // leaves the copies out of the byte count.
    state.SetBytesProcessed(static_cast<int64_t>(Page().size()) * state.iterations());
}

void BM_JsonCppFriendsPage(benchmark::State& state) {
    Measure<&ReadWithJsonCpp>(state);
}
void BM_RapidJsonFriendsPage(benchmark::State& state) {
    Measure<&ReadWithRapidJson>(state);
}

BENCHMARK(BM_JsonCppFriendsPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RapidJsonFriendsPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
