// The game object as the host of its behaviour graphs: node records read
// through its factory from bytes the graph writer made, node entry, and the
// stack of graphs with its deferred changes.
#include <gtest/gtest.h>

#include <set>

#include "graph_instance.h"
#include "kqtools/graph_source.h"
#include "kqtools/graph_writer.h"
#include "object_doubles.h"
#include "object_state.h"
#include "recording_host.h"
#include "state_graph.h"

namespace {

// --- Node records ---

// The layouts by node type, written out here on their own rather than
// taken from the format header, so that a slip there shows.
int32_t ExpectedExtraValues(int32_t type) {
    static const std::set<int32_t> one = {28, 39, 41, 42, 43, 44, 45, 46, 47,
                                          48, 49, 50, 52, 53, 58, 59, 61};
    if (one.count(type) != 0) {
        return 1;
    }
    switch (type) {
        case 40:
        case 51:
            return 2;
        case 7:
        case 57:
            return 3;
        case 66:
            return 4;
        case 20:
        case 60:
        case 18:
        case 32:
        case 38:
            return 5;
        case 21:
            return 6;  // five and one more value
        default:
            return 0;
    }
}

bool ExpectedText(int32_t type) {
    return type == 18 || type == 32 || type == 38;
}

kqtools::GraphNodeSource SampleNode(int32_t type) {
    kqtools::GraphNodeSource node;
    node.type = type;
    node.subGraphKind = 0;
    node.label = "node" + std::to_string(type);
    node.transitions.push_back({{4, 1}, 3});
    node.animation = "walk";
    node.blendTimeMs = 200;
    node.forceRestart = 1;
    node.loop = 1;
    node.actionParams[0] = 7;
    node.actionParams[1] = 8;
    node.actionParams[2] = 9;
    node.actionId = 44;
    node.speed = 2.5f;
    node.actionText = "go";
    node.extraValues = {101, 102, 103, 104, 105, 106};
    node.extraText = "tail";
    return node;
}

TEST(GraphHostRecords, EveryLayoutReadsExactlyItsBytes) {
    CGameObject host(30000);
    for (int32_t type = 1; type <= 66; ++type) {
        SCOPED_TRACE("node type " + std::to_string(type));
        kqtools::BinaryWriter writer;
        kqtools::WriteGraphNode(writer, SampleNode(type));
        const size_t recordSize = writer.Size();
        writer.Int32(0x7E7E7E7E);  // what follows the record stays unread
        MemStream stream(writer.Data());
        std::unique_ptr<CGraphNodeData> record = host.CreateNodeData(type, stream);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(stream.Position(), recordSize);
        EXPECT_EQ(stream.ReadInt32(), 0x7E7E7E7E);

        const auto* common = dynamic_cast<const CGraphNodeCommon*>(record.get());
        ASSERT_NE(common, nullptr);
        EXPECT_EQ(common->nodeType, type);
        EXPECT_EQ(common->label, "node" + std::to_string(type));
        EXPECT_EQ(common->transitions, (std::vector<std::vector<int32_t>>{{4, 1, 3}}));
        EXPECT_EQ(common->animation, "walk");
        EXPECT_EQ(common->actionId, 44);
        EXPECT_FLOAT_EQ(common->speed, 2.5f);
        EXPECT_EQ(common->actionText, "go");
        const int32_t values = ExpectedExtraValues(type);
        ASSERT_EQ(common->ExtraValueCount(), values);
        for (int32_t i = 0; i < values; ++i) {
            EXPECT_EQ(common->ExtraValue(i), 101 + i);
        }
        if (ExpectedText(type)) {
            ASSERT_NE(common->ExtraText(), nullptr);
            EXPECT_EQ(*common->ExtraText(), "tail");
        } else {
            EXPECT_TRUE(common->ExtraText() == nullptr || common->ExtraText()->empty());
        }

        // The graph loader's road: the type peeked from the stream.
        MemStream again(writer.Data());
        std::unique_ptr<CGraphNodeData> peeked =
            static_cast<IScriptHost&>(host).CreateNodeRecord(again, 0);
        ASSERT_NE(peeked, nullptr);
        EXPECT_EQ(again.Position(), recordSize);
        const CGraphNodeData& peekedRecord = *peeked;
        const CGraphNodeData& readRecord = *record;
        EXPECT_EQ(typeid(peekedRecord), typeid(readRecord));

        // A record cut anywhere is refused.
        const std::vector<uint8_t> cut(writer.Data().begin(),
                                       writer.Data().begin() + static_cast<long>(recordSize - 1));
        MemStream shortStream(cut);
        EXPECT_EQ(host.CreateNodeData(type, shortStream), nullptr);
    }
}

TEST(GraphHostRecords, TypesOutsideTheTableMakeNothingAndReadNothing) {
    CGameObject host(30000);
    for (int32_t type : {0, 67, -1, 1000}) {
        kqtools::BinaryWriter writer;
        kqtools::GraphNodeSource node = SampleNode(1);
        node.type = type;
        kqtools::WriteGraphNode(writer, node);
        MemStream stream(writer.Data());
        EXPECT_EQ(host.CreateNodeData(type, stream), nullptr) << type;
        EXPECT_EQ(stream.Position(), 0u) << type;
        MemStream peeked(writer.Data());
        EXPECT_EQ(static_cast<IScriptHost&>(host).CreateNodeRecord(peeked, 0), nullptr) << type;
        EXPECT_EQ(peeked.Position(), 0u) << type;

        CGraphNodeCommon record;
        record.nodeType = type;
        EXPECT_EQ(host.CreateState(record), nullptr) << type;
    }
    for (int32_t type = 1; type <= 66; ++type) {
        CGraphNodeCommon record;
        record.nodeType = type;
        std::unique_ptr<CGraphState> state = host.CreateState(record);
        ASSERT_NE(state, nullptr) << type;
        EXPECT_NE(dynamic_cast<CObjectState*>(state.get()), nullptr) << type;
    }
}

// --- Node entry ---

class EntryAnimation : public CAnimationComponent {
public:
    EntryAnimation(CGameObject* owner, TestLog& log) : CAnimationComponent(owner), log(log) {}
    void Play(const std::string& clip, bool loop, bool restart, int32_t value) override {
        log.push_back("play " + clip + (loop ? " loop" : "") + (restart ? " restart" : "") + " " +
                      std::to_string(value));
    }
    TestLog& log;
};

class EntryState : public CObjectState {
public:
    EntryState(const CGraphNodeData* node, TestLog& log) : CObjectState(node), log(log) {}
    void Enter(IScriptHost&, bool isNew) override {
        log.push_back(std::string("enter") + (isNew ? " new" : " again"));
    }
    void Update(int32_t dt, IScriptHost&) override {
        log.push_back("update " + std::to_string(dt));
    }
    void Exit(IScriptHost&, bool clearTimes) override {
        log.push_back(std::string("exit") + (clearTimes ? " clearing" : ""));
    }
    TestLog& log;
};

// A host that logs its actions and variable operations and can change its
// own graphs from an action: 50 pushes each graph the text lists
// (comma-separated), 51 pops the graph the text names.
class HostObject : public CGameObject {
public:
    HostObject(int32_t typeId, TestLog& log) : CGameObject(typeId), log(log) {}
    std::unique_ptr<CGraphState> CreateState(const CGraphNodeData& node) override {
        return std::make_unique<EntryState>(&node, log);
    }
    void ExecuteAction(CGraphState*, int32_t id, int32_t p1, int32_t p2, int32_t p3,
                       const std::string& text) override {
        log.push_back("action " + std::to_string(id) + " " + std::to_string(p1) + " " +
                      std::to_string(p2) + " " + std::to_string(p3) + " " + text);
        if (id == 50) {
            size_t start = 0;
            while (start <= text.size()) {
                const size_t comma = std::min(text.find(',', start), text.size());
                SetScriptGraph(text.substr(start, comma - start));
                start = comma + 1;
            }
        } else if (id == 51) {
            PopScriptGraph(text);
        }
    }
    CVariant VariableOp(CGraphState* state, int32_t id,
                        const std::vector<CVariant>& arguments) override {
        std::string line = "variable op " + std::to_string(id);
        for (const CVariant& argument : arguments) {
            line += " " + argument.ToString();
        }
        log.push_back(line);
        return CGameObject::VariableOp(state, id, arguments);
    }
    TestLog& log;
};

TEST(GraphHostEntry, SpeedActionAnimationThenEnter) {
    TestLog log;
    struct Row {
        float speed;
        int32_t actionId;
        const char* animation;
        TestLog expected;
    };
    const Row rows[] = {
        {2.5f, 7, "walk", {"action 7 1 2 3 say", "play walk loop restart 200", "enter new"}},
        {-1.0f, -1, "", {"enter new"}},
        {0.0f, -1, "", {"enter new"}},
        {-1.0f, 2, "", {"variable op 28 1 2 3 say", "enter new"}},
        {-1.0f, 3, "", {"variable op 29 1 2 3 say", "enter new"}},
        {-1.0f, 4, "idle", {"variable op 30 1 2 3 say", "play idle loop restart 200", "enter new"}},
        {-1.0f, 5, "", {"action 5 1 2 3 say", "enter new"}},
    };
    for (const Row& row : rows) {
        HostObject host(30000, log);
        host.AttachComponent(std::make_unique<CMotionComponent>(&host));
        host.AttachComponent(std::make_unique<EntryAnimation>(&host, log));
        host.motion->SetMaxSpeed(false, 7.0f);
        host.motion->SetSpeed(6.0f);
        host.switchWindow = 1;
        host.nodeEntered = 0;
        CGraphNodeCommon node;
        node.nodeType = 1;
        node.speed = row.speed;
        node.actionId = row.actionId;
        node.actionParam1 = 1;
        node.actionParam2 = 2;
        node.actionParam3 = 3;
        node.actionText = "say";
        node.animation = row.animation;
        node.loop = 1;
        node.forceRestart = 1;
        node.blendTimeMs = 200;
        EntryState state(&node, log);
        log.clear();
        host.ExecuteNode(state, true);
        EXPECT_EQ(log, row.expected) << "speed " << row.speed << " action " << row.actionId;
        EXPECT_EQ(host.switchWindow, 0);
        EXPECT_EQ(host.nodeEntered, 1);
        // The node's speed is the new maximum, and the current speed is held to it.
        EXPECT_FLOAT_EQ(host.motion->GetMaxSpeed(), row.speed >= 0.0f ? row.speed : 7.0f);
        EXPECT_FLOAT_EQ(host.motion->GetSpeed(), row.speed >= 0.0f ? row.speed : 6.0f);
    }
    // Without components: the action and the state's entry only.
    HostObject bare(30000, log);
    CGraphNodeCommon node;
    node.nodeType = 1;
    node.speed = 3.0f;
    node.actionId = 9;
    node.animation = "run";
    EntryState state(&node, log);
    log.clear();
    bare.ExecuteNode(state, false);
    EXPECT_EQ(log, (TestLog{"action 9 0 0 0 ", "enter again"}));
}

// The four arguments a node entry gives a variable operation: two object
// references or values, an unused third, and the operation text.
std::vector<CVariant> NodeEntryArgs(int32_t first, int32_t second, const char* text) {
    std::vector<CVariant> values(4);
    values[0].SetInt(first);
    values[1].SetInt(second);
    values[2].SetInt(0);
    values[3].SetString(text);
    return values;
}

TEST(GraphHostEntry, VariableOperationsKeepTheObjectsVariables) {
    CGameObject object(30000);
    IScriptHost& host = object;
    EXPECT_EQ(host.GetVariableText(ScriptVarName("counter")), "");
    host.VariableOp(nullptr, 28, NodeEntryArgs(0, 5, "counter"));
    host.VariableOp(nullptr, 30, NodeEntryArgs(0, 2, "counter"));
    EXPECT_EQ(host.GetVariableText(ScriptVarName("counter")), "7");
    host.VariableOp(nullptr, 29, NodeEntryArgs(0, -1, "copy = counter"));
    EXPECT_EQ(host.GetVariableText(ScriptVarName("copy")), "7");
    // Get and exists name the variable only; equals adds the constant.
    std::vector<CVariant> query(1);
    query[0].SetString("counter");
    EXPECT_EQ(host.VariableOp(nullptr, 24, query).ToInt(), 7);
    EXPECT_EQ(host.VariableOp(nullptr, 25, query).ToInt(), 1);
    query.emplace_back(7);
    EXPECT_EQ(host.VariableOp(nullptr, 26, query).ToInt(), 1);
    query.pop_back();
    query[0].SetString("missing");
    EXPECT_EQ(host.VariableOp(nullptr, 25, query).ToInt(), 0);
    // A sum past the int32 range wraps as a 32-bit add does.
    host.VariableOp(nullptr, 28, NodeEntryArgs(0, 2147483647, "big"));
    host.VariableOp(nullptr, 30, NodeEntryArgs(0, 2, "big"));
    EXPECT_EQ(host.GetVariableText(ScriptVarName("big")), "-2147483647");
    // An empty name or too few values change nothing.
    host.VariableOp(nullptr, 28, NodeEntryArgs(0, 5, ""));
    EXPECT_EQ(host.VariableOp(nullptr, 28, std::vector<CVariant>(2)).ToInt(), 0);
}

TEST(GraphHostEntry, VariableOperationsResolveObjectsThroughTheManager) {
    ObjectWorld world;
    CGameObject* hero = world.Create(20000);
    CGameObject* crate = world.Create(30000);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(crate, nullptr);
    // Add on reference 1 (the player) writes the hero's table.
    crate->VariableOp(nullptr, 30, NodeEntryArgs(1, 3, "NeedMoveToDock"));
    EXPECT_EQ(hero->GetVariableInt(ScriptVarName("NeedMoveToDock")), 3);
    EXPECT_EQ(crate->FindVariables(), nullptr);
    // Copy by object id into the crate, then read it back by id from the hero.
    hero->VariableOp(nullptr, 29, NodeEntryArgs(crate->id, 0, "NeedMoveToDock"));
    std::vector<CVariant> get(2);
    get[0].SetString("NeedMoveToDock");
    get[1].SetInt(crate->id);
    EXPECT_EQ(hero->VariableOp(nullptr, 24, get).ToInt(), 3);
    // An id no object has is none.
    get[1].SetInt(crate->id + 1000);
    EXPECT_EQ(hero->VariableOp(nullptr, 24, get).ToString(), "");
}

// Node entries 2, 3 and 4 run the set, copy and add operations on a plain
// object, and the graph's conditions read the results through ops 24 to 26.
TEST(GraphHostEntry, NodeEntriesRunTheVariableOperations) {
    const char* const source = R"(
state a
    action 2 0 0 0 " InstantAction = ToDive "
    when cond(26, "InstantAction", "ToDive") -> b
end
state b
    action 4 0 2 0 "counter"
    when true -> c
end
state c
    action 4 0 2 0 "counter"
    when var("counter") == 4 and not cond(25, "copy") -> d
end
state d
    action 3 0 -1 0 "copy = counter"
    when var("copy") == 4 -> e
end
state e
    label "done"
end
)";
    kqtools::GraphSource graph;
    std::string error;
    ASSERT_TRUE(kqtools::CompileGraphSource(source, graph, error)) << error;
    GraphFiles files;
    files.Add("variables.graphml", kqtools::WriteGraphFile(graph));
    // The object lets go of its graph before the cache drops the file.
    auto owned = std::make_unique<CGameObject>(30000);
    CGameObject& object = *owned;
    object.ApplyGraphRecord(GraphRecord{{"variables.graphml"}, true});
    for (int frame = 0; frame < 8; ++frame) {
        object.UpdateGraph(16);
    }
    ASSERT_NE(object.graph, nullptr);
    const CGraphState* leaf = object.graph->GetCurrentLeafState();
    ASSERT_NE(leaf, nullptr);
    const auto* node = dynamic_cast<const CGraphNodeCommon*>(leaf->node);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->label, "done");
    EXPECT_EQ(object.GetVariableText(ScriptVarName("InstantAction")), "ToDive");
    EXPECT_EQ(object.GetVariableInt(ScriptVarName("counter")), 4);
    EXPECT_EQ(object.GetVariableInt(ScriptVarName("copy")), 4);
    owned.reset();
    ClearStateGraphCache();
}

