// The engine's renderer interface and the common base of every video driver.
// Besides the operations each driver implements, the interface carries the
// state all drivers share: the pending and applied render and framebuffer
// states, the limits and feature set, the option word, the render-target stack
// with its deferred clears, the three stored transformations, the frame
// statistics and the managers the driver works with. The engine device creates
// exactly one driver; drivers are counted engine objects created with one
// reference for the caller.
//
// Every operation runs on the thread that owns the driver's OpenGL context.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/dimension2d.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/rect.h"
#include "vertix/io/attributes.h"
#include "vertix/ref_counted.h"
#include "vertix/video/buffer.h"
#include "vertix/video/color.h"
#include "vertix/video/driver_features.h"
#include "vertix/video/render_state.h"
#include "vertix/video/render_target.h"

namespace vertix {
class IDevice;
}

namespace vertix::video {

class CGlobalMaterialParameterManager;
class CImage;
class CLight;
class CLookupTableManager;
class CMaterialRendererManager;
class CPrimitiveStream;
class CShaderManager;
class CTextureManager;
class CVertexStreams;

// The OpenGL ES family (2, 8, 16) is recognised by the mask 0x1A.
enum E_DRIVER_TYPE : uint32_t {
    EDT_NULL = 0,
    EDT_OGLES1 = 2,
    EDT_OGLES2 = 8,
    EDT_OGLES3 = 16,
};

enum E_TRANSFORMATION_STATE : uint32_t {
    ETS_PROJECTION = 0,
    ETS_VIEW = 1,
    ETS_WORLD = 2,
    ETS_COUNT = 3,
};

// Buffers of a clear (clearBuffers, clearBuffersImpl, present).
enum E_CLEAR_BUFFER : uint32_t {
    ECB_COLOR = 1,
    ECB_DEPTH = 2,
    ECB_STENCIL = 4,
};

// The option word (setOption).
enum E_DRIVER_OPTION : uint32_t {
    EDO_TEXTURE_DEFAULT = 0x001,
    EDO_BATCH_2D = 0x004,
    EDO_UNBATCHED_FIRST = 0x008,
    EDO_GLSL_HIGHP = 0x010,
    EDO_GLSL_BIAS = 0x020,
    EDO_GLSL_FORCE_BIAS = 0x040,
    EDO_TEXTURE_WARM_UP = 0x080,
    EDO_MATERIAL_WARM_UP = 0x100,
    EDO_PROGRAM_BINARIES = 0x200,
    EDO_NO_MULTISAMPLING = 0x400,
};

// The driver flag word.
enum E_DRIVER_FLAG : uint32_t {
    EDFL_IN_SCENE = 0x004,
    EDFL_COMMITTING = 0x008,
    EDFL_MATERIAL_WARM_UP = 0x010,
    EDFL_BATCH_FORMAT_DIRTY = 0x020,
    EDFL_OWNS_MATERIAL_RENDERER_MANAGER = 0x040,
    EDFL_OWNS_TEXTURE_MANAGER = 0x080,
    EDFL_OWNS_LOOKUP_TABLE_MANAGER = 0x100,
    EDFL_OWNS_GLOBAL_PARAMETERS = 0x200,
};

// The limits a driver reports; the implementation fills them before initDriver.
struct SDriverLimits {
    uint16_t lightCount = 1;
    uint16_t dynamicLightCount = 1;
    uint8_t stencilBits = 0;
    uint8_t colorAttachments = 1;
    uint8_t maxSamples = 0;
    uint8_t framebufferParameterCount = 0;
    uint8_t transformFeedbackInterleavedComponents = 0;
    uint8_t transformFeedbackSeparateComponents = 0;
    uint8_t transformFeedbackSeparateAttributes = 0;
    uint8_t textureUnits = 8;
    core::dimension2d<uint32_t> maxTextureSize{0, 0};
};

// Frame rate and primitive counts of one screen, measured over windows of at
// least 1.5 seconds.
struct SFrameStatistics {
    static constexpr uint32_t kCounterCount = 6;

    uint64_t windowStart = 0;
    uint32_t frameRate = 60;
    uint32_t framesInWindow = 0;
    uint32_t primitivesInWindow = 0;
    uint32_t primitivesPerSecond = 0;
    uint32_t totalPrimitives = 0;
    uint32_t lastFrame[kCounterCount] = {};

    void registerFrame(uint64_t now, const uint32_t counters[kCounterCount]);
};

class IVideoDriver : public io::IAttributeExchangingObject, public virtual IRefCounted {
public:
    // The screen framebuffer, with its coordinate mapping; defined by the
    // screen-orientation code.
    class IFramebuffer;

