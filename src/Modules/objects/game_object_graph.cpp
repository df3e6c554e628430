// The game object as the host of its behaviour graphs: node records and
// states, node entry, object references, script variables, and the stack of
// graphs an object runs.
#include <utility>

#include "animation_component.h"
#include "game_object.h"
#include "graph_instance.h"
#include "graph_node_records.h"
#include "motion_component.h"
#include "object_components.h"
#include "object_manager.h"
#include "object_node_hooks.h"
#include "object_state.h"
#include "vertix/logger.h"

// --- Node records and states ---

std::unique_ptr<CGraphNodeData> CGameObject::CreateNodeData(int32_t type, MemStream& stream) {
    // The record classes refuse a type outside 1 to 66 before reading.
    return CreateGraphNodeRecord(type, stream);
}

std::unique_ptr<CGraphNodeData> CGameObject::CreateNodeRecord(MemStream& stream, int32_t) {
    // The type is peeked rather than consumed, so the record class that CreateNodeData picks still
    // finds it at the front of the stream. The second argument is ignored.
    return CreateNodeData(stream.PeekInt32(), stream);
}

std::unique_ptr<CGraphState> CGameObject::CreateState(const CGraphNodeData& node) {
    // A type outside the format's range gives a null state instead of reaching CreateObjectState,
    // so a caller has to expect null.
    if (node.nodeType < graph_node_format::kFirstNodeType ||
        node.nodeType > graph_node_format::kLastNodeType) {
        return nullptr;
    }
    // The state classes of the player, enemies and quests derive from the
    // plain ones; until they exist every node gets its plain state.
    return CreateObjectState(node);
}

namespace {

// The object's side of a node's entry: the shared entry order (speed,
// action, clip) applied to the object's own components and operations.
class ObjectNodeEntry final : public INodeEntryTarget {
public:
    // Keeps bare references to both, so it must not outlive the call it is built for; ExecuteNode
    // makes one on the stack for each entry.
    ObjectNodeEntry(CGameObject& object, CGraphState& state) : mObject(object), mState(state) {}

    void SetSpeed(float speed) override {
        // Objects without a motion component accept the node and drop its speed, just as
        // PlayAnimation drops the clip when there is no animation component.
        if (mObject.motion != nullptr) {
            mObject.motion->SetMaxSpeed(true, speed);
        }
    }
    CVariant VariableOp(CGraphState* state, int32_t id,
                        const std::vector<CVariant>& arguments) override {
        return mObject.VariableOp(state, id, arguments);
    }
    void ExecuteAction(int32_t id, int32_t param1, int32_t param2, int32_t param3,
                       const std::string& text) override {
        // The action receives the state being entered, while VariableOp passes on whichever state
        // its caller names.
        mObject.ExecuteAction(&mState, id, param1, param2, param3, text);
    }
    void PlayAnimation(const std::string& clip, bool loop, bool restart, int32_t value) override {
        if (mObject.animation != nullptr) {
            mObject.animation->Play(clip, loop, restart, value);
        }
    }

private:
    CGameObject& mObject;
    CGraphState& mState;
};

}  // namespace

// Node entry runs in two stages: the shared entry written in the node record, then the state's own
// Enter. Enter therefore finds the speed, action and clip already applied and can override them.
// An object already removed from the world enters nothing.
void CGameObject::ExecuteNode(CGraphState& state, bool isNew) {
    if (removedFromWorld != 0) {
        return;
    }
    // Both fields are set before the entry runs, so a value that an entry action or Enter writes
    // to them survives.
    switchWindow = 0;
    nodeEntered = 1;
    if (state.node != nullptr) {
        ObjectNodeEntry entry(*this, state);
        ApplyNodeEntry(*state.node, &state, entry);
    }
    // A state that is not a CObjectState gets just the shared entry above; UpdateState and
    // ExitState pass over it in the same way.
    if (auto* objectState = dynamic_cast<CObjectState*>(&state)) {
        objectState->Enter(*this, isNew);
    }
}

void CGameObject::UpdateState(CGraphState& state, int32_t dt) {
    if (removedFromWorld != 0) {
        return;
    }
    if (auto* objectState = dynamic_cast<CObjectState*>(&state)) {
        objectState->Update(dt, *this);
    }
}

