// The non-template base of the OpenGL ES drivers: what every GL driver
// shares and decides once at initialisation (context version, extension set,
// feature set), the GL state caches the derived drivers compare against
// (bound buffers, viewport, scissor, enables), the 2D projection and the
// conversion of screen rectangles to GL window coordinates.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "vertix/core/matrix4.h"
#include "vertix/core/rect.h"
#include "vertix/video/gl_extensions.h"
#include "vertix/video/gl_render_state.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/screen_framebuffer.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

class CTexture;

// How a texture, render-target texture or render buffer of one pixel format
// is made on this context: the format used in its place (a substitution
// chain; EPF_UNKNOWN stops it) and the GL values of uploads.
struct SGLPixelFormat {
    uint16_t textureFormat = EPF_UNKNOWN;
    uint16_t renderTextureFormat = EPF_UNKNOWN;
    uint16_t renderBufferFormat = EPF_UNKNOWN;
    uint32_t internalFormat = 0;
    uint32_t sizedInternalFormat = 0;
    uint32_t format = 0;
    uint32_t type = 0;
    // GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA.
    uint32_t swizzle[4] = {0x1903, 0x1904, 0x1905, 0x1906};
};

enum E_PIXEL_FORMAT_USE : uint32_t {
    EPFU_TEXTURE = 0,
    EPFU_RENDER_TEXTURE = 1,
    EPFU_RENDER_BUFFER = 2
};

class CCommonGLDriverBase : public IVideoDriver {
public:
    static constexpr uint32_t kBufferTypeCount = 5;
    static constexpr uint32_t kTextureTypeCount = 8;
    static constexpr uint32_t kTextureUnitCacheSize = 8;

    uint32_t getReservedLimit() const override { return reservedLimit; }

    // Parses the version (capped by the device's creation parameters),
    // rejects a context that does not fit the driver type and fills the
    // extension set. The version, or 0 on rejection.
    uint32_t initExtensions(const char* versionText, const char* extensionsText);
    void setShadingLanguageVersion(uint32_t version) { shadingLanguageVersion = version; }
    void initFeatures(const SDriverLimits& driverLimits, float anisotropy);
    // Clears the extensions the driver type does not use.
    void applyExtensionMask() { applyGLExtensionMask(getDriverType(), extensions); }
    // Fills the pixel-format table for the context version and extensions.
    void initPixelFormats();
    const SGLPixelFormat& getGLPixelFormat(uint32_t format) const {
        return pixelFormats[format < EPF_COUNT ? format : 0];
    }
    // Follows the substitution chain of `use` from `format`: the format that
    // is really made. `supported` tells whether the chain ended on a format
    // that names itself (false when it ran out at EPF_UNKNOWN).
    uint32_t getSubstituteFormat(uint32_t format, uint32_t use, bool* supported = nullptr) const;

    uint32_t getContextVersion() const { return contextVersion; }
    uint32_t getShadingLanguageVersion() const { return shadingLanguageVersion; }
    bool hasExtension(uint32_t extension) const { return extensions.test(extension); }
    const CGLExtensionSet& getExtensions() const { return extensions; }
    float getMaxAnisotropy() const { return maxAnisotropy; }
    bool getFlipY() const { return flipY; }
    // Re-sends the applied states both GL families set with the same calls:
    // colour mask, clear colour and depth, culling, depth, dither, line
    // width, polygon offset, sample coverage, scissor and the stencil
    // function. Blending, point size and stencil operations differ and stay
    // with each driver.
    void resendCommonShadowState();
    const SRenderState& getAppliedRenderState() const { return appliedRenderState; }
    void setFlipY(bool on) { flipY = on; }
    bool getDepthWritten() const { return depthWritten; }
    bool getStencilWritten() const { return stencilWritten; }
    void clearWrittenFlags() {
        depthWritten = false;
        stencilWritten = false;
    }

    // Buffer-binding cache of the main thread, by buffer type, read with
    // acquire ordering: buffer code on other threads compares against it.
    uint32_t getBoundBuffer(uint32_t type) const;
    void setBoundBuffer(uint32_t type, uint32_t name) {
        if (type < kBufferTypeCount) {
            std::atomic_ref<uint32_t>(boundBuffers[type]).store(name, std::memory_order_release);
        }
    }
    // glBindBuffer through the cache: no call when `name` is bound already.
    void bindBufferCached(uint32_t type, uint32_t name, bool force = false);
    // Counts deletions of GL buffers on any thread. A deleted name may come
    // back for another buffer, so state remembered by buffer name (the
    // vertex-attribute pointers a driver set) is valid only while this count
    // stays the same.
    static void noteBufferDeletion() { bufferDeletions.fetch_add(1, std::memory_order_release); }
    static uint32_t getBufferDeletions() { return bufferDeletions.load(std::memory_order_acquire); }
    // The GL target of a buffer type.
    static uint32_t getGLBufferTarget(uint32_t type);

    // The screen target of screen 0 as the framebuffer class, or null.
    IFramebuffer* getScreenFramebuffer() const;
    bool isScreenCurrent() const;

