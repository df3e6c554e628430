// A minimal owner of parameter values for the storage tests: definitions
// packed back to back over one zeroed byte block, counting the writes that
// changed a value.
#pragma once

#include <cstdint>
#include <vector>

#include "../../tests/stub_driver.h"
#include "vertix/video/material_parameters.h"
#include "vertix/video/texture.h"

namespace vertix::video::test {

// Lays out a list of parameters as consecutive slots in one byte vector and exposes that layout to
// the storage base through private hooks. The constructor fixes the offsets and the destructor
// releases the values. A second class builds a small texture of a requested type.
class CParameterBlock
    : public detail::IMaterialParameters<CParameterBlock, detail::SEmptyParameterBase> {
public:
    using Storage = detail::IMaterialParameters<CParameterBlock, detail::SEmptyParameterBase>;
    friend Storage;

    struct SParam {
        const char* name;
        uint8_t valueType;
        uint16_t arraySize;
    };

    explicit CParameterBlock(const std::vector<SParam>& params) {
        uint64_t offset = 0;
        for (const SParam& p : params) {
            SShaderParameterDef def;
            def.name = p.name;
            def.type = ESPT_CONSTANT;
            def.valueType = p.valueType;
            def.arraySize = p.arraySize;
            def.offset = offset;
            // No alignment padding is added: a 16-byte element with arraySize 3 moves the next
            // offset on by 48. The cast makes the product 64-bit.
            offset +=
                static_cast<uint64_t>(getShaderParameterElementSize(p.valueType)) * p.arraySize;
            definitions.push_back(def);
        }
        // Sized once, after the loop has summed every slot.
        bytes.assign(offset, 0);
    }
    // Must run here, because definitions and bytes are already destroyed when the base destructor
    // runs.
    ~CParameterBlock() { dropAllParameters(); }
    CParameterBlock(const CParameterBlock&) = delete;
    CParameterBlock& operator=(const CParameterBlock&) = delete;

    uint32_t getParameterCount() const { return static_cast<uint32_t>(definitions.size()); }

    std::vector<SShaderParameterDef> definitions;
    std::vector<uint8_t> bytes;
    int changes = 0;

private:
    const SShaderParameterDef* getParameterDefinitionPtr(uint16_t id) const {
        // Ids are indices: with three definitions, id 3 gives null.
        return id < definitions.size() ? &definitions[id] : nullptr;
    }
    uint8_t* getParameterValueBytes() { return bytes.data(); }
    const uint8_t* getParameterValueBytes() const { return bytes.data(); }
    uint64_t getParameterValueByteCount() const { return bytes.size(); }
    void onParameterValuesChanged() { ++changes; }
};

// Textures of a chosen type without a GPU.
class CTypedTexture : public ITexture {
public:
    CTypedTexture(IVideoDriver* driver, uint32_t type)
        : ITexture("typed", driver, describe(type), EPF_R8G8B8A8, 0) {}

private:
    // Static because it runs while the base is still being constructed.
    static STextureDescription describe(uint32_t type) {
        STextureDescription d;
        d.type = type;
        d.pixelFormat = EPF_R8G8B8A8;
        d.width = 4;
        d.height = 4;
        d.depth = 1;
        return d;
    }
};

}  // namespace vertix::video::test
