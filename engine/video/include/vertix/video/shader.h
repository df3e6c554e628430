// Shader programs and shader codes as the engine sees them. A shader is one
// linked program: its name and id in the driver's shader manager, the vertex
// attributes it reads, its parameter records per stage, its alpha-test and
// transform-feedback variant and a word of flags. A shader code is one
// compiled stage of one variant. Both are abstract: each driver derives its
// own classes and fills the tables; both are counted engine objects.
#pragma once

#include <cstdint>
#include <string>

#include "vertix/core/const_string.h"
#include "vertix/ref_counted.h"
#include "vertix/video/shader_types.h"
#include "vertix/video/transform_feedback_output_type.h"
#include "vertix/video/vertex_attribute.h"

namespace vertix::io {
class IAttributes;
}

namespace vertix::video {

class IVideoDriver;

class CBatchBuffer;
class CMaterial;
class CMaterialVertexAttributeMap;
class CVertexStreams;
struct SBatchSourceItem;
struct SBatchTargetItem;

// The per-shader object the material system keeps beside each registered
// shader (batching, attribute maps). The shader manager stores and counts
// it; the material system gives it its operations. As the 2D batch's batcher
// it copies draws into a batch buffer; the bodies here batch nothing.
class IShaderExtension : public IRefCounted {
public:
    // Copies the source draw's vertices and triangles into the batch; false
    // when it cannot (the driver then draws the source directly).
    virtual bool appendToBatch(const SBatchSourceItem& source, const SBatchTargetItem& target,
                               IVideoDriver* driver);
    // The material a batch of draws with `material` is drawn with.
    virtual Ref<CMaterial> getBatchMaterial(CMaterial* material, uint8_t technique);
    // The attribute map for the streams (the batch material's own for none).
    virtual Ref<CMaterialVertexAttributeMap> getAttributeMap(CVertexStreams* streams);
    // Lays the batch buffer's vertex format out (stride, streams, format text).
    virtual void buildBatchVertexFormat(CBatchBuffer& batch);
    // Whether draws with the material may join the current batch material.
    virtual bool acceptsMaterial(CMaterial* material, uint8_t technique);
};

// One parameter of a shader stage. Parameter properties edit these records in
// place; the concrete shader class assigns index and data.
struct SShaderParameter {
    core::SConstString name;
    // Location or slot assigned by the concrete class.
    uint32_t index = 0;
    // The concrete class's own value (the GLSL class: the uniform's GL type).
    uint32_t data = 0;
    uint8_t type = ESPT_UNKNOWN;
    uint8_t valueType = ESPVT_UNKNOWN;
    uint8_t subId = 255;
    // Bit 0 per-instance, bit 1 inactive.
    uint8_t flags = 0;
    uint16_t arraySize = 0;
    // For texture parameters: the semantic of the vertex attribute that holds
    // its texture coordinates; 0xFFFF when none.
    uint16_t extra = 0xFFFF;

    static constexpr uint8_t kPerInstance = 0x01;
    static constexpr uint8_t kInactive = 0x02;
};

// One vertex attribute a shader reads.
struct SShaderVertexAttribute {
    core::SConstString name;
    uint8_t semantic = EVA_NONE;     // E_VERTEX_ATTRIBUTE
    uint8_t valueType = EVVT_FLOAT;  // E_VERTEX_VALUE_TYPE
    uint8_t arraySize = 0;           // component count
    uint8_t zero = 0;
    uint16_t index = 0;  // attribute location
    uint16_t parameterLink = 0xFFFF;
};

// The parameter records of one stage: the main array and the extra array,
// each with the number of records at its front that the concrete class placed
// there (automatic parameters first).
struct SShaderStageParameters {
    SShaderParameter* records = nullptr;
    uint16_t frontCount = 0;
    uint16_t count = 0;
    SShaderParameter* extraRecords = nullptr;
    uint16_t extraFrontCount = 0;
    uint16_t extraCount = 0;
};

class IShader : public IRefCounted {
public:
    // Flag bits.
    static constexpr uint16_t kAlphaFuncMask = 0x0007;
    static constexpr uint16_t kComplete = 0x0008;
    static constexpr uint16_t kLinked = 0x0010;
    static constexpr uint16_t kUsed = 0x0020;
    static constexpr uint16_t kHasDiscard = 0x0040;
    static constexpr uint16_t kSkinned = 0x0080;
    static constexpr uint16_t kHasAlphaTest = 0x0100;
    static constexpr uint16_t kInterleavedOutput = 0x0200;
    static constexpr uint16_t kNoIrradiance = 0x0400;

