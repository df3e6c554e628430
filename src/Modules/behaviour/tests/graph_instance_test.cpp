/*
 * Drives whole state graph instances against a recording host. Tests build small graphs in memory,
 * load them, step them with Start and Update, and then compare the host's trace, the current
 * states or the saved bytes. Transitions and conditions are integer programs in prefix form, and
 * the host's condition table decides the outcome of values the instance does not answer itself. A
 * graph's bytes have to be added to the file table before Load, and a child instance has to be
 * attached with CreateChildGraphs before its parent's nodes run it.
 */
#include "graph_instance.h"

#include <gtest/gtest.h>

#include "kqtools/graph_writer.h"
#include "recording_host.h"
#include "state_graph.h"

namespace {

using kqtools::GraphSource;

// The file table registers itself for loading when the fixture is built. Instances are locals of
// the test bodies, so they are gone before TearDown and before the host they refer to.
class GraphInstanceTest : public ::testing::Test {
protected:
    // Cached graphs outlive their instances, as the last test shows with a use count of 0.
    // Clearing them here keeps a test from getting another test's graph under the same name.
    void TearDown() override { ClearStateGraphCache(); }

    // Loads a graph written from the source into a new instance.
    std::unique_ptr<CStateGraphInstance> Make(const std::string& name, const GraphSource& graph,
                                              CStateGraphInstance* parent = nullptr) {
        files.Add(name, kqtools::WriteGraphFile(graph));
        auto instance = std::make_unique<CStateGraphInstance>(host, parent);
        EXPECT_TRUE(instance->Load(name));
        return instance;
    }

    // Evaluates against state 0 rather than the current state, so a program can run before Start.
    // The cursor must end exactly at the program's end: an operand skipped by a short circuit
    // still has to be stepped over, or a following operand would be read from the wrong place.
    int32_t Run(CStateGraphInstance& instance, const std::vector<int32_t>& program) {
        const int32_t* cursor = program.data();
        const int32_t result = instance.EvaluateCondition(instance.State(0), cursor, true);
        EXPECT_EQ(cursor, program.data() + program.size());
        return result;
    }

