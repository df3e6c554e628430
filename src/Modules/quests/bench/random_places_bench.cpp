// The start places of a pass: the generator's walk over each quest's
// candidate places beside a Boost.Geometry R-tree a user would build once
// per level over the same 300 places, queried for the nearest usable place
// of each of 50 quests under the same rules (far enough, not taken, not
// resting, whole-unit ties to the earlier listed place). Both choose the
// same places before anything is timed; the tree's build is not timed.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "param_group_set.h"
#include "quest_manager.h"
#include "random_quest.h"
#include "random_quest_generator.h"
#include "settings_manager.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<float, 2, bg::cs::cartesian>;
using Entry = std::pair<Point, int32_t>;

constexpr int32_t kPlaces = 300;
constexpr int32_t kQuests = 50;
// Used both for the generator's setting and for the tree's own distance test.
constexpr int32_t kMinRadius = 1500;

// The least world the generator needs: a hero fixed at the origin and places on the plane z = 0. A
// place's distance from the hero is therefore just the length of its coordinates, which Tree
// relies on. Ids outside the map have no position and no traits.
struct PlaceWorld : IQuestWorld {
    bool HeroPosition(float& x, float& y, float& z) override {
        x = y = z = 0.0f;
        return true;
    }
    bool ObjectPosition(int32_t id, float& x, float& y, float& z) override {
        auto found = places.find(id);
        if (found == places.end()) {
            return false;
        }
        x = found->second[0];
        y = found->second[1];
        z = 0.0f;
        return true;
    }
    int32_t ObjectTraits(int32_t id) override { return places.count(id) != 0 ? kObjectExists : 0; }
    void SetMarkerEffect(int32_t, bool) override {}
    void FlagMissionObject(int32_t) override {}
    void MissionObjectsChanged() override {}
    void ShowMissionText(const std::string&, int32_t, int32_t) override {}
    const char* LocalisedText(const std::string&, const std::string&) override { return nullptr; }
    std::map<int32_t, std::array<float, 2>> places;
};

// Sets up one level for both contestants: the generator gets its settings, world and quests, and
// the tree gets the same coordinates. The steps are ordered, since ReadSettings needs the adopted
// table.
struct Pool {
    Pool() {
        auto config = std::make_unique<CParamGroupSet>();
        CParamBlock& group = config->GetOrCreateGroup("RamdonQuest");
        group.SetInt(FixedString128("QuestActiveMinRadius"), kMinRadius);
        // Tree spells this 2 out in its own tests of the use counters, so the two have to change
        // together.
        group.SetInt(FixedString128("RepeatNeedFinishRandomQuestNumber"), 2);
        settings.AdoptTable("RandomQuestConfig", std::move(config));
        manager.SetWorld(&world);
        generator = &manager.RandomQuests();
        generator->ReadSettings();
        // A fixed seed gives the same places and quests on every run with the same standard
        // library.
        std::mt19937 random(108);
        std::uniform_real_distribution<float> coordinate(-20000.0f, 20000.0f);
        for (int32_t id = 1; id <= kPlaces; ++id) {
            const float x = coordinate(random);
            const float y = coordinate(random);
            world.places[id] = {x, y};
            tree.insert({Point(x, y), id});
        }
        std::uniform_int_distribution<int32_t> place(1, kPlaces);
        for (int32_t q = 0; q < kQuests; ++q) {
            auto quest = std::make_unique<CRandomQuest>(generator);
            RandomQuestRecord record;
            record.questName = "RQ" + std::to_string(q);
            record.kindNumber = 1 + q % 2;
            quest->InitFromRecord(record);
            // Twelve draws may hit the same place twice, so a quest's list can hold duplicates.
            for (int32_t k = 0; k < 12; ++k) {
                quest->AddPlace(place(random));
            }
            // The raw pointer and the name are taken before the quest is moved into the manager,
            // which owns it from then on.
            quests.push_back(quest.get());
            generator->pool.insert(quest->name);
            manager.AdoptQuest(std::move(quest));
        }
        // Some places rest after recent endings.
        for (int32_t id = 1; id <= kPlaces; id += 7) {
            generator->placeUse[id] = id % 2;
        }
        // The snapshot from which each run of Walk and Tree starts.
        baseUse = generator->placeUse;
    }

    // Lets the generator choose for every quest in turn. The counters, the taken places and the
    // offers are put back first; otherwise a second run would start from the leftovers of the
    // first and choose differently. A start place of -1 stands for none.
    std::vector<int32_t> Walk() {
        generator->placeUse = baseUse;
        generator->placesTaken.clear();
        generator->offerList.clear();
        std::vector<int32_t> chosen;
        for (CRandomQuest* quest : quests) {
            quest->startPlace = -1;
            generator->ChoosePlace(*quest);
            chosen.push_back(quest->startPlace);
        }
        return chosen;
    }

