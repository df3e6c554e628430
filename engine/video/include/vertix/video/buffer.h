// The engine-wide GPU buffer: vertex, index or pixel data with an optional
// host copy (the client data), nested mappings and the dirty state that tells
// the driver what to upload. Drivers derive their buffer class from it and
// supply the graphics-API side (the *Impl operations). Counted; the creator
// gets one reference.
#pragma once

#include <cstdint>
#include <string>

#include "vertix/ref_counted.h"
#include "vertix/video/change_stamp.h"

namespace vertix::video {

class IVideoDriver;

enum E_BUFFER_TYPE : uint32_t {
    EBT_VERTEX = 0,
    EBT_INDEX = 1,
    EBT_PIXEL_PACK = 2,
    EBT_PIXEL_UNPACK = 3,
};

// Bits 0-3 and 7 are the usage proper, bits 4-6 access flags.
enum E_BUFFER_USAGE : uint32_t {
    EBU_STATIC_DRAW = 0,
    EBU_STATIC_READ = 1,
    EBU_STATIC_COPY = 2,
    EBU_DYNAMIC_DRAW = 3,
    EBU_DYNAMIC_READ = 4,
    EBU_DYNAMIC_COPY = 5,
    EBU_STREAM_DRAW = 6,
    EBU_STREAM_READ = 7,
    EBU_STREAM_COPY = 8,
    EBU_NONE = 9,
    EBU_ACCESS_READ = 0x10,
    EBU_ACCESS_WRITE = 0x20,
    EBU_ACCESS_WRITE_SYNCED = 0x40,
};

enum E_BUFFER_MAP_ACCESS : uint32_t {
    EBMA_READ = 0,
    EBMA_WRITE = 1,
    EBMA_READ_WRITE = 2,
};

enum E_BUFFER_MAP_FLAG : uint32_t {
    EBMF_INVALIDATE_RANGE = 0x1,
    EBMF_GENERAL_HEAP = 0x2,
    EBMF_UNSYNCHRONIZED = 0x4,
    EBMF_FLUSH_EXPLICIT = 0x8,
    EBMF_UPLOAD_NOW = 0x10,
    EBMF_NO_WAIT = 0x20,
    EBMF_TASK_FREES_DATA = 0x40,
    EBMF_COPY_DATA = 0x80,
    EBMF_UPLOAD_DEFERRED = 0x100,
};

inline constexpr uint32_t VERTIX_MAX_HOST_BUFFER_COUNT = 3;

// The display name of a usage byte: "static_draw", "dynamic_draw (W)",
// "stream_copy (R,W,W+)"; 255 is "unknown".
std::string getBufferUsageName(uint32_t usage);

class IBuffer : public IRefCounted {
public:
    struct SDescription {
        // E_BUFFER_TYPE in bits 0-3; bit 15 is the memory-category flag.
        uint32_t type = EBT_VERTEX;
        uint32_t usage = EBU_STATIC_DRAW;
        uint32_t size = 0;
        void* clientData = nullptr;
        // The buffer frees the client data (array delete of bytes).
        bool ownsData = false;
        uint8_t hostBufferCount = 1;
    };

    // Flag-word bits.
    static constexpr uint16_t kOwnsData = 0x40;
    static constexpr uint16_t kDirty = 0x80;
    static constexpr uint16_t kBound = 0x100;
    static constexpr uint16_t kFailed = 0x200;
    static constexpr uint16_t kMappedThroughApi = 0x400;
    static constexpr uint16_t kFlushExplicit = 0x800;
    static constexpr uint16_t kMapUploadNow = 0x1000;
    static constexpr uint16_t kPending = 0x2000;
    static constexpr uint16_t kMapUploadDeferred = 0x4000;

    static constexpr uint32_t kMaxMapNesting = 31;

    IBuffer(IVideoDriver* driver, const SDescription& description);
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Changes the usage: a new usage proper releases the GL objects; new
    // access flags may force a host copy (with a warning).
    void setUsage(uint32_t usage);
    // New size and client data; true when the size changed (the GL objects
    // are then released and made again at the next bind).
    bool reset(uint32_t size, void* data, bool takeOwnership);
    // Replaces the client data. Null is refused (a copy or a new block is
    // kept instead, with an error) when the usage needs a host copy.
    virtual void setData(void* data, bool takeOwnership);
    // Makes a private copy of client data the buffer does not own.
    bool ownClientData();
    Ref<IBuffer> clone();
    // Creates or updates the GL objects. Bind flag 0x1 drops the host copy
    // once uploaded; 0x2 waits for work posted to another thread.
    void bind(uint32_t bindFlags, uint32_t timeout);
    // Writes `size` bytes at `offset` into the client data and, for a bound
    // buffer, towards GL as the update flags say.
    void setSubData(uint32_t offset, uint32_t size, const void* data, uint32_t flags,
                    uint32_t timeout);