    static constexpr uint16_t kNoId = 0xFFFF;
    static constexpr uint16_t kNotFound = 0xFFFF;

    // Takes over both handles (the caller's become null).
    IShader(uint16_t id, const char* name, IVideoDriver* driver, bool alphaTest, uint8_t func,
            bool interleaved, core::SConstStringArray& outputNames,
            core::SConstStringArray& outputSemantics);
    ~IShader() override;
    IShader(const IShader&) = delete;
    IShader& operator=(const IShader&) = delete;

    // Recomputes the derived flags: skinned and "no irradiance parameter".
    virtual void updateFlags();
    virtual void serializeAttributes(io::IAttributes* attributes) const;
    virtual void deserializeAttributes(io::IAttributes* attributes);
    // Gives up the GPU program and the references to its codes; the shader
    // stays registered.
    virtual void unload() = 0;

    // Index of the first parameter of the stage's main array, at or after
    // start, with that name (never interned: not found) or that type.
    uint16_t getParameterIndex(const char* name, uint32_t stage, uint16_t start = 0) const;
    uint16_t getParameterIndexByType(uint8_t type, uint32_t stage, uint16_t start = 0) const;
    // The extension object the shader manager keeps for this shader.
    Ref<IShaderExtension> getExtension() const;

    IVideoDriver* getDriver() const { return driver_; }
    const char* getName() const { return name_.c_str(); }
    uint16_t getId() const { return id_; }
    uint16_t getFlags() const { return flags_; }
    bool isComplete() const { return (flags_ & kComplete) != 0; }
    bool isLinked() const { return (flags_ & kLinked) != 0; }
    uint8_t getAlphaFunc() const { return static_cast<uint8_t>(flags_ & kAlphaFuncMask); }
    uint32_t getVertexAttributeMask() const { return vertexAttributeMask_; }
    uint8_t getVertexAttributeCount() const { return vertexAttributeCount_; }
    const SShaderVertexAttribute* getVertexAttributes() const { return vertexAttributes_; }
    const SShaderStageParameters& getStage(uint32_t stage) const { return stages_[stage & 1]; }
    uint8_t getLowestLightIndex() const { return lowestLightIndex_; }
    const core::SConstStringArray& getOutputNames() const { return outputNames_; }
    const core::SConstStringArray& getOutputSemantics() const { return outputSemantics_; }
    const core::SConstArray<E_TRANSFORM_FEEDBACK_OUTPUT_TYPE, core::TDefaultConstArrayTraits>&
    getOutputTypes() const {
        return outputTypes_;
    }
    const void* getParameterData() const { return parameterData_; }

protected:
    IVideoDriver* driver_;
    std::string name_;
    SShaderVertexAttribute* vertexAttributes_ = nullptr;
    SShaderStageParameters stages_[2];
    core::SConstStringArray outputNames_;
    core::SConstArray<E_TRANSFORM_FEEDBACK_OUTPUT_TYPE, core::TDefaultConstArrayTraits>
        outputTypes_;
    core::SConstStringArray outputSemantics_;
    void* parameterData_ = nullptr;
    uint32_t vertexAttributeMask_ = 0;
    uint8_t vertexAttributeCount_ = 0;
    // The shader's lowest light index, 255 when it has no light parameter.
    uint8_t lowestLightIndex_ = 255;
    uint16_t id_;
    uint16_t flags_;
};

class IShaderCode : public IRefCounted {
public:
    static constexpr uint32_t kCompiled = 0x08;
    static constexpr uint32_t kCanDiscard = 0x10;

    IShaderCode(uint32_t type, const char* name);
    ~IShaderCode() override = default;
    IShaderCode(const IShaderCode&) = delete;
    IShaderCode& operator=(const IShaderCode&) = delete;

    virtual void serializeAttributes(io::IAttributes* attributes) const = 0;
    virtual void deserializeAttributes(io::IAttributes* attributes) = 0;

    const char* getName() const { return name_.c_str(); }
    uint32_t getTypeAndFlags() const { return typeAndFlags_; }
    bool isCompiled() const { return (typeAndFlags_ & kCompiled) != 0; }
    bool canDiscard() const { return (typeAndFlags_ & kCanDiscard) != 0; }

protected:
    std::string name_;
    uint32_t typeAndFlags_;
};

}  // namespace vertix::video
