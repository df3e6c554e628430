// A material renderer as the geometry code reads it: per technique its passes,
// each with the vertex inputs of its shader, the shader parameter records
// bound to each input and the map from those records to material (or global)
// parameter ids; and the semantic of every material parameter. Built once,
// then shared by reference and only read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vertix/ref_counted.h"
#include "vertix/video/change_stamp.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/material_parameters.h"
#include "vertix/video/render_state.h"
#include "vertix/video/shader.h"

namespace vertix::video {

// A shader parameter as a pass binds it to a vertex input.
struct SShaderParameterRecord {
    uint8_t semantic = ESPT_UNKNOWN;    // E_SHADER_PARAMETER_TYPE
    uint8_t valueType = ESPVT_UNKNOWN;  // E_SHADER_PARAMETER_VALUE_TYPE
    uint8_t texcoordId = 255;
};

// One entry of a pass's binding list: a shader parameter record of set 0
// (bits 14-15 the stage, bits 0-13 the record) and the parameter index that
// feeds it (a material parameter, or a global one in the global range).
struct SShaderParameterBinding {
    uint16_t parameter = 0;
    uint16_t definition = 0;
};

// One vertex input of a pass's shader. Its parameter records run from
// `firstParameter` to the next input's first (the last input's to the end of
// the records).
struct SShaderVertexInput {
    uint8_t attribute = 255;  // E_VERTEX_ATTRIBUTE
    uint16_t firstParameter = 0;
};

struct SRenderPass {
    std::vector<SShaderVertexInput> inputs;
    std::vector<SShaderParameterRecord> parameters;
    // One per parameter record: a material parameter id, a global id with
    // bit 15 set, or 0xFFFF when the record is not bound.
    std::vector<uint16_t> parameterIds;

    // The records of input i as [begin, end); empty when i is out of range or
    // the starts do not describe a range inside the records.
    void getInputParameters(uint32_t input, uint32_t& begin, uint32_t& end) const;
    uint16_t getParameterId(uint32_t record) const {
        return record < parameterIds.size() ? parameterIds[record] : kInvalidParameterId;
    }

    // What the programmable driver commits for the pass: its render state,
    // its shader, the bindings (perPassCount per-pass material bindings,
    // then perDrawCount per-draw material bindings, then the global ones)
    // and the parameter records of its automatic uniforms.
    SRenderState renderState;
    // Set by whoever edits renderState of a shared pass; the driver copies
    // the state again at the next commit and clears it.
    mutable uint8_t renderStateChanged = 0;
    Ref<IShader> shader;
    std::vector<SShaderParameterBinding> bindings;
    std::vector<uint16_t> automaticParameters;
    uint16_t perPassCount = 0;
    uint16_t perDrawCount = 0;
    // The pass's slice of its renderer's binding table (one entry per
    // bindable shader parameter, vertex set then fragment set) and the
    // number of parameters the creation found to be supplied by the driver.
    uint32_t bindingOffset = 0;
    uint32_t bindingCount = 0;
    uint32_t automaticCount = 0;
};


struct STechnique {
    std::vector<SRenderPass> passes;
    // Whether the 2D batch may merge draws of this technique.
    bool batchable = false;
};

class CTechniqueTable;

// The renderer's default values follow the parameter storage rules: 4x4
// matrices in pooled blocks, textures and lights as counted references.
class CMaterialRenderer : public detail::IMaterialParameters<CMaterialRenderer, IRefCounted> {
public:
    using Storage = detail::IMaterialParameters<CMaterialRenderer, IRefCounted>;
    friend Storage;

    // `globals` are the driver's global parameters that bit-15 ids name; may
    // be null when no pass binds any.
    CMaterialRenderer(std::vector<STechnique> techniques, std::vector<uint8_t> parameterTypes,
                      const detail::IMaterialParameterReader* globals);

    uint8_t getTechniqueCount() const { return static_cast<uint8_t>(techniques_.size()); }
    // Null when the technique does not exist.
    const STechnique* getTechnique(uint8_t technique) const {
        return technique < techniques_.size() ? &techniques_[technique] : nullptr;
    }
    // A material's technique byte is (technique << shift) | variant; the
    // variant selects nothing in the renderer itself.
    uint8_t getTechniqueShift() const { return techniqueShift_; }
    void setTechniqueShift(uint8_t shift) {
        techniqueShift_ = shift;
        changeStamp_ = takeChangeStamp();
    }
    // Taken again at every change of the definitions, the binding table or
    // the technique shift.
    uint64_t getChangeStamp() const { return changeStamp_; }
    // The semantic (E_SHADER_PARAMETER_TYPE) of a parameter, 255 when none.
    uint8_t getParameterType(uint16_t id) const {
        return id < parameterTypes_.size() ? parameterTypes_[id] : uint8_t(255);
    }
    // Null when the technique or pass does not exist.
    const SRenderPass* getPass(uint8_t technique, uint8_t pass) const;
    uint16_t getParameterCount() const {
        const size_t n = parameterTypes_.size() > definitions_.size() ? parameterTypes_.size()
                                                                      : definitions_.size();
        return static_cast<uint16_t>(n < kInvalidParameterId ? n : kInvalidParameterId);
    }
    const detail::IMaterialParameterReader* getGlobalParameters() const { return globals_; }