    GraphFiles files;
    RecordingHost host;
};

// The Part's programs, in its order, with the host calls each one makes.
TEST_F(GraphInstanceTest, ConditionPrograms) {
    GraphSource graph;
    graph.nodes.resize(1);
    graph.strings = {"zero", "one", "two"};
    auto instance = Make("programs.graphml", graph);
    // Value 40 is true, so the "and evaluates both" case can only give 1 if the host was really
    // asked.
    host.conditions[40] = 1;
    struct Case {
        const char* what;
        std::vector<int32_t> program;
        int32_t result;
        size_t hostCalls;
    };
    // Operators precede their operands. In {9, 4, 3, 4, 5}, 9 is less and each 4 introduces a
    // literal, giving 3 < 5 = 1. In {2, 41, 2, 3, 2, 4, 7}, 2 calls value 41 with two arguments: 3
    // 2 picks string 2, "two", and 4 7 is the number 7.
    const Case cases[] = {
        {"or short-circuits value 40", {7, 1, 2, 40, 0}, 1, 0},
        {"and short-circuits value 40", {6, 0, 40}, 0, 0},
        {"and evaluates both", {6, 1, 40}, 1, 1},
        {"less", {9, 4, 3, 4, 5}, 1, 0},
        {"constant id 492 is 3", {13, 492, 4, 3}, 1, 0},
        {"id -5 is the constant -3", {13, -5, 4, -3}, 1, 0},
        {"not", {5, 0}, 1, 0},
        {"xor", {8, 1, 15}, 0, 0},
        {"greater or equal", {12, 4, -1, 4, -1}, 1, 0},
        {"not equal", {14, 4, 2, 4, 2}, 0, 0},
        {"word 3 outside arguments is value 3", {3}, 0, 1},
        {"call with a text argument", {2, 41, 2, 3, 2, 4, 7}, 0, 1},
    };
    for (const Case& c : cases) {
        // Clearing per case makes the trace size the number of host calls of this program alone.
        host.trace.clear();
        EXPECT_EQ(Run(*instance, c.program), c.result) << c.what;
        EXPECT_EQ(host.trace.size(), c.hostCalls) << c.what;
    }
    // Reads the trace left by the last case, so the call with a text argument has to stay at the
    // end of the table.
    EXPECT_EQ(host.trace.back(), "host: condition 41(two, 7) in node 0 = 0");
}

TEST_F(GraphInstanceTest, ValueIdsGoWhereTheyBelong) {
    GraphSource graph;
    graph.nodes.resize(1);
    graph.strings = {"counter"};
    auto instance = Make("values.graphml", graph);
    instance->Start(true);
    instance->Update(1000);
    instance->Update(2500);
    // Entered at 0; the clock now reads 3,500.
    EXPECT_EQ(Run(*instance, {18}), 3500);
    // Value 19 is the same time in whole seconds: 3500 ms gives 3, with the rest cut off.
    EXPECT_EQ(Run(*instance, {19}), 3);
    EXPECT_EQ(Run(*instance, {21}), instance->RandomPercent() * 10);
    for (int32_t id : {0, 22}) {
        EXPECT_EQ(Run(*instance, {2, id, 0}), 0) << id;
    }
    // Value 16 is true here for a node without a sub-graph; with one, it waits for the sub-graph's
    // end node.
    for (int32_t id : {1, 15, 16, -1}) {
        EXPECT_EQ(Run(*instance, {2, id, 0}), 1) << id;
    }
    host.SetVariable("counter", 3);
    host.trace.clear();
    // Argument 3 0 is string 0, "counter". Value 24 is answered by the host's variable operation,
    // which writes no trace line, so the empty trace below proves that neither 24 nor 31 went to
    // EvaluateCondition.
    EXPECT_EQ(Run(*instance, {2, 24, 1, 3, 0}), 3);
    EXPECT_EQ(Run(*instance, {2, 31, 1, 3, 0}), 0);
    EXPECT_TRUE(host.trace.empty());
    host.conditions[23] = 5;
    EXPECT_EQ(Run(*instance, {2, 23, 0}), 5);
    EXPECT_EQ(Run(*instance, {488}), 0);
    // One line for value 23 and one for 488: both reach the host, and 488 gets 0 because the table
    // has no entry for it.
    EXPECT_EQ(host.trace.size(), 2u);
}

// Both transitions are always true, so without a stop rule one update would never end. Node 0 is
// entered at clock 0, left for node 1 and entered again at the same clock, which ends the chain.
// The switch to node 1 stays pending for a later update, and because a transition fired in the
// final state, that state gets no update call.
TEST_F(GraphInstanceTest, ChainedSwitchesStopAtAStateEnteredAtThisClock) {
    GraphSource graph;
    graph.nodes.resize(2);
    graph.nodes[0].transitions = {{{1}, 1}};
    graph.nodes[1].transitions = {{{1}, 0}};
    auto instance = Make("pingpong.graphml", graph);
    instance->Start(true);
    instance->Update(16);
    EXPECT_EQ(host.trace, (std::vector<std::string>{"host: enter node 0", "host: exit node 0",
                                                    "host: enter node 1", "host: exit node 1",
                                                    "host: enter node 0"}));
    EXPECT_EQ(host.updates, 0);
    EXPECT_TRUE(instance->Pending());
    EXPECT_EQ(instance->NextState()->nodeIndex, 1);
    EXPECT_EQ(instance->ElapsedMs(), 16);
}

TEST_F(GraphInstanceTest, OnlyTheFinalStateUpdatesAndOnlyWhenNothingFired) {
    GraphSource graph;
    graph.nodes.resize(3);
    graph.nodes[0].transitions = {{{1}, 1}};
    // The first program compares the time in the state with 99: at 50 ms it does not fire, at 100
    // ms it does. The second depends on value 40, which stays 0 until the restart below.
    graph.nodes[1].transitions = {{{11, 18, 4, 99}, 2}, {{2, 40, 0}, -1}};
    auto instance = Make("settle.graphml", graph);
    host.logUpdates = true;
    instance->Start(true);
    // Node 0 switches to node 1 at once, and only node 1, where the chain settles, is updated.
    instance->Update(50);
    EXPECT_EQ(host.trace.back(), "host: update node 1 by 50");
    EXPECT_EQ(host.updates, 1);
    instance->Update(50);
    instance->Update(50);  // 100 ms in node 1 now: the transition to 2 fires
    EXPECT_EQ(instance->CurrentState()->nodeIndex, 2);
    EXPECT_EQ(host.updates, 3);
    // A target of -1 stops the instance; Start re-arms it from node 0. The
    // states keep their entry times of the first run (no exit cleared them),
    // so node 0, entered at clock 0 before, ends the chain at once.
    host.conditions[40] = 1;
    instance->Start(true);
    instance->Update(10);
    EXPECT_EQ(instance->CurrentState()->nodeIndex, 0);
    // Now node 0 moves on to node 1. Its timed transition is not due yet, but value 40 is true, so
    // target -1 is taken within the same update and leaves no current state.
    instance->Update(10);
    EXPECT_EQ(instance->CurrentState(), nullptr);
    EXPECT_FALSE(instance->IsRunning());
}

TEST_F(GraphInstanceTest, StackedSubGraphsRestartOrResume) {
    GraphSource below;
    below.nodes.resize(2);
    // Fires once the sub-graph's node 0 has been active for at least 100 ms.
    below.nodes[0].transitions = {{{12, 18, 4, 100}, 1}};
    for (int32_t kind : {1, 2}) {
        GraphSource top;
        top.nodes.resize(2);
        top.nodes[0].subGraphKind = kind;
        top.nodes[0].transitions = {{{2, 50, 0}, 1}};
        top.nodes[1].transitions = {{{2, 51, 0}, 0}};
        // Graphs are cached by name until TearDown, so each kind needs names of its own.
        const std::string suffix = std::to_string(kind);
        auto topInstance = Make("top" + suffix, top);
        auto child = std::make_unique<CStateGraphInstance>(host, topInstance.get());
        files.Add("below" + suffix, kqtools::WriteGraphFile(below));
        ASSERT_TRUE(child->Load("below" + suffix));
        CStateGraphInstance* childPtr = child.release();  // the top owns its child
        EXPECT_EQ(topInstance->GetChild(0), childPtr);
        // Attaches the waiting child to node 0, the node whose kind is 1 or 2.
        topInstance->CreateChildGraphs();
        EXPECT_EQ(topInstance->State(0)->subGraph, childPtr);
        topInstance->Start(true);
        topInstance->Update(0);
        // Time is added after the transitions were checked, so the 150 ms only count in the
        // following Update(0), which moves the sub-graph to node 1.
        topInstance->Update(150);
        topInstance->Update(0);
        EXPECT_EQ(childPtr->CurrentState()->nodeIndex, 1) << kind;
        EXPECT_EQ(topInstance->GetCurrentLeafState(), childPtr->CurrentState());
        EXPECT_EQ(topInstance->GetCurrentLeafType(), 1);
        host.conditions[50] = 1;
        topInstance->Update(10);
        // Each condition is switched off after one update. With 50 and 51 both on, the top would
        // swing through both nodes in a single update.
        host.conditions[50] = 0;
        host.conditions[51] = 1;
        topInstance->Update(10);
        host.conditions[51] = 0;
        EXPECT_EQ(topInstance->CurrentState()->nodeIndex, 0);
        // Kind 2 finds the sub-graph where it was left; kind 1 starts it over.
        EXPECT_EQ(childPtr->CurrentState()->nodeIndex, kind == 2 ? 1 : 0) << kind;
    }
}

// Kind 3 loads its sub-graph by file name when the node is entered and drops it when the node is
// left. The top's transitions are checked before the sub-graph moves, so an end node reached in
// one update makes value 16 true only in the next.
TEST_F(GraphInstanceTest, EndNodeOfASubGraphAnswersValue16) {
    GraphSource sub;
    sub.nodes.resize(2);
    sub.nodes[0].transitions = {{{2, 60, 0}, 1}};
    sub.nodes[1].type = 2;
    files.Add("sub.graphml", kqtools::WriteGraphFile(sub));
    GraphSource top;
    top.nodes.resize(2);
    top.nodes[0].subGraphKind = 3;
    top.nodes[0].subGraphFile = "sub.graphml";
    top.nodes[0].transitions = {{{16}, 1}};
    auto instance = Make("top.graphml", top);
    instance->Start(true);
    instance->Update(10);
    EXPECT_EQ(instance->CurrentState()->nodeIndex, 0);
    ASSERT_NE(instance->CurrentState()->subGraph, nullptr);
    EXPECT_EQ(instance->GetCurrentLeafType(), 1);
    host.conditions[60] = 1;
    instance->Update(10);  // the sub-graph reaches its end node
    EXPECT_EQ(instance->GetCurrentLeafType(), 2);
    // Limits the count below to this update. The top leaves its node 0 and merely enters its node
    // 1, so an exit line for node 1 can only come from the sub-graph.
    host.trace.clear();
    instance->Update(10);  // value 16 is now true
    EXPECT_EQ(instance->CurrentState()->nodeIndex, 1);
    EXPECT_EQ(instance->State(0)->subGraph, nullptr);
    // The sub-graph's end node is exited once, with the node, and not again
    // when the sub-graph is destroyed.
    EXPECT_EQ(std::count(host.trace.begin(), host.trace.end(), "host: exit node 1 clearing times"),
              1);
}

TEST_F(GraphInstanceTest, KindThreeNameFromAVariableAndSelfLoadingIsBounded) {
    GraphSource leaf;
    leaf.nodes.resize(1);
    leaf.nodes[0].label = "leaf";
    files.Add("leaf.graphml", kqtools::WriteGraphFile(leaf));
    GraphSource top;
    top.nodes.resize(1);
    top.nodes[0].subGraphKind = 3;
    top.nodes[0].subGraphVariable = "NextGraph";
    {
        auto instance = Make("byvariable.graphml", top);
        instance->Start(true);
        instance->Update(0);
        EXPECT_EQ(instance->State(0)->subGraph, nullptr);  // the variable is empty
        instance->Stop();
        // SetVariable takes integers only, so the text goes straight into the table under the same
        // ScriptVarName key.
        CVariant name;
        name.SetString("leaf.graphml");
        host.variables[ScriptVarName("NextGraph").Value()] = name;
        // The variable is read on node entry, not at load, so the same instance picks up the new
        // name after a restart.
        instance->Start(true);
        instance->Update(0);
        ASSERT_NE(instance->State(0)->subGraph, nullptr);
        EXPECT_EQ(instance->State(0)->subGraph->FileName(), "leaf.graphml");
    }
    // A graph whose node loads the graph itself nests to the fixed depth and stops.
    GraphSource self;
    self.nodes.resize(1);
    self.nodes[0].subGraphKind = 3;
    self.nodes[0].subGraphFile = "self.graphml";
    auto instance = Make("self.graphml", self);
    instance->Start(true);
    instance->Update(0);
    int depth = 0;
    // Counts links between instances, so the outermost one is not included. An instance without a
    // current state ends the walk.
    for (CStateGraphInstance* i = instance.get(); i->CurrentState() && i->CurrentState()->subGraph;
         i = i->CurrentState()->subGraph) {
        ++depth;
    }
    EXPECT_EQ(depth, CStateGraphInstance::kMaxSubGraphDepth);
}

TEST_F(GraphInstanceTest, SaveAndLoadTheCurrentStatePath) {
    GraphSource sub;
    sub.nodes.resize(3);
    // Jumping to node 2 gives the inner graph a different index from the outer one's 1, so the
    // saved levels can be told apart.
    sub.nodes[0].transitions = {{{1}, 2}};
    files.Add("inner.graphml", kqtools::WriteGraphFile(sub));
    GraphSource top;
    top.nodes.resize(2);
    top.nodes[0].transitions = {{{1}, 1}};
    top.nodes[1].subGraphKind = 2;
    auto instance = Make("outer.graphml", top);
    auto* child = new CStateGraphInstance(host, instance.get());
    ASSERT_TRUE(child->Load("inner.graphml"));
    instance->CreateChildGraphs();
    instance->Start(true);
    instance->Update(0);
    ASSERT_EQ(instance->CurrentState()->nodeIndex, 1);
    ASSERT_EQ(child->CurrentState()->nodeIndex, 2);
    MemStream stream(uint64_t{4});
    // 77 and 88 frame the saved state, to show that saving and loading touch exactly their own
    // bytes.
    stream.WriteInt32(77);
    instance->SaveState(stream);
    stream.WriteInt32(88);
    // The state takes three 32-bit values: the number of levels, 2, then outer node 1 and inner
    // node 2. The checks below read the low byte of each.
    EXPECT_EQ(stream.Size(), 4u + 12u + 4u);
    EXPECT_EQ(stream.Data()[4], 2);
    EXPECT_EQ(stream.Data()[8], 1);
    EXPECT_EQ(stream.Data()[12], 2);

    instance->Stop();
    EXPECT_FALSE(child->IsRunning());
    host.trace.clear();
    // Skips the 77, since loading starts at the stream's current position.
    stream.Seek(4);
    instance->LoadState(stream);
    EXPECT_EQ(instance->CurrentState()->nodeIndex, 1);
    EXPECT_EQ(child->CurrentState()->nodeIndex, 2);
    EXPECT_TRUE(host.trace.empty());  // no entry ran
    EXPECT_EQ(stream.ReadInt32(), 88);
}

TEST_F(GraphInstanceTest, ResumeReentersWithoutTheNodesEntryWork) {
    GraphSource graph;
    graph.nodes.resize(1);
    graph.nodes[0].subGraphKind = 2;
    auto top = Make("resume.graphml", graph);
    GraphSource below;
    below.nodes.resize(1);
    auto* child = new CStateGraphInstance(host, top.get());
    files.Add("resume_below.graphml", kqtools::WriteGraphFile(below));
    ASSERT_TRUE(child->Load("resume_below.graphml"));
    top->CreateChildGraphs();
    // There is one child, so index 1 is out of range and gives null.
    EXPECT_EQ(top->GetChild(1), nullptr);
    top->Start(true);
    top->Update(0);
    top->Update(250);
    top->Update(250);
    // 0 + 250 + 250 ms, with both levels entered at clock 0.
    EXPECT_EQ(top->GetLeafStateTime(), 500);
    EXPECT_EQ(top->GetCurrentLeafState(), child->CurrentState());
    host.trace.clear();
    // The entry times are older than the clock: a resume runs no node entry,
    // neither above nor in the resumed sub-graph, and keeps the entry times.
    top->Start(false);
    EXPECT_TRUE(host.trace.empty());
    EXPECT_EQ(top->CurrentState()->enteredAt, 0);
    EXPECT_EQ(child->CurrentState()->enteredAt, 0);
}

TEST_F(GraphInstanceTest, StopExitAllAndDestruction) {
    GraphSource graph;
    graph.nodes.resize(1);
    auto top = Make("one.graphml", graph);
    // This child is never attached to a node, so the top's Update does not run it; it is started
    // and updated by hand. ExitAll still reaches it through the parent.
    auto* child = new CStateGraphInstance(host, top.get());
    ASSERT_TRUE(child->Load("one.graphml"));
    top->Start(true);
    child->Start(true);
    top->Update(5);
    child->Update(5);
    host.trace.clear();
    top->ExitAll();
    EXPECT_EQ(host.trace, (std::vector<std::string>{"host: exit node 0 clearing times",
                                                    "host: exit node 0 clearing times"}));
    EXPECT_FALSE(top->IsRunning());
    EXPECT_FALSE(child->IsRunning());
    // The child stays stopped this time, so the first line after the reset is the top's own exit.
    top->Start(true);
    top->Update(5);
    host.trace.clear();
    top.reset();  // a root exits all, then destroys its child
    EXPECT_EQ(host.trace.front(), "host: exit node 0 clearing times");
    // Both instances used the same cached graph. Destroying them gives back their uses but leaves
    // the entry in the cache.
    EXPECT_EQ(FindCachedStateGraph("one.graphml")->useCount, 0);
}

}  // namespace
