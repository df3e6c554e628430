/*
 * Turns packed fixed-function state into OpenGL calls, comparing wanted values with a shadow copy
 * of what GL holds so that most state is sent as differences. A shader switch first commits the
 * vertex word and the pixel record. Light and value parameters come after it, because committing a
 * vertex word resets the colour generator inputs. Array setup then reads those inputs to point GL
 * at streams or generated data. Stream matrices are pushed before a draw and popped after it using
 * the returned mask. All of this relies on the shadow, the parameter cache and the cached unit
 * numbers matching the real context, so a GL call that bypasses them makes later comparisons
 * wrong.
 */
#include "vertix/video/fixed_gl_commit.h"

#include <cstring>

#include "vertix/logger.h"
#include "vertix/video/fixed_gl_draw_math.h"
#include "vertix/video/fixed_gl_soft_gen.h"
#include "vertix/video/shader_types.h"
#include "vertix/video/vertex_attribute.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {

namespace {

constexpr GLenum kCommitEnvModes[6] = {GL_MODULATE, GL_REPLACE, GL_DECAL,
                                       GL_BLEND,    GL_ADD,     GL_COMBINE};
// Indexed by a 3-bit field, so all eight values need an entry; 7 falls back to GL_MODULATE.
constexpr GLenum kCommitCombineModes[8] = {GL_MODULATE,    GL_REPLACE,  GL_ADD,      GL_ADD_SIGNED,
                                           GL_INTERPOLATE, GL_SUBTRACT, GL_DOT3_RGB, GL_MODULATE};
constexpr GLenum kCommitSources[4] = {GL_TEXTURE, GL_CONSTANT, GL_PREVIOUS, GL_PRIMARY_COLOR};
constexpr GLenum kCommitOperands[4] = {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                       GL_ONE_MINUS_SRC_ALPHA};
// The leading 0 is a filler that is not sent: the EFGM_NONE path disables fog without reading this
// table.
constexpr GLenum kCommitFogModes[4] = {0, GL_LINEAR, GL_EXP, GL_EXP2};
constexpr GLenum kCommitHints[4] = {GL_FASTEST, GL_NICEST, GL_DONT_CARE, GL_DONT_CARE};

// Extracts width bits starting at shift. For example, word 0xC0 with shift 6 and width 2 gives 3.
// The width must stay below 32, or the shift that builds the mask is undefined.
uint32_t commitField(uint32_t word, uint32_t shift, uint32_t width) {
    return (word >> shift) & ((1u << width) - 1u);
}

void commitSwitch(GLenum capability, bool on) {
    if (on) {
        gl().glEnable(capability);
    } else {
        gl().glDisable(capability);
    }
}

// Texture environment, texture enables and the texture matrix belong to the active unit, so this
// must run before such calls. The cached number avoids repeated glActiveTexture calls. It is
// separate from the client unit that the array functions track.
void commitSelectUnit(SFixedCommitContext& c, uint32_t unit) {
    if (c.activeTextureUnit != unit) {
        gl().glActiveTexture(GL_TEXTURE0 + unit);
        c.activeTextureUnit = unit;
    }
}

// Applies the packed vertex word: lighting, normalisation, shading, fog, texture matrices for
// generated coordinates, and the colour generator. It expects the modelview matrix mode to be
// current and leaves it current.
void commitVertexPart(SFixedCommitContext& c, uint32_t w) {
    SFixedShadowState& s = c.shadow;
    const uint32_t lights = fixed_state::getLightCount(w);
    if (lights > 0) {
        if (s.lighting == 0) {
            gl().glEnable(GL_LIGHTING);
            s.lighting = 1;
        }
        // The enabled lights are always the first enabledLightCount ones, so only the difference
        // is switched. Going from 3 lights to 1 disables lights 1 and 2 here and the next loop
        // does nothing; going from 1 to 3 skips this loop and enables 1 and 2.
        for (uint32_t i = lights; i < s.enabledLightCount; ++i) {
            gl().glDisable(GL_LIGHT0 + i);
        }
        for (uint32_t i = s.enabledLightCount; i < lights; ++i) {
            gl().glEnable(GL_LIGHT0 + i);
        }
        s.enabledLightCount = static_cast<uint8_t>(lights);
        const uint8_t twoSide = (w & fixed_state::kTwoSide) != 0 ? 1 : 0;
        if (twoSide != s.lightModelTwoSide) {
            c.f.glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, twoSide != 0 ? 1.0f : 0.0f);
            s.lightModelTwoSide = twoSide;
        }
        setFixedColorMaterialEnable(c, (w & fixed_state::kColorMaterial) != 0);
    } else if (s.lighting != 0) {
        // The light enables, two-side flag and colour material are left as they are, both in GL
        // and in the shadow. The next lit word therefore still compares against true values.
        gl().glDisable(GL_LIGHTING);
        s.lighting = 0;
    }

    const uint8_t normalize = (w & fixed_state::kNormalize) != 0 ? 1 : 0;
    if (normalize != s.normalize) {
        commitSwitch(GL_NORMALIZE, normalize != 0);
        s.normalize = normalize;
    }
    const uint8_t smooth = (w & fixed_state::kShadeModelSmooth) != 0 ? 1 : 0;
    if (smooth != s.shadeModelSmooth) {
        c.f.glShadeModel(smooth != 0 ? GL_SMOOTH : GL_FLAT);
        s.shadeModelSmooth = smooth;
    }

