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
#include <memory>
#include <string>
#include <vector>

#include "vertix/core/aabbox3d.h"
#include "vertix/core/dimension2d.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/rect.h"
#include "vertix/core/vector2d.h"
#include "vertix/core/vector3d.h"
#include "vertix/io/attributes.h"
#include "vertix/ref_counted.h"
#include "vertix/video/batch_buffer.h"
#include "vertix/video/buffer.h"
#include "vertix/video/color.h"
#include "vertix/video/driver_features.h"
#include "vertix/video/query.h"
#include "vertix/video/render_state.h"
#include "vertix/video/render_target.h"
#include "vertix/video/transform_feedback.h"
#include "vertix/video/vertex_streams_cache.h"

namespace vertix {
class IDevice;
}

namespace vertix::scene {
class CMeshBuffer;
}

namespace vertix::video {

class CGlobalMaterialParameterManager;
class CImage;
class CLight;
class CLookupTableManager;
class CMaterial;
class CMaterialRendererManager;
class CMaterialVertexAttributeMap;
class IShader;
class IShaderExtension;
class ITexture;
struct STextureDescription;
class ITransformFeedback;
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
    // The widest line the API draws; 0 when unknown.
    float maxLineWidth = 0.0f;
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
    // One mesh buffer's streams and primitives with the current material and
    // transforms, as the mesh nodes draw theirs; an empty reference or a
    // buffer without streams draws nothing.
    void drawMeshBuffer(const Ref<scene::CMeshBuffer>& buffer);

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
    // The state dump: the technique map in force, the global parameters,
    // the framebuffer state and the matrices. One-way: nothing reads it back.
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    static void serializeFramebufferState(const SFramebufferState& state, io::IAttributes* out);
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
    virtual void releaseMaterialBinding();

    // ---- Queries, fences and transform feedback ----
    // The drivers without them answer null and do nothing.

    virtual Ref<IQuery> createQuery(uint8_t) { return nullptr; }
    virtual void beginQuery(IQuery*) {}
    virtual void endQuery(IQuery*) {}
    virtual Ref<IFence> createFence(uint8_t) { return nullptr; }
    // Replaces the fence's sync point by one after the commands issued so far.
    virtual void insertFence(IFence*) {}
    virtual Ref<ITransformFeedback> createTransformFeedback(const char*,
                                                            const STransformFeedbackDescription&) {
        return nullptr;
    }
    // Starts capturing into `feedback` (its buffers are bound), optionally
    // with rasterisation off; `capture` false binds without capturing.
    virtual void beginTransformFeedback(uint32_t, ITransformFeedback*, bool, bool) {}
    virtual void endTransformFeedback() {}
    // The capture the draws feed (null: none); the caller keeps it alive
    // while it is set.
    void setActiveTransformFeedback(ITransformFeedback* feedback, uint32_t primitiveType) {
        activeTransformFeedback = feedback;
        transformFeedbackPrimitiveType = feedback ? primitiveType : 255;
    }
    ITransformFeedback* getActiveTransformFeedback() const { return activeTransformFeedback; }

    // ---- The material binding ----

