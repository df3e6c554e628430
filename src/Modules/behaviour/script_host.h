// What a behaviour graph needs of the object that runs it. The game object is
// the host in the game; tests bind instances to a recording host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fixed_string128.h"
#include "script_variables.h"
#include "variant.h"

class CGraphNodeData;
class CGraphState;
class MemStream;

// The variable part is the host interface's base, so every host, game
// object or test double, has its table.
class IScriptHost : public CScriptVariableHolder {
public:
    ~IScriptHost() override = default;

    // The object id a reference names relative to the host (Part of the
    // object manager's conventions: 0 and -1 the host itself).
    virtual int32_t ResolveObjectRef(int32_t reference) = 0;
    // The node factory: the record of node `nodeIndex` read from the stream's
    // position (its type word included), or null for a type it does not know.
    virtual std::unique_ptr<CGraphNodeData> CreateNodeRecord(MemStream& stream,
                                                             int32_t nodeIndex) = 0;
    // The state object of a node; the instance owns it.
    virtual std::unique_ptr<CGraphState> CreateState(const CGraphNodeData& node) = 0;
    // Every condition value the graph runtime does not answer itself.
    virtual int32_t EvaluateCondition(CGraphState& state, int32_t id,
                                      const std::vector<CVariant>& arguments) = 0;
    // Runs a node's entry work (speed, action, clip) and the state's Enter.
    virtual void ExecuteNode(CGraphState& state, bool isNew) = 0;
    virtual void UpdateState(CGraphState& state, int32_t dt) = 0;
    virtual void ExitState(CGraphState& state, bool clearTimes) = 0;
    virtual void OnGraphStopped() {}
    // The text of one of the host's script variables ("" when unset).
    virtual std::string GetVariableText(ScriptVarName name) = 0;
    // The host whose variables an object reference of the variable
    // operations names (0 and -1 the host itself); null for none.
    virtual IScriptHost* ResolveScriptHost(int32_t reference) {
        return reference == 0 || reference == -1 ? this : nullptr;
    }
    // The host's script-variable operations 24 to 31.
    virtual CVariant VariableOp(CGraphState* state, int32_t id,
                                const std::vector<CVariant>& arguments) = 0;
};