    const uint8_t fogMode = static_cast<uint8_t>(fixed_state::getFogMode(w));
    const uint8_t fogHint = static_cast<uint8_t>(fixed_state::getFogHint(w));
    if (fogMode == s.fogMode) {
        // The hint is not sent while fog is off, and its shadow is not updated either. A changed
        // hint is thus still seen as different when a later word turns fog on.
        if (fogMode != EFGM_NONE && fogHint != s.fogHint) {
            c.f.glHint(GL_FOG_HINT, kCommitHints[fogHint]);
            s.fogHint = fogHint;
        }
    } else if (fogMode == EFGM_NONE) {
        gl().glDisable(GL_FOG);
        s.fog = 0;
    } else {
        if (s.fog == 0) {
            gl().glEnable(GL_FOG);
            s.fog = 1;
        }
        // The float entry point takes the mode enum as a number, so GL_LINEAR travels as its
        // numeric value converted to float.
        c.f.glFogf(GL_FOG_MODE, static_cast<GLfloat>(kCommitFogModes[fogMode]));
        if (fogHint != s.fogHint) {
            c.f.glHint(GL_FOG_HINT, kCommitHints[fogHint]);
            s.fogHint = fogHint;
        }
    }
    s.fogMode = fogMode;

    // Generated coordinates start from the identity texture matrix.
    bool textureMode = false;
    // A set bit in identityTextureMatrixMask means the unit's texture matrix is already identity
    // and needs no reload. pushFixedStreamMatrices clears the bit when it loads a sphere map
    // matrix.
    for (uint32_t u = 0; u < 4; ++u) {
        const uint32_t bit = 1u << u;
        if (fixed_state::getTexGen(w, u) == ETGT_NONE || (c.identityTextureMatrixMask & bit)) {
            continue;
        }
        if (!textureMode) {
            c.f.glMatrixMode(GL_TEXTURE);
            textureMode = true;
        }
        commitSelectUnit(c, u);
        c.f.glLoadIdentity();
        c.identityTextureMatrixMask |= bit;
    }
    if (textureMode) {
        // Other functions push and multiply without setting the mode first, so modelview has to be
        // restored here.
        c.f.glMatrixMode(GL_MODELVIEW);
    }

    // Generator inputs from the previous shader are dropped here, so a light or generator colour
    // must be supplied after this commit. The default colour is opaque black: alpha is in the top
    // byte and red in the lowest.
    c.colorGen = static_cast<uint8_t>(fixed_state::getColorGen(w));
    c.colorGenLight = nullptr;
    c.colorGenColor = 0xFF000000u;
}

// Compares the fields that are sent to GL. A differing combiner counts even outside combine mode;
// commitTextureUnit then selects the unit but sends no combiner values.
bool sameTexEnv(const STexEnvRecord& a, const STexEnvRecord& b) {
    return a.envMode == b.envMode && a.combiner == b.combiner && a.rgbScale == b.rgbScale &&
           a.alphaScale == b.alphaScale;
}

// Sends one packed combiner field if it differs, then patches just that field in the cached word.
// With shift 18 and width 2 the mask is 0xC0000, and a wanted value of 2 sends GL_PREVIOUS from
// the source table. The caller must have selected the unit already, and the table needs an entry
// for every value the width allows.
void commitTexEnvValue(SFixedCommitContext& c, uint32_t& cached, uint32_t wanted, uint32_t shift,
                       uint32_t width, GLenum name, const GLenum* values) {
    const uint32_t value = commitField(wanted, shift, width);
    if (commitField(cached, shift, width) != value) {
        c.f.glTexEnvi(GL_TEXTURE_ENV, name, static_cast<GLint>(values[value]));
        const uint32_t mask = ((1u << width) - 1u) << shift;
        cached = (cached & ~mask) | (value << shift);
    }
}

