// The engine's write files: one counted interface over disk files, with a
// variant that keeps the file's registered checksum current as it is written.
#pragma once

#include <cstdint>

#include "vertix/ref_counted.h"

namespace vertix::io {

// A counted sink of bytes. One file object is used by one thread at a time.
class IWriteFile : public IRefCounted {
public:
    // Answers the count written; 0 when the file is not open.
    virtual int32_t write(const void* data, uint32_t size) = 0;
    virtual IWriteFile* getSelf() { return this; }
    virtual bool seek(int64_t position, bool relative = false) = 0;
    virtual int64_t getPos() const = 0;
    virtual const char* getFileName() const = 0;
    virtual const char* getFullPath() const = 0;
    virtual void close() = 0;
};

// Opens a disk file for writing: appending, or else truncating and creating.
// With `checksummed` a file listed in the framework's checksum registry has its
// checksum restarted and extended by every write. Empty for an empty name or a
// file that can't be opened.
Ref<IWriteFile> createWriteFile(const char* name, bool append, bool checksummed);

}  // namespace vertix::io
