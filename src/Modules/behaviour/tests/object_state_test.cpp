/*
 * Checks the work done when a single node is entered and the choice of state class for a node
 * type. Most tests build a record from written bytes, create a state on it and call the entry work
 * directly; the last one runs a loaded graph to show that this work happens once per entry. States
 * are built on a record the test keeps alive beside them.
 */
#include "object_state.h"

#include <gtest/gtest.h>

#include "kqtools/graph_writer.h"
#include "recording_host.h"
#include "state_graph.h"

namespace {

// Writes the source and parses it back, so the tests use records as read from a graph file. The
// bytes and the stream end with this function, so the record has to hold its own data.
std::unique_ptr<CGraphNodeData> Record(const kqtools::GraphNodeSource& source) {
    kqtools::BinaryWriter out;
    kqtools::WriteGraphNode(out, source);
    std::vector<uint8_t> bytes = out.Take();
    MemStream stream(bytes.data(), bytes.size(), false);
    return CreateGraphNodeRecord(source.type, stream);
}

TEST(ObjectState, NodeEntryAppliesSpeedActionAndClipInOrder) {
    struct Case {
        const char* what;
        float speed;
        int32_t actionId;
        std::vector<std::string> trace;
    };
    // Negative speed means no speed call, and action -1 means no action. Actions 2 and 3 become
    // variable operations 28 and 29 instead of going to ExecuteAction. Operation 28 stores its
    // second argument, 2, under the name in the last, "v"; the recording host does nothing for 29,
    // so no variable line follows.
    const Case cases[] = {
        {"speed -1 leaves the speed, no action", -1.0f, -1, {"host: clip run blend 100"}},
        {"speed 0 is set", 0.0f, -1, {"host: speed 0.000000", "host: clip run blend 100"}},
        {"action 3 is variable operation 29 only",
         -1.0f,
         3,
         {"op 29 (1, 2, 3, v)", "host: clip run blend 100"}},
        {"action 2 is operation 28",
         -1.0f,
         2,
         {"op 28 (1, 2, 3, v)", "host: variable v = 2", "host: clip run blend 100"}},
        {"other actions run",
         2.0f,
         120,
         {"host: speed 2.000000", "host: action 120 1 2 3 \"v\"", "host: clip run blend 100"}},
    };
    class Host : public RecordingHost {
    public:
        CVariant VariableOp(CGraphState* state, int32_t id,
                            const std::vector<CVariant>& a) override {
            // Logged before forwarding, so the "op" line comes ahead of the "variable" line that
            // the base class writes for operation 28.
            log_(id, a);
            return RecordingHost::VariableOp(state, id, a);
        }
        void log_(int32_t id, const std::vector<CVariant>& a) {
            trace.push_back("op " + std::to_string(id) + " (" + a[0].ToString() + ", " +
                            a[1].ToString() + ", " + a[2].ToString() + ", " + a[3].ToString() +
                            ")");
        }
    };
    for (const Case& c : cases) {
        kqtools::GraphNodeSource source;
        source.animation = "run";
        source.blendTimeMs = 100;
        source.speed = c.speed;
        source.actionId = c.actionId;
        source.actionParams[0] = 1;
        source.actionParams[1] = 2;
        source.actionParams[2] = 3;
        source.actionText = "v";
        auto record = Record(source);
        ASSERT_NE(record, nullptr);
        // A new host per case starts with an empty trace and speed 1.0, the value expected when
        // the node leaves the speed alone.
        Host host;
        CObjectState state(record.get());
        ApplyNodeEntry(*record, &state, host);
        EXPECT_EQ(host.trace, c.trace) << c.what;
        EXPECT_EQ(host.speed, c.speed < 0 ? 1.0f : c.speed) << c.what;
    }
}

TEST(ObjectState, FactoryChoosesEndAndMoveToClasses) {
    kqtools::GraphNodeSource source;
    source.type = 66;
    // Read in this order as flag, range 250, target 7 and height 30.
    source.extraValues = {1, 250, 7, 30};
    auto moveTo = Record(source);
    auto state = CreateObjectState(*moveTo);
    auto* typed = dynamic_cast<CObjectStateMoveTo*>(state.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(typed->IsNodeParamFlagSet());
    EXPECT_EQ(typed->GetNodeParamRange(), 250.0f);
    EXPECT_EQ(typed->GetNodeParamTarget(), 7);
    EXPECT_EQ(typed->GetNodeParamHeight(), 30.0f);
    source.type = 2;
    auto end = Record(source);
    EXPECT_NE(dynamic_cast<CObjectStateEnd*>(CreateObjectState(*end).get()), nullptr);
    source.type = 1;
    auto plain = Record(source);
    auto plainState = CreateObjectState(*plain);
    EXPECT_EQ(dynamic_cast<CObjectStateEnd*>(plainState.get()), nullptr);
    RecordingHost host;
    auto* objectState = dynamic_cast<CObjectState*>(plainState.get());
    ASSERT_NE(objectState, nullptr);
    EXPECT_FALSE(objectState->IsFinished(host));
    EXPECT_FALSE(objectState->SecondQuery());
    // Clock 0 is a valid entry time, so -1 marks a state that was never entered.
    EXPECT_EQ(plainState->enteredAt, -1);
    EXPECT_EQ(plainState->nodeIndex, -1);
}

// Nodes of type 1 only run their transitions and the node's own entry work.
TEST(ObjectState, PlainNodesOnlyRunTheirEntryWork) {
    GraphFiles files;
    kqtools::GraphSource graph;
    graph.nodes.resize(2);
    graph.nodes[0].animation = "idle";
    graph.nodes[0].transitions = {{{11, 18, 4, 20}, 1}};
    graph.nodes[1].animation = "walk";
    files.Add("plain.graphml", kqtools::WriteGraphFile(graph));
    RecordingHost host;
    {
        CStateGraphInstance instance(host, nullptr);
        ASSERT_TRUE(instance.Load("plain.graphml"));
        instance.Start(true);
        // Updates check transitions at 0, 10, 20, 30 and 40 ms. 20 is not more than 20, so the
        // switch to "walk" comes in the fourth update, and neither clip is played again by later
        // ones.
        for (int i = 0; i < 5; ++i) {
            instance.Update(10);
        }
    }
    EXPECT_EQ(host.clips, (std::vector<std::string>{"idle", "walk"}));
    EXPECT_EQ(host.speed, 1.0f);
    // This test has no fixture to clear the cache. The inner block has already destroyed the
    // instance that used the graph.
    ClearStateGraphCache();
}

}  // namespace
