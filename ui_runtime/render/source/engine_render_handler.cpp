#include "ui/render/engine_render_handler.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "ui/render/render_target_math.h"
#include "ui/script/containers.h"
#include "ui/script/image.h"
#include "vertix/io/read_file.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/texture_manager.h"

namespace swf {

namespace video = vertix::video;

namespace {

// The texture manager creates textures while the driver's option 1 is off
// and with the mip-map flag the bitmap asked for; both are given back as
// they were, whatever the creation did.
class TextureCreationScope {
public:
    TextureCreationScope(video::IVideoDriver* driver, bool mipmaps) : driver_(driver) {
        optionWasOn_ = driver_->hasOption(video::EDO_TEXTURE_DEFAULT);
        if (optionWasOn_) {
            driver_->setOption(video::EDO_TEXTURE_DEFAULT, false);
        }
        manager_ = driver_->getTextureManager();
        if (manager_ != nullptr) {
            savedFlags_ = manager_->getCreationFlags();
            manager_->setCreationFlags(mipmaps ? savedFlags_ | video::ETCF_GENERATE_MIPMAPS
                                               : savedFlags_ & ~video::ETCF_GENERATE_MIPMAPS);
        }
    }
    ~TextureCreationScope() {
        if (manager_ != nullptr) {
            manager_->setCreationFlags(savedFlags_);
        }
        if (driver_->hasOption(video::EDO_TEXTURE_DEFAULT) != optionWasOn_) {
            driver_->setOption(video::EDO_TEXTURE_DEFAULT, optionWasOn_);
        }
    }
    TextureCreationScope(const TextureCreationScope&) = delete;
    TextureCreationScope& operator=(const TextureCreationScope&) = delete;

    video::CTextureManager* manager() const { return manager_; }

private:
    video::IVideoDriver* driver_;
    video::CTextureManager* manager_ = nullptr;
    uint32_t savedFlags_ = 0;
    bool optionWasOn_ = false;
};

// The engine image of a runtime image: alpha bytes as A8, RGB as the bytes
// 255, R, G, B and RGBA as A, R, G, B per pixel (A8R8G8B8). Sized by the
// image itself, never by what the descriptor claims, so that a descriptor
// larger than its image cannot make the copy read past the pixels.
vertix::Ref<video::CImage> convertImage(const ImageBase& image) {
    if (image.width <= 0 || image.height <= 0 || image.data == nullptr) {
        return nullptr;
    }
    const bool alpha = image.kind == ImageBase::kAlpha;
    const uint32_t format = alpha ? video::EPF_A8 : video::EPF_A8R8G8B8;
    const vertix::core::dimension2d<uint32_t> size(static_cast<uint32_t>(image.width),
                                                   static_cast<uint32_t>(image.height));
    vertix::Ref<video::CImage> out(new video::CImage(format, size));
    if (out->getData() == nullptr || out->getDimension().width != size.width) {
        return nullptr;
    }
    const int64_t pitch = out->getPitch();
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* src = image.data + static_cast<int64_t>(image.pitch) * y;
        uint8_t* dst = out->getData() + pitch * y;
        if (alpha) {
            std::memcpy(dst, src, static_cast<size_t>(image.width));
            continue;
        }
        const bool rgb = image.kind == ImageBase::kRgb;
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = src + static_cast<int64_t>(x) * (rgb ? 3 : 4);
            uint8_t* q = dst + static_cast<int64_t>(x) * 4;
            q[0] = rgb ? 255 : p[3];
            q[1] = p[0];
            q[2] = p[1];
            q[3] = p[2];
        }
    }
    return out;
}

// The name a bitmap registers its texture under. The name carries the
// bitmap's address, so a texture still registered under it belongs to a dead
// bitmap that lived at this address and is still held elsewhere (a batch's
// current texture): reusing it would show the dead bitmap's picture, so a
// free variant of the name is taken instead.
std::string freeTextureName(video::CTextureManager* manager, const std::string& name) {
    std::string unique;
    vertix::Ref<video::ITexture> taken;
    if (manager->makeUniqueName(name.c_str(), false, unique, taken) && !unique.empty()) {
        return unique;
    }
    return name;
}

bool validFilter(int32_t index) {
    return index >= 0 && index <= static_cast<int32_t>(video::ETFT_LINEAR_MIPMAP_LINEAR);
}

}  // namespace

// ---- EngineBitmapInfo ----

EngineBitmapInfo::EngineBitmapInfo(const BitmapDescriptor& d, video::IVideoDriver* videoDriver)
    : BitmapInfo(d), driver(videoDriver) {
    switch (d.kind) {
        case BitmapDescriptor::kAlpha:
        case BitmapDescriptor::kRgb:
        case BitmapDescriptor::kRgba:
            if (d.image != nullptr) {
                pendingImage_ = convertImage(*d.image);
            }
            break;
        case BitmapDescriptor::kTexture:
            texture_ = d.texture;
            break;
        case BitmapDescriptor::kFile:
            if (d.fileBytes != nullptr && d.fileBytes->size() > 0) {
                pendingFile_.assign(d.fileBytes->data(), d.fileBytes->data() + d.fileBytes->size());
            }
            break;
        case BitmapDescriptor::kRenderTarget:
            if (d.renderTarget != nullptr && d.texture != nullptr) {
                renderTarget_ = d.renderTarget;
                texture_ = d.texture;
            } else {
                makeRenderTarget();
            }
            break;
        default:
            break;
    }
}

