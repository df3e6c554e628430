// The contract every image file reader keeps. The texture manager owns one
// instance of each built-in reader, asks them in turn whether they know a file
// (signature first, then extension) and then either reads the whole file into
// a CImage or, for textures, reads the header into a texture description and
// later the pixel data straight into the texture (possibly on a worker
// thread). Readers hold no state: one instance serves every file and thread.
#pragma once

#include <cstdint>

#include "vertix/io/read_file.h"
#include "vertix/ref_counted.h"
#include "vertix/video/image.h"
#include "vertix/video/texture.h"

namespace vertix::video {

class IImageReader : public IRefCounted {
public:
    // True when the name carries one of the reader's extensions.
    virtual bool acceptsExtension(const char* fileName) const = 0;
    // True when the bytes at the file's start (or end) carry the format's
    // signature. Reads from the current position (or seeks itself) and may
    // leave the position anywhere: the caller puts it back.
    virtual bool acceptsSignature(io::IReadFile* file) const = 0;
    // The whole file as a new image holding one reference for the caller, or
    // null after a logged error.
    virtual CImage* loadImage(io::IReadFile* file) const = 0;
    // True for every built-in reader: textures load through readHeader and
    // loadData rather than through loadImage.
    virtual bool loadsTexturesDirectly() const { return true; }
    // True when loadImage can produce an image (false only for KTX).
    virtual bool canLoadImage() const { return true; }
    // Fills what the file fixes of `description` (leaves the rest as the
    // caller preset it); true when the file can become a texture.
    virtual bool readHeader(io::IReadFile* file, STextureDescription& description) const = 0;
    // Reads the header again, checks the size still matches `description`
    // and fills `texture` with every face and level.
    virtual bool loadData(io::IReadFile* file, const STextureDescription& description,
                          ITexture* texture) const = 0;
    // False for every built-in reader.
    virtual bool secondFixedQuery() const { return false; }
};

// Logs "loading <file name>: <reason>" at the error level; the readers'
// common refusal. Returns false so a reader can `return refuseImage(...)`.
bool refuseImage(io::IReadFile* file, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The text a reader logs when loadData finds a size other than the one
// readHeader described: "loading %s: <FORMAT> Format does not support loading
// of low res mipmap".
bool refuseLowResMipmap(io::IReadFile* file, const char* formatName);

// The check loadData of a file with one level (BMP, JPEG, PNG, TGA) makes
// against the texture it fills: the loader hands over the file's own header
// and a texture of any size, and a file of one level can fill only a texture
// of its own size. Logs the low-res refusal above otherwise.
bool textureFitsSingleLevel(io::IReadFile* file, const ITexture* texture, uint32_t width,
                            uint32_t height, const char* formatName);

// True when the PNG reader lets libpng pass over chunks whose checksums
// fail. Always false in the engine; the PNG fuzz target links its own
// definition that answers true, so that mutated inputs reach the decoder.
bool pngReaderIgnoresChecksums();

// Creation functions of the built-in readers, each answering a new reader
// with its count at 0 (the texture manager takes the reference). Defined by
// each reader's own file.
IImageReader* createImageReaderPVR();
IImageReader* createImageReaderDDS();
IImageReader* createImageReaderKTX();
IImageReader* createImageReaderBMP();
IImageReader* createImageReaderJPG();
IImageReader* createImageReaderTGA();
IImageReader* createImageReaderPNG();

}  // namespace vertix::video