// --- The graph stack ---

std::vector<uint8_t> OneNodeGraph(int32_t actionId, const std::string& text) {
    kqtools::GraphSource graph;
    kqtools::GraphNodeSource node;
    node.type = 1;
    node.actionId = actionId;
    node.actionText = text;
    graph.nodes.push_back(node);
    return kqtools::WriteGraphFile(graph);
}

class GraphStackTest : public ::testing::Test {
protected:
    GraphStackTest() {
        files.Add("a.graphml", OneNodeGraph(-1, ""));
        files.Add("b.graphml", OneNodeGraph(-1, ""));
        files.Add("c.graphml", OneNodeGraph(-1, ""));
        files.Add("push_bc.graphml", OneNodeGraph(50, "b.graphml,c.graphml"));
        files.Add("pop_self.graphml", OneNodeGraph(51, "pop_self.graphml"));
    }
    ~GraphStackTest() override { ClearStateGraphCache(); }

    // The graph names from the root down.
    static std::vector<std::string> Stack(const CGameObject& object) {
        std::vector<std::string> names;
        for (CStateGraphInstance* instance = object.graph.get(); instance != nullptr;
             instance = instance->GetChild(0)) {
            names.push_back(instance->FileName());
        }
        return names;
    }

    GraphFiles files;
    TestLog log;
};

