// The video driver of the programmable OpenGL ES pipelines, one template over
// the driver type (8 = OpenGL ES 2.0, 16 = OpenGL ES 3.0). It joins the GLSL
// shader handler (its first base) and the common GL layer, and adds what only
// a programmable pipeline needs: binding vertex streams to the shader's
// attribute locations, switching programs (around a running transform
// feedback capture on ES 3.0), re-sending the shadowed GL state, the cache of
// transform matrices the shaders ask for and the upload of every uniform
// before a draw.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/core/matrix4.h"
#include "vertix/video/gl_common_driver.h"
#include "vertix/video/glsl_shader_handler.h"
#include "vertix/video/light_uniforms.h"

namespace vertix::video {

class CGlobalMaterialParameterManager;
class CLight;
class CMaterial;
class CMaterialRenderer;
class CMaterialVertexAttributeMap;
class CVertexStreams;
struct SShaderParameterDef;
struct SRenderPass;
struct SShaderParameterBinding;

// Vertex-attribute semantics whose integer data is normalised (bit per
// semantic); float data never is.
inline constexpr uint32_t kNormalizedSemanticMask = 0xD7FF8000u;

// The value a shader input of a semantic reads when no stream supplies it.
const float* getSemanticConstantValue(uint32_t semantic);

// Fills the pass's binding lists from its shader: the automatic uniforms
// (the records the shader placed first, and the texture-coordinate scale and
// offset uniforms), then per-draw bindings to the renderer's parameters of
// the same name, then bindings to the global parameters of that name.
// Uniforms neither names are left unset.
void buildPassBindings(SRenderPass& pass, const std::vector<SShaderParameterDef>& definitions,
                       const CGlobalMaterialParameterManager* globals);

template <uint32_t T>
class CProgrammableGLDriver : public CGLSLShaderHandler<T>, public CCommonGLDriver<T> {
public:
    using CShader = typename CGLSLShaderHandler<T>::CShader;
    // Both bases keep the GLSL version; the driver base's is the one the
    // initialisation stored.
    using CCommonGLDriverBase::getShadingLanguageVersion;

    // Matrix parameter types 67 to 94 have one cache entry each.
    static constexpr uint32_t kFirstMatrixType = 67;
    static constexpr uint32_t kMatrixCount = 28;
    static constexpr uint32_t kInitialMatrixDirty = 0x0FFFFFF0u;
    static constexpr uint32_t kProjectionDirty = 0x01E2CA60u;
    static constexpr uint32_t kCompensationDirty = 0x0E000000u;
    static constexpr uint32_t kViewDirty = 0x003BEF70u;
    static constexpr uint32_t kWorldDirty = 0x00371CB0u;

    // ---- Interface operations ----

    void restoreShadowState() override;
    void setOption(uint32_t option, bool on) override;
    // Leaves no program current once no material is.
    void onClearMaterial() override;
    uint32_t getMaxUserClipPlanes() const override { return userClipPlaneLimit; }
    bool setTransformImpl(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix,
                          const core::aabbox3d<float>& box, uint32_t index) override;
    void serializeExtraTransforms(io::IAttributes* attributes) const override;
    bool writeFramebufferImpl(const core::rect<int32_t>& rectangle, uint32_t pixelFormat,
                              uint32_t pitch, uint32_t flip, const void* source) override;
    const uint8_t* bindBufferObject(IBuffer* buffer) override;
    // Draws through the common layer; with a current material whose shader
    // did not build, nothing is drawn.
    void drawVertexPrimitiveList(CVertexStreams* streams, const CPrimitiveStream& primitives,
                                 uint32_t instanceCount) override;

    // ---- The draw path ----

    // Binds every attribute the shader reads; true when one was set up with
    // a non-zero instancing divisor.
    bool setupArrays(CShader* shader, CVertexStreams* streams, const uint8_t* attributeMap);
    // Makes the shader's program current (null or incomplete: program 0).
    void commitShader(IShader* shader);
    // A buffer made current for drawing: its client-memory base (null for a
    // GL buffer) and whether it can be used at all.
    bool bindBufferForDrawing(IBuffer* buffer, const uint8_t** base);

    // ---- The matrix cache ----

    // Computes the cache entry of a matrix type (67 to 94), clears its dirty
    // bit and answers it.
    const core::CMatrix4<float>& updateMatrixForShader(uint32_t type, uint32_t index);
    const core::CMatrix4<float>& getCachedMatrix(uint32_t type) const {
        return matrixCache[type - kFirstMatrixType];
    }
    uint32_t getMatrixDirty() const { return matrixDirty; }
    // Draws that went the repeated-draw road (see SRepeatedDraw).
    uint64_t getRepeatedDrawCount() const { return repeatedDraws; }