    // Makes a material current (null: none). A material whose first pass
    // has no complete shader is swapped, in the caller's reference, for the
    // error material when the renderer manager has one. False, changing
    // nothing, when the material's outputs do not match a running transform
    // feedback capture.
    bool setMaterial(Ref<CMaterial>& material, CMaterialVertexAttributeMap* attributeMap = nullptr,
                     ITransformFeedback* feedback = nullptr);
    // The same without an attribute map, checked against the running
    // capture; the caller's pointer is never replaced.
    bool setMaterial(CMaterial* material);
    // Commits the first pass of a technique: its render state and shader.
    void commitMaterialPass(CMaterial* material, uint8_t technique,
                            CMaterialVertexAttributeMap* attributeMap);
    void setCurrentMaterial(CMaterial* material, uint8_t technique,
                            CMaterialVertexAttributeMap* attributeMap);
    // Recomputes the material's batching hash for the technique when it is
    // marked dirty and used.
    void updateMaterialHash(CMaterial* material, uint8_t technique);
    CMaterial* getCurrentMaterial() const { return currentMaterial.get(); }
    uint8_t getCurrentTechnique() const { return currentTechnique; }
    CMaterialVertexAttributeMap* getCurrentAttributeMap() const {
        return currentAttributeMap.get();
    }
    CMaterial* getCommittedMaterial() const { return committedMaterial; }
    uint8_t getCommittedTechnique() const { return committedTechnique; }
    IShader* getCurrentShader() const { return currentShader.get(); }
    // Reads the technique maps of a file; false when it cannot be read.
    bool loadTechniqueMaps(const char* fileName);
    // The loaded technique map materials are drawn under (the manager's map
    // id), -1 for none.
    int32_t getCurrentTechniqueMap() const { return activeTechniqueMap; }
    void setCurrentTechniqueMap(int32_t map) { activeTechniqueMap = map; }
    // Copies the elements both parameters have; always true.
    static bool copyParameter(CMaterial* destination, uint16_t destinationIndex,
                              const CMaterial* source, uint16_t sourceIndex);
    static bool compareParameter(const CMaterial* a, uint16_t indexA, const CMaterial* b,
                                 uint16_t indexB);
    // Draws nothing visible with every technique of a material (or with a
    // texture) so that programs are linked and textures uploaded before they
    // are needed; from another thread the work is posted to the main thread.
    void warmUpMaterial(const Ref<CMaterial>& material);
    void warmUpTexture(const Ref<ITexture>& texture);
    // What a draw binds for a material's texture: the texture once its data
    // is present, else the stand-in of its smallest levels while the full
    // data loads (the first such bind schedules that load). The texture
    // itself when the driver has no texture manager or the manager's loader
    // does not know it.
    Ref<ITexture> getTextureForRendering(ITexture* texture) const;
    // What a material's sampler of `samplerType` (0 to 4) draws with: a null
    // texture, or one whose GPU object could not be made, becomes the texture
    // manager's placeholder of that kind, so that a draw never samples
    // whatever an earlier draw left on the unit; then as
    // getTextureForRendering. Null only without a texture manager or when
    // the placeholder cannot be made.
    Ref<ITexture> getTextureToBind(ITexture* texture, uint32_t samplerType);
    // The implementation's texture for a description the caller has checked;
    // null when the driver makes no textures.
    virtual boost::intrusive_ptr<ITexture> createTextureImpl(
        const char* name, const STextureDescription& description);

    // Hooks of the 2D batch: drop the batcher, and take a batchable
    // material (or none) for the batch. The default commits directly.
    virtual void releaseBatcher();
    virtual void selectBatchMaterial(CMaterial* material, uint8_t technique,
                                     CMaterialVertexAttributeMap* attributeMap);
    // A point-sized triangle of one colour, used by the material warm-up;
    // drivers without debug drawing do nothing.
    virtual void drawWarmUpTriangle();

    // ---- Global parameters and dynamic lights ----

    // The global parameter a shader parameter reads (record `index` of the
    // parameter set `set` of stage 0), 0xFFFF when it reads none.
    uint16_t getGlobalParameterID(const IShader* shader, uint16_t index, uint32_t set,
                                  uint8_t lightBase);
    // Puts the default light back into the bound DynamicLight parameters.
    void resetDynamicLights();
    // Binds the light to the next DynamicLight parameter; ignored when all
    // are bound.
    void addDynamicLight(CLight* light);
    uint16_t getFirstDynamicLightParameter() const { return firstDynamicLightParameter; }
    uint16_t getBoundDynamicLightCount() const { return boundDynamicLightCount; }
    uint16_t getSceneAmbientLightParameter() const { return sceneAmbientLightParameter; }
    uint16_t getColorMatrixParameter() const { return colorMatrixParameter; }
    uint16_t getFirstFogParameter() const { return firstFogParameter; }
    uint16_t getFirstFramebufferParameter() const { return firstFramebufferParameter; }

