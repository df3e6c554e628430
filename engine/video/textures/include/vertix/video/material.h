// A material: a renderer, the technique it draws with and a block of
// parameter values laid out by the renderer's parameter definitions. The
// values follow the parameter storage rules: plain values inline, 4x4
// matrices in pooled blocks (an empty element reads as the identity),
// textures and lights as counted references, so a texture a material names
// stays alive while the material holds it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vertix/ref_counted.h"
#include "vertix/video/color.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/technique_maps.h"

namespace vertix::video {

class CMaterial;

// An object the game attaches to a material (the render pipeline's
// per-material callbacks); the material owns it and disposes of it with
// itself.
class IMaterialAttachment {
public:
    virtual ~IMaterialAttachment() = default;
};

// The scene database that made a material and keeps it in its list.
class IMaterialDatabase {
public:
    virtual ~IMaterialDatabase() = default;
    // Drops the list entry (and the database's reference) of `material`.
    virtual void removeMaterial(CMaterial* material) = 0;
};

namespace detail {

// Calls `visit(bytes, size)` over a parameter's values as they read: plain
// values as stored, each 4x4 matrix element as the 64 bytes of its matrix
// (the identity for an element without a block).
template <class Visit>
void visitParameterValueBytes(const SShaderParameterDef& def, const uint8_t* value, Visit&& visit) {
    const uint32_t size = getShaderParameterElementSize(def.valueType);
    if (def.valueType == ESPVT_FLOAT4X4) {
        for (uint32_t e = 0; e < def.arraySize; ++e) {
            const core::CMatrix4<float> m =
                readMatrixElement(value + static_cast<size_t>(e) * size);
            visit(reinterpret_cast<const uint8_t*>(m.pointer()), uint32_t(sizeof(float) * 16));
        }
        return;
    }
    visit(value, size * def.arraySize);
}

}  // namespace detail

class CMaterial : public detail::IMaterialParameters<CMaterial, IRefCounted> {
public:
    using Storage = detail::IMaterialParameters<CMaterial, IRefCounted>;
    friend Storage;
    using Storage::getParameter;
    using Storage::setParameter;

    // The values start as the renderer's defaults (references taken,
    // matrices copied into blocks of the material's own).
    CMaterial(Ref<CMaterialRenderer> renderer, uint8_t technique)
        : renderer_(std::move(renderer)), technique_(technique) {
        if (renderer_ != nullptr) {
            values_.assign(renderer_->getValueBlockSize(), 0);
            const std::vector<uint8_t>& defaults = renderer_->getDefaultValues();
            if (defaults.size() == values_.size()) {
                values_ = defaults;
                grabParameters();
            }
        }
    }
    CMaterial(const CMaterial&) = delete;
    CMaterial& operator=(const CMaterial&) = delete;

    // Takes technique and values of a material of the same renderer; false,
    // changing nothing, for another renderer.
    bool copyFrom(const CMaterial& other) {
        if (&other == this) {
            return true;
        }
        if (other.renderer_ != renderer_) {
            return false;
        }
        technique_ = other.technique_;
        group_ = other.group_;
        dropAllParameters();
        values_ = other.values_;
        grabParameters();
        hashes_ = other.hashes_;
        parameterHashes_ = other.parameterHashes_;
        hashDirty_ = ~uint64_t(0);
        staleMask_ = ~uint64_t(0);
        changeStamp_ = takeChangeStamp();
        return true;
    }
    // A new material of the same renderer with this one's technique, group,
    // values and hashes, named `name` (this one's name for null).
    Ref<CMaterial> clone(const char* name = nullptr) const {
        Ref<CMaterial> copy(new CMaterial(renderer_, technique_));
        copy->copyFrom(*this);
        copy->changedMask_ = changedMask_;
        copy->name_ = name != nullptr ? name : name_;
        return copy;
    }
    const char* getName() const { return name_.c_str(); }
    void setName(const char* name) { name_ = name != nullptr ? name : ""; }

