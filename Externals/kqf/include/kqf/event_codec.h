// Event type handlers: turning events into bytes for the remote input link and
// back. The byte buffers here carry little-endian fields back to back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kqf {

struct CoreEvent;

// A growable byte buffer written at a position; `high` is the furthest byte
// ever written, so a writer may step back and patch a field.
class EventEncodeBuffer {
public:
    void WriteBytes(const void* data, size_t size);
    void WriteU16(uint16_t v) { WriteBytes(&v, sizeof v); }
    void WriteI32(int32_t v) { WriteBytes(&v, sizeof v); }
    void WriteI64(int64_t v) { WriteBytes(&v, sizeof v); }
    void WriteF32(float v) { WriteBytes(&v, sizeof v); }

    const uint8_t* Data() const { return bytes_.data(); }
    size_t Size() const { return high_; }
    size_t Position() const { return position_; }
    void Seek(size_t position) { position_ = position; }
    void Clear() {
        bytes_.clear();
        position_ = 0;
        high_ = 0;
    }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    size_t high_ = 0;
};

// A cursor over a received message. A read past the end reads nothing, answers
// false and marks the cursor failed, so a truncated message is refused whole.
class EventDecodeCursor {
public:
    EventDecodeCursor(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(size) {}

    bool ReadBytes(void* out, size_t size);
    bool ReadU16(uint16_t* v) { return ReadBytes(v, sizeof *v); }
    bool ReadI32(int32_t* v) { return ReadBytes(v, sizeof *v); }
    bool ReadI64(int64_t* v) { return ReadBytes(v, sizeof *v); }
    bool ReadF32(float* v) { return ReadBytes(v, sizeof *v); }

    size_t Remaining() const { return size_ - position_; }
    bool Failed() const { return failed_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    bool failed_ = false;
};

// Encodes and decodes the events of the types it is attached to.
class EventTypeHandler {
public:
    virtual ~EventTypeHandler() = default;
    // Writes the event; false (after writing only the header) for a type the
    // handler cannot carry. `flags` is reserved for the handler's own use.
    virtual bool Encode(EventEncodeBuffer& writer, const CoreEvent& event, uint32_t flags) = 0;
    // Builds the event in `buffer` (a whole event record) and answers it, or
    // null for a type the handler cannot carry or a message that is too short.
    virtual CoreEvent* Decode(void* buffer, EventDecodeCursor& reader) = 0;
};

}  // namespace kqf
