#include "seed_output.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kqtools/archive_writer.h"

namespace fuzz_seeds {

std::string gOut;
bool gOk = true;

void seed(const std::string& name, const void* data, size_t size) {
    if (!kqtools::writeBytes(gOut + "/" + name, data, size)) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", gOut.c_str(), name.c_str());
        gOk = false;
    }
}

void seed(const std::string& name, const Bytes& bytes) {
    seed(name, bytes.data(), bytes.size());
}

void seed(const std::string& name, const std::string& text) {
    seed(name, text.data(), text.size());
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The files of `folder` whose names end in `extension` (the hostile inputs a
// reader's replay test runs), each as the seed "reproducer-NAME".
void reproducerSeeds(const std::string& folder, const std::string& extension) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != extension) {
            continue;
        }
        std::FILE* in = std::fopen(entry.path().c_str(), "rb");
        if (!in) {
            gOk = false;
            continue;
        }
        Bytes bytes;
        uint8_t buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        std::fclose(in);
        seed("reproducer-" + entry.path().filename().string(), bytes);
    }
    if (error) {
        std::fprintf(stderr, "fuzz_seeds: cannot list %s\n", folder.c_str());
        gOk = false;
    }
}

// A deterministic byte pattern, so that the corpus is the same on every build.
Bytes pattern(size_t size, uint32_t state) {
    Bytes out(size);
    for (uint8_t& b : out) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return out;
}

void putLittle(Bytes& out, size_t at, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A source file of the demo's content, whole; false (the run fails) when it
// cannot be read.
bool readSeedSource(const char* path, std::string& text) {
    std::FILE* in = std::fopen(path, "rb");
    if (!in) {
        std::fprintf(stderr, "fuzz_seeds: cannot read %s\n", path);
        gOk = false;
        return false;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        text.append(buffer, got);
    }
    std::fclose(in);
    return true;
}

// A file whole, or an empty text when it cannot be read.
std::string readSourceText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace fuzz_seeds
