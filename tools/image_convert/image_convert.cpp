// Converts an image file into another format by the target's extension: any
// file a built-in image reader can read whole (BMP, DDS, JPEG, PNG, PVR, TGA)
// to any built-in writer (JPEG, TGA, PNG, DDS, PVR). The content pipeline
// uses it to turn source pictures into the formats the game loads.
//
//   image_convert INPUT OUTPUT [QUALITY]
//
// QUALITY is the JPEG quality (1 to 100, default 75). When the writer cannot
// take the input's pixel format, the image is converted to R8G8B8A8 (or
// R8G8B8 for JPEG) first. Exit status 0 on success, 1 on failure, 2 on usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vertix/io/read_file.h"
#include "vertix/io/write_file.h"
#include "vertix/logger.h"
#include "vertix/stderr_logger.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/image_writer.h"
#include "vertix/video/texture.h"

namespace {

using namespace vertix;
using namespace vertix::video;

// A texture with client data only: no driver, nothing uploaded.
class CClientTexture : public ITexture {
public:
    explicit CClientTexture(const STextureDescription& d)
        : ITexture("image_convert", nullptr, d, d.pixelFormat, d.layout) {}
};

// The top level (face 0, level 0) of a 2D file as an image; null for other
// textures.
CImage* readTopLevel(IImageReader& reader, io::IReadFile* file) {
    STextureDescription d;
    d.type = ETT_2D;
    d.pixelFormat = EPF_A8R8G8B8;
    d.width = d.height = d.depth = 1;
    file->seek(0);
    if (!reader.readHeader(file, d)) {
        return nullptr;
    }
    if ((d.type != ETT_2D && d.type != ETT_1D) || d.pixelFormat >= EPF_UNKNOWN) {
        return nullptr;
    }
    d.mipmaps = 0;
    boost::intrusive_ptr<ITexture> texture(new CClientTexture(d));
    file->seek(0);
    if (!reader.loadData(file, d, texture.get())) {
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(texture->map(0, 0, 0));
    if (!pixels) {
        return nullptr;
    }
    auto* image = new CImage(d.pixelFormat, core::dimension2d<uint32_t>(d.width, d.height), pixels,
                             false, true);
    texture->unmap();
    image->grab();
    return image;
}

// The readers in the texture manager's order: signatures first, then
// extensions.
CImage* readImage(io::IReadFile* file) {
    IImageReader* (*const creators[])() = {
        createImageReaderPVR, createImageReaderDDS, createImageReaderKTX, createImageReaderBMP,
        createImageReaderJPG, createImageReaderTGA, createImageReaderPNG};
    Ref<IImageReader> readers[7];
    for (int i = 0; i < 7; ++i) {
        readers[i] = Ref<IImageReader>(creators[i]());
    }
    IImageReader* chosen = nullptr;
    for (Ref<IImageReader>& reader : readers) {
        file->seek(0);
        if (reader->acceptsSignature(file)) {
            chosen = reader.get();
            break;
        }
    }
    for (int i = 0; i < 7 && !chosen; ++i) {
        if (readers[i]->acceptsExtension(file->getFileName())) {
            chosen = readers[i].get();
        }
    }
    file->seek(0);
    if (!chosen) {
        std::fprintf(stderr, "image_convert: %s: no reader knows this file\n", file->getFileName());
        return nullptr;
    }
    // The texture path takes every format a reader knows (the whole-file
    // path of DDS takes only DXT, of KTX none); cube maps and volumes still
    // go the whole-file way.
    if (CImage* image = readTopLevel(*chosen, file)) {
        return image;
    }
    file->seek(0);
    return chosen->canLoadImage() ? chosen->loadImage(file) : nullptr;
}

bool isJpegName(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot && (std::strcmp(dot, ".jpg") == 0 || std::strcmp(dot, ".jpeg") == 0 ||
                   std::strcmp(dot, ".JPG") == 0 || std::strcmp(dot, ".JPEG") == 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: image_convert INPUT OUTPUT [QUALITY]\n");
        return 2;
    }
    uint32_t quality = 0;
    if (argc == 4) {
        char* end = nullptr;
        const long value = std::strtol(argv[3], &end, 10);
        if (!end || *end != '\0' || value < 1 || value > 100) {
            std::fprintf(stderr, "image_convert: quality must be 1 to 100\n");
            return 2;
        }
        quality = static_cast<uint32_t>(value);
    }
    // Engine messages go to stderr so that a refusal says why.
    Ref<CStderrLogger> logger(new CStderrLogger("image_convert", ELL_WARNING));
    setLogger(logger.get());
    int status = 1;
    {
        Ref<io::IReadFile> in = io::createReadFile(argv[1]);
        if (!in) {
            std::fprintf(stderr, "image_convert: cannot open %s\n", argv[1]);
        } else if (CImage* image = readImage(in.get())) {
            Ref<io::IWriteFile> out = io::createWriteFile(argv[2], false, false);
            if (!out) {
                std::fprintf(stderr, "image_convert: cannot create %s\n", argv[2]);
            } else {
                bool written = writeImageToFile(out.get(), image, quality);
                if (!written) {
                    // The writer may not take this pixel format: try again
                    // from a plain 8-bit copy.
                    out->close();
                    out = io::createWriteFile(argv[2], false, false);
                    Ref<CImage> plain(
                        new CImage(isJpegName(argv[2]) ? EPF_R8G8B8 : EPF_R8G8B8A8, image));
                    written = out && plain->getPixelFormat() != EPF_UNKNOWN &&
                              writeImageToFile(out.get(), plain.get(), quality);
                }
                if (out) {
                    out->close();
                }
                if (written) {
                    status = 0;
                } else {
                    std::fprintf(stderr, "image_convert: cannot write %s\n", argv[2]);
                    std::remove(argv[2]);
                }
            }
            image->drop();
        }
    }
    setLogger(nullptr);
    return status;
}
