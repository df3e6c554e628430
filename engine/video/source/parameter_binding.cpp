/*
 * Resolves one shader parameter binding to three pointers: the shader's own record, the definition
 * and the current value. With a definition list the value comes from the caller's block; without
 * one, both definition and value come from the global parameter manager. The function copies no
 * value bytes, so the result is usable only while its sources stay in place.
 */
#include "vertix/video/parameter_binding.h"

namespace vertix::video {

bool readBoundParameter(const IShader& shader, const SShaderParameterBinding& binding,
                        const std::vector<SShaderParameterDef>* definitions,
                        const CGlobalMaterialParameterManager* globals, const uint8_t* values,
                        uint32_t valueSize, SBoundParameter& out) {
    // Cleared first, so each failing return leaves a default result and not one from an earlier
    // call.
    out = SBoundParameter();
    const SShaderParameter* record = findShaderParameterRecord(shader, binding.parameter, 0);
    if (record == nullptr || (record->flags & SShaderParameter::kInactive) != 0) {
        return false;
    }
    const SShaderParameterDef* def = nullptr;
    const uint8_t* value = nullptr;
    if (definitions != nullptr) {
        if (binding.definition >= definitions->size() || values == nullptr) {
            return false;
        }
        def = &(*definitions)[binding.definition];
        // A definition whose elements do not lie inside the value block (a
        // block made for other definitions) is never read.
        const uint64_t bytes =
            static_cast<uint64_t>(getShaderParameterElementSize(def->valueType)) * def->arraySize;
        // Summed in 64 bits so it cannot wrap: offset 0xFFFFFFF0 plus 32 bytes would be 16 in 32
        // bits and pass.
        if (static_cast<uint64_t>(def->offset) + bytes > valueSize) {
            return false;
        }
        value = values + def->offset;
    } else {
        if (globals == nullptr) {
            return false;
        }
        def = &globals->getDefinition(binding.definition);
        if (!def->isValid()) {
            return false;
        }
        value = globals->getValues(binding.definition);
    }
    if (value == nullptr) {
        return false;
    }
    out.record = record;
    out.definition = def;
    out.value = value;
    return true;
}

}  // namespace vertix::video
