// The runtime's hash table and inflating stream beside what a user would
// pick instead: std::unordered_map with a case-folding hash, and zlib's
// uncompress of the whole body at once.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <zlib.h>

#include "ui/script/containers.h"
#include "ui/script/swf_file.h"
#include "ui/script/swf_string.h"

namespace {

// Both map benchmarks use this count, so a pass of either one does 10000 inserts and then 10000
// lookups.
constexpr int kNames = 10000;

std::vector<std::string> names() {
    std::vector<std::string> out;
    out.reserve(kNames);
    for (int i = 0; i < kNames; ++i) {
        // Multiples of 3 take the longer prefix: 0 gives "OnEnterFrame_0", 1 gives "member_7919",
        // 3 gives "OnEnterFrame_23757". The numbers must stay distinct, because a repeated name
        // would overwrite the earlier index and fail the check in both passes. The largest, 9999 *
        // 7919 = 79182081, fits an int.
        out.push_back((i % 3 ? "member_" : "OnEnterFrame_") + std::to_string(i * 7919));
    }
    return out;
}

// The case-folded hash and equality a user would write for the map.
struct FoldHash {
    size_t operator()(const std::string& s) const {
        uint32_t h = 5381;
        // Walks from the last character to the first. Testing before the decrement ends the loop
        // at 0 without wrapping the unsigned index, and an empty string hashes to 5381.
        for (size_t i = s.size(); i-- > 0;) {
            // Folding here must agree with FoldEqual: names equal but for case need equal hashes,
            // or find would miss them. The cast to unsigned char matters because tolower is
            // undefined for negative values other than EOF.
            h = (h * 33u) ^ static_cast<uint32_t>(std::tolower(static_cast<unsigned char>(s[i])));
        }
        return h;
    }
};
struct FoldEqual {
    bool operator()(const std::string& a, const std::string& b) const {
        return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
    }
};

void BM_SwfHashInsertFind10k(benchmark::State& state) {
    const std::vector<std::string> source = names();
    // Keys and lookups are converted before the timed loop, so building the strings is not
    // measured.
    std::vector<swf::SwfString> keys;
    for (const std::string& n : source) {
        keys.emplace_back(n.c_str());
    }
    std::vector<swf::SwfString> lookups;
    for (const std::string& n : source) {
        std::string upper = n;
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        lookups.emplace_back(upper.c_str());
    }
    // Every upper-cased name must find its own index, as in the map below.
    const auto pass = [&] {
        // A new table for each pass, so its growth from empty and its destruction are part of the
        // measured time.
        swf::SwfHash<swf::SwfString, int32_t, swf::SwfStringKeyCaseless> table;
        for (int i = 0; i < kNames; ++i) {
            table.set(keys[i], i);
        }
        int32_t found = 0;
        for (int i = 0; i < kNames; ++i) {
            const int32_t* value = table.find(lookups[i]);
            // A missing name gives null, and a wrong match gives another index; neither is
            // counted.
            found += value != nullptr && *value == i ? 1 : 0;
        }
        return found;
    };
    // One untimed pass proves the lookups work before anything is measured.
    if (pass() != kNames) {
        state.SkipWithError("the table does not find every name case-folded");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(pass());
    }
}
BENCHMARK(BM_SwfHashInsertFind10k);

void BM_UnorderedMapInsertFind10k(benchmark::State& state) {
    const std::vector<std::string> keys = names();
    std::vector<std::string> lookups;
    for (const std::string& n : keys) {
        std::string upper = n;
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        lookups.push_back(upper);
    }
    const auto pass = [&] {
        std::unordered_map<std::string, int32_t, FoldHash, FoldEqual> table;
        for (int i = 0; i < kNames; ++i) {
            table[keys[i]] = i;
        }
        int32_t found = 0;
        for (int i = 0; i < kNames; ++i) {
            const auto it = table.find(lookups[i]);
            found += it != table.end() && it->second == i ? 1 : 0;
        }
        return found;
    };
    if (pass() != kNames) {
        state.SkipWithError("the map does not find every name case-folded");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(pass());
    }
}
BENCHMARK(BM_UnorderedMapInsertFind10k);

// A 20 MB movie body of tag-like records, deflated as a "CWS" body is.
struct Body {
    Body() {
        // 20 << 20 is 20971520 bytes, which still fits the int32_t lengths used by the stream
        // benchmark.
        plain.resize(20u << 20);
        uint32_t s = 1;
        for (size_t i = 0; i < plain.size(); ++i) {
            // The fixed seed and wrapping 32-bit arithmetic give the same body on every run.
            s = s * 1664525u + 1013904223u;
            // Each 64-byte record starts with the bytes 0 to 39, which repeat and compress well,
            // followed by 24 pseudo-random bytes that hardly compress.
            plain[i] = (i % 64 < 40) ? static_cast<uint8_t>(i % 64) : static_cast<uint8_t>(s >> 24);
        }
        uLongf size = compressBound(plain.size());
        packed.resize(size);
        // On entry size is the room available, on return the length written, hence the second
        // resize.
        compress2(packed.data(), &size, plain.data(), plain.size(), 6);
        packed.resize(size);
    }
    std::vector<uint8_t> plain;
    std::vector<uint8_t> packed;
};
const Body& body() {
    // Built on the first call and then shared, so deflating happens once and outside the timed
    // loops.
    static const Body b;
    return b;
}

void BM_SwfInflaterReads20MB(benchmark::State& state) {
    const Body& b = body();
    std::vector<uint8_t> out(b.plain.size());
    const auto pass = [&] {
        swf::SwfFile* source =
            swf::makeMemoryFile(b.packed.data(), static_cast<int32_t>(b.packed.size()));
        swf::SwfFile* buffered = swf::makeBufferedFile(source);
        swf::SwfFile* inflater = swf::makeInflater(buffered);
        const int32_t got = inflater->readFully(out.data(), static_cast<int32_t>(out.size()));
        // The streams are deleted in reverse order of creation, each before the one it was made
        // over.
        delete inflater;
        delete buffered;
        delete source;
        return got;
    };
    // The bytes are compared only here; timed passes just return the count.
    if (pass() != static_cast<int32_t>(out.size()) || out != b.plain) {
        state.SkipWithError("the inflating stream does not give the body back");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(pass());
    }
    // Throughput counts inflated bytes, not packed ones, in both benchmarks.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.plain.size()));
}
BENCHMARK(BM_SwfInflaterReads20MB)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress20MB(benchmark::State& state) {
    const Body& b = body();
    std::vector<uint8_t> out(b.plain.size());
    const auto pass = [&] {
        // Set again in each pass, since uncompress overwrites it with the length produced.
        uLongf size = out.size();
        return uncompress(out.data(), &size, b.packed.data(), b.packed.size()) == Z_OK &&
               size == out.size();
    };
    if (!pass() || out != b.plain) {
        state.SkipWithError("uncompress does not give the body back");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(pass());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(b.plain.size()));
}
BENCHMARK(BM_ZlibUncompress20MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
