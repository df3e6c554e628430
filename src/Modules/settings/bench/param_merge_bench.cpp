// Merging a 1,000-key parameter block, as each creation context and render
// set copies a table's group, beside the container a user would reach for
// instead: a std::map from the same keys to a std::variant of the same kinds.
// Both merge the same values into an empty container and into one that holds
// every key already (the in-place case); both results are compared value by
// value before any timing.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "param_block.h"
#include "regex.h"

namespace {

// The switch on k % 10 splits the 1,000 keys into 300 ints, 200 floats, 200 texts, 100 bools, 100
// vectors and 100 patterns.
constexpr int kMergeKeys = 1000;

using MergeVector3 = std::array<float, 3>;
using MergePeerValue =
    std::variant<bool, int32_t, float, MergeVector3, std::string, std::shared_ptr<CRegexValue>>;
using MergePeerMap = std::map<FixedString128, MergePeerValue>;

// Each step of the constructor stores the same key and value on both sides, so `peer` doubles as
// the expected contents of `block`. A new kind has to be added to both, and to SameMergedValue.
struct SMergeFixture {
    CParamBlock block;
    MergePeerMap peer;
    std::vector<FixedString128> keys;

    SMergeFixture() {
        // All 100 pattern keys share this one object. Patterns are later compared by address, so
        // both sides must be given the same pointer.
        auto matcher = std::make_shared<CRegexValue>("effects/");
        for (int k = 0; k < kMergeKeys; ++k) {
            const FixedString128 key("Key_" + std::to_string(k));
            keys.push_back(key);
            // The kinds in about the mix of a settings group: mostly
            // numbers, a fifth texts, a few vectors and patterns.
            switch (k % 10) {
                case 0:
                case 5: {
                    const std::string text = "shaders/fx_" + std::to_string(k) + ".glsl";
                    block.SetString(key, text);
                    peer[key] = text;
                    break;
                }
                case 1:
                    // The value alternates from one bool key to the next: k = 1 gives false, 11
                    // true, 21 false, 31 true.
                    block.SetBool(key, (k & 2) != 0);
                    peer[key] = (k & 2) != 0;
                    break;
                case 2:
                case 6: {
                    const float value = static_cast<float>(k) * 0.25f;
                    block.SetFloat(key, value);
                    peer[key] = value;
                    break;
                }
                case 3: {
                    const MergeVector3 v = {1.0f, static_cast<float>(k), -2.5f};
                    block.SetFloats(key, kParamVector3d, v.data(), 3);
                    peer[key] = v;
                    break;
                }
                case 9:
                    block.SetRegexValue(key, matcher);
                    peer[key] = matcher;
                    break;
                default:
                    block.SetInt(key, k * 7);
                    peer[key] = static_cast<int32_t>(k * 7);
                    break;
            }
        }
    }
};

// The fixture is built on the first call and then shared by the benchmarks. MergesAgree makes that
// call ahead of the timed loops, so building it is not measured.
SMergeFixture& MergeFixture() {
    static SMergeFixture fixture;
    return fixture;
}

// insert_or_assign overwrites the value of a key already present. A plain insert would leave it
// alone, and the in-place benchmark would then copy no values.
void MergePeer(MergePeerMap& target, const MergePeerMap& source) {
    for (const auto& [key, value] : source) {
        target.insert_or_assign(key, value);
    }
}

// The block's value of `key` equals the map's.
bool SameMergedValue(const CParamBlock& block, const FixedString128& key,
                     const MergePeerValue& value) {
    // An offset of -1 means the block does not hold the key.
    const int32_t offset = block.FindOffset(key);
    if (offset == -1) {
        return false;
    }
    const uint8_t* payload = block.PayloadAt(offset);
    // The case numbers are the positions of the alternatives in MergePeerValue: 0 bool, 1 int, 2
    // float, 3 vector, 4 text, 5 pattern. Reordering the variant means renumbering these cases.
    switch (value.index()) {
        case 0:
            return block.TypeAt(offset) == kParamBool && (payload[0] != 0) == std::get<bool>(value);
        case 1: {
            int32_t n = 0;
            // The stored type is compared along with the number, so an entry of another kind does
            // not count as equal.
            return block.TypeAt(offset) == kParamInt && block.GetInt(key, n) &&
                   n == std::get<int32_t>(value);
        }
        case 2: {
            float f = 0;
            return block.TypeAt(offset) == kParamFloat && block.GetFloat(key, f) &&
                   f == std::get<float>(value);
        }
        case 3: {
            MergeVector3 v;
            std::memcpy(v.data(), payload, sizeof(v));
            return block.TypeAt(offset) == kParamVector3d && v == std::get<MergeVector3>(value);
        }
        case 4: {
            std::string text;
            return block.GetString(key, text) && text == std::get<std::string>(value);
        }
        default:
            // Patterns match when both sides point to the same object; an equal pattern in a
            // second object would count as different.
            return block.PeekRegex(key) == std::get<std::shared_ptr<CRegexValue>>(value).get();
    }
}

bool SameMergedContents(const CParamBlock& block, const MergePeerMap& peer) {
    // The loop below walks the map's keys and would not notice a key that only the block holds;
    // comparing the counts catches it.
    if (block.Keys().size() != peer.size()) {
        return false;
    }
    for (const auto& [key, value] : peer) {
        if (!SameMergedValue(block, key, value)) {
            return false;
        }
    }
    return true;
}

// This checks the source pair, a merge into empty containers and a merge over existing keys. On a
// mismatch it has already marked the benchmark as skipped, so a caller only has to return.
bool MergesAgree(benchmark::State& state) {
    SMergeFixture& f = MergeFixture();
    CParamBlock fresh;
    fresh.Merge(f.block);
    MergePeerMap freshPeer;
    MergePeer(freshPeer, f.peer);
    CParamBlock again;
    again.Merge(f.block);
    // The second merge finds every key already there, which is the in-place case.
    again.Merge(f.block);
    // The copy starts with every key, so a single merge is enough to reach the in-place case here.
    MergePeerMap againPeer = f.peer;
    MergePeer(againPeer, f.peer);
    if (!SameMergedContents(f.block, f.peer) || !SameMergedContents(fresh, freshPeer) ||
        !SameMergedContents(again, againPeer)) {
        state.SkipWithError("the block and the map hold different values");
        return false;
    }
    return true;
}

void BM_ParamBlockMergeIntoEmpty(benchmark::State& state) {
    if (!MergesAgree(state)) {
        return;
    }
    const SMergeFixture& f = MergeFixture();
    for (auto _ : state) {
        // The target is created and destroyed inside the loop, so building the block from nothing
        // and freeing it are part of the measured time.
        CParamBlock target;
        target.Merge(f.block);
        // Using the result keeps the compiler from dropping the merge as dead work.
        benchmark::DoNotOptimize(target.Buffer());
    }
    // Items are keys, so the reported rate is keys merged per second, the same unit in all four
    // benchmarks.
    state.SetItemsProcessed(state.iterations() * kMergeKeys);
}
BENCHMARK(BM_ParamBlockMergeIntoEmpty);

void BM_MapOfVariantMergeIntoEmpty(benchmark::State& state) {
    if (!MergesAgree(state)) {
        return;
    }
    const SMergeFixture& f = MergeFixture();
    for (auto _ : state) {
        // A std::map allocates a node for each key, so an iteration pays for 1,000 allocations and
        // their release.
        MergePeerMap target;
        MergePeer(target, f.peer);
        benchmark::DoNotOptimize(target.size());
    }
    state.SetItemsProcessed(state.iterations() * kMergeKeys);
}
BENCHMARK(BM_MapOfVariantMergeIntoEmpty);

void BM_ParamBlockMergeInPlace(benchmark::State& state) {
    if (!MergesAgree(state)) {
        return;
    }
    const SMergeFixture& f = MergeFixture();
    CParamBlock target;
    // This untimed merge puts every key in place, so the timed ones meet only keys the target
    // already holds.
    target.Merge(f.block);
    for (auto _ : state) {
        target.Merge(f.block);
        benchmark::DoNotOptimize(target.Buffer());
    }
    state.SetItemsProcessed(state.iterations() * kMergeKeys);
}
BENCHMARK(BM_ParamBlockMergeInPlace);

void BM_MapOfVariantMergeInPlace(benchmark::State& state) {
    if (!MergesAgree(state)) {
        return;
    }
    const SMergeFixture& f = MergeFixture();
    // The copy is made outside the loop for the same reason: each timed merge assigns over
    // existing values and adds no node.
    MergePeerMap target = f.peer;
    for (auto _ : state) {
        MergePeer(target, f.peer);
        benchmark::DoNotOptimize(target.size());
    }
    state.SetItemsProcessed(state.iterations() * kMergeKeys);
}
BENCHMARK(BM_MapOfVariantMergeInPlace);

}  // namespace
