// Lookups in the name- and id-keyed collection: by name and by id, from one
// thread and from several at once (every lookup takes the collection's spin
// lock, so that it never sees an insert half done).
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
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
            collection.insert(name.c_str(), boost::intrusive_ptr<SBenchValue>(new SBenchValue),
                              false);
        }
    }
    std::vector<std::string> names;
    TBenchCollection collection;
};

SFilled& filled() {
    static SFilled instance;
    return instance;
}

void BM_IDedCollectionGetIdByName(benchmark::State& state) {
    SFilled& f = filled();
    size_t i = size_t(state.thread_index()) * 97;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.collection.getId(f.names[i % kEntries].c_str()));
        ++i;
    }
}
BENCHMARK(BM_IDedCollectionGetIdByName)->Threads(1)->Threads(4);

void BM_IDedCollectionGetById(benchmark::State& state) {
    SFilled& f = filled();
    unsigned short id = static_cast<unsigned short>(state.thread_index() * 97);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.collection.get(static_cast<unsigned short>(id % kEntries)));
        ++id;
    }
}
BENCHMARK(BM_IDedCollectionGetById)->Threads(1)->Threads(4);

}  // namespace
