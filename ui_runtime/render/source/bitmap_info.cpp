/*
 * Makes the bitmaps that movies draw with, from images in memory, encoded file bytes, or names the
 * host or the engine's texture manager can resolve. The image and file creators fill a
 * BitmapDescriptor and pass it to the installed render handler, or fall back to a bare BitmapInfo
 * when there is none. Lookups by name or path ask the host first, and a bitmap it returns is used
 * as it is. loadPictureFile checks path, file size, header and texture limit in that order before
 * it makes anything, and each refusal is logged and gives null.
 */
#include "ui/render/bitmap_info.h"

#include <cstring>

#include "ui/render/engine_render_handler.h"
#include "ui/render/render_handler.h"
#include "ui/script/containers.h"
#include "ui/script/host.h"
#include "ui/script/image.h"
#include "vertix/io/read_file.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/texture_manager.h"

namespace swf {

// Takes over just the kind, logical size and label. The descriptor's image, file bytes and texture
// are left alone, so whoever calls this directly must still settle their ownership.
BitmapInfo::BitmapInfo(const BitmapDescriptor& descriptor)
    : kind(descriptor.kind),
      width(descriptor.width),
      height(descriptor.height),
      label(descriptor.label != nullptr ? descriptor.label : "") {}

BitmapInfo::~BitmapInfo() = default;

namespace {

// Asks the installed handler; without one the image is not kept and the
// bitmap is a bare logical size.
BitmapInfo* makeBitmap(const BitmapDescriptor& descriptor) {
    if (RenderHandler* handler = renderHandler()) {
        return handler->createBitmapInfo(descriptor);
    }
    // The creators hand their image over, so with no handler to receive it, it has to be freed
    // here or it would leak. File bytes are only borrowed and stay untouched.
    delete descriptor.image;
    return new BitmapInfo(descriptor);
}

BitmapDescriptor imageDescriptor(int32_t kind, ImageBase* image, const char* label) {
    BitmapDescriptor d;
    d.kind = kind;
    d.image = image;
    // Logical and image size start out equal; a caller that wants them to differ overwrites width
    // and height afterwards. A null image gives 0 x 0.
    d.width = d.imageWidth = image != nullptr ? image->width : 0;
    d.height = d.imageHeight = image != nullptr ? image->height : 0;
    d.label = label != nullptr ? label : "";
    return d;
}

}  // namespace

BitmapInfo* makePlaceholderBitmap(int32_t width, int32_t height) {
    ImageAlpha* image = ImageAlpha::create(8, 8);
    if (image != nullptr) {
        // Pitch times 8 rows fills the whole buffer, including any padding at the row ends.
        std::memset(image->data, 255, static_cast<size_t>(image->pitch) * 8);
    }
    BitmapDescriptor d = imageDescriptor(BitmapDescriptor::kAlpha, image, "");
    // Only the logical size changes: a 200 x 100 placeholder still has imageWidth and imageHeight
    // 8.
    d.width = width;
    d.height = height;
    return makeBitmap(d);
}

// The caller gives up the image with this call: without a handler it is already deleted on return.
BitmapInfo* createAlphaBitmap(ImageAlpha* image) {
    return makeBitmap(imageDescriptor(BitmapDescriptor::kAlpha, image, ""));
}

BitmapInfo* createRGBBitmap(ImageRgb* image, const char* label) {
    return makeBitmap(imageDescriptor(BitmapDescriptor::kRgb, image, label));
}

BitmapInfo* createRGBABitmap(ImageRgba* image, const char* label) {
    return makeBitmap(imageDescriptor(BitmapDescriptor::kRgba, image, label));
}

BitmapInfo* createFileBitmap(int32_t width, int32_t height, const ByteBuffer& fileBytes,
                             const char* label) {
    BitmapDescriptor d;
    d.kind = BitmapDescriptor::kFile;
    d.width = width;
    d.height = height;
    // The descriptor points at the caller's buffer without copying it, so the buffer must outlive
    // the makeBitmap call.
    d.fileBytes = &fileBytes;
    d.label = label != nullptr ? label : "";
    return makeBitmap(d);
}

vertix::video::ITexture* findBitmapTexture(const char* name, BitmapTextureSize& size) {
    if (HostInterface* host = hostInterface()) {
        if (vertix::video::ITexture* texture = host->getBitmapTexture(name, size)) {
            return texture;
        }
    }
    // The cast also gives null when no handler is installed or when it is not the engine's class,
    // so both cases end in the null return below.
    auto* engine = dynamic_cast<EngineRenderHandler*>(renderHandler());
    if (engine == nullptr || engine->driver() == nullptr ||
        engine->driver()->getTextureManager() == nullptr) {
        return nullptr;
    }
    vertix::Ref<vertix::video::ITexture> texture =
        engine->driver()->getTextureManager()->getTexture(name, nullptr);
    // Detaching passes the Ref's reference to the caller, who must drop it. The size argument is
    // not written on this path and keeps the caller's values.
    return texture.detach();
}

BitmapInfo* createBitmapByName(const char* name) {
    if (HostInterface* host = hostInterface()) {
        if (BitmapInfo* bitmap = host->getBitmapInfo(name)) {
            return bitmap;
        }
    }
    RenderHandler* handler = renderHandler();
    BitmapTextureSize size;
    vertix::video::ITexture* texture = findBitmapTexture(name, size);
    if (texture == nullptr) {
        return nullptr;
    }
    if (handler == nullptr) {
        // The host can supply a texture even when no handler exists, and the lookup's reference
        // must still be given back.
        texture->drop();
        return nullptr;
    }
    BitmapDescriptor d = handler->describeTexture(texture);
    // The bitmap has to take its reference before the two drops below, or they could free the
    // texture under it.
    BitmapInfo* bitmap = handler->createBitmapInfo(d);
    // describeTexture took one reference for the descriptor and the lookup
    // another; the bitmap holds its own.
    if (d.texture != nullptr) {
        d.texture->drop();
    }
    texture->drop();
    // The logical size is replaced only if the lookup filled in both sides; otherwise the bitmap
    // keeps the one it got from the descriptor.
    if (bitmap != nullptr && size.width > 0 && size.height > 0) {
        bitmap->width = size.width;
        bitmap->height = size.height;
    }
    return bitmap;
}

namespace {

// The picture's size from its header, through the engine's own readers of
// the file kinds a movie may load, asked as the texture manager asks them:
// by signature first, then by the name's extension (a TGA without footer
// has no signature); false when none knows the bytes.
bool pictureSize(const ByteBuffer& bytes, const char* name, int32_t* width, int32_t* height) {
    using namespace vertix;
    // The creators hand out readers nobody holds yet: each Ref takes the
    // first reference.
    const Ref<video::IImageReader> readers[] = {
        Ref<video::IImageReader>(video::createImageReaderPNG()),
        Ref<video::IImageReader>(video::createImageReaderJPG()),
        Ref<video::IImageReader>(video::createImageReaderBMP()),
        Ref<video::IImageReader>(video::createImageReaderTGA())};
    // All four readers try the signature before any tries the extension, so JPEG data named
    // "a.png" is claimed by the JPG reader in pass 0.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Ref<video::IImageReader>& reader : readers) {
            Ref<io::IReadFile> file =
                io::createMemoryReadFile(bytes.data(), bytes.size(), name, false);
            if (!reader || !file ||
                !(pass == 0 ? reader->acceptsSignature(file.get())
                            : reader->acceptsExtension(name))) {
                continue;
            }
            // The signature test may have moved the read position, and the header has to be read
            // from the start.
            file->seek(0);
            video::STextureDescription description;
            // The first reader to accept the file decides: a bad header ends the search instead of
            // moving on to the next reader. The upper bounds keep the casts to int32_t below from
            // overflowing.
            if (!reader->readHeader(file.get(), description) || description.width == 0 ||
                description.height == 0 || description.width > 0x7FFFFFFFu ||
                description.height > 0x7FFFFFFFu) {
                return false;
            }
            *width = static_cast<int32_t>(description.width);
            *height = static_cast<int32_t>(description.height);
            return true;
        }
    }
    return false;
}

}  // namespace

