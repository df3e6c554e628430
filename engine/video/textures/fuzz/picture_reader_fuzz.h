// The picture readers (BMP, JPEG, PNG, TGA) share the container readers'
// fuzz body: the same loads into textures of their own and of other sizes
// and formats.
#pragma once

#include "container_reader_fuzz.h"

namespace vertix::video::fuzz {

inline int runPictureReader(IImageReader* reader, const uint8_t* data, size_t size,
                            const char* name, bool decodeAtFileSize = true) {
    return runImageReader(reader, data, size, name, decodeAtFileSize);
}

}  // namespace vertix::video::fuzz