void commitTextureUnit(SFixedCommitContext& c, uint32_t u, const STexEnvRecord& wanted) {
    STexEnvRecord& cached = c.shadow.texEnv[u];
    // Active units are always the first activeUnitCount ones, so a unit at or above that count has
    // texturing off. commitPixelPart raises the count only after its loop, which keeps the old
    // count visible here.
    const bool activates = u >= c.shadow.activeUnitCount;
    // The cached record outlives the unit being disabled. A unit that returns with the same
    // environment needs only its texture enable.
    if (sameTexEnv(wanted, cached)) {
        if (activates) {
            commitSelectUnit(c, u);
            gl().glEnable(GL_TEXTURE_2D);
        }
        return;
    }
    commitSelectUnit(c, u);
    if (activates) {
        gl().glEnable(GL_TEXTURE_2D);
    }
    bool changed = false;
    if (wanted.envMode != cached.envMode) {
        // An environment mode outside the table is sent as GL_MODULATE, while the cache keeps the
        // wanted number so that the same request compares equal next time.
        c.f.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE,
                      static_cast<GLint>(kCommitEnvModes[wanted.envMode < 6 ? wanted.envMode : 0]));
        cached.envMode = wanted.envMode;
        changed = true;
    }
    // In other modes the combiner and scales are neither sent nor cached. The cache keeps
    // describing what GL holds, so a later return to combine mode sends just the real differences.
    if (wanted.envMode == ETEM_COMBINE) {
        const uint32_t before = cached.combiner;
        commitTexEnvValue(c, cached.combiner, wanted.combiner, 0, 3, GL_COMBINE_RGB,
                          kCommitCombineModes);
        commitTexEnvValue(c, cached.combiner, wanted.combiner, 3, 3, GL_COMBINE_ALPHA,
                          kCommitCombineModes);
        const GLenum operandRgb[3] = {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB};
        const GLenum operandAlpha[3] = {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
        const GLenum sourceRgb[3] = {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB};
        const GLenum sourceAlpha[3] = {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA};
        // Each argument takes two bits in four groups: RGB operands from bit 6, alpha operands
        // from 12, RGB sources from 18 and alpha sources from 24. Argument 1 therefore uses shifts
        // 8, 14, 20 and 26.
        for (uint32_t n = 0; n < 3; ++n) {
            commitTexEnvValue(c, cached.combiner, wanted.combiner, 6 + 2 * n, 2, operandRgb[n],
                              kCommitOperands);
            commitTexEnvValue(c, cached.combiner, wanted.combiner, 12 + 2 * n, 2, operandAlpha[n],
                              kCommitOperands);
            commitTexEnvValue(c, cached.combiner, wanted.combiner, 18 + 2 * n, 2, sourceRgb[n],
                              kCommitSources);
            commitTexEnvValue(c, cached.combiner, wanted.combiner, 24 + 2 * n, 2, sourceAlpha[n],
                              kCommitSources);
        }
        // Operands do not change the derived bits; modes and sources do.
        constexpr uint32_t kOperandBits = 0x3FFC0u;
        // The mask covers bits 6 to 17. If bit 8 alone flips, the masked result is 0 and no update
        // is needed; a flip in bit 0 or bit 18 does trigger one. An earlier mode change is kept by
        // the leading test.
        changed = changed || ((before ^ cached.combiner) & ~kOperandBits) != 0;
        if (wanted.rgbScale != cached.rgbScale) {
            c.f.glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, wanted.rgbScale);
            cached.rgbScale = wanted.rgbScale;
        }
        if (wanted.alphaScale != cached.alphaScale) {
            c.f.glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, wanted.alphaScale);
            cached.alphaScale = wanted.alphaScale;
        }
    }
    if (changed) {
        updateTexEnvDerivedBits(cached);
    }
}

// Applies a pixel record: texture units first, then clip planes. Work is filtered against the
// shadow, so a different record with equal contents costs few or no GL calls.
void commitPixelPart(SFixedCommitContext& c, const SPixelStateRecord& p) {
    SFixedShadowState& s = c.shadow;
    const uint32_t units = fixed_state::getActiveUnitCount(p.word);
    for (uint32_t u = 0; u < units; ++u) {
        commitTextureUnit(c, u, p.texEnv[u]);
    }
    // Units the old record used and the new one does not are switched off. Going from 3 units to 1
    // disables units 1 and 2; their environment stays cached.
    for (uint32_t u = units; u < s.activeUnitCount; ++u) {
        commitSelectUnit(c, u);
        gl().glDisable(GL_TEXTURE_2D);
    }
    // Must follow both loops, since each compares against the previous count.
    s.activeUnitCount = static_cast<uint8_t>(units);

    uint32_t enableBits = 0;
    for (uint32_t k = 0; k < 6; ++k) {
        enableBits |= fixed_state::isClipPlaneEnabled(p.word, k) ? 1u << k : 0u;
    }
    const SFixedClipPlaneSwitches switches =
        computeFixedClipPlaneSwitches(enableBits, c.clipPlaneCount, s.clipPlaneEnabled);
    // The bound of 32 keeps the shifts defined whatever plane count the context reports.
    for (uint32_t k = 0; k < c.clipPlaneCount && k < 32; ++k) {
        if (switches.enable & (1u << k)) {
            gl().glEnable(GL_CLIP_PLANE0 + k);
        } else if (switches.disable & (1u << k)) {
            gl().glDisable(GL_CLIP_PLANE0 + k);
        }
    }
    // Folds the switches into the shadow. With planes 0 and 1 on (binary 011), enabling plane 2
    // and disabling plane 0 gives 110.
    s.clipPlaneEnabled =
        static_cast<uint8_t>((s.clipPlaneEnabled | switches.enable) & ~switches.disable);
}

}  // namespace

// Switches colour material through the shadow. Both commitVertexPart and outside callers go
// through here, so the material restore below is not skipped.
void setFixedColorMaterialEnable(SFixedCommitContext& c, bool on) {
    const uint8_t value = on ? 1 : 0;
    if (value == c.shadow.colorMaterial) {
        return;
    }
    if (on) {
        gl().glEnable(GL_COLOR_MATERIAL);
    } else {
        gl().glDisable(GL_COLOR_MATERIAL);
        // While colour material is on, GL overwrites the ambient and diffuse material with the
        // current colour. Switching it off leaves the last tracked colour in place, so the values
        // kept by commitFixedValueParameter are sent again.
        c.f.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c.materialAmbient);
        c.f.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c.materialDiffuse);
    }
    c.shadow.colorMaterial = value;
}

