// Parses arbitrary bytes with JsonReader and reads everything in them
// through the typed, Variant and container reads, writing Variants back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "kqwebtools/json.h"

namespace {

void Walk(const kqwebtools::JsonReader& reader, int depth) {
    int32_t i = 0;
    uint32_t u = 0;
    double d = 0;
    bool b = false;
    std::string s;
    (void)reader.ReadInt(i);
    (void)reader.ReadUInt(u);
    (void)reader.ReadDouble(d);
    (void)reader.ReadBool(b);
    (void)reader.ReadString(s);
    kqwebtools::Variant variant;
    if (reader.Read(variant) == 0) {
        kqwebtools::JsonWriter writer;
        (void)writer.Write(variant);
        (void)writer.ToString();
    }
    kqwebtools::StringPairList pairs;
    (void)reader.ReadStringMap(pairs);
    std::vector<std::pair<uint32_t, std::string>> elements;
    (void)reader.ReadStringArray(elements);
    static const char* const kExcluded[] = {"id", "name"};
    std::map<std::string, kqwebtools::Variant> rest;
    (void)reader.ReadExcludeItems(kExcluded, kExcluded + 2, rest);
    (void)(reader >> kqwebtools::JsonReader::ByName<int32_t>{"id", i});
    (void)(reader >> kqwebtools::JsonReader::ByIndex<std::string>{0, s});
    if (depth > 8) {
        return;
    }
    int visited = 0;
    for (auto it = reader.begin(); it != reader.end() && visited < 64; ++it, ++visited) {
        (void)it.index();
        Walk(*it, depth + 1);
    }
}

// The values of a parsed tree, walked without recursion: the parse takes
// 64 levels, and the fuzzer's inputs reach them.
size_t ParsedValues(const Json::Value& root) {
    std::vector<const Json::Value*> open = {&root};
    size_t count = 0;
    while (!open.empty()) {
        const Json::Value* value = open.back();
        open.pop_back();
        ++count;
        if (value->isArray() || value->isObject()) {
            for (const Json::Value& element : *value) {
                open.push_back(&element);
            }
        }
    }
    return count;
}

// A reader's budget is checked on the count before it parses: the count
// may be above what the parse holds (a trailing comma, text after the
// value), never below it, and a limit cuts it short only past the limit.
void CheckValueCount(const std::string& text) {
    const size_t all = kqwebtools::JsonValueCount(text.data(), text.size(), SIZE_MAX - 2);
    Json::Value parsed;
    if (kqwebtools::ParseJson(text.data(), text.size(), parsed) == 0 &&
        all < ParsedValues(parsed)) {
        std::abort();
    }
    for (const size_t limit : {size_t(1), size_t(3), size_t(16), all, all - 1}) {
        const size_t counted = kqwebtools::JsonValueCount(text.data(), text.size(), limit);
        if ((counted > limit) != (all > limit) || (all <= limit && counted != all)) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckValueCount(text);
    kqwebtools::JsonReader reader;
    (void)reader.Parse(text);
    (void)reader.ToString();
    Walk(reader, 0);
    kqwebtools::JsonWriter writer;
    (void)writer.Parse(text);
    (void)writer.WriteMemberText("k", text);
    return 0;
}
