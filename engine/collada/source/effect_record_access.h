// Checked reads of the effect, material and image records of a relocated
// image. Every self-relative offset and every text pointer is checked against
// the image before it is followed: a damaged record reads as absent, never
// outside the image.
#pragma once

#include <cstdint>
#include <cstring>

#include "vertix/collada/binary_resource_file.h"

namespace vertix::collada::effect_records {

inline uint32_t recordU32(const uint8_t* record, uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

inline int32_t recordI32(const uint8_t* record, uint32_t offset) {
    int32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

inline uint16_t recordU16(const uint8_t* record, uint32_t offset) {
    uint16_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

// `count` entries of `size` bytes behind the rel at `record + offset`; null
// when the rel is 0, the count is not positive or the entries leave the image.
inline const uint8_t* recordArray(const SBinaryImage& image, const uint8_t* record, uint32_t offset,
                                  int64_t count, uint32_t size) {
    if (count <= 0) {
        return nullptr;
    }
    const uint64_t bytes = static_cast<uint64_t>(count) * size;
    if (bytes == 0 || bytes > image.imageSize()) {
        return nullptr;
    }
    return resolveBinaryOffset(image, record + offset, static_cast<uint32_t>(bytes));
}

// The text that the 8-byte pointer field at `record + offset` holds: null
// when the field is null, points outside the image or the text has no end
// inside it.
inline const char* recordText(const SBinaryImage& image, const uint8_t* record, uint32_t offset) {
    uintptr_t address;
    std::memcpy(&address, record + offset, sizeof address);
    const auto begin = reinterpret_cast<uintptr_t>(image.image);
    const uintptr_t end = begin + image.imageSize();
    if (address == 0 || image.image == nullptr || address < begin || address >= end) {
        return nullptr;
    }
    const auto* text = reinterpret_cast<const char*>(address);
    return std::memchr(text, 0, end - address) != nullptr ? text : nullptr;
}

// Whether `size` bytes at `record` lie inside the image.
inline bool recordInImage(const SBinaryImage& image, const void* record, uint64_t size) {
    const auto begin = reinterpret_cast<uintptr_t>(image.image);
    const auto at = reinterpret_cast<uintptr_t>(record);
    return image.image != nullptr && at >= begin && at - begin <= image.imageSize() &&
           size <= image.imageSize() - (at - begin);
}

}  // namespace vertix::collada::effect_records
