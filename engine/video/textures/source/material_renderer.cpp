/*
 * Holds a renderer's techniques, parameter definitions and binding table and answers lookups on
 * them. Each pass owns a window of the one binding table; an entry there is an id of the
 * renderer's own parameters or, with kGlobalParameterBit set, a global id in its low 15 bits.
 * setBindingTable takes a use of every bound global and the destructor hands them back.
 * setParameterDefinitions rebuilds the block of default values, so setDefaultParameter has to come
 * after it. A failed lookup yields a null pointer, kInvalidParameterId or 255.
 */
#include "vertix/video/material_renderer.h"

#include <cstring>
#include <utility>

namespace vertix::video {
namespace {

bool isTextureLike(uint8_t type) {
    return type == ESPT_TEXTURE || type == ESPT_FRAMEBUFFER_COLOR || type == ESPT_FRAMEBUFFER_DEPTH;
}

}  // namespace

// An input stores only where its parameters start; they end where the next input's begin. With
// starts 0 and 3 and five parameters, input 0 covers 0 to 2 and input 1 covers 3 and 4. An unknown
// input or starts that run backwards give the empty range 0, 0.
void SRenderPass::getInputParameters(uint32_t input, uint32_t& begin, uint32_t& end) const {
    begin = end = 0;
    if (input >= inputs.size()) {
        return;
    }
    const uint32_t first = inputs[input].firstParameter;
    const uint32_t last =
        input + 1 < inputs.size() ? inputs[input + 1].firstParameter : parameters.size();
    if (first <= last && last <= parameters.size()) {
        begin = first;
        end = last;
    }
}

CMaterialRenderer::CMaterialRenderer(std::vector<STechnique> techniques,
                                     std::vector<uint8_t> parameterTypes,
                                     const detail::IMaterialParameterReader* globals)
    : techniques_(std::move(techniques)),
      parameterTypes_(std::move(parameterTypes)),
      globals_(globals) {
    // Keys start out as not computed, and getTechniqueKey fills each in on first request.
    techniqueKeys_.assign(techniques_.size(), 0);
    keysComputed_.assign(techniques_.size(), 0);
}

const SRenderPass* CMaterialRenderer::getPass(uint8_t technique, uint8_t pass) const {
    if (technique >= techniques_.size() || pass >= techniques_[technique].passes.size()) {
        return nullptr;
    }
    return &techniques_[technique].passes[pass];
}

// With byClass set, a texture kind matches the other texture kinds too. Passing the last result
// plus one as `first` continues the search.
uint16_t CMaterialRenderer::findParameterByKind(uint8_t kind, uint16_t first, bool byClass) const {
    const bool anyTexture = byClass && isTextureLike(kind);
    for (size_t id = first; id < parameterTypes_.size(); ++id) {
        const uint8_t type = parameterTypes_[id];
        if (type == kind || (anyTexture && isTextureLike(type))) {
            return static_cast<uint16_t>(id);
        }
    }
    return kInvalidParameterId;
}

}  // namespace vertix::video

