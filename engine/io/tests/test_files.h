// Test doubles for the file interfaces: a write file that collects its bytes
// in memory, and a read file whose answers a test sets by hand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vertix/io/read_file.h"
#include "vertix/io/write_file.h"

namespace vertix::io::testing {

class MemoryWriteFile : public IWriteFile {
public:
    int32_t write(const void* data, uint32_t size) override {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        ++writeCalls;
        return static_cast<int32_t>(size);
    }
    bool seek(int64_t, bool) override { return false; }
    int64_t getPos() const override { return static_cast<int64_t>(bytes.size()); }
    const char* getFileName() const override { return "memory"; }
    const char* getFullPath() const override { return "memory"; }
    void close() override {}

    // The bytes as 32-bit characters (the writer's output format).
    std::wstring wide() const {
        std::wstring text(bytes.size() / 4, L'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * 4);
        return text;
    }

    std::vector<uint8_t> bytes;
    int writeCalls = 0;
};

// A read file that claims `claimedSize` bytes but delivers `data` (or fails
// every read with -1 when `failReads` is set).
class ScriptedReadFile : public IReadFile {
public:
    int32_t read(void* buffer, uint32_t size) override {
        if (failReads) {
            return -1;
        }
        const size_t n = std::min<size_t>(size, data.size() - std::min(data.size(), pos));
        std::memcpy(buffer, data.data() + pos, n);
        pos += n;
        return static_cast<int32_t>(n);
    }
    bool readAsyncAt(void*, uint32_t, int64_t, ReadCompletion, void*) override { return false; }
    bool seek(int64_t, bool) override { return false; }
    Ref<IReadFile> clone(bool) override { return {}; }
    int64_t getSize() const override { return claimedSize; }
    int64_t getPos() const override { return static_cast<int64_t>(pos); }
    const char* getFileName() const override { return "scripted"; }
    void setFileName(const char*) override {}
    const char* getFullPath() const override { return "scripted"; }
    const void* getMemory(int64_t*) override { return nullptr; }
    bool isMemoryFile() const override { return false; }

    std::string data;
    int64_t claimedSize = 0;
    bool failReads = false;
    size_t pos = 0;
};

}  // namespace vertix::io::testing
