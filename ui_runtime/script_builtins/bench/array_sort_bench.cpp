// Array.sort of scripts beside std::sort on the same values: 10,000 numbers
// with the NUMERIC option, and 10,000 short strings in text order. Both
// sides start each pass from a fresh copy of the unsorted values, and each
// side's result is checked against the other's before anything is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ui/script/as_array.h"
#include "ui/script/builtins.h"

namespace {

// The checking loops index both sorted results up to this count, so every generator must yield
// exactly this many values.
constexpr int kCount = 10000;

// Unsigned arithmetic wraps modulo 2^32, so the result depends on i alone and every call of the
// generators yields the same sequence. The checks rely on this, because they build the expected
// values separately. For i = 0 the result is 125199487.
uint32_t scramble(uint32_t i) {
    uint32_t x = i * 2654435761u + 12345u;
    x ^= x >> 15;
    return x * 2246822519u;
}

std::vector<double> numbers() {
    std::vector<double> out;
    for (int i = 0; i < kCount; ++i) {
        // Eighths are exact in a double, which lets the check compare with !=. For i = 0,
        // 125199487 % 1000000 = 199487, stored as 24935.875. No NaN can arise, as std::sort with <
        // requires.
        out.push_back(static_cast<double>(scramble(i) % 1000000) / 8.0);
    }
    return out;
}

std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (int i = 0; i < kCount; ++i) {
        // The digits are not padded, so text order differs from numeric order: "item_100" sorts
        // before "item_99".
        out.push_back("item_" + std::to_string(scramble(i) % 100000));
    }
    return out;
}

swf::SwfArray<swf::ASValue> toSwfArray(const std::vector<swf::ASValue>& values) {
    swf::SwfArray<swf::ASValue> out;
    for (const swf::ASValue& v : values) {
        out.push_back(v);
    }
    return out;
}

// One array, its source values, and a call of its "sort" native with the
// options on the environment's stack.
struct ScriptSort {
    explicit ScriptSort(const std::vector<swf::ASValue>& values)
        : context(new swf::PlayerContext(nullptr)),
          environment(context.get()),
          source(toSwfArray(values)) {
        // The method tables must be registered before the lookup of "sort" below can find
        // anything; repeated registrations do nothing.
        swf::registerAs2Builtins();
        array = swf::createArray(context.get());
        sort = swf::findBuiltinMethod(swf::kArrayMethods, "sort");
    }
    void run(int32_t options) {
        // Restores the unsorted order, since the sort works in place. This copy falls inside the
        // timed loop, as it does on the std::sort side.
        array->elements() = source;
        environment.stack.push_back(swf::ASValue::number(options));
        swf::ASValue self = swf::ASValue::object(array.get());
        swf::ASValue result;
        // The record passes one argument by its stack index, so the options must be pushed first:
        // on an empty stack the push makes the size 1 and the index 0.
        swf::FunctionCall call{&result,      array.get(), &self,
                               &environment, 1,           environment.stack.size() - 1,
                               "sort",       nullptr};
        sort(call);
        // Leaves the stack at its earlier depth, so repeated passes do not make it grow.
        environment.stack.pop_back();
    }

    // Must stay declared before the environment, which is constructed from it; members initialise
    // in declaration order.
    swf::RefPtr<swf::PlayerContext> context;
    swf::ASEnvironment environment;
    swf::SwfArray<swf::ASValue> source;
    swf::RefPtr<swf::ASArray> array;
    swf::NativeFunction sort;
};

std::vector<swf::ASValue> numberValues() {
    std::vector<swf::ASValue> out;
    for (double v : numbers()) {
        out.push_back(swf::ASValue::number(v));
    }
    return out;
}

void BM_ArraySortNumeric10k(benchmark::State& state) {
    ScriptSort script(numberValues());
    std::vector<double> expected = numbers();
    std::sort(expected.begin(), expected.end());
    script.run(swf::ASArray::kNumeric);
    for (int i = 0; i < kCount; ++i) {
        // Equal numbers are interchangeable, so the order in which either sort leaves ties cannot
        // fail this check.
        if (script.array->element(i).getNumber() != expected[i]) {
            state.SkipWithError("Array.sort and std::sort disagree");
            return;
        }
    }
    for (auto _ : state) {
        script.run(swf::ASArray::kNumeric);
        benchmark::DoNotOptimize(script.array->element(0));
    }
}

void BM_StdSortNumeric10k(benchmark::State& state) {
    const std::vector<double> source = numbers();
    // Kept outside the loop so that later passes reuse its storage.
    std::vector<double> values;
    for (auto _ : state) {
        values = source;
        std::sort(values.begin(), values.end());
        benchmark::DoNotOptimize(values.data());
    }
}

// The strings are interned, as the literal strings of a movie are.
void BM_ArraySortText10k(benchmark::State& state) {
    // Declared first, so it is destroyed after the values and the script that use its strings.
    swf::RefPtr<swf::PlayerContext> strings(new swf::PlayerContext(nullptr));
    std::vector<swf::ASValue> values;
    for (const std::string& t : texts()) {
        swf::ASValue v;
        v.setSwfString(*strings->intern(t.c_str()));
        values.push_back(v);
    }
    ScriptSort script(values);
    std::vector<std::string> expected = texts();
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    // No option bits are set, which means ascending, case-sensitive text order, matching the
    // strcmp comparison above.
    script.run(0);
    for (int i = 0; i < kCount; ++i) {
        if (expected[i] != script.array->element(i).getString()) {
            state.SkipWithError("Array.sort and std::sort disagree");
            return;
        }
    }
    for (auto _ : state) {
        script.run(0);
        benchmark::DoNotOptimize(script.array->element(0));
    }
}

void BM_StdSortText10k(benchmark::State& state) {
    const std::vector<std::string> source = texts();
    std::vector<std::string> values;
    for (auto _ : state) {
        values = source;
        // Has to order exactly as the comparator in the script benchmark's check, or the two
        // timings would measure different sorts.
        std::sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) {
            return std::strcmp(a.c_str(), b.c_str()) < 0;
        });
        benchmark::DoNotOptimize(values.data());
    }
}

BENCHMARK(BM_ArraySortNumeric10k);
BENCHMARK(BM_StdSortNumeric10k);
BENCHMARK(BM_ArraySortText10k);
BENCHMARK(BM_StdSortText10k);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