    // One deferred clear. Records of one render-target stack entry form a
    // chain through `next`; freed records form the free list.
    struct SClearRecord {
        uint32_t buffers = 0;
        SColor clearColor;
        float clearDepth = 1.0f;
        uint8_t colorMask[4] = {1, 1, 1, 1};
        uint8_t clearStencil = 0;
        uint8_t scissorEnabled = 0;
        int32_t scissor[4] = {0, 0, 0, 0};
        int32_t next = -1;
    };

    struct SRenderTargetEntry {
        Ref<IRenderTarget> target;
        int32_t firstClear = -1;
        int32_t lastClear = -1;
    };

    // Counters of the frame in progress.
    enum E_FRAME_COUNTER : uint32_t {
        EFC_PRIMITIVES = 0,
        EFC_DRAW_2D_A = 1,
        EFC_DRAW_2D_B = 2,
        EFC_DRAW_3D_A = 3,
        EFC_DRAW_3D_B = 4,
        EFC_TEXTURE_BINDS = 5,
    };

    static constexpr uint32_t kRenderTargetStackSize = 8;
    static constexpr uint32_t kMemoryCounterCount = 11;

    // ---- Operations every driver implements or may override ----

    // Draws a primitive stream with the GL state and vertex arrays in place,
    // without committing a material.
    virtual void drawPrimitiveStream(const CPrimitiveStream& primitives) = 0;
    // Starts a frame on screen 0 (the main view) or 1 (an external display).
    // False, changing nothing, for a negative screen or screen 1 without an
    // external display.
    virtual bool beginScene(int32_t screen);
    virtual bool endScene();
    virtual bool enter2DMode() = 0;
    virtual bool leave2DMode() = 0;
    // Draws vertex and primitive streams with the current material.
    virtual void drawPrimitives(CVertexStreams* streams, const CPrimitiveStream& primitives);

    virtual E_DRIVER_TYPE getDriverType() const = 0;
    virtual uint32_t getReservedMask() const { return 0xFFFFFFFFu; }
    virtual uint32_t getReservedCount() const { return 0; }
    virtual uint32_t getReservedLimit() const = 0;
    virtual bool setTransformImpl(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix,
                                  const core::aabbox3d<float>& box, uint32_t index) = 0;
    // Sends the whole shadowed GL state again after foreign code used the
    // context.
    virtual void restoreShadowState() = 0;
    virtual Ref<IBuffer> createBufferImpl(const IBuffer::SDescription& description) = 0;
    virtual void setMaxTextureSize(const core::dimension2d<uint32_t>& size) {
        limits.maxTextureSize = size;
    }
    virtual void serializeExtraTransforms(io::IAttributes*) const {}
    // The render target of a screen; `framebuffer` 0 means screen 0's.
    virtual Ref<IRenderTarget> createScreenRenderTarget(const core::dimension2d<uint32_t>& size,
                                                        uint32_t framebuffer);
    virtual void pushRenderTarget(IRenderTarget* target);
    // The popped target (a new reference), null when the stack is empty.
    virtual Ref<IRenderTarget> popRenderTarget();
    virtual void setScreenSize(const core::dimension2d<uint32_t>& size);
    // Reads a rectangle of the bound target (device coordinates) into
    // `destination` as RGBA bytes, `pitch` bytes per row; `flip` turns the rows
    // upside down (bottom-up as GL answers them when 0).
    virtual bool readFramebufferImpl(const core::rect<int32_t>& rectangle, uint32_t pixelFormat,
                                     uint32_t pitch, uint32_t flip, uint32_t orientation,
                                     void* destination) = 0;
    virtual bool writeFramebufferImpl(const core::rect<int32_t>& rectangle, uint32_t pixelFormat,
                                      uint32_t pitch, uint32_t flip, const void* source) = 0;
    virtual uint32_t getReservedFlag() const = 0;
    virtual void setOption(uint32_t bits, bool on);
    // Clears the bound target now.
    virtual void clearBuffersImpl(uint32_t buffers) = 0;
    virtual void present(uint32_t buffers);
    // Frees what can be rebuilt (memory warnings, deactivation, level loads).
    virtual void releaseResources();
    virtual void setViewport(const core::rect<int32_t>& viewport) = 0;
    virtual void setScissor(bool on, const core::rect<int32_t>& scissor) = 0;
    virtual uint32_t getMaxUserClipPlanes() const = 0;
    virtual void* getReservedHandle() const { return nullptr; }
    // Bit 1 draws the pending 2D batch, bit 2 flushes GL. True when a batch
    // was drawn.
    virtual bool flush(uint32_t what) = 0;
    virtual void drawVertexPrimitiveList(CVertexStreams* streams,
                                         const CPrimitiveStream& primitives,
                                         uint32_t instanceCount) = 0;
    virtual void redrawPrimitives(const CPrimitiveStream& primitives, uint32_t instanceCount) = 0;
    virtual void onClearMaterial() = 0;
    virtual void applyPass0Shader() = 0;
    // Drops the references of the material binding (committed and current
    // material, current shader, attribute map) and forgets the technique.
    // The drivers that hold a binding override it; the shader manager calls
    // it before it releases unused shader extensions.
    virtual void releaseMaterialBinding() {
        committedTechnique = 255;
        currentTechnique = 255;
    }

