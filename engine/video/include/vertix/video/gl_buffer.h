// The GL side of hardware buffers: one to three GL buffer objects per engine
// buffer used in rotation (so the CPU never writes a GL buffer a submitted
// draw may still read), the byte ranges written since each was last current,
// and the uploads. GL work arriving on a thread without a context is posted
// to one that has a context.
#pragma once

#include <cstdint>

#include "vertix/video/buffer.h"

namespace vertix::video {

class CCommonGLDriverBase;

// Written byte ranges of one host buffer: a singly linked list of pooled
// 16-byte nodes, newest first, with the running total of added bytes.
struct SDirtyRanges {
    struct SNode {
        SNode* next;
        uint32_t offset;
        uint32_t size;
    };
    // (offset, size) pairs as take and mergeAll hand them out.
    struct SRange {
        uint32_t offset;
        uint32_t size;
    };

    SNode* head = nullptr;
    uint32_t total = 0;

    SDirtyRanges() = default;
    SDirtyRanges(const SDirtyRanges&) = delete;
    SDirtyRanges& operator=(const SDirtyRanges&) = delete;
    ~SDirtyRanges() { clear(); }

    // Widens the head range when the new one lies within `distance` of it,
    // else puts a new range in front.
    void add(uint32_t offset, uint32_t size, uint32_t distance);
    // Moves the ranges, in list order, into `array` (freed first, replaced by
    // a new block; null for none) and empties the list. The count.
    uint32_t take(SRange*& array);
    // Sorts the ranges and joins those within `distance` of each other.
    void normalize(uint32_t distance);
    // This list merged with another sorted list; the other is unchanged.
    void mergeWith(const SDirtyRanges& other, uint32_t distance);
    // The merged ranges of `count` lists into `array`; the lists are
    // unchanged. The count.
    static uint32_t mergeAll(const SDirtyRanges* lists, uint32_t count, uint32_t distance,
                             SRange*& array);
    void clear();
    uint32_t count() const;

    static void freeArray(SRange*& array);
};

class CBuffer : public IBuffer {
public:
    // GL state bits.
    static constexpr uint16_t kCacheStale = 0x1;
    static constexpr uint16_t kHostShadow = 0x2;
    static constexpr uint16_t kShadowFromProcessHeap = 0x4;
    static constexpr uint16_t kInUse = 0x8;

    CBuffer(CCommonGLDriverBase* driver, const SDescription& description);

    // Uploads the dirty contents: flag 0x1 invalidates the written ranges
    // when uploading by mapping; 0x4 uploads by mapping.
    void commit(uint32_t commitFlags);
    // Makes the next host buffer current; answers its GL name.
    uint32_t rotateHostBuffer();
    // Binds the current GL buffer for drawing, committing what changed.
    void bindForDrawing();
    // The upload a posted task runs.
    void uploadFromTask(uint32_t offset, uint32_t size, const void* data, uint32_t flags) {
        setSubDataImpl(offset, size, data, flags, 0);
    }

    uint32_t getGLName(uint32_t index = 0xFF) const {
        return names_[index == 0xFF ? current_ : (index < 3 ? index : 0)];
    }
    uint32_t getCurrentHostBuffer() const { return current_; }
    uint16_t getGLState() const { return glState_; }
    const SDirtyRanges& getDirtyRanges(uint32_t hostBuffer) const { return ranges_[hostBuffer]; }
    // Merges `list` into the next host buffer's ranges and commits.
    void commitRangesImpl(const SDirtyRanges& list, uint32_t distance, uint32_t commitFlags);

protected:
    ~CBuffer() override;

    void bindImpl(uint32_t bindFlags, uint32_t timeout) override;
    void unbindImpl(uint32_t reason, uint32_t extra) override;
    void* mapImpl(E_BUFFER_MAP_ACCESS access, uint32_t offset, uint32_t size,
                  uint32_t flags) override;
    void unmapImpl() override;
    void flushMappedRangeImpl(uint32_t offset, uint32_t size) override;
    Ref<IBuffer> cloneImpl(const SDescription& description) override;
    void setSubDataImpl(uint32_t offset, uint32_t size, const void* data, uint32_t flags,
                        uint32_t timeout) override;

private:
    CCommonGLDriverBase* glDriver() const;
    uint32_t target() const;
    bool es3() const;
    // Binds `name` through the main thread's cache, plainly elsewhere.
    void bindName(uint32_t name);
    // After work off the main thread: unbind, mark the cache stale, flush.
    void finishOffMainThread();
    // The name writes go to: rotates first when the current one is in use.
    uint32_t chooseWriteName(bool& rotated);
    void uploadRanges(bool rotated, bool mapMode, bool invalidate);
    void* mapRange(uint32_t offset, uint32_t size, uint32_t access);
    void unmapRange();
    void deleteObjects();

    SDirtyRanges ranges_[VERTIX_MAX_HOST_BUFFER_COUNT];
    uint32_t names_[VERTIX_MAX_HOST_BUFFER_COUNT] = {};
    uint8_t current_ = 0;
    uint8_t next_ = 0;
    uint16_t glState_ = 0;
};

}  // namespace vertix::video
