// Member reads, writes and enumeration of a script object (the runtime's
// SwfHash with case-folded names) beside what a user would pick instead: a
// std::unordered_map from std::string with a case-folding hash and equality.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/script_objects/as_object.h"

namespace {

std::vector<std::string> memberNames(int count) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        out.push_back((i % 4 ? "member" : "onRelease") + std::to_string(i * 131));
    }
    return out;
}

// The runtime's own name hash and case-insensitive comparison, so that the
// two sides differ only in the table.
struct FoldHash {
    size_t operator()(const std::string& s) const {
        return swf::SwfString::hashBytes(s.data(), static_cast<int32_t>(s.size()));
    }
};
struct FoldEqual {
    bool operator()(const std::string& a, const std::string& b) const {
        return a.size() == b.size() && swf::swfStricmp(a.c_str(), b.c_str()) == 0;
    }
};
using FoldMap = std::unordered_map<std::string, swf::ASValue, FoldHash, FoldEqual>;

// What one pass leaves: the sum of every value read and the number of
// members enumerated; both sides must agree before either is timed.
struct PassResult {
    double sum = 0;
    size_t listed = 0;
    bool operator==(const PassResult&) const = default;
};

PassResult objectPass(const std::vector<swf::SwfString>& keys) {
    swf::RefPtr<swf::ASObject> object(new swf::ASObject(nullptr));
    for (size_t i = 0; i < keys.size(); ++i) {
        object->setMemberByName(keys[i], swf::ASValue::number(static_cast<double>(i)));
    }
    PassResult result;
    swf::ASValue out;
    for (int round = 0; round < 4; ++round) {
        for (const swf::SwfString& key : keys) {
            object->getMemberByName(key, out);
            result.sum += out.getNumber();
        }
    }
    swf::SwfArray<swf::ASValue> listed;
    object->enumerateMembers(listed);
    result.listed = static_cast<size_t>(listed.size());
    return result;
}

PassResult mapPass(const std::vector<std::string>& names) {
    FoldMap map;
    for (size_t i = 0; i < names.size(); ++i) {
        map[names[i]] = swf::ASValue::number(static_cast<double>(i));
    }
    PassResult result;
    for (int round = 0; round < 4; ++round) {
        for (const std::string& key : names) {
            auto it = map.find(key);
            result.sum += it != map.end() ? it->second.getNumber() : 0;
        }
    }
    std::vector<std::string> listed;
    listed.reserve(map.size());
    for (const auto& [name, value] : map) {
        if ((value.flags() & swf::ASValue::kHidden) == 0) {
            listed.push_back(name);
        }
    }
    result.listed = listed.size();
    return result;
}

// Names are made once as the runtime keeps them (strings with a cached
// hash) and as std::string for the map: neither side pays for conversion.
struct Names {
    explicit Names(int count) : text(memberNames(count)) {
        keys.reserve(text.size());
        for (const std::string& name : text) {
            keys.emplace_back(name.c_str());
        }
    }
    std::vector<std::string> text;
    std::vector<swf::SwfString> keys;
};

void BM_ObjectMembersSetGetEnumerate(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Names names(count);
    if (!(objectPass(names.keys) == mapPass(names.text))) {
        state.SkipWithError("the object and the map disagree");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(objectPass(names.keys));
    }
    state.SetItemsProcessed(state.iterations() * count * 6);
}
BENCHMARK(BM_ObjectMembersSetGetEnumerate)->Arg(8)->Arg(64)->Arg(1024);

void BM_UnorderedMapSetGetEnumerate(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Names names(count);
    if (!(objectPass(names.keys) == mapPass(names.text))) {
        state.SkipWithError("the map and the object disagree");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(mapPass(names.text));
    }
    state.SetItemsProcessed(state.iterations() * count * 6);
}
BENCHMARK(BM_UnorderedMapSetGetEnumerate)->Arg(8)->Arg(64)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