    // The attached object, owned by the material (a new one disposes of
    // the old one).
    IMaterialAttachment* getAttachedObject() const { return attached_.get(); }
    void setAttachedObject(std::unique_ptr<IMaterialAttachment> object) {
        attached_ = std::move(object);
    }
    // The database that lists the material, null when none.
    IMaterialDatabase* getDatabase() const { return database_; }
    void setDatabase(IMaterialDatabase* database) { database_ = database; }
    // Asks the recorded database to drop the material from its list.
    void detachFromDatabase() {
        IMaterialDatabase* database = database_;
        database_ = nullptr;
        if (database != nullptr) {
            database->removeMaterial(this);
        }
    }

    // Marks every technique's parameter hash for a refresh; the setters
    // that change values call it.
    void markParametersChanged() {
        staleMask_ = ~uint64_t(0);
        changedMask_ = ~uint64_t(0);
        changeStamp_ = takeChangeStamp();
    }
    // Taken again at every change of a value, of the technique, and at every
    // hand-out of a writable value (what is written through it cannot be
    // seen here).
    uint64_t getChangeStamp() const { return changeStamp_; }
    // The 32-bit hash of the values the first pass of renderer technique
    // `technique` binds: textures in the high half, other values in the low
    // half; 0xFFFFFFFF for a technique of two or more passes. Recomputed
    // only when the technique's values changed since its last refresh.
    uint32_t getParameterHash(uint8_t technique, uint64_t ignoredTypes = 0x3000);
    // The draw order: technique keys, then pass counts, then pass by pass
    // shaders, bound values and render states.
    bool lessForRendering(const CMaterial& other) const;
    // Whether draws of this material's technique `own` and `other`'s
    // technique `theirs` can share one batch.
    bool canBatchWith(uint8_t own, const CMaterial& other, uint8_t theirs, uint64_t ignoredTypes,
                      bool skipFlagged);
    // Back to the renderer's defaults: base technique 0 (the modifier bits
    // kept) and the default values.
    void reset() {
        if (renderer_ == nullptr) {
            return;
        }
        const uint8_t modifiers = renderer_->getModifierCount();
        technique_ =
            modifiers < 8 ? static_cast<uint8_t>(technique_ & ((1u << modifiers) - 1u)) : 0;
        group_ = 0;
        markParametersChanged();
        dropAllParameters();
        values_.assign(renderer_->getValueBlockSize(), 0);
        if (renderer_->getDefaultValues().size() == values_.size()) {
            values_ = renderer_->getDefaultValues();
            grabParameters();
        }
        hashDirty_ = ~uint64_t(0);
    }
    // Releases every texture, light and matrix block and zeroes the values.
    void clearParameters() {
        dropAllParameters();
        std::fill(values_.begin(), values_.end(), uint8_t(0));
        markParametersChanged();
    }