void CGameObject::ExitState(CGraphState& state, bool clearTimes) {
    // There is no removedFromWorld test here, unlike in ExecuteNode and UpdateState: UpdateGraph
    // winds down the graph of a removed object, and its states still need their Exit.
    if (auto* objectState = dynamic_cast<CObjectState*>(&state)) {
        objectState->Exit(*this, clearTimes);
    }
}

// --- Object references ---

IScriptHost* CGameObject::ResolveObjectRef(IScriptHost* host, int32_t code) {
    // A null host means that the reference is relative to this object.
    CGameObject* base = host != nullptr ? FromHost(host) : this;
    CGameObjectManager* manager = CGameObjectManager::GetInstance();
    if (manager == nullptr) {
        // Without a manager no other object can be looked up, so just the two codes for the object
        // itself resolve.
        return code == object_ref::kSelf || code == object_ref::kSelfAlias ? base : nullptr;
    }
    CGameObject* object = manager->ResolveObjectRef(base, code);
    return object;
}

int32_t CGameObject::ResolveObjectRef(int32_t reference) {
    IScriptHost* host = ResolveObjectRef(static_cast<IScriptHost*>(this), reference);
    // Turns the host back into an object to read its id; -1 means that the reference named no
    // object.
    return host != nullptr ? FromHost(host)->id : -1;
}

// --- Conditions, actions, variables ---

namespace {

ObjectNodeHooks& NodeHooks() {
    // A function-local static is built on first use, so hooks can be installed during static
    // initialisation in another source file, whatever the order.
    static ObjectNodeHooks hooks;
    return hooks;
}

}  // namespace

void SetObjectNodeHooks(const ObjectNodeHooks& hooks) {
    // The whole table is copied over the old one. A hook left null in it switches that part off:
    // EvaluateCondition then answers 0 and ExecuteAction does nothing.
    NodeHooks() = hooks;
}

const ObjectNodeHooks& GetObjectNodeHooks() {
    return NodeHooks();
}

int32_t CGameObject::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                       const std::vector<CVariant>& arguments) {
    const ObjectNodeHooks& hooks = NodeHooks();
    return hooks.evaluateCondition != nullptr
               ? hooks.evaluateCondition(*this, state, conditionId, arguments)
               : 0;
}

void CGameObject::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                int32_t param2, int32_t param3, const std::string& text) {
    const ObjectNodeHooks& hooks = NodeHooks();
    if (hooks.executeAction != nullptr) {
        hooks.executeAction(*this, state, actionId, param1, param2, param3, text);
    }
}

std::string CGameObject::GetVariableText(ScriptVarName name) {
    return GetVariable(name).ToString();
}

IScriptHost* CGameObject::ResolveScriptHost(int32_t reference) {
    return ResolveObjectRef(static_cast<IScriptHost*>(this), reference);
}

// The state is ignored; the operation works on the object alone.
CVariant CGameObject::VariableOp(CGraphState*, int32_t opId,
                                 const std::vector<CVariant>& arguments) {
    return RunScriptVariableOp(*this, opId, arguments);
}

// --- The graph stack ---

void CGameObject::ApplyGraphRecord(const GraphRecord& record) {
    // The flag is only ever added here: a record with run unset leaves an earlier kRunGraph in
    // force. UpdateGraph tests it before running the graph.
    if (record.run) {
        flags |= object_flags::kRunGraph;
    }
    CreateGraphChain(record.graphs);
}

void CGameObject::CreateGraphChain(const std::vector<std::string>& names) {
    // An empty list keeps the present graph, since this returns before DestroyGraph.
    if (names.empty()) {
        return;
    }
    DestroyGraph();
    graph = std::make_unique<CStateGraphInstance>(*this, nullptr);
    graph->Load(names[0]);
    // Each further instance is the child of the one before, which owns it.
    CStateGraphInstance* previous = graph.get();
    const size_t most = CStateGraphInstance::kMaxStackedGraphs;
    // Being over the limit is not fatal: the first `most` names load and the rest are dropped.
    // names[most] is the first one dropped, and it exists because the size is greater than `most`.
    if (names.size() > most) {
        vertix::logf(3,
                     "Object %d: a chain of %zu graphs is more than the %zu a stack holds; "
                     "from %s on they are not loaded",
                     id, names.size(), most, names[most].c_str());
    }
    for (size_t i = 1; i < names.size() && i < most; ++i) {
        auto* instance = new CStateGraphInstance(*this, previous);
        instance->Load(names[i]);
        previous = instance;
    }
    // Called once on the root, after the whole chain is linked and loaded.
    graph->CreateChildGraphs();
}

