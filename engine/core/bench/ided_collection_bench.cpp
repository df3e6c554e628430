// Lookups in the name- and id-keyed collection: by name and by id, from one
// thread and from several at once (every lookup takes the collection's spin
// lock, so that it never sees an insert half done). Before it is timed, both
// lookups must give what a plain map of the same inserts gives: the id insert
// answered for each name and the value stored under each id.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "vertix/core/ided_collection.h"

namespace {

struct SBenchValue {
    std::atomic<int32_t> count{0};
    int32_t getReferenceCount() const { return count.load(); }
};
void intrusive_ptr_add_ref(SBenchValue* value) {
    value->count.fetch_add(1, std::memory_order_relaxed);
}
void intrusive_ptr_release(SBenchValue* value) {
    if (value->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete value;
    }
}

struct SBenchProperties {
    struct SEntry {};
    struct SCollection {};
};

using TBenchCollection =
    vertix::core::detail::SIDedCollection<boost::intrusive_ptr<SBenchValue>, unsigned short, false,
                                          SBenchProperties,
                                          vertix::core::detail::sidedcollection::SValueTraits, 1>;

constexpr int kEntries = 1000;

struct SFilled {
    SFilled() {
        for (int i = 0; i < kEntries; ++i) {
            names.push_back("textures/level" + std::to_string(i % 7) + "/t" + std::to_string(i) +
                            ".png");
        }
        for (const std::string& name : names) {
            boost::intrusive_ptr<SBenchValue> value(new SBenchValue);
            const unsigned short id = collection.insert(name.c_str(), value, false);
            byName.emplace(name, id);
            byId.emplace(id, value.get());
        }
    }
    std::vector<std::string> names;
    TBenchCollection collection;
    // What the inserts answered, kept as a user without the collection would.
    std::unordered_map<std::string, unsigned short> byName;
    std::unordered_map<unsigned short, SBenchValue*> byId;
};

SFilled& filled() {
    static SFilled instance;
    return instance;
}

// Every name has its own id below kEntries (the lookups by id walk 0 to
// kEntries - 1), getId gives it back, get gives the value inserted under it,
// and a name never inserted has no id.
bool lookupsAgree() {
    SFilled& f = filled();
    if (f.byName.size() != kEntries || f.byId.size() != kEntries) {
        return false;
    }
    for (const std::string& name : f.names) {
        const unsigned short id = f.byName.at(name);
        if (id >= kEntries || f.collection.getId(name.c_str()) != id ||
            f.collection.get(id).get() != f.byId.at(id)) {
            return false;
        }
    }
    return f.collection.getId("textures/never/inserted.png") == TBenchCollection::kInvalidId;
}

constexpr const char* kDifferent = "the collection and the plain maps disagree";

void BM_IDedCollectionGetIdByName(benchmark::State& state) {
    if (!lookupsAgree()) {  // read-only: every thread checks for itself
        state.SkipWithError(kDifferent);
        return;
    }
    SFilled& f = filled();
    size_t i = size_t(state.thread_index()) * 97;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.collection.getId(f.names[i % kEntries].c_str()));
        ++i;
    }
}
BENCHMARK(BM_IDedCollectionGetIdByName)->Threads(1)->Threads(4);

void BM_IDedCollectionGetById(benchmark::State& state) {
    if (!lookupsAgree()) {  // read-only: every thread checks for itself
        state.SkipWithError(kDifferent);
        return;
    }
    SFilled& f = filled();
    unsigned short id = static_cast<unsigned short>(state.thread_index() * 97);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.collection.get(static_cast<unsigned short>(id % kEntries)));
        ++id;
    }
}
BENCHMARK(BM_IDedCollectionGetById)->Threads(1)->Threads(4);

}  // namespace