// Sends one light parameter; a light index of 8 or more is ignored. computeFixedLightValue decides
// which GL call the type maps to and prepares its values. Attenuation, spot exponent and cutoff
// are cached per light, while positions, directions and colours are sent on every call.
void commitFixedLightParameter(SFixedCommitContext& c, SFixedParameterCache& cache, uint32_t light,
                               const CLight& value, uint8_t type) {
    if (light >= 8) {
        return;
    }
    SFixedParameterCache::SLight& record = cache.lights[light];
    const GLenum id = GL_LIGHT0 + light;
    const SFixedLightValue v = computeFixedLightValue(type, value);
    switch (v.call) {
        case EFLC_POSITION:
            // GL transforms a light position by the modelview matrix current at the call, and a
            // spot direction likewise. The same numbers can mean a different light after a matrix
            // change, so the right matrix must be loaded beforehand.
            c.f.glLightfv(id, GL_POSITION, v.values);
            break;
        case EFLC_DIRECTION:
            c.f.glLightfv(id, GL_SPOT_DIRECTION, v.values);
            break;
        case EFLC_AMBIENT:
            c.f.glLightfv(id, GL_AMBIENT, v.values);
            break;
        case EFLC_DIFFUSE:
            c.f.glLightfv(id, GL_DIFFUSE, v.values);
            break;
        case EFLC_SPECULAR:
            c.f.glLightfv(id, GL_SPECULAR, v.values);
            break;
        case EFLC_ATTENUATION: {
            const GLenum names[3] = {GL_CONSTANT_ATTENUATION, GL_LINEAR_ATTENUATION,
                                     GL_QUADRATIC_ATTENUATION};
            for (int k = 0; k < 3; ++k) {
                // The three factors are separate GL parameters, so changing the linear one alone
                // costs a single call.
                if (record.attenuation[k] != v.values[k]) {
                    c.f.glLightf(id, names[k], v.values[k]);
                    record.attenuation[k] = v.values[k];
                }
            }
            break;
        }
        case EFLC_SPOT_EXPONENT:
            if (record.spotExponent != v.values[0]) {
                c.f.glLightf(id, GL_SPOT_EXPONENT, v.values[0]);
                record.spotExponent = v.values[0];
            }
            break;
        case EFLC_SPOT_CUTOFF:
            if (record.spotCutoff != v.values[0]) {
                c.f.glLightf(id, GL_SPOT_CUTOFF, v.values[0]);
                record.spotCutoff = v.values[0];
            }
            break;
        case EFLC_NONE:
            break;
    }
}

// Returns true when the type is handled here, even if nothing had to be sent or the unit was out
// of range, and false for any other type. vertexWord should be the word of the shader being drawn,
// because it decides where a diffuse colour goes.
bool commitFixedValueParameter(SFixedCommitContext& c, SFixedParameterCache& cache, uint8_t type,
                               uint32_t unit, uint32_t vertexWord, const float* values) {
    // Packing happens before the type is examined, so even a single-number type such as shininess
    // must point at as many floats as packFixedColor reads.
    const uint32_t packed = packFixedColor(values);
    // Compares packed colours, so two float colours that pack to the same word count as equal and
    // the second is not sent. Ambient and diffuse are also kept as floats, because
    // setFixedColorMaterialEnable needs them to restore the material.
    const auto material = [&](uint32_t& cached, GLenum name) {
        if (cached != packed) {
            c.f.glMaterialfv(GL_FRONT_AND_BACK, name, values);
            cached = packed;
            float* kept = name == GL_AMBIENT   ? c.materialAmbient
                          : name == GL_DIFFUSE ? c.materialDiffuse
                                               : nullptr;
            if (kept != nullptr) {
                std::memcpy(kept, values, 4 * sizeof(float));
            }
        }
    };
    SFixedShadowState& s = c.shadow;
    switch (type) {
        case ESPT_AMBIENT_COLOR:
            material(cache.ambient, GL_AMBIENT);
            return true;
        case ESPT_SPECULAR_COLOR:
            material(cache.specular, GL_SPECULAR);
            return true;
        case ESPT_EMISSION_COLOR:
            material(cache.emission, GL_EMISSION);
            return true;
        case ESPT_DIFFUSE_COLOR:
            // Without lights, or with colour material on, the surface colour comes from the vertex
            // colour and not from the material. The value is then only stored, and
            // setupFixedArrays uses it as the constant colour when no colour array can be fed.
            if (fixed_state::getLightCount(vertexWord) == 0 ||
                (vertexWord & fixed_state::kColorMaterial) != 0) {
                cache.vertexColor = packed;
            } else {
                material(cache.diffuse, GL_DIFFUSE);
            }
            return true;
        case ESPT_SHININESS:
            if (cache.shininess != values[0]) {
                c.f.glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, values[0]);
                cache.shininess = values[0];
            }
            return true;
        case ESPT_TEXTURE_ENV_COLOR:
            if (unit < 8) {
                // The environment colour belongs to a texture unit, hence the selection and a
                // cache entry per unit.
                commitSelectUnit(c, unit);
                if (cache.texEnvColor[unit] != packed) {
                    c.f.glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, values);
                    cache.texEnvColor[unit] = packed;
                }
            }
            return true;
        case ESPT_COLOR_GEN_COLOR:
            c.colorGenColor = packed;
            return true;
        case ESPT_SCENE_AMBIENT_LIGHT: {
            bool differs = false;
            for (int k = 0; k < 4; ++k) {
                // A difference within 1e-6 per channel is ignored: 0.2 against 0.2000005 sends
                // nothing. Once any channel differs, all four are copied, so the shadow again
                // equals what GL received.
                const float d = values[k] - s.lightModelAmbient[k];
                differs = differs || d > 1e-6f || d < -1e-6f;
            }
            if (differs) {
                for (int k = 0; k < 4; ++k) {
                    s.lightModelAmbient[k] = values[k];
                }
                c.f.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, s.lightModelAmbient);
            }
            return true;
        }
        case ESPT_FOG_COLOR:
            if (cache.fogColor != packed) {
                c.f.glFogfv(GL_FOG_COLOR, values);
                cache.fogColor = packed;
                for (int k = 0; k < 4; ++k) {
                    s.fogColor[k] = values[k];
                }
            }
            return true;
        case ESPT_FOG_DENSITY:
            if (s.fogDensity != values[0]) {
                c.f.glFogf(GL_FOG_DENSITY, values[0]);
                s.fogDensity = values[0];
            }
            return true;
        case ESPT_FOG_START_END:
            // Start and end are compared separately, so moving just the far end of the fog costs
            // one call.
            if (s.fogStart != values[0]) {
                c.f.glFogf(GL_FOG_START, values[0]);
                s.fogStart = values[0];
            }
            if (s.fogEnd != values[1]) {
                c.f.glFogf(GL_FOG_END, values[1]);
                s.fogEnd = values[1];
            }
            return true;
        case ESPT_CLIP_PLANE:
            if (unit < c.clipPlaneCount) {
                // GL transforms the plane by the modelview matrix current at the call, so equal
                // numbers may still mean a new plane. It is therefore sent every time.
                c.f.glClipPlanef(GL_CLIP_PLANE0 + unit, values);
            }
            return true;
        default:
            return false;
    }
}