    // Supplies the global-illumination values of a bounding box.
    class IGlobalIlluminationProvider {
    public:
        virtual ~IGlobalIlluminationProvider() = default;
        // 48 bytes of basis colours, then the hotspot position and colour.
        virtual void evaluate(const core::aabbox3d<float>& box, float basisColors[12],
                              float hotspotPosition[3], float hotspotColor[3]) = 0;
    };
    void setGlobalIlluminationProvider(IGlobalIlluminationProvider* provider) {
        globalIlluminationProvider = provider;
    }
    // Fills 18 floats (basis colours, hotspot position, hotspot colour) for
    // the current bounding box; untouched without a provider.
    void computeGlobalIllumination(float* block) const;

    // Supplies the spherical-harmonic irradiance at a point (the scene's
    // light-probe volumes).
    class IIrradianceSource : public virtual IRefCounted {
    public:
        // cAr, cAg, cAb, cBr, cBg, cBb (4 floats each), then cC, the
        // specular direction and the specular intensity (3 floats each).
        static constexpr uint32_t kBlockSize = 33;
        virtual void evaluate(const core::vector3df& point, float block[kBlockSize]) = 0;
    };
    // Makes the driver's irradiance source on first use; the scene library
    // installs it at engine start-up.
    using IrradianceSourceFactory = Ref<IIrradianceSource> (*)(IVideoDriver* driver);
    void setIrradianceSourceFactory(IrradianceSourceFactory factory) {
        irradianceSourceFactory = factory;
    }
    IrradianceSourceFactory getIrradianceSourceFactory() const { return irradianceSourceFactory; }
    // The driver's source, made through the factory on the first request;
    // null without a factory and for drivers without irradiance parameters
    // (the fixed-function one).
    IIrradianceSource* getIrradianceSource();
    // Fills the irradiance block (kBlockSize floats) at the centre of the
    // current bounding box; untouched without a source.
    void computeIrradiance(float* block);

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

    // Creates a buffer through the implementation. Read and copy usages the
    // driver lacks fall back to the draw usage of the same frequency (logged);
    // pixel and type-4 buffers without their feature answer null.
    Ref<IBuffer> createBuffer(const IBuffer::SDescription& description);

    // ---- Render targets (created off the stack; the caller pushes them) ----

    // The antialiasing mode a new target gets: "Inherited" becomes the
    // application's setting (255 when that is outside the table), and any
    // mode becomes 0 (warned) on a driver without multisampling.
    uint32_t checkRenderTargetSamples(uint32_t mode);
    Ref<IRenderTarget> createRenderTargetForTexture(const boost::intrusive_ptr<ITexture>& texture,
                                                    uint8_t level, uint32_t mode);
    // A target without attachments; the caller attaches render buffers or
    // textures.
    Ref<IRenderTarget> createRenderTargetWithSamples(uint32_t mode);
    // The implementation's off-screen target; null where there is none.
    virtual Ref<IRenderTarget> createRenderTargetImpl(const SRenderTargetDescription&) {
        return nullptr;
    }
    // A render buffer of `format` (or the driver's substitute); its storage
    // is made when a target first uses it. Null where there is none.
    virtual Ref<IRenderBuffer> createRenderBuffer(const core::dimension2d<uint32_t>&, uint32_t,
                                                  bool) {
        return nullptr;
    }
    // The render-buffer list: the implementation's createRenderBuffer adds,
    // a render buffer's destructor removes.
    void registerRenderBuffer(IRenderBuffer* buffer) { renderBuffers.push_back(buffer); }
    void forgetRenderBuffer(IRenderBuffer* buffer);
    size_t getRenderBufferCount() const { return renderBuffers.size(); }

    // ---- Textures ----

