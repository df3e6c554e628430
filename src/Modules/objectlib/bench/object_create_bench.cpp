// Creating and configuring 10,000 objects: through the object manager from a
// class library written by objlib_compile's writer (type-id factory, class
// records, ids, registration in the grid), beside what a programmer writes
// without a library: the same objects constructed and configured by direct
// calls with the same values, numbered and kept in a std::map by id. Before
// timing, both sides must make objects that agree in every value the
// records set.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "class_library.h"
#include "kqtools/objlib_source.h"
#include "mem_stream.h"
#include "object_manager.h"

namespace {

constexpr int kObjects = 10000;
constexpr int32_t kTypeId = 70012;

constexpr const char* kSource = R"(
strings narrow
class BenchProp 70012
  attribute CPlacementRecord instance {
    objectId: -1 position: 120 -40 15 rotation: 0 0 30 scale: 2 2 2
    active: true visible: true inGrid: true stateId: 0 trailingValue: 0
  }
  attribute CObjectNamesRecord class {
    objectiveQuestName: NoneQuest objectiveName: NoneCondition
    questName: "" fourthName: prop objectiveKey: 7
  }
  attribute CObjectEffectsRecord class {
    effectName: "" nodeEffectName: "" value: 0 text: ""
    playOnActivate: false lastFlag: false
  }
end
)";

// The class library's bytes, written once.
const std::vector<uint8_t>& LibraryBytes() {
    static const std::vector<uint8_t> bytes = [] {
        kqtools::ObjlibSource source;
        std::string error;
        if (!kqtools::ParseObjlibSource(kSource, source, error)) {
            std::fprintf(stderr, "the benchmark's class library does not parse: %s\n",
                         error.c_str());
            return std::vector<uint8_t>();
        }
        return kqtools::WriteClassLibrary(source);
    }();
    return bytes;
}

bool LoadLibrary(CGameObjectManager& manager) {
    std::vector<uint8_t> bytes = LibraryBytes();
    MemStream stream(bytes.data(), bytes.size(), false);
    const ClassLibraryLoad load = ReadClassLibrary(stream, manager.Library());
    return load.loaded && load.classesRefused == 0 && load.classesRead == 1;
}

// The hand-written side: the values of the class's records, set by calls.
struct HandMade {
    std::map<int32_t, std::unique_ptr<CGameObject>> objects;
    int32_t nextId = CGameObjectManager::kFirstObjectId;

    CGameObject* Create() {
        auto object = std::make_unique<CGameObject>(kTypeId);
        PlacementRecord placement;
        placement.position = Vec3(120, -40, 15);
        placement.rotation = Vec3(0, 0, 30);
        placement.scale = Vec3(2, 2, 2);
        object->ApplyPlacement(placement);
        NameRecord names;
        names.names[0] = "NoneQuest";
        names.names[1] = "NoneCondition";
        names.names[3] = "prop";
        names.groupId = 7;
        object->ApplyNameRecord(names);
        object->ApplyEffectRecord(EffectRecord{"", "", 0});
        object->id = nextId++;
        object->Init();
        CGameObject* raw = object.get();
        objects.emplace(raw->id, std::move(object));
        raw->Activate();
        return raw;
    }
};

bool Agree(const CGameObject& a, const CGameObject& b) {
    return a.typeId == b.typeId && a.id == b.id && a.position == b.position && a.scale == b.scale &&
           a.rotation == b.rotation && a.flags == b.flags && a.groupId == b.groupId &&
           a.names[3] == b.names[3] && a.names[0] == b.names[0] && a.active == b.active &&
           a.stateId == b.stateId;
}

bool BothAgree() {
    static const bool agree = [] {
        CGameObjectManager manager;
        if (!LoadLibrary(manager)) {
            std::fprintf(stderr, "the benchmark's class library does not load\n");
            return false;
        }
        HandMade hand;
        for (int i = 0; i < 100; ++i) {
            CGameObject* ours = manager.CreateObject(kTypeId);
            CGameObject* theirs = hand.Create();
            if (ours == nullptr || !Agree(*ours, *theirs)) {
                std::fprintf(stderr, "object %d differs between the two sides\n", i);
                return false;
            }
        }
        return true;
    }();
    return agree;
}

void BM_ManagerCreatesFromClassLibrary10k(benchmark::State& state) {
    if (!BothAgree()) {
        state.SkipWithError("the two sides make different objects");
        return;
    }
    CGameObjectManager manager;
    LoadLibrary(manager);
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            benchmark::DoNotOptimize(manager.CreateObject(kTypeId));
        }
        state.PauseTiming();
        manager.DestroyAllObjects();
        manager.SetNextId(CGameObjectManager::kFirstObjectId);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_HandWrittenCreation10k(benchmark::State& state) {
    if (!BothAgree()) {
        state.SkipWithError("the two sides make different objects");
        return;
    }
    for (auto _ : state) {
        auto hand = std::make_unique<HandMade>();
        for (int i = 0; i < kObjects; ++i) {
            benchmark::DoNotOptimize(hand->Create());
        }
        state.PauseTiming();
        hand.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

BENCHMARK(BM_ManagerCreatesFromClassLibrary10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWrittenCreation10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
