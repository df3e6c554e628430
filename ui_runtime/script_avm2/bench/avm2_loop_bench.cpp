// One program, three interpreters: a loop of a million iterations of
// arithmetic, a member read and write and a static call, compiled by haxe
// and run by the AVM2 interpreter (bench/loop/Main.hx), as Lua 5.4 and as
// JavaScript in Duktape. Each program's result is checked against the same
// sum before it is timed. The loop takes some twenty instructions an
// iteration, far past the player's budget for one run of a movie's
// scripts: the benchmark raises that budget, the player's own setting, for
// its run and gives the player's back after.
#include <benchmark/benchmark.h>
#include <duktape.h>

#include <lua5.4/lua.hpp>

#include <cstdio>
#include <vector>

#include "ui/classlib/class_library.h"
#include "ui/movie/movie_stream.h"
#include "ui/player/player.h"
#include "ui/script/as3_runtime.h"
#include "ui/script/avm2_interpreter.h"
#include "ui/script/host.h"
#include "ui/script/timeline.h"

namespace {

constexpr int kIterations = 1000000;

// The player's step budget raised to a hundred instructions an iteration
// while it lives.
struct LoopStepBudget {
    LoopStepBudget() { swf::Avm2Interpreter::setStepBudget(int64_t{kIterations} * 100); }
    ~LoopStepBudget() { swf::Avm2Interpreter::setStepBudget(0); }
};

double expectedSum() {
    double sum = 0;
    for (int i = 0; i < kIterations; ++i) {
        sum += (i * 2) % 7;
    }
    return sum;
}

const char* const kLuaProgram = R"(
local function add(a, b) return a + b end
function run(n)
    local o = {x = 0}
    local i = 0
    while i < n do o.x = add(o.x, (i * 2) % 7); i = i + 1 end
    return o.x
end
)";

const char* const kJsProgram = R"(
function add(a, b) { return a + b; }
function run(n) {
    var o = {x: 0};
    var i = 0;
    while (i < n) { o.x = add(o.x, (i * 2) % 7); i += 1; }
    return o.x;
}
)";

// Errors the runtime logs are shown.
struct LogHost final : swf::HostInterface {
    void log(int32_t, const char* text) override { std::fputs(text, stderr); }
};

std::vector<uint8_t> readFile(const char* path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        uint8_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        std::fclose(f);
    }
    return bytes;
}

void BM_Avm2LoopMillion(benchmark::State& state) {
    const LoopStepBudget budget;
    LogHost host;
    swf::setHostInterface(&host);
    swf::installAs3Movies();
    swf::RefPtr<swf::Player> player(new swf::Player());
    swf::MovieSource source;
    const std::vector<uint8_t> movie = readFile(UI_AVM2_BENCH_MOVIE);
    if (movie.empty() || !source.openMemory(movie.data(), static_cast<int32_t>(movie.size()))) {
        state.SkipWithError("the haxe movie cannot be opened");
        swf::setHostInterface(nullptr);
        return;
    }
    swf::Root* root = swf::loadMovie(player.get(), source);
    swf::PlayerContext* context = root->getRootMovie()->context();
    swf::ASClass* cls = swf::ClassRegistry::of(context)->findClass(swf::SwfString(""),
                                                                   swf::SwfString("Main"), true);
    swf::ASValue run;
    if (cls == nullptr || !cls->getMember(-1, swf::SwfString("run"), run)) {
        state.SkipWithError("the movie has no Main.run");
        swf::setHostInterface(nullptr);
        return;
    }
    swf::ASEnvironment env(context);
    const auto result = [&] {
        env.stack.push_back(swf::ASValue::number(kIterations));
        const swf::ASValue v = swf::call_method(run, &env, swf::ASValue::object(cls), 1, 0, "run");
        env.stack.resize(0);
        return v.toNumber();
    };
    if (result() != expectedSum()) {
        state.SkipWithError("the AS3 program computed another sum");
        swf::setHostInterface(nullptr);
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(result());
    }
    swf::setHostInterface(nullptr);
}

void BM_Avm2PeerLuaLoopMillion(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, kLuaProgram) != LUA_OK) {
        state.SkipWithError("the Lua program does not load");
        lua_close(L);
        return;
    }
    const auto result = [&] {
        lua_getglobal(L, "run");
        lua_pushnumber(L, kIterations);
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

void BM_Avm2PeerDuktapeLoopMillion(benchmark::State& state) {
    duk_context* ctx = duk_create_heap_default();
    if (duk_peval_string(ctx, kJsProgram) != 0) {
        state.SkipWithError("the JavaScript program does not load");
        duk_destroy_heap(ctx);
        return;
    }
    duk_pop(ctx);
    const auto result = [&] {
        duk_get_global_string(ctx, "run");
        duk_push_number(ctx, kIterations);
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

BENCHMARK(BM_Avm2LoopMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Avm2PeerLuaLoopMillion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Avm2PeerDuktapeLoopMillion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