    // Whether the driver can make a texture of the description; logs why
    // not (the first check that fails).
    bool checkTextureSupport(const char* name, const STextureDescription& description) const;
    // A new texture (checked, then made by the implementation), or null.
    boost::intrusive_ptr<ITexture> createTexture(const char* name,
                                                 const STextureDescription& description);
    // Rebuilds a texture's storage for a new description; false, the
    // texture unchanged, when the description is refused.
    bool resetTexture(ITexture* texture, const STextureDescription& description);
    virtual bool resetTextureImpl(ITexture* texture, const STextureDescription& description);

    // ---- Vertex data packed before a draw ----

    // A new stream cache for this driver; the caller owns it.
    virtual std::unique_ptr<CVertexStreamsCache> createVertexStreamsCache();
    // Packs the masked streams into the cache's buffer (made when `cache`
    // holds none). An E_VERTEX_STREAMS_CACHE_RESULT.
    virtual uint32_t packVertexStreams(uint32_t vertexCount, uint32_t mask, CVertexStreams& streams,
                                       std::unique_ptr<CVertexStreamsCache>& cache, uint32_t usage,
                                       bool useBuffer, bool keepClientData, bool bindNow);
    // Mode 1 (cached): the cache's buffer again, or the cache's source's own
    // streams (5). Mode 0 (transient): the vertices [first, end) of the masked
    // streams go into a pooled client-memory buffer holding a process-buffer
    // block until releaseVertexStreams (4; 8 with nothing to pack; 16 when a
    // cache holds the streams). Other modes: 4, nothing done.
    virtual uint32_t prepareVertexStreams(uint32_t mode, uint32_t first, uint32_t end,
                                          uint32_t mask, CVertexStreams& streams,
                                          std::unique_ptr<CVertexStreamsCache>* cache);
    virtual void releaseVertexStreams(uint32_t mode, CVertexStreams& streams, uint32_t mask,
                                      CVertexStreamsCache* cache);
    size_t getClientBufferPoolSize() const { return clientBufferPool.size(); }
    // Vertex data rewritten on the processor every frame (particles). The
    // caller keeps `object`, made here on first use: its buffer is sized
    // for `vertexCount` vertices of the masked streams, which point into it.
    // `usage` is the GL usage (EBU_NONE keeps the data in client memory
    // only), `kind` is kept for the callers' records, `bindNow` binds GL
    // storage at once.
    virtual void prepareDynamicBuffer(std::unique_ptr<CVertexStreamsCache>& object,
                                      uint32_t vertexCount, uint32_t mask, CVertexStreams& streams,
                                      uint32_t usage, uint32_t kind, bool bindNow);
    // Without a prepared object: the masked streams get client memory for
    // `vertexCount` vertices until endDynamicUpdate. 4 when they can be
    // written and drawn, 8 otherwise.
    virtual uint32_t beginDynamicUpdate(uint32_t vertexCount, uint32_t mask,
                                        CVertexStreams& streams);
    virtual void endDynamicUpdate(CVertexStreams& streams, uint32_t mask);
    // The driver keeps nothing of a prepared object, so there is nothing to
    // let go of; the caller destroys the object itself.
    virtual uint32_t releaseDynamicBuffer(CVertexStreams& streams, uint32_t mask,
                                          CVertexStreamsCache* object);
    // Rotates a projection by the screen's orientation while the screen is
    // the drawing destination; otherwise leaves it alone.
    void applyScreenOrientation(core::CMatrix4<float>& matrix) const;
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

    // Clips a 2D draw to `clip`: shrinks the destination, moves the matching
    // source edges and, with `colors` (top-left, bottom-left, bottom-right,
    // top-right), interpolates the corner colours. False, changing nothing,
    // when nothing is left to draw: the rectangles do not touch, or the
    // destination is empty or inverted.
    static bool clipRectangle(core::rect<int32_t>& destination, core::rect<float>& source,
                              const core::rect<int32_t>& clip, SColor* colors);

    // ---- Debug drawing and the 2D batch ----
    // The draws below write their few vertices into driver buffers that
    // point at processor memory and go through drawPrimitives.

