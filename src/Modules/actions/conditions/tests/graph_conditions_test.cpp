// A compiled graph run by a game object asks the catalogue through the
// object's own condition operation.
#include <gtest/gtest.h>

#include "catalogue_doubles.h"
#include "kqtools/graph_source.h"
#include "object_actions.h"
#include "recording_host.h"
#include "state_graph.h"

namespace {

std::vector<uint8_t> Compile(const char* source) {
    kqtools::GraphSource graph;
    std::string error;
    EXPECT_TRUE(kqtools::CompileGraphSource(source, graph, error)) << error;
    return kqtools::WriteGraphFile(graph);
}

int32_t CurrentNode(const CGameObject& object) {
    const CGraphState* state = object.graph->GetCurrentLeafState();
    return state != nullptr ? state->nodeIndex : -1;
}

}  // namespace

// The object waits until its script value is 3 and the hero is within 500
// units, then until its stored bit is set, which the condition consumes.
TEST(GraphConditions, AGraphWaitsOnTheCatalogue) {
    // The objects reach the catalogue through the hooks the game installs.
    InstallBaseNodeHooks();
    GraphFiles files;
    files.Add("wait.graphml", Compile(R"(
state wait
    when cond(35) == 3 and cond(283, 1) < 500 -> near
end
state near
    when cond(295) -> wait
end
)"));
    ConditionWorld world;
    CGameObject& object = *world.self;
    ConditionWorld::GiveCombat(object, 10, 10);
    world.hero->position = {0.0f, 600.0f, 0.0f};
    object.ApplyGraphRecord(GraphRecord{{"wait.graphml"}, true});
    // A transition that fires switches by the next update at the latest.
    auto step = [&object] {
        object.UpdateGraph(16);
        object.UpdateGraph(16);
        return CurrentNode(object);
    };
    EXPECT_EQ(step(), 0);
    object.scriptValue = 3;
    EXPECT_EQ(step(), 0);  // the hero is 600 away
    world.hero->position.y = 499.0f;
    EXPECT_EQ(step(), 1);
    EXPECT_EQ(step(), 1);
    object.scriptValue = 0;
    object.combat->graphBits = 1;
    EXPECT_EQ(step(), 0);
    EXPECT_EQ(object.combat->graphBits, 0u);
    object.DestroyGraph();
    ClearStateGraphCache();
}

// The hero's deepest current state decides 66, 91 and the perch rows (node
// type 24: 126, 377, 382, 475).
TEST(GraphConditions, TheHerosCurrentState) {
    GraphFiles files;
    files.Add("hero.graphml", Compile(R"(
state idle
    type 13
    when var("go") == 1 -> perch
end
state perch
    type 24
end
)"));
    ConditionWorld world;
    CMainCharacter& hero = *world.hero;
    // The perch state stands on dock 9, which the other object carries.
    world.AddDock(9, kOther);
    hero.perchDockId = 9;
    world.menus.hasIngameHud = true;
    hero.ApplyGraphRecord(GraphRecord{{"hero.graphml"}, true});
    hero.UpdateGraph(16);
    EXPECT_EQ(world.Evaluate(91), 1);
    EXPECT_EQ(world.Evaluate(66), 1);
    world.quests.GetQuest("Q")->running = true;
    EXPECT_EQ(world.Evaluate(66), 0);  // a quest runs
    world.quests.GetQuest("Q")->running = false;
    hero.behaviourMode = 2;
    EXPECT_EQ(world.Evaluate(66), 0);
    hero.behaviourMode = 0;
    EXPECT_EQ(world.Evaluate(126), 0);  // not perched yet
    EXPECT_EQ(world.Evaluate(475), -1);

    std::vector<CVariant> set(3);
    set[1].SetInt(1);
    set[2].SetString("go");
    hero.VariableOp(nullptr, 28, set);
    hero.UpdateGraph(16);
    hero.UpdateGraph(16);
    EXPECT_EQ(world.Evaluate(91), 0);
    EXPECT_EQ(world.Evaluate(66), 0);  // type 24 is not a free state
    EXPECT_EQ(world.Evaluate(126), 1);
    EXPECT_EQ(world.Evaluate(126, {I(kOther)}), 1);
    EXPECT_EQ(world.Evaluate(126, {I(9)}), 1);
    EXPECT_EQ(world.Evaluate(126, {I(8)}), 0);
    EXPECT_EQ(world.Evaluate(377, {I(kOther)}), 1);
    EXPECT_EQ(world.Evaluate(377, {I(9)}), 0);
    EXPECT_EQ(world.Evaluate(475), kOther);
    EXPECT_EQ(world.Evaluate(382), 0);  // the carrier is no type 130000
    world.other->typeId = 130000;
    EXPECT_EQ(world.Evaluate(382), 1);  // no combat: 0 hit points
    ConditionWorld::GiveCombat(*world.other, 5, 5);
    EXPECT_EQ(world.Evaluate(382), 0);
    hero.DestroyGraph();
    ClearStateGraphCache();
}
