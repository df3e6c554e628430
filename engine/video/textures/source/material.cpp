/*
 * Condenses a material's bound values into a cached hash and uses it to sort materials for drawing
 * and to decide which can share a batch. lessForRendering merges that hash with the renderer's
 * technique key and compares passes in detail only when the merged keys tie. canBatchWith uses the
 * same two numbers as a quick rejection and then checks the values exactly. Both may refresh the
 * cached hash of a const material, so comparing materials writes to them.
 */
#include "vertix/video/material.h"

#include <cstdint>
#include <cstring>

namespace vertix::video {
namespace {

bool isTextureKindParameter(uint8_t type) {
    return type == ESPT_TEXTURE || type == ESPT_FRAMEBUFFER_COLOR || type == ESPT_FRAMEBUFFER_DEPTH;
}

// The texture held by element `e` of a sampler parameter's value bytes.
const ITexture* textureAt(const uint8_t* value, uint32_t e) {
    // Copying the bytes out avoids any alignment demand on the value block.
    const ITexture* texture = nullptr;
    std::memcpy(&texture, value + static_cast<size_t>(e) * sizeof texture, sizeof texture);
    return texture;
}

// Bytes the parameter's elements take in the value block.
uint32_t valueBytes(const SShaderParameterDef& d) {
    return getShaderParameterElementSize(d.valueType) * d.arraySize;
}

// Byte-wise order of two parameters' values (4x4 matrices over the bytes of
// their matrices, element by element, the first differing one deciding).
int compareValues(const SShaderParameterDef& d, const uint8_t* a, const uint8_t* b) {
    if (d.valueType != ESPVT_FLOAT4X4) {
        // memcmp ranks raw bytes, which gives a consistent order but not a numeric one.
        return std::memcmp(a, b, valueBytes(d));
    }
    const uint32_t size = getShaderParameterElementSize(ESPVT_FLOAT4X4);
    for (uint32_t e = 0; e < d.arraySize; ++e) {
        const core::CMatrix4<float> x =
            detail::readMatrixElement(a + static_cast<size_t>(e) * size);
        const core::CMatrix4<float> y =
            detail::readMatrixElement(b + static_cast<size_t>(e) * size);
        const int order = std::memcmp(x.pointer(), y.pointer(), sizeof(float) * 16);
        if (order != 0) {
            return order;
        }
    }
    return 0;
}

// Whether two parameters' values are the same: 4x4 matrices float by float
// (an empty element being the identity), the rest byte by byte.
bool sameValues(const SShaderParameterDef& d, const uint8_t* a, const uint8_t* b) {
    if (d.valueType != ESPVT_FLOAT4X4) {
        return std::memcmp(a, b, valueBytes(d)) == 0;
    }
    const uint32_t size = getShaderParameterElementSize(ESPVT_FLOAT4X4);
    for (uint32_t e = 0; e < d.arraySize; ++e) {
        const core::CMatrix4<float> x =
            detail::readMatrixElement(a + static_cast<size_t>(e) * size);
        const core::CMatrix4<float> y =
            detail::readMatrixElement(b + static_cast<size_t>(e) * size);
        for (uint32_t i = 0; i < 16; ++i) {
            // Comparing floats makes 0.0 equal to -0.0 and a NaN unequal to itself, so the result
            // can differ from that of compareValues.
            if (!(x.pointer()[i] == y.pointer()[i])) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

uint32_t CMaterial::getParameterHash(uint8_t technique, uint64_t ignoredTypes) {
    // The modulo keeps the shift below 64, beyond which shifting a 64-bit value is undefined.
    const uint64_t bit = uint64_t(1) << (technique % 64);
    if (parameterHashes_.size() <= technique) {
        parameterHashes_.resize(technique + 1u, 0);
    }
    if ((changedMask_ & bit) == 0) {
        return parameterHashes_[technique];
    }
    const STechnique* t = renderer_ != nullptr ? renderer_->getTechnique(technique) : nullptr;
    // Only a single pass is hashed. Techniques with two or more passes all get 0xFFFFFFFF, which
    // leaves telling them apart to the pass-by-pass comparisons.
    if (t == nullptr || t->passes.empty() || t->passes.size() >= 2) {
        // A technique without passes binds no values: it hashes as none.
        parameterHashes_[technique] = t == nullptr || t->passes.empty() ? 0u : 0xFFFFFFFFu;
    } else if ((staleMask_ & bit) != 0) {
        // This branch needs the stale bit as well as the changed bit; with the changed bit alone
        // the cached hash is kept. Values gather in v and textures in x, both wrapping at 16 bits.
        uint16_t v = 0;
        uint16_t x = 0;
        const SRenderPass& pass = t->passes[0];
        const std::vector<SShaderParameterDef>& defs = renderer_->getParameterDefinitions();
        for (uint32_t slot = 0; slot < pass.bindingCount; ++slot) {
            const uint16_t entry = renderer_->getBinding(technique, 0, slot);
            if ((entry & kGlobalParameterBit) != 0 || entry >= defs.size()) {
                continue;
            }
            const SShaderParameterDef& d = defs[entry];
            const uint8_t* value = getValue(entry);
            if (value == nullptr) {
                continue;
            }
            if (isTextureKindParameter(d.type)) {
                for (uint32_t e = 0; e < d.arraySize; ++e) {
                    const ITexture* texture = textureAt(value, e);
                    if (texture != nullptr) {
                        const uint16_t i = texture->getId();
                        // For texture id 258 (low byte 2, high byte 1) x goes from 0 to 2 * 13 + 1
                        // = 27; a following id 5 gives 27 * 169 + 65 = 4628. Null textures leave x
                        // unchanged.
                        x = static_cast<uint16_t>(x * 169u + (i & 0xFFu) * 13u + (i >> 8));
                    }
                }
                continue;
            }
            // Texture kinds have been handled above, so ignoredTypes cannot leave them out of the
            // hash.
            if ((ignoredTypes >> (d.type % 64)) & 1u) {
                continue;
            }
            detail::visitParameterValueBytes(d, value, [&v](const uint8_t* bytes, uint32_t size) {
                for (uint32_t b = 0; b < size; ++b) {
                    // The multiplication makes byte order count: 1 then 2 gives 15, while 2 then 1
                    // gives 27.
                    v = static_cast<uint16_t>(v * 13u + bytes[b]);
                }
            });
        }
        parameterHashes_[technique] = (uint32_t(x) << 16) | v;
    }
    changedMask_ &= ~bit;
    return parameterHashes_[technique];
}

// Works as a strict "less" for sorting: equal materials give false both ways. The cheap key
// decides first, then pass count, and then for each pass shader, textures, render state and the
// remaining values.
bool CMaterial::lessForRendering(const CMaterial& other) const {
    CMaterialRenderer* ra = renderer_.get();
    CMaterialRenderer* rb = other.renderer_.get();
    // Materials without a renderer sort before those with one, and two without are equal.
    if (ra == nullptr || rb == nullptr) {
        return ra == nullptr && rb != nullptr;
    }
    const uint8_t ta = getTechniqueIndex();
    const uint8_t tb = other.getTechniqueIndex();
    auto key = [](CMaterialRenderer* r, const CMaterial& m, uint8_t t) {
        const uint32_t techniqueKey = r->getTechniqueKey(t);
        const uint32_t hash = const_cast<CMaterial&>(m).getParameterHash(t);
        // From the top, 16 bits each: shader id, texture hash, render state hash, value hash.
        // Technique key 0x00020010 with parameter hash 0x00030004 becomes 0x0002000300100004, so
        // materials group by shader first and by textures next.
        return (uint64_t(techniqueKey >> 16) << 48) | (uint64_t(hash >> 16) << 32) |
               (uint64_t(techniqueKey & 0xFFFFu) << 16) | (hash & 0xFFFFu);
    };
    const uint64_t ka = key(ra, *this, ta);
    const uint64_t kb = key(rb, other, tb);
    if (ka != kb) {
        return ka < kb;
    }
    // Equal keys do not prove equal materials, since different values can share a hash, so the
    // passes are compared directly.
    const STechnique* a = ra->getTechnique(ta);
    const STechnique* b = rb->getTechnique(tb);
    const size_t na = a != nullptr ? a->passes.size() : 0;
    const size_t nb = b != nullptr ? b->passes.size() : 0;
    if (na != nb) {
        return na < nb;
    }
    for (size_t p = 0; p < na; ++p) {
        const SRenderPass& pa = a->passes[p];
        const SRenderPass& pb = b->passes[p];
        const uint32_t sa = pa.shader != nullptr ? pa.shader->getId() : 0xFFFFu;
        const uint32_t sb = pb.shader != nullptr ? pb.shader->getId() : 0xFFFFu;
        if (sa != sb) {
            return sa < sb;
        }
        // A value difference is only remembered here, because a texture in a later slot or the
        // render state outranks it.
        int valueOrder = 0;
        const uint32_t slots =
            pa.bindingCount < pb.bindingCount ? pa.bindingCount : pb.bindingCount;
        for (uint32_t slot = 0; slot < slots; ++slot) {
            const uint16_t ea = ra->getBinding(ta, static_cast<uint8_t>(p), slot);
            const uint16_t eb = rb->getBinding(tb, static_cast<uint8_t>(p), slot);
            if ((ea & kGlobalParameterBit) != 0 || (eb & kGlobalParameterBit) != 0) {
                continue;
            }
            const SShaderParameterDef* da = getDefinition(ea);
            const uint8_t* va = getValue(ea);
            const uint8_t* vb = other.getValue(eb);
            if (da == nullptr || va == nullptr || vb == nullptr) {
                continue;
            }
            const SShaderParameterDef* db = other.getDefinition(eb);
            if (isTextureKindParameter(da->type)) {
                const uint32_t n =
                    db != nullptr && db->arraySize < da->arraySize ? db->arraySize : da->arraySize;
                for (uint32_t e = 0; e < n; ++e) {
                    // Addresses give a total order, but one that holds only within a single run.
                    const auto x = reinterpret_cast<uintptr_t>(textureAt(va, e));
                    const auto y = reinterpret_cast<uintptr_t>(textureAt(vb, e));
                    if (x != y) {
                        return x < y;
                    }
                }
                continue;
            }
            // The first differing value wins. The size test keeps compareValues from reading past
            // the end of the other material's value.
            if (valueOrder == 0 && db != nullptr && valueBytes(*db) >= valueBytes(*da)) {
                valueOrder = compareValues(*da, va, vb);
            }
        }
        const int stateOrder = std::memcmp(&pa.renderState, &pb.renderState, sizeof(SRenderState));
        if (stateOrder != 0) {
            return stateOrder < 0;
        }
        if (valueOrder != 0) {
            return valueOrder < 0;
        }
    }
    return false;
}

bool CMaterial::canBatchWith(uint8_t own, const CMaterial& other, uint8_t theirs,
                             uint64_t ignoredTypes, bool skipFlagged) {
    CMaterialRenderer* ra = renderer_.get();
    CMaterialRenderer* rb = other.renderer_.get();
    if (ra == nullptr || rb == nullptr) {
        return false;
    }
    // With skipFlagged set this shortcut cannot be used: the hash also covers flagged parameters,
    // whose differences are to be accepted.
    if (!skipFlagged &&
        (ra->getTechniqueKey(own) != rb->getTechniqueKey(theirs) ||
         getParameterHash(own, ignoredTypes) !=
             const_cast<CMaterial&>(other).getParameterHash(theirs, ignoredTypes))) {
        return false;
    }
    const STechnique* a = ra->getTechnique(own);
    const STechnique* b = rb->getTechnique(theirs);
    if (a == nullptr || b == nullptr || a->passes.size() != b->passes.size()) {
        return false;
    }
    for (size_t p = 0; p < a->passes.size(); ++p) {
        const SRenderPass& pa = a->passes[p];
        const SRenderPass& pb = b->passes[p];
        if (pa.shader != pb.shader || !(pa.renderState == pb.renderState) ||
            pa.bindingCount != pb.bindingCount) {
            return false;
        }
        for (uint32_t slot = 0; slot < pa.bindingCount; ++slot) {
            const uint16_t ea = ra->getBinding(own, static_cast<uint8_t>(p), slot);
            const uint16_t eb = rb->getBinding(theirs, static_cast<uint8_t>(p), slot);
            if ((ea & kGlobalParameterBit) != 0 || (eb & kGlobalParameterBit) != 0) {
                continue;
            }
            const SShaderParameterDef* da = getDefinition(ea);
            const SShaderParameterDef* db = other.getDefinition(eb);
            if (da == nullptr || db == nullptr) {
                return false;
            }
            // Parameters skipped here may differ within a batch: flagged ones when skipFlagged is
            // set, instance tables, and the types named in ignoredTypes.
            if ((skipFlagged && (da->flags & 1u) != 0) || da->type == ESPT_INSTANCE_TABLE ||
                ((ignoredTypes >> (da->type % 64)) & 1u) != 0) {
                continue;
            }
            if (da->valueType != db->valueType) {
                return false;
            }
            const uint8_t* va = getValue(ea);
            const uint8_t* vb = other.getValue(eb);
            const uint32_t size = valueBytes(*da);
            // sameValues reads as many bytes from both sides as our definition needs, so the other
            // value must be at least that long before it is called.
            if (va == nullptr || vb == nullptr || valueBytes(*db) < size ||
                !sameValues(*da, va, vb)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace vertix::video
