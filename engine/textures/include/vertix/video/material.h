// A material: a renderer, the technique it draws with and a block of
// parameter values laid out by the renderer's parameter definitions. This is
// the part the programmable driver reads at every draw; the typed parameter
// interface, technique maps and the scene database come with the rest of the
// material system.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "vertix/ref_counted.h"
#include "vertix/video/color.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/material_renderer.h"

namespace vertix::video {

class CMaterial : public IRefCounted {
public:
    // The value block starts as zero bytes.
    CMaterial(Ref<CMaterialRenderer> renderer, uint8_t technique)
        : renderer_(std::move(renderer)), technique_(technique) {
        if (renderer_ != nullptr) {
            values_.assign(renderer_->getValueBlockSize(), 0);
        }
    }

    CMaterialRenderer* getRenderer() const { return renderer_.get(); }
    uint8_t getTechnique() const { return technique_; }
    void setTechnique(uint8_t technique) { technique_ = technique; }
    // The pass of the material's technique, null when it does not exist.
    const SRenderPass* getPass(uint8_t pass) const {
        return renderer_ != nullptr ? renderer_->getPass(technique_, pass) : nullptr;
    }
    uint32_t getPassCount() const {
        uint32_t n = 0;
        while (getPass(static_cast<uint8_t>(n)) != nullptr) {
            ++n;
        }
        return n;
    }

    const uint8_t* getValues() const { return values_.data(); }
    uint32_t getValueSize() const { return static_cast<uint32_t>(values_.size()); }

    // Element `index` of parameter `id` from `size` bytes; false, storing
    // nothing, when the id or index is out of range or the size is not the
    // element size of the parameter's value type.
    bool setParameter(uint16_t id, uint32_t index, const void* value, uint32_t size) {
        uint8_t* slot = element(id, index, size);
        if (slot == nullptr) {
            return false;
        }
        std::memcpy(slot, value, size);
        return true;
    }
    bool setParameter(uint16_t id, uint32_t index, SColor color) {
        return setParameter(id, index, &color.color, sizeof color.color);
    }
    // The id of the renderer's parameter of that name, 0xFFFF when none.
    uint16_t getParameterId(const char* name) const {
        if (renderer_ == nullptr || name == nullptr) {
            return kInvalidParameterId;
        }
        const std::vector<SShaderParameterDef>& defs = renderer_->getParameterDefinitions();
        for (size_t i = 0; i < defs.size() && i < kInvalidParameterId; ++i) {
            if (defs[i].name == name) {
                return static_cast<uint16_t>(i);
            }
        }
        return kInvalidParameterId;
    }

private:
    uint8_t* element(uint16_t id, uint32_t index, uint32_t size) {
        if (renderer_ == nullptr) {
            return nullptr;
        }
        const std::vector<SShaderParameterDef>& defs = renderer_->getParameterDefinitions();
        if (id >= defs.size() || index >= defs[id].arraySize) {
            return nullptr;
        }
        const uint32_t elementSize = getShaderParameterValueTypeSize(defs[id].valueType);
        if (elementSize == 0 || elementSize != size) {
            return nullptr;
        }
        const uint64_t offset = defs[id].offset + static_cast<uint64_t>(index) * elementSize;
        if (offset + elementSize > values_.size()) {
            return nullptr;
        }
        return values_.data() + offset;
    }

    Ref<CMaterialRenderer> renderer_;
    uint8_t technique_;
    std::vector<uint8_t> values_;
};

}  // namespace vertix::video
