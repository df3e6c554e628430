/*
 * Checks how state graphs are loaded, validated, cached and run. Each test builds a graph in
 * memory, turns it into file bytes with the graph writer and registers them under a name, which is
 * then bound directly or through an instance. Bound graphs stay in one cache shared by all tests,
 * so a name's bytes matter only until it has loaded once. The damage tests also read streams
 * directly, which bypasses that cache.
 */
#include "state_graph.h"

#include <gtest/gtest.h>

#include "graph_instance.h"
#include "kqtools/graph_writer.h"
#include "recording_host.h"

namespace {

using kqtools::GraphNodeSource;
using kqtools::GraphSource;

// A small valid graph that the tests alter. Each transition is a program followed by its target
// node, here 0 to 1 and 1 to 0. The last word of node 1's program is an index into strings, so it
// needs at least one string to load.
GraphSource TwoNodes() {
    GraphSource graph;
    graph.nodes.resize(2);
    graph.nodes[0].transitions = {{{1}, 1}};
    graph.nodes[1].transitions = {{{2, 40, 1, 3, 0}, 0}};
    graph.strings = {"first"};
    return graph;
}

class StateGraphTest : public ::testing::Test {
protected:
    // Without this, a graph cached by one test would answer for the same name in a later one, and
    // its new bytes would never be read.
    void TearDown() override { ClearStateGraphCache(); }

