// The named script variables of a behaviour-graph host. Graphs read and write
// them through the variable operations 24 to 30; game code uses them to pass
// requests into a graph ("InstantAction", "NeedMoveToDock") or to pick graph
// content at run time ("EnemyBossChaseAI"). Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixed_string128.h"
#include "variant.h"

// One table of variables, ordered by the interned name. A table may have a
// parent that lookups fall back to; writes land in the parent only when the
// parent already holds the name.
class CScriptVariables {
public:
    // The value every failed lookup answers: empty borrowed text, so it reads
    // as 0 and as "". Callers copy it, never change it.
    static const CVariant& EmptyValue();

    // This table's entry, else the parent chain's, else the empty value.
    const CVariant& Find(ScriptVarName name) const;
    // This table's own entry only; null when it has none.
    const CVariant* FindOwn(ScriptVarName name) const;
    // Writes the entry of this table, or of the parent when only the parent
    // holds the name, or a new entry here. Returns the entry written.
    CVariant& Set(ScriptVarName name, const CVariant& value);

    void SetParent(std::shared_ptr<CScriptVariables> parent) { mParent = std::move(parent); }
    const std::shared_ptr<CScriptVariables>& Parent() const { return mParent; }
    size_t Size() const { return mEntries.size(); }

private:
    std::map<ScriptVarName, CVariant> mEntries;
    std::shared_ptr<CScriptVariables> mParent;
};

// The script host's variable part: the host's table, created on the first
// write and shared with whoever asks for it. Reads never create it.
class CScriptVariableHolder {
public:
    virtual ~CScriptVariableHolder() = default;

    // The host's table, created empty (no parent) on first call.
    std::shared_ptr<CScriptVariables> GetVariables();
    // The table when it exists; null otherwise (nothing is created).
    CScriptVariables* FindVariables() const { return mVariables.get(); }

    const CVariant& SetVariableInt(ScriptVarName name, int32_t value);
    // Text is stored as a private shared copy: later changes of the caller's
    // buffer never reach the variable.
    const CVariant& SetVariableText(ScriptVarName name, const std::string& text);
    void SetVariableString(ScriptVarName name, const char* text);
    void SetVariableString(ScriptVarName name, const std::string& text) {
        SetVariableString(name, text.c_str());
    }
    // The empty value when the host has no table.
    const CVariant& GetVariable(ScriptVarName name) const;
    int32_t GetVariableInt(ScriptVarName name) const { return GetVariable(name).ToInt(); }

private:
    std::shared_ptr<CScriptVariables> mVariables;
};

class IScriptHost;

// The built-in variable operations on a host (24 get, 25 exists, 26 equals a
// constant, 27 equals another variable, 28 set, 29 copy, 30 add); object
// references in the arguments are resolved through the host. Any other op
// answers a copy of the empty value.
CVariant RunScriptVariableOp(IScriptHost& host, int32_t op, const std::vector<CVariant>& a);
