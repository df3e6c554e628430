// The little-endian byte stream a save section writes its fields into and
// reads them back from. Reads never run past the bytes held: a read that
// does not fit (or a length prefix beyond the bytes left) answers a zero
// value or an empty text and marks the stream failed; every later read also
// answers zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class MemStream {
public:
    // A writer owning a buffer reserved for `capacity` bytes.
    explicit MemStream(int32_t capacity);
    // A reader owning the bytes it reads.
    explicit MemStream(std::vector<uint8_t> bytes);

    int32_t Size() const { return static_cast<int32_t>(mBytes.size()); }
    int32_t Position() const { return static_cast<int32_t>(mPosition); }
    void Rewind() { mPosition = 0; }
    int32_t BytesLeft() const { return static_cast<int32_t>(mBytes.size() - mPosition); }
    // True once a read did not fit.
    bool Failed() const { return mFailed; }
    const std::vector<uint8_t>& Bytes() const { return mBytes; }
    // Hands the bytes over and leaves the stream empty.
    std::vector<uint8_t> Detach();

    void WriteU8(uint8_t value);
    void WriteBool(bool value) { WriteU8(value ? 1 : 0); }
    void WriteInt32(int32_t value);
    void WriteInt64(int64_t value);
    void WriteFloat(float value);
    // An int32 byte length, then the bytes (no terminator).
    void WriteString(const std::string& text);
    void WriteString(const char* text, int32_t length);
    void WriteBytes(const void* bytes, size_t count);

    bool ReadBool();
    int8_t ReadS8();
    int32_t ReadInt32();
    int64_t ReadInt64();
    float ReadFloat();
    // An int32 count and that many bytes; a negative count or one beyond the
    // bytes left fails the stream and answers "".
    std::string ReadLengthString();
    // False (buffer untouched) when `count` bytes are not left.
    bool ReadBytes(void* buffer, size_t count);

private:
    bool take(void* out, size_t count);

    std::vector<uint8_t> mBytes;
    size_t mPosition = 0;
    bool mFailed = false;
};