    // The same rules through the tree: usable (not taken, not resting),
    // far enough, listed by the quest; nearest, ties of whole units going
    // to the place listed first.
    std::vector<int32_t> Tree() {
        // A copy, so that the resets below do not leak into the next run.
        std::map<int32_t, int32_t> use = baseUse;
        std::vector<bool> taken(kPlaces + 1, false);
        std::vector<int32_t> chosen;
        const Point hero(0.0f, 0.0f);
        for (const CRandomQuest* quest : quests) {
            std::map<int32_t, size_t> listed;
            for (size_t i = 0; i < quest->candidatePlaces.size(); ++i) {
                // emplace keeps the first entry, so a place listed twice counts with its earlier
                // position.
                listed.emplace(quest->candidatePlaces[i], i);
            }
            // The walk resets a rested-out counter as it looks at it.
            for (const auto& [id, index] : listed) {
                auto found = use.find(id);
                if (!taken[static_cast<size_t>(id)] && found != use.end() && found->second >= 2) {
                    found->second = -1;
                }
            }
            auto usable = [&](const Entry& e) {
                if (listed.count(e.second) == 0 || taken[static_cast<size_t>(e.second)]) {
                    return false;
                }
                auto found = use.find(e.second);
                // Counters 0 and 1 mean the place still rests. A place without a counter reads as
                // 0 and is refused too; -1 and anything from 2 up pass.
                const int32_t counter = found != use.end() ? found->second : 0;
                if (counter >= 0 && counter < 2) {
                    return false;
                }
                // A place at exactly the minimum radius is allowed.
                return std::hypot(bg::get<0>(e.first), bg::get<1>(e.first)) >= kMinRadius;
            };
            int32_t best = -1;
            int64_t bestCut = 0;
            size_t bestIndex = 0;
            // Asking for all 300 places sets no real limit; the iterator yields the closest first
            // and finds them step by step, so leaving the loop early saves the rest of the search.
            for (auto it = tree.qbegin(bgi::nearest(hero, kPlaces) && bgi::satisfies(usable));
                 it != tree.qend(); ++it) {
                // Distances are compared in whole units. If the place listed at 5 lies 1800.2 away
                // and the one listed at 2 lies 1800.9 away, both cut to 1800 and the second wins.
                // One at 1801.0 ends the loop.
                const int64_t cut = static_cast<int64_t>(
                    std::hypot(double{bg::get<0>(it->first)}, double{bg::get<1>(it->first)}));
                if (best != -1 && cut > bestCut) {
                    break;
                }
                // The lookup inserts nothing, because usable has already refused unlisted places.
                const size_t index = listed[it->second];
                if (best == -1 || index < bestIndex) {
                    best = it->second;
                    bestCut = cut;
                    bestIndex = index;
                }
            }
            if (best != -1) {
                // Later quests can no longer get this place, so the order of the quests is part of
                // the result.
                taken[static_cast<size_t>(best)] = true;
            }
            chosen.push_back(best);
        }
        return chosen;
    }

    CSettingsManager settings;
    PlaceWorld world;
    // Declared after the settings and the world, so it is destroyed before them; it was given a
    // pointer to that world.
    CQuestManager manager;
    CRandomQuestGenerator* generator = nullptr;
    std::vector<CRandomQuest*> quests;
    std::map<int32_t, int32_t> baseUse;
    bgi::rtree<Entry, bgi::quadratic<16>> tree;
};

// Builds the pool and compares both lists of choices once, on the first call and outside the timed
// loops.
Pool& ThePool() {
    static Pool pool;
    static const bool checked = [] {
        const std::vector<int32_t> walk = pool.Walk();
        if (walk != pool.Tree()) {
            std::fprintf(stderr, "random_places_bench: the walk and the tree disagree\n");
            std::abort();
        }
        // A pass where nothing gets a place would compare nothing.
        if (std::count(walk.begin(), walk.end(), -1) > kQuests / 2) {
            std::fprintf(stderr, "random_places_bench: too few quests were placed\n");
            std::abort();
        }
        return true;
    }();
    (void)checked;
    return pool;
}

// One iteration places all 50 quests and includes restoring the generator's state.
void BM_ChoosePlaceWalk(benchmark::State& state) {
    Pool& pool = ThePool();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pool.Walk());
    }
}
BENCHMARK(BM_ChoosePlaceWalk);

// Likewise a whole pass, including the copy of the counters and the per-quest maps.
void BM_ChoosePlaceRTree(benchmark::State& state) {
    Pool& pool = ThePool();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pool.Tree());
    }
}
BENCHMARK(BM_ChoosePlaceRTree);

}  // namespace

BENCHMARK_MAIN();
