#include "ui/script/containers.h"

namespace swf {

ByteBuffer::~ByteBuffer() {
    if (!readOnly_ && capacity_ != 0) {
        swfFree(data_, static_cast<size_t>(capacity_));
    }
}

void ByteBuffer::append(uint8_t byte) {
    if (size_ >= capacity_) {
        const int32_t wanted = size_ + 1;
        int32_t capacity = (wanted + 255) & ~255;
        if (capacity == 0) {
            capacity = 256;
        }
        reserve(capacity);
    }
    data_[size_++] = byte;
}

void ByteBuffer::append(const void* bytes, int32_t count) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (int32_t i = 0; i < count; ++i) {
        append(p[i]);
    }
}

void ByteBuffer::reserve(int32_t capacity) {
    if (capacity <= capacity_) {
        return;
    }
    if (readOnly_) {
        // Borrowed bytes are copied before they can grow.
        uint8_t* fresh = static_cast<uint8_t*>(swfMalloc(static_cast<size_t>(capacity)));
        std::memcpy(fresh, data_, static_cast<size_t>(size_));
        data_ = fresh;
        readOnly_ = 0;
    } else {
        data_ = static_cast<uint8_t*>(
            swfRealloc(data_, static_cast<size_t>(capacity), static_cast<size_t>(capacity_)));
    }
    capacity_ = capacity;
}

void ByteBuffer::resize(int32_t size) {
    if (size < 0) {
        size = 0;
    }
    if (size > capacity_) {
        reserve((size + 255) & ~255);
    }
    if (size > size_) {
        std::memset(data_ + size_, 0, static_cast<size_t>(size - size_));
    }
    size_ = size;
}

void ByteBuffer::setReadOnly(uint8_t* bytes, int32_t size) {
    if (!readOnly_ && capacity_ != 0) {
        swfFree(data_, static_cast<size_t>(capacity_));
    }
    data_ = bytes;
    size_ = size;
    capacity_ = size;
    readOnly_ = 1;
}

}  // namespace swf
