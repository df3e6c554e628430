// Interned-name lookups and comparisons beside a plain string-keyed map.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "vertix/core/const_string.h"
#include "vertix/engine.h"

namespace {

std::vector<std::string> makeNames(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back("material.parameter." + std::to_string(i * 7919));
    }
    return names;
}

struct EngineScope {
    EngineScope() { vertix::initEngine(); }
    ~EngineScope() { vertix::exitEngine(); }
};

void BM_InternedFind(benchmark::State& state) {
    EngineScope engine;
    std::vector<std::string> names = makeNames(static_cast<int>(state.range(0)));
    std::vector<vertix::core::SConstString> held;
    for (const std::string& name : names) {
        held.emplace_back(name.c_str());
    }
    size_t i = 0;
    for (auto _ : state) {
        vertix::core::SConstString found =
            vertix::core::SConstString::find(names[i++ % names.size()].c_str());
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_InternedFind)->Arg(64)->Arg(4096);

void BM_UnorderedMapFind(benchmark::State& state) {
    std::vector<std::string> names = makeNames(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, int> map;
    for (size_t n = 0; n < names.size(); ++n) {
        map.emplace(names[n], static_cast<int>(n));
    }
    size_t i = 0;
    for (auto _ : state) {
        auto found = map.find(names[i++ % names.size()]);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_UnorderedMapFind)->Arg(64)->Arg(4096);

// Keyed by interned name: hashing and comparing are pointer operations.
void BM_MapKeyedByInternedName(benchmark::State& state) {
    EngineScope engine;
    std::vector<std::string> names = makeNames(static_cast<int>(state.range(0)));
    struct Hash {
        size_t operator()(const vertix::core::SConstString& s) const {
            return reinterpret_cast<size_t>(s.getEntry()) >> 4;
        }
    };
    std::unordered_map<vertix::core::SConstString, int, Hash> map;
    std::vector<vertix::core::SConstString> keys;
    for (size_t n = 0; n < names.size(); ++n) {
        keys.emplace_back(names[n].c_str());
        map.emplace(keys.back(), static_cast<int>(n));
    }
    size_t i = 0;
    for (auto _ : state) {
        auto found = map.find(keys[i++ % keys.size()]);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_MapKeyedByInternedName)->Arg(64)->Arg(4096);

void BM_InternedCopyAndCompare(benchmark::State& state) {
    EngineScope engine;
    vertix::core::SConstString a("diffuseColor");
    vertix::core::SConstString b("diffuseColor");
    for (auto _ : state) {
        vertix::core::SConstString copy = a;
        benchmark::DoNotOptimize(copy == b);
    }
}
BENCHMARK(BM_InternedCopyAndCompare);

void BM_StringCopyAndCompare(benchmark::State& state) {
    std::string a = "diffuseColor.parameter";
    std::string b = "diffuseColor.parameter";
    for (auto _ : state) {
        std::string copy = a;
        benchmark::DoNotOptimize(copy == b);
    }
}
BENCHMARK(BM_StringCopyAndCompare);

}  // namespace

BENCHMARK_MAIN();
