// Texture files that are zip archives rather than images. A split texture
// keeps colour and alpha in two images (each may use a compressed format
// without alpha) and is joined at load time as a texture with a linked alpha
// texture; a multi-texture file holds several images, of which the one named
// like the requested file is used.
//
// Split archive: "SPLIT" (4 bytes, the alpha channel 0-3, little-endian), the
// first entry whose name begins with "rgb" and the first whose name begins
// with "alpha". Multi archive: a "MULTI" marker and one entry per texture
// name. Each part's source is recorded as the archive's name and the part's
// data offset in it, so a part can be re-read later only when it is stored
// uncompressed.
#pragma once

#include <cstdint>
#include <functional>

#include <boost/intrusive_ptr.hpp>

#include "vertix/io/read_file.h"
#include "vertix/video/texture.h"

namespace vertix::video {

// What decoding a container needs of the texture manager.
struct STextureContainerRoad {
    // Decodes one image through the readers: the file to read, the name and
    // offset its bytes are recorded under, the registry key and the existing
    // texture to load into (may be null). Null after a logged failure.
    std::function<boost::intrusive_ptr<ITexture>(io::IReadFile* file, const char* fileName,
                                                 int64_t offset, const char* key,
                                                 ITexture* existing)>
        decode;
    // Registers a decoded texture with the file name it came from.
    std::function<void(ITexture* texture, const char* fileName, ITexture* existing)> enroll;
    // The texture registered under a key (under the manager's lock), or null.
    std::function<boost::intrusive_ptr<ITexture>(const char* key)> find;
};

enum class ETextureContainerResult {
    // Not a container (or a multi file without the requested entry): decode
    // the file as a plain image from where it was.
    kNotContainer,
    kLoaded,
    kFailed,
};

// Decodes `file` as a split or multi-texture archive when `creationFlags`
// has 0x40 and the file begins with a zip local header. On kLoaded `result`
// holds the (rgb) texture; the alpha texture of a split file is registered
// under `key` + "-alpha" and linked to it. The file's position is put back
// for kNotContainer.
ETextureContainerResult decodeTextureContainer(io::IReadFile* file, const char* key,
                                               uint32_t creationFlags, ITexture* existingRgb,
                                               ITexture* existingAlpha,
                                               const STextureContainerRoad& road,
                                               boost::intrusive_ptr<ITexture>& result);

}  // namespace vertix::video