    virtual void draw3DLine(const core::vector3d<float>& start, const core::vector3d<float>& end,
                            SColor startColor, SColor endColor);
    // Positions are 3 floats per vertex, indices 16-bit pairs, one colour per
    // vertex.
    virtual void draw3DLines(const float* positions, const uint16_t* indices, const SColor* colors,
                             uint32_t vertexCount, uint32_t lineCount);
    virtual void draw3DTriangle(const core::vector3d<float> points[3], SColor color, bool filled);
    virtual void draw3DBox(const core::aabbox3d<float>& box, SColor color);
    virtual void draw2DLine(const core::vector2d<int32_t>& start,
                            const core::vector2d<int32_t>& end, SColor color);
    // Positions are two signed 32-bit values per vertex.
    virtual void draw2DLines(const int32_t* positions, const uint16_t* indices,
                             const SColor* colors, uint32_t vertexCount, uint32_t lineCount);
    // Draws the `source` part of the current material's first texture (or,
    // without one, a plain rectangle) to `destination` with the corner
    // colours top-left, bottom-left, bottom-right, top-right, clipped to
    // `clip` when given. Drivers without 2D drawing do nothing.
    virtual void draw2DImage(const core::rect<int32_t>& /*destination*/,
                             const core::rect<int32_t>& /*source*/, const SColor* /*colors*/,
                             const core::rect<int32_t>* /*clip*/) {}
    // One 2D draw as a caller asked for it: a texture part at a position
    // (`destination` then holds the part's size there), a texture part
    // stretched, a rectangle or a gradient. Colours are top-left,
    // bottom-left, bottom-right, top-right.
    struct S2DDraw {
        enum EKind : uint8_t { TEXTURE_PART, TEXTURE, RECTANGLE, GRADIENT };
        EKind kind = RECTANGLE;
        ITexture* texture = nullptr;
        core::rect<int32_t> destination;
        core::rect<int32_t> source;
        const core::rect<int32_t>* clip = nullptr;
        SColor colors[4];
        bool useTextureAlpha = false;
    };
    // Sees each of the 2D draws below before the device's drawer does, so a
    // driver without one (the null driver) can still show what was drawn.
    virtual void record2D(const S2DDraw&) {}
    // The engine device's 2D drawer (C2DDrawer), reached through the
    // device; nothing happens without one (c2d_drawer.cpp).
    CMaterial* get2DMaterial(ITexture* texture, bool useTextureAlpha);
    // The whole texture at `position`, white, no clip.
    void draw2DTextureAt(ITexture* texture, const core::vector2d<int32_t>& position);
    void draw2DTexturePart(ITexture* texture, const core::vector2d<int32_t>& position,
                           const core::rect<int32_t>& source, const core::rect<int32_t>* clip,
                           SColor color, bool useTextureAlpha);
    void draw2DTexture(ITexture* texture, const core::rect<int32_t>& destination,
                       const core::rect<int32_t>& source, const core::rect<int32_t>* clip,
                       const SColor* colors, bool useTextureAlpha);
    void draw2DRectangle(SColor color, const core::rect<int32_t>& rectangle,
                         const core::rect<int32_t>* clip);
    void draw2DRectangleGradient(const core::rect<int32_t>& rectangle, SColor topLeft,
                                 SColor bottomLeft, SColor bottomRight, SColor topRight,
                                 const core::rect<int32_t>* clip);
    // Draws only with instancing, a count, batching off and indices.
    void drawPrimitivesInstanced(CVertexStreams* streams, const CPrimitiveStream& primitives,
                                 uint32_t count);
    // A quad over clip space (-1..1) with corner colours bottom-left,
    // top-left, bottom-right, top-right; `setMatrices` draws it with identity
    // transforms and restores them after.
    void drawFullScreenQuad(const SColor colors[4], bool setMatrices);
    // The 2D buffers, stream sets and the rotating batch buffers; called once
    // by each GL driver's initialisation.
    void create2DResources();
    // Appends a draw to the pending batch, or draws it directly when the
    // batch cannot take it. Always true.
    bool batchPrimitives(CVertexStreams* streams, const CPrimitiveStream& primitives);
    // Draws the pending batch and moves to the next batch buffer; true when
    // something was drawn.
    bool flushBatch();
    // Takes the batcher and batch material for a material (none: drops them).
    void setBatchMaterial(CMaterial* material, uint8_t technique);
    // setMaterial's work on a pointer the caller keeps alive; the error
    // material taking the place of one that cannot draw lands in
    // `substitute`.
    bool applyMaterial(CMaterial* material, CMaterialVertexAttributeMap* attributeMap,
                       ITransformFeedback* feedback, Ref<CMaterial>& substitute);
    // The batch side of setMaterial for a batchable material or none.
    void chooseBatchMaterial(CMaterial* material, uint8_t technique,
                             CMaterialVertexAttributeMap* attributeMap);
    CBatchBuffer* getCurrentBatch() const { return currentBatch; }
    uint32_t getCurrentBatchIndex() const { return currentBatchIndex; }
    CMaterial* getBatchMaterial() const { return batchMaterial.get(); }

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
    // Every render buffer this driver made; plain pointers, no references.
    std::vector<IRenderBuffer*> renderBuffers;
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

