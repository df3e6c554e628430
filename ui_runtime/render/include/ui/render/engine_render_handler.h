// The render handler over the 3D engine: bitmaps become engine textures,
// replayed primitives become batched triangles in one vertex format, masks go
// to the depth buffer, blend modes pick materials of the UI effects file, and
// bitmaps being drawn into use pooled render targets. The operations are
// spread over one source file per concern: bitmaps and the common parts
// (engine_render_handler.cpp), batching and masks (engine_render_batch.cpp),
// effects and blend modes (engine_render_effects.cpp) and render targets,
// video and bitmap masks (engine_render_targets.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/render/engine_batch.h"
#include "ui/render/render_config.h"
#include "ui/render/render_handler.h"
#include "vertix/ref_counted.h"
#include "vertix/video/image.h"
#include "vertix/video/render_target.h"
#include "vertix/video/texture.h"
#include "vertix/video/video_driver.h"

namespace swf {

class HostInterface;

// A bitmap with an engine texture, made lazily by realize from the pending
// image or file bytes; kind-6 bitmaps carry their own render target.
class EngineBitmapInfo : public BitmapInfo {
public:
    EngineBitmapInfo(const BitmapDescriptor& descriptor, vertix::video::IVideoDriver* driver);
    ~EngineBitmapInfo() override;

    void realize() override;
    void releaseTexture() override;
    void requestMipmaps() override { mipmapsRequested = true; }
    void shareClientData(BitmapInfo* other) override;
    void* lockPixels() override;
    void unlockPixels() override;
    void setTexture(vertix::video::ITexture* texture) override;
    void setMipFilter(int32_t index) override;
    void setMinFilter(int32_t index) override;
    bool hasTexture() const override { return texture_ != nullptr; }
    int32_t getWidth() const override;
    int32_t getHeight() const override;
    vertix::video::ITexture* getTexture() override;

    // The texture name: "swf_<label>_0x<address>", unique per object.
    std::string textureName() const;
    vertix::video::ITexture* texture() const { return texture_.get(); }
    vertix::video::IRenderTarget* renderTargetObject() const { return renderTarget_.get(); }
    vertix::video::CImage* pendingImage() const { return pendingImage_.get(); }
    bool hasPendingFile() const { return !pendingFile_.empty(); }

    // Counted: a bitmap kept past the render handler still releases its
    // texture through a live driver.
    vertix::Ref<vertix::video::IVideoDriver> driver;
    bool mipmapsRequested = false;
    // Taken by the post-process pool.
    bool inUse = false;

private:
    friend class EngineRenderHandler;
    // Drops the texture and takes a texture this bitmap registered out of
    // the texture manager when nobody else holds it.
    void dropTexture();
    void makeRenderTarget();

    vertix::Ref<vertix::video::ITexture> texture_;
    vertix::Ref<vertix::video::IRenderTarget> renderTarget_;
    vertix::Ref<vertix::video::CImage> pendingImage_;
    std::vector<uint8_t> pendingFile_;
    int32_t mipFilter_ = 0;
    int32_t minFilter_ = 0;
    // The texture was registered by this bitmap (and leaves with it).
    bool ownsRegistration_ = false;
};

// The game's render settings. While they name a video driver, the first
// movie root made installs an engine render handler over them and the last
// movie root destroyed removes it again; a handler installed otherwise (the
// runtime start, tests) is left alone.
void setRenderConfig(const RenderConfig& config);
const RenderConfig& renderConfig();
void retainMovieRenderHandler();
void releaseMovieRenderHandler();

class EngineRenderHandler : public RenderHandler {
public:
    explicit EngineRenderHandler(const RenderConfig& config);
    ~EngineRenderHandler() override;

    // ---- Bitmaps and the common operations (engine_render_handler.cpp) ----
    BitmapInfo* createBitmapInfo(const BitmapDescriptor& descriptor) override;
    BitmapDescriptor describeTexture(vertix::video::ITexture* texture) override;
    void setOwner(RuntimeContext* context) override { owner_ = context; }
    bool isVisible(const Rect& rect) override;
    int32_t getOrientation() override { return 0; }

    // ---- Batching, paint, drawing and masks (engine_render_batch.cpp) ----
    void beginDisplay(uint32_t background, int32_t x, int32_t y, int32_t width, int32_t height,
                      float x0, float x1, float y0, float y1) override;
    void endDisplay() override;
    void setBatchMode(int32_t mode, int32_t reserve) override;
    void setMatrix(const Matrix& matrix) override;
    void setColorTransform(const ColorTransform& transform) override;
    void setFillColor(int32_t style, uint32_t color) override;
    void setFillBitmap(int32_t style, BitmapInfo* bitmap, const Matrix& matrix,
                       int32_t clamp) override;
    void setLineColor(uint32_t color) override;
    void setLineWidth(float width) override;
    void drawPrimitive(const DrawPrimitive& primitive) override;
    void drawGlyphMeshSet(GlyphMeshSet& set, Character* text) override;
    void drawBitmap(const Matrix& matrix, BitmapInfo* bitmap, const Rect& rect, const Rect& uv,
                    uint32_t color) override;
    void startMaskWrite() override;
    void startMaskTest() override;
    void stopMask() override;
    void flush() override;
    void releaseResources() override;
    void beginNativeDraw() override;
    void endNativeDraw() override;

    // ---- Effects file, material slots and blend modes (engine_render_effects.cpp) ----
    void setBlendMode(int32_t mode) override;
    void setBatchFlag(int32_t flag) override;