    // ---- The frame ----

    // Commits pending clears, presents through the application and, after a
    // frame on screen 1, makes screen 0 current again.
    void presentFrame(uint32_t buffers);
    // Records a deferred clear of the current render target with the
    // framebuffer state and scissor in force now.
    void clearBuffers(uint32_t buffers);
    // Binds the stack top when needed and runs its deferred clears.
    void commitRenderTarget();

    bool setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix,
                      uint32_t index);
    bool setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix,
                      const core::aabbox3d<float>& box, uint32_t index);
    const core::CMatrix4<float>& getTransform(E_TRANSFORMATION_STATE state) const {
        return transforms[state < ETS_COUNT ? state : ETS_WORLD];
    }

    // Creates a buffer through the implementation.
    Ref<IBuffer> createBuffer(const IBuffer::SDescription& description) {
        return createBufferImpl(description);
    }
    // Reads a rectangle (screen coordinates) of the current target into
    // `destination`: commits the target with its pending clears first
    // (unless flags bit 0 is set), clips the rectangle to the screen, and
    // answers false when nothing is left. Pitch 0 is computed from the format
    // and the rectangle's width; orientation 0 chooses automatically.
    bool readFramebuffer(const core::rect<int32_t>& rectangle, uint32_t pixelFormat, uint32_t pitch,
                         void* destination, uint32_t flip, uint32_t orientation, uint32_t flags);
    bool readFramebuffer(const core::rect<int32_t>& rectangle, uint32_t pixelFormat, uint32_t pitch,
                         uint32_t flip, void* destination) {
        return readFramebuffer(rectangle, pixelFormat, pitch, destination, flip, 0, 0);
    }
    // A new image of the rectangle's pixels (the whole current target for an
    // empty rectangle), null when nothing could be read.
    Ref<CImage> createScreenShot(const core::rect<int32_t>& rectangle, uint32_t pixelFormat);

    // ---- State ----

    uint32_t getOptions() const { return options; }
    bool hasOption(uint32_t bit) const { return (options & bit) != 0; }
    uint32_t getFlags() const { return flags; }
    bool queryFeature(uint32_t feature) const { return features.test(feature); }
    const SDriverFeatures& getFeatures() const { return features; }
    const SDriverLimits& getLimits() const { return limits; }
    int32_t getRenderMode() const { return renderMode; }
    int32_t getCurrentScreen() const { return currentScreen; }
    void setExternalScreenSize(const core::dimension2d<uint32_t>& size) {
        externalScreenSize = size;
    }

    SFramebufferState& getFramebufferState() { return framebufferState; }
    // Marks the framebuffer state changed after an edit through
    // getFramebufferState.
    void setFramebufferStateDirty() { framebufferStateDirty = true; }
    void setClearColor(SColor color);
    SRenderState& getRenderState() { return renderState; }
    void setRenderStateDirty() { renderStateDirty = true; }

    // The current render target: the stack top, null before initDriver.
    IRenderTarget* getCurrentRenderTarget() const {
        return renderTargetTop ? renderTargetTop->target.get() : nullptr;
    }
    IRenderTarget* getBoundRenderTarget() const { return boundRenderTarget.get(); }
    IRenderTarget* getScreenRenderTarget(uint32_t screen) const {
        return screen < 2 ? screenTargets[screen].get() : nullptr;
    }
    uint32_t getRenderTargetDepth() const {
        return renderTargetTop ? static_cast<uint32_t>(renderTargetTop - renderTargetStack) + 1 : 0;
    }

    IDevice* getDevice() const { return device; }
    CShaderManager* getShaderManager() const { return shaderManager; }
    CTextureManager* getTextureManager() const { return textureManager; }
    CMaterialRendererManager* getMaterialRendererManager() const { return materialRendererManager; }
    CLookupTableManager* getLookupTableManager() const { return lookupTableManager; }
    CGlobalMaterialParameterManager* getGlobalParameters() const { return globalParameters; }
    CLight* getDefaultLight() const { return defaultLight.get(); }
    const char* getName() const { return driverName.c_str(); }
    const char* getRendererName() const { return rendererName.c_str(); }
    const char* getVendorInfo() const { return vendorName.c_str(); }

    // ---- Frame statistics ----

    uint32_t getFrameRate(uint32_t screen) const;
    // Kind 0 the last frame, 1 per second, 2 in total.
    uint32_t getPrimitiveCount(uint32_t kind, uint32_t screen) const;
    // Sum of the last frame's draw calls of the kinds in `mask` (bits 0, 1 the
    // two 2D kinds, bits 2, 3 the two 3D kinds).
    uint32_t getDrawCallCount(uint32_t screen, uint32_t mask) const;
    uint32_t getFrameCounter(uint32_t counter) const {
        return counter < SFrameStatistics::kCounterCount ? frameCounters[counter] : 0;
    }
    void addFrameCounter(uint32_t counter, uint32_t amount) {
        if (counter < SFrameStatistics::kCounterCount) {
            frameCounters[counter] += amount;
        }
    }
    // GPU memory held by the GL resource classes, changed atomically.
    void addMemory(uint32_t counter, int64_t bytes);
    uint32_t getMemory(uint32_t counter) const;