TEST_F(GraphStackTest, RecordBuildsAChainAndRunsItOnlyWhenAsked) {
    HostObject object(30000, log);
    object.ApplyGraphRecord(GraphRecord{{"a.graphml", "b.graphml"}, false});
    EXPECT_EQ(Stack(object), (std::vector<std::string>{"a.graphml", "b.graphml"}));
    object.Update(10);
    EXPECT_EQ(log, TestLog{});
    object.ApplyGraphRecord(GraphRecord{{}, true});
    EXPECT_TRUE(object.HasFlags(object_flags::kRunGraph));
    object.Update(10);
    object.Update(10);
    EXPECT_EQ(log, (TestLog{"enter new", "update 10", "update 10"}));
}

TEST_F(GraphStackTest, PushesFromTheRunningGraphWaitForItsUpdate) {
    HostObject object(30000, log);
    object.ApplyGraphRecord(GraphRecord{{"push_bc.graphml"}, true});
    object.UpdateGraph(10);
    // Both pushes were queued while the graph ran, then applied in order:
    // each makes the root before it a child.
    EXPECT_EQ(log, (TestLog{"action 50 0 0 0 b.graphml,c.graphml", "enter new", "update 10"}));
    EXPECT_EQ(Stack(object),
              (std::vector<std::string>{"c.graphml", "b.graphml", "push_bc.graphml"}));
    EXPECT_TRUE(object.deferredGraphOps.empty());
    EXPECT_EQ(object.graphBusy, 0);
    // The new root starts from its first node at the next update.
    EXPECT_FALSE(object.graph->IsRunning());
    log.clear();
    object.UpdateGraph(10);
    EXPECT_EQ(log, (TestLog{"enter new", "update 10"}));
    EXPECT_TRUE(object.graph->IsRunning());
}

