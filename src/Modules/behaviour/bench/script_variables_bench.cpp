// The graph hosts' variable operations 24 (get), 28 (set) and 30 (add) on a
// host's script-variable table, beside the same operations on an
// absl::flat_hash_map from the name's text to the value. Both sides get the
// same argument lists (names as text, as a graph's node entry gives them),
// turn the name argument into a key, and run the same 4,096-op walk over 64
// variables; they must agree on every value before either is timed.
#include <benchmark/benchmark.h>

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../tests/variable_host.h"

namespace {

constexpr int kVariables = 64;
constexpr int kOps = 4096;

struct Op {
    int32_t id;
    std::vector<CVariant> arguments;
};

// The peer: the value by the name's text.
class FlatMapVariables {
public:
    CVariant Run(const Op& op) {
        const std::vector<CVariant>& a = op.arguments;
        if (op.id == 24) {
            auto found = mValues.find(a[0].ToString());
            return found != mValues.end() ? found->second : CVariant();
        }
        CVariant& stored = mValues[a.back().ToString()];
        if (op.id == 28) {
            stored = a[1];
        } else {
            stored.SetInt(static_cast<int32_t>(static_cast<uint32_t>(stored.ToInt()) +
                                               static_cast<uint32_t>(a[1].ToInt())));
        }
        return stored;
    }
    const CVariant* Find(const std::string& name) const {
        auto found = mValues.find(name);
        return found != mValues.end() ? &found->second : nullptr;
    }

private:
    absl::flat_hash_map<std::string, CVariant> mValues;
};

std::string NameOf(int index) { return "GraphVariable_" + std::to_string(index); }

// A fixed pseudo-random walk: half gets, a quarter sets, a quarter adds.
std::vector<Op> MakeOps() {
    std::vector<Op> ops;
    uint32_t state = 2024;
    for (int i = 0; i < kOps; ++i) {
        state = state * 1664525u + 1013904223u;
        const std::string name = NameOf(static_cast<int>((state >> 8) % kVariables));
        const uint32_t pick = (state >> 20) % 4;
        Op op;
        if (pick < 2) {
            op.id = 24;
            op.arguments.resize(1);
            op.arguments[0].SetString(name.c_str());
        } else {
            op.id = pick == 2 ? 28 : 30;
            op.arguments.resize(4);
            op.arguments[0].SetInt(0);
            op.arguments[1].SetInt(static_cast<int32_t>((state >> 4) % 100));
            op.arguments[2].SetInt(0);
            op.arguments[3].SetString(name.c_str());
        }
        ops.push_back(std::move(op));
    }
    return ops;
}

const std::vector<Op>& Ops() {
    static const std::vector<Op> ops = MakeOps();
    return ops;
}

// One walk on fresh state on each side: the same results and final values.
bool AgreeOnEveryValue() {
    VariableHost host;
    FlatMapVariables peer;
    int64_t ours = 0;
    int64_t theirs = 0;
    for (const Op& op : Ops()) {
        ours += host.VariableOp(nullptr, op.id, op.arguments).ToInt();
        theirs += peer.Run(op).ToInt();
    }
    if (ours != theirs || ours == 0) {
        return false;
    }
    for (int i = 0; i < kVariables; ++i) {
        const CVariant* value = peer.Find(NameOf(i));
        const CScriptVariables* table = host.FindVariables();
        const CVariant* own =
            table != nullptr ? table->FindOwn(ScriptVarName(NameOf(i).c_str())) : nullptr;
        if ((value == nullptr) != (own == nullptr) ||
            (value != nullptr && value->ToString() != own->ToString())) {
            return false;
        }
    }
    return true;
}

void BM_ScriptVariableOps(benchmark::State& state) {
    if (!AgreeOnEveryValue()) {
        state.SkipWithError("the variable table and the flat map disagree");
        return;
    }
    VariableHost host;
    int64_t sum = 0;
    for (auto _ : state) {
        for (const Op& op : Ops()) {
            sum += host.VariableOp(nullptr, op.id, op.arguments).ToInt();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kOps);
}
BENCHMARK(BM_ScriptVariableOps);

void BM_FlatHashMapVariableOps(benchmark::State& state) {
    if (!AgreeOnEveryValue()) {
        state.SkipWithError("the variable table and the flat map disagree");
        return;
    }
    FlatMapVariables peer;
    int64_t sum = 0;
    for (auto _ : state) {
        for (const Op& op : Ops()) {
            sum += peer.Run(op).ToInt();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kOps);
}
BENCHMARK(BM_FlatHashMapVariableOps);

}  // namespace

BENCHMARK_MAIN();