protected:
    // Managers given as null are created and owned by the driver; a null
    // default light is replaced by a black ambient light. The shader manager
    // is always owned by the driver and may be null in drivers without one.
    IVideoDriver(IDevice* device, CShaderManager* shaderManager,
                 CMaterialRendererManager* materialRendererManager = nullptr,
                 CTextureManager* textureManager = nullptr,
                 CLookupTableManager* lookupTableManager = nullptr,
                 CGlobalMaterialParameterManager* globalParameters = nullptr,
                 CLight* defaultLight = nullptr);
    ~IVideoDriver() override;

    // Called once by the implementation's initialisation after it has filled
    // the limits: the screen target becomes the bottom of the stack.
    void initDriver(IRenderTarget* screenTarget, const SDriverLimits& driverLimits);
    // First step of every implementation's destructor, while the context is
    // still usable.
    void releaseDriverResources();
    void applyClearRecord(const SClearRecord& record);

    // Pending and applied states; the GL layer compares and sends them.
    SRenderState renderState;
    SFramebufferState framebufferState;
    std::string driverName;
    std::string rendererName;
    std::string vendorName;
    SDriverLimits limits;
    uint16_t firstDynamicLightParameter = 0xFFFF;
    uint16_t boundDynamicLightCount = 0;
    Ref<CLight> defaultLight;
    SFrameStatistics screenStatistics[2];
    uint32_t frameCounters[SFrameStatistics::kCounterCount] = {};
    std::atomic<uint32_t> memoryCounters[kMemoryCounterCount] = {};
    uint32_t options = EDO_TEXTURE_DEFAULT;
    uint32_t allowedOptions = 0xFFFFFFFFu;
    uint32_t bufferRangeMergeDistance = 32;
    SDriverFeatures features;
    int32_t renderMode = 0;
    uint32_t transformFeedbackPrimitiveType = 255;
    // One spare entry past the stack proper: commitRenderTarget parks the
    // target it unbinds there, also when the stack is full.
    SRenderTargetEntry renderTargetStack[kRenderTargetStackSize + 1];
    SRenderTargetEntry* renderTargetTop = nullptr;
    // Pushes refused because the stack was full; their pops answer null.
    uint32_t overflowPushes = 0;
    Ref<IRenderTarget> boundRenderTarget;
    std::vector<SClearRecord> clearRecords;
    int32_t clearFreeList = -1;
    Ref<IRenderTarget> screenTargets[2];
    core::dimension2d<uint32_t> externalScreenSize{0, 0};
    int32_t currentScreen = 0;
    int32_t previousScreen = 0;
    IDevice* device;
    CShaderManager* shaderManager;
    CMaterialRendererManager* materialRendererManager = nullptr;
    CTextureManager* textureManager = nullptr;
    CLookupTableManager* lookupTableManager = nullptr;
    CGlobalMaterialParameterManager* globalParameters = nullptr;
    int32_t activeTechniqueMap = -1;
    uint8_t committedTechnique = 255;
    uint8_t currentTechnique = 255;
    uint16_t firstFogParameter = 0xFFFF;
    core::CMatrix4<float> transforms[ETS_COUNT];
    core::aabbox3d<float> currentBoundingBox;
    SFramebufferState appliedFramebufferState;
    SRenderState appliedRenderState;
    bool renderStateDirty = false;
    bool framebufferStateDirty = false;
    bool poppedTarget = false;
    uint16_t firstFramebufferParameter = 0xFFFF;
    uint32_t batchVertexLimit = 16;
    uint16_t sceneAmbientLightParameter = 0xFFFF;
    uint16_t colorMatrixParameter = 0xFFFF;
    uint32_t flags = 0;
    uint16_t warmUpTextureParameters[5] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

private:
    void commitWithFlag();
};

}  // namespace vertix::video
