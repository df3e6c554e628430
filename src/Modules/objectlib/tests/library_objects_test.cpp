// The object library's small classes in a live object world: the helicopter
// flying its sampled path and waiting at its end, the train running its rail
// nodes and hitting the hero in front of it, the cone trigger's questions to
// the hero, and spawn groups creating, tracking and passing on their objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "city_manager.h"
#include "graph_instance.h"
#include "kqtools/graph_writer.h"
#include "ambient_train.h"
#include "hero_library_objects.h"
#include "spawn_group.h"
#include "main_character.h"
#include "mem_stream.h"
#include "object_doubles.h"
#include "path_node.h"
#include "progress_service.h"
#include "recording_host.h"
#include "state_graph.h"

namespace {

// Path and rail nodes of these tests all carry this type id; the tests find them by object id.
constexpr int32_t kNodeType = 99001;
// A type the factory makes as a plain object that the grid files.
constexpr int32_t kSpawnType = 70005;

// The hero's combat component: the hits it takes.
class HitLog : public CCombat {
public:
    using CCombat::CCombat;
    using CCombat::ApplyHit;
    // The hit is stored and not passed on to CCombat, so a hit changes nothing on the hero and one
    // test can try many positions in a row. The using declaration above keeps any other ApplyHit
    // overloads of the base visible, which this override would otherwise hide.
    void ApplyHit(const HitRecord& hit) override { hits.push_back(hit); }
    std::vector<HitRecord> hits;
};

// Base of all fixtures here: an object world with a progress service and a hero whose combat
// component is a HitLog. The manager owns the objects; the raw pointers kept by the fixtures and
// returned by the helpers are valid until the object is destroyed.
class LibraryObjects : public testing::Test {
protected:
    LibraryObjects() {
        world.manager->Services().progress = &progress;
        hero = dynamic_cast<CMainCharacter*>(world.Create(object_type::kPlayer));
        auto combat = std::make_unique<HitLog>(hero);
        // The pointer is taken before the move, since the unique_ptr is empty afterwards and the
        // hero owns the component.
        heroHits = combat.get();
        hero->AttachComponent(std::move(combat));
    }
    // Members are destroyed in reverse order, so progress goes before world although the manager's
    // services point to it. Destroying the objects here, while progress still exists, keeps their
    // teardown from reaching a dead service. The graph cache is cleared last, when the objects
    // that ran graphs are gone.
    ~LibraryObjects() override {
        world.manager->DestroyAllObjects();
        CCityManager::Shutdown();
        ClearStateGraphCache();
    }

    // A successor of -1 ends the chain, and a speed of 0 means that the node sets none. Id and
    // position are filled in before Init and registration, after which the manager owns the node.
    CPathNode* Node(int32_t id, const Vec3& at, int32_t successor, float speed = 0.0f) {
        auto node = std::make_unique<CPathNode>(kNodeType);
        node->id = id;
        node->position = at;
        node->successorId = successor;
        node->speed = speed;
        node->Init();
        return dynamic_cast<CPathNode*>(world.manager->RegisterObject(std::move(node)));
    }

    // Numbered, initialised and registered, not yet activated (as a level's
    // objects are until all of them exist).
    template <typename T>
    T* Register(std::unique_ptr<T> object, int32_t id, const Vec3& at) {
        object->id = id;
        object->position = at;
        object->Init();
        return dynamic_cast<T*>(world.manager->RegisterObject(std::move(object)));
    }

    // The path record has to be in place before Init and Activate run. The id is 900 each time, so
    // a test that needs several helicopters must destroy one before it makes the next.
    CPathHelicopter* Helicopter(const Vec3& at, int32_t start, float waitMs, bool useEnd = false,
                                int32_t end = -1) {
        auto heli = std::make_unique<CPathHelicopter>(120019);
        CHeliPathRecord record;
        record.startNodeId = start;
        record.endNodeId = end;
        record.waitTime = waitMs;
        record.useEndNode = useEnd;
        heli->KeepPathRecord(record);
        CPathHelicopter* raw = Register(std::move(heli), 900, at);
        raw->Activate();
        return raw;
    }

    // Runs a one-node graph of that node type on the object.
    void GiveGraph(CGameObject& object, int32_t nodeType) {
        // The one-node graph is written as a file under a name built from the type, then loaded by
        // that name. Update(0) lets the graph settle on its node without spending time, so later
        // time checks count from zero. A failed ASSERT leaves this helper only; the calling test
        // goes on.
        kqtools::GraphSource source;
        source.nodes.resize(1);
        source.nodes[0].type = nodeType;
        const std::string name = "node" + std::to_string(nodeType) + ".graphml";
        files.Add(name, kqtools::WriteGraphFile(source));
        object.LoadGraph(name);
        ASSERT_NE(object.graph, nullptr);
        object.graph->Start(true);
        object.graph->Update(0);
        ASSERT_EQ(object.graph->GetCurrentLeafType(), nodeType);
    }
    void SetHeroLeafType(int32_t nodeType) { GiveGraph(*hero, nodeType); }