EngineBitmapInfo::~EngineBitmapInfo() {
    renderTarget_ = nullptr;
    dropTexture();
}

std::string EngineBitmapInfo::textureName() const {
    std::string name(label.size() + 64, '\0');
    const int n = std::snprintf(name.data(), name.size(), "swf_%s_0x%p", label.c_str(),
                                static_cast<const void*>(this));
    name.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return name;
}

void EngineBitmapInfo::dropTexture() {
    pendingImage_ = nullptr;
    pendingFile_.clear();
    pendingFile_.shrink_to_fit();
    if (!texture_) {
        return;
    }
    video::CTextureManager* manager = driver != nullptr ? driver->getTextureManager() : nullptr;
    // Only textures made under this bitmap's own name leave the manager; a
    // texture handed in (kind 4, setTexture) belongs to whoever made it.
    if (manager != nullptr && ownsRegistration_) {
        manager->removeTexture(texture_);
    }
    ownsRegistration_ = false;
    texture_ = nullptr;
}

void EngineBitmapInfo::makeRenderTarget() {
    if (driver == nullptr || width <= 0 || height <= 0) {
        return;
    }
    TextureCreationScope scope(driver.get(), false);
    if (scope.manager() == nullptr) {
        return;
    }
    const std::string name = freeTextureName(scope.manager(), textureName());
    // A driver without textures of any size (OpenGL ES 1.1) refuses a target
    // of the bitmap's own size: it gets one of the next powers of two, and
    // the bitmap occupies its corner (uMax, vMax), as a picture in a larger
    // texture does, so that everything drawing it reads only its part.
    const bool anySize = driver->queryFeature(video::EDF_TEXTURE_NPOT_LIMITED);
    const int32_t textureWidth = anySize ? width : nextPowerOfTwo(width);
    const int32_t textureHeight = anySize ? height : nextPowerOfTwo(height);
    video::STextureDescription description;
    description.type = video::ETT_2D;
    description.pixelFormat = video::EPF_R8G8B8A8;
    description.width = static_cast<uint32_t>(textureWidth);
    description.height = static_cast<uint32_t>(textureHeight);
    description.renderTarget = 1;
    texture_ = scope.manager()->addTexture(name.c_str(), description, false);
    ownsRegistration_ = texture_ != nullptr;
    if (texture_) {
        uMax = static_cast<float>(width) / static_cast<float>(textureWidth);
        vMax = static_cast<float>(height) / static_cast<float>(textureHeight);
        renderTarget_ = driver->createRenderTargetForTexture(texture_, 0, 0);
    }
}

void EngineBitmapInfo::realize() {
    if (texture_ || driver == nullptr || (!pendingImage_ && pendingFile_.empty())) {
        return;
    }
    TextureCreationScope scope(driver.get(), mipmapsRequested);
    if (scope.manager() == nullptr) {
        return;
    }
    const std::string name = freeTextureName(scope.manager(), textureName());
    if (pendingImage_) {
        // A linear layout of uniform pitch lets the driver build the chain
        // from level 0; an image with levels of its own keeps them.
        const uint32_t layout = mipmapsRequested &&
                                        driver->queryFeature(video::EDF_GENERATE_MIPMAP) &&
                                        pendingImage_->getMipLevelCount() <= 1
                                    ? video::ETL_LINEAR_UNIFORM_PITCH
                                    : 255;
        texture_ =
            scope.manager()->addTextureFromImage(name.c_str(), pendingImage_.get(), false, layout);
    } else {
        vertix::Ref<vertix::io::IReadFile> file = vertix::io::createMemoryReadFile(
            pendingFile_.data(), static_cast<int64_t>(pendingFile_.size()), name.c_str(), false);
        if (file) {
            texture_ = scope.manager()->getTextureFromFile(file.get(), name.c_str());
        }
    }
    ownsRegistration_ = texture_ != nullptr;
    pendingImage_ = nullptr;
    pendingFile_.clear();
    pendingFile_.shrink_to_fit();
    if (texture_) {
        setMinFilter(minFilter_);
        setMipFilter(mipFilter_);
    }
}

void EngineBitmapInfo::releaseTexture() {
    dropTexture();
}

void EngineBitmapInfo::shareClientData(BitmapInfo* other) {
    realize();
    auto* source = dynamic_cast<EngineBitmapInfo*>(other);
    if (!texture_ || source == nullptr) {
        return;
    }
    source->realize();
    if (source->texture_ && source->texture_->hasState() && texture_->hasState()) {
        texture_->setClientData(source->texture_->getData(), false, false);
    }
}