namespace vertix::video {

CMaterialRenderer::~CMaterialRenderer() {
    dropAllParameters();
    // Global parameters bound by the passes lose this renderer's uses; a
    // renderer whose manager went first no longer reaches them.
    if (driver_ != nullptr && bindingGlobals_ != nullptr) {
        for (uint16_t entry : bindingTable_) {
            // Empty slots are ruled out before the bit test, so that kInvalidParameterId is not
            // taken for a global id.
            if (entry != kInvalidParameterId && (entry & kGlobalParameterBit) != 0) {
                bindingGlobals_->releaseParameter(static_cast<uint16_t>(entry & 0x7FFF));
            }
        }
    }
}

void CMaterialRenderer::setModifierNames(std::vector<std::string> names) {
    modifierNames_ = std::move(names);
}

void CMaterialRenderer::setBindingTable(std::vector<uint16_t> table,
                                        CGlobalMaterialParameterManager* globals) {
    bindingTable_ = std::move(table);
    bindingGlobals_ = globals;
    changeStamp_ = takeChangeStamp();
    if (globals != nullptr) {
        // One use is taken per entry, not per parameter: a global bound in two slots is acquired
        // twice, and the destructor walks the same entries to match.
        for (uint16_t entry : bindingTable_) {
            if (entry != kInvalidParameterId && (entry & kGlobalParameterBit) != 0) {
                globals->acquireParameter(static_cast<uint16_t>(entry & 0x7FFF));
            }
        }
    }
}

uint16_t CMaterialRenderer::getBinding(uint8_t technique, uint8_t pass, uint32_t slot) const {
    const SRenderPass* p = getPass(technique, pass);
    // The pass's whole window must lie inside the table, or none of its slots can be read. A pass
    // with offset 6 and count 4 needs ten entries, and its slot 2 is entry 8. The sum is taken in
    // 64 bits so that it cannot wrap.
    if (p == nullptr || slot >= p->bindingCount ||
        static_cast<uint64_t>(p->bindingOffset) + p->bindingCount > bindingTable_.size()) {
        return kInvalidParameterId;
    }
    return bindingTable_[p->bindingOffset + slot];
}

uint8_t CMaterialRenderer::getTechniqueIndex(const char* name) const {
    if (name == nullptr) {
        return 255;
    }
    // The search stops before index 255, which is reserved for "not found".
    for (size_t t = 0; t < techniqueNames_.size() && t < 255; ++t) {
        if (techniqueNames_[t] == name) {
            return static_cast<uint8_t>(t);
        }
    }
    return 255;
}

uint8_t CMaterialRenderer::getBaseTechniqueIndex(const char* name) const {
    if (name == nullptr) {
        return 255;
    }
    const uint32_t n = getModifierCount();
    if (n >= 8) {
        return 255;
    }
    // Each base technique is followed by its modifier variants, 2^n entries in all, so only the
    // first of each group is tested. With two modifiers the bases sit at 0, 4 and 8, and a match
    // at 8 returns 8 >> 2 = 2.
    for (size_t t = 0; t < techniqueNames_.size() && t < 255; t += (size_t(1) << n)) {
        if (techniqueNames_[t] == name) {
            return static_cast<uint8_t>(t >> n);
        }
    }
    return 255;
}

uint16_t CMaterialRenderer::getParameterID(const char* name, uint16_t first) const {
    if (name == nullptr) {
        return kInvalidParameterId;
    }
    for (size_t id = first; id < definitions_.size() && id < kInvalidParameterId; ++id) {
        if (definitions_[id].name == name) {
            return static_cast<uint16_t>(id);
        }
    }
    return kInvalidParameterId;
}

// Returns the table entry as stored, so callers must test kGlobalParameterBit before using it as
// an id. Only sets from firstSet up to but not including endSet are searched.
uint16_t CMaterialRenderer::findBoundParameter(uint8_t technique, uint8_t pass, uint32_t firstSet,
                                               uint32_t endSet, uint8_t kind, bool byClass) const {
    const SRenderPass* p = getPass(technique, pass);
    if (p == nullptr || p->shader == nullptr) {
        return kInvalidParameterId;
    }
    const bool anyTexture = byClass && isTextureLike(kind);
    auto matches = [&](uint8_t type) {
        return type == kind || (anyTexture && isTextureLike(type));
    };
    // Slots run through the bindable records of set 0 and then those of set 1; the first
    // frontCount records of a set have none. If set 0 has five records, two of them in front, set
    // 1 starts at slot 3.
    uint32_t slot = 0;
    for (uint32_t set = 0; set < 2; ++set) {
        const SShaderStageParameters& stage = p->shader->getStage(set);
        const uint32_t bindable =
            stage.count > stage.frontCount ? stage.count - stage.frontCount : 0;
        if (set >= firstSet && set < endSet) {
            for (uint32_t i = 0; i < bindable; ++i) {
                const uint16_t entry = getBinding(technique, pass, slot + i);
                if (entry == kInvalidParameterId) {
                    continue;
                }
                uint8_t type = 255;
                if ((entry & kGlobalParameterBit) != 0) {
                    if (bindingGlobals_ == nullptr) {
                        continue;
                    }
                    const SShaderParameterDef& d =
                        bindingGlobals_->getDefinition(static_cast<uint16_t>(entry & 0x7FFF));
                    if (!d.isValid()) {
                        continue;
                    }
                    type = d.type;
                } else {
                    if (entry >= definitions_.size()) {
                        continue;
                    }
                    type = getParameterType(entry);
                }
                if (matches(type)) {
                    return entry;
                }
            }
        }
        // The count advances for sets outside the requested range too, otherwise the slots of set
        // 1 would be read from the wrong place.
        slot += bindable;
    }
    return kInvalidParameterId;
}

// Counts distinct lights among the renderer's own parameters: a light bound to several slots
// counts once, and global bindings are left out.
uint32_t CMaterialRenderer::countPassLights(uint8_t technique, uint8_t pass) const {
    const SRenderPass* p = getPass(technique, pass);
    if (p == nullptr || p->bindingCount == 0) {
        return 0;
    }
    std::vector<uint16_t> seen;
    for (uint32_t slot = 0; slot < p->bindingCount; ++slot) {
        const uint16_t entry = getBinding(technique, pass, slot);
        if (entry == kInvalidParameterId || (entry & kGlobalParameterBit) != 0 ||
            getParameterType(entry) != ESPT_LIGHT) {
            continue;
        }
        bool known = false;
        for (uint16_t s : seen) {
            known = known || s == entry;
        }
        if (!known) {
            seen.push_back(entry);
        }
    }
    return static_cast<uint32_t>(seen.size());
}

uint32_t CMaterialRenderer::getTechniqueKey(uint8_t technique) const {
    const STechnique* t = getTechnique(technique);
    if (t == nullptr || t->passes.empty()) {
        return 0;
    }
    const SRenderPass& first = t->passes[0];
    // The cached key is reused only for a single-pass technique whose render state is not marked
    // as changed; others are computed anew on each call. Only the first pass goes into the key.
    if (t->passes.size() >= 2 || first.renderStateChanged != 0 || keysComputed_[technique] == 0) {
        uint8_t bytes[sizeof(SRenderState)];
        std::memcpy(bytes, &first.renderState, sizeof bytes);
        uint16_t h = 0;
        for (uint8_t b : bytes) {
            h = static_cast<uint16_t>(h * 13u + b);
        }
        const uint32_t shaderId = first.shader != nullptr ? first.shader->getId() : 0xFFFFu;
        // Shader 7 with state hash 0x0123 gives 0x00070123. A pass without a shader uses 0xFFFF,
        // as in the material sort.
        techniqueKeys_[technique] = (shaderId << 16) | h;
        keysComputed_[technique] = 1;
    }
    return techniqueKeys_[technique];
}

}  // namespace vertix::video

