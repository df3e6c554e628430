/*
 * Packs values into a growing byte buffer and unpacks them again. Reading and writing share one
 * position, so a stream that was just written must be rewound before it is read. Integers are
 * split and joined by shifts, which makes the stored order independent of the machine. A read that
 * does not fit sets a failure mark that neither Rewind nor Detach clears.
 */
#include "save_stream.h"

#include <cstring>
#include <utility>

MemStream::MemStream(int32_t capacity) {
    if (capacity > 0) {
        // This only reserves room: the size stays 0, and writes may grow past the capacity.
        mBytes.reserve(static_cast<size_t>(capacity));
    }
}

MemStream::MemStream(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}

std::vector<uint8_t> MemStream::Detach() {
    std::vector<uint8_t> out = std::move(mBytes);
    // A moved-from vector has no promised content, so it is cleared explicitly, and the position
    // returns to 0 to stay within the buffer.
    mBytes.clear();
    mPosition = 0;
    return out;
}

// Overwrites from the position and grows the buffer only when needed: four bytes written at the
// start of a ten-byte stream leave the size at ten. The source must not lie inside this buffer,
// because the resize may move it.
void MemStream::WriteBytes(const void* bytes, size_t count) {
    if (count == 0) {
        return;
    }
    const auto* first = static_cast<const uint8_t*>(bytes);
    // Writes land at the position, as after a rewind the stream is rewritten.
    const size_t end = mPosition + count;
    if (end > mBytes.size()) {
        mBytes.resize(end);
    }
    std::memcpy(mBytes.data() + mPosition, first, count);
    mPosition = end;
}

void MemStream::WriteU8(uint8_t value) {
    WriteBytes(&value, 1);
}

void MemStream::WriteInt32(int32_t value) {
    uint8_t bytes[4];
    // The unsigned copy keeps the shifts free of sign trouble. 4096 is stored as the bytes 00 10
    // 00 00.
    const auto word = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    }
    WriteBytes(bytes, 4);
}

void MemStream::WriteInt64(int64_t value) {
    uint8_t bytes[8];
    const auto word = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    }
    WriteBytes(bytes, 8);
}

void MemStream::WriteFloat(float value) {
    uint32_t word = 0;
    // The float's bits are copied unchanged, not converted to a whole number, so ReadFloat gets
    // back the same value.
    std::memcpy(&word, &value, 4);
    WriteInt32(static_cast<int32_t>(word));
}

void MemStream::WriteString(const std::string& text) {
    WriteString(text.data(), static_cast<int32_t>(text.size()));
}

void MemStream::WriteString(const char* text, int32_t length) {
    // Bad arguments become an empty string with a valid zero prefix, so the fields written after
    // it can still be read in step.
    if (length < 0 || (text == nullptr && length > 0)) {
        length = 0;
    }
    WriteInt32(length);
    WriteBytes(text, static_cast<size_t>(length));
}

bool MemStream::take(void* out, size_t count) {
    // Comparing with the bytes left avoids adding count to the position, which could wrap. The
    // subtraction relies on the position never passing the size. On failure neither the position
    // nor the output changes.
    if (mFailed || count > mBytes.size() - mPosition) {
        mFailed = true;
        return false;
    }
    if (count > 0) {
        std::memcpy(out, mBytes.data() + mPosition, count);
    }
    mPosition += count;
    return true;
}

bool MemStream::ReadBool() {
    uint8_t value = 0;
    return take(&value, 1) && value != 0;
}

int8_t MemStream::ReadS8() {
    uint8_t value = 0;
    return take(&value, 1) ? static_cast<int8_t>(value) : 0;
}

int32_t MemStream::ReadInt32() {
    uint8_t bytes[4];
    if (!take(bytes, 4)) {
        return 0;
    }
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        word |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    return static_cast<int32_t>(word);
}

int64_t MemStream::ReadInt64() {
    uint8_t bytes[8];
    if (!take(bytes, 8)) {
        return 0;
    }
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) {
        word |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    return static_cast<int64_t>(word);
}

float MemStream::ReadFloat() {
    const auto word = static_cast<uint32_t>(ReadInt32());
    float value = 0;
    std::memcpy(&value, &word, 4);
    return value;
}

std::string MemStream::ReadLengthString() {
    const int32_t count = ReadInt32();
    if (mFailed) {
        return {};
    }
    // The sign is tested before the cast, since a negative count would turn into a huge size.
    // Checking before the string is built also keeps a damaged prefix from asking for a large
    // allocation.
    if (count < 0 || static_cast<size_t>(count) > mBytes.size() - mPosition) {
        mFailed = true;
        return {};
    }
    std::string text(reinterpret_cast<const char*>(mBytes.data() + mPosition),
                     static_cast<size_t>(count));
    mPosition += static_cast<size_t>(count);
    return text;
}

bool MemStream::ReadBytes(void* buffer, size_t count) {
    return take(buffer, count);
}