    // Why the usage needs a host copy on this driver, or null.
    const char* getClientDataRequirement(uint32_t usage) const;

    // Maps [offset, offset + size). A nested map answers the outer mapping
    // shifted to the new offset. Null when the buffer has nothing to map, the
    // range lies outside the buffer or the nesting limit is reached.
    void* map(E_BUFFER_MAP_ACCESS access, uint32_t offset, uint32_t size, uint32_t flags);
    // Ends one map; the last unmap of a writing client-data mapping of a
    // bound buffer hands the range to the driver.
    void unmap();

    virtual bool isBound() const { return (flags_ & kBound) != 0; }
    // Ors `extra` into the flag word, plus the dirty bit unless the buffer is
    // bound and has no client data; nothing for EBU_NONE.
    virtual void setDirty(uint16_t extra);

    IVideoDriver* getDriver() const { return driver_; }
    E_BUFFER_TYPE getType() const { return static_cast<E_BUFFER_TYPE>(flags_ & 0xF); }
    uint32_t getSize() const { return size_; }
    uint8_t getUsage() const { return usage_; }
    void* getClientData() const { return clientData_; }
    uint16_t getFlags() const { return flags_; }
    uint32_t getHostBufferCount() const { return ((flags_ >> 4) & 3u) + 1; }
    uint32_t getMapNesting() const { return mapState_ & 0x1Fu; }
    E_BUFFER_MAP_ACCESS getMapAccess() const {
        return static_cast<E_BUFFER_MAP_ACCESS>(mapState_ >> 5);
    }
    bool isMapped() const { return getMapNesting() != 0; }

    // A new stamp at every write, upload, map, new GL name or change of the
    // client data or usage: while it stays the same, what a draw found
    // bound and committed of this buffer still holds.
    uint64_t getChangeStamp() const { return changeStamp_; }

    // Transform-feedback capture marks. Changed: the buffer's contents or GL
    // storage may differ from what a transform-feedback object last bound
    // (set by every write and every new GL name). Captured: the buffer is
    // an output of the capture in progress.
    static constexpr uint8_t kChangedSinceCapture = 0x1;
    static constexpr uint8_t kCaptured = 0x2;
    uint8_t getCaptureMarks() const { return captureMarks_; }
    void setCaptureMark(uint8_t mark, bool on) {
        captureMarks_ = static_cast<uint8_t>(on ? captureMarks_ | mark : captureMarks_ & ~mark);
    }

protected:
    ~IBuffer() override;

    // The graphics-API side, supplied by the driver. Buffers of drivers
    // without GL objects keep the empty bodies.
    virtual void bindImpl(uint32_t, uint32_t) {}
    virtual void unbindImpl(uint32_t, uint32_t) {}
    virtual void* mapImpl(E_BUFFER_MAP_ACCESS access, uint32_t offset, uint32_t size,
                          uint32_t flags) = 0;
    virtual void unmapImpl() = 0;
    virtual void flushMappedRangeImpl(uint32_t, uint32_t) {}
    virtual Ref<IBuffer> cloneImpl(const SDescription&) { return nullptr; }
    virtual void setSubDataImpl(uint32_t offset, uint32_t size, const void* data, uint32_t flags,
                                uint32_t timeout) = 0;

    // A block of the buffer's size with undefined contents, owned.
    void allocateOwnedClientData();
    void touch() { changeStamp_ = takeChangeStamp(); }

    IVideoDriver* driver_;
    void* clientData_;
    void* mappedPointer_ = nullptr;
    uint32_t size_;
    uint32_t mappedOffset_ = 0;
    uint32_t mappedSize_ = 0;
    uint16_t flags_;
    uint8_t usage_;
    uint8_t mapState_ = 0;
    uint8_t captureMarks_ = kChangedSinceCapture;
    uint64_t changeStamp_ = takeChangeStamp();
};

}  // namespace vertix::video
