// A byte stream over one owned buffer, and its growable form. A request's
// parameters, its binary answer and a user's picture travel in one. All
// sizes and positions are 32-bit; the stream owns its buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sociallib {

class CMemoryStream {
public:
    // The most bytes a stream holds: a write that would need more is
    // refused whole before anything is allocated.
    static constexpr uint32_t kMaxCapacity = 0x80000000u;
    // The most bytes one text carries: its length is 16 bits.
    static constexpr uint32_t kMaxText = 65535;

    CMemoryStream() = default;
    // Size bytes of storage; a copy of `data` when given (length = size),
    // else zero-filled with length 0.
    CMemoryStream(const void* data, uint32_t size);
    CMemoryStream(const CMemoryStream& other);
    CMemoryStream& operator=(const CMemoryStream& other);
    virtual ~CMemoryStream() = default;

    void clear();
    void reserve(uint32_t n);
    // Mode 0 from the start, 1 from the end of the data, 2 from the
    // position; a position that would fall before 0 is 0.
    CMemoryStream& seek(int32_t mode, int32_t offset);
    uint32_t read(void* destination, uint32_t n);
    uint32_t write(const void* source, uint32_t n);
    uint32_t readString(std::string& text);
    uint32_t writeString(const std::string& text);

    uint32_t getLength() const { return length_; }
    uint32_t getCapacity() const { return capacity_; }
    uint32_t getPosition() const { return position_; }
    const uint8_t* getBuffer() const { return buffer_.get(); }
    // The data bytes, 0 to length.
    std::vector<uint8_t> bytes() const;

protected:
    // Makes room for a write of n bytes at the position; nothing here.
    virtual void grow(uint32_t n);

    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    uint32_t position_ = 0;
};

class CDynamicMemoryStream : public CMemoryStream {
public:
    using CMemoryStream::CMemoryStream;
    CDynamicMemoryStream() = default;

protected:
    // nextPow2(2 x (capacity + n)), at most kMaxCapacity.
    void grow(uint32_t n) override;
};

}  // namespace sociallib
