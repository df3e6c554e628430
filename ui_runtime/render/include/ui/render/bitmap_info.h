// Bitmaps as the render handler sees them: the request record that describes
// a new bitmap, the counted image object that stands for one, and the
// functions the tag loaders and the script classes make bitmaps with. With no
// render handler installed the functions give plain BitmapInfo objects that
// keep their logical size and never get a texture.
#pragma once

#include <cstdint>
#include <string>

#include "ui/script/ref_counted.h"

namespace vertix::video {
class ITexture;
class IRenderTarget;
}  // namespace vertix::video

namespace swf {

class ByteBuffer;
class ImageBase;
class ImageAlpha;
class ImageRgb;
class ImageRgba;
struct BitmapTextureSize;

// What createBitmapInfo is asked to make. For kinds 1-3 the image is handed
// over (destroyed once its pixels are copied); the caller keeps everything
// else.
struct BitmapDescriptor {
    enum Kind : int32_t {
        kEmpty = 0,
        kAlpha = 1,
        kRgb = 2,
        kRgba = 3,
        kTexture = 4,
        kFile = 5,
        kRenderTarget = 6,
    };

    int32_t kind = kEmpty;
    // The size the bitmap occupies in the movie, in pixels.
    int32_t width = 0;
    int32_t height = 0;
    // The size of the supplied image.
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    ImageBase* image = nullptr;
    vertix::video::IRenderTarget* renderTarget = nullptr;  // kind 6
    vertix::video::ITexture* texture = nullptr;            // kinds 4 and 6
    const ByteBuffer* fileBytes = nullptr;                 // kind 5: an encoded image file
    const char* label = "";
};

// One bitmap of the runtime: the part of its texture it occupies and its
// logical size. This base class is what exists without a render handler: it
// has no texture and its operations do nothing. Counted; movie definitions,
// fill styles, glyph pages and bitmap caches hold it.
class BitmapInfo : public RefCounted {
public:
    explicit BitmapInfo(const BitmapDescriptor& descriptor);
    ~BitmapInfo() override;

    // Makes the texture from a pending image or file (engine bitmaps).
    virtual void realize() {}
    virtual void releaseTexture() {}
    virtual BitmapInfo* identity() { return this; }
    // Must come before realize.
    virtual void requestMipmaps() {}
    // Points this texture's client pixels at the other bitmap's, not owned.
    virtual void shareClientData(BitmapInfo* /*other*/) {}
    // The texture's pixels mapped for writing; null without a texture.
    virtual void* lockPixels() { return nullptr; }
    virtual void unlockPixels() {}
    virtual void setTexture(vertix::video::ITexture* /*texture*/) {}
    virtual void setMipFilter(int32_t /*index*/) {}
    virtual void setMinFilter(int32_t /*index*/) {}
    virtual bool hasTexture() const { return false; }
    virtual int32_t getWidth() const { return width; }
    virtual int32_t getHeight() const { return height; }
    // A new engine reference the caller drops; null without a texture.
    virtual vertix::video::ITexture* getTexture() { return nullptr; }

    int32_t kind = 0;
    int32_t width = 0;
    int32_t height = 0;
    float uMin = 0, vMin = 0, uMax = 1, vMax = 1;
    std::string label;
};

// The bitmap-making functions of the loaders. Each one asks the installed
// render handler, or makes a base BitmapInfo when there is none. Images are
// handed over in every case (a base bitmap destroys its image at once). A
// new bitmap has count 0 until the caller holds it (RefPtr).
//
// An 8 x 8 alpha image of full coverage standing for a bitmap of the given
// logical size (an undecoded or refused picture).
BitmapInfo* makePlaceholderBitmap(int32_t width, int32_t height);
BitmapInfo* createAlphaBitmap(ImageAlpha* image);
BitmapInfo* createRGBBitmap(ImageRgb* image, const char* label);
BitmapInfo* createRGBABitmap(ImageRgba* image, const char* label);
BitmapInfo* createFileBitmap(int32_t width, int32_t height, const ByteBuffer& fileBytes,
                             const char* label);
// A texture by name: the host's texture, else the engine's texture of that
// file name. The caller drops the returned reference; null when neither
// knows the name.
vertix::video::ITexture* findBitmapTexture(const char* name, BitmapTextureSize& size);
// A bitmap by name: the host's own bitmap, else one over findBitmapTexture's
// texture (sized as the host says when it gives a positive size). Null when
// nobody knows the name or no render handler is installed to describe it.
BitmapInfo* createBitmapByName(const char* name);

// Picture files a movie loads by name are refused above this size, before
// anything is read.
inline constexpr int64_t kMaxPictureFileBytes = 32ll << 20;
// The picture loader of movies (a Loader's picture): the host's own bitmap
// of the name, else the file read through the runtime's one file opener
// (which refuses absolute, drive, scheme and escaping paths), sized from
// its image header (PNG, JPEG, BMP, TGA) and decoded when first drawn. A
// kind-5 bitmap of the picture's size, or null after a logged error for a
// refused, missing, oversized or unknown file.
BitmapInfo* loadPictureFile(const char* path);

}  // namespace swf
