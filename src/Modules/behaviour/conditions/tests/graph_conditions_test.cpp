// A compiled graph run by a game object asks the catalogue through the
// object's own condition operation.
#include <gtest/gtest.h>

#include "catalogue_doubles.h"
#include "kqtools/graph_source.h"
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
