// The pedestrians: path nodes and their hand-over, the manager's settings,
// group files, targets, spawn and removal passes and pool, the talk check,
// and the pedestrian's detour, stuck recovery, actions, conditions and
// visibility.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "graph_instance.h"
#include "kqtools/graph_writer.h"
#include "motion_component.h"
#include "pedestrian_fixture.h"
#include "sound_throttle.h"

namespace {

int64_t gTestClockMs = 0;
int64_t TestClock() {
    return gTestClockMs;
}

// --- Path nodes ---

TEST(PedestrianPathNode, ReadsTheIdsThatAreSetAndKeepsTheRestWithoutARecord) {
    CPedestrianPathNode node;
    node.ReadRecord(nullptr);
    EXPECT_TRUE(node.links.empty());
    PedestrianNodeRecord record;
    record.links = {5, -1, 7, -1, -1};
    record.extraIds = {-1, 9, -1};
    record.kind = 1;
    record.groupIndex = 2;
    node.ReadRecord(&record);
    EXPECT_EQ(node.links, (std::vector<int32_t>{5, 7}));
    EXPECT_EQ(node.extraIds, (std::vector<int32_t>{9}));
    EXPECT_EQ(node.GetKind(), 1);
    EXPECT_EQ(node.groupIndex, 2);
    // All five links -1: a node a walker stops at.
    CPedestrianPathNode end;
    const PedestrianNodeRecord none;
    end.ReadRecord(&none);
    EXPECT_TRUE(end.GetLinks().empty());
}

TEST_F(PedestrianLevel, EachPedestrianTakesEightPrivateIdsAndGivesThemBack) {
    CPedestrian* first = NewPedestrian();
    CPedestrian* second = NewPedestrian();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(first->detourNodes[static_cast<size_t>(i)]->id, -1001 - i);
        EXPECT_EQ(second->detourNodes[static_cast<size_t>(i)]->id, -1009 - i);
        EXPECT_EQ(nodes->Find(-1001 - i), first->detourNodes[static_cast<size_t>(i)]);
    }
    objects->DestroyObject(first->id);
    objects->FlushDeadObjects();
    EXPECT_EQ(nodes->Find(-1001), nullptr);
    EXPECT_EQ(nodes->Find(-1008), nullptr);
    EXPECT_NE(nodes->Find(-1009), nullptr);
    EXPECT_EQ(nodes->Nodes().size(), 8u);
}

TEST_F(PedestrianLevel, APedestrianMadeWithoutANodeMapRemovesItself) {
    nodes.reset();
    CPedestrian* lost = NewPedestrian();
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->timeBeforeSleep, 0);
}

// The node objects as the loader destroys them: a node survives only when
// its group index names a stand group with looks, walk nodes included.
TEST_F(PedestrianLevel, HandOverKeepsOnlyNodesOfAStandGroupWithLooks) {
    const struct {
        int32_t kind;
        int32_t group;
        bool kept;
    } cases[] = {{1, 0, true},  {0, 0, true},  {1, 1, true},
                 {1, 2, false}, {1, 3, false}, {0, -1, false}};
    int32_t objectId = 500;
    for (const auto& row : cases) {
        {
            CPedestrianNodeObject object;
            object.id = ++objectId;
            object.SetPosition(Vec3(10.0f, 20.0f, 30.0f));
            object.forward = Vec3(1.0f, 0.0f, 0.0f);
            PedestrianNodeRecord record;
            record.kind = row.kind;
            record.groupIndex = row.group;
            record.links = {7, -1, -1, -1, -1};
            object.ReadNodeRecord(record);
        }
        const CPedestrianPathNode* node = nodes->Find(objectId);
        ASSERT_EQ(node != nullptr, row.kept) << "kind " << row.kind << " group " << row.group;
        if (node != nullptr) {
            EXPECT_EQ(node->position, Vec3(10.0f, 20.0f, 30.0f));
            EXPECT_EQ(node->direction, Vec3(1.0f, 0.0f, 0.0f));
            EXPECT_EQ(node->links, (std::vector<int32_t>{7}));
        }
    }
}

TEST_F(PedestrianLevel, WithoutStandGroupsEveryNodeIsDiscarded) {
    files.Put("PedestrianStandGroup.xml", "<stands/>");
    for (int32_t kind : {0, 1}) {
        CPedestrianNodeObject object;
        object.id = 900 + kind;
        object.ReadNodeRecord(PedestrianNodeRecord{{-1, -1, -1, -1, -1}, {-1, -1, -1}, kind});
    }
    EXPECT_TRUE(nodes->Nodes().empty());
}

TEST_F(PedestrianLevel, ANodeObjectMadeAfterLoadingHandsOverOnlyWhenDestroyed) {
    objects->SetLevelLoaded(true);
    CGameObject* object = objects->CreateObject(CPedestrianNodeObject::kTypeId);
    ASSERT_NE(object, nullptr);
    const int32_t id = object->id;
    EXPECT_EQ(nodes->Find(id), nullptr);
    objects.reset();
    EXPECT_NE(nodes->Find(id), nullptr);
}