    // ---- The parameter commit ----

    // Whether the current program holds `size` bytes at uniform `location`
    // already (sent since the context was last handed to someone else);
    // when not, they count as sent from now on.
    bool isUniformHeld(int32_t location, const void* bytes, uint32_t size);

    // Per-draw commit of a pass of the current material's technique.
    void commitCurrentMaterialIndirectParameters(uint32_t pass, CVertexStreams* streams,
                                                 const uint8_t* attributeMap) override;
    // Uploads the bindings [first, end) from a value block; answers the next
    // free texture unit.
    uint32_t commitMaterialParameters(IShader* shader, const CMaterial* material,
                                      const SShaderParameterBinding* first,
                                      const SShaderParameterBinding* end, CVertexStreams* streams,
                                      const uint8_t* attributeMap, uint32_t unit);
    uint32_t commitGlobalParameters(IShader* shader, const CGlobalMaterialParameterManager* globals,
                                    const SShaderParameterBinding* first,
                                    const SShaderParameterBinding* end, CVertexStreams* streams,
                                    const uint8_t* attributeMap, uint32_t unit);
    // Uploads the automatic uniforms of the references [first, end) of
    // parameter set `set` (0 main, 1 extra).
    void commitCurrentMaterialAutomaticParameters(IShader* shader, const uint16_t* first,
                                                  const uint16_t* end, CVertexStreams* streams,
                                                  const uint8_t* attributeMap, uint32_t set);
    // Sends the property of the light that the uniform's type names.
    void commitLightUniform(const SShaderParameter& record, const CLight& light);
    // Sends the property of `texture` that a texture sub-parameter uniform
    // (types 48 to 64) names, by its declared value type; the alpha texture
    // is bound to `unit`. Answers the next free unit.
    uint32_t commitTextureSubParameter(const SShaderParameter& record, int32_t loc,
                                       ITexture* texture, uint32_t unit);
    // Sends a material texture-coordinate scale or offset combined with the
    // dequantisation of the stream that feeds the coordinates.
    void commitTexcoordUniform(const SShaderParameter& record, CVertexStreams* streams,
                               const uint8_t* attributeMap, const float* value, uint32_t components,
                               STexcoordScaleMemory& scales);

protected:
    explicit CProgrammableGLDriver(IDevice* device);
    ~CProgrammableGLDriver() override;

    // CGLSLShaderHandler
    IVideoDriver* getShaderDriver() const override {
        return const_cast<CProgrammableGLDriver*>(this);
    }
    bool hasProgramBinaryExtension() const override {
        return this->hasExtension(EGLE_OES_get_program_binary);
    }

    // CCommonGLDriver hooks
    uint32_t setupShaderHandler(uint32_t contextVersion) override {
        return CGLSLShaderHandler<T>::setup(contextVersion);
    }
    void setMaxVertexAttributes(int32_t count) override { this->maxVertexAttributes = count; }
    void applyPassShader(uint32_t pass) override;
    bool setupArrays(CVertexStreams* streams, const uint8_t* attributeMap) override;
    // The passes, render states and attribute maps of the current material.
    uint32_t getPassCount() const override { return this->getMaterialPassCount(); }
    const SRenderState* getPassRenderState(uint32_t pass) const override {
        return this->getMaterialPassRenderState(pass);
    }
    const uint8_t* getPassAttributeMap(uint32_t pass) const override {
        return this->getMaterialPassAttributeMap(pass);
    }
    bool getCurrentShaderFlags(uint32_t& flags) const override;

    void applyShadowRenderState();

    uint32_t userClipPlaneLimit = 6;
    core::CMatrix4<float> matrixCache[kMatrixCount];
    uint32_t matrixDirty = kInitialMatrixDirty;

