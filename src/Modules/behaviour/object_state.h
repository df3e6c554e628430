// The common base of the state objects a host builds for graph nodes, with
// do-nothing hooks so that a node type overrides only what it uses, and the
// node-entry work every host applies when a node is entered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph_instance.h"
#include "variant.h"

class IScriptHost;

class CObjectState : public CGraphState {
public:
    explicit CObjectState(const CGraphNodeData* node) : CGraphState(node) {}

    // The host passes itself; the game object is the host in the game.
    virtual void Update(int32_t /*dt*/, IScriptHost& /*host*/) {}
    virtual void Enter(IScriptHost& /*host*/, bool /*isNew*/) {}
    virtual void Exit(IScriptHost& /*host*/, bool /*clearTimes*/) {}
    virtual bool IsFinished(IScriptHost& /*host*/) { return false; }
    virtual bool SecondQuery() { return false; }
};

// Node type 2: the end of a sub-graph. No behaviour beyond the defaults, but a
// class of its own so that it can be told apart.
class CObjectStateEnd : public CObjectState {
public:
    using CObjectState::CObjectState;
};

// Node type 66: a state that moves to a target; its record's four extra
// values are the flag, the range, the target reference and the height.
class CObjectStateMoveTo : public CObjectState {
public:
    using CObjectState::CObjectState;

    virtual int32_t GetNodeParamTarget() const { return value(2); }
    virtual bool IsNodeParamFlagSet() const { return value(0) != 0; }
    virtual float GetNodeParamRange() const { return static_cast<float>(value(1)); }
    virtual float GetNodeParamHeight() const { return static_cast<float>(value(3)); }

private:
    int32_t value(int32_t index) const;
};

// The state a plain host builds for a node: the state a library above
// registered for the node type when there is one, else the end class for
// type 2, the move-to class for type 66, the base for every other type.
std::unique_ptr<CGraphState> CreateObjectState(const CGraphNodeData& node);

// The quest characters' states live above this library: the quest library
// registers their makers by node type at start-up (main thread, before any
// graph runs). A null maker gives the type back to the built-in states.
using ObjectStateMaker = std::unique_ptr<CGraphState> (*)(const CGraphNodeData& node);
void SetObjectStateMaker(int32_t nodeType, ObjectStateMaker maker);

// What a node's entry changes on its host.
class INodeEntryTarget {
public:
    virtual ~INodeEntryTarget() = default;
    virtual void SetSpeed(float speed) = 0;
    virtual CVariant VariableOp(CGraphState* state, int32_t id,
                                const std::vector<CVariant>& arguments) = 0;
    virtual void ExecuteAction(int32_t id, int32_t p1, int32_t p2, int32_t p3,
                               const std::string& text) = 0;
    virtual void PlayAnimation(const std::string& clip, bool loop, bool force, int32_t blendMs) = 0;
};

// Applies a node's common body on entry, in order: a speed that is not
// negative; entry actions 2, 3 and 4 as variable operations 28, 29 and 30
// with the three numbers and the text; any other action but -1; the clip.
void ApplyNodeEntry(const CGraphNodeData& node, CGraphState* state, INodeEntryTarget& target);