TEST_F(PedestrianLevel, ALaterNodeOfTheSameIdReplacesTheEarlier) {
    CPedestrianPathNode* first = AddNode(0, Vec3(), {}, 0, 40);
    Manager().BuildNodeLists();
    CPedestrianPathNode* second = AddNode(1, Vec3(), {}, 0, 40);
    EXPECT_EQ(nodes->Find(40), second);
    // The manager's list still names the first, which lives on with the map.
    ASSERT_EQ(Manager().WalkNodes().size(), 1u);
    EXPECT_EQ(Manager().WalkNodes()[0], first);
    EXPECT_EQ(first->id, 40);
}

// --- Group files and settings ---

TEST(PedestrianGroups, ReadAnyElementNamesAndOnlyExactTrue) {
    std::vector<PedestrianGroup> groups;
    ASSERT_TRUE(ParsePedestrianGroups(kStandGroups, std::strlen(kStandGroups), groups));
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "corner");
    EXPECT_FALSE(groups[0].alwaysGenerate);
    EXPECT_TRUE(groups[1].alwaysGenerate);
    EXPECT_TRUE(groups[2].templates.empty());
    ASSERT_EQ(groups[0].templates.size(), 1u);
    EXPECT_EQ(groups[0].templates[0].meshFile, "ped_male.bdae");
    EXPECT_EQ(groups[0].templates[0].animationFile, "ped_anim.bdae");
    EXPECT_TRUE(groups[0].templates[0].male);
    EXPECT_EQ(groups[0].templates[0].graphFile, "stander.graphml");

    const char* odd = R"(<a><b name="x" always_generate="TRUE"><c meshfile="m" anifile="a"
        male="yes" automatfile="g" extra="1">text</c><d meshfile="m" anifile="a"/></b>
        <e/><!-- a comment --></a>)";
    groups.clear();
    ASSERT_TRUE(ParsePedestrianGroups(odd, std::strlen(odd), groups));
    // The nameless group and the template short of attributes are skipped.
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_FALSE(groups[0].alwaysGenerate);
    ASSERT_EQ(groups[0].templates.size(), 1u);
    EXPECT_FALSE(groups[0].templates[0].male);

    for (const char* bad : {"", "<a><b name='x'>", "not xml", "<?xml version=\"1.0\"?>"}) {
        groups.clear();
        EXPECT_FALSE(ParsePedestrianGroups(bad, std::strlen(bad), groups)) << bad;
        EXPECT_TRUE(groups.empty());
    }
}

TEST(PedestrianGroups, TheTableNameEndsBeforeTheLastDot) {
    EXPECT_EQ(DistrictTableName("PedestrianArea.xml"), "PedestrianArea");
    EXPECT_EQ(DistrictTableName("Area.Table.xml"), "Area.Table");
    EXPECT_EQ(DistrictTableName("PedestrianArea"), "PedestrianArea");
    EXPECT_EQ(DistrictTableName(""), "");
}

TEST_F(PedestrianLevel, ReadsTheSettingsGroupsAndDistricts) {
    CPedestrianManager& manager = Manager();
    EXPECT_EQ(manager.PoolCapacity(), 8);
    EXPECT_EQ(manager.SpawnRadius(), 1000);
    EXPECT_EQ(manager.KillRadius(), 4000);
    EXPECT_EQ(manager.SpawnInterval(), 500);
    EXPECT_EQ(manager.WalkGroups().size(), 1u);
    EXPECT_EQ(manager.StandGroups().size(), 3u);
    // The table was read from "Area.Table.xml" under the name "Area.Table".
    for (const auto& counts : manager.DistrictCounts()) {
        EXPECT_EQ(counts[0], 10);
        EXPECT_EQ(counts[1], 4);
    }
    EXPECT_NE(settings.FindTable(FixedString128("Area.Table")), nullptr);
}

TEST_F(PedestrianLevel, MissingKeysAndFilesGiveZeroAndNoGroups) {
    settings.AdoptTable("LevelSettings", std::make_unique<CParamGroupSet>());
    files.files.clear();
    CPedestrianManager& manager = Manager();
    EXPECT_EQ(manager.SpawnRadius(), 0);
    EXPECT_EQ(manager.KillRadius(), 0);
    EXPECT_EQ(manager.SpawnInterval(), 0);
    EXPECT_TRUE(manager.WalkGroups().empty());
    EXPECT_TRUE(manager.StandGroups().empty());
    for (const auto& counts : manager.DistrictCounts()) {
        EXPECT_EQ(counts[0], 0);
        EXPECT_EQ(counts[1], 0);
    }
}

// Each district's share is truncated before the next is added: three
// halves of 3 give 1, 2, 4 (not 4.5 truncated once).
TEST_F(PedestrianLevel, TargetsAreTruncatedAfterEachDistrict) {
    files.Put("Area.Table.xml", DistrictTable(3, 5));
    const struct {
        DistrictWeights weights;
        int32_t walkers;
        int32_t standers;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.0f, 0.0f}, 3, 6},
        {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, 5, 10},
        {{1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 3, 5},
        {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0, 0},
        {{0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, 0, 5},
        // A weight that is not a number counts none.
        {{std::nanf(""), 0.0f, 0.0f, 0.0f, 0.0f}, 0, 0},
    };
    for (const auto& row : cases) {
        SetWeights(row.weights);
        const auto [walkers, standers] = Manager().GetTargetCounts();
        EXPECT_EQ(walkers, row.walkers);
        EXPECT_EQ(standers, row.standers);
    }
}

