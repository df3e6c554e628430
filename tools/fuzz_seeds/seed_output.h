// What the seed files of the libraries write through: each library's
// fuzz/seeds.cpp lists its targets in a table of Target rows, and the driver
// (fuzz_seeds.cpp) points the output at one target's folder before it calls
// that target's writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz_seeds {

using Bytes = std::vector<uint8_t>;

// The folder of the target being written, and false once a seed of it could
// not be written (the run then fails).
extern std::string gOut;
extern bool gOk;

// Writes the seed NAME into the target's folder.
void seed(const std::string& name, const void* data, size_t size);
void seed(const std::string& name, const Bytes& bytes);
void seed(const std::string& name, const std::string& text);

Bytes bytesOf(const std::string& text);

// The files of `folder` whose names end in `extension` (the hostile inputs a
// reader's replay test runs), each as the seed "reproducer-NAME".
void reproducerSeeds(const std::string& folder, const std::string& extension);

// A deterministic byte pattern, so that the corpus is the same on every build.
Bytes pattern(size_t size, uint32_t state);

// Stores the low `bytes` bytes of `value` at `at`, least significant first.
void putLittle(Bytes& out, size_t at, uint64_t value, int bytes);

// A source file of the demo's content, whole; false (the run fails) when it
// cannot be read.
bool readSeedSource(const char* path, std::string& text);

// A file whole, or an empty text when it cannot be read.
std::string readSourceText(const std::string& path);

// One fuzz target and the writer of its seeds.
struct Target {
    const char* name;
    void (*write)();
};

}  // namespace fuzz_seeds