    GraphFiles files;
    RecordingHost host;
};

TEST_F(StateGraphTest, StringTableIsReadOnlyWhenBytesRemain) {
    GraphSource graph = TwoNodes();
    graph.strings.clear();
    // The strings were just cleared, so the program that refers to string 0 has to go too, or the
    // graph would be refused for that reason instead.
    graph.nodes[1].transitions = {{{1}, 0}};
    files.Add("none.graphml", kqtools::WriteGraphFile(graph));
    // Now the file carries a string table with a count of zero, where the first one simply ends
    // after the nodes. Both must load with no strings.
    graph.writeEmptyStringTable = true;
    files.Add("zero.graphml", kqtools::WriteGraphFile(graph));
    graph.strings = {"a", "", "ccc"};
    files.Add("three.graphml", kqtools::WriteGraphFile(graph));
    struct Case {
        const char* file;
        int32_t count;
    };
    for (const Case& c :
         {Case{"none.graphml", 0}, Case{"zero.graphml", 0}, Case{"three.graphml", 3}}) {
        CStateGraph* loaded = BindStateGraph(c.file, host);
        ASSERT_NE(loaded, nullptr) << c.file;
        EXPECT_EQ(loaded->nodeCount, 2) << c.file;
        EXPECT_EQ(loaded->stringCount, c.count) << c.file;
        EXPECT_EQ(loaded->strings.size(), static_cast<size_t>(c.count)) << c.file;
    }
    // The empty string in the middle keeps its place, so "ccc" stays at index 2.
    EXPECT_EQ(FindCachedStateGraph("three.graphml")->strings[2], "ccc");
}

TEST_F(StateGraphTest, InstancesShareOneCachedGraphThatOutlivesThem) {
    files.Add("shared.graphml", kqtools::WriteGraphFile(TwoNodes()));
    {
        CStateGraphInstance a(host, nullptr);
        CStateGraphInstance b(host, nullptr);
        ASSERT_TRUE(a.Load("shared.graphml"));
        ASSERT_TRUE(b.Load("shared.graphml"));
        EXPECT_EQ(a.Graph(), b.Graph());
        EXPECT_EQ(a.Graph()->useCount, 2);
        EXPECT_EQ(a.StateCount(), 2);
        EXPECT_EQ(a.State(1)->nodeIndex, 1);
    }
    CStateGraph* cached = FindCachedStateGraph("shared.graphml");
    ASSERT_NE(cached, nullptr);
    // Both instances are gone and have given up their use, yet the graph stays cached at a count
    // of 0.
    EXPECT_EQ(cached->useCount, 0);
    CStateGraphInstance c(host, nullptr);
    ASSERT_TRUE(c.Load("shared.graphml"));
    EXPECT_EQ(c.Graph(), cached);
    // Three loads but a single open: the third was served from the cache.
    EXPECT_EQ(files.opens["shared.graphml"], 1);
}

TEST_F(StateGraphTest, KeysAreCaseSensitive) {
    files.Add("Case.graphml", kqtools::WriteGraphFile(TwoNodes()));
    // The contents are identical, so only the spelling of the name can keep the two apart.
    files.Add("case.graphml", kqtools::WriteGraphFile(TwoNodes()));
    CStateGraph* upper = BindStateGraph("Case.graphml", host);
    CStateGraph* lower = BindStateGraph("case.graphml", host);
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(StateGraphCacheSize(), 2u);
    ClearStateGraphCache();
    EXPECT_EQ(StateGraphCacheSize(), 0u);
}

TEST_F(StateGraphTest, DamagedGraphsAreRefusedWhole) {
    struct Case {
        const char* what;
        std::vector<int32_t> words;  // program then target
    };
    // Every row breaks one rule of a two-node graph with one string. Target 2 is just past the
    // last node, 1, and string index 1 is just past the only string, 0. In {1, 1, 0} the first 1
    // is already a whole program, so the second is left over.
    const Case cases[] = {
        {"target past the last node", {1, 2}},
        {"target below -1", {1, -2}},
        {"no program", {1}},
        {"string index past the table", {2, 40, 1, 3, 1, 0}},
        {"negative string index", {2, 40, 1, 3, -1, 0}},
        {"call count past the words", {2, 40, 9, 1, 0}},
        {"operand missing", {6, 1, 0}},
        {"words left over", {1, 1, 0}},
        {"integer without its value", {4, 0}},
    };
    for (const Case& c : cases) {
        GraphSource graph = TwoNodes();
        // The last word becomes the target and those before it the program, so {1} means an empty
        // program with target 1. Node 1 stays valid, which leaves this transition as the only
        // cause of a refusal.
        graph.nodes[0].transitions = {
            {std::vector<int32_t>(c.words.begin(), c.words.end() - 1), c.words.back()}};
        files.Add("bad.graphml", kqtools::WriteGraphFile(graph));
        EXPECT_EQ(BindStateGraph("bad.graphml", host), nullptr) << c.what;
        // A refused graph must not be cached. The loop relies on this too, since each row reuses
        // the name with new bytes.
        EXPECT_EQ(FindCachedStateGraph("bad.graphml"), nullptr) << c.what;
    }
    // Nesting beyond the fixed depth is refused; at the depth it loads.
    for (int32_t depth : {CStateGraph::kMaxProgramDepth, CStateGraph::kMaxProgramDepth + 1}) {
        // Each 5 wraps the program after it, and the final 1 closes the chain, so the number of
        // fives sets the nesting.
        std::vector<int32_t> program(static_cast<size_t>(depth), 5);
        program.push_back(1);
        GraphSource graph = TwoNodes();
        graph.nodes[0].transitions = {{program, 1}};
        // The name differs by depth because the first graph loads and is cached; under a shared
        // name the second would never be read.
        const std::string name = "deep" + std::to_string(depth);
        files.Add(name, kqtools::WriteGraphFile(graph));
        EXPECT_EQ(BindStateGraph(name, host) != nullptr, depth <= CStateGraph::kMaxProgramDepth);
    }
    // Every truncation of a good file is refused or reads as a smaller whole
    // graph, never past the end.
    std::vector<uint8_t> good = kqtools::WriteGraphFile(TwoNodes());
    for (size_t cut = 0; cut + 1 < good.size(); ++cut) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + cut);
        MemStream stream(bytes.data(), bytes.size(), false);
        CStateGraph graph;
        EXPECT_FALSE(graph.LoadFromStream(stream, host, "cut")) << cut;
        // A failed load must leave the graph empty, not half filled.
        EXPECT_EQ(graph.nodeCount, 0);
    }
    // A node count far beyond the data is refused before it is allocated.
    std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F};
    MemStream stream(huge.data(), huge.size(), false);
    CStateGraph graph;
    EXPECT_FALSE(graph.LoadFromStream(stream, host, "huge"));
    EXPECT_EQ(BindStateGraph("missing.graphml", host), nullptr);
}

TEST_F(StateGraphTest, AlwaysTrueProgramFiresToItsTarget) {
    // The words are the program {1} and target 4, checked against 5 nodes and 0 strings; 4 is the
    // highest target that fits.
    EXPECT_TRUE(IsValidTransition({1, 4}, 5, 0));
    GraphSource graph;
    graph.nodes.resize(5);
    graph.nodes[0].transitions = {{{1}, 4}};
    graph.nodes[4].label = "four";
    files.Add("jump.graphml", kqtools::WriteGraphFile(graph));
    CStateGraphInstance instance(host, nullptr);
    ASSERT_TRUE(instance.Load("jump.graphml"));
    instance.Start(true);
    instance.Update(10);
    // Only node 0 has a transition, and it skips nodes 1 to 3, so ending on 4 after one update
    // shows that the stored target was followed.
    EXPECT_EQ(instance.CurrentState()->nodeIndex, 4);
}

}  // namespace