// The district table is data: targets whose sum passes the int range
// saturate instead of wrapping or being undefined.
TEST_F(PedestrianLevel, TargetsPastTheIntRangeSaturate) {
    files.Put("Area.Table.xml", DistrictTable(2000000000, 2000000000));
    SetWeights({1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    const auto [walkers, standers] = Manager().GetTargetCounts();
    EXPECT_EQ(walkers, INT32_MAX);
    EXPECT_EQ(standers, INT32_MAX);
}

// --- Spawn pass ---

class PedestrianChain : public PedestrianLevel {
protected:
    // The walkers one pass places from a single node with a link of that
    // length, the hero at the origin looking north.
    std::vector<Vec3> SpawnOnce(uint32_t seed) {
        Manager().RemoveAll();
        SeedGameRand(seed);
        CurrentTrafficView().playerForward = Vec3(0.0f, 1.0f, 0.0f);
        Manager().SpawnPass();
        std::vector<Vec3> places;
        for (const CPedestrian* walker : Manager().Walkers()) {
            places.push_back(walker->position);
        }
        return places;
    }
};

TEST_F(PedestrianChain, WalkersStand200ApartAlongTheLinkUpToSeven) {
    deviceGroup->SetInt(FixedString128("NPC_PedestrianPoolSize"), 100);
    // Spawn centre (0, 750), kill centre (0, 3000): the node at (0, 2000)
    // lies in the ring.
    AddNode(0, Vec3(0.0f, 2000.0f, 0.0f), {2}, 0, 1);
    // The node the link leads to is of neither list, so it is never the
    // start itself.
    CPedestrianPathNode* far = AddNode(5, Vec3(0.0f, 2000.0f, 0.0f), {}, 0, 2);
    AddHero();
    files.Put("Area.Table.xml", DistrictTable(100, 0));
    StartPasses();
    const struct {
        float length;
        size_t fewest;
        size_t most;
    } cases[] = {{900.0f, 2, 5}, {1500.0f, 2, 7}, {150.0f, 1, 1}, {200.0f, 1, 1}};
    for (const auto& row : cases) {
        far->position = Vec3(row.length, 2000.0f, 0.0f);
        std::set<size_t> sizes;
        for (uint32_t seed = 1; seed <= 200; ++seed) {
            Manager().RemoveAll();
            const std::vector<Vec3> places = SpawnOnce(seed);
            ASSERT_GE(places.size(), row.fewest) << row.length;
            ASSERT_LE(places.size(), row.most) << row.length;
            for (size_t k = 0; k < places.size(); ++k) {
                EXPECT_EQ(places[k], Vec3(200.0f * static_cast<float>(k), 2000.0f, 0.0f));
            }
            sizes.insert(places.size());
            // The pass runs once per interval: the next one waits.
            Manager().Update(500);
        }
        EXPECT_EQ(*sizes.begin(), row.fewest) << row.length;
        EXPECT_EQ(*sizes.rbegin(), row.most) << row.length;
    }
}

TEST_F(PedestrianChain, TheChainMayPassTheTargetByOne) {
    AddNode(0, Vec3(0.0f, 2000.0f, 0.0f), {2}, 0, 1);
    AddNode(5, Vec3(1500.0f, 2000.0f, 0.0f), {}, 0, 2);
    AddHero();
    // Downtown wants one walker: the spawn still places two.
    files.Put("Area.Table.xml", DistrictTable(1, 0));
    StartPasses();
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        EXPECT_EQ(SpawnOnce(seed).size(), 2u);
        Manager().Update(500);
    }
}

TEST_F(PedestrianLevel, WalkersSpawnOnlyInTheRingAheadWithBothTypes) {
    deviceGroup->SetInt(FixedString128("NPC_PedestrianPoolSize"), 0);
    // Ahead (north) beyond the spawn radius of (0, 750): in the ring. Behind
    // the hero within the kill radius of (0, 3000) but not beyond the spawn
    // radius of S: out. Far ahead beyond the kill radius: out.
    CPedestrianPathNode* inRing = AddNode(0, Vec3(0.0f, 1800.0f, 0.0f));
    AddNode(0, Vec3(0.0f, 500.0f, 0.0f));
    AddNode(0, Vec3(0.0f, 7100.0f, 0.0f));
    AddHero();
    CurrentTrafficView().playerForward = Vec3(0.0f, 1.0f, 0.0f);
    StartPasses();
    for (int32_t pass = 0; pass < 10; ++pass) {
        Manager().SpawnPass();
        Manager().Update(500);
    }
    ASSERT_EQ(Manager().Walkers().size(), 10u);
    for (const CPedestrian* walker : Manager().Walkers()) {
        EXPECT_EQ(walker->GetSpawnNode(), inRing);
        EXPECT_EQ(walker->targetNode, inRing);
        EXPECT_EQ(walker->mode, CPedestrian::kWalker);
        EXPECT_GE(walker->talkTimer, 9000);
        EXPECT_LE(walker->talkTimer, 14999);
    }
    EXPECT_GT(Count(120001), 0);
    EXPECT_GT(Count(120003), 0);
    EXPECT_EQ(Count(120001) + Count(120003), 10);
}

TEST_F(PedestrianLevel, TheCameraDecidesWhereAheadIs) {
    AddNode(0, Vec3(1800.0f, 0.0f, 0.0f));
    AddNode(0, Vec3(0.0f, 1800.0f, 0.0f));
    AddHero();
    TrafficView& view = CurrentTrafficView();
    view.playerForward = Vec3(0.0f, 1.0f, 0.0f);
    view.hasCamera = true;
    view.cameraPosition = Vec3(-500.0f, 0.0f, 900.0f);
    view.cameraTarget = Vec3(0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(CPedestrianManager::ViewDirection().x, 1.0f, 1e-6f);
    EXPECT_EQ(CPedestrianManager::ViewDirection().y, 0.0f);
    StartPasses();
    Manager().SpawnPass();
    ASSERT_FALSE(Manager().Walkers().empty());
    EXPECT_EQ(Manager().Walkers()[0]->GetSpawnNode()->position.x, 1800.0f);
}

TEST_F(PedestrianLevel, NoWalkerWithoutAWalkGroupOrItsLooks) {
    for (const char* walkFile : {"<groups/>", "<groups><g name='x'/></groups>", "broken <"}) {
        CCityManager::Shutdown();
        files.Put("PedestrianGroup.xml", walkFile);
        AddNode(0, Vec3(0.0f, 1800.0f, 0.0f));
        if (CGameObject::Player() == nullptr) {
            AddHero();
        }
        StartPasses();
        Manager().SpawnPass();
        EXPECT_TRUE(Manager().Walkers().empty()) << walkFile;
    }
    EXPECT_TRUE(created.empty());
}

TEST_F(PedestrianLevel, AlwaysGenerateGroupsFillEveryFreeSpot) {
    // One ordinary spot and three of the always-generate group, all in the
    // ring. Whichever the random pick is, the fans fill all their spots and
    // the ordinary spot is filled by the first or the second pass.
    AddNode(1, Vec3(0.0f, 1800.0f, 0.0f), {}, 0);
    for (int32_t i = 0; i < 3; ++i) {
        AddNode(1, Vec3(100.0f * static_cast<float>(i), 2000.0f, 0.0f), {}, 1);
    }
    AddHero();
    files.Put("Area.Table.xml", DistrictTable(0, 1));
    StartPasses();
    Manager().SpawnPass();
    EXPECT_GE(Manager().Standers().size(), 3u);
    Manager().Update(500);
    Manager().SpawnPass();
    EXPECT_EQ(Manager().Standers().size(), 4u);
    EXPECT_EQ(Manager().OrdinaryStanders(), 1);
    for (const CPedestrianPathNode* node : Manager().StandNodes()) {
        EXPECT_TRUE(node->IsOccupied());
    }
    for (const CPedestrian* stander : Manager().Standers()) {
        EXPECT_EQ(stander->mode, CPedestrian::kStander);
        EXPECT_EQ(stander->targetNode, nullptr);
        EXPECT_EQ(stander->walkState, -1);
    }
    // The target is reached: the next pass places nobody.
    Manager().Update(500);
    Manager().SpawnPass();
    EXPECT_EQ(Manager().Standers().size(), 4u);
}

// Pedestrians come from the pool or the factory with no graph record that
// runs their graph: the spawn pass itself must set it running, or walkers
// would never walk.
TEST_F(PedestrianLevel, SpawnedWalkersAndStandersRunTheirGraphs) {
    kqtools::GraphSource source;
    source.nodes.resize(1);
    source.nodes[0].label = "idle";
    const std::vector<uint8_t> graph = kqtools::WriteGraphFile(source);
    files.files["walker.graphml"] = graph;
    files.files["stander.graphml"] = graph;
    files.Put("Area.Table.xml", DistrictTable(1, 1));
    AddNode(0, Vec3(0.0f, 2000.0f, 0.0f), {2});
    AddNode(0, Vec3(0.0f, 2400.0f, 0.0f), {1});
    AddNode(1, Vec3(300.0f, 2000.0f, 0.0f), {}, 0);
    AddHero();
    CurrentTrafficView().playerForward = Vec3(0.0f, 1.0f, 0.0f);
    StartPasses();
    Manager().SpawnPass();
    ASSERT_FALSE(Manager().Walkers().empty());
    ASSERT_EQ(Manager().Standers().size(), 1u);
    std::vector<CPedestrian*> spawned = Manager().Walkers();
    spawned.push_back(Manager().Standers()[0]);
    for (CPedestrian* pedestrian : spawned) {
        pedestrian->UpdateGraph(16);
        ASSERT_NE(pedestrian->graph, nullptr);
        EXPECT_TRUE(pedestrian->graph->IsRunning()) << pedestrian->mode;
    }
}

TEST_F(PedestrianLevel, WithAllWeightsZeroNothingSpawns) {
    SetWeights({0.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    AddNode(0, Vec3(0.0f, 1800.0f, 0.0f));
    AddNode(1, Vec3(0.0f, 2000.0f, 0.0f), {}, 1);
    AddHero();
    StartPasses();
    Manager().SpawnPass();
    EXPECT_TRUE(Manager().Walkers().empty());
    EXPECT_TRUE(Manager().Standers().empty());
}

// --- Removal, pool, destruction ---

TEST_F(PedestrianLevel, RemovalAtTheKillRadiusAndThePoolLastInFirstOut) {
    deviceGroup->SetInt(FixedString128("NPC_PedestrianPoolSize"), 2);
    CPedestrianPathNode* spot = AddNode(1, Vec3(0.0f, 1800.0f, 0.0f), {}, 0);
    CGameObject* hero = AddHero();
    StartPasses();
    ASSERT_TRUE(Manager().SpawnStander(spot));
    CPedestrian* stander = Manager().Standers().front();
    // Kill centre (0, 3000), radius 4000: exactly on it is removed, just
    // inside is not.
    stander->position = Vec3(0.0f, -999.0f, 0.0f);
    Manager().RemovalPass();
    EXPECT_EQ(Manager().Standers().size(), 1u);
    stander->position = Vec3(0.0f, -1000.0f, 0.0f);
    Manager().RemovalPass();
    EXPECT_TRUE(Manager().Standers().empty());
    EXPECT_FALSE(spot->IsOccupied());
    EXPECT_EQ(Manager().OrdinaryStanders(), 0);
    ASSERT_EQ(Manager().IdlePool().size(), 1u);
    EXPECT_EQ(stander->active, 0);
    EXPECT_FALSE(stander->IsVisible());

    // The pool hands out the last one it took in: two more standers go
    // back one after the other, and the next two spawns take them in the
    // reverse order.
    CPedestrianPathNode* other = AddNode(1, Vec3(100.0f, 1800.0f, 0.0f), {}, 0);
    ASSERT_TRUE(Manager().SpawnStander(spot));
    ASSERT_EQ(Manager().Standers().back(), stander);
    ASSERT_TRUE(Manager().SpawnStander(other));
    CPedestrian* second = Manager().Standers().back();
    ASSERT_NE(second, stander);
    EXPECT_EQ(stander->active, 1);
    EXPECT_TRUE(stander->IsVisible());
    for (CPedestrian* leaving : {stander, second}) {
        leaving->position = Vec3(0.0f, -2000.0f, 0.0f);
        Manager().RemovalPass();
    }
    ASSERT_EQ(Manager().IdlePool(), (std::vector<CPedestrian*>{stander, second}));
    ASSERT_TRUE(Manager().SpawnStander(spot));
    EXPECT_EQ(Manager().Standers().back(), second);
    ASSERT_TRUE(Manager().SpawnStander(other));
    EXPECT_EQ(Manager().Standers().back(), stander);
    (void)hero;
}

TEST_F(PedestrianLevel, WithPoolCapacityZeroEveryReleaseDestroysAndEverySpawnCreates) {
    deviceGroup->SetInt(FixedString128("NPC_PedestrianPoolSize"), 0);
    CPedestrianPathNode* spot = AddNode(1, Vec3(0.0f, 1800.0f, 0.0f), {}, 0);
    AddHero();
    StartPasses();
    for (int32_t round = 0; round < 3; ++round) {
        ASSERT_TRUE(Manager().SpawnStander(spot));
        Manager().RemoveAll();
        EXPECT_TRUE(Manager().IdlePool().empty());
        // The object manager destroys the released pedestrian; it leaves
        // every list (ASan would catch a stale pointer in the next round).
        objects->UpdateObjects(16);
        objects->FlushDeadObjects();
    }
    EXPECT_EQ(created.size(), 3u);
}

// A world without a level leaves the objects to their owner but frees its
// node map: pedestrians that outlive the map drop its nodes, and their
// destruction reads none of them (ASan sees a freed node read).
TEST_F(PedestrianLevel, PedestriansOutlivingTheNodeMapLeaveItsNodesAlone) {
    AddNode(1, Vec3(0.0f, 1800.0f, 0.0f), {}, 0);
    AddNode(0, Vec3(0.0f, 2000.0f, 0.0f), {3});
    AddNode(0, Vec3(0.0f, 2400.0f, 0.0f), {2}, 0, 3);
    CPedestrian* loose = NewPedestrian();
    ASSERT_NE(loose, nullptr);
    AddHero();
    StartPasses();
    Manager().SpawnPass();
    ASSERT_EQ(Manager().Standers().size(), 1u);
    ASSERT_FALSE(Manager().Walkers().empty());
    CPedestrian* walker = Manager().Walkers().front();
    walker->StartDetour(walker->position + Vec3(0.0f, 10.0f, 0.0f));
    ASSERT_EQ(walker->mode, CPedestrian::kDetour);
    nodes.reset();
    EXPECT_FALSE(Manager().NodesBuilt());
    EXPECT_TRUE(Manager().WalkNodes().empty());
    EXPECT_TRUE(Manager().StandNodes().empty());
    EXPECT_EQ(walker->targetNode, nullptr);
    EXPECT_EQ(walker->mode, CPedestrian::kWalker);
    EXPECT_EQ(Manager().Standers().front()->GetSpawnNode(), nullptr);
    // A detour asked for now has no nodes to walk.
    walker->StartDetour(walker->position);
    EXPECT_EQ(walker->mode, CPedestrian::kWalker);
    objects->DestroyAllObjects();
    objects->FlushDeadObjects();
    EXPECT_TRUE(Manager().Walkers().empty());
    EXPECT_TRUE(Manager().Standers().empty());
    (void)loose;
}

TEST_F(PedestrianLevel, ADestroyedPedestrianLeavesTheListsAndThePool) {
    CPedestrianPathNode* spot = AddNode(1, Vec3(0.0f, 1800.0f, 0.0f), {}, 0);
    AddNode(0, Vec3(0.0f, 2000.0f, 0.0f));
    AddHero();
    StartPasses();
    Manager().SpawnPass();
    ASSERT_EQ(Manager().Standers().size(), 1u);
    ASSERT_FALSE(Manager().Walkers().empty());
    const int32_t walkerId = Manager().Walkers().front()->id;
    const int32_t standerId = Manager().Standers().front()->id;
    objects->DestroyObject(walkerId);
    objects->DestroyObject(standerId);
    objects->FlushDeadObjects();
    for (const CPedestrian* p : Manager().Walkers()) {
        EXPECT_NE(p->id, walkerId);
    }
    EXPECT_TRUE(Manager().Standers().empty());
    EXPECT_FALSE(spot->IsOccupied());
    EXPECT_EQ(Manager().OrdinaryStanders(), 0);
    // A pooled one too.
    ASSERT_TRUE(Manager().SpawnStander(spot));
    Manager().RemoveAll();
    ASSERT_FALSE(Manager().IdlePool().empty());
    const int32_t pooledId = Manager().IdlePool().back()->id;
    objects->DestroyObject(pooledId);
    objects->FlushDeadObjects();
    for (const CPedestrian* p : Manager().IdlePool()) {
        EXPECT_NE(p->id, pooledId);
    }
    // Level removal: every object goes, then the city resets on empty lists.
    objects->DestroyAllObjects();
    EXPECT_TRUE(Manager().Walkers().empty());
    EXPECT_TRUE(Manager().IdlePool().empty());
    Manager().RemoveAll();
}

TEST_F(PedestrianLevel, RemoveAllFreesTheSpotsSoTheyRefill) {
    AddNode(1, Vec3(0.0f, 1800.0f, 0.0f), {}, 0);
    AddNode(1, Vec3(0.0f, 2000.0f, 0.0f), {}, 1);
    AddHero();
    files.Put("Area.Table.xml", DistrictTable(0, 1));
    StartPasses();
    Manager().SpawnPass();
    ASSERT_EQ(Manager().Standers().size(), 2u);
    Manager().RemoveAll();
    EXPECT_TRUE(Manager().Standers().empty());
    EXPECT_EQ(Manager().OrdinaryStanders(), 0);
    for (const CPedestrianPathNode* node : Manager().StandNodes()) {
        EXPECT_FALSE(node->IsOccupied());
    }
    Manager().Update(500);
    Manager().SpawnPass();
    EXPECT_EQ(Manager().Standers().size(), 2u);
}

// --- Talk check ---

TEST_F(PedestrianLevel, TheCrowdLinePlaysAtMostEveryFiveSeconds) {
    CSoundThrottle::Global().SetClock(TestClock);
    gTestClockMs = 100000;
    CGameObject* hero = AddHero();
    for (int32_t i = 0; i < 3; ++i) {
        CPedestrianPathNode* spot =
            AddNode(1, Vec3(100.0f * static_cast<float>(i), 300.0f, 0.0f), {}, 0);
        StartPasses();
        ASSERT_TRUE(Manager().SpawnStander(spot));
    }
    for (CPedestrian* p : Manager().Standers()) {
        p->animation = std::make_unique<CAnimationComponent>(p);
        p->animation->Play("cheer_loop", true, true, 0);
    }
    CSoundThrottle::Global().Clear();
    int32_t lines = 0;
    const auto played = [&]() {
        return static_cast<int32_t>(std::count_if(log.begin(), log.end(), [](const auto& line) {
            return line.rfind("sound.Play EV_VO_DURUDUVER_CIVTALK", 0) == 0;
        }));
    };
    // Twelve seconds in steps of 100 ms: the check runs once a second, the
    // line at 0, 5.1 and 10.2 s (the throttle wants more than its time).
    for (int32_t step = 0; step < 120; ++step) {
        Manager().Update(100);
        gTestClockMs += 100;
    }
    lines = played();
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(Manager().Talkers(), 3);
    // A running hero hears nothing.
    hero->motion = std::make_unique<CMotionComponent>(hero);
    hero->motion->SetSpeed(1000.0f);
    gTestClockMs += 6000;
    Manager().Update(100);
    EXPECT_EQ(played(), lines);
}

// --- The pedestrian ---

class PedestrianWalk : public PedestrianLevel {
protected:
    PedestrianWalk() {
        walker = NewPedestrian(Vec3(0.0f, 0.0f, 0.0f));
        target = AddNode(0, Vec3(0.0f, 1000.0f, 0.0f), {2}, 0, 1);
        AddNode(0, Vec3(500.0f, 1000.0f, 0.0f), {1}, 0, 2);
        walker->SetTargetNode(target);
    }
    Vec3 At(int32_t node) const { return walker->detourNodes[static_cast<size_t>(node)]->position; }
    CPedestrian* walker = nullptr;
    CPedestrianPathNode* target = nullptr;
};

TEST_F(PedestrianWalk, ADetourAroundAnObstacleOnTheLineAhead) {
    // d = (0, 1), L = (-1, 0); O straight ahead gives s = 0.
    EXPECT_EQ(CPedestrian::DetourSide(Vec3(0.0f, 50.0f, 0.0f), Vec3(0.0f, 120.0f, 0.0f),
                                      Vec3(0.0f, 1.0f, 0.0f)),
              0);
    walker->StartDetour(Vec3(0.0f, 50.0f, 0.0f));
    EXPECT_EQ(walker->mode, CPedestrian::kDetour);
    EXPECT_EQ(At(0), Vec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(At(1), Vec3(-60.0f, 30.0f, 0.0f));  // M + 60 L
    EXPECT_EQ(At(2), Vec3(-60.0f, 90.0f, 0.0f));
    EXPECT_EQ(At(3), Vec3(0.0f, 120.0f, 0.0f));
    EXPECT_EQ(At(5), Vec3(60.0f, 30.0f, 0.0f));  // M - 60 L
    EXPECT_EQ(At(4), Vec3(60.0f, 90.0f, 0.0f));
    EXPECT_EQ(At(6), Vec3(-60.0f, -60.0f, 0.0f));
    EXPECT_EQ(At(7), Vec3(60.0f, -60.0f, 0.0f));
    EXPECT_EQ(walker->targetNode, walker->detourNodes[0]);
    EXPECT_EQ(walker->savedTarget, target);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(walker->detourNodes[static_cast<size_t>(i)]->links,
                  (std::vector<int32_t>{walker->detourNodes[static_cast<size_t>(i) + 1]->id}));
    }
    EXPECT_EQ(walker->detourNodes[3]->links, (std::vector<int32_t>{1}));
    EXPECT_TRUE(walker->detourNodes[4]->links.empty());

    // Following the links back to the target ends the detour.
    for (int32_t hop = 0; hop < 4; ++hop) {
        walker->PickNextNode();
    }
    EXPECT_EQ(walker->targetNode, target);
    EXPECT_EQ(walker->mode, CPedestrian::kWalker);
    EXPECT_EQ(walker->savedTarget, nullptr);
}

// The controller reports what the walker bumped into: another pedestrian
// starts a detour, during which walkers pass through one another; an object
// that is no pedestrian (nor the hero) does not, and each update of a walker
// starts from an empty list of objects passed through.
TEST_F(PedestrianWalk, BumpingIntoAPedestrianStartsADetour) {
    CPedestrian* other = NewPedestrian(Vec3(0.0f, 40.0f, 0.0f));
    CGameObject* post = objects->CreateObject(70010);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(post, nullptr);
    walker->motion = std::make_unique<CMotionComponent>(walker);
    const struct {
        int32_t bumped;
        bool detour;
    } cases[] = {{other->id, true}, {post->id, false}, {-1, false}};
    for (const auto& row : cases) {
        walker->mode = CPedestrian::kWalker;
        walker->SetTargetNode(target);
        walker->motion->GetIgnoredIds() = {12345};
        walker->motion->side.hit = true;
        walker->motion->side.objectId = row.bumped;
        walker->Update(16);
        EXPECT_EQ(walker->mode == CPedestrian::kDetour, row.detour) << row.bumped;
        const std::vector<int32_t>& ignored = walker->motion->GetIgnoredIds();
        EXPECT_EQ(std::find(ignored.begin(), ignored.end(), 12345), ignored.end()) << row.bumped;
        EXPECT_EQ(std::find(ignored.begin(), ignored.end(), walker->id) != ignored.end(),
                  row.detour)
            << row.bumped;
    }
}

TEST_F(PedestrianWalk, AnObstacleToTheSideSendsItTheOtherWay) {
    // O to the right (+x) of the line: s = (60 - 0) * 120 * 1 >= 1.
    walker->StartDetour(Vec3(60.0f, 50.0f, 0.0f));
    EXPECT_EQ(At(1), Vec3(60.0f, 0.0f, 0.0f));    // P - 60 L
    EXPECT_EQ(At(5), Vec3(-60.0f, 30.0f, 0.0f));  // M + 60 L
}

TEST_F(PedestrianWalk, ATargetAtItsOwnPositionCollapsesTheDetour) {
    target->position = walker->position;
    walker->StartDetour(Vec3(10.0f, 10.0f, 0.0f));
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(At(i), walker->position) << i;
    }
}

TEST_F(PedestrianWalk, WithoutATargetNoDetourStarts) {
    walker->SetTargetNode(nullptr);
    walker->StartDetour(Vec3(0.0f, 50.0f, 0.0f));
    EXPECT_EQ(walker->mode, CPedestrian::kWalker);
}

TEST_F(PedestrianWalk, StuckAfterFourSecondsNeverNodeThree) {
    walker->StartDetour(Vec3(0.0f, 50.0f, 0.0f));
    std::set<int32_t> picked;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SeedGameRand(seed);
        walker->mode = CPedestrian::kDetour;
        walker->lastDetourTime = walker->clock;
        walker->targetNode = walker->detourNodes[0];
        walker->Update(4000);
        walker->Update(1);
        // Exactly 4000 ms is not yet stuck.
        EXPECT_EQ(walker->targetNode, walker->detourNodes[0]);
        walker->Update(1);
        const auto found =
            std::find(walker->detourNodes.begin(), walker->detourNodes.end(), walker->targetNode);
        ASSERT_NE(found, walker->detourNodes.end());
        const auto index = static_cast<int32_t>(found - walker->detourNodes.begin());
        EXPECT_NE(index, 3);
        EXPECT_EQ(walker->targetNode->links, (std::vector<int32_t>{walker->detourNodes[3]->id}));
        EXPECT_EQ(walker->lastDetourTime, walker->clock - 1);
        picked.insert(index);
    }
    EXPECT_EQ(picked, (std::set<int32_t>{0, 1, 2, 4, 5, 6, 7}));
}

TEST_F(PedestrianWalk, PickingFollowsLinksAndStopsAtADeadEnd) {
    walker->PickNextNode();
    EXPECT_EQ(walker->targetNode->id, 2);
    EXPECT_EQ(walker->walkState, 0);
    // A link back to itself is not a way on; a link to a missing id stops.
    nodes->Find(2)->links = {2, 77};
    walker->PickNextNode();
    EXPECT_EQ(walker->targetNode, nullptr);
    EXPECT_EQ(walker->walkState, -1);
    walker->SetTargetNode(nodes->Find(2));
    nodes->Find(2)->links = {2};
    walker->PickNextNode();
    EXPECT_EQ(walker->targetNode, nullptr);
    EXPECT_EQ(walker->walkState, -1);
}

TEST_F(PedestrianWalk, TheSoundActionReplacesEverySexMarker) {
    const struct {
        bool male;
        const char* text;
        const char* played;
    } cases[] = {{false, "vo_[SEX]_hey_[SEX]", "vo_F_hey_F"},
                 {true, "vo_[SEX]_hey", "vo_M_hey"},
                 {true, "vo_plain", "vo_plain"}};
    for (const auto& row : cases) {
        log.clear();
        walker->male = row.male;
        walker->ExecuteAction(nullptr, 666, 0, 0, 0, row.text);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], std::string("sound.Play ") + row.played + " at (0,0,0) event '' 1 1");
    }
}