void CGameObject::LoadGraph(const std::string& name) {
    if (name.empty()) {
        return;
    }
    DestroyGraph();
    graph = std::make_unique<CStateGraphInstance>(*this, nullptr);
    graph->Load(name);
    graph->CreateChildGraphs();
}

void CGameObject::DestroyGraph() {
    if (graph == nullptr) {
        return;
    }
    // States are exited while the graph and the object's pointer to it still exist; after the
    // reset there would be nothing left to exit.
    graph->ExitAll();
    graph.reset();
}

// Exits the states but keeps the graph object, which UpdateGraph needs when an object has just
// removed itself.
void CGameObject::ExitGraphStates() {
    if (graph != nullptr) {
        graph->ExitAll();
    }
}

void CGameObject::UpdateGraph(int32_t dt) {
    if (graph != nullptr && HasFlags(object_flags::kRunGraph)) {
        // While this is set, SetScriptGraph and PopScriptGraph queue their request. Acting at once
        // would replace or delete the graph whose Update is still on the call stack.
        graphBusy = 1;
        // A graph is started on the first update that finds it not running, and is updated in that
        // same call.
        if (!graph->IsRunning()) {
            graph->Start(true);
        }
        graph->Update(dt);
        graphBusy = 0;
        if (removedFromWorld != 0) {
            // The graph removed its own object: no node runs any more, so its
            // states can be exited now.
            ExitGraphStates();
            // Pushes and pops requested by an object that is now removed are dropped, not carried
            // out.
            deferredGraphOps.clear();
            return;
        }
    }
    if (deferredGraphOps.empty()) {
        return;
    }
    // The queue is moved out first, so a request added while these run goes to the emptied member
    // and cannot upset the loop. Requests run in the order they were made: a push of one graph
    // followed by a pop of the same name leaves the old graph on top again.
    std::vector<DeferredGraphOp> queue = std::move(deferredGraphOps);
    deferredGraphOps.clear();
    for (const DeferredGraphOp& op : queue) {
        if (op.kind == DeferredGraphOp::kPop) {
            PopScriptGraph(op.graphName);
        } else if (op.kind == DeferredGraphOp::kPush) {
            SetScriptGraph(op.graphName);
        }
    }
}

// Pushes by growing the stack at its root: the new graph becomes the root and the old root becomes
// its child.
void CGameObject::SetScriptGraph(const std::string& name) {
    if (graphBusy != 0) {
        deferredGraphOps.push_back({DeferredGraphOp::kPush, name});
        return;
    }
    if (graph != nullptr) {
        if (graph->StackHeight() >= CStateGraphInstance::kMaxStackedGraphs) {
            // Limits the message to one for each run of refused pushes; the next push that
            // succeeds clears the flag, so a later overflow is reported again.
            if (graphStackFullSaid == 0) {
                vertix::logf(3, "Object %d: its stack holds %d graphs; %s is not pushed", id,
                             CStateGraphInstance::kMaxStackedGraphs, name.c_str());
            }
            graphStackFullSaid = 1;
            return;
        }
        graphStackFullSaid = 0;
        auto root = std::make_unique<CStateGraphInstance>(*this, nullptr);
        root->Load(name);
        // The old root goes on running below the new one when it is resumed.
        CStateGraphInstance* old = graph.release();
        old->AttachToParent(root.get());
        graph = std::move(root);
        graph->CreateChildGraphs();
        graph->Stop();
    } else if (!name.empty()) {
        LoadGraph(name);
    }
}

void CGameObject::PopScriptGraph(const std::string& name) {
    if (graphBusy != 0) {
        deferredGraphOps.push_back({DeferredGraphOp::kPop, name});
        return;
    }
    // An empty name pops whatever is on top. Any other name must equal the root's file name, so a
    // late pop cannot remove a graph pushed since.
    if (graph == nullptr || (!name.empty() && name != graph->FileName())) {
        return;
    }
    graph->CreateChildGraphs();
    graph->Stop();
    CStateGraphInstance* child = graph->GetChild(0);
    if (child != nullptr) {
        // The child is detached before the root is deleted, since the root owns it and would take
        // it along. With no child the reset leaves the object without a graph.
        child->DetachFromParent(graph.get());
    }
    graph.reset(child);
}
