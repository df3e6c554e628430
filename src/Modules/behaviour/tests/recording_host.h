// A script host for tests: it records every node entry, update, exit,
// condition, action and clip as a line of text, answers conditions from a
// table, and keeps script variables (get 24, exists 25, equals 26, set 28,
// add 30 on its own table). Beside it, an in-memory file system that serves
// graph files by name and counts how often each was opened.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "graph_instance.h"
#include "mem_stream.h"
#include "object_state.h"
#include "script_host.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"

// Registers itself as the global file system of MemStream for its lifetime. The destructor sets
// null rather than the previous one, so two of these must not overlap.
class GraphFiles : public vertix::io::CFileSystem {
public:
    GraphFiles() : vertix::io::CFileSystem(nullptr) { MemStream::SetFileSystem(this); }
    ~GraphFiles() override { MemStream::SetFileSystem(nullptr); }

    // Adding a name again replaces its bytes, but a graph already in the cache is not changed by
    // that.
    void Add(const std::string& name, std::vector<uint8_t> bytes) {
        files[name] = std::move(bytes);
    }
    vertix::Ref<vertix::io::IReadFile> createAndOpenFile(const char* name) override {
        auto found = files.find(name);
        if (found == files.end()) {
            return nullptr;
        }
        // Counted only when the file exists; a failed lookup returns null and leaves no entry.
        ++opens[name];
        return vertix::io::createMemoryReadFile(
            found->second.data(), static_cast<int64_t>(found->second.size()), name, false);
    }

    std::map<std::string, std::vector<uint8_t>> files;
    std::map<std::string, int> opens;
};

// Plays both roles: ExecuteNode hands this object to ApplyNodeEntry as the target, so speed,
// action and clip calls land in the same trace as entries and exits, in the order they happen.
// Each logged line starts with the host's name, which keeps several hosts apart.
class RecordingHost : public IScriptHost, public INodeEntryTarget {
public:
    explicit RecordingHost(std::string name = "host") : name(std::move(name)) {}