TEST_F(PedestrianWalk, ConditionsOfArrivalAndTarget) {
    CGraphState state(nullptr);
    EXPECT_EQ(walker->EvaluateCondition(state, 470, {}), 1);
    EXPECT_EQ(walker->EvaluateCondition(state, 471, {}), 0);
    walker->position = Vec3(0.0f, 960.0f, 500.0f);
    EXPECT_EQ(walker->EvaluateCondition(state, 471, {}), 1);
    walker->SetTargetNode(nullptr);
    EXPECT_EQ(walker->EvaluateCondition(state, 470, {}), 0);
    EXPECT_EQ(walker->EvaluateCondition(state, 471, {}), 0);
}

// The greeting: the angle to the hero in whole degrees (truncated) up to
// 65, once the talk timer has run out; the cosine is held to [-1, 1].
TEST_F(PedestrianWalk, TheGreetingLooksWithin65Degrees) {
    const double kRadians = 3.14159265358979323846 / 180.0;
    const struct {
        double degrees;
        bool greets;
    } cases[] = {{0.0, true}, {65.9, true}, {66.1, false}, {-65.5, true}, {180.0, false}};
    CGraphState state(nullptr);
    AddHero();
    for (const auto& row : cases) {
        walker->talkTimer = 0;
        walker->position = Vec3(0.0f, 0.0f, 0.0f);
        walker->forward = Vec3(0.0f, 1.0f, 0.0f);
        CGameObject::Player()->position =
            Vec3(static_cast<float>(1000.0 * std::sin(row.degrees * kRadians)),
                 static_cast<float>(1000.0 * std::cos(row.degrees * kRadians)), 0.0f);
        EXPECT_EQ(walker->EvaluateCondition(state, 473, {}), row.greets ? 1 : 0) << row.degrees;
        EXPECT_EQ(walker->talkTimer >= 9000, row.greets) << row.degrees;
    }
    // A facing whose product with itself rounds past 1.
    walker->talkTimer = 0;
    walker->forward = Vec3(0.1f, 0.7f, 0.3f);
    CGameObject::Player()->position = Vec3(0.1f, 0.7f, 0.3f) * 3.7f;
    EXPECT_EQ(walker->EvaluateCondition(state, 473, {}), 1);
    // A running timer holds it back.
    walker->talkTimer = 1;
    EXPECT_EQ(walker->EvaluateCondition(state, 473, {}), 0);
}

