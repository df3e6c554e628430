// The OpenGL ES layer every GL driver shares, as one template over the
// driver type (8 = OpenGL ES 2.0, 16 = OpenGL ES 3.0): initialisation against
// a current context, clears, viewport and scissor, 2D mode, framebuffer
// read-back, flush and the draw calls. The programmable driver derives from
// it and supplies the shader side through the hooks below (binding vertex
// arrays, committing shader parameters, the pass shaders).
#pragma once

#include <cstdint>

#include "vertix/video/gl_driver_base.h"
#include "vertix/video/gl_render_target.h"

#include "kqf/app.h"
#include "vertix/logger.h"

namespace vertix::video {

class CVertexStreams;
class CPrimitiveStream;
struct SRenderPass;

// GL mode of each E_PRIMITIVE_TYPE (quad lists have none: drawn specially).
uint32_t getGLPrimitiveMode(uint32_t primitiveType);
// GL type and byte size of each E_INDEX_TYPE.
uint32_t getGLIndexType(uint32_t indexType);

template <uint32_t T>
class CCommonGLDriver : public CCommonGLDriverBase {
public:
    static constexpr uint32_t kDriverType = T;

    // The driver type answered by the factories and by getDriverType.
    E_DRIVER_TYPE getDriverType() const override { return static_cast<E_DRIVER_TYPE>(T); }
    uint32_t getReservedMask() const override { return 0xFFFFFFFFu; }
    uint32_t getReservedFlag() const override { return 0; }

    // Reads the GL strings and limits of the current context, decides the
    // capabilities and sets up the screen target. False when the context
    // or its shading language does not fit the driver.
    bool genericDriverInit(int32_t width, int32_t height);
    virtual bool initPlatform(const kqf::PlatformInfo* platformInfo) = 0;

    bool beginScene(int32_t screen) override;
    bool endScene() override;
    bool enter2DMode() override;
    bool leave2DMode() override;
    void drawPrimitiveStream(const CPrimitiveStream& primitives) override;
    Ref<IBuffer> createBufferImpl(const IBuffer::SDescription& description) override;
    Ref<IRenderTarget> createScreenRenderTarget(const core::dimension2d<uint32_t>& size,
                                                uint32_t framebuffer) override;
    bool readFramebufferImpl(const core::rect<int32_t>& rectangle, uint32_t pixelFormat,
                             uint32_t pitch, uint32_t flip, uint32_t orientation,
                             void* destination) override;
    bool writeFramebufferImpl(const core::rect<int32_t>& rectangle, uint32_t pixelFormat,
                              uint32_t pitch, uint32_t flip, const void* source) override;
    void clearBuffersImpl(uint32_t buffers) override;
    void setViewport(const core::rect<int32_t>& viewport) override;
    void setScissor(bool on, const core::rect<int32_t>& scissor) override;
    bool flush(uint32_t what) override;
    // Hands the frame to the platform, then keeps at most two frames in
    // flight (boundFramesInFlight).
    void present(uint32_t buffers) override;
    void drawVertexPrimitiveList(CVertexStreams* streams, const CPrimitiveStream& primitives,
                                 uint32_t instanceCount) override;
    void redrawPrimitives(const CPrimitiveStream& primitives, uint32_t instanceCount) override;
    void applyPass0Shader() override { applyPassShader(0); }

    // Makes `buffer` current for drawing and answers the base address of
    // client-memory data (EBU_NONE), else null.
    virtual const uint8_t* bindBufferObject(IBuffer* buffer);

    // Render buffers and off-screen targets (the GL classes of
    // gl_render_target.h).
    Ref<IRenderBuffer> createRenderBuffer(const core::dimension2d<uint32_t>& size, uint32_t format,
                                          bool discardable) override {
        return createGLRenderBuffer(this, size, format, discardable);
    }
    Ref<IRenderTarget> createRenderTargetImpl(
        const SRenderTargetDescription& description) override {
        return createGLRenderTarget(this, description);
    }

    // Queries, fences and transform feedback (the GL classes of gl_query.h).
    Ref<IQuery> createQuery(uint8_t type) override;
    void beginQuery(IQuery* query) override;
    void endQuery(IQuery* query) override;
    Ref<IFence> createFence(uint8_t value) override;
    void insertFence(IFence* fence) override;
    Ref<ITransformFeedback> createTransformFeedback(
        const char* name, const STransformFeedbackDescription& description) override;
    void beginTransformFeedback(uint32_t primitiveType, ITransformFeedback* feedback, bool discard,
                                bool capture) override;
    void endTransformFeedback() override;
    // Binds the outputs of `feedback` that need it to the capture points and
    // clears their dirty bits (ES 2.0: only releases them from their own
    // targets, there is no capture point).
    void bindTransformFeedbackOutputs(ITransformFeedback* feedback);
    // ES 3.0: binds the outputs of one group of 32 whose bit is set in
    // `mask`, each at its own index.
    void bindTransformFeedbackOutputRanges(ITransformFeedback* feedback, uint32_t mask,
                                           uint32_t firstOutput);

protected:
    CCommonGLDriver(IDevice* device, CShaderManager* shaderManager)
        : CCommonGLDriverBase(device, shaderManager) {}
    ~CCommonGLDriver() override = default;

