// A read file over a block in memory: archive entries inflated into memory,
// decoded images, sources kept in caches. Clones share the block; a block the
// file owns is freed when the last file sharing it goes.
#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_array.hpp>

#include "vertix/io/read_file.h"

namespace vertix::io {

class CMemoryReadFile : public IReadFile {
public:
    // With `ownsMemory` the block must come from `new uint8_t[]` (or `new
    // char[]`); the file frees it. A negative length counts as 0.
    CMemoryReadFile(const void* memory, int64_t length, const char* name, bool ownsMemory);
    // Over a block whose owner (and its deleter) the file and its clones
    // share; the block is freed with the last of them.
    CMemoryReadFile(boost::shared_array<const uint8_t> owner, int64_t length, const char* name);

    int32_t read(void* buffer, uint32_t size) override;
    bool readAsync(void* buffer, uint32_t size, ReadCompletion completion, void* user) override;
    bool readAsyncAt(void* buffer, uint32_t size, int64_t position, ReadCompletion completion,
                     void* user) override;
    bool seek(int64_t position, bool relative = false) override;
    Ref<IReadFile> clone(bool keepPosition) override;
    int64_t getSize() const override { return length_; }
    int64_t getPos() const override { return position_; }
    const char* getFileName() const override { return name_.c_str(); }
    void setFileName(const char* name) override { name_ = name ? name : ""; }
    const char* getFullPath() const override { return name_.c_str(); }
    const void* getMemory(int64_t* position = nullptr) override;
    bool isMemoryFile() const override { return true; }

private:
    CMemoryReadFile(const uint8_t* data, boost::shared_array<const uint8_t> owner, int64_t length,
                    const std::string& name);

    const uint8_t* data_;
    boost::shared_array<const uint8_t> owner_;
    int64_t length_;
    int64_t position_ = 0;
    std::string name_;
};

}  // namespace vertix::io
