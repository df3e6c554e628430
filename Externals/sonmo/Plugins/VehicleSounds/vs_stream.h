// A vehicle-sound package (".zwvs") as its voices read it: the file with its
// header area kept in memory, cursors over one segment's bytes (read from the
// file on demand, or held whole in a pooled buffer that cursors of one
// segment share), and the process-wide pool of those buffers. One package
// stream belongs to one instance and is destroyed by the decoding thread
// once no voice refers to it; its mutex serialises every file access.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "sonmo/stream.h"
#include "sonmo/thread.h"

namespace sonmo {
class FileInterface;
}

namespace vehicle_sounds {

// The header's numbers, shared with the writer in tools/sound_writer.
namespace zwvs {
constexpr char kMagic[] = "Zwvs";
constexpr int32_t kFixedHeaderBytes = 24;
constexpr int32_t kVersionCount = 5;
constexpr const char* kVersions[kVersionCount] = {"0.0.1", "0.0.2", "0.0.3", "0.0.4", "0.1.0"};
}  // namespace zwvs

class VSStreamCursor;

class VSStream {
public:
    // Kind 0 opens the package through the engine's file system and checks
    // its header; kind 2 opens it, read-only as well, without a header.
    VSStream(const char* path, int32_t kind);
    virtual ~VSStream();
    VSStream(const VSStream&) = delete;
    VSStream& operator=(const VSStream&) = delete;

    bool IsOpen() const { return opened_; }
    int32_t HeaderSize() const { return headerSize_; }
    // The index of the file's version in zwvs::kVersions, -1 before a check.
    int32_t VersionIndex() const { return versionIndex_; }
    int64_t FileSize() const { return fileSize_; }
    // The package's path, for the lines about its content.
    const char* Path() const { return path_.c_str(); }

    // A cursor over `size` bytes at `offset` after the header area; null
    // without a header. A buffered cursor reads its bytes at once.
    sonmo::StreamCursorInterface* CreateNewCursor(int32_t offset, int32_t size, bool buffered);
    virtual void ReleaseCursor(sonmo::StreamCursorInterface* cursor);

    // The header reader, over the copy (false or 0 without one).
    bool ReadBytes(void* out, int32_t count);
    bool ReadTagAndLength(int32_t* tag, int32_t* length);
    bool ReadInt32(int32_t* value);
    bool ReadFloat(float* value);
    // Whence 0 absolute, 1 relative, 2 from the end (H - 1 - offset). True
    // when the target lies outside the header area: the position is then H.
    bool SeekHeader(int32_t offset, int32_t whence);
    int32_t HeaderPosition() const { return headerPosition_; }

    // The file under the mutex, for the cursors.
    sonmo::Mutex& FileMutex() { return mutex_; }
    sonmo::FileInterface* File() { return file_; }

private:
    bool ParseHeader();

    std::string path_;
    sonmo::FileInterface* file_ = nullptr;
    bool opened_ = false;
    int32_t kind_ = 0;
    int32_t headerSize_ = 0;
    int32_t headerPosition_ = 0;
    uint8_t* header_ = nullptr;
    char version_[8] = {};
    int32_t reserved_ = 0;
    int32_t headerSizeAsRead_ = 0;
    int32_t versionIndex_ = -1;
    int64_t fileSize_ = 0;
    sonmo::Mutex mutex_;
};

// Reads the segment from the file at each call.
class VSStreamCursor : public sonmo::StreamCursorInterface {
public:
    VSStreamCursor(VSStream* stream, int32_t start, int32_t size);

    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override;
    int32_t Read(void* buffer, int32_t size) override;
    bool IsEndOfStream() override;
    int32_t GetSize() const override { return size_; }
    // The package's path and where the segment starts in it.
    const char* GetName() const override;
    // The other cursor's range, from its start.
    virtual void TakeRange(const VSStreamCursor& other);

    int32_t Start() const { return start_; }
    int32_t Position() const { return position_; }
    VSStream* Owner() const { return owner_; }

protected:
    // The new position for `offset` and `origin`, or -1 outside [0, size].
    int64_t Target(int32_t offset, int32_t origin) const;

    VSStream* owner_;
    int32_t position_ = 0;
    int32_t start_;
    int32_t size_;
    // Made when a line asks for it.
    mutable std::string name_;
};

// Holds the whole segment in a pool buffer, shared with the cursors it hands
// its range to.
class VSBufferedCursor : public VSStreamCursor {
public:
    VSBufferedCursor(VSStream* stream, int32_t start, int32_t size);
    ~VSBufferedCursor() override;

    void Init() override;
    void Close() override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override;
    int32_t Read(void* buffer, int32_t size) override;
    bool IsEndOfStream() override;
    void TakeRange(const VSStreamCursor& other) override;

    int32_t BufferId() const { return bufferId_; }
    const uint8_t* Data() const { return data_; }

private:
    int32_t bufferId_ = -1;
    uint8_t* data_ = nullptr;
};

// Reference-counted byte buffers by id. Process-wide; never destroyed.
class VSBufferPool {
public:
    static VSBufferPool* CreateInstance();
    static VSBufferPool* GetInstance();

    // A zeroed buffer with no reference yet; -1 when it cannot be allocated.
    int32_t CreateBuffer(int32_t bytes);
    // One more reference; the bytes, or null for an unknown id.
    uint8_t* AddReference(int32_t id);
    // One reference less; at none the bytes go.
    void ReleaseBuffer(int32_t id);
    int32_t ReferenceCount(int32_t id);
    int32_t BufferCount();

private:
    struct Entry {
        uint8_t* data = nullptr;
        int32_t references = 0;
    };
    std::map<int32_t, Entry> buffers_;
    int32_t nextId_ = 0;
    sonmo::Mutex mutex_;
};

}  // namespace vehicle_sounds
