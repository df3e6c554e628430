// Reading what one entry of a pass's binding list refers to: the shader's
// parameter record and the material or global parameter that feeds it, with
// its definition and value bytes. Both GL drivers walk their binding lists
// through it, so the checks that keep a binding inside its tables live in
// one place.
#pragma once

#include <cstdint>
#include <vector>

#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/shader.h"

namespace vertix::video {

struct SBoundParameter {
    const SShaderParameter* record = nullptr;
    const SShaderParameterDef* definition = nullptr;
    // The definition's elements; never null when the binding was read.
    const uint8_t* value = nullptr;
};

// A shader parameter record by reference (bits 14-15 the stage, bits 0-13
// the index in that stage's main array for set 0, its extra array
// otherwise); null when out of range. Inline: every draw looks up each of
// its pass's parameters through it.
inline const SShaderParameter* findShaderParameterRecord(const IShader& shader, uint16_t reference,
                                                         uint32_t set) {
    const SShaderStageParameters& stage = shader.getStage(reference >> 14);
    const uint32_t index = reference & 0x3FFFu;
    if (set == 0) {
        return index < stage.count && stage.records != nullptr ? &stage.records[index] : nullptr;
    }
    return index < stage.extraCount && stage.extraRecords != nullptr ? &stage.extraRecords[index]
                                                                     : nullptr;
}

// Reads `binding` from a material's definitions and value block, or (with
// null `definitions`) from `globals`. False when the record is missing or
// inactive, the definition does not exist, or its elements do not lie inside
// the value block it would be read from.
bool readBoundParameter(const IShader& shader, const SShaderParameterBinding& binding,
                        const std::vector<SShaderParameterDef>* definitions,
                        const CGlobalMaterialParameterManager* globals, const uint8_t* values,
                        uint32_t valueSize, SBoundParameter& out);

}  // namespace vertix::video
