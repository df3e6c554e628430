// Helpers shared by the archive and manifest tests: archives built in memory
// by the project's writers, whole-file reads and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "kqf/thread.h"
#include "kqtools/archive_writer.h"
#include "temp_sandbox.h"
#include "vertix/io/read_file.h"

namespace vertix::io::testing {

inline std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// `size` bytes of a pattern that deflate can shrink but not to nothing.
inline std::vector<uint8_t> patternBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> data(size);
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = static_cast<uint8_t>((i % 7 == 0) ? (state >> 16) : ('a' + (i % 26)));
    }
    return data;
}

// A memory read file that owns a copy of `bytes`.
inline Ref<IReadFile> memoryFile(const std::vector<uint8_t>& bytes, const char* name) {
    uint8_t* block = new uint8_t[bytes.size() + 1];
    if (!bytes.empty()) {
        std::memcpy(block, bytes.data(), bytes.size());
    }
    return createMemoryReadFile(block, static_cast<int64_t>(bytes.size()), name, true);
}

// Every byte from the file's current position to its end.
inline std::vector<uint8_t> readAll(IReadFile* file) {
    std::vector<uint8_t> out;
    uint8_t chunk[4096];
    int32_t got = 0;
    while ((got = file->read(chunk, sizeof(chunk))) > 0) {
        out.insert(out.end(), chunk, chunk + got);
    }
    return out;
}

inline void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A scratch folder of its own for each test, removed afterwards. The first
// use of the thread manager on the test's thread makes it the main thread.
struct ScratchFolder : ::testing::Test {
    void SetUp() override {
        (void)kqf::Thread::IsMainThread();
        dir = platform::testing::MakeTempFolder("vertix_archive");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void put(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        ASSERT_TRUE(kqtools::writeBytes(path(name), bytes.data(), bytes.size()));
    }
    std::string dir;
};

}  // namespace vertix::io::testing
