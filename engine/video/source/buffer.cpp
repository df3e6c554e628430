#include "vertix/video/buffer.h"

#include "vertix/logger.h"

namespace vertix::video {

IBuffer::IBuffer(IVideoDriver* driver, const SDescription& description)
    : driver_(driver),
      clientData_(description.clientData),
      size_(description.size),
      usage_(static_cast<uint8_t>(description.usage)) {
    uint32_t count = description.hostBufferCount;
    if (count < 1 || count > VERTIX_MAX_HOST_BUFFER_COUNT) {
        count = count < 1 ? 1 : VERTIX_MAX_HOST_BUFFER_COUNT;
        logf(ELL_WARNING,
             "buffer count %d clamped between 1 and VERTIX_MAX_HOST_BUFFER_COUNT (= %d)",
             static_cast<int>(description.hostBufferCount),
             static_cast<int>(VERTIX_MAX_HOST_BUFFER_COUNT));
    }
    flags_ = static_cast<uint16_t>((description.type & 0x800Fu) | ((count - 1) << 4) |
                                   (description.ownsData ? kOwnsData : 0));
    setDirty(0);
}

IBuffer::~IBuffer() {
    if ((flags_ & kOwnsData) != 0) {
        delete[] static_cast<uint8_t*>(clientData_);
    }
}

void IBuffer::setDirty(uint16_t extra) {
    if ((usage_ & 0x8Fu) == EBU_NONE) {
        return;
    }
    flags_ |= extra;
    if (!isBound() || clientData_ != nullptr) {
        flags_ |= kDirty;
    }
}

void* IBuffer::map(E_BUFFER_MAP_ACCESS access, uint32_t offset, uint32_t size, uint32_t flags) {
    // A range past the end would hand out memory the buffer does not own.
    if (offset > size_ || size > size_ - offset) {
        return nullptr;
    }
    const uint32_t nesting = getMapNesting();
    if (nesting != 0) {
        if (nesting >= kMaxMapNesting || offset < mappedOffset_ ||
            offset + size > mappedOffset_ + mappedSize_) {
            return nullptr;
        }
        mapState_ = static_cast<uint8_t>((mapState_ & 0xE0u) | (nesting + 1));
        return static_cast<uint8_t*>(mappedPointer_) + (offset - mappedOffset_);
    }
    void* pointer = nullptr;
    if (clientData_ != nullptr) {
        pointer = static_cast<uint8_t*>(clientData_) + offset;
        if ((flags & EBMF_UPLOAD_NOW) != 0) {
            flags_ |= kMapUploadNow;
        } else if ((flags & EBMF_UPLOAD_DEFERRED) != 0) {
            flags_ |= kMapUploadDeferred;
        }
        if ((flags & EBMF_FLUSH_EXPLICIT) != 0 && isBound()) {
            flags_ |= kFlushExplicit;
        }
    } else {
        if (!isBound()) {
            return nullptr;
        }
        pointer = mapImpl(access, offset, size, flags);
        if (pointer == nullptr) {
            return nullptr;
        }
        flags_ |= kMappedThroughApi;
        if ((flags & EBMF_FLUSH_EXPLICIT) != 0) {
            flags_ |= kFlushExplicit;
        }
    }
    mapState_ = static_cast<uint8_t>((static_cast<uint32_t>(access) << 5) | 1u);
    mappedOffset_ = offset;
    mappedSize_ = size;
    mappedPointer_ = pointer;
    return pointer;
}

void IBuffer::unmap() {
    const uint32_t nesting = getMapNesting();
    if (nesting == 0) {
        return;
    }
    if (nesting >= 2) {
        mapState_ = static_cast<uint8_t>((mapState_ & 0xE0u) | (nesting - 1));
        return;
    }
    if ((flags_ & kMappedThroughApi) != 0) {
        unmapImpl();
        flags_ &= static_cast<uint16_t>(~(kMappedThroughApi | kFlushExplicit));
    } else if (isBound() && getMapAccess() != EBMA_READ) {
        const uint32_t uploadFlags = (flags_ & kMapUploadNow)        ? EBMF_UPLOAD_NOW
                                     : (flags_ & kMapUploadDeferred) ? EBMF_UPLOAD_DEFERRED
                                                                     : 0u;
        setSubDataImpl(mappedOffset_, mappedSize_, mappedPointer_, uploadFlags, 0);
    }
    flags_ &= static_cast<uint16_t>(~(kFlushExplicit | kMapUploadNow | kMapUploadDeferred));
    mapState_ = 0;
    mappedOffset_ = 0;
    mappedSize_ = 0;
    mappedPointer_ = nullptr;
}

}  // namespace vertix::video