    // The parameter definitions (value type, element count, offset in a
    // material's value block), indexed by parameter index, and the bytes of
    // the value block they lay out.
    // Also lays out the default values: zero bytes, every float2x2 and
    // float3x3 element the identity (what the old defaults held is released
    // first).
    void setParameterDefinitions(std::vector<SShaderParameterDef> definitions);
    // The values a new material of the renderer starts from, in their
    // stored form (a material copying them takes its own references).
    const std::vector<uint8_t>& getDefaultValues() const { return defaultValues_; }
    // Sets every element of a colour-like default (color, colorf, float4);
    // false for another id or value type.
    bool setDefaultParameter(uint16_t id, SColor color);
    const std::vector<SShaderParameterDef>& getParameterDefinitions() const { return definitions_; }
    uint32_t getValueBlockSize() const {
        uint32_t size = 0;
        for (const SShaderParameterDef& d : definitions_) {
            const uint32_t end = static_cast<uint32_t>(
                d.offset + getShaderParameterElementSize(d.valueType) * d.arraySize);
            size = end > size ? end : size;
        }
        return size;
    }

    // The first parameter at or after `first` whose semantic is `kind`,
    // 0xFFFF when none. With `byClass`, asking for a texture (2) or a
    // frame-buffer copy (42, 43) matches any of those three.
    uint16_t findParameterByKind(uint8_t kind, uint16_t first, bool byClass = false) const;

    // ---- What a renderer built by the manager carries besides. ----
    const char* getName() const { return name_.c_str(); }
    void setName(std::string name) { name_ = std::move(name); }
    // Registry id, 0xFFFF until registered.
    uint16_t getId() const { return id_; }
    void setId(uint16_t id) { id_ = id; }
    // Technique modifiers: the renderer has base techniques x 2^n techniques.
    uint8_t getModifierCount() const { return static_cast<uint8_t>(modifierNames_.size()); }
    const std::vector<std::string>& getModifierNames() const { return modifierNames_; }
    void setModifierNames(std::vector<std::string> names);
    // The driver whose global parameters the passes bind; the manager
    // clears it when it goes first.
    IVideoDriver* getDriver() const { return driver_; }
    void setDriver(IVideoDriver* driver) { driver_ = driver; }
    // The binding table: per pass slice, a material id, a global id with
    // bit 15 set or 0xFFFF. Global bindings raise the use counts of their
    // parameters in `globals` for the renderer's life.
    void setBindingTable(std::vector<uint16_t> table,
                         CGlobalMaterialParameterManager* globals = nullptr);
    const std::vector<uint16_t>& getBindingTable() const { return bindingTable_; }
    // The entry of bindable shader parameter `slot` of a pass, 0xFFFF when
    // the pass or slot does not exist.
    uint16_t getBinding(uint8_t technique, uint8_t pass, uint32_t slot) const;

    // Technique names, by technique (empty for a technique without one).
    void setTechniqueNames(std::vector<std::string> names) { techniqueNames_ = std::move(names); }
    const char* getTechniqueName(uint8_t technique) const {
        return technique < techniqueNames_.size() ? techniqueNames_[technique].c_str() : "";
    }
    // The first technique of that name, 255 when none.
    uint8_t getTechniqueIndex(const char* name) const;
    // The base technique b whose technique b << n carries the name, 255 when
    // none (only techniques with modifier set 0 are compared).
    uint8_t getBaseTechniqueIndex(const char* name) const;
    // The first parameter at or after `first` of that name, 0xFFFF when none.
    uint16_t getParameterID(const char* name, uint16_t first = 0) const;
    // The binding entry of the first shader parameter of the pass, in the
    // sets [firstSet, endSet), whose bound definition matches the kind (as
    // findParameterByKind); 0xFFFF when none.
    uint16_t findBoundParameter(uint8_t technique, uint8_t pass, uint32_t firstSet, uint32_t endSet,
                                uint8_t kind, bool byClass) const;
    // Distinct material light parameters (type 16) the pass binds.
    uint32_t countPassLights(uint8_t technique, uint8_t pass) const;
    // High 16 bits: the first pass's shader id; low 16 bits: the hash of its
    // render state. Refreshed when the technique has two or more passes or
    // its first pass's render state changed.
    uint32_t getTechniqueKey(uint8_t technique) const;

    // The technique-map table the manager built for this renderer, null
    // when no map touches it. Swapped whole while other threads draw: a
    // reader keeps the table it took alive.
    std::shared_ptr<const CTechniqueTable> getTechniqueTable() const {
        return std::atomic_load(&techniqueTable_);
    }
    void setTechniqueTable(std::shared_ptr<const CTechniqueTable> table) {
        std::atomic_store(&techniqueTable_, std::move(table));
    }

    ~CMaterialRenderer() override;

private:
    // The storage hooks: the renderer's definitions over its default values.
    const SShaderParameterDef* getParameterDefinitionPtr(uint16_t id) const {
        return id < definitions_.size() ? &definitions_[id] : nullptr;
    }
    uint8_t* getParameterValueBytes() { return defaultValues_.data(); }
    const uint8_t* getParameterValueBytes() const { return defaultValues_.data(); }
    uint64_t getParameterValueByteCount() const { return defaultValues_.size(); }
    void onParameterValuesChanged() {}

    std::string name_;
    uint16_t id_ = 0xFFFF;
    std::vector<std::string> modifierNames_;
    IVideoDriver* driver_ = nullptr;
    CGlobalMaterialParameterManager* bindingGlobals_ = nullptr;
    std::vector<uint16_t> bindingTable_;
    std::vector<std::string> techniqueNames_;
    std::vector<uint8_t> defaultValues_;
    mutable std::vector<uint32_t> techniqueKeys_;
    mutable std::vector<uint8_t> keysComputed_;
    std::shared_ptr<const CTechniqueTable> techniqueTable_;

    std::vector<STechnique> techniques_;
    std::vector<uint8_t> parameterTypes_;
    const detail::IMaterialParameterReader* globals_;
    uint64_t changeStamp_ = takeChangeStamp();
    std::vector<SShaderParameterDef> definitions_;
    uint8_t techniqueShift_ = 0;
};

}  // namespace vertix::video