    GraphFiles files;
    ObjectWorld world;
    CGameProgressService progress;
    CMainCharacter* hero = nullptr;
    HitLog* heroHits = nullptr;
};

// --- Path-following helicopter ---

TEST_F(LibraryObjects, HelicopterPathsSampleTheirChain) {
    // The sample counts include the starting position. The closed loop gives 1 + 2 + 2 + 2 + 3 =
    // 10 samples; without the diagonal back to node 1 it is 1 + 2 + 2 + 2 = 7. Steps on a 250-unit
    // stretch are 125 long, which puts samples[1] at (125, 0, 0).
    struct Case {
        const char* what;
        bool useEnd;
        int32_t end;
        size_t samples;
        Vec3 last;
        float lastSpeed;
    };
    // 1 (250, 0) -> 2 (250, 250) -> 3 (0, 250) -> back to 1; 4 is off the
    // chain. Each 250-unit stretch gives two steps, the diagonal back to 1
    // (353.6 units) three.
    Node(1, Vec3(250, 0, 0), 2, 50.0f);
    Node(2, Vec3(250, 250, 0), 3);
    Node(3, Vec3(0, 250, 0), 1);
    const Case cases[] = {
        {"a closed loop flies back to its start", false, -1, 10, Vec3(250, 0, 0), 50.0f},
        {"the end node ends the path", true, 3, 7, Vec3(0, 250, 0), 100.0f},
        {"an end node off the chain: back at the start stops", true, 4, 7, Vec3(0, 250, 0), 100.0f},
    };
    for (const Case& c : cases) {
        CPathHelicopter* heli = Helicopter(Vec3(0, 0, 0), 1, 0.0f, c.useEnd, c.end);
        heli->BuildPath();
        ASSERT_EQ(heli->samples.size(), c.samples) << c.what;
        EXPECT_EQ(heli->samples.back(), c.last) << c.what;
        EXPECT_EQ(heli->samples[1], Vec3(125, 0, 0)) << c.what;
        // A stretch takes the speed of the node it leads to: node 1 has 50,
        // the others none and fly at 100.
        EXPECT_EQ(heli->speeds[1], 50.0f) << c.what;
        // Samples 1 and 2 lead to node 1 and samples 3 and 4 to node 2, so index 3 is the first
        // one flown at the default of 100.
        EXPECT_EQ(heli->speeds[3], 100.0f) << c.what;
        EXPECT_EQ(heli->speeds.back(), c.lastSpeed) << c.what;
        // The next case registers its helicopter under the same id.
        world.manager->DestroyObject(heli->id);
    }
}

// Coming back to the start is not enough as a stopping rule: here the walk would circle between 2
// and 3 forever. Meeting node 2 a second time ends the path, with node 3 as the last sample. The
// two lists are read with one index, so their sizes must match.
TEST_F(LibraryObjects, HelicopterChainThatLoopsIntoItselfEnds) {
    // 1 -> 2 -> 3 -> 2: never back at the start.
    Node(1, Vec3(100, 0, 0), 2);
    Node(2, Vec3(200, 0, 0), 3);
    Node(3, Vec3(300, 0, 0), 2);
    CPathHelicopter* heli = Helicopter(Vec3(0, 0, 0), 1, 0.0f);
    heli->BuildPath();
    EXPECT_EQ(heli->samples.back(), Vec3(300, 0, 0));
    EXPECT_EQ(heli->samples.size(), heli->speeds.size());
}

// A node 0.5 units away gives just the start and the node itself. The action still sets moving, so
// it is the stepping that has to refuse so short a path, both through Update and when
// StepAlongPath is called directly.
TEST_F(LibraryObjects, HelicopterWithTwoSamplesStaysStill) {
    Node(1, Vec3(0.5f, 0, 0), -1);
    CPathHelicopter* heli = Helicopter(Vec3(0, 0, 0), 1, 0.0f);
    heli->ExecuteAction(nullptr, CPathHelicopter::kActionBuildPath, 0, 0, 0, "");
    ASSERT_EQ(heli->samples.size(), 2u);
    EXPECT_TRUE(heli->moving);
    heli->Update(500);
    heli->StepAlongPath(500);
    EXPECT_EQ(heli->position, Vec3(0, 0, 0));
}

// One full round: two steps of 125 to the node, a third update that finds the end and begins the
// wait, 300 ms of waiting while hidden, then a new start from the first sample.
TEST_F(LibraryObjects, HelicopterFliesWaitsHiddenAndStartsAgain) {
    Node(1, Vec3(250, 0, 0), -1);
    CPathHelicopter* heli = Helicopter(Vec3(0, 0, 0), 1, 300.0f);
    // A non-zero first value builds the path without starting it.
    heli->ExecuteAction(nullptr, CPathHelicopter::kActionBuildPath, 1, 0, 0, "");
    EXPECT_FALSE(heli->moving);
    EXPECT_TRUE(heli->IsHelicopterAnchor());
    heli->ExecuteAction(nullptr, CPathHelicopter::kActionBuildPath, 0, 0, 0, "");
    ASSERT_TRUE(heli->moving);
    ASSERT_EQ(heli->samples.size(), 3u);
    // Made visible first, so that the hiding during the wait and the showing after it can be told
    // apart from the initial state.
    heli->SetVisible(true);
    // 10 ms at 100 units per second is one sample.
    heli->Update(10);
    EXPECT_EQ(heli->position, Vec3(125, 0, 0));
    EXPECT_EQ(heli->blendTargetForward, Vec3(1, 0, 0));
    heli->Update(10);
    EXPECT_EQ(heli->position, Vec3(250, 0, 0));
    // This update only turns the flight into a wait. Its 10 ms are not taken off the 300, which is
    // why 200 ms later exactly 100 are left.
    heli->Update(10);
    EXPECT_TRUE(heli->waiting);
    EXPECT_TRUE(heli->endReached);
    heli->Update(200);
    EXPECT_FALSE(heli->IsVisible());
    EXPECT_EQ(heli->waitMs, 100.0f);
    heli->Update(100);
    EXPECT_FALSE(heli->waiting);
    EXPECT_TRUE(heli->IsVisible());
    // The used-up wait is filled again from the record, ready for the next time the end is
    // reached.
    EXPECT_EQ(heli->waitMs, 300.0f);
    // The index still stands past the last sample: the path starts again
    // before a speed is read there.
    heli->Update(10);
    EXPECT_FALSE(heli->endReached);
    EXPECT_EQ(heli->position, Vec3(125, 0, 0));
}

// With no wait time the waiting state still lasts until the next update, which ends it and leaves
// the helicopter visible. The update after that flies to the first step again.
TEST_F(LibraryObjects, HelicopterWaitOfZeroEnds) {
    Node(1, Vec3(250, 0, 0), -1);
    CPathHelicopter* heli = Helicopter(Vec3(0, 0, 0), 1, 0.0f);
    heli->ExecuteAction(nullptr, CPathHelicopter::kActionBuildPath, 0, 0, 0, "");
    heli->SetVisible(true);
    for (int i = 0; i < 3; ++i) {
        heli->Update(10);
    }
    ASSERT_TRUE(heli->waiting);
    heli->Update(10);
    EXPECT_FALSE(heli->waiting);
    EXPECT_TRUE(heli->IsVisible());
    heli->Update(10);
    EXPECT_EQ(heli->position, Vec3(125, 0, 0));
}

// Having an end node is what makes this helicopter offer grab points, and they are there after
// activation, before any build action. The list belongs to the CMainCharacter class and not to one
// hero, so entries left behind would outlive the helicopter and name an object that is gone.
TEST_F(LibraryObjects, HelicopterWithEndNodeOffersGrabPointsUntilItGoes) {
    Node(1, Vec3(250, 0, 0), 2);
    Node(2, Vec3(500, 0, 0), -1);
    CPathHelicopter* heli = Helicopter(Vec3(0, 0, 0), 1, 0.0f, true, 2);
    ASSERT_EQ(CMainCharacter::GrabPoints().size(), 2u);
    EXPECT_EQ(CMainCharacter::GrabPoints()[0].objectId, heli->id);
    EXPECT_EQ(CMainCharacter::GrabPoints()[1].nodeName, "mchelipoint02");
    EXPECT_FALSE(heli->path.has_value());
    EXPECT_EQ(heli->stateId, 1);
    world.manager->DestroyObject(heli->id);
    EXPECT_TRUE(CMainCharacter::GrabPoints().empty());
}

// Each 608 follows the successorId of the current node: from 1 to 2, then from 2 to -1, which
// leaves the walker without a node.
TEST_F(LibraryObjects, GraphsWalkPathNodesOneByOne) {
    Node(1, Vec3(), 2);
    Node(2, Vec3(), -1);
    CGameObject* walker = world.Create(kSpawnType);
    walker->SetCurrentNode(1);
    // The graph action that moves an object on to the next path node.
    walker->ExecuteAction(nullptr, 608, -1, 0, 0, "");
    EXPECT_EQ(walker->linkedObjectId, 2);
    walker->ExecuteAction(nullptr, 608, -1, 0, 0, "");
    EXPECT_EQ(walker->linkedObjectId, -1);
}

// --- Ambient train ---

class Trains : public LibraryObjects {
protected:
    // Rail 1 (0, 0) -> 2 (10000, 0), a shown section with collision -> 3
    // (20000, 0), shown without collision -> end of the track.
    Trains() {
        // Both cars are registered before either is activated, because each record names the other
        // by id. Section values differ by a hair, 1.0 against 0.999, to show that collision needs
        // exactly 1.
        Node(1, Vec3(0, 0, 0), 2);
        CPathNode* second = Node(2, Vec3(10000, 0, 0), 3);
        second->hasSection = true;
        second->sectionFirst = 1;
        second->sectionValue = 1.0f;
        CPathNode* third = Node(3, Vec3(20000, 0, 0), -1);
        third->hasSection = true;
        third->sectionFirst = 1;
        third->sectionValue = 0.999f;
        head = Car(500, -1, 501, 2000.0f);
        tail = Car(501, 500, -1, -1.0f);
        tail->Activate();
        head->Activate();
    }