TEST_F(GraphStackTest, PopsByNameOrWhateverIsOnTop) {
    HostObject object(30000, log);
    object.SetScriptGraph("a.graphml");
    object.SetScriptGraph("b.graphml");
    object.SetScriptGraph("c.graphml");
    ASSERT_EQ(Stack(object), (std::vector<std::string>{"c.graphml", "b.graphml", "a.graphml"}));
    object.PopScriptGraph("a.graphml");
    EXPECT_EQ(Stack(object), (std::vector<std::string>{"c.graphml", "b.graphml", "a.graphml"}));
    object.PopScriptGraph("");
    EXPECT_EQ(Stack(object), (std::vector<std::string>{"b.graphml", "a.graphml"}));
    object.PopScriptGraph("b.graphml");
    EXPECT_EQ(Stack(object), (std::vector<std::string>{"a.graphml"}));
    object.PopScriptGraph("");
    EXPECT_EQ(object.graph, nullptr);
    // Nothing left: popping and pushing an empty name do nothing, and the
    // frame goes on without a graph.
    object.PopScriptGraph("");
    object.SetScriptGraph("");
    EXPECT_EQ(object.graph, nullptr);
    object.SetFlags(object_flags::kRunGraph, true);
    object.Update(10);
    EXPECT_EQ(object.graph, nullptr);
}