BitmapInfo* loadPictureFile(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        logError("error: a picture with no file name can't be loaded\n");
        return nullptr;
    }
    char clean[512];
    // Lookups and the new bitmap use the cleaned path, while the log messages show the path as the
    // movie gave it.
    if (!cleanHostPath(path, clean, sizeof clean)) {
        logError("error: picture '%s' refused: not a file of the movie's folders\n", path);
        return nullptr;
    }
    if (HostInterface* host = hostInterface()) {
        if (BitmapInfo* bitmap = host->getBitmapInfo(clean)) {
            return bitmap;
        }
    }
    HostFile* file = openHostPath(clean, "rb");
    if (file == nullptr || !file->isOpen()) {
        delete file;
        logError("error: picture '%s' can't be opened\n", path);
        return nullptr;
    }
    const int64_t size = file->size();
    // This must come before the narrowing to int32_t and the allocation below, which rely on a
    // positive, bounded size.
    if (size <= 0 || size > kMaxPictureFileBytes) {
        delete file;
        logError("error: picture '%s' of %lld bytes refused (limit %lld)\n", path,
                 static_cast<long long>(size), static_cast<long long>(kMaxPictureFileBytes));
        return nullptr;
    }
    ByteBuffer bytes;
    bytes.resize(static_cast<int32_t>(size));
    int32_t done = 0;
    // A read may return less than asked: 1000 bytes arriving as 600 and then 400 take two rounds,
    // with done going 0, 600, 1000. A result of 0 or less ends the loop, and the count check after
    // it catches the shortfall.
    while (done < bytes.size()) {
        const int32_t got = file->read(bytes.data() + done, bytes.size() - done);
        if (got <= 0) {
            break;
        }
        done += got;
    }
    delete file;
    if (done != bytes.size()) {
        logError("error: picture '%s' is cut short (%d of %d bytes)\n", path, done, bytes.size());
        return nullptr;
    }
    int32_t width = 0;
    int32_t height = 0;
    if (!pictureSize(bytes, clean, &width, &height)) {
        logError("error: '%s' is no picture this runtime reads\n", path);
        return nullptr;
    }
    RenderHandler* handler = renderHandler();
    const int32_t limit = handler != nullptr ? handler->maxTextureSize() : 0;
    // A limit of 0, from a missing handler or one that makes no textures, skips the check. With a
    // limit of 2048, a 2048 x 2048 picture passes and a 2049 x 10 one is refused.
    if (limit > 0 && (width > limit || height > limit)) {
        logError("error: picture '%s' of %d x %d exceeds the texture limit %d\n", path, width,
                 height, limit);
        return nullptr;
    }
    // The byte buffer is local and goes away on return, so the descriptor's pointer to it is good
    // only during this call.
    return createFileBitmap(width, height, bytes, clean);
}

}  // namespace swf