    // A front id of -1 makes the car the head, and a next id of -1 makes it the last one. A length
    // of -1 leaves the default in place.
    CAmbientTrain* Car(int32_t id, int32_t front, int32_t next, float length) {
        auto car = std::make_unique<CAmbientTrain>(30008);
        CTrainRecord record;
        record.frontCarId = front;
        record.nextCarId = next;
        record.startNodeId = 1;
        record.restartDelay = 3000;
        record.speed = 1850.0f;
        record.carLength = length;
        car->KeepTrainRecord(record);
        return Register(std::move(car), id, Vec3(0, 0, 0));
    }

    // One frame for the whole train, head first, with the same time for both cars.
    void Frame(int32_t ms) {
        head->Update(ms);
        tail->Update(ms);
    }

    CAmbientTrain* head = nullptr;
    CAmbientTrain* tail = nullptr;
};

// The tail's offset is 2000 / 2 + 1850 / 2 = 1925, counted from centre to centre. The manager's
// list of trains holds the head alone, since the head stands for the whole train. Both cars start
// hidden, as a rail section decides when they show.
TEST_F(Trains, HeadRestartsTheTrainAtItsStart) {
    EXPECT_EQ(head->carLength, 2000.0f);
    EXPECT_EQ(tail->carLength, 1850.0f);  // -1 keeps the default
    EXPECT_EQ(CCityManager::GetInstance().Trains(), (std::vector<CAmbientTrain*>{head}));
    EXPECT_EQ(head->position, Vec3(0, 0, 0));
    // Behind the head by half of both lengths.
    EXPECT_EQ(tail->position, Vec3(-1925, 0, 0));
    for (CAmbientTrain* car : {head, tail}) {
        EXPECT_EQ(car->active, 1);
        EXPECT_FALSE(car->IsVisible());
        EXPECT_EQ(car->linkedObjectId, 1);
        EXPECT_EQ(car->speed, 1850.0f);
    }
    EXPECT_EQ(head->waitMs, 3000.0f);
}

// At 1850 units per second a frame of 1000 ms moves a car 1850 units. The head stands at 1850
// after one running frame, at 11100 after six (past node 2 at 10000) and at 20350 after eleven
// (past the last node at 20000).
TEST_F(Trains, CarsRunTheirSectionsAndTheTrainRestartsAtTheEnd) {
    Frame(2000);
    EXPECT_EQ(head->position, Vec3(0, 0, 0));
    // The wait runs out and the train runs in the same frame.
    Frame(1000);
    // Past node 1: the section of node 2 shows the car with collision.
    EXPECT_EQ(head->position, Vec3(1850, 0, 0));
    EXPECT_TRUE(head->IsVisible());
    EXPECT_TRUE(head->HasFlags(CAmbientTrain::kCollisionFlag));
    EXPECT_EQ(head->linkedObjectId, 2);
    EXPECT_EQ(tail->position, Vec3(-75, 0, 0));
    EXPECT_FALSE(tail->IsVisible());
    for (int i = 0; i < 5; ++i) {
        Frame(1000);
    }
    // Past node 2: shown, but 0.999 is not exactly 1.
    EXPECT_EQ(head->linkedObjectId, 3);
    EXPECT_TRUE(head->IsVisible());
    EXPECT_FALSE(head->HasFlags(CAmbientTrain::kCollisionFlag));
    for (int i = 0; i < 5; ++i) {
        Frame(1000);
    }
    // The head left the track; the tail still runs.
    EXPECT_EQ(head->linkedObjectId, -1);
    EXPECT_FALSE(head->IsVisible());
    // The tail is 1925 behind, at about 18425, so it needs one more frame to pass 20000. Until
    // then the train must not restart, or its last car would be pulled off the track in view.
    EXPECT_NE(tail->linkedObjectId, -1);
    Frame(1000);
    // The last car left as well: back at the start, waiting.
    EXPECT_EQ(head->position, Vec3(0, 0, 0));
    EXPECT_EQ(head->linkedObjectId, 1);
    EXPECT_EQ(tail->linkedObjectId, 1);
    EXPECT_EQ(head->waitMs, 3000.0f);
}

TEST_F(Trains, HitsTheHeroOnlyJustInFront) {
    struct Case {
        const char* what;
        Vec3 hero;
        bool hit;
    };
    // 33 ms at 1850: the band ahead ends at 925 + 33 x 0.002 x 1850 = 1047.1.
    const Case cases[] = {
        {"930 ahead", Vec3(930, 0, 0), true},
        {"1047 ahead", Vec3(1047, 0, 0), true},
        {"920 ahead", Vec3(920, 0, 0), false},
        {"1050 ahead", Vec3(1050, 0, 0), false},
        {"190 to the side", Vec3(930, 190, 0), false},
        {"170 to the side", Vec3(1000, 170, 0), true},
        {"behind", Vec3(-930, 0, 0), false},
        {"336 above", Vec3(930, 0, 336), false},
        {"11 below", Vec3(930, 0, -11), false},
        {"on the car", Vec3(0, 0, 0), false},
    };
    // A waiting train hits nobody, so the wait has to be cleared first. HitHero is then called
    // directly, which keeps the train in place from case to case.
    head->waitMs = 0.0f;
    for (const Case& c : cases) {
        heroHits->hits.clear();
        hero->position = c.hero;
        head->HitHero(33);
        ASSERT_EQ(heroHits->hits.size(), c.hit ? 1u : 0u) << c.what;
    }
    heroHits->hits.clear();
    hero->position = Vec3(930, 0, 0);
    head->HitHero(33);
    ASSERT_EQ(heroHits->hits.size(), 1u);
    const HitRecord& hit = heroHits->hits[0];
    EXPECT_EQ(hit.hitKind, 11);
    EXPECT_EQ(hit.targetId, hero->id);
    EXPECT_EQ(hit.attackerId, head->id);
    EXPECT_EQ(hit.knockBack, 760.0f);
    // The hero is pushed along the train's heading, which is +x on this track.
    EXPECT_EQ(hit.direction, Vec3(1, 0, 0));
}

// The hero stands at 930 ahead, a place where the head does hit in the test above, so a missing
// hit can come only from the wait or from riding.
TEST_F(Trains, RidersAndAWaitingTrainHitNobody) {
    hero->position = Vec3(930, 0, 0);
    // The head waits: neither it nor the car behind it hits.
    head->HitHero(33);
    // The tail is moved to the origin to bring the hero into the band in front of it too. Position
    // then no longer explains the missing hit; the wait kept by the head does.
    tail->position = Vec3(0, 0, 0);
    tail->HitHero(33);
    EXPECT_TRUE(heroHits->hits.empty());
    head->waitMs = 0.0f;
    for (CAmbientTrain* car : {head, tail}) {
        // Riding either car protects the hero from both, so all four pairs of ridden and hitting
        // car are tried.
        for (int32_t ridden : {head->id, tail->id}) {
            hero->carrierId = ridden;
            car->HitHero(33);
        }
    }
    EXPECT_TRUE(heroHits->hits.empty());
}

// Hiding and showing the head carries over to the tail. 5000 ms would use up the wait of 3000 if a
// stopped train still counted it down. After Show the cars are active again, yet the tail stays
// hidden until a section shows it.
TEST_F(Trains, HiddenTrainsStopAndShownOnesRestart) {
    head->Hide();
    EXPECT_EQ(head->active, 0);
    EXPECT_EQ(tail->active, 0);
    Frame(5000);
    EXPECT_EQ(head->waitMs, 3000.0f);  // nothing runs
    head->Show();
    EXPECT_EQ(tail->active, 1);
    EXPECT_FALSE(tail->IsVisible());
}

// --- Cone trigger ---

class Cones : public LibraryObjects {
protected:
    // The hero is given leaf type 13, one of those that count as on foot, so the position tests
    // are not decided by the hero's state.
    Cones() {
        cone = Register(std::make_unique<CConeTrigger>(20011), 700, Vec3(1000, 1000, 50));
        // Facing +y.
        cone->SetOrientation(Vec3(0, 1, 0), Vec3(0, 0, 1), 0);
        SetHeroLeafType(13);
    }
    // Dereferences the hero's graph for its current state, so the hero must have been given a
    // graph before this is called.
    bool InCone() {
        return cone->EvaluateCondition(*hero->graph->CurrentState(),
                                       CConeTrigger::kConditionHeroInCone, {}) != 0;
    }
    bool HasSkill() {
        return cone->EvaluateCondition(*hero->graph->CurrentState(), CConeTrigger::kConditionSkill,
                                       {}) != 0;
    }
    // The angle is measured from the cone's facing, +y, towards +x, hence sine for x and cosine
    // for y. 300 units at 44 degrees lie about 208 to the side and 216 ahead.
    void PutHero(float distance, float degrees, float height = 0.0f) {
        const float radians = degrees * 3.14159265f / 180.0f;
        hero->position = cone->position +
                         Vec3(distance * std::sin(radians), distance * std::cos(radians), height);
    }

