/*
 * Keeps a byte buffer with one position shared by reading and writing, so written data must be
 * rewound with seek before it is read. All changes of size go through write, which asks the
 * virtual grow for room: the base class never grows and cuts the write short, the dynamic one
 * enlarges its buffer.
 */
#include "KQSocialLib/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace sociallib {

// With null data the stream gets zeroed capacity but length 0: room to write, nothing to read.
CMemoryStream::CMemoryStream(const void* data, uint32_t size) {
    if (size == 0)
        return;
    buffer_ = std::make_unique<uint8_t[]>(size);
    capacity_ = size;
    if (data != nullptr) {
        std::memcpy(buffer_.get(), data, size);
        length_ = size;
    }
}

CMemoryStream::CMemoryStream(const CMemoryStream& other) {
    *this = other;
}

CMemoryStream& CMemoryStream::operator=(const CMemoryStream& other) {
    if (this == &other)
        return *this;
    // The copy starts at position 0 whatever the source's position was.
    buffer_.reset();
    length_ = capacity_ = position_ = 0;
    if (other.length_ == 0 || !other.buffer_)
        return *this;
    buffer_ = std::make_unique<uint8_t[]>(other.capacity_);
    std::memcpy(buffer_.get(), other.buffer_.get(), other.length_);
    length_ = other.length_;
    capacity_ = other.capacity_;
    return *this;
}

void CMemoryStream::clear() {
    buffer_.reset();
    length_ = capacity_ = position_ = 0;
}

void CMemoryStream::reserve(uint32_t n) {
    if (n <= capacity_)
        return;
    auto fresh = std::make_unique<uint8_t[]>(n);
    if (length_ > 0)
        std::memcpy(fresh.get(), buffer_.get(), length_);
    buffer_ = std::move(fresh);
    capacity_ = n;
}

// Mode 0 counts from the start, 1 from the end, 2 from the current position; with length 10,
// seek(1, -4) goes to 6. Targets below zero become 0, and going past the end is allowed.
CMemoryStream& CMemoryStream::seek(int32_t mode, int32_t offset) {
    int64_t base = 0;
    if (mode == 0)
        base = 0;
    else if (mode == 1)
        base = length_;
    else if (mode == 2)
        base = position_;
    else
        return *this;
    const int64_t target = base + offset;
    position_ = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, UINT32_MAX));
    return *this;
}

uint32_t CMemoryStream::read(void* destination, uint32_t n) {
    if (n == 0 || position_ >= length_)
        return 0;
    n = std::min(n, length_ - position_);
    std::memcpy(destination, buffer_.get() + position_, n);
    position_ += n;
    return n;
}

uint32_t CMemoryStream::write(const void* source, uint32_t n) {
    if (n == 0)
        return 0;
    const uint64_t end = static_cast<uint64_t>(position_) + n;
    if (end > kMaxCapacity)
        return 0;
    // One growth may not reach a position far past the buffer: writing 1 byte at position 100 into
    // an empty dynamic stream grows it to 2, 8, 32 and then 128. An unchanged capacity ends the
    // loop.
    while (capacity_ < end) {
        const uint32_t before = capacity_;
        grow(n);
        if (capacity_ == before)
            break;
    }
    if (position_ >= capacity_)
        return 0;
    n = static_cast<uint32_t>(std::min<uint64_t>(n, capacity_ - position_));
    std::memcpy(buffer_.get() + position_, source, n);
    position_ += n;
    length_ = std::max(length_, position_);
    return n;
}

uint32_t CMemoryStream::readString(std::string& text) {
    uint16_t size = 0;
    uint8_t raw[2] = {0, 0};
    uint32_t consumed = read(raw, 2);
    size = static_cast<uint16_t>(raw[0] | (raw[1] << 8));
    // An empty text leaves the caller's string untouched.
    if (size == 0)
        return consumed;
    std::string bytes(size, '\0');
    consumed += read(bytes.data(), size);
    text = std::move(bytes);
    return consumed;
}

uint32_t CMemoryStream::writeString(const std::string& text) {
    // A longer text is cut to what its length field can say, never wrapped
    // round to a short prefix.
    const uint32_t size = static_cast<uint32_t>(std::min<size_t>(text.size(), kMaxText));
    // The length goes low byte first: 300 is stored as 0x2c, 0x01.
    const uint8_t raw[2] = {static_cast<uint8_t>(size & 0xff), static_cast<uint8_t>(size >> 8)};
    uint32_t written = write(raw, 2);
    written += write(text.data(), size);
    return written;
}

std::vector<uint8_t> CMemoryStream::bytes() const {
    if (length_ == 0)
        return {};
    return std::vector<uint8_t>(buffer_.get(), buffer_.get() + length_);
}

void CMemoryStream::grow(uint32_t) {}

void CDynamicMemoryStream::grow(uint32_t n) {
    // Doubles the needed size and rounds up to a power of two: capacity 4 and 5 more bytes want 18
    // and get 32.
    uint64_t want = 2 * (static_cast<uint64_t>(capacity_) + n);
    uint64_t size = 1;
    while (size < want)
        size <<= 1;
    reserve(static_cast<uint32_t>(std::min<uint64_t>(size, kMaxCapacity)));
}

}  // namespace sociallib
