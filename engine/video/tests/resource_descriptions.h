// The texture and buffer descriptions most tests and benchmarks start from.
#pragma once

#include <cstdint>
#include <cstring>

#include "vertix/video/buffer.h"
#include "vertix/video/texture.h"

namespace vertix::video::test {

// A description of the type, pixel format and size; everything else default.
inline STextureDescription textureDescription(uint32_t format, uint32_t width, uint32_t height,
                                              uint32_t type = ETT_2D) {
    STextureDescription d;
    d.type = type;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    return d;
}

// A buffer of `bytes` with client data the buffer owns: a copy of `data`, or
// zeros where it is null.
inline IBuffer::SDescription bufferDescription(uint32_t type, uint32_t usage, uint32_t bytes,
                                               const void* data = nullptr) {
    IBuffer::SDescription d;
    d.type = type;
    d.usage = usage;
    d.size = bytes;
    d.clientData = new uint8_t[bytes]();
    d.ownsData = true;
    if (data != nullptr) {
        std::memcpy(d.clientData, data, bytes);
    }
    return d;
}

}  // namespace vertix::video::test
