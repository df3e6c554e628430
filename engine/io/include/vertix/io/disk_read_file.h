// Read files over the framework's file streams: `CReadFile` for a file opened
// by name (verified against the checksum registry when it is listed there),
// and `CFolderReadFile` for a file of a folder archive, which reports the name
// it was asked for rather than its device path.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "vertix/io/read_file.h"

namespace kqf {
class FileStream;
class Stream;
}  // namespace kqf

namespace vertix::io {

class CReadFile : public IReadFile {
public:
    // Opens `name` for reading; an empty name opens nothing. A failure is
    // logged ("Cannot open file %s", error level) and leaves the file unopened.
    explicit CReadFile(const char* name);
    ~CReadFile() override;

    bool isOpen() const { return stream_ != nullptr; }

    int32_t read(void* buffer, uint32_t size) override;
    // Served by the framework's I/O thread; the completion runs there. The
    // caller keeps the file and the buffer alive until the completion has run.
    // A request reaching past the end reads what is there and reports an error.
    bool readAsyncAt(void* buffer, uint32_t size, int64_t position, ReadCompletion completion,
                     void* user) override;
    bool seek(int64_t position, bool relative = false) override;
    // A new file opened on the same name.
    Ref<IReadFile> clone(bool keepPosition) override;
    int64_t getSize() const override;
    int64_t getPos() const override;
    const char* getFileName() const override { return name_.c_str(); }
    void setFileName(const char* name) override { name_ = name ? name : ""; }
    const char* getFullPath() const override { return fullPath_.c_str(); }
    const void* getMemory(int64_t* = nullptr) override { return nullptr; }
    int32_t getReserved() const override { return reserved_; }
    bool isMemoryFile() const override { return false; }
    void close() override;

    // True while an asynchronous read of this file is under way.
    bool isBusy() const { return busy_.load(std::memory_order_acquire); }
    // Asynchronous reads of all disk files queued and not yet completed.
    static int32_t asyncReadsInFlight();

private:
    static void onStreamRead(int64_t result, kqf::Stream* stream, void* user);

    std::atomic<bool> busy_{false};
    uint8_t reserved_ = 0;
    std::unique_ptr<kqf::FileStream> stream_;
    std::string name_;
    std::string fullPath_;
};

class CFolderReadFile : public CReadFile {
public:
    // Opens `devicePath` and reports `requestedName` as its file name. Its
    // clone is a plain disk read file over the device path.
    CFolderReadFile(const char* devicePath, const char* requestedName);

    const char* getFileName() const override { return requestedName_.c_str(); }

private:
    std::string requestedName_;
};

}  // namespace vertix::io
