// Write files over the framework's file streams. `CChecksummedWriteFile`
// keeps the checksum registry's entry for its file current as it writes, so a
// file the game rewrites (a save, a cache) still passes verification later.
#pragma once

#include <cstdint>
#include <string>

#include "kqf/file_stream.h"
#include "vertix/io/write_file.h"

namespace vertix::io {

class CWriteFile : public IWriteFile {
public:
    // Opens `name` for writing: appending, or else truncating and creating.
    // An empty name opens nothing; a failure is logged ("Cannot open file %s",
    // error level) and leaves the file unopened.
    CWriteFile(const char* name, bool append);
    ~CWriteFile() override;

    bool isOpen() const { return opened_; }

    int32_t write(const void* data, uint32_t size) override;
    bool seek(int64_t position, bool relative = false) override;
    int64_t getPos() const override;
    const char* getFileName() const override { return name_.c_str(); }
    const char* getFullPath() const override { return stream_.GetPath().c_str(); }
    void close() override;

protected:
    std::string name_;
    kqf::FileStream stream_;
    bool opened_ = false;
};

class CChecksummedWriteFile : public CWriteFile {
public:
    // Without `append`, a registered name's checksum restarts at 0 and the
    // entry becomes dynamic.
    CChecksummedWriteFile(const char* name, bool append);

    // Extends the registered running CRC-32 with the bytes written.
    int32_t write(const void* data, uint32_t size) override;
};

}  // namespace vertix::io
