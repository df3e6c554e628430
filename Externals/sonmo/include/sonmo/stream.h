// Byte sources of the sound engine: a file, a block of memory or a segment of
// another stream. A stream hands out cursors, each with its own position, so
// that several decoders read one source at once. The engine owns streams;
// a cursor belongs to one decoder cursor and goes back through DestroyCursor
// before its stream is destroyed.
#pragma once

#include <cstdint>
#include <string>

namespace sonmo {

class DebugJsonWriter;
class FileInterface;
class StreamCursorInterface;

// Flag bits of DumpDebugInfo.
constexpr uint64_t kDumpStreamSize = uint64_t{1} << 39;
constexpr uint64_t kDumpStreamPosition = uint64_t{1} << 40;

class StreamInterface {
public:
    virtual ~StreamInterface() = default;
    virtual void Prepare() {}
    virtual void Release() {}
    virtual int32_t GetSize() const { return size_; }
    virtual StreamCursorInterface* CreateNewCursor() = 0;
    virtual void DestroyCursor(StreamCursorInterface* cursor);
    virtual int32_t GetStreamType() const { return -1; }

    void SetSize(int32_t size) { size_ = size; }

    // What the lines about these bytes call them: a file's path, or the name
    // their maker gave; else what kind of bytes they are.
    const char* GetName() const;
    bool HasName() const { return !name_.empty(); }
    void SetName(const char* name) { name_ = name != nullptr ? name : ""; }

protected:
    // -2 until measured.
    int32_t size_ = -2;
    std::string name_;
};

class StreamCursorInterface {
public:
    explicit StreamCursorInterface(StreamInterface* stream) : stream_(stream) {}
    virtual ~StreamCursorInterface() = default;
    StreamCursorInterface(const StreamCursorInterface&) = delete;
    StreamCursorInterface& operator=(const StreamCursorInterface&) = delete;

    virtual void Init() {}
    virtual void Close() {}
    // Origin 0 from the start, 1 from the current position, 2 back from the
    // end (size - offset); 0 or -1.
    virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
    virtual bool CanSeek() const { return true; }
    virtual int32_t Tell() = 0;
    virtual int32_t Read(void* buffer, int32_t size) = 0;
    // Points `*data` at the next bytes; by default reads into the buffer
    // `*data` designates.
    virtual int32_t ReadRef(const void** data, int32_t size);
    virtual bool IsEndOfStream() = 0;
    virtual bool HasDirectAccess() const { return false; }
    virtual int32_t GetSize() const { return stream_ != nullptr ? stream_->GetSize() : -1; }
    virtual int32_t DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags);

    StreamInterface* GetStream() const { return stream_; }
    // The stream's name for the log; a cursor over bytes of no engine
    // stream (a segment of a package) names them itself.
    virtual const char* GetName() const;

protected:
    StreamInterface* stream_;
};

// A file of the sound file system, by path (stream type 1).
class StreamCFile : public StreamInterface {
public:
    explicit StreamCFile(const char* path) : path_(path != nullptr ? path : "") { name_ = path_; }
    StreamCursorInterface* CreateNewCursor() override;
    int32_t GetStreamType() const override { return 1; }
    const std::string& GetPath() const { return path_; }

private:
    std::string path_;
};

class StreamCFileCursor : public StreamCursorInterface {
public:
    explicit StreamCFileCursor(StreamCFile* stream) : StreamCursorInterface(stream) {}
    ~StreamCFileCursor() override { Close(); }

    void Init() override;
    void Close() override;
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override;
    int32_t Read(void* buffer, int32_t size) override;
    bool IsEndOfStream() override;
    int32_t DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags) override;

    bool IsOpened() const { return opened_; }
    // Whether the last Seek was answered from the buffer (for tests).
    bool LastSeekBuffered() const { return lastSeekBuffered_; }

private:
    FileInterface* file_ = nullptr;
    int32_t position_ = -1;
    bool opened_ = false;
    uint8_t* buffer_ = nullptr;
    int32_t bufferCapacity_ = 0;
    int32_t bufferFill_ = 0;
    int32_t bufferReadPos_ = 0;
    int32_t bufferStart_ = 0;
    bool lastSeekBuffered_ = false;
};

struct MemoryBufferParams {
    const void* data = nullptr;
    int32_t size = 0;
    bool copy = false;
    bool takeOwnership = false;
};

// A block of memory (stream type 0), kept, copied or owned as the params say.
class StreamMemoryBuffer : public StreamInterface {
public:
    explicit StreamMemoryBuffer(const MemoryBufferParams* params);
    ~StreamMemoryBuffer() override;
    StreamCursorInterface* CreateNewCursor() override;
    int32_t GetStreamType() const override { return 0; }
    const uint8_t* GetData() const { return data_; }
    bool OwnsData() const { return ownsData_; }

private:
    const uint8_t* data_ = nullptr;
    bool ownsData_ = false;
};

class StreamMemoryBufferCursor : public StreamCursorInterface {
public:
    explicit StreamMemoryBufferCursor(StreamMemoryBuffer* stream)
        : StreamCursorInterface(stream), memory_(stream) {}
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override { return position_; }
    int32_t Read(void* buffer, int32_t size) override;
    int32_t ReadRef(const void** data, int32_t size) override;
    bool IsEndOfStream() override { return position_ == memory_->GetSize(); }
    bool HasDirectAccess() const override { return true; }
    int32_t DumpDebugInfo(DebugJsonWriter* writer, uint64_t flags) override;

private:
    StreamMemoryBuffer* memory_;
    int32_t position_ = 0;
};

struct NativeSegmentParams {
    // Over the containing stream; not owned.
    StreamCursorInterface* cursor = nullptr;
    int32_t offset = 0;
    int32_t size = 0;
};

// A byte range of another stream's cursor. Every read seeks the containing
// cursor, so several segment cursors may share it (one at a time).
class StreamNativeSegment : public StreamInterface {
public:
    explicit StreamNativeSegment(const NativeSegmentParams& params) : params_(params) {
        size_ = params.size;
    }
    StreamCursorInterface* CreateNewCursor() override;
    const NativeSegmentParams& GetParams() const { return params_; }

private:
    NativeSegmentParams params_;
};

class StreamNativeSegmentCursor : public StreamCursorInterface {
public:
    explicit StreamNativeSegmentCursor(StreamNativeSegment* stream)
        : StreamCursorInterface(stream), segment_(stream->GetParams()) {}
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override { return segment_.cursor != nullptr ? position_ : -1; }
    int32_t Read(void* buffer, int32_t size) override;
    bool IsEndOfStream() override;

private:
    NativeSegmentParams segment_;
    int32_t position_ = 0;
};

// The engine's stream factories: type 0 a memory buffer (MemoryBufferParams),
// type 1 a file (its path).
StreamInterface* StreamCFileFactory(const void* path);
StreamInterface* StreamMemoryBufferFactory(const void* params);

using StreamFactory = StreamInterface* (*)(const void* parameter);
constexpr int32_t kMaxStreamFactories = 31;
// Appends a factory to the engine's table; its type id, or -1 when full.
int32_t RegisterStreamFactory(StreamFactory factory);
// The stream of the factory at `type` (the table starts with types 0 and 1);
// null for an unknown type or when the factory fails.
StreamInterface* CreateStream(int32_t type, const void* parameter);
// Destroys a stream of CreateStream or a factory.
void DestroyStream(StreamInterface* stream);

}  // namespace sonmo
