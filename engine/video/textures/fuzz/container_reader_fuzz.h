// One fuzz body for every image reader: the input is a file. Its signature
// and header are read; a header the reader accepts, within the reader's own
// limits and the texture manager's largest texture, and that the manager
// lets through to be decoded (its device and budget check, as the game asks
// before every decode at the header's size), is loaded into a texture
// of its own size and format and made into an image as the converter does,
// then loaded again into a texture of another size and format (chosen by the
// input's last byte), as the loading road does with proxies and reduced
// chains. The whole-file image path runs too. Nothing is skipped for being
// large: what a reader lets through is what an attacker gets. (A target whose
// reader accepts headers far larger than their data may leave out the two
// decodes at the header's own size beyond a bound of its own; the header's
// checks and the load at another size still run.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "../../tests/stub_driver.h"
#include "vertix/io/read_file.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_manager.h"

namespace vertix::video::fuzz {

class CFuzzTexture : public ITexture {
public:
    CFuzzTexture(IVideoDriver* driver, const STextureDescription& d)
        : ITexture("fuzz", driver, d, d.pixelFormat, d.layout) {}
};

// The description of the other texture the input is loaded into.
inline STextureDescription otherTexture(STextureDescription d, uint8_t pick) {
    static constexpr uint32_t kFormats[] = {EPF_R8G8B8A8, EPF_R5G6B5,
                                            EPF_L8,       EPF_A8R8G8B8,
                                            EPF_R4G4B4A4, EPF_COMPRESSED_RGBA_S3TC_DXT1};
    switch (pick % 4) {
        case 0:  // a proxy or a reduced chain: half the size
            d.width = d.width > 1 ? d.width / 2 : 1;
            d.height = d.height > 1 ? d.height / 2 : 1;
            break;
        case 1:  // larger than the file
            d.width *= 2;
            d.height *= 2;
            break;
        case 2:  // the file's size, another format
            d.pixelFormat = kFormats[(pick / 4) % std::size(kFormats)];
            break;
        default:  // both
            d.width = d.width > 1 ? d.width / 2 : 1;
            d.pixelFormat = kFormats[(pick / 4) % std::size(kFormats)];
            break;
    }
    return d;
}

// Loads the file into a texture of `d` when the manager would make one.
inline void loadInto(IImageReader* reader, io::IReadFile* file, IVideoDriver* driver,
                     const STextureDescription& header, const STextureDescription& d,
                     bool makeImage) {
    if (!CTextureManager::isTextureSizeAllowed(d)) {
        return;
    }
    boost::intrusive_ptr<ITexture> texture(new CFuzzTexture(driver, d));
    file->seek(0);
    if (!reader->loadData(file, header, texture.get()) || !makeImage ||
        (d.type != ETT_2D && d.type != ETT_1D)) {
        return;
    }
    // The image converter's road: the top level as an image of its own.
    if (auto* pixels = static_cast<uint8_t*>(texture->map(0, 0, 0))) {
        auto* image = new CImage(d.pixelFormat, core::dimension2d<uint32_t>(d.width, d.height),
                                 pixels, false, true);
        texture->unmap();
        image->grab();
        image->drop();
    }
}

// `decodeAtFileSize` false leaves out what decodes the picture at the size its
// header gives (the load into a texture of that size and the whole-file
// image) and keeps the rest: the signature, the header with the reader's own
// size checks, and the load into a texture of another size, which the reader
// must refuse or fill without trusting the file's size.
inline int runImageReader(IImageReader* reader, const uint8_t* data, size_t size, const char* name,
                          bool decodeAtFileSize = true) {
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
    CTextureManager* manager = driver->getTextureManager();
    const bool header = held->readHeader(file.get(), d);
    if (header && d.pixelFormat < EPF_UNKNOWN) {
        const bool decodes = decodeAtFileSize && manager->acceptsImageSize(name, d);
        if (decodes) {
            loadInto(held.get(), file.get(), driver.get(), d, d, true);
        }
        const STextureDescription other = otherTexture(d, size ? data[size - 1] : 0);
        if (decodes || other.width != d.width || other.height != d.height) {
            loadInto(held.get(), file.get(), driver.get(), d, other, false);
        }
    }
    // The whole-file image, as the manager decodes it (a header it lets
    // through), and as the reader's own entry meets every file whose header
    // it refuses.
    if (decodeAtFileSize && (!header || manager->acceptsImageSize(name, d, true))) {
        file->seek(0);
        if (CImage* image = held->loadImage(file.get())) {
            image->drop();
        }
    }
    return 0;
}

// The container formats (DDS, KTX, PVR) and the pictures (BMP, JPEG, PNG,
// TGA) go through the same body.
inline int runContainerReader(IImageReader* reader, const uint8_t* data, size_t size,
                              const char* name) {
    return runImageReader(reader, data, size, name);
}

}  // namespace vertix::video::fuzz
