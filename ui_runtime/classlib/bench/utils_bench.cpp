// flash.utils at work: a Dictionary read and written with text keys in
// mixed letter case, beside std::unordered_map with keys folded to lower
// case by the caller (what a C++ programmer would write for the same
// case-blind lookups); and 1,000 interval timers ticked in one advance
// (their function a lean native, and again one given the call record),
// beside a vector of std::function timers stepped the same way.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/classlib/class_library.h"
#include "ui/classlib/utils_package.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/player/player.h"
#include "ui/script/interval_timer.h"

namespace {

constexpr int kKeys = 1000;
constexpr int kTimers = 1000;

// Even indices get the prefix "ui" and odd ones "UI", giving "uiItem_0", "UIItem_1" and so on. The
// index at the end keeps the keys distinct even after their case is folded, so no write replaces
// another key's value within a pass.
std::vector<std::string> mixedCaseKeys() {
    std::vector<std::string> keys;
    for (int i = 0; i < kKeys; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%sItem_%d", i % 2 ? "UI" : "ui", i);
        keys.push_back(text);
    }
    return keys;
}

// The same key with its letter case flipped: both sides must find it.
std::string flipped(const std::string& key) {
    std::string out = key;
    for (char& c : out) {
        // Digits and the underscore are not upper case, so they take the toupper branch and come
        // back unchanged: "UIItem_1" becomes "uiiTEM_1".
        c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                        : static_cast<char>(std::toupper(c));
    }
    return out;
}

std::string folded(const std::string& key) {
    std::string out = key;
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The least a dictionary or timer needs around it: a player, its context, and a root over a
// one-frame clip. The benchmarks declare it before the objects made in its context, so those
// objects are released first.
struct Movie {
    Movie() {
        player = new swf::Player();
        // The player is kept as a raw pointer, so this reference is taken by hand and given back
        // by dropRef in the destructor.
        player->addRef();
        context = player->createContext();
        swf::RefPtr<swf::SpriteDefinition> definition(new swf::SpriteDefinition());
        definition->setFrameCount(1);
        rootClip = new swf::sprite(context, nullptr, -1, definition.get());
        player->addRoot(rootClip);
        root = new swf::Root(context, rootClip, 30);
    }
    ~Movie() {
        // Members are destroyed only after the destructor's body has run, so without this explicit
        // reset the root would outlive the player reference dropped on the next line.
        root.reset();
        player->dropRef();
    }
    swf::Player* player = nullptr;
    swf::PlayerContext* context = nullptr;
    swf::sprite* rootClip = nullptr;
    swf::RefPtr<swf::Root> root;
};

// One pass writes every key, a second reads each with its case flipped;
// the answer is the sum read back.
double dictionaryPass(swf::ASDictionary* d, const std::vector<swf::ASValue>& keys,
                      const std::vector<swf::ASValue>& lookups) {
    // Each key's value is its index, so running the pass again writes the same values and returns
    // the same sum.
    for (size_t i = 0; i < keys.size(); ++i) {
        d->setMemberByKey(keys[i], swf::ASValue::number(static_cast<double>(i)));
    }
    double sum = 0;
    swf::ASValue out;
    for (const swf::ASValue& key : lookups) {
        if (d->getMemberByKey(key, out)) {
            sum += out.toNumber();
        }
    }
    return sum;
}

// Folding happens inside the pass, for writes and lookups alike, so its cost is part of the
// measured time.
double mapPass(std::unordered_map<std::string, double>& map, const std::vector<std::string>& keys,
               const std::vector<std::string>& lookups) {
    for (size_t i = 0; i < keys.size(); ++i) {
        map[folded(keys[i])] = static_cast<double>(i);
    }
    double sum = 0;
    for (const std::string& key : lookups) {
        auto found = map.find(folded(key));
        if (found != map.end()) {
            sum += found->second;
        }
    }
    return sum;
}

// The sum of the indices 0 to 999: 1000 * 999 / 2 = 499500. Whole numbers of this size are exact
// in a double, so the passes can be compared with it by plain inequality.
constexpr double kExpectedSum = kKeys * (kKeys - 1) / 2.0;

void BM_DictionaryCaseFolded(benchmark::State& state) {
    Movie movie;
    swf::RefPtr<swf::ASDictionary> d(new swf::ASDictionary(movie.context));
    std::vector<swf::ASValue> keys, lookups;
    for (const std::string& key : mixedCaseKeys()) {
        keys.push_back(swf::ASValue::string(key.c_str()));
        lookups.push_back(swf::ASValue::string(flipped(key).c_str()));
    }
    // This untimed pass checks the lookups and also fills the dictionary, so the timed passes
    // overwrite existing entries instead of inserting new ones.
    if (dictionaryPass(d.get(), keys, lookups) != kExpectedSum) {
        std::fprintf(stderr, "Dictionary lost keys\n");
        std::abort();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(dictionaryPass(d.get(), keys, lookups));
    }
    // Two items per key: one write and one read.
    state.SetItemsProcessed(state.iterations() * kKeys * 2);
}
BENCHMARK(BM_DictionaryCaseFolded);

void BM_UnorderedMapCaseFolded(benchmark::State& state) {
    std::unordered_map<std::string, double> map;
    std::vector<std::string> keys = mixedCaseKeys(), lookups;
    for (const std::string& key : keys) {
        lookups.push_back(flipped(key));
    }
    if (mapPass(map, keys, lookups) != kExpectedSum) {
        std::fprintf(stderr, "unordered_map lost keys\n");
        std::abort();
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(mapPass(map, keys, lookups));
    }
    state.SetItemsProcessed(state.iterations() * kKeys * 2);
}
BENCHMARK(BM_UnorderedMapCaseFolded);

// Shared by both native tick functions and never reset, so a check has to compare the counts
// before and after an advance.
int64_t gTicks = 0;

// The tick needs nothing of its caller but the call: a lean native.
void countTick(const swf::ASValue&, const swf::NativeArguments&, swf::ASValue&) {
    ++gTicks;
}

// The same tick as a native given the call record and an environment.
void countTickWithRecord(swf::FunctionCall&) {
    ++gTicks;
}

// Builds the timers around one shared function object supplied by make, which is a plain function
// pointer, so the lambdas passed in cannot capture anything.
void runtimeTimersTick(benchmark::State& state, swf::ASObject* (*make)(swf::PlayerContext*)) {
    Movie movie;
    swf::RefPtr<swf::ASObject> function(make(movie.context));
    std::vector<swf::RefPtr<swf::ASObject>> timers;
    for (int i = 0; i < kTimers; ++i) {
        swf::RefPtr<swf::ASObject> made(swf::timerInstanceMaker(movie.context));
        swf::ASTimer* timer = static_cast<swf::ASTimer*>(made.get());
        timer->function = swf::ASValue::object(function.get());
        // With no delay, every timer is due at each advance; the check below insists on exactly
        // one tick per timer before timing starts.
        timer->delay = 0;
        timer->running = 1;
        timers.push_back(made);
    }
    const int64_t before = gTicks;
    movie.root->advanceFrameListeners(1.0f / 30);
    if (gTicks - before != kTimers) {
        std::fprintf(stderr, "runtime timers ticked %lld times\n",
                     static_cast<long long>(gTicks - before));
        std::abort();
    }
    for (auto _ : state) {
        movie.root->advanceFrameListeners(1.0f / 30);
    }
    state.SetItemsProcessed(state.iterations() * kTimers);
}

void BM_RuntimeTimersTick(benchmark::State& state) {
    runtimeTimersTick(state, [](swf::PlayerContext* context) -> swf::ASObject* {
        return new swf::ASLeanFunction(context, countTick);
    });
}
BENCHMARK(BM_RuntimeTimersTick);

void BM_RuntimeTimersTickWithRecord(benchmark::State& state) {
    runtimeTimersTick(state, [](swf::PlayerContext* context) -> swf::ASObject* {
        return new swf::ASCppFunction(context, countTickWithRecord);
    });
}
BENCHMARK(BM_RuntimeTimersTickWithRecord);

struct PlainTimer {
    float delay = 0;
    float elapsed = 0;
    std::function<void()> function;
};

void BM_FunctionTimersTick(benchmark::State& state) {
    std::vector<PlainTimer> timers(kTimers);
    int64_t ticks = 0;
    for (PlainTimer& timer : timers) {
        // The counter is captured by reference, so these functions may be called only while ticks
        // is in scope.
        timer.function = [&ticks] { ++ticks; };
    }
    auto advance = [&timers](float seconds) {
        for (PlainTimer& timer : timers) {
            timer.elapsed += seconds;
            // A timer fires at most once per step, and time beyond the delay is discarded. With a
            // delay of 0.05, steps of 1/30 reach 0.033, then 0.067, which fires and restarts from
            // 0. Here the delay stays 0, so every step fires.
            if (timer.elapsed >= timer.delay) {
                timer.elapsed = 0;
                timer.function();
            }
        }
    };
    advance(1.0f / 30);
    if (ticks != kTimers) {
        std::abort();
    }
    for (auto _ : state) {
        advance(1.0f / 30);
        // Makes the count observable, so the compiler cannot drop the increments as unused work.
        benchmark::DoNotOptimize(ticks);
    }
    state.SetItemsProcessed(state.iterations() * kTimers);
}
BENCHMARK(BM_FunctionTimersTick);

}  // namespace

BENCHMARK_MAIN();
