// A script host with nothing but its variables: the variable operations run
// on its own table, and reference 5 reaches a second host when one is given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mem_stream.h"
#include "object_state.h"
#include "script_host.h"

class VariableHost : public IScriptHost {
public:
    static constexpr int32_t kOtherRef = 5;

    int32_t ResolveObjectRef(int32_t reference) override { return reference; }
    std::unique_ptr<CGraphNodeData> CreateNodeRecord(MemStream&, int32_t) override {
        return nullptr;
    }
    std::unique_ptr<CGraphState> CreateState(const CGraphNodeData&) override { return nullptr; }
    int32_t EvaluateCondition(CGraphState&, int32_t, const std::vector<CVariant>&) override {
        return 0;
    }
    void ExecuteNode(CGraphState&, bool) override {}
    void UpdateState(CGraphState&, int32_t) override {}
    void ExitState(CGraphState&, bool) override {}
    std::string GetVariableText(ScriptVarName name) override {
        return GetVariable(name).ToString();
    }
    IScriptHost* ResolveScriptHost(int32_t reference) override {
        if (reference == kOtherRef) {
            return other;
        }
        return IScriptHost::ResolveScriptHost(reference);
    }
    CVariant VariableOp(CGraphState*, int32_t op, const std::vector<CVariant>& a) override {
        return RunScriptVariableOp(*this, op, a);
    }

    IScriptHost* other = nullptr;
};
