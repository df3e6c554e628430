/*
 * Keeps a GPU buffer's optional copy in client memory and its storage on the driver's side in
 * step. New data, a new size or a new usage kind goes through setDirty, and bind later hands the
 * buffer to bindImpl; setSubData and unmap instead send ranges of a bound buffer straight to
 * setSubDataImpl. The flags word is shared by nearly all of this: it packs the type, the host
 * buffer count, the ownership of the client data and the bound, dirty and map marks. Maps may
 * nest, and the outermost unmap ends the mapping.
 */
#include "vertix/video/buffer.h"

#include <cstring>

#include "vertix/logger.h"
#include "vertix/video/video_driver.h"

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
    // The count is stored less one from bit 4 up, so 1 sets no bits and 3 becomes 2 << 4 = 0x20.
    // The clamp above has to come first: a count of 0 would wrap around here and spill over the
    // other flags.
    flags_ = static_cast<uint16_t>((description.type & 0x800Fu) | ((count - 1) << 4) |
                                   (description.ownsData ? kOwnsData : 0));
    setDirty(0);
}

IBuffer::~IBuffer() {
    // Owned data is freed as an array of uint8_t, so a block handed over with ownership must have
    // been allocated that way.
    if ((flags_ & kOwnsData) != 0) {
        delete[] static_cast<uint8_t*>(clientData_);
    }
}

// The mask 0x8F leaves out the map access bits, so a buffer of usage none gets no marks whatever
// access it asks for. A bound buffer without client data is not marked kDirty, because there is no
// client copy to upload from; extra is still added to its flags.
void IBuffer::setDirty(uint16_t extra) {
    touch();
    if ((usage_ & 0x8Fu) == EBU_NONE) {
        return;
    }
    captureMarks_ |= kChangedSinceCapture;
    flags_ |= extra;
    if (!isBound() || clientData_ != nullptr) {
        flags_ |= kDirty;
    }
}