namespace vertix::video {

void CMaterialRenderer::setParameterDefinitions(std::vector<SShaderParameterDef> definitions) {
    dropAllParameters();
    definitions_ = std::move(definitions);
    changeStamp_ = takeChangeStamp();
    defaultValues_.assign(getValueBlockSize(), 0);
    for (const SShaderParameterDef& d : definitions_) {
        const uint32_t size = getShaderParameterElementSize(d.valueType);
        // 3x3 and 2x2 matrices default to the identity, while other value types keep the zero
        // fill.
        const uint32_t n = d.valueType == ESPVT_FLOAT3X3   ? 3u
                           : d.valueType == ESPVT_FLOAT2X2 ? 2u
                                                           : 0u;
        if (n == 0) {
            continue;
        }
        for (uint32_t e = 0; e < d.arraySize; ++e) {
            const uint64_t at = d.offset + static_cast<uint64_t>(e) * size;
            if (at + size > defaultValues_.size()) {
                break;
            }
            for (uint32_t i = 0; i < n; ++i) {
                const float one = 1.0f;
                // The diagonal lies at float i * n + i, which for a 3x3 matrix means byte offsets
                // 0, 16 and 32 within the element.
                std::memcpy(defaultValues_.data() + at + 4 * (i * n + i), &one, 4);
            }
        }
    }
}

bool CMaterialRenderer::setDefaultParameter(uint16_t id, SColor color) {
    if (id >= definitions_.size()) {
        return false;
    }
    const SShaderParameterDef& d = definitions_[id];
    const uint32_t size = getShaderParameterElementSize(d.valueType);
    const float f[4] = {color.getRed() / 255.0f, color.getGreen() / 255.0f,
                        color.getBlue() / 255.0f, color.getAlpha() / 255.0f};
    // Every array element gets the same colour. If a later element lies outside the block the call
    // fails, but the elements before it have already been changed.
    for (uint32_t e = 0; e < d.arraySize; ++e) {
        const uint64_t at = d.offset + static_cast<uint64_t>(e) * size;
        if (at + size > defaultValues_.size()) {
            return false;
        }
        // A packed colour is stored as it is; the float types take red, green, blue and alpha
        // scaled to 0..1, so 51 becomes 0.2.
        if (d.valueType == ESPVT_COLOR) {
            std::memcpy(defaultValues_.data() + at, &color.color, 4);
        } else if (d.valueType == ESPVT_COLORF || d.valueType == ESPVT_FLOAT4) {
            std::memcpy(defaultValues_.data() + at, f, sizeof f);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace vertix::video