    // The material binding. The committed material is only compared by
    // identity. It is almost always the current material, whose reference
    // keeps it alive: a second counted reference would double the atomic
    // count changes of every material switch. When the current material
    // changes without a commit, committedHold keeps it instead.
    CMaterial* committedMaterial = nullptr;
    Ref<CMaterial> committedHold;
    Ref<CMaterial> currentMaterial;
    Ref<CMaterialVertexAttributeMap> currentAttributeMap;
    Ref<IShader> currentShader;
    Ref<CVertexStreams> warmUpStreams;
    ITransformFeedback* activeTransformFeedback = nullptr;
    // The lights the DynamicLight parameters hold (the parameters keep plain
    // pointers), so that a bound light lives until the next reset.
    std::vector<Ref<CLight>> boundDynamicLights;
    bool globalParametersRegistered = false;
    IGlobalIlluminationProvider* globalIlluminationProvider = nullptr;
    IrradianceSourceFactory irradianceSourceFactory = nullptr;
    Ref<IIrradianceSource> irradianceSource;

    // 2D drawing resources and the 2D batch.
    std::vector<Ref<IBuffer>> clientBufferPool;
    Ref<IBuffer> vertexBuffer2D;
    Ref<IBuffer> colorBuffer2D;
    Ref<IBuffer> indexBuffer2D;
    Ref<CVertexStreams> lineStreams;
    Ref<CVertexStreams> separateStreams;
    Ref<CVertexStreams> quadStreams;
    std::vector<std::unique_ptr<CBatchBuffer>> batches;
    uint32_t currentBatchIndex = 0;
    CBatchBuffer* currentBatch = nullptr;
    Ref<CMaterial> batchMaterial;
    Ref<IShaderExtension> batcher;
    Ref<CMaterial> batchSourceMaterial;
    uint8_t batchTechnique = 255;
    Ref<CMaterial> lastMaterial;
    Ref<CMaterialVertexAttributeMap> batchAttributeMap;

    // Drops the batch and the 2D resources (releaseDriverResources).
    void release2DResources();

private:
    void drawSeparateLines(const float* positions, const uint16_t* indices, const SColor* colors,
                           uint32_t vertexCount, uint32_t lineCount);
    void setTransformWithFlush(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix,
                               bool flushAfter);
    void rebuildBatchFormatIfDirty();
    void commitWithFlag();
    void registerGlobalParameters();
    void unregisterGlobalParameters();
};

// The name tables of the shader vocabulary, in value order and ended by a
// null entry: parameter types, parameter value types, vertex attributes and
// vertex component types.
const char* const* getShaderParameterTypeNameTable();
const char* const* getShaderParameterValueTypeNameTable();
const char* const* getVertexAttributeNameTable();
const char* const* getVertexComponentTypeNameTable();

}  // namespace vertix::video
