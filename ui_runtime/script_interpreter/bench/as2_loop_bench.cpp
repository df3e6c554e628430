// One script, three interpreters: a loop of a million iterations of
// arithmetic, a member read and write and a function call, as assembled AS2
// run by the UI runtime, as Lua 5.4 and as JavaScript in Duktape. Each
// program's result is checked against the same sum before it is timed. The
// loop takes some twenty steps an iteration, far past the player's budget
// for one run of a movie's scripts: the benchmark raises that budget, the
// player's own setting, for its run and gives the player's back after.
#include <benchmark/benchmark.h>
#include <duktape.h>

#include <lua5.4/lua.hpp>

#include <string>

#include "kqtools/as2_assembler.h"
#include "ui/display/sprite.h"
#include "ui/player/player.h"
#include "ui/script/action_interpreter.h"
#include "ui/script/builtins.h"

namespace {

constexpr int kIterations = 1000000;

// The player's step budget raised to a hundred steps an iteration while it
// lives.
struct LoopStepBudget {
    LoopStepBudget() { swf::ActionInterpreter::setStepBudget(int64_t{kIterations} * 100); }
    ~LoopStepBudget() { swf::ActionInterpreter::setStepBudget(0); }
};

// The sum the three programs compute: o.x += (2 i) mod 7 for i below n.
double expectedSum() {
    double sum = 0;
    for (int i = 0; i < kIterations; ++i) {
        sum += (i * 2) % 7;
    }
    return sum;
}

// As a compiler writes it: the functions keep their locals in registers.
const char* const kAs2Functions = R"(
    DefineFunction2 "add" 3 0x2A r:1 "a" r:2 "b" {
        Push r:1 r:2
        Add2
        Return
    }
    DefineFunction2 "run" 4 0x2A r:1 "n" {
        Push "x" 0 1
        InitObject
        StoreRegister 3
        Pop
        Push 0
        StoreRegister 2
        Pop
loop:
        Push r:2 r:1
        Less2
        Not
        If done
        Push r:3 "x" r:2 2
        Multiply
        Push 7
        Modulo
        Push r:3 "x"
        GetMember
        Push 2 "add"
        CallFunction
        SetMember
        Push r:2
        Increment
        StoreRegister 2
        Pop
        Jump loop
done:
        Push r:3 "x"
        GetMember
        Return
    }
    End
)";

const char* const kLuaProgram = R"(
local function add(a, b) return a + b end
function run(n)
    local o = {x = 0}
    for i = 0, n - 1 do o.x = add(o.x, (i * 2) % 7) end
    return o.x
end
)";

const char* const kJsProgram = R"(
function add(a, b) { return a + b; }
function run(n) {
    var o = {x: 0};
    for (var i = 0; i < n; i++) { o.x = add(o.x, (i * 2) % 7); }
    return o.x;
}
)";

swf::ActionBuffer assemble(const std::string& source) {
    const kqtools::As2Result assembled = kqtools::assembleAs2(source);
    swf::ActionBuffer buffer;
    buffer.append(assembled.bytes.data(), static_cast<int32_t>(assembled.bytes.size()));
    return buffer;
}

void BM_As2LoopMillion(benchmark::State& state) {
    const LoopStepBudget budget;
    swf::RefPtr<swf::Player> player(new swf::Player());
    swf::PlayerContext* context = player->createContext();
    swf::attachAs2GlobalObject(context);
    swf::RefPtr<swf::SpriteDefinition> definition(new swf::SpriteDefinition());
    swf::sprite* root = new swf::sprite(context, nullptr, -1, definition.get());
    player->addRoot(root);
    swf::ASEnvironment* env = root->getEnvironment();
    env->setTarget(root);
    swf::ActionBuffer functions = assemble(kAs2Functions);
    functions.execute(env);
    swf::ActionBuffer call = assemble("Push \"result\" " + std::to_string(kIterations) +
                                      " 1 \"run\"\nCallFunction\nSetVariable\nEnd\n");
    const auto result = [&] {
        call.execute(env);
        swf::ASValue v;
        root->getMember(-1, "result", v);
        return v.toNumber();
    };
    if (result() != expectedSum()) {
        state.SkipWithError("the AS2 program computed another sum");
        env->setTarget(nullptr);
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(result());
    }
    env->setTarget(nullptr);
}

void BM_LuaLoopMillion(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, kLuaProgram) != LUA_OK) {
        state.SkipWithError("the Lua program does not load");
        lua_close(L);
        return;
    }
    const auto result = [&] {
        lua_getglobal(L, "run");
        lua_pushinteger(L, kIterations);
        lua_call(L, 1, 1);
        const double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    };
    if (result() != expectedSum()) {
        state.SkipWithError("the Lua program computed another sum");
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(result());
    }
    lua_close(L);
}

void BM_DuktapeLoopMillion(benchmark::State& state) {
    duk_context* ctx = duk_create_heap_default();
    if (duk_peval_string(ctx, kJsProgram) != 0) {
        state.SkipWithError("the JavaScript program does not load");
        duk_destroy_heap(ctx);
        return;
    }
    duk_pop(ctx);
    const auto result = [&] {
        duk_get_global_string(ctx, "run");
        duk_push_int(ctx, kIterations);
        duk_call(ctx, 1);
        const double v = duk_get_number(ctx, -1);
        duk_pop(ctx);
        return v;
    };
    if (result() != expectedSum()) {
        state.SkipWithError("the JavaScript program computed another sum");
        duk_destroy_heap(ctx);
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(result());
    }
    duk_destroy_heap(ctx);
}

BENCHMARK(BM_As2LoopMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLoopMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuktapeLoopMillion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
