// Compiler answers kept per test program, for the tests and fuzzers that
// compile the same readable sources again and again.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace uitest {

// A compiler's answer for one source: whether it compiled, its error and
// its bytes.
struct Compiled {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> bytes;
};

// The answer for `key` from `cache`, made by `compile(entry)` the first time
// it is asked for: many tests of a program load the same movie, and the
// answer depends on the source alone. A failed compile is handed to every
// test that asks for it again.
template <class Entry, class Compile>
const Entry& CompiledOnce(std::map<std::string, Entry>& cache, const std::string& key,
                          Compile&& compile) {
    auto found = cache.find(key);
    if (found == cache.end()) {
        Entry entry;
        compile(entry);
        found = cache.emplace(key, std::move(entry)).first;
    }
    return found->second;
}

}  // namespace uitest
