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
    // The technique byte: (technique << the renderer's shift) | variant.
    uint8_t getTechnique() const { return technique_; }
    void setTechnique(uint8_t technique) { technique_ = technique; }
    // The renderer technique the technique byte selects.
    uint8_t getTechniqueIndex() const {
        if (renderer_ == nullptr) {
            return technique_;
        }
        const uint8_t shift = renderer_->getTechniqueShift();
        return shift < 8 ? static_cast<uint8_t>(technique_ >> shift) : uint8_t(0);
    }
    // The pass of the material's technique, null when it does not exist.
    const SRenderPass* getPass(uint8_t pass) const {
        return renderer_ != nullptr ? renderer_->getPass(getTechniqueIndex(), pass) : nullptr;
    }

    // The batching hash of each technique (bit t of the masks: technique t).
    // A hash is recomputed only when it is both dirty and used.
    bool isHashDirty(uint8_t technique) const {
        return technique < 64 && ((hashDirty_ >> technique) & 1u);
    }
    bool isHashUsed(uint8_t technique) const {
        return technique < 64 && ((hashUsed_ >> technique) & 1u);
    }
    void setHashDirty(uint8_t technique, bool on) { setBit(hashDirty_, technique, on); }
    void setHashUsed(uint8_t technique, bool on) { setBit(hashUsed_, technique, on); }
    uint32_t getHash(uint8_t technique) const {
        return technique < hashes_.size() ? hashes_[technique] : 0;
    }
    // Hashes the renderer and the values of every parameter whose type is
    // not set in `excludedTypes` (bit per parameter type below 64).
    void recomputeHash(uint8_t technique, uint64_t excludedTypes) {
        if (technique >= 64) {
            return;
        }
        uint32_t h = 2166136261u;
        auto mix = [&h](const void* data, size_t size) {
            const auto* p = static_cast<const uint8_t*>(data);
            for (size_t i = 0; i < size; ++i) {
                h = (h ^ p[i]) * 16777619u;
            }
        };
        const CMaterialRenderer* r = renderer_.get();
        mix(&r, sizeof r);
        mix(&technique, 1);
        if (r != nullptr) {
            const std::vector<SShaderParameterDef>& defs = r->getParameterDefinitions();
            for (size_t i = 0; i < defs.size() && i < kInvalidParameterId; ++i) {
                const uint8_t type = r->getParameterType(static_cast<uint16_t>(i));
                if (type < 64 && ((excludedTypes >> type) & 1u)) {
                    continue;
                }
                const uint8_t* value = getValue(static_cast<uint16_t>(i));
                if (value != nullptr) {
                    mix(value, getShaderParameterValueTypeSize(defs[i].valueType) *
                                   static_cast<size_t>(defs[i].arraySize));
                }
            }
        }
        if (hashes_.size() <= technique) {
            hashes_.resize(technique + 1u, 0);
        }
        hashes_[technique] = h;
    }

    // The definition of parameter `id`, null when none.
    const SShaderParameterDef* getDefinition(uint16_t id) const {
        if (renderer_ == nullptr || id >= renderer_->getParameterDefinitions().size()) {
            return nullptr;
        }
        return &renderer_->getParameterDefinitions()[id];
    }
    // All elements of parameter `id` in the value block, null when the
    // id is unknown or its elements do not lie inside the block.
    const uint8_t* getValue(uint16_t id) const {
        const SShaderParameterDef* d = getDefinition(id);
        if (d == nullptr) {
            return nullptr;
        }
        const uint64_t end =
            d->offset +
            static_cast<uint64_t>(getShaderParameterValueTypeSize(d->valueType)) * d->arraySize;
        return end <= values_.size() ? values_.data() + d->offset : nullptr;
    }
    uint8_t* getValue(uint16_t id) {
        return const_cast<uint8_t*>(static_cast<const CMaterial*>(this)->getValue(id));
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
    static void setBit(uint64_t& mask, uint8_t bit, bool on) {
        if (bit < 64) {
            mask = on ? (mask | (uint64_t(1) << bit)) : (mask & ~(uint64_t(1) << bit));
        }
    }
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
    uint64_t hashDirty_ = ~uint64_t(0);
    uint64_t hashUsed_ = 0;
    std::vector<uint32_t> hashes_;
};

}  // namespace vertix::video