void* EngineBitmapInfo::lockPixels() {
    realize();
    if (!texture_ || !texture_->hasState()) {
        return nullptr;
    }
    // A texture the driver already holds keeps no pixels of its own: the
    // writer gets a zeroed block to fill, given here rather than by the map
    // (which warns that it had to make one for a bound texture).
    if (texture_->getData() == nullptr && texture_->getClientDataSize() > 0) {
        texture_->setClientData(new uint8_t[texture_->getClientDataSize()](), true, false);
    }
    return texture_->map(2, 0, 0);
}

void EngineBitmapInfo::unlockPixels() {
    if (texture_ && texture_->hasState()) {
        texture_->unmap();
    }
}

void EngineBitmapInfo::setTexture(video::ITexture* texture) {
    renderTarget_ = nullptr;
    dropTexture();
    texture_ = texture;
}

// The engine has one minification filter that carries the mip mode; a
// mip filter index is a filter with a mip mode, so it replaces the plain one.
void EngineBitmapInfo::setMipFilter(int32_t index) {
    if (!validFilter(index)) {
        return;
    }
    mipFilter_ = index;
    if (texture_ && texture_->hasState() && video::isMipmapFilter(static_cast<uint32_t>(index))) {
        texture_->setMinFilter(static_cast<uint32_t>(index));
    }
}

void EngineBitmapInfo::setMinFilter(int32_t index) {
    if (!validFilter(index)) {
        return;
    }
    minFilter_ = index;
    if (texture_ && texture_->hasState()) {
        texture_->setMinFilter(static_cast<uint32_t>(index));
    }
}

int32_t EngineBitmapInfo::getWidth() const {
    if (texture_) {
        return static_cast<int32_t>(texture_->getWidth());
    }
    if (pendingImage_) {
        return static_cast<int32_t>(pendingImage_->getDimension().width);
    }
    return width;
}

int32_t EngineBitmapInfo::getHeight() const {
    if (texture_) {
        return static_cast<int32_t>(texture_->getHeight());
    }
    if (pendingImage_) {
        return static_cast<int32_t>(pendingImage_->getDimension().height);
    }
    return height;
}

video::ITexture* EngineBitmapInfo::getTexture() {
    if (!texture_) {
        return nullptr;
    }
    texture_->grab();
    return texture_.get();
}

// ---- The movie-driven handler ----

namespace {

RenderConfig gRenderConfig;
int32_t gMovieRoots = 0;
RenderHandler* gMovieHandler = nullptr;

}  // namespace

void setRenderConfig(const RenderConfig& config) {
    gRenderConfig = config;
}

const RenderConfig& renderConfig() {
    return gRenderConfig;
}

void retainMovieRenderHandler() {
    if (++gMovieRoots == 1 && renderHandler() == nullptr && gRenderConfig.driver != nullptr) {
        gMovieHandler = new EngineRenderHandler(gRenderConfig);
        installRenderHandler(gMovieHandler);
    }
}

void releaseMovieRenderHandler() {
    if (gMovieRoots > 0 && --gMovieRoots == 0 && gMovieHandler != nullptr) {
        if (renderHandler() == gMovieHandler) {
            installRenderHandler(nullptr);
        }
        gMovieHandler = nullptr;
    }
}

// ---- EngineRenderHandler: construction, bitmaps, visibility ----

EngineRenderHandler::EngineRenderHandler(const RenderConfig& config)
    : driver_(config.driver), host_(config.host) {
    initBatching();
    initEffects();
    initRenderTargets(config);
}

EngineRenderHandler::~EngineRenderHandler() {
    // Destroyed by whoever installed it last: the movies no longer own it.
    if (gMovieHandler == this) {
        gMovieHandler = nullptr;
    }
    releaseRenderTargets();
    releaseEffects();
    releaseBatching();
    mainList.clear();
    driver_ = nullptr;
}

BitmapInfo* EngineRenderHandler::createBitmapInfo(const BitmapDescriptor& descriptor) {
    auto* bitmap = new EngineBitmapInfo(descriptor, driver_.get());
    // The image is handed over: its pixels now live in the engine image.
    if (descriptor.kind >= BitmapDescriptor::kAlpha && descriptor.kind <= BitmapDescriptor::kRgba) {
        delete descriptor.image;
    }
    return bitmap;
}

BitmapDescriptor EngineRenderHandler::describeTexture(video::ITexture* texture) {
    BitmapDescriptor d;
    if (texture == nullptr) {
        return d;
    }
    d.kind = BitmapDescriptor::kTexture;
    d.width = static_cast<int32_t>(texture->getWidth());
    d.height = static_cast<int32_t>(texture->getHeight());
    texture->grab();
    d.texture = texture;
    return d;
}

bool EngineRenderHandler::isVisible(const Rect& r) {
    return !(r.xMax < 0 || r.xMin > movieWidth_ || r.yMax < 0 || r.yMin > movieHeight_);
}

}  // namespace swf