// Multiplies matrices that bring integer or quantised stream data back to its real range, and
// loads sphere map matrices for generated units. In the returned mask, bit 0 stands for the
// modelview matrix and bit u + 1 for the texture matrix of unit u. The modelview mode must be
// current on entry, and the mask must go to popFixedStreamMatrices after the draw.
uint32_t pushFixedStreamMatrices(SFixedCommitContext& c, const CFixedGLShader& shader,
                                 const CVertexStreams& streams, const uint8_t* attributeMap,
                                 const core::CMatrix4<float>& modelView) {
    uint32_t pushed = 0;
    float m[16];
    // Each record is six floats, passed on as two groups of three for scale and offset. Record 0
    // belongs to the position and record set + 1 to a texture coordinate set, so set 1 begins at
    // float 12.
    const float* records = streams.getDequantization();
    if ((streams.getFlags() & CVertexStreams::kQuantizedPosition) != 0) {
        c.f.glPushMatrix();
        makeFixedScaleOffsetMatrix(records, records + 3, m);
        c.f.glMultMatrixf(m);
        pushed |= 1u;
    }
    bool textureMode = false;
    const auto toTextureMode = [&] {
        if (!textureMode) {
            c.f.glMatrixMode(GL_TEXTURE);
            textureMode = true;
        }
    };
    uint32_t texcoord = 0;
    const uint32_t word = shader.getVertexState();
    for (const uint8_t* unit = shader.getStreamUnits(); *unit != CFixedGLShader::kNoUnit; ++unit) {
        const uint32_t u = *unit;
        const bool generated = fixed_state::getTexGen(word, u) != ETGT_NONE;
        // Only units that are not generated consume a coordinate set. With units 0, 1 and 2 where
        // unit 1 is generated, unit 0 reads set 0 and unit 2 reads set 1. setupFixedArrays counts
        // the same way, and the two must agree or a matrix would be applied to the wrong array.
        const uint32_t set = texcoord;
        const uint32_t attribute = generated ? uint32_t(EVA_NORMAL) : EVA_TEXCOORD0 + texcoord;
        if (!generated) {
            ++texcoord;
        }
        const uint8_t index = attribute < EVA_COUNT ? attributeMap[attribute] : 255;
        // The set counter has already advanced at this point, so skipping an absent stream does
        // not shift the sets of later units.
        if (index == 255 || index >= streams.getStreamCount() || u >= 8) {
            continue;
        }
        const SVertexStream& stream = streams.getStream(index);
        const bool quantized =
            !generated && (streams.getFlags() & CVertexStreams::quantizedTexcoordFlag(set)) != 0;
        if (quantized) {
            // The record of a set the streams do not hold cannot be read.
            if (set >= streams.getTexcoordSetCount()) {
                continue;
            }
            const float* record = records + 6 * (set + 1);
            makeFixedScaleOffsetMatrix(record, record + 3, m);
        } else {
            if (generated) {
                toTextureMode();
                commitSelectUnit(c, u);
                makeFixedSimpleSphereMapMatrix(modelView, m);
                // This replaces the unit's matrix before any push, so it stays loaded after the
                // pop. Clearing the identity bit records that.
                c.f.glLoadMatrixf(m);
                c.identityTextureMatrixMask &= ~(1u << u);
            }
            // Float data is already in its real range. For a generated unit this leaves just the
            // sphere map matrix loaded, with nothing pushed.
            if (stream.type == EVVT_FLOAT) {
                continue;
            }
            // Integer data without a dequantisation record is rescaled by type: one normalisation
            // for bytes and another for the remaining integer types.
            const SFixedNormalization& n = getFixedNormalization(stream.type == EVVT_BYTE);
            makeFixedScaleOffsetMatrix(n.scale, n.offset, m);
        }
        toTextureMode();
        commitSelectUnit(c, u);
        c.f.glPushMatrix();
        c.f.glMultMatrixf(m);
        // Unit 0 sets bit 1 and unit 3 sets bit 4, leaving bit 0 to the modelview matrix.
        pushed |= 2u << u;
    }
    // With no texture matrix pushed, popFixedStreamMatrices would not restore the mode, so it is
    // done here; this happens for sphere mapping with float normals. Otherwise the texture mode
    // stays current until the pop.
    if (textureMode && (pushed & ~1u) == 0) {
        c.f.glMatrixMode(GL_MODELVIEW);
    }
    return pushed;
}

