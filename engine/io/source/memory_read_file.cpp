/*
 * Presents a block of memory as a readable file with its own position. Clones point at the same
 * bytes and share owner_, so an owned block lives until its last holder is gone. The asynchronous
 * calls finish their copy and run the completion before returning.
 */
#include "vertix/io/memory_read_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vertix::io {

CMemoryReadFile::CMemoryReadFile(const void* memory, int64_t length, const char* name,
                                 bool ownsMemory)
    : data_(static_cast<const uint8_t*>(memory)),
      length_(std::max<int64_t>(length, 0)),
      name_(name ? name : "") {
    // An owned block must come from new[], since shared_array releases it with delete[]. Without
    // ownership the caller must keep the memory alive for this file and its clones.
    if (ownsMemory && data_ != nullptr) {
        owner_.reset(data_);
    }
    // A zero length makes each read stop before it touches the null pointer.
    if (data_ == nullptr) {
        length_ = 0;
    }
}

CMemoryReadFile::CMemoryReadFile(boost::shared_array<const uint8_t> owner, int64_t length,
                                 const char* name)
    : CMemoryReadFile(owner.get(), owner, owner ? std::max<int64_t>(length, 0) : 0,
                      name ? name : "") {}

CMemoryReadFile::CMemoryReadFile(const uint8_t* data, boost::shared_array<const uint8_t> owner,
                                 int64_t length, const std::string& name)
    : data_(data), owner_(std::move(owner)), length_(length), name_(name) {}

int32_t CMemoryReadFile::read(void* buffer, uint32_t size) {
    // With length_ 10 and position_ 8, a request for 4 bytes yields 2; at the end it yields 0.
    int64_t count = std::min<int64_t>(size, length_ - position_);
    if (count <= 0 || buffer == nullptr) {
        return 0;
    }
    // The answer is a signed 32-bit count, so one call never reads more than that.
    count = std::min<int64_t>(count, std::numeric_limits<int32_t>::max());
    std::memcpy(buffer, data_ + position_, static_cast<size_t>(count));
    position_ += count;
    return static_cast<int32_t>(count);
}

bool CMemoryReadFile::readAsync(void* buffer, uint32_t size, ReadCompletion completion,
                                void* user) {
    const int32_t count = read(buffer, size);
    if (completion) {
        // Only a count of zero raises the error flag, so a partial read counts as success, unlike
        // in CDescriptorReadFile, which flags any shortfall.
        completion(count, count == 0, this, user);
    }
    return true;
}

bool CMemoryReadFile::readAsyncAt(void* buffer, uint32_t size, int64_t position,
                                  ReadCompletion completion, void* user) {
    // A position outside the block reads nothing rather than whatever lies at
    // the current position.
    const int32_t count = seek(position, false) ? read(buffer, size) : 0;
    if (completion) {
        completion(count, count == 0, this, user);
    }
    return true;
}

bool CMemoryReadFile::seek(int64_t position, bool relative) {
    int64_t target = position;
    if (relative && __builtin_add_overflow(position_, position, &target)) {
        return false;
    }
    // The end itself is a valid position, from which reads return 0. A refused seek leaves
    // position_ unchanged.
    if (target < 0 || target > length_) {
        return false;
    }
    position_ = target;
    return true;
}

Ref<IReadFile> CMemoryReadFile::clone(bool keepPosition) {
    Ref<CMemoryReadFile> copy(new CMemoryReadFile(data_, owner_, length_, name_));
    if (keepPosition) {
        copy->position_ = position_;
    }
    return copy;
}

// Returns the start of the block, not the current byte; callers add the reported position
// themselves.
const void* CMemoryReadFile::getMemory(int64_t* position) {
    if (position) {
        *position = position_;
    }
    return data_;
}

Ref<IReadFile> createMemoryReadFile(const void* memory, int64_t length, const char* name,
                                    bool ownsMemory) {
    if (memory == nullptr || length < 0) {
        // With ownsMemory set, the block is taken over even when the call fails, so the caller
        // must not free it afterwards.
        if (ownsMemory && memory != nullptr) {
            delete[] static_cast<const uint8_t*>(memory);
        }
        return {};
    }
    return Ref<IReadFile>(new CMemoryReadFile(memory, length, name, ownsMemory));
}

}  // namespace vertix::io
