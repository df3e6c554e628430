// One fuzz body for the picture readers (BMP, JPEG, PNG, TGA): the input is
// a file; the signature test and the header run on everything, the texture
// load and the whole-file image only on pictures of modest size, so that a
// run spends its time in the decoders rather than in huge allocations.
#pragma once

#include "container_reader_fuzz.h"

namespace vertix::video::fuzz {

inline int runPictureReader(IImageReader* reader, const uint8_t* data, size_t size,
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
    file->seek(0);
    STextureDescription d;
    d.type = ETT_2D;
    d.pixelFormat = EPF_A8R8G8B8;
    d.width = d.height = d.depth = 1;
    if (!held->readHeader(file.get(), d) || d.width > 1024 || d.height > 1024) {
        return 0;
    }
    if (d.pixelFormat < EPF_UNKNOWN) {
        boost::intrusive_ptr<ITexture> texture(new CFuzzTexture(driver.get(), d));
        held->loadData(file.get(), d, texture.get());
    }
    file->seek(0);
    if (CImage* image = held->loadImage(file.get())) {
        image->drop();
    }
    return 0;
}

}  // namespace vertix::video::fuzz
