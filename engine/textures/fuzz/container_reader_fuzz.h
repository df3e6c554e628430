// One fuzz body for the texture-container readers (DDS, KTX, PVR): the
// input is a file; its header is read, a texture of modest size is made of
// it and filled, and the whole-file image path runs too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../../video/tests/stub_driver.h"
#include "vertix/io/read_file.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture.h"

namespace vertix::video::fuzz {

class CFuzzTexture : public ITexture {
public:
    CFuzzTexture(IVideoDriver* driver, const STextureDescription& d)
        : ITexture("fuzz", driver, d, d.pixelFormat, d.layout) {}
};

inline int runContainerReader(IImageReader* reader, const uint8_t* data, size_t size,
                              const char* name) {
    auto* copy = new uint8_t[size + 1];
    if (size) {
        std::memcpy(copy, data, size);
    }
    Ref<io::IReadFile> file =
        io::createMemoryReadFile(copy, static_cast<int64_t>(size), name, true);
    Ref<IImageReader> held(reader);
    static Ref<test::CStubDriver> driver(new test::CStubDriver);

    held->acceptsSignature(file.get());
    STextureDescription d;
    d.type = ETT_2D;
    d.pixelFormat = EPF_A8R8G8B8;
    d.width = d.height = d.depth = 1;
    if (held->readHeader(file.get(), d) && d.pixelFormat < EPF_UNKNOWN && d.width <= 512 &&
        d.height <= 512 && d.depth <= 16 &&
        pixel_format::computeImageSize(d.pixelFormat, d.width, d.height, d.depth) <= (4u << 20)) {
        boost::intrusive_ptr<ITexture> texture(new CFuzzTexture(driver.get(), d));
        held->loadData(file.get(), d, texture.get());
    }
    if (CImage* image = held->loadImage(file.get())) {
        image->drop();
    }
    return 0;
}

}  // namespace vertix::video::fuzz