// With client data the result points straight into it and the driver is not asked; without it the
// buffer must be bound and mapImpl supplies the pointer. Null means that nothing was mapped, and
// each successful call needs its own unmap.
void* IBuffer::map(E_BUFFER_MAP_ACCESS access, uint32_t offset, uint32_t size, uint32_t flags) {
    touch();
    // A range past the end would hand out memory the buffer does not own.
    if (offset > size_ || size > size_ - offset) {
        return nullptr;
    }
    const uint32_t nesting = getMapNesting();
    if (nesting != 0) {
        // A nested map must lie inside the outer range and shares its pointer; its own access and
        // flags are ignored. With 50 bytes mapped at 100, a request for 10 at 120 returns the
        // outer pointer plus 20, while 40 at 120 fails because 160 is past 150. The sums can't
        // overflow, as both ranges were checked against size_.
        if (nesting >= kMaxMapNesting || offset < mappedOffset_ ||
            offset + size > mappedOffset_ + mappedSize_) {
            return nullptr;
        }
        // The top three bits hold the access of the outermost map and the low five the depth, so
        // the access survives nesting.
        mapState_ = static_cast<uint8_t>((mapState_ & 0xE0u) | (nesting + 1));
        return static_cast<uint8_t*>(mappedPointer_) + (offset - mappedOffset_);
    }
    void* pointer = nullptr;
    if (clientData_ != nullptr) {
        pointer = static_cast<uint8_t*>(clientData_) + offset;
        // The upload mode is only noted here, for unmap to pass on. If both modes are asked for,
        // the immediate one wins.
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
        // No map state has been written yet, so a failed driver map leaves the buffer unmapped.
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

// Undoes one map. Inner calls just lower the depth, and a call without a map is ignored.
void IBuffer::unmap() {
    touch();
    const uint32_t nesting = getMapNesting();
    if (nesting == 0) {
        return;
    }
    if (nesting >= 2) {
        mapState_ = static_cast<uint8_t>((mapState_ & 0xE0u) | (nesting - 1));
        return;
    }
    if ((flags_ & kMappedThroughApi) != 0) {
        // Runs before the range, pointer and access are reset below, so the implementation can
        // still read them.
        unmapImpl();
        flags_ &= static_cast<uint16_t>(~(kMappedThroughApi | kFlushExplicit));
    } else if (isBound() && getMapAccess() != EBMA_READ) {
        // The caller wrote into client data, so the driver's storage is now behind and the mapped
        // range is sent to it. A map for reading changed nothing and is not uploaded.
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

namespace {

const char* const kUsageNames[10] = {"static_draw",  "static_read",  "static_copy", "dynamic_draw",
                                     "dynamic_read", "dynamic_copy", "stream_draw", "stream_read",
                                     "stream_copy",  "none"};

}  // namespace

// The low four bits pick the name and the 0x70 bits add the access list: 0x13 gives "dynamic_draw
// (R)" and 0x33 gives "dynamic_draw (R,W)". Bit 0x80 does not show in the result.
std::string getBufferUsageName(uint32_t usage) {
    if (usage == 255 || (usage & 0x0Fu) > 9) {
        return "unknown";
    }
    std::string name = kUsageNames[usage & 0x0Fu];
    if ((usage & 0x70u) != 0) {
        name += " (";
        bool first = true;
        for (auto [bit, letter] :
             {std::pair<uint32_t, const char*>{0x10u, "R"}, {0x20u, "W"}, {0x40u, "W+"}}) {
            if ((usage & bit) != 0) {
                if (!first) {
                    name += ",";
                }
                name += letter;
                first = false;
            }
        }
        name += ")";
    }
    return name;
}

// Returns the reason why the usage can't do without client data, or null if it can. The text is a
// literal that callers don't free. A buffer without a driver counts as lacking both map features.
const char* IBuffer::getClientDataRequirement(uint32_t usage) const {
    auto has = [this](uint32_t feature) {
        return driver_ != nullptr && driver_->queryFeature(feature);
    };
    if ((usage & EBU_ACCESS_READ) != 0 && !has(EDF_BUFFER_MAP_READ)) {
        return "driver does not support mapping buffers in read mode";
    }
    if ((usage & EBU_ACCESS_WRITE) != 0 && !has(EDF_BUFFER_MAP)) {
        return "driver does not support mapping buffers";
    }
    if ((usage & EBU_ACCESS_WRITE_SYNCED) != 0 && getHostBufferCount() >= 2) {
        return "syncing multiple host buffers is currently only possible via client data";
    }
    return nullptr;
}

// The new block is uninitialised and the old contents are not carried over. A previous block that
// the buffer did not own is left to its owner.
void IBuffer::allocateOwnedClientData() {
    void* block = new uint8_t[size_ > 0 ? size_ : 1];
    if ((flags_ & kOwnsData) != 0 && clientData_ != block) {
        delete[] static_cast<uint8_t*>(clientData_);
    }
    clientData_ = block;
    flags_ |= kOwnsData;
}

void IBuffer::setUsage(uint32_t usage) {
    touch();
    const uint8_t old = usage_;
    // The usage kind is compared without the access bits. A new kind gives up the driver's
    // storage, while new access bits alone can at most force client data into being.
    if ((usage & ~0x70u & 0xFFu) != (old & 0x8Fu)) {
        if (isBound()) {
            unbindImpl(6, 0);
            flags_ &= static_cast<uint16_t>(~(kBound | kFailed));
            setDirty(0);
        }
        usage_ = static_cast<uint8_t>(usage);
        // setDirty looks at usage_, so it has to run after the assignment; a buffer leaving usage
        // none would otherwise get no marks.
        setDirty(0);
    }
    if ((usage & 0x70u) != (old & 0x70u)) {
        if (clientData_ == nullptr) {
            if (const char* reason = getClientDataRequirement(usage)) {
                logf(ELL_WARNING,
                     "changing buffer usage from %s to %s forced reallocation of client data "
                     "because %s%s",
                     getBufferUsageName(old).c_str(), getBufferUsageName(usage).c_str(), reason,
                     isBound() ? "; host copy content is lost" : "");
                allocateOwnedClientData();
            }
        }
        usage_ = static_cast<uint8_t>(usage);
    }
}

// Returns true only if the size changed. An equal size keeps the binding; a different one unbinds
// first, while size_ still holds the old value.
bool IBuffer::reset(uint32_t size, void* data, bool takeOwnership) {
    touch();
    if (size == size_) {
        setData(data, takeOwnership);
        return false;
    }
    if (isBound()) {
        unbindImpl(6, 0);
        flags_ &= static_cast<uint16_t>(~(kBound | kFailed));
        setDirty(0);
    }
    size_ = size;
    setData(data, takeOwnership);
    return true;
}

// Null data is taken as it is only for an empty buffer or a usage that needs no client data.
// Otherwise the buffer ends up with a block that it owns, whatever takeOwnership says.
void IBuffer::setData(void* data, bool takeOwnership) {
    touch();
    bool forced = false;
    if (data == nullptr && size_ != 0) {
        if (const char* reason = getClientDataRequirement(usage_)) {
            const char* note = nullptr;
            if (clientData_ != nullptr && (flags_ & kOwnsData) != 0) {
                note = "current data kept";
                data = clientData_;
            } else if (clientData_ != nullptr) {
                note = "created a copy of current client data for safety";
                uint8_t* copy = new uint8_t[size_];
                std::memcpy(copy, clientData_, size_);
                data = copy;
            } else {
                note = isBound() ? "new client data allocated but host content is lost"
                                 : "forced allocation of client data";
                data = new uint8_t[size_];
            }
            logf(ELL_ERROR,
                 "can not assign null client data to buffer with usage %s because %s; %s",
                 getBufferUsageName(usage_).c_str(), reason, note);
            forced = true;
        } else if (isBound() && (flags_ & (kDirty | kPending)) != 0) {
            // Changes may still be waiting in the client data that is about to go; the assignment
            // happens all the same.
            log("setting data of buffer to NULL but buffer is bound and dirty; did you forget to "
                "bind?",
                ELL_WARNING);
        }
    }
    // Passing the pointer already held must not free it, since the buffer goes on using it.
    if (data != clientData_) {
        if ((flags_ & kOwnsData) != 0) {
            delete[] static_cast<uint8_t*>(clientData_);
        }
        clientData_ = data;
    }
    if (forced || data == nullptr || takeOwnership) {
        flags_ |= kOwnsData;
    } else {
        flags_ &= static_cast<uint16_t>(~kOwnsData);
    }
    setDirty(0);
}

// Swaps borrowed client data for a private copy, after which the buffer no longer depends on the
// lender's block. False means that nothing changed.
bool IBuffer::ownClientData() {
    touch();
    if (clientData_ == nullptr || size_ == 0 || (flags_ & kOwnsData) != 0) {
        return false;
    }
    uint8_t* copy = new uint8_t[size_];
    std::memcpy(copy, clientData_, size_);
    clientData_ = copy;
    flags_ |= kOwnsData;
    return true;
}

Ref<IBuffer> IBuffer::clone() {
    SDescription description;
    description.type = flags_ & 0xFu;
    description.usage = usage_;
    description.size = size_;
    description.clientData = clientData_;
    description.ownsData = false;
    description.hostBufferCount = static_cast<uint8_t>(getHostBufferCount());
    Ref<IBuffer> copy = cloneImpl(description);
    // The clone starts out borrowing this buffer's pointer. If this buffer owns the block, the
    // clone needs its own copy, or its pointer would dangle once the block is freed here. Data
    // borrowed from a caller stays shared by both.
    if (copy != nullptr && (flags_ & kOwnsData) != 0) {
        copy->ownClientData();
    }
    return copy;
}

void IBuffer::bind(uint32_t bindFlags, uint32_t timeout) {
    if ((usage_ & 0x8Fu) == EBU_NONE) {
        return;
    }
    // A bound buffer with no changes waiting costs nothing to bind again.
    if (isBound() && (flags_ & (kDirty | kPending)) == 0) {
        return;
    }
    touch();
    bindImpl(bindFlags, timeout);
    if (clientData_ == nullptr) {
        if (const char* reason = getClientDataRequirement(usage_)) {
            logf(ELL_WARNING,
                 "binding buffer with usage %s with no client data forced reallocation of client "
                 "data %s",
                 getBufferUsageName(usage_).c_str(), reason);
            allocateOwnedClientData();
        }
    }
}

void IBuffer::setSubData(uint32_t offset, uint32_t size, const void* data, uint32_t flags,
                         uint32_t timeout) {
    touch();
    // A range outside the buffer would write past the client data.
    if (offset > size_ || size > size_ - offset || (data == nullptr && size != 0)) {
        return;
    }
    if (clientData_ != nullptr) {
        // The source may lie within the client data itself: the same place needs no copy, and
        // memmove copes with an overlap.
        if (size != 0 && static_cast<uint8_t*>(clientData_) + offset != data) {
            std::memmove(static_cast<uint8_t*>(clientData_) + offset, data, size);
        }
    } else {
        // There is no client copy to upload from later, so the deferred mode gives way to an
        // upload within this call.
        flags = (flags & ~(EBMF_INVALIDATE_RANGE | EBMF_UPLOAD_NOW | EBMF_UPLOAD_DEFERRED)) |
                EBMF_UPLOAD_NOW;
    }
    if (isBound()) {
        setSubDataImpl(offset, size, data, flags, timeout);
    }
}

}  // namespace vertix::video