    CConeTrigger* cone = nullptr;
};

// Each limit is tried on its own with the other values well inside: 44 and 46 degrees around the
// edge of the cone, 199 and 201 around the height limit. The distances 150 and 450 are both out.
TEST_F(Cones, HeroInsideTheConeAndBand) {
    struct Case {
        const char* what;
        float distance;
        float degrees;
        float height;
        bool inside;
    };
    const Case cases[] = {
        {"300 ahead", 300, 0, 0, true},        {"150 ahead", 150, 0, 0, false},
        {"450 ahead", 450, 0, 0, false},       {"44 degrees off", 300, 44, 0, true},
        {"46 degrees off", 300, 46, 0, false}, {"-44 degrees off", 300, -44, 0, true},
        {"201 above", 300, 0, 201, false},     {"201 below", 300, 0, -201, false},
        {"199 above", 300, 0, 199, true},
    };
    for (const Case& c : cases) {
        PutHero(c.distance, c.degrees, c.height);
        EXPECT_EQ(InCone(), c.inside) << c.what;
    }
}

// Types 12 and 17 are the direct neighbours of the accepted range 13 to 16. The hero keeps
// standing at a spot inside the cone, so the leaf type alone decides.
TEST_F(Cones, OnlyAHeroOnFootCounts) {
    PutHero(300, 0);
    for (int32_t type : {13, 14, 15, 16}) {
        SetHeroLeafType(type);
        EXPECT_TRUE(InCone()) << type;
    }
    for (int32_t type : {12, 17, 24}) {
        SetHeroLeafType(type);
        EXPECT_FALSE(InCone()) << type;
    }
}

// Here the offset to the hero is a zero vector, which has no direction to compare with the cone's
// facing. The hero still has to count as inside.
TEST_F(Cones, HeroOnTheObjectWithNoLowerBound) {
    cone->minDistance = 0.0f;
    hero->position = cone->position;
    EXPECT_TRUE(InCone());
}

// A required level of 0 passes at once. Otherwise the unlocked level must reach the required one:
// with 3 required, no entry and level 2 fail, and level 3 passes.
TEST_F(Cones, SkillRequirement) {
    EXPECT_TRUE(HasSkill());  // level 0: no skill looked at
    cone->skillId = 5;
    cone->requiredLevel = 3;
    EXPECT_FALSE(HasSkill());  // locked
    progress.unlockedSkillLevels[5] = 2;
    EXPECT_FALSE(HasSkill());
    progress.unlockedSkillLevels[5] = 3;
    EXPECT_TRUE(HasSkill());
}

TEST_F(Cones, HandsItselfToTheHeroAndKeepsItsValue) {
    cone->ExecuteAction(nullptr, CConeTrigger::kActionInteract, 0, 0, 0, "");
    EXPECT_EQ(hero->interactionTargetId, cone->id);
    EXPECT_EQ(hero->interactionKind, 7);
    // Any other id is the base's: 6 sets the script value, the one saved.
    cone->ExecuteAction(nullptr, 6, 42, -1, 0, "");
    EXPECT_EQ(cone->scriptValue, 42);
    EXPECT_TRUE(cone->HasSavedState());
    MemStream blob(uint64_t{16});
    cone->WriteSavedState(blob);
    // Writing leaves the stream behind the written value, so it has to go back to the start before
    // it is read.
    blob.Seek(0);
    CConeTrigger restored(20011);
    restored.ReadSavedState(blob, 0);
    EXPECT_EQ(restored.scriptValue, 42);
    // A blob cut short keeps what the object has.
    MemStream empty(uint64_t{16});
    // 7 differs from the 42 restored before, so the check can tell a kept value from an old or
    // cleared one.
    restored.scriptValue = 7;
    restored.ReadSavedState(empty, 0);
    EXPECT_EQ(restored.scriptValue, 7);
}

// --- Spawn group ---

class SpawnGroups : public LibraryObjects {
protected:
    // The record is applied before Init and registration. The group is not activated here; a test
    // that needs that calls Activate itself.
    CSpawnGroup* Group(int32_t id, const Vec3& at, CSpawnGroupRecord record) {
        auto group = std::make_unique<CSpawnGroup>(65000);
        group->id = id;
        group->ApplyRecord(record);
        CSpawnGroup* raw = Register(std::move(group), id, at);
        return raw;
    }
    // The defaults describe a group without spawn points and without links, which creates one
    // object of kSpawnType at its own position.
    static CSpawnGroupRecord Record(std::vector<int32_t> points = {},
                                    std::vector<int32_t> links = {}) {
        CSpawnGroupRecord record;
        record.defaultType = kSpawnType;
        record.spawnPointIds = std::move(points);
        record.linkedIds = std::move(links);
        record.name1 = "first";
        record.name2 = "second";
        record.faceSpawnPoint = true;
        return record;
    }
    // A slot may still hold the id of an object that has been destroyed, so an id other than -1 is
    // not enough and the manager is asked as well.
    static int32_t Live(const CSpawnGroup& group) {
        return static_cast<int32_t>(
            std::count_if(group.spawned.begin(), group.spawned.end(), [](int32_t id) {
                return id != -1 && CGameObjectManager::GetInstance()->GetObject(id) != nullptr;
            }));
    }
    // The state passed in is the hero's, so the hero needs a graph first. Conditions that measure
    // time on a node are tested with the group's own state instead.
    int32_t Condition(CSpawnGroup& group, int32_t id) {
        return group.EvaluateCondition(*hero->graph->CurrentState(), id, {});
    }
};

TEST_F(SpawnGroups, WithoutSpawnPointsOneObjectStandsAtTheGroup) {
    CSpawnGroup* group = Group(800, Vec3(10, 20, 30), Record());
    group->ExecuteAction(nullptr, CSpawnGroup::kActionSpawn, 0, 0, 0, "");
    ASSERT_EQ(Live(*group), 1);
    CGameObject* spawned = world.manager->GetObject(group->spawned[0]);
    EXPECT_EQ(spawned->typeId, kSpawnType);
    EXPECT_EQ(spawned->position, Vec3(10, 20, 30));
    EXPECT_EQ(std::string(spawned->names[0].c_str()), "first");
    EXPECT_EQ(std::string(spawned->names[1].c_str()), "second");
    EXPECT_TRUE(spawned->IsVisible());
    EXPECT_EQ(spawned->stateId, 1);
}

// Slot 0 belongs to the group itself and point i goes to slot i + 1, so slots 1 to 11 take points
// 0 to 10 and points 11 to 19 find no room. The missing point 3 leaves slot 4 at -1 and the later
// points do not move up: 12 slots less one give 11 objects.
TEST_F(SpawnGroups, SpawnPointsBeyondTheSlotsAreLeftOut) {
    std::vector<int32_t> points;
    for (int32_t i = 0; i < 20; ++i) {
        Node(100 + i, Vec3(float(i), 0, 0), -1);
        points.push_back(100 + i);
    }
    points[3] = 4242;  // missing: skipped
    CSpawnGroup* group = Group(800, Vec3(), Record(points));
    EXPECT_EQ(group->spawnPointCount, 20);
    const int32_t before = static_cast<int32_t>(world.manager->IterateAll().ids.size());
    group->Spawn();
    // The group and 11 spawn points, one of them missing.
    EXPECT_EQ(Live(*group), 11);
    EXPECT_EQ(static_cast<int32_t>(world.manager->IterateAll().ids.size()), before + 11);
    EXPECT_EQ(group->spawned[4], -1);
    EXPECT_EQ(world.manager->GetObject(group->spawned[11])->position, Vec3(10, 0, 0));
}

// The default type is in the draw along with the two listed ones. Without spawn points each Spawn
// puts its object in slot 0, so the type is read there straight after each call. Forty spawns
// leave ample chance for all three to turn up.
TEST_F(SpawnGroups, TypesArePickedFromTheList) {
    CSpawnGroupRecord record = Record();
    record.typeIds = {70002, 70003};
    CSpawnGroup* group = Group(800, Vec3(), record);
    std::set<int32_t> types;
    for (int i = 0; i < 40; ++i) {
        group->Spawn();
        types.insert(world.manager->GetObject(group->spawned[0])->typeId);
    }
    EXPECT_EQ(types, (std::set<int32_t>{kSpawnType, 70002, 70003}));
}

TEST_F(SpawnGroups, LinkedGroupsThatLinkEachOtherAreVisitedOnce) {
    SetHeroLeafType(1);
    // 800 names itself and 801; 801 names 800.
    CSpawnGroup* a = Group(800, Vec3(), Record({}, {800, 801}));
    CSpawnGroup* b = Group(801, Vec3(), Record({}, {800}));
    a->Activate();
    // Activating the group that links to it takes the graph flag from the linked group, leaving
    // the first one in charge.
    EXPECT_FALSE(b->HasFlags(object_flags::kRunGraph));
    const size_t before = world.manager->IterateAll().ids.size();
    a->ExecuteAction(nullptr, CSpawnGroup::kActionSpawn, 0, 0, 0, "");
    EXPECT_EQ(world.manager->IterateAll().ids.size(), before + 2);
    EXPECT_EQ(Live(*a), 1);
    EXPECT_EQ(Live(*b), 1);
    // A's object gone, B's still there: not wiped out.
    world.manager->DestroyObject(a->spawned[0]);
    // Asking the condition also tidies up: the slot of the destroyed object is set to -1. The
    // linked group's object still counts, so the answer stays 0 until that one is gone too.
    EXPECT_EQ(Condition(*a, CSpawnGroup::kConditionWipedOut), 0);
    EXPECT_EQ(a->spawned[0], -1);
    world.manager->DestroyObject(b->spawned[0]);
    EXPECT_EQ(Condition(*a, CSpawnGroup::kConditionWipedOut), 1);
    // Despawning reaches the linked group once and empties every slot.
    a->Spawn();
    // The id is saved first because despawning empties the slot. The object itself stays in the
    // world, with its time before sleep set to 0.
    const int32_t linkedObject = b->spawned[0];
    a->ExecuteAction(nullptr, CSpawnGroup::kActionDespawn, 0, 0, 0, "");
    EXPECT_EQ(b->spawned[0], -1);
    EXPECT_EQ(world.manager->GetObject(linkedObject)->timeBeforeSleep, 0);
}

TEST_F(SpawnGroups, ConditionsAndCounters) {
    SetHeroLeafType(1);
    CSpawnGroupRecord record = Record();
    record.items = {5, 0, 0, 0, 77, 0, 0, 2, 1000, 0, -1};
    record.valueB = 1;
    // The hero is put at the origin, so condition 421 gives the distance sqrt(300 x 300 + 400 x
    // 400) = 500, height included.
    CSpawnGroup* group = Group(800, Vec3(0, 300, 400), record);
    CSpawnGroup* other = Group(801, Vec3(), Record());
    hero->position = Vec3();
    struct Case {
        int32_t condition;
        int32_t expected;
    };
    // Some answers come straight from the record's items: 418 gives the first (5), 419 the fifth
    // (77) and 428 the eighth (2).
    const Case before[] = {{416, 1},   {428, 2}, {417, 1}, {419, 77}, {418, 5},
                           {421, 500}, {422, 1}, {426, 0}, {427, 0},  {445, 1}};
    for (const Case& c : before) {
        EXPECT_EQ(Condition(*group, c.condition), c.expected) << c.condition;
    }
    // Three 630 actions bring the counter to 0 and not below it, and 416 then turns from 1 to 0.
    for (int i = 0; i < 3; ++i) {
        group->ExecuteAction(nullptr, 630, 0, 0, 0, "");
    }
    EXPECT_EQ(group->counter, 0);
    EXPECT_EQ(Condition(*group, 416), 0);
    // The action runs on the other group but names this one by id, and it is this group whose
    // condition 427 changes.
    other->ExecuteAction(nullptr, 633, group->id, 0, 0, "");
    EXPECT_EQ(Condition(*group, 427), 1);
    // The group's own graph: 424 waits 1000 ms from the node's entry, 422
    // as long as the record's seconds.
    group->leafWaitMs = 2000;
    GiveGraph(*group, 1);
    CGraphState& node = *group->graph->CurrentState();
    group->graph->Update(999);
    EXPECT_EQ(group->EvaluateCondition(node, 424, {}), 0);
    EXPECT_EQ(group->EvaluateCondition(node, 422, {}), 0);
    // The time adds up to 999 + 1001 = 2000 ms. That meets the wait of 2000 exactly, so reaching
    // the limit is enough, while 999 ms was one short of the 1000 that 424 needs.
    group->graph->Update(1001);
    EXPECT_EQ(group->EvaluateCondition(node, 424, {}), 1);
    EXPECT_EQ(group->EvaluateCondition(node, 422, {}), 1);
}

// With removeOnDestroy set, the spawned object outlives its group but gets no more time before
// sleep. Its id is read beforehand, since the group pointer must not be used once the group is
// destroyed.
TEST_F(SpawnGroups, RemovedGroupLetsItsObjectsRunOut) {
    CSpawnGroupRecord record = Record();
    record.removeOnDestroy = true;
    CSpawnGroup* group = Group(800, Vec3(), record);
    group->Spawn();
    const int32_t spawned = group->spawned[0];
    world.manager->DestroyObject(group->id);
    EXPECT_EQ(world.manager->GetObject(spawned)->timeBeforeSleep, 0);
}

}  // namespace