    // Rectangle (screen coordinates of the current target) to GL window
    // coordinates: bottom-left origin, screen rotation applied. False for an
    // empty rectangle unless `allowEmpty`.
    bool screenToDeviceRect(const core::rect<int32_t>& r, int32_t& x, int32_t& y, int32_t& width,
                            int32_t& height, bool allowEmpty, bool forceConvert) const;
    // The 2D projection of the current target, stored as the projection and
    // committed through setTransformImpl.
    void set2DProjection();
    // Negates the projection's second row while drawing into a flipped
    // target.
    void applyFlipY(core::CMatrix4<float>& matrix) const;
    // Draws a rectangle as a triangle strip through drawPrimitives with the
    // current material: texture coordinates from `texcoords`, corner colours
    // top-left, bottom-left, bottom-right, top-right (gl_draw_quad.cpp).
    void drawQuad(const core::rect<float>& position, const core::rect<float>& texcoords,
                  const SColor colors[4]);
    void drawQuad(const core::rect<int32_t>& position, const core::rect<float>& texcoords,
                  const SColor colors[4]);
    // The 2D image of the current material's first texture (gl_draw_quad.cpp).
    void draw2DImage(const core::rect<int32_t>& destination, const core::rect<int32_t>& source,
                     const SColor* colors, const core::rect<int32_t>* clip) override;

    // ---- Textures (gl_texture_upload.cpp) ----

    // Makes `texture` (or nothing) current on `unit` through the texture-unit
    // cache, creating or uploading what is dirty. False for a unit beyond
    // the unit count.
    bool bindTextureToUnit(uint32_t unit, ITexture* texture, uint32_t type);
    // Sends the dirty sampling parameters of the texture bound on the
    // active unit.
    void applySamplerState(ITexture* texture);
    // Allocates storage (first upload) and uploads the dirty levels of the
    // texture bound on the active unit; failures mark the texture failed.
    bool uploadTexture(ITexture* texture, bool firstUpload);
    // Drains the GL error queue, logging each error; true when there was one.
    bool checkGLError();
    // The texture-unit cache (main thread only).
    ITexture* getBoundTexture(uint32_t type, uint32_t unit) const {
        return type < kTextureTypeCount && unit < kTextureUnitCacheSize ? boundTextures[type][unit]
                                                                        : nullptr;
    }
    void setBoundTextureEntry(uint32_t type, uint32_t unit, ITexture* texture) {
        if (type < kTextureTypeCount && unit < kTextureUnitCacheSize) {
            boundTextures[type][unit] = texture;
        }
    }
    // Clears every cache entry holding `texture`; true when one did.
    bool forgetBoundTextureEntries(ITexture* texture);
    uint32_t getActiveTextureUnit() const { return activeTextureUnit; }
    void setActiveTextureUnit(uint32_t unit);
    uint32_t getTextureUnitCount() const;
    bool isMBXQuirk() const { return mbxQuirk; }
    // A GL texture for the description after checkTextureDescription; null
    // when the check refuses it.
    boost::intrusive_ptr<ITexture> createTextureImpl(
        const char* name, const STextureDescription& description) override;
    // The textures this driver made and that still exist. A texture may
    // outlive its driver (a holder releases it later): the driver's release
    // deletes their GL objects and detaches them, so that nothing they do
    // afterwards reaches the freed driver.
    void trackTexture(CTexture* texture);
    void untrackTexture(CTexture* texture);
    uint32_t getLiveTextureCount() const;

    // Sends the pending framebuffer state when dirty (depth range and
    // stencil mask included) and makes it the applied one.
    void commitFramebufferState();
    // Sends the pending render state and marks it applied.
    void commitRenderState();

protected:
    CCommonGLDriverBase(IDevice* device, CShaderManager* shaderManager);
    ~CCommonGLDriverBase() override;

    // Whether a shader is current and its flags (alpha test); the
    // programmable driver answers from its current shader.
    virtual bool getCurrentShaderFlags(uint32_t& flags) const {
        flags = 0;
        return false;
    }

    bool option4WasOn = false;
    uint32_t boundBuffers[kBufferTypeCount] = {};
    uint32_t activeTextureUnit = 0;
    // Raw pointers: a texture clears its entries when it releases its GL
    // object (see CTexture), so an entry never outlives the texture's name.
    ITexture* boundTextures[kTextureTypeCount][kTextureUnitCacheSize] = {};
    int32_t unpackAlignmentCache = 4;
    uint32_t enabledAttributes = 0;
    static inline std::atomic<uint32_t> bufferDeletions{0};
    int32_t viewportCache[4] = {};
    int32_t scissorCache[4] = {};
    uint8_t scissorEnabled = 0;
    uint8_t alphaTestEnabled = 0;
    uint8_t alphaFunction = 7;
    uint8_t rasterizerDiscard = 0;
    bool transformFeedbackActive = false;
    uint32_t reservedLimit = 10;
    core::CMatrix4<float> saved2DTransforms[ETS_COUNT];
    bool flipY = false;
    uint32_t contextVersion = 0;
    uint32_t shadingLanguageVersion = 0;
    float maxAnisotropy = 0.0f;
    int32_t needsMultisampleResolve = 0;
    SGLPixelFormat pixelFormats[EPF_COUNT];
    CGLExtensionSet extensions;
    bool mbxQuirk = false;
    bool depthWritten = false;
    bool stencilWritten = false;
    // ES 2.0 and 3.0: the light limit; ES 1.1: the user clip-plane count.
    uint32_t driverLimit = 0;

private:
    mutable std::mutex liveTexturesLock_;
    std::vector<CTexture*> liveTextures_;
};

// The GL screen framebuffer: binds the view's framebuffer object and applies
// the target's viewport and scissor.
class CGLScreenFramebuffer : public IVideoDriver::IFramebuffer {
public:
    CGLScreenFramebuffer(CCommonGLDriverBase* driver, const core::dimension2d<int32_t>& size,
                         uint32_t framebuffer)
        : IFramebuffer(driver, size), framebuffer_(framebuffer) {}

    void bind() override;
    void unbind(bool discard, IRenderTarget* next) override;
    uint32_t getNativeFramebuffer() const { return framebuffer_; }

private:
    uint32_t framebuffer_;
};

}  // namespace vertix::video