// Undoes the pushes named in the mask. It pops texture matrices without setting the mode, relying
// on the texture mode left by pushFixedStreamMatrices, so nothing in between may change the matrix
// mode.
void popFixedStreamMatrices(SFixedCommitContext& c, uint32_t pushed) {
    bool any = false;
    for (uint32_t u = 0; u < 8; ++u) {
        if (pushed & (2u << u)) {
            commitSelectUnit(c, u);
            c.f.glPopMatrix();
            any = true;
        }
    }
    if (any) {
        // Must come before the last pop, which would otherwise take a texture matrix off its stack
        // instead of the modelview one.
        c.f.glMatrixMode(GL_MODELVIEW);
    }
    if (pushed & 1u) {
        c.f.glPopMatrix();
    }
}

// Moves GL from one shader's state to the next. A null previous commits both parts, still filtered
// by the shadow, and leaves client arrays alone since there is no earlier request to compare with.
void commitFixedShader(SFixedCommitContext& c, const CFixedGLShader* previous,
                       const CFixedGLShader& next) {
    // Vertex words are interned: equal words are the same word.
    if (previous == nullptr || previous->getVertexState() != next.getVertexState()) {
        commitVertexPart(c, next.getVertexState());
    }
    // Pixel records are compared by address, which is cheap; equal contents at different addresses
    // are sorted out field by field in commitPixelPart.
    if (previous == nullptr || &previous->getPixelState() != &next.getPixelState()) {
        commitPixelPart(c, next.getPixelState());
    }
    if (previous == nullptr || c.enabledAttributes == nullptr) {
        return;
    }
    // Arrays the previous shader read and the new one does not would keep
    // feeding GL from pointers the new draws no longer set.
    const uint32_t off = previous->getClientArrayMask() & ~next.getClientArrayMask() &
                         *c.enabledAttributes &
                         (0x1FEu | CFixedGLShader::kNormalArray | CFixedGLShader::kColorArray);
    // Bit u + 1 is the coordinate array of unit u, so 0x1FE covers units 0 to 7. The mask also
    // requires the array to be on now, so one that is already off costs no call.
    for (uint32_t u = 0; u < 8; ++u) {
        if ((off & (2u << u)) == 0) {
            continue;
        }
        if (c.clientUnit != nullptr && *c.clientUnit != u) {
            c.f.glClientActiveTexture(GL_TEXTURE0 + u);
            *c.clientUnit = u;
        }
        c.f.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if ((off & CFixedGLShader::kNormalArray) != 0) {
        c.f.glDisableClientState(GL_NORMAL_ARRAY);
    }
    if ((off & CFixedGLShader::kColorArray) != 0) {
        c.f.glDisableClientState(GL_COLOR_ARRAY);
    }
    *c.enabledAttributes &= ~off;
}

namespace {

// Indexed by the stream value type, so the order must follow the EVVT values.
constexpr GLenum kArrayValueTypes[EVVT_COUNT] = {
    GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT, GL_FLOAT};

GLenum arrayValueType(uint8_t type) {
    return type < EVVT_COUNT ? kArrayValueTypes[type] : GL_FLOAT;
}

// Separates two failures. A null stream means the attribute is absent, and callers fall back to a
// constant. A stream with usable false means its buffer could not be supplied; coordinate and
// normal arrays then stay as they were.
struct SArrayFeed {
    const SVertexStream* stream = nullptr;
    const uint8_t* pointer = nullptr;
    bool usable = false;
};

// The buffer bound last during one setup, so that streams sharing a buffer
// bind it once.
struct SBoundFeed {
    IBuffer* buffer = nullptr;
    const uint8_t* base = nullptr;
    bool usable = false;
};

// The stream of an attribute, bound: null stream when absent.
SArrayFeed bindArrayFeed(SFixedArraySetup& s, uint32_t attribute, SBoundFeed& bound) {
    SArrayFeed feed;
    const uint8_t index = attribute < EVA_COUNT ? s.attributeMap[attribute] : 255;
    if (s.streams == nullptr || index == 255 || index >= s.streams->getStreamCount()) {
        return feed;
    }
    feed.stream = &s.streams->getStream(index);
    IBuffer* buffer = feed.stream->buffer.get();
    if (buffer == nullptr) {
        return feed;
    }
    if (buffer != bound.buffer) {
        bound.base = s.bind(s.owner, buffer, bound.usable);
        // Recorded even when the bind reports an unusable buffer, so other streams sharing it get
        // the same answer without another attempt.
        bound.buffer = buffer;
    }
    feed.usable = bound.usable;
    // A GL buffer object takes the offset as its pointer.
    feed.pointer = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(bound.base) +
                                                    feed.stream->offset);
    return feed;
}

// The generated array as GL must see it: vertex v is element v - first.
const void* generatedPointer(const void* data, uint32_t first, uint32_t elementSize) {
    // Generated arrays hold just the vertices from first onwards, while GL indexes from zero. With
    // first 100 and 8-byte elements the pointer moves back 800 bytes, so vertex 100 reads element
    // 0. Integer arithmetic is used because the result may lie outside the array.
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(data) -
                                         uintptr_t(first) * elementSize);
}