    // ---- Render targets, video frames and bitmap masks (engine_render_targets.cpp) ----
    void bindRenderTarget(BitmapInfo* bitmap) override;
    int32_t maxTextureSize() override;
    bool readRenderTarget(int32_t width, int32_t height, SwfArray<uint32_t>& pixels) override;
    void drawVideo(const Matrix& matrix, BitmapInfo* y, BitmapInfo* cb, BitmapInfo* cr,
                   const Rect& rect, const Rect& uv, uint32_t color) override;
    void drawMaskedMesh(const DrawPrimitive& primitive, BitmapInfo* mask, const Rect& maskRect,
                        const Rect& contentRect, const Matrix& maskMatrix,
                        const Matrix& contentMatrix) override;

    vertix::video::IVideoDriver* driver() const { return driver_.get(); }
    vertix::video::IVideoDriver* videoDriver() override { return driver_.get(); }
    HostInterface* host() const { return host_; }
    RuntimeContext* owner() const { return owner_; }

private:
    // Each concern sets up and releases its own state; the constructor and
    // destructor call these in this order (release in reverse).
    void initBatching();
    void releaseBatching();
    void initEffects();
    void releaseEffects();
    void initRenderTargets(const RenderConfig& config);
    void releaseRenderTargets();

    // ---- Common ----
    vertix::Ref<vertix::video::IVideoDriver> driver_;
    HostInterface* host_ = nullptr;
    RuntimeContext* owner_ = nullptr;
    // The movie rectangle of the pass (beginDisplay): origin and absolute
    // size, for isVisible.
    float movieX0_ = 0, movieY0_ = 0, movieWidth_ = 0, movieHeight_ = 0;

    // ---- Batching ----
public:
    EngineBatch& batch() { return *batch_; }
    int32_t maskLevel() const { return maskLevel_; }
    float maskDepth() const { return maskDepth_; }
    // 0 left fill, 1 right fill, 2 line.
    const PaintStyle& paintStyle(int32_t index) const { return styles_[index]; }

private:
    // The left fill's vertices, in the primitive's vertex cache or else the
    // scratch array; null when the style paints nothing.
    const UiVertex* makeMeshVertices(const DrawPrimitive& primitive);
    // The scratch array with room for `count` vertices.
    UiVertex* scratchFor(int32_t count);
    // Positions under the current matrix at the mask depth, one colour, no
    // texture coordinates.
    void placeVertices(UiVertex* out, const float* coords, int32_t count, uint32_t color) const;
    void loadPassTransforms();

    std::unique_ptr<EngineBatch> batch_;
    Matrix matrix_;
    ColorTransform colorTransform_;
    PaintStyle styles_[3];
    // What each style was last made from by setFillColor, while nothing
    // else has changed it since.
    struct SolidFillInput {
        ColorTransform transform;
        uint32_t color = 0;
        bool valid = false;
    };
    SolidFillInput solidFillInput_[3];
    int32_t maskLevel_ = 0;
    float maskDepth_ = 0;
    std::vector<UiVertex> scratch_;
    RefPtr<BitmapInfo> whiteBitmap_;
    // Projection, view and world of the pass, and what the driver held
    // before each pass under way. Passes nest (a BitmapData batch opens one
    // on the screen, then one inside the picture's target), so each end
    // puts back what its own begin found.
    vertix::core::CMatrix4<float> passTransforms_[3];
    struct SavedDriverState {
        vertix::core::CMatrix4<float> transforms[3];
        vertix::core::rect<int32_t> viewport{0, 0, 0, 0};
        bool hasViewport = false;
        bool batch2D = false;
        vertix::video::SFramebufferState framebuffer;
    };
    std::vector<SavedDriverState> savedStates_;

    // ---- Effects ----

    // ---- Render targets ----
public:
    // One bitmap being drawn into: the pool bitmap drawn into, the bitmap
    // asked for, the pool bitmap copied from and the mask mode to restore.
    struct RenderTargetEntry {
        EngineBitmapInfo* target = nullptr;
        BitmapInfo* bitmap = nullptr;
        EngineBitmapInfo* source = nullptr;
        int32_t savedMaskMode = 0;
        // False when no render target could be made: drawing is scissored
        // away on the current target instead.
        bool pushed = false;
        vertix::core::rect<int32_t> savedScissor{0, 0, 0, 0};
        bool savedScissorOn = false;
    };
    const std::vector<RefPtr<BitmapInfo>>& postProcessPool() const { return pool_; }
    const std::vector<RenderTargetEntry>& renderTargetStack() const { return targetStack_; }
    vertix::video::IRenderBuffer* poolDepthBuffer() const { return poolDepth_.get(); }

private:
    // The first free pool bitmap, or a new one; marked in use.
    EngineBitmapInfo* takePoolBitmap();
    // Pops the top entry and copies its drawing into its bitmap.
    void finishRenderTarget();
    // The camera inside a target: the display area at z = 0 onto the
    // target's viewport, with the display's perspective.
    void loadTargetCamera();

    std::vector<RefPtr<BitmapInfo>> pool_;
    vertix::Ref<vertix::video::IRenderBuffer> poolDepth_;
    std::vector<RenderTargetEntry> targetStack_;
    // The last blend mode handed to setBlendMode: binding or leaving a
    // target chooses its slot again for the new target.
    int32_t blendMode_ = 0;
};

}  // namespace swf
