// A material renderer of one pass whose shader has only fragment-stage
// records chosen by the test (samplers, texture properties, uniforms), each
// bound to the material parameter of the same index, without a GL context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/ref_counted.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/shader.h"

namespace vertix::video::test {

class CRecordShader final : public IShader {
public:
    explicit CRecordShader(std::vector<SShaderParameter> records)
        : IShader(9, "records", nullptr, false, ECF_ALWAYS, false, names_, semantics_),
          records_(std::move(records)) {
        stages_[1].records = records_.data();
        stages_[1].count = static_cast<uint16_t>(records_.size());
    }
    void unload() override {}

private:
    static inline core::SConstStringArray names_;
    static inline core::SConstStringArray semantics_;
    std::vector<SShaderParameter> records_;
};

// A shader record of the fragment stage.
inline SShaderParameter shaderRecord(uint8_t type, uint8_t valueType, uint16_t texcoords = 0xFFFF) {
    SShaderParameter r;
    r.type = type;
    r.valueType = valueType;
    r.extra = texcoords;
    return r;
}

// A renderer of one technique of one pass over `records`: material
// parameter i is a texture (semantic ESPT_TEXTURE) where record i is a
// sampler or a texture property, else a float4; binding i feeds record i
// from parameter i, all per draw.
inline Ref<CMaterialRenderer> recordRenderer(const std::vector<SShaderParameter>& records) {
    STechnique technique;
    technique.passes.resize(1);
    SRenderPass& pass = technique.passes[0];
    pass.shader = Ref<IShader>(new CRecordShader(records));
    std::vector<uint8_t> types;
    std::vector<SShaderParameterDef> defs;
    uint32_t offset = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const bool texture = isSamplerValueType(records[i].valueType);
        SShaderParameterBinding b;
        b.parameter = static_cast<uint16_t>(0x4000u + i);
        b.definition = static_cast<uint16_t>(i);
        pass.bindings.push_back(b);
        types.push_back(texture ? uint8_t(ESPT_TEXTURE) : uint8_t(ESPT_CONSTANT));
        SShaderParameterDef d;
        d.name = "p" + std::to_string(i);
        d.valueType = texture ? uint8_t(ESPVT_SAMPLER2D) : uint8_t(ESPVT_FLOAT4);
        d.type = types.back();
        d.arraySize = 1;
        d.offset = offset;
        offset += getShaderParameterElementSize(d.valueType);
        defs.push_back(d);
    }
    pass.perDrawCount = static_cast<uint16_t>(records.size());
    Ref<CMaterialRenderer> renderer(new CMaterialRenderer({technique}, types, nullptr));
    renderer->setParameterDefinitions(std::move(defs));
    return renderer;
}

}  // namespace vertix::video::test