void selectClientUnit(SFixedCommitContext& c, SFixedArraySetup& s, uint32_t unit) {
    if (*s.clientUnit != unit) {
        c.f.glClientActiveTexture(GL_TEXTURE0 + unit);
        *s.clientUnit = unit;
    }
}

// Switches one client array by the request rule: on when requested and
// changed, off when it was on and cannot be fed now.
void switchArray(SFixedCommitContext& c, SFixedArraySetup& s, uint32_t bit, GLenum array,
                 bool fed) {
    const bool on = (*s.enabledAttributes & bit) != 0;
    if (fed && !on) {
        c.f.glEnableClientState(array);
        *s.enabledAttributes |= bit;
    } else if (!fed && on) {
        c.f.glDisableClientState(array);
        *s.enabledAttributes &= ~bit;
    }
}

// While an array buffer is bound, GL reads a pointer as an offset into it, so this is needed
// before passing client memory. Resetting bound makes the next bindArrayFeed bind its buffer
// again.
void unbindArrayBuffer(SFixedArraySetup& s, SBoundFeed& bound) {
    gl().glBindBuffer(GL_ARRAY_BUFFER, 0);
    *s.boundArrayBuffer = 0;
    bound = SBoundFeed();
}

void constantColour(SFixedCommitContext& c, SFixedArraySetup& s, uint32_t packed) {
    // The array has to go off first, because GL ignores the current colour while a colour array is
    // enabled. Red is the lowest byte, so 0xFF0000FF is opaque red.
    switchArray(c, s, CFixedGLShader::kColorArray, GL_COLOR_ARRAY, false);
    c.f.glColor4ub(packed & 0xFFu, (packed >> 8) & 0xFFu, (packed >> 16) & 0xFFu, packed >> 24);
}

}  // namespace

