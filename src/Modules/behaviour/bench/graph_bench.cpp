// 1,000 graph instances, each standing in a node with 8 transitions that all
// come out false, so every update evaluates all 8 condition programs; beside
// it the same 8 expressions as precompiled Lua 5.4 functions, called 8 times
// for each of 1,000 objects. Both sides ask the same host questions: condition
// ids through one call, variables by name, the state's clock as a number.
#include <benchmark/benchmark.h>

#include <lua5.4/lua.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "../tests/recording_host.h"
#include "kqtools/graph_source.h"
#include "state_graph.h"

namespace {

constexpr int kInstances = 1000;

// The 8 transitions, in the graph source's syntax and in Lua.
const char* const kGraphSource = R"(
state wait
    when ms >= 100000 -> other
    when var("counter") >= 3 -> other
    when cond(40) and cond(41) -> other
    when not (seconds < 500) -> other
    when cond(42, "gate") == 1 -> other
    when (ms > 5 and var("counter") > 1) or cond(43) -> other
    when random > 100 -> other
    when var("alarm") != 0 and seconds >= 2 -> other
end
state other
end
)";

const char* const kLuaExpressions[8] = {
    "return function(ms, secs, rnd) return ms >= 100000 end",
    "return function(ms, secs, rnd) return var('counter') >= 3 end",
    "return function(ms, secs, rnd) return cond(40) ~= 0 and cond(41) ~= 0 end",
    "return function(ms, secs, rnd) return not (secs < 500) end",
    "return function(ms, secs, rnd) return cond(42, 'gate') == 1 end",
    "return function(ms, secs, rnd) return (ms > 5 and var('counter') > 1) or cond(43) ~= 0 end",
    "return function(ms, secs, rnd) return rnd > 100 end",
    "return function(ms, secs, rnd) return var('alarm') ~= 0 and secs >= 2 end",
};

// A host that answers without recording: conditions from a table, variables
// from a map by hashed name.
class BenchHost : public RecordingHost {
public:
    int32_t EvaluateCondition(CGraphState&, int32_t id, const std::vector<CVariant>&) override {
        return id >= 0 && id < 64 ? answers[id] : 0;
    }
    void ExecuteNode(CGraphState&, bool) override {}
    void UpdateState(CGraphState&, int32_t) override {}
    void ExitState(CGraphState&, bool) override {}
    CVariant VariableOp(CGraphState*, int32_t id, const std::vector<CVariant>& a) override {
        CVariant result;
        if (id == 24 && !a.empty()) {
            auto found =
                variables.find(ScriptVarName(a[0].Text() != nullptr ? a[0].Text() : "").Value());
            if (found != variables.end()) {
                result = found->second;
            }
        }
        return result;
    }
    int32_t answers[64] = {};
};

void BM_GraphInstancesEightTransitions(benchmark::State& state) {
    GraphFiles files;
    kqtools::GraphSource source;
    std::string error;
    if (!kqtools::CompileGraphSource(kGraphSource, source, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    files.Add("bench.graphml", kqtools::WriteGraphFile(source));
    BenchHost host;
    host.SetVariable("counter", 1);
    host.SetVariable("alarm", 0);
    std::vector<std::unique_ptr<CStateGraphInstance>> instances;
    for (int i = 0; i < kInstances; ++i) {
        instances.push_back(std::make_unique<CStateGraphInstance>(host, nullptr));
        instances.back()->Load("bench.graphml");
        instances.back()->Start(true);
        instances.back()->Update(0);
    }
    for (auto _ : state) {
        for (auto& instance : instances) {
            instance->Update(1);
        }
    }
    if (instances.front()->CurrentState()->nodeIndex != 0) {
        state.SkipWithError("a transition fired");
    }
    instances.clear();
    ClearStateGraphCache();
    state.SetItemsProcessed(state.iterations() * kInstances * 8);
}
BENCHMARK(BM_GraphInstancesEightTransitions);

// The Lua side's host calls read the same kind of tables.
int32_t gAnswers[64] = {};
int LuaCond(lua_State* L) {
    const lua_Integer id = luaL_checkinteger(L, 1);
    lua_pushinteger(L, id >= 0 && id < 64 ? gAnswers[id] : 0);
    return 1;
}
int LuaVar(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    lua_pushinteger(L, std::strcmp(name, "counter") == 0 ? 1 : 0);
    return 1;
}

void BM_LuaFunctionsEightExpressions(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "cond", LuaCond);
    lua_register(L, "var", LuaVar);
    int refs[8];
    for (int i = 0; i < 8; ++i) {
        if (luaL_dostring(L, kLuaExpressions[i]) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_close(L);
            return;
        }
        refs[i] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    // Per object: its clock and entry time, as the instances keep them.
    std::vector<int32_t> clocks(kInstances, 0);
    bool anyTrue = false;
    for (auto _ : state) {
        for (int object = 0; object < kInstances; ++object) {
            const int32_t ms = clocks[object]++;
            for (int i = 0; i < 8; ++i) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, refs[i]);
                lua_pushinteger(L, ms);
                lua_pushinteger(L, ms / 1000);
                lua_pushinteger(L, 42);
                lua_call(L, 3, 1);
                anyTrue |= lua_toboolean(L, -1) != 0;
                lua_pop(L, 1);
            }
        }
    }
    if (anyTrue) {
        state.SkipWithError("an expression came out true");
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kInstances * 8);
}
BENCHMARK(BM_LuaFunctionsEightExpressions);

}  // namespace

BENCHMARK_MAIN();