    std::unique_ptr<CGraphNodeData> CreateNodeRecord(MemStream& stream, int32_t) override {
        // Peeks at the type without consuming it, because the record parser reads the node from
        // its type onwards.
        return CreateGraphNodeRecord(stream.PeekInt32(), stream);
    }
    std::unique_ptr<CGraphState> CreateState(const CGraphNodeData& node) override {
        return CreateObjectState(node);
    }
    int32_t ResolveObjectRef(int32_t reference) override {
        return reference == 0 || reference == -1 ? 1 : -1;
    }
    int32_t EvaluateCondition(CGraphState& state, int32_t id,
                              const std::vector<CVariant>& arguments) override {
        auto found = conditions.find(id);
        // Ids without an entry answer 0, so a transition on a host value stays shut until the test
        // sets it. The call is logged either way.
        const int32_t result = found != conditions.end() ? found->second : 0;
        std::string line = "condition " + std::to_string(id) + "(";
        for (size_t i = 0; i < arguments.size(); ++i) {
            line += (i > 0 ? ", " : "") + arguments[i].ToString();
        }
        log(line + ") in node " + std::to_string(state.nodeIndex) + " = " + std::to_string(result));
        return result;
    }
    // The order shows in the trace: the entry line first, then the node's speed, action and clip,
    // and last the state's own Enter.
    void ExecuteNode(CGraphState& state, bool isNew) override {
        const auto* common = dynamic_cast<const CGraphNodeCommon*>(state.node);
        log("enter node " + std::to_string(state.nodeIndex) +
            (common != nullptr && !common->label.empty() ? " " + common->label : ""));
        entered.push_back(state.node->label);
        ApplyNodeEntry(*state.node, &state, *this);
        if (auto* objectState = dynamic_cast<CObjectState*>(&state)) {
            objectState->Enter(*this, isNew);
        }
    }
    void UpdateState(CGraphState& state, int32_t dt) override {
        // Counts each call, but writes a line only on request, so that tests comparing the whole
        // trace need not list every update.
        ++updates;
        if (logUpdates) {
            log("update node " + std::to_string(state.nodeIndex) + " by " + std::to_string(dt));
        }
        if (auto* objectState = dynamic_cast<CObjectState*>(&state)) {
            objectState->Update(dt, *this);
        }
    }
    void ExitState(CGraphState& state, bool clearTimes) override {
        // The suffix separates a final exit from an ordinary switch, which keeps the entry times.
        log("exit node " + std::to_string(state.nodeIndex) + (clearTimes ? " clearing times" : ""));
        if (auto* objectState = dynamic_cast<CObjectState*>(&state)) {
            objectState->Exit(*this, clearTimes);
        }
    }
    void OnGraphStopped() override { log("stopped"); }
    std::string GetVariableText(ScriptVarName variable) override {
        auto found = variables.find(variable.Value());
        // An unset variable reads as empty text, which makes a node that names its sub-graph by
        // variable load none.
        return found != variables.end() ? found->second.ToString() : std::string();
    }
    // Reads take the name from the first argument; writes take it from the last and the value from
    // the second, so (1, 2, 3, "v") with id 28 sets v to 2. Too few arguments or another id give
    // an empty result. Only writes are logged.
    CVariant VariableOp(CGraphState*, int32_t id, const std::vector<CVariant>& a) override {
        const size_t n = a.size();
        CVariant result;
        if (id == 24 || id == 25 || id == 26) {
            if (n < 1) {
                return result;
            }
            auto found = variables.find(ScriptVarName(a[0].ToString().c_str()).Value());
            if (id == 24 && found != variables.end()) {
                result = found->second;
            } else if (id == 25) {
                result.SetInt(found != variables.end() ? 1 : 0);
            } else if (id == 26 && n >= 2) {
                // A missing variable is compared as an empty variant and is not created.
                const CVariant value = found != variables.end() ? found->second : CVariant();
                result.SetInt(value.Equals(a[1]) ? 1 : 0);
            }
        } else if ((id == 28 || id == 30) && n >= 3) {
            const std::string variable = a[n - 1].ToString();
            if (variable.empty()) {
                return result;
            }
            CVariant& stored = variables[ScriptVarName(variable.c_str()).Value()];
            if (id == 28) {
                stored = a[1];
            } else {
                // Adding as unsigned lets an overflow wrap around instead of being undefined:
                // 2147483647 plus 1 becomes -2147483648.
                stored.SetInt(static_cast<int32_t>(static_cast<uint32_t>(stored.ToInt()) +
                                                   static_cast<uint32_t>(a[1].ToInt())));
            }
            log("variable " + variable + " = " + stored.ToString());
            result = stored;
        }
        return result;
    }
    void SetSpeed(float speed) override {
        this->speed = speed;
        // std::to_string prints six decimals, hence "speed 2.000000" in expected traces.
        log("speed " + std::to_string(speed));
    }
    void ExecuteAction(int32_t id, int32_t p1, int32_t p2, int32_t p3,
                       const std::string& text) override {
        log("action " + std::to_string(id) + " " + std::to_string(p1) + " " + std::to_string(p2) +
            " " + std::to_string(p3) + " \"" + text + "\"");
    }
    void PlayAnimation(const std::string& clip, bool loop, bool force, int32_t blendMs) override {
        // Kept apart from the trace so a test can compare the sequence of clips alone.
        clips.push_back(clip);
        log("clip " + clip + (loop ? " loop" : "") + (force ? " force" : "") + " blend " +
            std::to_string(blendMs));
    }

    void SetVariable(const char* variable, int32_t value) {
        // Writes without logging, so preparing a test adds nothing to the trace.
        variables[ScriptVarName(variable).Value()].SetInt(value);
    }
    int32_t Variable(const char* variable) const {
        // Uses find rather than the index operator, so asking for an unknown variable gives 0
        // without creating it.
        auto found = variables.find(ScriptVarName(variable).Value());
        return found != variables.end() ? found->second.ToInt() : 0;
    }
    void log(const std::string& line) { trace.push_back(name + ": " + line); }

    std::string name;
    std::map<int32_t, int32_t> conditions;
    // Keyed by the ScriptVarName value, not the text, so direct access has to convert the name the
    // same way.
    std::map<uint64_t, CVariant> variables;
    std::vector<std::string> trace;
    std::vector<std::string> entered;
    std::vector<std::string> clips;
    float speed = 1.0f;
    int updates = 0;
    bool logUpdates = false;
};
