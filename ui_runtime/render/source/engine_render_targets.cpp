// Render targets, the post-process pool, video frames and bitmap masks of the
// engine render handler. Bitmaps are never drawn into directly: drawing goes
// into a pooled power-of-two target that shares one depth buffer (so masks
// work inside it), and the finished rectangle is copied into the bitmap's own
// target.
#include "ui/render/engine_render_handler.h"

#include <algorithm>
#include <cstring>

#include "ui/render/engine_batch.h"
#include "ui/render/render_target_math.h"
#include "vertix/core/matrix4.h"
#include "vertix/video/image.h"
#include "vertix/video/render_target.h"
#include "vertix/video/texture.h"

namespace swf {

namespace {

using vertix::video::IOffscreenRenderTarget;
using vertix::video::IRenderTarget;
using vertix::video::ITexture;

// The engine numbers of the pool's shared depth buffer and its attachment.
constexpr uint32_t kTargetDepthFormat = 68;
constexpr uint32_t kTargetDepthAttachment = 3;
constexpr uint32_t kTargetClearAll = 7;
constexpr uint32_t kTargetWrapClamp = 1;
// Material slots of the copy back, the bitmap-masked draw and video frames.
constexpr int32_t kTargetCopySlot = 24;
constexpr int32_t kBitmapMaskSlot = 23;
constexpr int32_t kVideoSlot = 27;
// The two triangles share the edge 1-2, so the four vertices must come row by row: near corner,
// its neighbour in x, its neighbour in y, then the far corner. Outline order would leave a hole
// and an overlap.
constexpr uint16_t kTargetQuadIndices[6] = {0, 1, 2, 1, 2, 3};

// The cast gives null both for a null bitmap and for a bitmap of another class, so callers need
// only one test.
EngineBitmapInfo* engineBitmap(BitmapInfo* bitmap) {
    return dynamic_cast<EngineBitmapInfo*>(bitmap);
}

// Runs realize() before it reads the texture, so the pointer is the one that holds after that
// call. Null is a possible result and is passed on to the batch by the callers below.
ITexture* textureOf(BitmapInfo* bitmap) {
    EngineBitmapInfo* e = engineBitmap(bitmap);
    if (e == nullptr) {
        return nullptr;
    }
    e->realize();
    return e->texture();
}

// The three matrices come from one targetCamera call and belong together. The same helper serves
// drawing inside a target, with the display's size, and the copy back, with the bitmap's size.
void loadCamera(vertix::video::IVideoDriver* d, float width, float height, float focalLength,
                float cosHalfFov) {
    float proj[16], view[16], world[16];
    targetCamera(width, height, focalLength, cosHalfFov, proj, view, world);
    d->setTransform(vertix::video::ETS_PROJECTION, vertix::core::CMatrix4<float>(proj), 0);
    d->setTransform(vertix::video::ETS_VIEW, vertix::core::CMatrix4<float>(view), 0);
    d->setTransform(vertix::video::ETS_WORLD, vertix::core::CMatrix4<float>(world), 0);
}

// Clears colour, depth and stencil of the current target to transparent
// black, keeping the driver's clear colour.
void clearTarget(vertix::video::IVideoDriver* d) {
    const uint32_t saved = d->getFramebufferState().clearColor;
    d->setClearColor(vertix::video::SColor(0));
    d->clearBuffers(kTargetClearAll);
    d->setClearColor(vertix::video::SColor(saved));
}

}  // namespace

// Fills the pool with the tiles of the supplied texture, row by row. With 2 by 2 tiles there are
// four entries, and the one at i = 1, j = 0 covers u 0.5 to 1 and v 0 to 0.5. Without a target or
// its texture the pool stays empty, and takePoolBitmap makes targets when they are first needed.
void EngineRenderHandler::initRenderTargets(const RenderConfig& config) {
    if (config.postProcessTarget == nullptr || config.postProcessTexture == nullptr) {
        return;
    }
    // A count of zero or less becomes 1, which keeps the uv divisions below defined and makes the
    // whole texture one tile.
    const int32_t tilesX = config.tilesX > 0 ? config.tilesX : 1;
    const int32_t tilesY = config.tilesY > 0 ? config.tilesY : 1;
    const auto size = config.postProcessTarget->getSize();
    for (int32_t j = 0; j < tilesY; ++j) {
        for (int32_t i = 0; i < tilesX; ++i) {
            BitmapDescriptor d;
            d.kind = BitmapDescriptor::kRenderTarget;
            // Each tile carries the size of the whole texture, not its own. Code that needs a
            // tile's pixels multiplies that size by the uv rectangle set below.
            d.width = d.imageWidth = size.width;
            d.height = d.imageHeight = size.height;
            d.renderTarget = config.postProcessTarget;
            d.texture = config.postProcessTexture;
            d.label = "PostProcess";
            RefPtr<BitmapInfo> tile(createBitmapInfo(d));
            tile->uMin = static_cast<float>(i) / tilesX;
            tile->vMin = static_cast<float>(j) / tilesY;
            tile->uMax = static_cast<float>(i + 1) / tilesX;
            tile->vMax = static_cast<float>(j + 1) / tilesY;
            pool_.push_back(tile);
        }
    }
    // The second target joins as a single whole entry at the end of the pool, so it is handed out
    // only while the entries before it are in use. One that shares the first texture is left out,
    // because it would overlap the tiles already added.
    if (config.secondTarget != nullptr && config.secondTexture != nullptr &&
        config.secondTexture != config.postProcessTexture) {
        BitmapDescriptor d;
        d.kind = BitmapDescriptor::kRenderTarget;
        d.width = d.imageWidth = size.width;
        d.height = d.imageHeight = size.height;
        d.renderTarget = config.secondTarget;
        d.texture = config.secondTexture;
        d.label = "PostProcess";
        pool_.push_back(RefPtr<BitmapInfo>(createBitmapInfo(d)));
    }
}

void EngineRenderHandler::releaseRenderTargets() {
    // Stack entries point at pool bitmaps, so they go before the pool that keeps those bitmaps
    // alive.
    targetStack_.clear();
    pool_.clear();
    poolDepth_ = nullptr;
}

// Hands out the first free pool bitmap and marks it as used; finishRenderTarget gives it back.
// When all are taken, as happens with nested targets, the pool grows by one bitmap that stays
// until releaseRenderTargets. The result can be null, which bindRenderTarget has to handle.
EngineBitmapInfo* EngineRenderHandler::takePoolBitmap() {
    for (RefPtr<BitmapInfo>& b : pool_) {
        EngineBitmapInfo* e = engineBitmap(b.get());
        if (e != nullptr && !e->inUse) {
            e->inUse = true;
            return e;
        }
    }
    int32_t width, height;
    if (!pool_.empty()) {
        // A pool that already has entries sets the size, so later bitmaps match the first one.
        width = pool_[0]->width;
        height = pool_[0]->height;
    } else {
        // The viewport holds left, top, right and bottom. A 1280 by 720 pass gives a 2048 by 1024
        // target. Widening to 64 bits before subtracting keeps extreme edges from overflowing.
        const int32_t* v = batch_->viewport;
        width = nextPowerOfTwo(int64_t{v[2]} - v[0]);
        height = nextPowerOfTwo(int64_t{v[3]} - v[1]);
    }
    BitmapDescriptor d;
    d.kind = BitmapDescriptor::kRenderTarget;
    d.width = d.imageWidth = width;
    d.height = d.imageHeight = height;
    d.label = "PostProcess";
    RefPtr<BitmapInfo> made(createBitmapInfo(d));
    EngineBitmapInfo* e = engineBitmap(made.get());
    // The depth buffer is created once, along with the first target made here that has a texture.
    // It takes the size the texture really has rather than the size that was asked for.
    if (poolDepth_ == nullptr && e != nullptr && e->texture() != nullptr) {
        ITexture* t = e->texture();
        poolDepth_ = driver_->createRenderBuffer(
            vertix::core::dimension2d<uint32_t>(t->getWidth(), t->getHeight()), kTargetDepthFormat,
            false);
        auto* target = static_cast<IOffscreenRenderTarget*>(e->renderTargetObject());
        if (poolDepth_ != nullptr && target != nullptr) {
            target->setRenderBuffer(kTargetDepthAttachment, poolDepth_.get(), 255, true);
        }
    }
    pool_.push_back(made);
    if (e != nullptr) {
        e->inUse = true;
    }
    return e;
}

void EngineRenderHandler::loadTargetCamera() {
    // Before any setPerspective the display size is unknown: the pass's
    // viewport stands in for it rather than a camera that divides by 0.
    const int32_t* pass = batch_->viewport;
    // Each side falls back on its own, so a display with only one known side still uses that one.
    const int32_t screenW = viewportWidth > 0 ? viewportWidth : pass[2] - pass[0];
    const int32_t screenH = viewportHeight > 0 ? viewportHeight : pass[3] - pass[1];
    loadCamera(driver_.get(), static_cast<float>(screenW), static_cast<float>(screenH), focalLength,
               cosHalfFov);
}

// Gives the smaller of the two limits, so a square texture with this side fits in both directions.
// Without a driver the answer is 0.
int32_t EngineRenderHandler::maxTextureSize() {
    if (!driver_) {
        return 0;
    }
    const uint32_t w = driver_->getLimits().maxTextureSize.width;
    const uint32_t h = driver_->getLimits().maxTextureSize.height;
    const uint32_t side = std::min(w, h);
    // A driver that reports no limit gets the smallest size ES guarantees.
    if (side == 0) {
        return 2048;
    }
    // The limit is unsigned; capping it first keeps a huge value from turning negative in the
    // cast.
    return static_cast<int32_t>(std::min<uint32_t>(side, 0x7FFFFFFF));
}

// Reads a rectangle of the current target into rows packed without gaps, four bytes a pixel.
// `pixels` is resized only once the screenshot has passed its checks, so a false result leaves the
// array as it was.
bool EngineRenderHandler::readRenderTarget(int32_t width, int32_t height,
                                           SwfArray<uint32_t>& pixels) {
    if (!driver_ || width <= 0 || height <= 0) {
        return false;
    }
    // Recorded primitives and batched geometry are not in the target yet; without this the picture
    // would lack the latest drawing.
    flushAll();
    // Inside a bitmap the drawing lands in a pooled target, at the pool
    // bitmap's own corner of it.
    int32_t x = 0;
    int32_t y = 0;
    if (!targetStack_.empty() && targetStack_.back().pushed && targetStack_.back().target) {
        const EngineBitmapInfo* pool = targetStack_.back().target;
        // A pool bitmap 1024 wide with uMin 0.5 starts at x = 512, the same corner
        // bindRenderTarget used for the viewport.
        x = static_cast<int32_t>(pool->getWidth() * pool->uMin);
        y = static_cast<int32_t>(pool->getHeight() * pool->vMin);
    }
    vertix::Ref<vertix::video::CImage> shot = driver_->createScreenShot(
        vertix::core::rect<int32_t>(x, y, x + width, y + height), vertix::video::EPF_R8G8B8A8);
    if (!shot) {
        return false;
    }
    const auto w = static_cast<int64_t>(shot->getDimension().width);
    const auto h = static_cast<int64_t>(shot->getDimension().height);
    const auto pitch = static_cast<int64_t>(shot->getPitch());
    // A shot of another size would not match what the caller asked for. A pitch above w * 4 is
    // accepted, since rows may end in padding.
    if (w != width || h != height || pitch < w * 4) {
        return false;
    }
    pixels.resize(static_cast<int32_t>(w * h));
    const auto* bytes = static_cast<const uint8_t*>(shot->getData());
    for (int64_t y = 0; y < h; ++y) {
        // Source rows lie `pitch` bytes apart and destination rows w pixels apart, so one copy of
        // the whole block would carry the padding along. With w = 100 and a pitch of 512, row 2 is
        // read at byte 1024 and stored from pixel 200.
        std::memcpy(&pixels[static_cast<int32_t>(y * w)], bytes + y * pitch,
                    static_cast<size_t>(w * 4));
    }
    return true;
}

// Starts drawing for `bitmap`, or ends the innermost target when given null. An entry is stacked
// even if no target could be made, so that every start has its own entry to undo. Pending drawing
// must be flushed before the call, as setRenderTarget does, or it would land in the new target.
void EngineRenderHandler::bindRenderTarget(BitmapInfo* bitmap) {
    if (bitmap == nullptr) {
        finishRenderTarget();
        return;
    }
    EngineBitmapInfo* pool = takePoolBitmap();
    RenderTargetEntry entry;
    entry.target = pool;
    entry.bitmap = bitmap;
    entry.source = pool;
    entry.savedMaskMode = batch_->maskMode;
    IRenderTarget* target = pool != nullptr ? pool->renderTargetObject() : nullptr;
    // This flag picks the way back in finishRenderTarget: pop and copy, or just restore the
    // scissor.
    entry.pushed = target != nullptr;
    targetStack_.push_back(entry);
    vertix::video::IVideoDriver* d = driver_.get();
    if (target == nullptr) {
        // No target could be made: what is drawn for the bitmap must not
        // land on the screen, so the current target scissors it all away.
        if (IRenderTarget* current = d->getCurrentRenderTarget()) {
            // The entry was copied onto the stack above, so the scissor has to be saved in the
            // stacked copy; writing to `entry` would be lost.
            targetStack_.back().savedScissor = current->getScissor();
            targetStack_.back().savedScissorOn = current->isScissorEnabled();
            vertix::core::rect<int32_t> none(0, 0, 0, 0);
            current->setScissor(none);
            current->enableScissor(true);
        }
    } else {
        d->pushRenderTarget(target);
        const int32_t x = static_cast<int32_t>(pool->getWidth() * pool->uMin);
        const int32_t y = static_cast<int32_t>(pool->getHeight() * pool->vMin);
        // The viewport starts at the tile's corner and has the bitmap's size, so the copy back
        // finds the picture at a known place in the pool texture.
        vertix::core::rect<int32_t> viewport(x, y, x + bitmap->getWidth(), y + bitmap->getHeight());
        target->setViewport(viewport);
        loadTargetCamera();
        // A pooled target still holds what its previous user drew, so it is cleared before
        // anything new goes in.
        clearTarget(d);
        setBlendMode(blendMode_);
    }
    // Content inside the target is not clipped by masks outside it.
    batch_->setMaskMode(0, maskLevel_);
}

// Ends the innermost target: draws what is pending, leaves the pooled target, copies its rectangle
// into the bitmap's own target, then restores the viewport, matrices, slot and blend mode for
// whatever lies outside. With no target open it does nothing.
void EngineRenderHandler::finishRenderTarget() {
    if (targetStack_.empty()) {
        return;
    }
    // A copy, because the entry is popped before its last uses further down.
    RenderTargetEntry e = targetStack_.back();
    vertix::video::IVideoDriver* d = driver_.get();
    if (!e.pushed) {
        if (IRenderTarget* current = d->getCurrentRenderTarget()) {
            current->setScissor(e.savedScissor);
            current->enableScissor(e.savedScissorOn);
        }
        batch_->setMaskMode(e.savedMaskMode, maskLevel_);
        e.bitmap->realize();
        targetStack_.pop_back();
        if (e.target != nullptr) {
            e.target->inUse = false;
        }
        return;
    }
    // Batched geometry belongs to the pooled target and must be drawn before that target is
    // popped.
    flush();
    d->popRenderTarget();
    const int32_t slotBefore = batch_->currentSlot;

    const int32_t width = e.bitmap->width;
    const int32_t height = e.bitmap->height;
    // The batch's own viewport is overwritten with the bitmap's size for the copy and put back
    // afterwards, so nothing between the two may rely on the pass's rectangle.
    int32_t* v = batch_->viewport;
    const int32_t savedViewport[4] = {v[0], v[1], v[2], v[3]};
    v[0] = 0;
    v[1] = 0;
    v[2] = width;
    v[3] = height;
    batch_->selectSlot(kTargetCopySlot);
    batch_->setMaskMode(e.savedMaskMode, maskLevel_);

    EngineBitmapInfo* destination = engineBitmap(e.bitmap);
    IRenderTarget* target = destination != nullptr ? destination->renderTargetObject() : nullptr;
    ITexture* sourceTexture = e.source->texture();
    if (target != nullptr && sourceTexture != nullptr) {
        // The camera is sized to the bitmap, so the quad from (0, 0) to (width, height) below
        // covers the destination rectangle.
        loadCamera(d, static_cast<float>(width), static_cast<float>(height), focalLength,
                   cosHalfFov);
        d->pushRenderTarget(target);
        const bool sharedTexture = destination->texture() == sourceTexture;
        if (sharedTexture) {
            // Both are tiles of one texture: only the destination tile may
            // be touched.
            const int32_t x = static_cast<int32_t>(destination->getWidth() * destination->uMin);
            const int32_t y = static_cast<int32_t>(destination->getHeight() * destination->vMin);
            // The tile's size follows from its uv span: a 2048 wide texture with u from 0.5 to 1
            // gives a tile of 1024.
            const int32_t tileW = static_cast<int32_t>(destination->getWidth() *
                                                       (destination->uMax - destination->uMin));
            const int32_t tileH = static_cast<int32_t>(destination->getHeight() *
                                                       (destination->vMax - destination->vMin));
            vertix::core::rect<int32_t> r(x, y,
                                          x + std::min(tileW, savedViewport[2] - savedViewport[0]),
                                          y + std::min(tileH, savedViewport[3] - savedViewport[1]));
            target->setViewport(r);
            target->setScissor(r);
            // The viewport only places the quad; the scissor is there to hold the clear below to
            // the tile as well.
            target->enableScissor(true);
        } else {
            vertix::core::rect<int32_t> r(0, 0, width, height);
            target->setViewport(r);
        }
        // Colour writes are enabled for the clear and the copy, whatever the earlier drawing left
        // set. The mask is changed directly in the driver's state, so the state has to be marked
        // dirty to be sent.
        d->getFramebufferState().setColorMask(0xF);
        d->setFramebufferStateDirty();
        clearTarget(d);

        // Works out which part of the source tile the bitmap used. For a tile with u from 0.5 to 1
        // in a 2048 wide texture, sw is 1024; a 256 wide bitmap gives s1 = 0.25 and u1 = 0.5 + 0.5
        // * 0.25 = 0.625.
        const float du = e.source->uMax - e.source->uMin;
        const float dv = e.source->vMax - e.source->vMin;
        const float sw = du * static_cast<float>(e.source->getWidth());
        const float sh = dv * static_cast<float>(e.source->getHeight());
        const float s1 = sw > 0 ? width / sw : 0;
        const float t1 = sh > 0 ? height / sh : 0;
        const float u0 = e.source->uMin, v0 = e.source->vMin;
        const float u1 = u0 + du * s1, v1 = v0 + dv * t1;
        const float fw = static_cast<float>(width), fh = static_cast<float>(height);
        const UiVertex quad[4] = {{u0, v0, 0xFFFFFFFFu, 0, 0, 0},
                                  {u1, v0, 0xFFFFFFFFu, fw, 0, 0},
                                  {u0, v1, 0xFFFFFFFFu, 0, fh, 0},
                                  {u1, v1, 0xFFFFFFFFu, fw, fh, 0}};
        for (uint32_t axis = 0; axis < 3; ++axis) {
            // Clamping keeps filtering at the texture's border from picking up texels of the
            // opposite side.
            sourceTexture->setWrap(axis, kTargetWrapClamp);
        }
        batch_->bindTexture(sourceTexture);
        batch_->addIndexed(quad, 4, kTargetQuadIndices, 6);
        // The quad has to be drawn now, while the destination is still the current target and the
        // copy's camera is loaded.
        flush();
        if (sharedTexture) {
            target->enableScissor(false);
        }
        d->popRenderTarget();
    }
    v[0] = savedViewport[0];
    v[1] = savedViewport[1];
    v[2] = savedViewport[2];
    v[3] = savedViewport[3];
    // Popped before the test below, so that back() there is the outer target and not the one just
    // finished.
    targetStack_.pop_back();
    // Back on the screen the pass's matrices hold again; back inside an
    // outer target its camera does, or what follows in it would be drawn
    // with the screen's mapping.
    if (targetStack_.empty() || !targetStack_.back().pushed) {
        loadPassTransforms();
    } else {
        loadTargetCamera();
    }
    if (e.target != nullptr) {
        // The pool may hand this bitmap out again only now that its picture has been copied.
        e.target->inUse = false;
    }
    if (destination != nullptr) {
        destination->inUse = false;
    }
    // The copy's material must not draw what follows.
    batch_->selectSlot(slotBefore);
    setBlendMode(blendMode_);
}

// Draws a frame held in three bitmaps: `y` goes through drawBitmap like any picture, while the
// other two are given to the batch as extra planes for the video material. Slot 0 is selected at
// the end, whatever slot was current before.
void EngineRenderHandler::drawVideo(const Matrix& matrix, BitmapInfo* y, BitmapInfo* cb,
                                    BitmapInfo* cr, const Rect& rect, const Rect& uv,
                                    uint32_t color) {
    batch_->bindTexture(textureOf(y));
    // Geometry batched earlier is drawn before the planes change.
    flush();
    batch_->setVideoPlanes(textureOf(cb), textureOf(cr));
    const int32_t slot = batch_->currentSlot;
    int32_t next = kVideoSlot;
    // Slots 3, 4 and 13 have video counterparts 28, 29 and 30, and a video slot is kept as it is.
    // Any other slot, 7 for example, uses 27.
    if (slot == 3) {
        next = 28;
    } else if (slot == 4) {
        next = 29;
    } else if (slot == 13) {
        next = 30;
    } else if (slot >= kVideoSlot && slot <= 30) {
        next = slot;
    }
    batch_->selectSlot(next);
    drawBitmap(matrix, y, rect, uv, color);
    // The frame must be drawn before slot 0 is selected, or it would lose the video material.
    flush();
    batch_->selectSlot(0);
}

// Draws a mesh through a bitmap mask. The mask texture and the matrix leading to its uv are shared
// batch state, so the batch is flushed only when one of them changes; meshes with the same mask
// and mapping need no flush here.
void EngineRenderHandler::drawMaskedMesh(const DrawPrimitive& primitive, BitmapInfo* mask,
                                         const Rect& maskRect, const Rect& contentRect,
                                         const Matrix& maskMatrix, const Matrix& contentMatrix) {
    float uv[16];
    maskUvMatrix(maskRect, contentRect, maskMatrix, contentMatrix, uv);
    batch_->selectSlot(kBitmapMaskSlot);
    ITexture* map = textureOf(mask);
    const vertix::core::CMatrix4<float> uvMatrix(uv);
    if (batch_->effects.mapTexture.get() != map || !(batch_->effects.uvMatrix == uvMatrix)) {
        // Masked meshes already batched keep the mask they were drawn with.
        batch_->flush();
        batch_->effects.mapTexture = map;
        batch_->effects.uvMatrix = uvMatrix;
    }
    drawPrimitive(primitive);
    // Anything batched under another slot is drawn before slot 0 takes over.
    if (batch_->currentSlot != 0) {
        flush();
    }
    batch_->selectSlot(0);
}

}  // namespace swf
