#include "ui/render/bitmap_info.h"

#include <cstring>

#include "ui/render/engine_render_handler.h"
#include "ui/render/render_handler.h"
#include "ui/script/containers.h"
#include "ui/script/host.h"
#include "ui/script/image.h"
#include "vertix/video/texture_manager.h"

namespace swf {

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
    delete descriptor.image;
    return new BitmapInfo(descriptor);
}

BitmapDescriptor imageDescriptor(int32_t kind, ImageBase* image, const char* label) {
    BitmapDescriptor d;
    d.kind = kind;
    d.image = image;
    d.width = d.imageWidth = image != nullptr ? image->width : 0;
    d.height = d.imageHeight = image != nullptr ? image->height : 0;
    d.label = label != nullptr ? label : "";
    return d;
}

}  // namespace

BitmapInfo* makePlaceholderBitmap(int32_t width, int32_t height) {
    ImageAlpha* image = ImageAlpha::create(8, 8);
    if (image != nullptr) {
        std::memset(image->data, 255, static_cast<size_t>(image->pitch) * 8);
    }
    BitmapDescriptor d = imageDescriptor(BitmapDescriptor::kAlpha, image, "");
    d.width = width;
    d.height = height;
    return makeBitmap(d);
}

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
    auto* engine = dynamic_cast<EngineRenderHandler*>(renderHandler());
    if (engine == nullptr || engine->driver() == nullptr ||
        engine->driver()->getTextureManager() == nullptr) {
        return nullptr;
    }
    vertix::Ref<vertix::video::ITexture> texture =
        engine->driver()->getTextureManager()->getTexture(name, nullptr);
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
        texture->drop();
        return nullptr;
    }
    BitmapDescriptor d = handler->describeTexture(texture);
    BitmapInfo* bitmap = handler->createBitmapInfo(d);
    // describeTexture took one reference for the descriptor and the lookup
    // another; the bitmap holds its own.
    if (d.texture != nullptr) {
        d.texture->drop();
    }
    texture->drop();
    if (bitmap != nullptr && size.width > 0 && size.height > 0) {
        bitmap->width = size.width;
        bitmap->height = size.height;
    }
    return bitmap;
}

}  // namespace swf