    // ---- Supplied by the shader side ----

    // Sets up the shading language for the context version; answers its
    // version (major * 100 + minor), 0 when unusable.
    virtual uint32_t setupShaderHandler(uint32_t contextVersion) = 0;
    // Receives GL_MAX_VERTEX_ATTRIBS.
    virtual void setMaxVertexAttributes(int32_t) {}
    // The API-specific set-up that follows the common initialisation (the
    // ES 1.1 driver's fixed-function state); false fails the
    // initialisation.
    virtual bool driverInit(const core::dimension2d<int32_t>&) { return true; }
    // Makes the shader of `pass` of the current technique current and
    // commits its parameters.
    virtual void applyPassShader(uint32_t pass) = 0;
    // Commits the parameters of the current material that depend on the
    // streams of this draw.
    virtual void commitCurrentMaterialIndirectParameters(uint32_t, CVertexStreams*,
                                                         const uint8_t*) {}
    // Binds the streams to the current shader's attribute arrays; true when
    // the shader needs instanced drawing.
    virtual bool setupArrays(CVertexStreams* streams, const uint8_t* attributeMap) = 0;
    // After a pass has drawn: undoes what its set-up did for that draw only.
    virtual void endPassDraw() {}
    // Passes of the current technique, the render state of one, and its
    // vertex-attribute map (30 bytes, null for none).
    virtual uint32_t getPassCount() const { return 1; }
    virtual const SRenderState* getPassRenderState(uint32_t) const { return nullptr; }
    virtual const uint8_t* getPassAttributeMap(uint32_t) const { return nullptr; }
    // The answers to the three hooks above from the current material: pass
    // `pass` of the technique made current (the error material or a warm-up
    // may have chosen another than the material's own), null without a
    // material renderer; the technique's pass count (1 without a renderer);
    // a pass's render state; and its map from the attribute map that came
    // with the material (null without one: the streams' own order).
    const SRenderPass* getCurrentPass(uint32_t pass) const;
    uint32_t getMaterialPassCount() const;
    const SRenderState* getMaterialPassRenderState(uint32_t pass) const;
    const uint8_t* getMaterialPassAttributeMap(uint32_t pass) const;

    void countDrawCall(uint32_t primitives, bool blending);
    // Draws a primitive stream with the applied polygon mode; `instances`
    // 0 draws without instancing.
    void drawStream(const CPrimitiveStream& primitives, const uint8_t* indexBase,
                    uint32_t instances);

private:
    // A fence closes each frame, and the frame before it must be finished
    // before the next is drawn: a driver that lags behind slows the game
    // down instead of queuing frames (and their memory) without end, as a
    // phone's driver blocks at the swap. Without fences (ES 1.1, ES 2.0
    // without GL_APPLE_sync) each frame is finished at once.
    void boundFramesInFlight();

    void drawArrays(uint32_t mode, int32_t first, int32_t count, uint32_t instances);
    void drawElements(uint32_t mode, int32_t count, uint32_t type, const void* indices,
                      uint32_t instances);

    // The fences of the last two frames; the next one replaces the older.
    Ref<IFence> frameFences[2];
    uint32_t nextFrameFence = 0;
};

extern template class CCommonGLDriver<2>;
extern template class CCommonGLDriver<8>;
extern template class CCommonGLDriver<16>;

// Creates a final GL driver class, runs its platform set-up and its
// initialisation with the application's window size; null (after releasing
// the driver) when either fails. The factories of the programmable drivers
// call it with their final classes.
template <class TFinal>
Ref<IVideoDriver> createCommonGLDriver(IDevice* device) {
    Ref<TFinal> driver(new TFinal(device));
    kqf::App* app = kqf::App::GetInstance();
    const kqf::PlatformInfo* info = app != nullptr ? app->GetPlatformInfo() : nullptr;
    if (!driver->initPlatform(info)) {
        return nullptr;
    }
    int32_t width = 0;
    int32_t height = 0;
    if (app != nullptr) {
        width = app->GetCreationSettings()->width;
        height = app->GetCreationSettings()->height;
    }
    if (!driver->genericDriverInit(width, height)) {
        return nullptr;
    }
    return driver;
}

}  // namespace vertix::video