    // What the context holds of the draw state, so that a draw sends only
    // what changed: the epoch of the programs' uniform records (a new one
    // when another hand drew on the context), and the pointer each vertex
    // attribute location was given, valid while no buffer was deleted.
    struct SSentPointer {
        uint32_t buffer;
        const void* pointer;
        int32_t components;
        uint32_t type;
        int32_t stride;
        bool normalized;
        bool operator==(const SSentPointer&) const = default;
    };
    uint32_t uniformEpoch = 1;
    // What the material list of each pass index last sent to its program:
    // while the pass, its program, the material and its renderer are all
    // unchanged (their stamps too) and no other list wrote to that program
    // since, the program still holds every value of the list, and the next
    // draw sends the list again only to find each value held. Kept only for
    // lists of plain values (no texture, light, stream or matrix block).
    struct SCommittedMaterialList {
        const SRenderPass* pass = nullptr;
        const IShader* shader = nullptr;
        uint64_t programStamp = 0;
        const CMaterial* material = nullptr;
        uint64_t materialStamp = 0;
        const CMaterialRenderer* renderer = nullptr;
        uint64_t rendererStamp = 0;
        uint32_t epoch = 0;
        bool operator==(const SCommittedMaterialList&) const = default;
    };
    static constexpr uint32_t kRecordedPasses = 4;
    SCommittedMaterialList committedLists[kRecordedPasses] = {};
    // Cleared by a list that sent anything but plain values.
    bool listHeldOnlyPlainValues = true;
    // Every other pass index's record of `shader` is forgotten: a list was
    // sent to that program on behalf of pass `pass` (kRecordedPasses: none).
    void forgetCommittedListsOf(const IShader* shader, uint32_t pass);
    SSentPointer sentPointers[32] = {};
    uint32_t sentPointerMask = 0;
    uint32_t sentPointerDeletions = 0;

    // The last draw, as far as the next one may repeat it. While the
    // material, its renderer, the technique, the program, the attribute maps
    // and the uniform epoch keep their stamps, the per-draw list is still
    // held and the target needs no commit, a draw sends only the automatic
    // matrices (the only per-draw uniforms such a pass has) and the draw
    // call. While besides the streams and every buffer they read (and the
    // index buffer and its binding) keep their stamps, the vertex arrays
    // and the index binding hold as well and are not set up again. Taken
    // only by one-pass techniques without global bindings, extra automatic
    // uniforms, quantised positions, instancing or a capture running.
    // `clock` is the next change stamp as of the last time every stamp of
    // the record was seen to hold: while no object has taken a stamp since,
    // none of them is looked at again.
    static constexpr uint32_t kRepeatedMatrices = 8;
    static constexpr uint32_t kRepeatedBuffers = 4;
    struct SRepeatedDraw {
        struct SMatrixUniform {
            int32_t location;
            uint8_t type;
            uint8_t declared;
        };
        const CMaterial* material = nullptr;
        uint64_t materialStamp = 0;
        const CMaterialRenderer* renderer = nullptr;
        uint64_t rendererStamp = 0;
        const IShader* shader = nullptr;
        uint64_t programStamp = 0;
        const CMaterialVertexAttributeMap* attributeMaps = nullptr;
        uint64_t attributeMapsStamp = 0;
        // The pass's own attribute map; null: the streams' order.
        const uint8_t* passMap = nullptr;
        SCommittedMaterialList list;
        uint32_t epoch = 0;
        uint8_t technique = 255;
        bool blending = false;
        bool valid = false;
        uint32_t matrixCount = 0;
        SMatrixUniform matrices[kRepeatedMatrices] = {};

