/*
 * Turns the transformations set on the driver and the values bound to a pass into GL uniform
 * uploads. setTransformImpl stores projection, view and world and marks cache entries stale;
 * updateMatrixForShader rebuilds a derived matrix once a uniform asks for it.
 * commitCurrentMaterialIndirectParameters sends the material's list, then the globals', then the
 * automatic values, and hands the next free texture unit from the first list to the second.
 * Position dequantisation is folded into the cached world matrix only while automatic values are
 * sent, so the cache, its stale bits and the driver's own transforms must stay in step.
 */
#include "vertix/video/gl_programmable_driver.h"

// The programmable GL driver's transformations, its matrix cache and the
// commit of shader parameters: material, global and automatic values, the
// textures, lights and texture coordinates they bind.

#include <cstring>
#include "vertix/logger.h"
#include "vertix/timer.h"
#include "vertix/video/change_stamp.h"
#include "vertix/video/gl_buffer.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_query.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/light.h"
#include "vertix/video/light_uniforms.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/parameter_binding.h"
#include "vertix/video/texture.h"
#include "vertix/video/vertex_streams.h"

#include "gl_uniform_upload.h"

namespace vertix::video {

namespace {

// Neutral values for the automatic texture-coordinate uniforms when a stream is not quantised: a
// coordinate times 1 plus 0 stays as it is. The first array packs scale x, y and offset x, y into
// one vec4; the other two serve the separate uniforms.
const float kNoScaleOffset[4] = {1, 1, 0, 0};
const float kNoScale[3] = {1, 1, 1};
const float kNoOffset[3] = {0, 0, 0};

// Whether a material value of this type is sent as it is stored, from the
// value bytes alone: no texture, light, stream dequantisation or matrix
// block takes part in what reaches the program.
bool isPlainUniformValue(uint32_t valueType, uint32_t type) {
    // The answer decides whether commitCurrentMaterialIndirectParameters may skip a list it sent
    // before, so a type belongs under true only if equal value bytes give an equal upload.
    switch (valueType) {
        case ESPVT_INT:
        case ESPVT_INT2:
        case ESPVT_INT3:
        case ESPVT_INT4:
        case ESPVT_FLOAT:
        case ESPVT_COLORF:
        case ESPVT_FLOAT2X2:
        case ESPVT_COLOR:
            return true;
        case ESPVT_FLOAT2:
        case ESPVT_FLOAT3:
        case ESPVT_FLOAT4:
            // commitParameterList combines these texture-coordinate types with the stream's
            // dequantisation, so the same bytes can reach the program as different numbers. The
            // range test needs the types to be consecutive in the enumeration.
            return type < ESPT_TEXCOORD_SCALE_OFFSET || type > ESPT_TEXCOORD_OFFSET;
        case ESPVT_FLOAT3X3:
            return type != ESPT_TEXTURE_MATRIX;
        // 4x4 matrices, samplers and lights end here: their bytes refer to data held elsewhere,
        // which can change while the bytes stay the same. An unknown type also counts as not
        // plain, which costs a resend and never leaves a stale uniform.
        default:
            return false;
    }
}

// Texture-matrix dequantisation of 2D texture coordinates: M × translate
// (offset) × scale(scale), with `rows` floats per column and the translation
// in column 2.
void applyTextureDequantization(float* m, const float* record, int rows) {
    // A record holds three scales, then three offsets; the z entries 2 and 5 play no part for 2D
    // coordinates. With M the identity, scale 2 and offset 0.5, a stored u of 0.25 becomes 0.25 ×
    // 2 + 0.5 = 1.
    const float sx = record[0];
    const float sy = record[1];
    const float ox = record[3];
    const float oy = record[4];
    for (int r = 0; r < 2; ++r) {
        // Both columns are read before either is written, because the translation needs them
        // unscaled: the offset is added after the scale and must not be scaled itself. Only rows 0
        // and 1 change.
        const float c0 = m[0 * rows + r];
        const float c1 = m[1 * rows + r];
        m[2 * rows + r] += ox * c0 + oy * c1;
        m[0 * rows + r] = c0 * sx;
        m[1 * rows + r] = c1 * sy;
    }
}

}  // namespace

// ---- Transformations and the matrix cache ----

template <uint32_t T>
void CProgrammableGLDriver<T>::applyProjectionCompensation(core::CMatrix4<float>& m) const {
    // Changes clip-space x and y in place to suit the current target. applyFlipY runs for every
    // target, the rotation by orientation only while the screen is current. The matrix is
    // column-major, so m[4 * c] is row 0 of column c, and editing rows 0 and 1 equals a
    // multiplication from the left, applied after the projection.
    this->applyFlipY(m);
    if (!this->isScreenCurrent()) {
        return;
    }
    // Without a screen framebuffer the orientation counts as 0, which leaves the matrix as
    // applyFlipY left it.
    const IVideoDriver::IFramebuffer* screen = this->getScreenFramebuffer();
    const int32_t orientation = screen != nullptr ? screen->getOrientation() : 0;
    // Orientations 1 and 3 are quarter turns and exchange x and y. With the signs from the loop
    // below, 1 gives (-y, x), 2 gives (-x, -y) and 3 gives (y, -x), so under 1 the point (1, 0)
    // goes to (0, 1). The swap has to come first, since the signs are chosen for the swapped rows.
    if (orientation == 1 || orientation == 3) {
        for (int c = 0; c < 4; ++c) {
            const float x = m[4 * c];
            m[4 * c] = m[4 * c + 1];
            m[4 * c + 1] = x;
        }
    }
    for (int c = 0; c < 4; ++c) {
        if (orientation == 2 || orientation == 3) {
            m[4 * c + 1] = -m[4 * c + 1];
        }
        if (orientation == 1 || orientation == 2) {
            m[4 * c] = -m[4 * c];
        }
    }
}

// Copies a transformation into the matrix cache and sets stale bits; no product or inverse is
// calculated until a shader asks for it. Projection and view return false whatever the index, the
// other states return whether the index is non-zero. The bounding box is kept for the world state
// alone.
template <uint32_t T>
bool CProgrammableGLDriver<T>::setTransformImpl(E_TRANSFORMATION_STATE state,
                                                const core::CMatrix4<float>& matrix,
                                                const core::aabbox3d<float>& box, uint32_t index) {
    switch (state) {
        case ETS_PROJECTION: {
            // The cache holds the compensated projection, so products and inverses built from
            // entry 68 already contain the flip and rotation. The compensation depends on the
            // target that is current at this moment.
            core::CMatrix4<float> projection = matrix;
            applyProjectionCompensation(projection);
            matrixCache[68 - kFirstMatrixType] = projection;
            matrixDirty |= kProjectionDirty;
            // Applying the same compensation to a default-built matrix isolates it as a matrix of
            // its own. Entry 67 is written together with 68 so that the two describe the same
            // target and orientation.
            core::CMatrix4<float> compensation;
            applyProjectionCompensation(compensation);
            matrixCache[67 - kFirstMatrixType] = compensation;
            matrixDirty |= kCompensationDirty;
            return false;
        }
        case ETS_VIEW:
            matrixCache[69 - kFirstMatrixType] = matrix;
            matrixDirty |= kViewDirty;
            return false;
        case ETS_WORLD:
            matrixCache[70 - kFirstMatrixType] = matrix;
            matrixDirty |= kWorldDirty;
            this->currentBoundingBox = box;
            return index != 0;
        default:
            return index != 0;
    }
}

// Reads the compensation as the first cache entry, which needs kFirstMatrixType to be 67; a new
// type in front of it would change what is written under this name.
template <uint32_t T>
void CProgrammableGLDriver<T>::serializeExtraTransforms(io::IAttributes* attributes) const {
    if (attributes != nullptr) {
        attributes->addMatrix("Projection Compensation", matrixCache[0], false);
    }
}

// Rebuilds one cache entry from the entries it depends on, clears its stale bit and returns a
// reference into the cache. It does the work whenever it is called, so callers test the bit first.
// The contents behind the reference change with the next rebuild or transformation: use or copy
// them before that.
template <uint32_t T>
const core::CMatrix4<float>& CProgrammableGLDriver<T>::updateMatrixForShader(uint32_t type,
                                                                             uint32_t) {
    // A type outside the cache gets a shared identity and touches no stale bit. The array index
    // and the bit shift further down rely on this test.
    if (type < kFirstMatrixType || type >= kFirstMatrixType + kMatrixCount) {
        static const core::CMatrix4<float> identity;
        return identity;
    }
    auto entry = [this](uint32_t t) -> core::CMatrix4<float>& {
        return matrixCache[t - kFirstMatrixType];
    };
    // Brings a dependency up to date before it is read. The recursion follows the chain of
    // products: a stale 84 asks for 78, which asks for 72, which asks for 73. Dependencies lead
    // only towards the base entries, so it ends.
    auto fresh = [&](uint32_t t) -> const core::CMatrix4<float>& {
        if ((matrixDirty >> (t - kFirstMatrixType)) & 1u) {
            updateMatrixForShader(t, 0);
        }
        return entry(t);
    };
    // Entries 67 to 70 are written directly and not derived, so they are read without a stale
    // test. A call for one of them reaches the default case and only clears its bit.
    const core::CMatrix4<float>& pc = entry(67);
    const core::CMatrix4<float>& p = entry(68);
    const core::CMatrix4<float>& v = entry(69);
    const core::CMatrix4<float>& w = entry(70);
    core::CMatrix4<float>& out = entry(type);
    switch (type) {
        // Products are in column-vector order, so the rightmost matrix acts first: 71 is view ×
        // world, 72 is projection × view × world and 73 is projection × view.
        case 71:
            out = v * w;
            break;
        case 72:
            // Goes through 73, which does not depend on the world matrix and so can serve one
            // object after another under the same camera.
            out = fresh(73) * w;
            break;
        case 73:
            out = p * v;
            break;
        case 74:
            w.getInverse(out);
            break;
        case 75:
            v.getInverse(out);
            break;
        case 89:
            p.getInverse(out);
            break;
        case 92:
            pc.getInverse(out);
            break;
        case 76:
            fresh(73).getInverse(out);
            break;
        case 77:
            fresh(71).getInverse(out);
            break;
        case 78:
            fresh(72).getInverse(out);
            break;
        case 79:
            // Transposed inverses are taken from the cached inverse, so a shader that uses both
            // forms pays for one inversion.
            out = fresh(74).getTransposed();
            break;
        case 80:
            out = fresh(75).getTransposed();
            break;
        case 91:
            out = fresh(89).getTransposed();
            break;
        case 94:
            out = fresh(92).getTransposed();
            break;
        case 81:
            out = fresh(76).getTransposed();
            break;
        case 83:
            out = fresh(77).getTransposed();
            break;
        case 84:
            out = fresh(78).getTransposed();
            break;
        case 82:
            out = fresh(73).getTransposed();
            break;
        case 87:
            out = fresh(71).getTransposed();
            break;
        case 88:
            out = fresh(72).getTransposed();
            break;
        case 85:
            out = w.getTransposed();
            break;
        case 86:
            out = v.getTransposed();
            break;
        case 90:
            out = p.getTransposed();
            break;
        case 93:
            out = pc.getTransposed();
            break;
        default:
            break;
    }
    // Clears the bit of this entry alone. Dependencies have cleared theirs inside fresh, and
    // entries built from this one keep theirs until someone asks for them.
    matrixDirty &= ~(1u << (type - kFirstMatrixType));
    return out;
}

// ---- Parameter commit ----

template <uint32_t T>
const float* CProgrammableGLDriver<T>::findDequantization(CVertexStreams* streams,
                                                          const uint8_t* attributeMap,
                                                          uint32_t semantic,
                                                          uint32_t* recordIndex) const {
    // Finds the three scales and three offsets that turn a quantised stream's stored values into
    // real ones. The path runs from the semantic through attributeMap to a stream, from there to
    // the stream's own attribute and to the flag that marks it as quantised. If a step fails the
    // result is null, which callers treat as no dequantisation; *recordIndex is then left alone,
    // so the caller has to give it a value beforehand.
    if (streams == nullptr || attributeMap == nullptr || semantic >= EVA_COUNT) {
        return nullptr;
    }
    // Read through the const view: a non-const read would take the streams
    // a new change stamp at every draw.
    const CVertexStreams& view = *streams;
    const uint8_t index = attributeMap[semantic];
    // 255 marks a semantic that no stream feeds; the second test keeps a map made for more streams
    // from reading past the end.
    if (index == 255 || index >= streams->getStreamCount()) {
        return nullptr;
    }
    // Attribute 0 is the position and n above 0 is texture-coordinate set n - 1, so the set count
    // itself is still a valid attribute. Other attributes have no dequantisation record.
    const uint32_t own = view.getStream(index).attribute;
    if (own > view.getTexcoordSetCount()) {
        return nullptr;
    }
    const uint16_t presence = own == 0 ? CVertexStreams::kQuantizedPosition
                                       : CVertexStreams::quantizedTexcoordFlag(own - 1);
    if ((view.getFlags() & presence) == 0) {
        return nullptr;
    }
    if (recordIndex != nullptr) {
        *recordIndex = own;
    }
    // Records lie in attribute order, six floats each: texture-coordinate set 1 is attribute 2 and
    // starts at float 12.
    return view.getDequantization() + own * 6;
}

// Gives the inverse of the cached world matrix for object-space light values, and inverts only if
// the entry has gone stale since the last request.
template <uint32_t T>
const core::CMatrix4<float>& CProgrammableGLDriver<T>::getInverseWorld() {
    constexpr uint32_t kInverseWorld = 74;
    if ((matrixDirty >> (kInverseWorld - kFirstMatrixType)) & 1u) {
        return updateMatrixForShader(kInverseWorld, 0);
    }
    return matrixCache[kInverseWorld - kFirstMatrixType];
}

// Sends one property of a texture to loc and returns the next free texture unit. That is one more
// than the given unit when ESPT_TEXTURE_ALPHA binds a texture, otherwise the same. A null texture
// or one without state sends nothing, so the uniform keeps its earlier value.
template <uint32_t T>
uint32_t CProgrammableGLDriver<T>::commitTextureSubParameter(const SShaderParameter& record,
                                                             int32_t loc, ITexture* texture,
                                                             uint32_t unit) {
    if (texture == nullptr || !texture->hasState()) {
        return unit;
    }
    const uint8_t declared = record.valueType;
    const float size[3] = {static_cast<float>(texture->getWidth()),
                           static_cast<float>(texture->getHeight()),
                           static_cast<float>(texture->getDepth())};
    const float inverse[3] = {1.0f / size[0], 1.0f / size[1], 1.0f / size[2]};
    const GLint whole[3] = {static_cast<GLint>(texture->getWidth()),
                            static_cast<GLint>(texture->getHeight()),
                            static_cast<GLint>(texture->getDepth())};
    ITexture* alpha = texture->getState().alphaTexture.get();
    // With a separate alpha texture, two bits of the second state word from bit 13 up name the
    // channel to read; otherwise alpha is component 3 of the texture itself. The two-bit mask
    // keeps the number within 0 to 3, as the four-element mask below needs.
    const GLint alphaChannel =
        alpha != nullptr ? static_cast<GLint>((texture->getState().secondWord >> 13) & 3u) : 3;
    float scale[3];
    float offset[2];
    texture->getTextureCoordinateScaleOffset(scale, offset);
    // One size of the texture: as an integer where declared "int".
    const auto oneSize = [&](uint32_t axis, bool inverted) {
        if (inverted) {
            gl().glUniform1fv(loc, 1, &inverse[axis]);
        } else if (declared == ESPVT_INT) {
            gl().glUniform1i(loc, whole[axis]);
        } else {
            gl().glUniform1fv(loc, 1, &size[axis]);
        }
    };
    switch (record.type) {
        case ESPT_TEXTURE_BIAS:
            gl().glUniform1fv(loc, 1, &texture->getState().lodBias);
            break;
        case ESPT_TEXTURE_SIZE:
            // The call has to match the declared type, because GL refuses a glUniform call whose
            // component count differs from the uniform's. A declaration other than these four
            // sends nothing.
            if (declared == ESPVT_INT2) {
                gl().glUniform2iv(loc, 1, whole);
            } else if (declared == ESPVT_INT3) {
                gl().glUniform3iv(loc, 1, whole);
            } else if (declared == ESPVT_FLOAT2) {
                gl().glUniform2fv(loc, 1, size);
            } else if (declared == ESPVT_FLOAT3) {
                gl().glUniform3fv(loc, 1, size);
            }
            break;
        case ESPT_TEXTURE_SIZE_INV:
            if (declared == ESPVT_FLOAT2) {
                gl().glUniform2fv(loc, 1, inverse);
            } else {
                gl().glUniform3fv(loc, 1, inverse);
            }
            break;
        case ESPT_TEXTURE_SIZE_PLUS_INV: {
            // Width and height, then their inverses: a 256 × 128 texture gives (256, 128,
            // 0.00390625, 0.0078125).
            const float both[4] = {size[0], size[1], inverse[0], inverse[1]};
            gl().glUniform4fv(loc, 1, both);
            break;
        }
        case ESPT_TEXTURE_WIDTH:
        case ESPT_TEXTURE_WIDTH_INV:
        case ESPT_TEXTURE_HEIGHT:
        case ESPT_TEXTURE_HEIGHT_INV:
        case ESPT_TEXTURE_DEPTH:
        case ESPT_TEXTURE_DEPTH_INV: {
            // Needs the six types to be consecutive in the order of the cases above. Half of k is
            // the axis and an odd k asks for the inverse: ESPT_TEXTURE_HEIGHT_INV is k = 3, so
            // axis 1, inverted.
            const uint32_t k = record.type - ESPT_TEXTURE_WIDTH;
            oneSize(k / 2, (k & 1u) != 0);
            break;
        }
        case ESPT_TEXTURE_MIPMAP_COUNT:
            if (declared == ESPVT_INT) {
                gl().glUniform1i(loc, static_cast<GLint>(texture->getLevelCount()));
            } else {
                const float levels = static_cast<float>(texture->getLevelCount());
                gl().glUniform1fv(loc, 1, &levels);
            }
            break;
        case ESPT_TEXTURE_ALPHA: {
            // Without a separate alpha texture the texture itself is bound. A unit is used up only
            // if the bind succeeds; a failed one leaves the sampler and the unit count alone. The
            // reference keeps the texture alive over the bind.
            ITexture* source = alpha != nullptr ? alpha : texture;
            const Ref<ITexture> shown = this->getTextureForRendering(source);
            if (this->bindTextureToUnit(unit, shown.get(), shown->getType())) {
                gl().glUniform1i(loc, static_cast<GLint>(unit++));
            }
            break;
        }
        case ESPT_TEXTURE_ALPHA_CHANNEL:
            gl().glUniform1i(loc, alphaChannel);
            break;
        case ESPT_TEXTURE_ALPHA_CHANNEL_MASK: {
            float mask[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // Channel 3 gives (0, 0, 0, 1) and channel 0 gives (1, 0, 0, 0), so a dot product with
            // the sampled colour picks out the alpha value.
            mask[alphaChannel] = 1.0f;
            gl().glUniform4fv(loc, 1, mask);
            break;
        }
        case ESPT_TEXTURE_OFFSET: {
            // The texture supplies a two-component offset; the third component is filled with 0
            // because the upload takes three.
            const float value[3] = {offset[0], offset[1], 0.0f};
            gl().glUniform3fv(loc, 1, value);
            break;
        }
        case ESPT_TEXTURE_SCALE:
            gl().glUniform3fv(loc, 1, scale);
            break;
        case ESPT_TEXTURE_SCALE_OFFSET: {
            const float value[4] = {scale[0], scale[1], offset[0], offset[1]};
            gl().glUniform4fv(loc, 1, value);
            break;
        }
        default:
            break;
    }
    return unit;
}

// Lets computeLightUniform work out the value and sends it with the call that the result names.
// With ELUC_NONE nothing is sent and the uniform keeps what it held.
template <uint32_t T>
void CProgrammableGLDriver<T>::commitLightUniform(const SShaderParameter& record,
                                                  const CLight& light) {
    const bool objectSpace =
        record.type == ESPT_LIGHT_POSITION_OS || record.type == ESPT_LIGHT_DIRECTION_OS;
    // Only the two object-space types need the inverse world matrix. Passing null for the others
    // spares an inversion for each object that asks only for world-space or colour values.
    const SLightUniformValue v = computeLightUniform(record.type, record.valueType, light,
                                                     objectSpace ? &getInverseWorld() : nullptr);
    const GLint loc = location(record);
    switch (v.call) {
        case ELUC_1F:
            sendUniform1f(this, loc, 1, v.values);
            break;
        case ELUC_1I:
            sendUniform1i(this, loc, 1, &v.integer);
            break;
        case ELUC_2FV:
            sendUniform2f(this, loc, 1, v.values);
            break;
        case ELUC_3FV:
            sendUniform3f(this, loc, 1, v.values);
            break;
        case ELUC_4FV:
            sendUniform4f(this, loc, 1, v.values);
            break;
        case ELUC_MATRIX4FV:
            sendUniformMatrix4f(this, loc, 1, v.values);
            break;
        case ELUC_NONE:
            break;
    }
}

// Merges a material's texture-coordinate value with the dequantisation of the stream that
// record.subId leads to, then sends two, three or four components. scales carries a scale from one
// call to a later one, so one object has to serve the whole parameter list.
template <uint32_t T>
void CProgrammableGLDriver<T>::commitTexcoordUniform(const SShaderParameter& record,
                                                     CVertexStreams* streams,
                                                     const uint8_t* attributeMap,
                                                     const float* value, uint32_t components,
                                                     STexcoordScaleMemory& scales) {
    // Stays 0 when the stream is not quantised, since findDequantization writes it only on
    // success.
    uint32_t recordIndex = 0;
    const float* dequantization =
        findDequantization(streams, attributeMap, record.subId, &recordIndex);
    float out[4];
    combineTexcoordUniform(record.type, components, value, dequantization, recordIndex, scales,
                           out);
    const GLint loc = location(record);
    if (components == 2) {
        sendUniform2f(this, loc, 1, out);
    } else if (components == 3) {
        sendUniform3f(this, loc, 1, out);
    } else {
        sendUniform4f(this, loc, 1, out);
    }
}

// Sends the uniforms of one pass for a draw. glUniform writes to the program in use, so the pass's
// program must be current already. The bindings are one array in three parts: the first
// perPassCount, which are not sent here, then the material's values, then the globals. With 10
// bindings and counts of 2 and 5, the material has 2 to 6 and the globals 7 to 9. An incomplete
// shader sends nothing.
template <uint32_t T>
void CProgrammableGLDriver<T>::commitCurrentMaterialIndirectParameters(
    uint32_t pass, CVertexStreams* streams, const uint8_t* attributeMap) {
    const SRenderPass* p = this->getCurrentPass(pass);
    if (p == nullptr || p->shader == nullptr || !p->shader->isComplete()) {
        return;
    }
    IShader* shader = p->shader.get();
    const size_t total = p->bindings.size();
    // Both counts are cut to the array, the second to what the first leaves, so no part runs past
    // the end: 10 bindings with counts 2 and 12 give 8 material values and no globals.
    const size_t perPass = p->perPassCount <= total ? p->perPassCount : total;
    const size_t perDraw = perPass + p->perDrawCount <= total ? p->perDrawCount : total - perPass;
    const SShaderParameterBinding* bindings = p->bindings.data();
    // An empty list sends nothing: most passes bind no global, and many no
    // material value, and the list's walk costs a call a draw either way.
    uint32_t unit = 0;
    // Every list below writes to this program: what another pass index
    // recorded of it no longer holds.
    forgetCommittedListsOf(shader, pass);
    // Passes from kRecordedPasses on have no record, so their material list is sent at each call.
    SCommittedMaterialList* record = pass < kRecordedPasses ? &committedLists[pass] : nullptr;
    if (perDraw == 0 && record != nullptr) {
        // This pass's globals and automatic values may overwrite what the
        // record's list sent.
        *record = SCommittedMaterialList();
    }
    if (perDraw != 0) {
        const CMaterial* material = this->currentMaterial.get();
        const CMaterialRenderer* renderer = material != nullptr ? material->getRenderer() : nullptr;
        const auto* program = static_cast<const CShader*>(shader);
        // The list may be skipped only if the program still holds what would be sent now.
        // Addresses alone do not prove that, because an object can change in place or a new one
        // can take its address, so the change stamps are compared as well. uniformEpoch has to
        // match too.
        const bool held = record != nullptr && renderer != nullptr && record->pass == p &&
                          record->shader == shader &&
                          record->programStamp == program->getProgramStamp() &&
                          record->material == material &&
                          record->materialStamp == material->getChangeStamp() &&
                          record->renderer == renderer &&
                          record->rendererStamp == renderer->getChangeStamp() &&
                          record->epoch == uniformEpoch;
        // When the list is skipped, unit stays 0. That is the right start for the globals, because
        // a recorded list held only plain values and so took no texture unit.
        if (!held) {
            // commitParameterList only ever clears this member, so it must be set before the call.
            // It must also be read before the globals are sent, since their list can clear it as
            // well.
            listHeldOnlyPlainValues = true;
            unit = commitMaterialParameters(shader, material, bindings + perPass,
                                            bindings + perPass + perDraw, streams, attributeMap, 0);
            if (record != nullptr) {
                *record = SCommittedMaterialList();
                // The record was emptied above and is filled only for a list of plain values, so a
                // list with textures, lights or 4x4 matrices is sent again at the next draw.
                if (listHeldOnlyPlainValues && renderer != nullptr) {
                    *record = {p,
                               shader,
                               program->getProgramStamp(),
                               material,
                               material->getChangeStamp(),
                               renderer,
                               renderer->getChangeStamp(),
                               uniformEpoch};
                }
            }
        }
    }
    // The globals continue at the unit where the material's list stopped, so their textures do not
    // replace the material's.
    if (this->globalParameters != nullptr && perPass + perDraw < total) {
        commitGlobalParameters(shader, this->globalParameters, bindings + perPass + perDraw,
                               bindings + total, streams, attributeMap, unit);
    }
    // Automatic values depend on transformations, render state, time and streams, none of which
    // the record covers, so they are sent at every call.
    const uint16_t* automatic = p->automaticParameters.data();
    commitCurrentMaterialAutomaticParameters(
        shader, automatic, automatic + p->automaticParameters.size(), streams, attributeMap, 0);
    // The stages' own leading parameters form a second list, set 1, and need references made up
    // for them. Stage 0 counts from 0 and stage 1 from 0x4000: counts of 2 and 1 give 0, 1 and
    // 0x4000.
    const uint32_t s0 = shader->getStage(0).extraFrontCount;
    const uint32_t s1 = shader->getStage(1).extraFrontCount;
    if (s0 + s1 > 0) {
        // Up to 32 references stay on the stack, which spares an allocation at each draw. heapRefs
        // is declared outside the test below because refs may point into it until the commit
        // returns.
        uint16_t stackRefs[32];
        std::vector<uint16_t> heapRefs;
        uint16_t* refs = stackRefs;
        if (s0 + s1 > 32) {
            heapRefs.resize(s0 + s1);
            refs = heapRefs.data();
        }
        for (uint32_t i = 0; i < s0; ++i) {
            refs[i] = static_cast<uint16_t>(i);
        }
        for (uint32_t i = 0; i < s1; ++i) {
            refs[s0 + i] = static_cast<uint16_t>(0x4000u + i);
        }
        // This second call folds the position's dequantisation into the world matrix again, which
        // works only because the first call put the plain matrix back.
        commitCurrentMaterialAutomaticParameters(shader, refs, refs + s0 + s1, streams,
                                                 attributeMap, 1);
    }
}

// Pairs the renderer's definitions with the material's value block. The definitions describe where
// and how each value is stored in that block, so the two must belong together. Without a material
// or renderer nothing is sent and unit comes back unchanged.
template <uint32_t T>
uint32_t CProgrammableGLDriver<T>::commitMaterialParameters(
    IShader* shader, const CMaterial* material, const SShaderParameterBinding* first,
    const SShaderParameterBinding* end, CVertexStreams* streams, const uint8_t* attributeMap,
    uint32_t unit) {
    if (material == nullptr || material->getRenderer() == nullptr) {
        return unit;
    }
    return commitParameterList(shader, &material->getRenderer()->getParameterDefinitions(), nullptr,
                               material->getValues(), material->getValueSize(), first, end, streams,
                               attributeMap, unit);
}

// Sends bindings whose definitions and values both come from the global manager: the null
// definition list and value block leave it as the only source.
template <uint32_t T>
uint32_t CProgrammableGLDriver<T>::commitGlobalParameters(
    IShader* shader, const CGlobalMaterialParameterManager* globals,
    const SShaderParameterBinding* first, const SShaderParameterBinding* end,
    CVertexStreams* streams, const uint8_t* attributeMap, uint32_t unit) {
    if (globals == nullptr) {
        return unit;
    }
    return commitParameterList(shader, nullptr, globals, nullptr, 0, first, end, streams,
                               attributeMap, unit);
}

// Resolves each binding to a uniform record, a definition and value bytes, then picks the upload
// by the definition's type, not by the one the shader declares. Returns the next free texture
// unit. The upload count is the smaller of the two array sizes: a uniform of 4 elements fed by a
// definition of 2 gets 2.
template <uint32_t T>
uint32_t CProgrammableGLDriver<T>::commitParameterList(
    IShader* shader, const std::vector<SShaderParameterDef>* defs,
    const CGlobalMaterialParameterManager* globals, const uint8_t* values, uint32_t valueSize,
    const SShaderParameterBinding* first, const SShaderParameterBinding* end,
    CVertexStreams* streams, const uint8_t* attributeMap, uint32_t unit) {
    // A texture-coordinate scale seen in this list combines with the offset
    // after it.
    STexcoordScaleMemory texcoordScales;
    for (const SShaderParameterBinding* b = first; b != end; ++b) {
        SBoundParameter bound;
        // A binding that cannot be resolved is skipped and the rest of the list still goes out. It
        // also keeps the list from being recorded, so the lookup is tried again at the next draw.
        if (!readBoundParameter(*shader, *b, defs, globals, values, valueSize, bound)) {
            listHeldOnlyPlainValues = false;
            continue;
        }
        const SShaderParameter* record = bound.record;
        const SShaderParameterDef* def = bound.definition;
        const uint8_t* value = bound.value;
        const uint32_t valueType = def->valueType;
        if (!isPlainUniformValue(valueType, record->type)) {
            listHeldOnlyPlainValues = false;
        }
        if (valueType < ESPVT_INT || valueType > ESPVT_LIGHT) {
            continue;
        }
        // The value block holds the definition's elements: never upload more.
        const GLsizei count = static_cast<GLsizei>(
            record->arraySize < def->arraySize ? record->arraySize : def->arraySize);
        const GLint loc = location(*record);
        const auto* f = reinterpret_cast<const GLfloat*>(value);
        const auto* i = reinterpret_cast<const GLint*>(value);
        switch (valueType) {
            case ESPVT_INT:
                sendUniform1i(this, loc, count, i);
                break;
            case ESPVT_INT2:
                sendUniform2i(this, loc, count, i);
                break;
            case ESPVT_INT3:
                sendUniform3i(this, loc, count, i);
                break;
            case ESPVT_INT4:
                sendUniform4i(this, loc, count, i);
                break;
            case ESPVT_FLOAT:
                sendUniform1f(this, loc, count, f);
                break;
            case ESPVT_FLOAT2:
            case ESPVT_FLOAT3:
            case ESPVT_FLOAT4:
                // Without streams there is nothing to combine with, and the value goes out as
                // stored further down. The component count passed on comes from the order of the
                // enumeration: ESPVT_FLOAT2 - ESPVT_FLOAT + 1 is 2.
                if (streams != nullptr && record->type >= ESPT_TEXCOORD_SCALE_OFFSET &&
                    record->type <= ESPT_TEXCOORD_OFFSET) {
                    commitTexcoordUniform(*record, streams, attributeMap, f,
                                          valueType - ESPVT_FLOAT + 1, texcoordScales);
                    break;
                }
                if (valueType == ESPVT_FLOAT2) {
                    sendUniform2f(this, loc, count, f);
                } else if (valueType == ESPVT_FLOAT4) {
                    sendUniform4f(this, loc, count, f);
                } else if (record->valueType == ESPVT_FLOAT2) {
                    // A three-float value can feed a vec2 uniform, which takes its first two
                    // floats. Only one element is sent, because stored elements lie three floats
                    // apart while GL reads a vec2 array in steps of two.
                    sendUniform2f(this, loc, 1, f);
                } else {
                    sendUniform3f(this, loc, count, f);
                }
                break;
            case ESPVT_COLORF:
                sendUniform4f(this, loc, count, f);
                break;
            case ESPVT_FLOAT2X2:
                sendUniformMatrix2f(this, loc, count, f);
                break;
            case ESPVT_FLOAT3X3:
            case ESPVT_FLOAT4X4: {
                const int size = valueType == ESPVT_FLOAT3X3 ? 9 : 16;
                const float* record3 = nullptr;
                // Only a single matrix takes the dequantisation: subId leads to one stream, which
                // could not stand for each element of an array.
                if (count == 1 && record->type == ESPT_TEXTURE_MATRIX) {
                    record3 = findDequantization(streams, attributeMap, record->subId);
                }
                float m[16];
                const float* data = f;
                // 4x4 matrices are pooled blocks (null: the identity): gather
                // them for the upload.
                std::vector<float> gathered;
                if (valueType == ESPVT_FLOAT4X4) {
                    gathered.resize(static_cast<size_t>(count) * 16);
                    for (GLsizei e = 0; e < count; ++e) {
                        const core::CMatrix4<float> block = detail::readMatrixElement(
                            value +
                            static_cast<size_t>(e) * getShaderParameterElementSize(ESPVT_FLOAT4X4));
                        std::memcpy(gathered.data() + static_cast<size_t>(e) * 16, block.pointer(),
                                    sizeof(float) * 16);
                    }
                    data = gathered.data();
                    // f has to follow data, because the dequantisation step copies from f. In the
                    // value block itself there are no 16 floats to copy. gathered lives until the
                    // end of the case, past the upload.
                    f = data;
                }
                if (record3 != nullptr) {
                    // Works on a copy, so that the stored matrix stays free of this stream's scale
                    // and can be used with other streams. The last argument is the number of
                    // floats per column, 3 or 4.
                    std::memcpy(m, f, sizeof(float) * size);
                    applyTextureDequantization(m, record3, size == 9 ? 3 : 4);
                    data = m;
                }
                if (size == 9) {
                    sendUniformMatrix3f(this, loc, count, data);
                } else {
                    sendUniformMatrix4f(this, loc, count, data);
                }
                break;
            }
            case ESPVT_COLOR: {
                // Up to eight colours are converted on the stack. A longer array uses the heap
                // block, which has to live until the upload.
                float stackColors[4 * 8];
                std::vector<float> heapColors;
                float* colors = stackColors;
                if (count > 8) {
                    heapColors.resize(static_cast<size_t>(count) * 4);
                    colors = heapColors.data();
                }
                // Bytes 0 to 255 become floats 0 to 1 in their stored order: (255, 128, 0, 255) is
                // sent as about (1, 0.502, 0, 1).
                constexpr float k = 1.0f / 255.0f;
                for (GLsizei e = 0; e < count; ++e) {
                    for (int c = 0; c < 4; ++c) {
                        colors[e * 4 + c] = static_cast<float>(value[e * 4 + c]) * k;
                    }
                }
                sendUniform4f(this, loc, count, colors);
                break;
            }
            case ESPVT_LIGHT: {
                // The value holds a light pointer; a null light sends
                // nothing, so the uniform keeps a defined earlier value.
                const CLight* light = nullptr;
                // Copied out because the value block is raw bytes and need not be aligned for a
                // pointer. One light is read, whatever the array size.
                std::memcpy(&light, value, sizeof light);
                if (light != nullptr) {
                    commitLightUniform(*record, *light);
                }
                break;
            }
            case ESPVT_SAMPLER1D:
            case ESPVT_SAMPLER2D:
            case ESPVT_SAMPLER3D:
            case ESPVT_SAMPLERCUBE:
            case ESPVT_SAMPLERRECT: {
                // Numbers the samplers from 0 in enumeration order, which must agree with the
                // texture types that bindTextureToUnit expects.
                const uint32_t samplerType = valueType - ESPVT_SAMPLER1D;
                if (isTexturePropertyShaderParameterType(record->type)) {
                    // A property of the texture, not a sampler of its own.
                    ITexture* texture = nullptr;
                    // The property is taken from the first element's texture. unit is assigned
                    // from the result because the alpha property may bind a texture and use up a
                    // unit.
                    std::memcpy(&texture, value, sizeof texture);
                    const Ref<ITexture> shown = this->getTextureToBind(texture, samplerType);
                    unit = commitTextureSubParameter(*record, loc, shown.get(), unit);
                    break;
                }
                // Every element of a sampler array gets its own unit with its
                // own texture; the units then reach the array's elements in
                // one call.
                GLint stackUnits[8];
                std::vector<GLint> heapUnits;
                GLint* units = stackUnits;
                if (count > 8) {
                    heapUnits.resize(static_cast<size_t>(count));
                    units = heapUnits.data();
                }
                GLsizei bound = 0;
                for (GLsizei e = 0; e < count; ++e) {
                    ITexture* texture = nullptr;
                    std::memcpy(&texture, value + static_cast<size_t>(e) * sizeof texture,
                                sizeof texture);
                    // A missing or failed texture draws its placeholder; one
                    // whose data is still loading shows its proxy. The
                    // reference keeps what is bound alive over the bind.
                    const Ref<ITexture> shown = this->getTextureToBind(texture, samplerType);
                    // A failed bind ends the array: units bound so far are still sent, and later
                    // elements keep what they had. If unit is 2 and the second of three elements
                    // fails, the uniform gets {2} and unit goes on as 3. If the first one fails,
                    // the sampler is not touched.
                    if (!this->bindTextureToUnit(unit, shown.get(), samplerType)) {
                        break;
                    }
                    units[bound++] = static_cast<GLint>(unit++);
                }
                if (bound != 0) {
                    sendUniform1i(this, loc, bound, units);
                }
                break;
            }
            default:
                break;
        }
    }
    return unit;
}

// Sends the values that come from the driver's state instead of from a material. set selects the
// group of shader parameters that the references index. With quantised positions the cached world
// matrix is altered until the end of the call, so do not add a return between the change and the
// restoring step.
template <uint32_t T>
void CProgrammableGLDriver<T>::commitCurrentMaterialAutomaticParameters(
    IShader* shader, const uint16_t* first, const uint16_t* end, CVertexStreams* streams,
    const uint8_t* attributeMap, uint32_t set) {
    const float* position = findDequantization(streams, attributeMap, EVA_POSITION);
    if (position != nullptr) {
        // Turns world into world × translate(offset) × scale(scale), so that a shader can multiply
        // stored positions directly and each product or inverse with world in it agrees. With an
        // identity world, x scale 0.01 and x offset 5, a stored 100 becomes 100 × 0.01 + 5 = 6.
        core::CMatrix4<float>& w = matrixCache[70 - kFirstMatrixType];
        float t[4];
        // The offset has to pass through the unscaled columns, so the new translation is worked
        // out before the next loop scales them.
        for (int r = 0; r < 4; ++r) {
            t[r] = w[r] * position[3] + w[4 + r] * position[4] + w[8 + r] * position[5] + w[12 + r];
        }
        for (int r = 0; r < 4; ++r) {
            w[12 + r] = t[r];
            w[r] *= position[0];
            w[4 + r] *= position[1];
            w[8 + r] *= position[2];
        }
        // Entries derived from world still hold the matrix without dequantisation and have to be
        // rebuilt if a uniform below asks for them.
        matrixDirty |= kWorldDirty;
    }
    // Zeroed only when a uniform asks for them: most draws do not, and
    // clearing both blocks cost more than the rest of a simple draw's list.
    float gi[18];
    bool giComputed = false;
    float irradiance[IVideoDriver::IIrradianceSource::kBlockSize];
    bool irradianceComputed = false;
    for (const uint16_t* ref = first; ref != end; ++ref) {
        const SShaderParameter* record = findShaderParameterRecord(*shader, *ref, set);
        // A reference without a record, or with the index 0xFFFFFFFF, is passed over and the list
        // goes on.
        if (record == nullptr || record->index == 0xFFFFFFFFu) {
            continue;
        }
        const GLint loc = location(*record);
        const uint32_t type = record->type;
        const uint32_t declared = record->valueType;
        // Matrix types are caught by range before the switch. A stale entry is rebuilt at its
        // first use, which clears its bit, so a second uniform of the same type in this call takes
        // it from the cache.
        if (type >= kFirstMatrixType && type < kFirstMatrixType + kMatrixCount) {
            const core::CMatrix4<float>& m = ((matrixDirty >> (type - kFirstMatrixType)) & 1u)
                                                 ? updateMatrixForShader(type, 0)
                                                 : matrixCache[type - kFirstMatrixType];
            if (declared == ESPVT_FLOAT4X4) {
                sendUniformMatrix4f(this, loc, 1, m.pointer());
            } else if (declared == ESPVT_FLOAT3X3) {
                // Keeps the upper-left 3x3 part in column order: elements 3, 7 and 11 and the
                // translation column drop out. The 2x2 form keeps 0, 1, 4 and 5 in the same way.
                const float m3[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
                sendUniformMatrix3f(this, loc, 1, m3);
            } else if (declared == ESPVT_FLOAT2X2) {
                const float m2[4] = {m[0], m[1], m[4], m[5]};
                sendUniformMatrix2f(this, loc, 1, m2);
            }
            continue;
        }
        switch (type) {
            case ESPT_TEXCOORD_SCALE_OFFSET: {
                const float* d = findDequantization(streams, attributeMap, record->subId);
                // Scale x, y are floats 0 and 1 of the record and offset x, y are floats 3 and 4;
                // the z entries at 2 and 5 have no place in the vec4.
                const float v[4] = {d ? d[0] : kNoScaleOffset[0], d ? d[1] : kNoScaleOffset[1],
                                    d ? d[3] : kNoScaleOffset[2], d ? d[4] : kNoScaleOffset[3]};
                sendUniform4f(this, loc, 1, v);
                break;
            }
            case ESPT_TEXCOORD_SCALE:
            case ESPT_TEXCOORD_OFFSET: {
                const float* d = findDequantization(streams, attributeMap, record->subId);
                const bool scale = type == ESPT_TEXCOORD_SCALE;
                // Points at the scale or, three floats on, at the offset of the record, or at the
                // neutral constants. Each of these has three floats, enough for either upload
                // below.
                const float* v =
                    d != nullptr ? d + (scale ? 0 : 3) : (scale ? kNoScale : kNoOffset);
                if (declared == ESPVT_FLOAT2) {
                    sendUniform2f(this, loc, 1, v);
                } else {
                    sendUniform3f(this, loc, 1, v);
                }
                break;
            }
            case ESPT_ALPHA_REF:
                sendUniform1f(this, loc, 1, &this->appliedRenderState.alphaReference);
                break;
            case ESPT_POINT_SIZE:
                sendUniform1f(this, loc, 1, &this->appliedRenderState.pointSize);
                break;
            case ESPT_CAMERA_NEAR_AND_FAR: {
                const core::CMatrix4<float>& proj = this->transforms[ETS_PROJECTION];
                // Solves GL's perspective matrix for its planes, with depth running from -1 to 1.
                // For near 1 and far 3, element 10 is -2 and element 14 is -3, so -3 / -3 = 1 and
                // -3 / -1 = 3. The integer form drops the fraction.
                const float v[2] = {proj[14] / (proj[10] - 1.0f), proj[14] / (proj[10] + 1.0f)};
                if (declared == ESPVT_INT2) {
                    const GLint iv[2] = {static_cast<GLint>(v[0]), static_cast<GLint>(v[1])};
                    sendUniform2i(this, loc, 1, iv);
                } else if (declared == ESPVT_FLOAT2) {
                    sendUniform2f(this, loc, 1, v);
                }
                break;
            }
            case ESPT_EYE_POSITION:
            case ESPT_EYE_POSITION_IN_OBJECT_SPACE: {
                // The translation column of an inverse is the point that the original matrix moves
                // to the origin, here the eye: in world space from 75, in object space from 77.
                // With quantised positions 77 includes the dequantisation, so the eye is in the
                // units of the stored positions and can be compared with them directly.
                const uint32_t source = type == ESPT_EYE_POSITION ? 75 : 77;
                const core::CMatrix4<float>& m = ((matrixDirty >> (source - kFirstMatrixType)) & 1u)
                                                     ? updateMatrixForShader(source, 0)
                                                     : matrixCache[source - kFirstMatrixType];
                if (declared == ESPVT_FLOAT4) {
                    sendUniform4f(this, loc, 1, m.pointer() + 12);
                } else {
                    sendUniform3f(this, loc, 1, m.pointer() + 12);
                }
                break;
            }
            case ESPT_VIEWPORT:
            case ESPT_VIEWPORT_DIMENSIONS:
            case ESPT_VIEWPORT_DIMENSIONS_INVERSE: {
                const IRenderTarget* target = this->getCurrentRenderTarget();
                // Without a current render target there is no viewport to report, and the uniform
                // keeps its earlier value.
                if (target == nullptr) {
                    break;
                }
                const core::rect<int32_t>& r = target->getViewport();
                // The origin comes first and the size after it, which is why the dimension
                // uniforms read from element 2 on.
                const GLint iv[4] = {r.upperLeftCorner.x, r.upperLeftCorner.y, r.getWidth(),
                                     r.getHeight()};
                const GLfloat fv[4] = {static_cast<float>(iv[0]), static_cast<float>(iv[1]),
                                       static_cast<float>(iv[2]), static_cast<float>(iv[3])};
                if (type == ESPT_VIEWPORT) {
                    if (declared == ESPVT_INT4) {
                        sendUniform4i(this, loc, 1, iv);
                    } else if (declared == ESPVT_FLOAT4) {
                        sendUniform4f(this, loc, 1, fv);
                    }
                } else if (type == ESPT_VIEWPORT_DIMENSIONS) {
                    if (declared == ESPVT_INT2) {
                        sendUniform2i(this, loc, 1, iv + 2);
                    } else if (declared == ESPVT_FLOAT2) {
                        sendUniform2f(this, loc, 1, fv + 2);
                    }
                } else if (declared == ESPVT_FLOAT2) {
                    // A 1280 × 720 viewport gives about (0.00078, 0.00139), the size of a pixel as
                    // a fraction of the viewport.
                    const GLfloat inv[2] = {1.0f / fv[2], 1.0f / fv[3]};
                    sendUniform2f(this, loc, 1, inv);
                }
                break;
            }
            case ESPT_TIME: {
                const uint32_t ms = CTimer::getTime();
                // An integer uniform gets milliseconds and a float one seconds: a time of 1500 is
                // sent as 1500 or as 1.5.
                if (declared == ESPVT_INT) {
                    const GLint v = static_cast<GLint>(ms);
                    sendUniform1i(this, loc, 1, &v);
                } else if (declared == ESPVT_FLOAT) {
                    const GLfloat v = static_cast<float>(ms) / 1000.0f;
                    sendUniform1f(this, loc, 1, &v);
                }
                break;
            }
            case ESPT_GI_BASIS_COLORS:
            case ESPT_GI_HOTSPOT_POSITION:
            case ESPT_GI_HOTSPOT_COLOR: {
                // One request per call; without a provider the values stay
                // zero.
                if (!giComputed) {
                    std::memset(gi, 0, sizeof gi);
                    this->computeGlobalIllumination(gi);
                    giComputed = true;
                }
                // The block holds four basis colours and one of each hotspot
                // value: never send more.
                const GLsizei limit = type == ESPT_GI_BASIS_COLORS ? 4 : 1;
                // Takes the smaller of the declared array and the block's share: six declared
                // basis colours get 4, two get 2.
                const GLsizei count =
                    record->arraySize < limit ? static_cast<GLsizei>(record->arraySize) : limit;
                // The 18 floats are four basis colours at 0 to 11, the hotspot's position at 12 to
                // 14 and its colour at 15 to 17.
                const float* v = type == ESPT_GI_BASIS_COLORS       ? gi
                                 : type == ESPT_GI_HOTSPOT_POSITION ? gi + 12
                                                                    : gi + 15;
                sendUniform3f(this, loc, count, v);
                break;
            }
            case ESPT_IRRADIANCE_CAR:
            case ESPT_IRRADIANCE_CAG:
            case ESPT_IRRADIANCE_CAB:
            case ESPT_IRRADIANCE_CBR:
            case ESPT_IRRADIANCE_CBG:
            case ESPT_IRRADIANCE_CBB:
            case ESPT_IRRADIANCE_CC:
            case ESPT_IRRADIANCE_SPECULAR_DIRECTION:
            case ESPT_IRRADIANCE_SPECULAR_INTENSITY: {
                // One request per call; without a source the values stay
                // zero.
                if (!irradianceComputed) {
                    std::memset(irradiance, 0, sizeof irradiance);
                    this->computeIrradiance(irradiance);
                    irradianceComputed = true;
                }
                // The block holds one value of each: never send more, however
                // long the uniform's array.
                const GLsizei count = record->arraySize != 0 ? 1 : 0;
                // The six four-float values fill floats 0 to 23 in type order, so
                // ESPT_IRRADIANCE_CBG, the fifth, starts at 16. The three three-float values
                // follow at 24, 27 and 30. Both formulas need the types to be consecutive in the
                // order of the cases.
                if (type <= ESPT_IRRADIANCE_CBB) {
                    sendUniform4f(this, loc, count, irradiance + 4 * (type - ESPT_IRRADIANCE_CAR));
                } else {
                    sendUniform3f(this, loc, count,
                                  irradiance + 24 + 3 * (type - ESPT_IRRADIANCE_CC));
                }
                break;
            }
            default:
                break;
        }
    }
    // Takes the plain world matrix back from the driver's transforms; dividing the scale out again
    // would round and would fail for a scale of 0. The entries are marked stale once more, because
    // those rebuilt during this call contain the dequantisation.
    if (position != nullptr) {
        matrixCache[70 - kFirstMatrixType] = this->transforms[ETS_WORLD];
        matrixDirty |= kWorldDirty;
    }
}

// The class is instantiated with the rest of the driver; these are the
// members defined here.
template void CProgrammableGLDriver<8>::applyProjectionCompensation(core::CMatrix4<float>& m) const;
// The template bodies are in a source file, so callers in other source files link against the
// instantiations listed here. A new member defined above needs an entry for both 8 and 16, or its
// use elsewhere fails to link.
template bool CProgrammableGLDriver<8>::setTransformImpl(E_TRANSFORMATION_STATE state,
                                                         const core::CMatrix4<float>& matrix,
                                                         const core::aabbox3d<float>& box,
                                                         uint32_t index);
template void CProgrammableGLDriver<8>::serializeExtraTransforms(io::IAttributes* attributes) const;
template const core::CMatrix4<float>& CProgrammableGLDriver<8>::updateMatrixForShader(uint32_t type,
                                                                                      uint32_t);
template const float* CProgrammableGLDriver<8>::findDequantization(CVertexStreams* streams,
                                                                   const uint8_t* attributeMap,
                                                                   uint32_t semantic,
                                                                   uint32_t* recordIndex) const;
template const core::CMatrix4<float>& CProgrammableGLDriver<8>::getInverseWorld();
template uint32_t CProgrammableGLDriver<8>::commitTextureSubParameter(
    const SShaderParameter& record, int32_t loc, ITexture* texture, uint32_t unit);
template void CProgrammableGLDriver<8>::commitLightUniform(const SShaderParameter& record,
                                                           const CLight& light);
template void CProgrammableGLDriver<8>::commitTexcoordUniform(
    const SShaderParameter& record, CVertexStreams* streams, const uint8_t* attributeMap,
    const float* value, uint32_t components, STexcoordScaleMemory& scales);
template void CProgrammableGLDriver<8>::commitCurrentMaterialIndirectParameters(
    uint32_t pass, CVertexStreams* streams, const uint8_t* attributeMap);
template uint32_t CProgrammableGLDriver<8>::commitMaterialParameters(
    IShader* shader, const CMaterial* material, const SShaderParameterBinding* first,
    const SShaderParameterBinding* end, CVertexStreams* streams, const uint8_t* attributeMap,
    uint32_t unit);
template uint32_t CProgrammableGLDriver<8>::commitGlobalParameters(
    IShader* shader, const CGlobalMaterialParameterManager* globals,
    const SShaderParameterBinding* first, const SShaderParameterBinding* end,
    CVertexStreams* streams, const uint8_t* attributeMap, uint32_t unit);
template uint32_t CProgrammableGLDriver<8>::commitParameterList(
    IShader* shader, const std::vector<SShaderParameterDef>* defs,
    const CGlobalMaterialParameterManager* globals, const uint8_t* values, uint32_t valueSize,
    const SShaderParameterBinding* first, const SShaderParameterBinding* end,
    CVertexStreams* streams, const uint8_t* attributeMap, uint32_t unit);
template void CProgrammableGLDriver<8>::commitCurrentMaterialAutomaticParameters(
    IShader* shader, const uint16_t* first, const uint16_t* end, CVertexStreams* streams,
    const uint8_t* attributeMap, uint32_t set);
// The same members for the 16 variant. An explicit instantiation has to match its definition, so a
// changed signature must be carried into this list and the one for 8.
template void CProgrammableGLDriver<16>::applyProjectionCompensation(
    core::CMatrix4<float>& m) const;
template bool CProgrammableGLDriver<16>::setTransformImpl(E_TRANSFORMATION_STATE state,
                                                          const core::CMatrix4<float>& matrix,
                                                          const core::aabbox3d<float>& box,
                                                          uint32_t index);
template void CProgrammableGLDriver<16>::serializeExtraTransforms(
    io::IAttributes* attributes) const;
template const core::CMatrix4<float>& CProgrammableGLDriver<16>::updateMatrixForShader(
    uint32_t type, uint32_t);
template const float* CProgrammableGLDriver<16>::findDequantization(CVertexStreams* streams,
                                                                    const uint8_t* attributeMap,
                                                                    uint32_t semantic,
                                                                    uint32_t* recordIndex) const;
template const core::CMatrix4<float>& CProgrammableGLDriver<16>::getInverseWorld();
template uint32_t CProgrammableGLDriver<16>::commitTextureSubParameter(
    const SShaderParameter& record, int32_t loc, ITexture* texture, uint32_t unit);
template void CProgrammableGLDriver<16>::commitLightUniform(const SShaderParameter& record,
                                                            const CLight& light);
template void CProgrammableGLDriver<16>::commitTexcoordUniform(
    const SShaderParameter& record, CVertexStreams* streams, const uint8_t* attributeMap,
    const float* value, uint32_t components, STexcoordScaleMemory& scales);
template void CProgrammableGLDriver<16>::commitCurrentMaterialIndirectParameters(
    uint32_t pass, CVertexStreams* streams, const uint8_t* attributeMap);
template uint32_t CProgrammableGLDriver<16>::commitMaterialParameters(
    IShader* shader, const CMaterial* material, const SShaderParameterBinding* first,
    const SShaderParameterBinding* end, CVertexStreams* streams, const uint8_t* attributeMap,
    uint32_t unit);
template uint32_t CProgrammableGLDriver<16>::commitGlobalParameters(
    IShader* shader, const CGlobalMaterialParameterManager* globals,
    const SShaderParameterBinding* first, const SShaderParameterBinding* end,
    CVertexStreams* streams, const uint8_t* attributeMap, uint32_t unit);
template uint32_t CProgrammableGLDriver<16>::commitParameterList(
    IShader* shader, const std::vector<SShaderParameterDef>* defs,
    const CGlobalMaterialParameterManager* globals, const uint8_t* values, uint32_t valueSize,
    const SShaderParameterBinding* first, const SShaderParameterBinding* end,
    CVertexStreams* streams, const uint8_t* attributeMap, uint32_t unit);
template void CProgrammableGLDriver<16>::commitCurrentMaterialAutomaticParameters(
    IShader* shader, const uint16_t* first, const uint16_t* end, CVertexStreams* streams,
    const uint8_t* attributeMap, uint32_t set);

}  // namespace vertix::video
