// Interned-name lookups and comparisons beside a plain string-keyed map. Every
// side must find the same entry for every name, and none for a name never
// stored, before any is timed.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "vertix/core/const_string.h"
#include "vertix/engine.h"

namespace {

// Times finding an interned name by its text, a map keyed by strings and a map keyed by interned
// names, then copying and comparing both kinds of string. Before its timed loop each benchmark
// runs an agreement check and skips with an error if that fails, so no time is reported for
// lookups that give wrong answers. The check opens and closes its own engine scope, and a
// benchmark that uses interned names opens another only afterwards, so the scopes never nest.
std::vector<std::string> makeNames(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        // The names share a long prefix and differ in the number: 0, 7919, 15838 and so on. The
        // product is an int, which holds for counts up to 271182; the largest used here, 4096,
        // ends at 32428305.
        names.push_back("material.parameter." + std::to_string(i * 7919));
    }
    return names;
}

// Declare it before any interned string in the same block: locals are destroyed in reverse order,
// so the strings are gone before exitEngine runs.
struct EngineScope {
    EngineScope() { vertix::initEngine(); }
    ~EngineScope() { vertix::exitEngine(); }
};

// Hashes the address of the entry, which suits equality only because equal names share one entry.
// The shift drops the low four bits: 0x1230 and 0x1240 give 0x123 and 0x124, while 0x1230 and
// 0x1238 would collide, which the map resolves by comparing keys.
struct SInternedHash {
    size_t operator()(const vertix::core::SConstString& s) const {
        return reinterpret_cast<size_t>(s.getEntry()) >> 4;
    }
};

// The interned find, the string-keyed map and the map keyed by interned name
// answer the same for every name: the interned entry held for it, its index
// in both maps; and a name never stored is found by none.
bool lookupsAgree(int count) {
    EngineScope engine;
    const std::vector<std::string> names = makeNames(count);
    std::vector<vertix::core::SConstString> held;
    std::unordered_map<std::string, int> byString;
    std::unordered_map<vertix::core::SConstString, int, SInternedHash> byInterned;
    for (size_t n = 0; n < names.size(); ++n) {
        held.emplace_back(names[n].c_str());
        byString.emplace(names[n], static_cast<int>(n));
        byInterned.emplace(held.back(), static_cast<int>(n));
    }
    for (size_t n = 0; n < names.size(); ++n) {
        const vertix::core::SConstString found = vertix::core::SConstString::find(names[n].c_str());
        const auto inStrings = byString.find(names[n]);
        const auto inInterned = byInterned.find(found);
        // The null test must come before the text comparison, since comparing a std::string with a
        // null pointer is undefined; the || chain stops at the first true condition.
        if (!(found == held[n]) || found.c_str() == nullptr || names[n] != found.c_str() ||
            inStrings == byString.end() || inStrings->second != static_cast<int>(n) ||
            inInterned == byInterned.end() || inInterned->second != static_cast<int>(n)) {
            return false;
        }
    }
    // The names from makeNames end in digits, so this one cannot match any of them. The lookup
    // must not store it either: a null entry is expected back.
    const char* missing = "material.parameter.never.stored";
    return vertix::core::SConstString::find(missing).getEntry() == nullptr &&
           byString.find(missing) == byString.end();
}

bool copiesCompareTheSame() {
    EngineScope engine;
    // Built separately from the same text, so their equality must come from interning and not from
    // copying.
    const vertix::core::SConstString a("diffuseColor");
    const vertix::core::SConstString b("diffuseColor");
    const vertix::core::SConstString other("specularColor");
    const std::string sa = "diffuseColor", sb = "diffuseColor", sother = "specularColor";
    const vertix::core::SConstString copy = a;
    const std::string scopy = sa;
    // The first two comparisons demand that both kinds of string agree; the last two fix the
    // actual answers, so being wrong in the same way does not pass.
    return (copy == b) == (scopy == sb) && (copy == other) == (scopy == sother) && copy == b &&
           !(copy == other);
}

constexpr const char* kDifferent = "the interned names and the string maps find different entries";

void BM_InternedFind(benchmark::State& state) {
    if (!lookupsAgree(static_cast<int>(state.range(0)))) {
        state.SkipWithError(kDifferent);
        return;
    }
    EngineScope engine;
    std::vector<std::string> names = makeNames(static_cast<int>(state.range(0)));
    // Nothing reads this vector later, but filling it is what stores the names that the timed
    // finds look for.
    std::vector<vertix::core::SConstString> held;
    for (const std::string& name : names) {
        held.emplace_back(name.c_str());
    }
    size_t i = 0;
    for (auto _ : state) {
        // The index wraps, so with 64 names the 65th iteration starts again at the first. The
        // other lookup benchmarks step the same way and carry the same cost.
        vertix::core::SConstString found =
            vertix::core::SConstString::find(names[i++ % names.size()].c_str());
        // Without this the compiler could drop a lookup whose result is unused.
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_InternedFind)->Arg(64)->Arg(4096);

void BM_UnorderedMapFind(benchmark::State& state) {
    if (!lookupsAgree(static_cast<int>(state.range(0)))) {
        state.SkipWithError(kDifferent);
        return;
    }
    // Plain strings need no engine, so no scope is opened here.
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
    if (!lookupsAgree(static_cast<int>(state.range(0)))) {
        state.SkipWithError(kDifferent);
        return;
    }
    EngineScope engine;
    std::vector<std::string> names = makeNames(static_cast<int>(state.range(0)));
    std::unordered_map<vertix::core::SConstString, int, SInternedHash> map;
    // The keys are interned before timing starts, so the loop measures the map alone, without the
    // text lookup that BM_InternedFind pays for.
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
    if (!copiesCompareTheSame()) {
        state.SkipWithError("interned and string copies compare differently");
        return;
    }
    EngineScope engine;
    vertix::core::SConstString a("diffuseColor");
    vertix::core::SConstString b("diffuseColor");
    for (auto _ : state) {
        // The copy is made and destroyed within the iteration, so both are part of the measured
        // time, as in the string version.
        vertix::core::SConstString copy = a;
        benchmark::DoNotOptimize(copy == b);
    }
}
BENCHMARK(BM_InternedCopyAndCompare);

void BM_StringCopyAndCompare(benchmark::State& state) {
    if (!copiesCompareTheSame()) {
        state.SkipWithError("interned and string copies compare differently");
        return;
    }
    // At 22 characters this exceeds the 15 that libstdc++ stores inside the string object, so
    // there each copy allocates memory.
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
