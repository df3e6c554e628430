// A window on another read file: the entries of PAK and stored zip archives
// are served this way, straight from the archive file. The window keeps its
// parent alive and moves the parent to its own position before each read, so
// several windows may share one parent handle (one thread at a time).
#pragma once

#include <cstdint>
#include <string>

#include "vertix/io/read_file.h"

namespace vertix::io {

class CSubRangeReadFile : public IReadFile {
public:
    // The range starts at the parent's current position and is `length` bytes
    // long (a negative length counts as 0). With `cloneParent` the file reads
    // through a copy of the parent's handle that keeps its position.
    CSubRangeReadFile(const char* name, IReadFile* parent, int64_t length,
                      const char* fullPath = nullptr, bool cloneParent = true);

    int32_t read(void* buffer, uint32_t size) override;
    bool readAsyncAt(void* buffer, uint32_t size, int64_t position, ReadCompletion completion,
                     void* user) override;
    bool seek(int64_t position, bool relative = false) override;
    Ref<IReadFile> clone(bool keepPosition) override;
    int64_t getSize() const override { return end_ - start_; }
    int64_t getPos() const override { return position_ - start_; }
    const char* getFileName() const override { return name_.c_str(); }
    void setFileName(const char* name) override { name_ = name ? name : ""; }
    const char* getFullPath() const override { return fullPath_.c_str(); }
    const void* getMemory(int64_t* = nullptr) override { return nullptr; }
    bool isMemoryFile() const override { return false; }

    // False when the parent was null or its handle could not be copied; such a
    // file reads nothing.
    bool hasParent() const { return parent_ != nullptr; }

private:
    CSubRangeReadFile() = default;

    std::string name_;
    std::string fullPath_;
    int64_t start_ = 0;
    int64_t end_ = 0;
    Ref<IReadFile> parent_;
    int64_t position_ = 0;
};

}  // namespace vertix::io
