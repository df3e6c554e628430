// A read file over one open descriptor that many files share: each keeps its
// own position and reads with pread, so any number of them can read the same
// archive from any thread without reopening it or moving each other.
#pragma once

#include <cstdint>
#include <string>

#include "vertix/io/read_file.h"

namespace vertix::io {

// One read-only descriptor, closed when the last file using it goes.
class CSharedDescriptor : public IRefCounted {
public:
    // Opens `path` for reading; check isOpen() afterwards.
    explicit CSharedDescriptor(const char* path);
    ~CSharedDescriptor() override;

    bool isOpen() const { return fd_ >= 0; }
    int64_t size() const { return size_; }
    // Reads up to `size` bytes at `position`; answers the count read.
    int32_t readAt(void* buffer, uint32_t size, int64_t position) const;

private:
    int fd_ = -1;
    int64_t size_ = 0;
};

class CDescriptorReadFile : public IReadFile {
public:
    CDescriptorReadFile(CSharedDescriptor* descriptor, const char* name, const char* fullPath,
                        int64_t position);

    int32_t read(void* buffer, uint32_t size) override;
    // Reads at once and calls the completion before answering.
    bool readAsyncAt(void* buffer, uint32_t size, int64_t position, ReadCompletion completion,
                     void* user) override;
    bool seek(int64_t position, bool relative = false) override;
    Ref<IReadFile> clone(bool keepPosition) override;
    int64_t getSize() const override { return descriptor_->size(); }
    int64_t getPos() const override { return position_; }
    const char* getFileName() const override { return name_.c_str(); }
    void setFileName(const char* name) override { name_ = name ? name : ""; }
    const char* getFullPath() const override { return fullPath_.c_str(); }
    const void* getMemory(int64_t* = nullptr) override { return nullptr; }
    bool isMemoryFile() const override { return false; }

private:
    Ref<CSharedDescriptor> descriptor_;
    std::string name_;
    std::string fullPath_;
    int64_t position_ = 0;
};

}  // namespace vertix::io