    CMaterialRenderer* getRenderer() const { return renderer_.get(); }
    // The technique byte: (technique << the renderer's shift) | variant.
    uint8_t getTechnique() const { return technique_; }
    void setTechnique(uint8_t technique) {
        technique_ = technique;
        changeStamp_ = takeChangeStamp();
    }
    // The renderer technique the technique byte selects.
    uint8_t getTechniqueIndex() const {
        if (renderer_ == nullptr) {
            return technique_;
        }
        const uint8_t shift = renderer_->getTechniqueShift();
        return shift < 8 ? static_cast<uint8_t>(technique_ >> shift) : uint8_t(0);
    }
    // The material group the technique maps look the technique up under.
    uint8_t getGroup() const { return group_; }
    void setGroup(uint8_t group) { group_ = group; }
    // The technique byte drawn while technique map `currentMap` is current
    // (-1: none): the renderer's table swaps the base technique and keeps the
    // modifier bits.
    uint8_t getTechnique(int32_t currentMap) const {
        if (renderer_ == nullptr || currentMap < 0) {
            return technique_;
        }
        const std::shared_ptr<const CTechniqueTable> table = renderer_->getTechniqueTable();
        return table != nullptr
                   ? table->remap(currentMap, group_, technique_, renderer_->getModifierCount())
                   : technique_;
    }
    // The renderer technique selected under technique map `currentMap`.
    uint8_t getTechniqueIndex(int32_t currentMap) const {
        const uint8_t technique = getTechnique(currentMap);
        if (renderer_ == nullptr) {
            return technique;
        }
        const uint8_t shift = renderer_->getTechniqueShift();
        return shift < 8 ? static_cast<uint8_t>(technique >> shift) : uint8_t(0);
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
                    detail::visitParameterValueBytes(defs[i], value, mix);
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
    // All elements of parameter `id` in the value block, in their stored
    // form (a 4x4 matrix element is its block pointer, a texture or light
    // element the pointer to it); null when the id is unknown or its
    // elements do not lie inside the block.
    const uint8_t* getValue(uint16_t id) const {
        const SShaderParameterDef* d = usable(id);
        return d != nullptr ? values_.data() + d->offset : nullptr;
    }
    uint8_t* getValue(uint16_t id) {
        changeStamp_ = takeChangeStamp();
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

    // Element `index` of parameter `id` from `size` bytes of the commit's
    // form (getShaderParameterValueTypeSize): plain values as they are, a
    // 4x4 matrix as 16 floats, a texture or light as a pointer to it, on
    // which a reference is taken (a texture must fit a sampler's type).
    // False, storing nothing, when the id or index is out of range or the
    // size is not that of the parameter's value type.
    bool setParameter(uint16_t id, uint32_t index, const void* value, uint32_t size) {
        const SShaderParameterDef* d = usable(id);
        if (d == nullptr || value == nullptr || index >= d->arraySize ||
            size != getShaderParameterValueTypeSize(d->valueType)) {
            return false;
        }
        if (d->valueType <= ESPVT_UBYTE4) {
            uint8_t* slot = values_.data() + d->offset + static_cast<uint64_t>(index) * size;
            if (std::memcmp(slot, value, size) != 0) {
                std::memcpy(slot, value, size);
                markParametersChanged();
            }
            return true;
        }
        return setParameter(id, index, static_cast<E_SHADER_PARAMETER_VALUE_TYPE>(d->valueType),
                            value);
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

    ~CMaterial() override { dropAllParameters(); }

private:
    // The storage hooks: the renderer's definitions over the material's
    // value bytes; a real change invalidates the technique hashes.
    const SShaderParameterDef* getParameterDefinitionPtr(uint16_t id) const {
        return getDefinition(id);
    }
    uint32_t getParameterCount() const {
        return renderer_ != nullptr
                   ? static_cast<uint32_t>(renderer_->getParameterDefinitions().size())
                   : 0u;
    }
    uint8_t* getParameterValueBytes() { return values_.data(); }
    const uint8_t* getParameterValueBytes() const { return values_.data(); }
    uint64_t getParameterValueByteCount() const { return values_.size(); }
    void onParameterValuesChanged() { markParametersChanged(); }

    static void setBit(uint64_t& mask, uint8_t bit, bool on) {
        if (bit < 64) {
            mask = on ? (mask | (uint64_t(1) << bit)) : (mask & ~(uint64_t(1) << bit));
        }
    }
    Ref<CMaterialRenderer> renderer_;
    uint8_t technique_;
    uint8_t group_ = 0;
    std::string name_;
    std::unique_ptr<IMaterialAttachment> attached_;
    IMaterialDatabase* database_ = nullptr;
    uint64_t staleMask_ = ~uint64_t(0);
    uint64_t changedMask_ = ~uint64_t(0);
    std::vector<uint32_t> parameterHashes_;
    std::vector<uint8_t> values_;
    uint64_t hashDirty_ = ~uint64_t(0);
    uint64_t hashUsed_ = 0;
    std::vector<uint32_t> hashes_;
    uint64_t changeStamp_ = takeChangeStamp();
};

}  // namespace vertix::video