// Points GL at the arrays a draw needs, taking stream data first, then generated coordinates,
// normals and colours. The shader must be committed and its parameters applied before this, since
// the colour path depends on c.colorGen and the values beside it. Generated arrays belong to the
// setup structure and must stay alive until the draw has read them.
void setupFixedArrays(SFixedCommitContext& c, const SFixedParameterCache& cache,
                      const CFixedGLShader& shader, SFixedArraySetup& s) {
    const uint32_t request = shader.getClientArrayMask();
    SBoundFeed bound;
    const uint32_t first = s.primitives != nullptr ? s.primitives->getFirstVertex() : 0;

    const SArrayFeed position = bindArrayFeed(s, EVA_POSITION, bound);
    if (position.stream != nullptr && position.usable) {
        c.f.glVertexPointer(position.stream->count, arrayValueType(position.stream->type),
                            position.stream->stride, position.pointer);
    }

    const uint32_t word = shader.getVertexState();
    uint32_t texcoord = 0;
    for (const uint8_t* unit = shader.getStreamUnits(); *unit != CFixedGLShader::kNoUnit; ++unit) {
        const uint32_t u = *unit;
        const bool generated = fixed_state::getTexGen(word, u) != ETGT_NONE;
        // A generated unit is fed the normals as its coordinates; the texture matrix loaded by
        // pushFixedStreamMatrices turns them into sphere map coordinates.
        const uint32_t attribute = generated ? uint32_t(EVA_NORMAL) : EVA_TEXCOORD0 + texcoord;
        texcoord += generated ? 0 : 1;
        const SArrayFeed feed = bindArrayFeed(s, attribute, bound);
        selectClientUnit(c, s, u);
        if (feed.stream == nullptr) {
            logf(ELL_WARNING, "missing tex coord component for unit %d", static_cast<int>(u));
            switchArray(c, s, 2u << u, GL_TEXTURE_COORD_ARRAY, false);
            // With the array off, this gives every vertex the same zero coordinate instead of
            // whatever was current before.
            c.f.glMultiTexCoord4f(GL_TEXTURE0 + u, 0, 0, 0, 0);
        } else if (feed.usable) {
            switchArray(c, s, 2u << u, GL_TEXTURE_COORD_ARRAY, true);
            c.f.glTexCoordPointer(feed.stream->count, arrayValueType(feed.stream->type),
                                  feed.stream->stride, feed.pointer);
        }
    }
    bool unbound = false;
    for (const uint8_t* unit = shader.getGeneratedUnits(); *unit != CFixedGLShader::kNoUnit;
         ++unit) {
        const uint32_t u = *unit;
        if (!unbound) {
            unbindArrayBuffer(s, bound);
            unbound = true;
        }
        // These units have their coordinates computed on the CPU into s.texCoords[u]. The unit
        // test comes first so that the array is not indexed beyond its eighth entry.
        const bool made = u < 8 && s.primitives != nullptr &&
                          softTexGen(fixed_state::getTexGen(word, u), s.modelView, s.streams,
                                     s.attributeMap, *s.primitives, s.texCoords[u]);
        selectClientUnit(c, s, u);
        if (made) {
            switchArray(c, s, 2u << u, GL_TEXTURE_COORD_ARRAY, true);
            // Two floats per vertex make each element 8 bytes.
            c.f.glTexCoordPointer(2, GL_FLOAT, 0, generatedPointer(s.texCoords[u].get(), first, 8));
            s.pointsAtGenerated = true;
        } else {
            logf(ELL_WARNING, "missing tex coord component for unit %d", static_cast<int>(u));
            switchArray(c, s, 2u << u, GL_TEXTURE_COORD_ARRAY, false);
            c.f.glMultiTexCoord4f(GL_TEXTURE0 + u, 0, 0, 0, 0);
        }
    }

    if (request & CFixedGLShader::kNormalArray) {
        const SArrayFeed feed = bindArrayFeed(s, EVA_NORMAL, bound);
        if (feed.stream != nullptr && feed.usable) {
            switchArray(c, s, CFixedGLShader::kNormalArray, GL_NORMAL_ARRAY, true);
            c.f.glNormalPointer(arrayValueType(feed.stream->type), feed.stream->stride,
                                feed.pointer);
        } else if (feed.stream == nullptr) {
            log("missing normal component", ELL_WARNING);
            switchArray(c, s, CFixedGLShader::kNormalArray, GL_NORMAL_ARRAY, false);
            // Gives all vertices one normal along positive z, so lighting does not use a leftover
            // value.
            c.f.glNormal3f(0.0f, 0.0f, 1.0f);
        }
    }

    const uint8_t g = c.colorGen;
    if ((request & CFixedGLShader::kColorArray) == 0) {
        // For any other generator without a colour request, neither the array nor the current
        // colour is touched here; commitFixedShader has already switched off an array the previous
        // shader used.
        if (g == kFixedColorGenConstant) {
            switchArray(c, s, CFixedGLShader::kColorArray, GL_COLOR_ARRAY, false);
            const uint32_t k = c.colorGenColor;
            // Each byte is scaled to the range 0 to 1, so 0x80 becomes about 0.502.
            c.f.glColor4f(float(k & 0xFFu) / 255.0f, float((k >> 8) & 0xFFu) / 255.0f,
                          float((k >> 16) & 0xFFu) / 255.0f, float(k >> 24) / 255.0f);
        }
    } else if (g == kFixedColorGenNone || g == kFixedColorGenSkinnedDirectional ||
               g == kFixedColorGenSkinnedPoint) {
        const SArrayFeed feed = bindArrayFeed(s, EVA_COLOR0, bound);
        if (feed.stream != nullptr && feed.usable) {
            switchArray(c, s, CFixedGLShader::kColorArray, GL_COLOR_ARRAY, true);
            c.f.glColor4ub(255, 255, 255, 255);
            c.f.glColorPointer(4, arrayValueType(feed.stream->type), feed.stream->stride,
                               feed.pointer);
        } else {
            // Unlike coordinates and normals, an absent colour stream and an unusable one are
            // treated alike, and no warning is logged.
            constantColour(c, s, cache.vertexColor);
        }
    } else if (g == kFixedColorGenObjectDirectional) {
        // A directional light gives the whole object one colour, so no array is needed. Opaque mid
        // grey remains when no light was supplied since the last vertex word commit.
        float colour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        if (c.colorGenLight != nullptr) {
            computeFixedObjectDirectionalColor(*c.colorGenLight, s.inverseWorld, colour);
        }
        switchArray(c, s, CFixedGLShader::kColorArray, GL_COLOR_ARRAY, false);
        c.f.glColor4f(colour[0], colour[1], colour[2], colour[3]);
    } else if (s.primitives != nullptr && s.colours != nullptr &&
               softColorGen(g, s.inverseWorld, c.colorGenLight, s.streams, s.attributeMap,
                            *s.primitives, *s.colours)) {
        switchArray(c, s, CFixedGLShader::kColorArray, GL_COLOR_ARRAY, true);
        if (!unbound) {
            unbindArrayBuffer(s, bound);
        }
        // Four floats per colour make each element 16 bytes, and the pointer is moved back by
        // first elements as for generated coordinates.
        c.f.glColorPointer(4, GL_FLOAT, 0, generatedPointer(s.colours->get(), first, 16));
        s.pointsAtGenerated = true;
    } else {
        // Reached when colours cannot be generated, including when there is no primitive list or
        // no place to store them.
        constantColour(c, s, cache.vertexColor);
    }
}

}  // namespace vertix::video
