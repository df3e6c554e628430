// A behaviour graph running inside one host object: one state object per node,
// the current state, a millisecond clock and a random percentage that
// conditions read, and sub-graphs nested inside nodes. The host keeps its
// graphs as a stack: an instance may have one child (the graph below it), which
// nodes of sub-graph kind 1 and 2 run; a node of kind 3 loads a sub-graph of
// its own on every entry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph_node_records.h"
#include "variant.h"

class CStateGraph;
class CStateGraphInstance;
class IScriptHost;
class MemStream;

// The base of every state object; one per node and instance.
class CGraphState {
public:
    explicit CGraphState(const CGraphNodeData* node) : node(node) {}
    virtual ~CGraphState();
    CGraphState(const CGraphState&) = delete;
    CGraphState& operator=(const CGraphState&) = delete;

    const CGraphNodeData* node;
    // Owned only for sub-graph kind 3; for kinds 1 and 2 the instance's child.
    CStateGraphInstance* subGraph = nullptr;
    int32_t enteredAt = -1;
    int32_t nodeIndex = -1;
};

class CStateGraphInstance {
public:
    // Kind-3 sub-graphs nest no deeper than this: a graph that loads itself,
    // directly or through others, stops there instead of recursing for ever.
    static constexpr int32_t kMaxSubGraphDepth = 8;
    // An object's stack of graphs (each pushed one above the one it pushed
    // down, the first of a record's chain at the top) holds no more than
    // this: a graph may push another on any object on every entry of a
    // node, and each push kept a whole instance and its states for the
    // rest of the level, walked once per level whenever the stack changes.
    static constexpr int32_t kMaxStackedGraphs = 16;
    // The instances of the stack from this one down, this one counted.
    int32_t StackHeight() const;

    CStateGraphInstance(IScriptHost& host, CStateGraphInstance* parent);
    virtual ~CStateGraphInstance();
    CStateGraphInstance(const CStateGraphInstance&) = delete;
    CStateGraphInstance& operator=(const CStateGraphInstance&) = delete;

    // Binds the graph of the file and creates the states; false when the file
    // cannot be loaded or the host makes no state for a node (no states then).
    bool Load(const std::string& fileName);
    void CreateChildGraphs();
    void Start(bool restart);
    void Update(int32_t dt);
    void Stop();
    void ExitAll();
    bool IsRunning() const { return currentState != nullptr; }
    CGraphState* GetCurrentLeafState() const;
    int32_t GetCurrentLeafType() const;
    int32_t GetLeafStateTime() const;
    CStateGraphInstance* GetChild(int32_t index) const { return index == 0 ? child : nullptr; }
    void AttachToParent(CStateGraphInstance* newParent);
    void DetachFromParent(CStateGraphInstance* oldParent);

    virtual void SaveState(MemStream& stream);
    virtual void LoadState(MemStream& stream);
    virtual void EnterState(CGraphState* state, bool isNew);
    virtual void UpdateState(CGraphState* state, int32_t dt);
    virtual void ExitState(CGraphState* state, bool clearTimes);
    // Reads one expression at the cursor (which must lie within a program the
    // graph checked when it loaded) and advances past it.
    virtual int32_t EvaluateCondition(CGraphState* state, const int32_t*& cursor, bool execute);
    virtual int32_t GetValue(CGraphState* state, int32_t id,
                             const std::vector<CVariant>& arguments);
    virtual void ApplyPending();

    const std::string& FileName() const { return fileName; }
    const CStateGraph* Graph() const { return graph; }
    CGraphState* State(int32_t index) const {
        return index >= 0 && index < stateCount ? states[index].get() : nullptr;
    }
    int32_t StateCount() const { return stateCount; }
    CGraphState* CurrentState() const { return currentState; }
    CStateGraphInstance* Parent() const { return parent; }
    int32_t ElapsedMs() const { return elapsedMs; }
    int32_t RandomPercent() const { return randomPercent; }
    bool Pending() const { return pending; }
    CGraphState* NextState() const { return nextState; }

private:
    void clearRunState();
    void resetEntryTimes();

    std::string fileName;
    IScriptHost* host;
    CStateGraph* graph = nullptr;
    int32_t stateCount = 0;
    std::vector<std::unique_ptr<CGraphState>> states;
    CGraphState* currentState = nullptr;
    bool pending = false;
    CGraphState* nextState = nullptr;
    CStateGraphInstance* parent = nullptr;
    int32_t childCount = 0;
    CStateGraphInstance* child = nullptr;
    int32_t randomPercent = 0;
    int32_t elapsedMs = 0;
    // How deep this instance sits in a chain of kind-3 sub-graphs.
    int32_t subGraphDepth = 0;
};