        bool geometryValid = false;
        const CVertexStreams* streams = nullptr;
        uint64_t streamsStamp = 0;
        uint32_t bufferCount = 0;
        // Held by the streams while their stamp is unchanged.
        const IBuffer* buffers[kRepeatedBuffers] = {};
        uint64_t bufferStamps[kRepeatedBuffers] = {};
        const IBuffer* indexBuffer = nullptr;
        uint64_t indexStamp = 0;
        uint32_t indexName = 0;
        const uint8_t* indexBase = nullptr;
        // The object's vertex arrays the geometry was drawn from (-1: the
        // default vertex array); its stamps are then that slot's.
        int32_t arraysSlot = -1;
        uint64_t clock = 0;
    };
    SRepeatedDraw repeated;
    uint64_t repeatedDraws = 0;
    // ES 3.0: a vertex array object per streams (slot by address) for the
    // repeated-draw road's objects, as a hand-written renderer keeps one per
    // mesh, so that a new object costs one bind instead of its buffers and
    // pointers. An object's arrays are reused while its streams, their
    // buffers, the program and the pass map keep their stamps. The driver's
    // own record of the arrays (sentPointers, enabledAttributes, the
    // divisors) is the default vertex array's, which every other draw and
    // set-up binds again first. The index binding is vertex-array state:
    // what each one holds is saved as the driver switches away from it, and
    // unknown (sent again) once a buffer was deleted since.
    // What a draw reads of it comes first, in one cache line; the stamps
    // and buffers behind are read only when a stamp was taken since.
    struct alignas(64) SObjectArrays {
        uint32_t vertexArray = 0;
        // When it was last bound, for choosing which to reuse.
        uint32_t lastUse = 0;
        bool specified = false;
        // See drawnIndex below.
        uint32_t drawnIndexName = 0;
        const CVertexStreams* streams = nullptr;
        const IShader* shader = nullptr;
        const uint8_t* passMap = nullptr;
        // The next change stamp when its stamps were last seen to hold (see
        // SRepeatedDraw::clock).
        uint64_t clock = 0;
        uint32_t indexName = 0;
        uint32_t indexDeletions = 0;
        // The index buffer last drawn with it, bound into it as GL name
        // `drawnIndexName` and with nothing to upload, as of `clock`: while
        // the clock holds, the same index buffer is not looked at again.
        const IBuffer* drawnIndex = nullptr;
        uint64_t streamsStamp = 0;
        uint64_t programStamp = 0;
        uint32_t bufferCount = 0;
        uint32_t enabledMask = 0;
        const IBuffer* buffers[kRepeatedBuffers] = {};
        uint64_t bufferStamps[kRepeatedBuffers] = {};
    };
    // Four ways per set: objects whose addresses fall in one set still keep
    // arrays of their own.
    static constexpr uint32_t kObjectArraySets = 512;
    static constexpr uint32_t kObjectArrayWays = 4;
    uint32_t objectArrayUses = 0;
    std::vector<SObjectArrays> objectArrays;
    // The slot whose array object is bound; -1: the default vertex array.
    int32_t boundObjectArrays = -1;
    uint32_t defaultIndexName = 0;
    uint32_t defaultIndexDeletions = 0;
    // Binds the default vertex array again when an object's is bound.
    void useDefaultVertexArray() {
        if (boundObjectArrays >= 0) {
            switchVertexArray(-1);
        }
    }
    void switchVertexArray(int32_t slot);
    // The slot of the streams' array object when it holds them for this
    // program and map, with an index buffer an array object can hold; -1
    // otherwise.
    int32_t findHeldObjectArrays(const CShader* shader, const CVertexStreams* streams,
                                 const CPrimitiveStream& primitives, uint64_t clock);
    // The set of the streams' array objects: its first slot.
    static uint32_t objectArraySet(const CVertexStreams* streams);
    // Binds the streams' own array object (specifying it when its record
    // does not hold) and the index buffer into it; false, having sent
    // nothing, when the draw cannot use one.
    bool bindObjectArrays(CShader* shader, CVertexStreams* streams,
                          const CPrimitiveStream& primitives, const uint8_t* map,
                          const uint8_t** indexBase);

    // The material of the last draw through the common road, and its stamp.
    const CMaterial* lastCommonDrawMaterial = nullptr;
    uint64_t lastCommonDrawMaterialStamp = 0;

private:
    void applyProjectionCompensation(core::CMatrix4<float>& matrix) const;
    uint32_t commitParameterList(IShader* shader, const std::vector<SShaderParameterDef>* defs,
                                 const CGlobalMaterialParameterManager* globals,
                                 const uint8_t* values, uint32_t valueSize,
                                 const SShaderParameterBinding* first,
                                 const SShaderParameterBinding* end, CVertexStreams* streams,
                                 const uint8_t* attributeMap, uint32_t unit);
    // The dequantisation record (scale xyz, offset xyz) of a semantic for this
    // draw, null when there is none.
    const float* findDequantization(CVertexStreams* streams, const uint8_t* attributeMap,
                                    uint32_t semantic, uint32_t* recordIndex = nullptr) const;
    // The cached inverse world matrix, recomputed when dirty.
    const core::CMatrix4<float>& getInverseWorld();
    uint32_t programOf(IShader* shader);
    // Sets the location's instancing divisor in GL (the cache is the caller's).
    static void sendDivisor(uint32_t location, uint32_t divisor);
    // The draw by the repeated-draw road; false, having sent nothing, when
    // the last draw's record does not hold for it.
    bool drawRepeated(CVertexStreams* streams, const CPrimitiveStream& primitives,
                      uint32_t instanceCount);
    // Records the draw just made through the common road, when it can be
    // repeated.
    void recordRepeatedDraw(CVertexStreams* streams, const CPrimitiveStream& primitives,
                            uint32_t instanceCount);
    // Records the streams and index buffer the arrays were just set up for.
    void recordRepeatedGeometry(CShader* shader, const CVertexStreams* streams,
                                const CPrimitiveStream& primitives, const uint8_t* map);
};

// The classes the factories make: they add nothing but the platform set-up.
template <uint32_t T>
class CProgrammableGLDriverFinal final : public CProgrammableGLDriver<T> {
public:
    explicit CProgrammableGLDriverFinal(IDevice* device) : CProgrammableGLDriver<T>(device) {}

    bool initPlatform(const kqf::PlatformInfo*) override { return true; }

protected:
    ~CProgrammableGLDriverFinal() override { this->releaseDriverResources(); }
};

extern template class CProgrammableGLDriver<8>;
extern template class CProgrammableGLDriver<16>;

}  // namespace vertix::video
