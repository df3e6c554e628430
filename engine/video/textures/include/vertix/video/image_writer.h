// Saving images and textures to files, one writer per file format (JPEG,
// TGA, PNG, DDS, PVR). The texture manager owns one of each, in that order,
// and uses the first whose extension test accepts the target name. Writers
// hold no state: one instance serves every file and thread.
#pragma once

#include <cstdint>

#include "vertix/io/write_file.h"
#include "vertix/ref_counted.h"
#include "vertix/video/image.h"
#include "vertix/video/texture.h"

namespace vertix::video {

class IImageWriter : public IRefCounted {
public:
    virtual bool acceptsWriteExtension(const char* fileName) const = 0;
    // Writes an image; `parameter` is the JPEG quality (0: 75), unused by the
    // other writers. The base hands the image to writeLevels as a 2D
    // texture: its top level and, when it has mipmaps, the full chain.
    virtual bool writeImage(io::IWriteFile* file, CImage* image, uint32_t parameter) const;
    // Writes a texture's client data: level 0 alone when that is all the
    // texture holds, else every level of every face.
    virtual bool writeTexture(io::IWriteFile* file, ITexture* texture, uint32_t parameter) const;
    // Writes `levelCount` levels described by `description` (for cube maps
    // the pointers run face by face); false for writers that cannot.
    virtual bool writeLevels(io::IWriteFile* file, const STextureDescription& description,
                             const void* const* levels, uint32_t levelCount,
                             uint32_t parameter) const;
};

// Creation functions; each answers a new writer with its count at 0.
IImageWriter* createImageWriterJPG();
IImageWriter* createImageWriterTGA();
IImageWriter* createImageWriterPNG();
IImageWriter* createImageWriterDDS();
IImageWriter* createImageWriterPVR();

// The built-in writers in the order they are asked; the first that accepts
// `fileName` writes `image`. False when none accepts or every accepting
// writer fails.
bool writeImageToFile(io::IWriteFile* file, CImage* image, uint32_t parameter);

}  // namespace vertix::video