// A stack holds kMaxStackedGraphs however it grows: a push onto a full stack
// is refused and a record's longer chain loads its first graphs only; a pop
// makes room for one more push.
TEST_F(GraphStackTest, AStackHoldsItsBoundWhicheverWayItGrows) {
    const int32_t most = CStateGraphInstance::kMaxStackedGraphs;
    HostObject pushed(30000, log);
    for (int32_t i = 0; i < most + 5; ++i)
        pushed.SetScriptGraph(i % 2 == 0 ? "a.graphml" : "b.graphml");
    EXPECT_EQ(static_cast<int32_t>(Stack(pushed).size()), most);
    EXPECT_EQ(pushed.graph->StackHeight(), most);
    pushed.PopScriptGraph("");
    pushed.SetScriptGraph("c.graphml");
    EXPECT_EQ(static_cast<int32_t>(Stack(pushed).size()), most);
    EXPECT_EQ(Stack(pushed).front(), "c.graphml");

    HostObject chained(30001, log);
    std::vector<std::string> names(static_cast<size_t>(most) + 3, "a.graphml");
    names.front() = "b.graphml";
    chained.ApplyGraphRecord(GraphRecord{names, false});
    const std::vector<std::string> stack = Stack(chained);
    ASSERT_EQ(static_cast<int32_t>(stack.size()), most);
    EXPECT_EQ(stack.front(), "b.graphml");
}

TEST_F(GraphStackTest, PopFromTheRunningGraphIsDeferred) {
    HostObject object(30000, log);
    object.ApplyGraphRecord(GraphRecord{{"pop_self.graphml"}, true});
    object.SetScriptGraph("a.graphml");
    object.PopScriptGraph("");
    ASSERT_EQ(Stack(object), (std::vector<std::string>{"pop_self.graphml"}));
    object.UpdateGraph(10);
    EXPECT_EQ(log, (TestLog{"action 51 0 0 0 pop_self.graphml", "enter new", "update 10",
                            "exit clearing"}));
    EXPECT_EQ(object.graph, nullptr);
}

}  // namespace