TEST_F(PedestrianWalk, VisibleNearTheHeroElseOnlyInTheFrustumAndRayModeFollows) {
    AddHero();
    walker->sceneNode = MakeNode("ped");
    vertix::Ref<vertix::scene::CCameraSceneNode> ref(new vertix::scene::CCameraSceneNode(
        0, Vec3(0.0f, -100.0f, 100.0f), Vec3(0.0f, 1000.0f, 100.0f)));
    vertix::scene::CCameraSceneNode* camera = ref.get();
    camera->setUpVector(Vec3(0.0f, 0.0f, 1.0f));
    camera->setZFar(10000.0f);
    scene->getRootSceneNode()->addChild(camera);
    camera->recomputeAbsoluteTransform();
    camera->updateView();
    scene->setCurrentCamera(camera);
    walker->SetVisible(true);
    // 1200 behind the camera: drawn (near the hero).
    walker->position = Vec3(0.0f, -1200.0f, 0.0f);
    EXPECT_TRUE(walker->IsVisible());
    EXPECT_TRUE(walker->NeedsFullPhysics());
    // 1201 behind it: not drawn, and its controller takes the cheap update.
    walker->position = Vec3(0.0f, -1201.0f, 0.0f);
    EXPECT_FALSE(walker->IsVisible());
    EXPECT_FALSE(walker->NeedsFullPhysics());
    // Far ahead in the view.
    walker->position = Vec3(0.0f, 3000.0f, 100.0f);
    EXPECT_TRUE(walker->IsVisible());
    // Hidden is hidden.
    walker->SetVisible(false);
    EXPECT_FALSE(walker->IsVisible());
    // Without a camera everything shown is drawn.
    scene->setCurrentCamera(nullptr);
    walker->SetVisible(true);
    walker->position = Vec3(0.0f, -5000.0f, 0.0f);
    EXPECT_TRUE(walker->IsVisible());
}

}  // namespace
