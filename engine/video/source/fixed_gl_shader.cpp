/*
 * Turns packed fixed-function GL state into shader objects that list their vertex inputs and
 * parameters. The manager interns a vertex word and a pixel record holding eight texture
 * environments, and each shader keeps pointers to its interned pair. The constructor runs build(),
 * which decodes the bits, limits the counts to what the driver offers and fills the input, unit
 * and parameter tables. The read and write functions move the same fields through named
 * attributes. build() learns whether a unit samples or needs a colour only from two derived
 * combiner bits, so those must be refreshed after a combiner or mode change.
 */
#include "vertix/video/fixed_gl_shader.h"

#include <cstdio>

#include "vertix/io/attributes.h"
#include "vertix/video/enum_names.h"
#include "vertix/video/shader_types.h"
#include "vertix/video/vertex_attribute.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

// The position of a name is the value kept in the three-bit alpha function field, so the order
// must not change. The null entry ends the list for code that searches it.
const char* const kAlphaFuncNames[] = {"never",    "less",   "equal",  "lequal", "greater",
                                       "notequal", "gequal", "always", nullptr};

namespace {

// Combine-mode values of the combiner word.
constexpr uint32_t kFixedCombineReplace = 1;
constexpr uint32_t kFixedCombineInterpolate = 4;
constexpr uint32_t kFixedSourceTexture = 0;
constexpr uint32_t kFixedSourceConstant = 1;

uint32_t fixedFieldOf(uint32_t word, uint32_t shift, uint32_t width) {
    return (word >> shift) & ((1u << width) - 1u);
}

uint32_t withFixedField(uint32_t word, uint32_t shift, uint32_t width, uint32_t value) {
    // Bits of the value that do not fit the width are dropped, so neighbouring fields stay intact:
    // storing 300 in an eight-bit field keeps 44. The width must stay below 32, or the shift that
    // builds the mask is undefined.
    const uint32_t mask = ((1u << width) - 1u) << shift;
    return (word & ~mask) | ((value << shift) & mask);
}

// (samples the texture, uses the environment colour) of one half of a
// combiner: `mode` with its three sources.
void combineFixedPart(uint32_t mode, const uint32_t sources[3], bool& samples, bool& usesColor) {
    // Replace reads one source, interpolate three and the remaining modes two. Sources past that
    // count are ignored even if they name the texture or the constant colour, so a leftover value
    // in an unused slot does not make a unit look as if it samples.
    uint32_t considered = 2;
    // Mode 7 counts as sampling the texture without looking at its sources at all.
    if (mode == 7) {
        samples = true;
        usesColor = false;
        return;
    }
    if (mode == kFixedCombineReplace) {
        considered = 1;
    } else if (mode == kFixedCombineInterpolate) {
        considered = 3;
    }
    samples = false;
    usesColor = false;
    for (uint32_t n = 0; n < considered; ++n) {
        samples = samples || sources[n] == kFixedSourceTexture;
        usesColor = usesColor || sources[n] == kFixedSourceConstant;
    }
}

// Reads an enumeration into a field; a missing key or an unknown name leaves
// the field as it was.
uint32_t readFixedEnumField(io::IAttributes* in, const char* key, const char* const* names,
                            uint32_t word, uint32_t shift, uint32_t width) {
    const int32_t index = in->getEnumIndex(key, names);
    // The lookup reports failure with a negative index, which must be caught before the cast to
    // unsigned, or it would fill the field with ones.
    return index >= 0 ? withFixedField(word, shift, width, static_cast<uint32_t>(index)) : word;
}

}  // namespace

void setDefaultTexEnv(STexEnvRecord& record) {
    record.envMode = ETEM_MODULATE;
    // This replaces the whole word, including the modes, operands, sources and derived bits, so
    // nothing of an earlier setup survives.
    record.combiner = 0x5862a000u;
    record.rgbScale = 1.0f;
    record.alphaScale = 1.0f;
}

// Recomputes the two summary bits from the environment mode and, in combine mode, from the
// combiner fields. The result depends only on those inputs, so calling it again changes nothing.
void updateTexEnvDerivedBits(STexEnvRecord& record) {
    // Outside combine mode the texture always counts as sampled, and only the blend mode uses the
    // environment colour. The combiner fields are not consulted then.
    bool samples = true;
    bool usesColor = record.envMode == ETEM_BLEND;
    if (record.envMode == ETEM_COMBINE) {
        const uint32_t c = record.combiner;
        uint32_t rgbSources[3];
        uint32_t alphaSources[3];
        for (uint32_t n = 0; n < 3; ++n) {
            // Each source takes two bits: colour sources start at bit 18 and alpha sources at bit
            // 24, so colour source 1 is in bits 20 and 21.
            rgbSources[n] = fixedFieldOf(c, 18 + 2 * n, 2);
            alphaSources[n] = fixedFieldOf(c, 24 + 2 * n, 2);
        }
        bool rgbSamples = false;
        bool rgbColor = false;
        bool alphaSamples = false;
        bool alphaColor = false;
        combineFixedPart(fixedFieldOf(c, 0, 3), rgbSources, rgbSamples, rgbColor);
        combineFixedPart(fixedFieldOf(c, 3, 3), alphaSources, alphaSamples, alphaColor);
        // The halves are judged apart and then joined. If colour replaces from the constant and
        // alpha replaces from the texture, both bits end up set.
        samples = rgbSamples || alphaSamples;
        usesColor = rgbColor || alphaColor;
    }
    // Both bits are cleared first, so a flag from the previous mode cannot linger.
    uint32_t c = record.combiner & ~(fixed_state::kSamplesTexture | fixed_state::kUsesEnvColor);
    if (samples) {
        c |= fixed_state::kSamplesTexture;
    }
    if (usesColor) {
        c |= fixed_state::kUsesEnvColor;
    }
    record.combiner = c;
}

// Keys and groups must match readVertexState exactly, since a key that the reader does not find
// leaves its field unchanged.
void writeVertexState(uint32_t word, io::IAttributes* out) {
    out->addBool("ColorMaterialEnable", (word & fixed_state::kColorMaterial) != 0, false);
    out->addBool("NormalizeEnable", (word & fixed_state::kNormalize) != 0, false);
    out->addEnum("ShadeModel", static_cast<int32_t>(fixedFieldOf(word, 2, 1)), getShadeModelNames(),
                 false);
    out->addBool("LightModelTwoSideEnable", (word & fixed_state::kTwoSide) != 0, false);
    out->addInt("LightCount", static_cast<int32_t>(fixed_state::getLightCount(word)), false);
    out->addEnum("FogMode", static_cast<int32_t>(fixed_state::getFogMode(word)), getFogModeNames(),
                 false);
    out->addEnum("FogHint", static_cast<int32_t>(fixed_state::getFogHint(word)), getHintNames(),
                 false);
    out->beginGroup("TexGen");
    char key[16];
    for (uint32_t u = 0; u < 4; ++u) {
        std::snprintf(key, sizeof(key), "TexCoord%u", u);
        out->addEnum(key, static_cast<int32_t>(fixed_state::getTexGen(word, u)), getTexGenNames(),
                     false);
    }
    out->endGroup();
    // Value 7 has no name: the container stores no literal for it.
    out->addEnum("ColorGen", static_cast<int32_t>(fixed_state::getColorGen(word)),
                 getColorGenNames(), false);
}

// Fields whose key is missing keep their current value, so the caller's word acts as the set of
// defaults. From bit 0 up, the layout is four one-bit fields, eight bits of light count, two bits
// each for fog mode and fog hint, four three-bit texture generation fields and three bits of
// colour generation.
void readVertexState(uint32_t& word, io::IAttributes* in) {
    // The changes gather in a copy, and the caller's word is written once at the end.
    uint32_t w = word;
    if (in->hasAttribute("ColorMaterialEnable")) {
        w = withFixedField(w, 0, 1, in->getBool("ColorMaterialEnable") ? 1u : 0u);
    }
    if (in->hasAttribute("NormalizeEnable")) {
        w = withFixedField(w, 1, 1, in->getBool("NormalizeEnable") ? 1u : 0u);
    }
    w = readFixedEnumField(in, "ShadeModel", getShadeModelNames(), w, 2, 1);
    if (in->hasAttribute("LightModelTwoSideEnable")) {
        w = withFixedField(w, 3, 1, in->getBool("LightModelTwoSideEnable") ? 1u : 0u);
    }
    if (in->hasAttribute("LightCount")) {
        // Only the low eight bits are kept, so 256 would be stored as 0. The limit to the driver's
        // light count comes later, in build().
        w = withFixedField(w, 4, 8, static_cast<uint32_t>(in->getInt("LightCount")));
    }
    w = readFixedEnumField(in, "FogMode", getFogModeNames(), w, 12, 2);
    w = readFixedEnumField(in, "FogHint", getHintNames(), w, 14, 2);
    in->beginGroup("TexGen");
    char key[16];
    for (uint32_t u = 0; u < 4; ++u) {
        std::snprintf(key, sizeof(key), "TexCoord%u", u);
        // Unit u has its three bits at 16 + 3u, so unit 3 uses bits 25 to 27 and ends just below
        // the colour generation field.
        w = readFixedEnumField(in, key, getTexGenNames(), w, 16 + 3 * u, 3);
    }
    in->endGroup();
    w = readFixedEnumField(in, "ColorGen", getColorGenNames(), w, 28, 3);
    // Bit 31 belongs to no field read here and is cleared in the stored word.
    word = w & 0x7FFFFFFFu;
}

// The unit number becomes the group index and the three combiner slots become nested groups. The
// derived bits are not written, because readTexEnv works them out again.
void writeTexEnv(const STexEnvRecord& r, io::IAttributes* out, uint32_t unit) {
    out->beginGroup("TexEnv", static_cast<int32_t>(unit));
    out->addEnum("EnvMode", static_cast<int32_t>(r.envMode), getTextureEnvModeNames(), false);
    out->addFloat("RGBScale", r.rgbScale, false);
    out->addFloat("AlphaScale", r.alphaScale, false);
    out->addEnum("RGBMode", static_cast<int32_t>(fixedFieldOf(r.combiner, 0, 3)),
                 getCombineModeNames(), false);
    out->addEnum("AlphaMode", static_cast<int32_t>(fixedFieldOf(r.combiner, 3, 3)),
                 getCombineModeNames(), false);
    for (uint32_t n = 0; n < 3; ++n) {
        out->beginGroup("CombinerState", static_cast<int32_t>(n));
        out->addEnum("RGBOperand", static_cast<int32_t>(fixedFieldOf(r.combiner, 6 + 2 * n, 2)),
                     getCombineOperandNames(), false);
        out->addEnum("AlphaOperand", static_cast<int32_t>(fixedFieldOf(r.combiner, 12 + 2 * n, 2)),
                     getCombineOperandNames(), false);
        out->addEnum("RGBSource", static_cast<int32_t>(fixedFieldOf(r.combiner, 18 + 2 * n, 2)),
                     getCombineSourceNames(), false);
        out->addEnum("AlphaSource", static_cast<int32_t>(fixedFieldOf(r.combiner, 24 + 2 * n, 2)),
                     getCombineSourceNames(), false);
        out->endGroup();
    }
    out->endGroup();
}

void readTexEnv(STexEnvRecord& r, io::IAttributes* in, uint32_t unit) {
    in->beginGroup("TexEnv", static_cast<int32_t>(unit));
    const int32_t mode = in->getEnumIndex("EnvMode", getTextureEnvModeNames());
    if (mode >= 0) {
        r.envMode = static_cast<uint32_t>(mode);
    }
    // Runs even if the mode key was missing, so the derived bits agree with the record from here
    // on.
    updateTexEnvDerivedBits(r);
    if (in->hasAttribute("RGBScale")) {
        r.rgbScale = in->getFloat("RGBScale");
    }
    if (in->hasAttribute("AlphaScale")) {
        r.alphaScale = in->getFloat("AlphaScale");
    }
    r.combiner = readFixedEnumField(in, "RGBMode", getCombineModeNames(), r.combiner, 0, 3);
    updateTexEnvDerivedBits(r);
    r.combiner = readFixedEnumField(in, "AlphaMode", getCombineModeNames(), r.combiner, 3, 3);
    updateTexEnvDerivedBits(r);
    for (uint32_t n = 0; n < 3; ++n) {
        in->beginGroup("CombinerState", static_cast<int32_t>(n));
        // Operands have no part in the derived bits, so no refresh follows these two reads, unlike
        // the source reads below.
        r.combiner = readFixedEnumField(in, "RGBOperand", getCombineOperandNames(), r.combiner,
                                        6 + 2 * n, 2);
        r.combiner = readFixedEnumField(in, "AlphaOperand", getCombineOperandNames(), r.combiner,
                                        12 + 2 * n, 2);
        r.combiner =
            readFixedEnumField(in, "RGBSource", getCombineSourceNames(), r.combiner, 18 + 2 * n, 2);
        updateTexEnvDerivedBits(r);
        r.combiner = readFixedEnumField(in, "AlphaSource", getCombineSourceNames(), r.combiner,
                                        24 + 2 * n, 2);
        updateTexEnvDerivedBits(r);
        in->endGroup();
    }
    // Closes the unit's group. Every group opened here needs its matching end, or the next unit
    // would be looked up inside this one.
    in->endGroup();
}

void writePixelState(const SPixelStateRecord& r, io::IAttributes* out) {
    for (uint32_t u = 0; u < 8; ++u) {
        writeTexEnv(r.texEnv[u], out, u);
    }
    out->addBool("AlphaTestEnable", (r.word & fixed_state::kAlphaTest) != 0, false);
    out->addEnum("AlphaFunc", static_cast<int32_t>(fixed_state::getAlphaFunc(r.word)),
                 kAlphaFuncNames, false);
    out->addInt("ActiveUnitCount", static_cast<int32_t>(fixed_state::getActiveUnitCount(r.word)),
                false);
    char key[20];
    for (uint32_t d = 0; d < 6; ++d) {
        std::snprintf(key, sizeof(key), "ClipPlaneEnable%u", d);
        out->addBool(key, fixed_state::isClipPlaneEnabled(r.word, d), false);
    }
}

// The texture environments are read straight into the record, while the word is edited in a copy
// and stored last. Bits of the word outside the fields read here keep their value.
void readPixelState(SPixelStateRecord& r, io::IAttributes* in) {
    for (uint32_t u = 0; u < 8; ++u) {
        readTexEnv(r.texEnv[u], in, u);
    }
    uint32_t w = r.word;
    if (in->hasAttribute("AlphaTestEnable")) {
        w = withFixedField(w, 0, 1, in->getBool("AlphaTestEnable") ? 1u : 0u);
    }
    w = readFixedEnumField(in, "AlphaFunc", kAlphaFuncNames, w, 1, 3);
    if (in->hasAttribute("ActiveUnitCount")) {
        // The field has three bits and so holds 0 to 7; larger numbers lose their upper bits.
        w = withFixedField(w, 4, 3, static_cast<uint32_t>(in->getInt("ActiveUnitCount")));
    }
    char key[20];
    for (uint32_t d = 0; d < 6; ++d) {
        std::snprintf(key, sizeof(key), "ClipPlaneEnable%u", d);
        if (in->hasAttribute(key)) {
            // Clip planes use one bit each, from bit 7 for plane 0 to bit 12 for plane 5.
            w = withFixedField(w, 7 + d, 1, in->getBool(key) ? 1u : 0u);
        }
    }
    r.word = w;
}

// Hashes the raw bytes of the record, including any padding, so two records hash alike for certain
// only if they match byte for byte. Unsigned overflow simply wraps. For the bytes 1 and 2 the
// result is 1 * 13 + 2 = 15.
uint32_t hashPixelState(const SPixelStateRecord& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    uint32_t h = 0;
    for (size_t i = 0; i < sizeof(SPixelStateRecord); ++i) {
        h = h * 13u + bytes[i];
    }
    return h;
}

// ---- The shader ----

CFixedGLShader::CFixedGLShader(uint16_t id, const char* name, uint32_t* vertexState,
                               SPixelStateRecord* pixelState, IVideoDriver* driver)
    : IShader(id, name, driver, (pixelState->word & fixed_state::kAlphaTest) != 0,
              static_cast<uint8_t>(fixed_state::getAlphaFunc(pixelState->word)), false,
              outputNamesHolder_, outputSemanticsHolder_),
      vertexState_(vertexState),
      pixelState_(pixelState) {
    // Must come after the member initialisers, because build() reads both state pointers. They may
    // not be null: the base class arguments already dereference the pixel record.
    build();
}

CFixedGLShader::~CFixedGLShader() = default;

void CFixedGLShader::addParameter(const char* name, uint8_t type, uint8_t valueType,
                                  uint8_t subId) {
    SShaderParameter p;
    p.name = core::SConstString(name);
    p.type = type;
    p.valueType = valueType;
    p.subId = subId;
    p.arraySize = 1;
    // Taken before the push, so the index equals the parameter's position in the list.
    p.index = static_cast<uint32_t>(parameters_.size());
    parameters_.push_back(p);
}

void CFixedGLShader::build() {
    const uint32_t vs = *vertexState_;
    const SPixelStateRecord& ps = *pixelState_;
    // Without a driver the default limits apply, and no clip planes are available.
    const SDriverLimits& limits = driver_ != nullptr ? driver_->getLimits() : SDriverLimits();
    // The cap at 8 keeps unit numbers inside texEnv and texcoordOfUnit, whatever the driver
    // reports.
    const uint32_t driverUnits = limits.textureUnits < 8 ? limits.textureUnits : 8u;
    const uint32_t driverLights = limits.lightCount < 8 ? limits.lightCount : 8u;
    uint32_t driverPlanes = driver_ != nullptr ? driver_->getMaxUserClipPlanes() : 0u;
    driverPlanes = driverPlanes < 6 ? driverPlanes : 6u;

    clientArrayMask_ = 0;
    // 255 stands for no light, and it stays that way unless lighting or a colour generation mode
    // below needs light 0.
    lowestLightIndex_ = 255;
    std::memset(streamUnits_, kNoUnit, sizeof(streamUnits_));
    std::memset(generatedUnits_, kNoUnit, sizeof(generatedUnits_));
    // Position and vertex colour are the starting set. Later steps add inputs and may take the
    // colour away again, so their order matters.
    uint32_t inputs = (1u << EVA_POSITION) | (1u << EVA_COLOR0);

    const uint32_t activeUnits = fixed_state::getActiveUnitCount(ps.word);
    const uint32_t units = activeUnits < driverUnits ? activeUnits : driverUnits;
    // The word reaches 0x10000 as soon as any bit from 16 up is set, which covers the texture and
    // colour generation fields. One comparison thus asks for the normal if any of them is in use.
    if (vs >= 0x10000u) {
        inputs |= 1u << EVA_NORMAL;
    }
    const uint32_t lightCount = fixed_state::getLightCount(vs);
    const uint32_t lights = lightCount < driverLights ? lightCount : driverLights;
    // Tests the requested count, not the one limited by the driver, so the inputs do not depend on
    // the hardware here.
    if (lightCount != 0) {
        lowestLightIndex_ = 0;
        inputs |= 1u << EVA_NORMAL;
        if ((vs & fixed_state::kColorMaterial) == 0) {
            // With lighting on and colour material off, GL takes its colours from the material,
            // and the vertex colour would have no effect.
            inputs &= ~(1u << EVA_COLOR0);
        }
    }

    // Units: which take stream coordinates and which are generated.
    uint32_t streamCount = 0;
    uint32_t generatedCount = 0;
    uint32_t nextTexcoord = 0;
    int32_t texcoordOfUnit[8];
    for (uint32_t i = 0; i < 8; ++i) {
        texcoordOfUnit[i] = -1;
    }
    // Sorts the sampling units. A unit with plain coordinates gets the next free texcoord input,
    // so inputs are numbered without gaps while units may have them. If units 0 and 2 are plain
    // and unit 1 is sphere mapped, inputs 0 and 1 serve units 0 and 2, streamUnits_ holds 0 and 2,
    // generatedUnits_ holds 1, and clientArrayMask_ gets bits 1 to 3.
    for (uint32_t i = 0; i < units; ++i) {
        if ((ps.texEnv[i].combiner & fixed_state::kSamplesTexture) == 0) {
            continue;
        }
        const uint32_t gen = fixed_state::getTexGen(vs, i);
        if (fixed_state::hasPointSpriteReplace(ps.word, i) || gen != ETGT_NONE) {
            // A unit that is here only for point sprite replacement gets neither an array nor an
            // input.
            if (gen != ETGT_NONE) {
                clientArrayMask_ |= 1u << (1 + i);
                if (gen == ETGT_SPHERE_MAP) {
                    generatedUnits_[generatedCount++] = static_cast<uint8_t>(i);
                } else {
                    // Other generation modes are listed with the stream units but get no texcoord
                    // input, so texcoordOfUnit stays -1 and no texture matrix is added for them.
                    streamUnits_[streamCount++] = static_cast<uint8_t>(i);
                }
            }
        } else {
            texcoordOfUnit[i] = static_cast<int32_t>(nextTexcoord);
            inputs |= 1u << (EVA_TEXCOORD0 + nextTexcoord);
            ++nextTexcoord;
            streamUnits_[streamCount++] = static_cast<uint8_t>(i);
            clientArrayMask_ |= 1u << (1 + i);
        }
    }

    const uint32_t colorGen = fixed_state::getColorGen(vs);
    if (colorGen == ECG_CONSTANT) {
        inputs &= ~(1u << EVA_COLOR0);
    } else if (colorGen != ECG_NONE) {
        // Its "light_position [0]" is light 0 even without lighting: the
        // driver binds it to the first dynamic light, not the second.
        lowestLightIndex_ = 0;
        // Puts the vertex colour back even if the lighting step above removed it, which is why
        // this block has to run after that one.
        inputs |= (1u << EVA_COLOR0) | (1u << EVA_NORMAL);
        if (colorGen == 5 || colorGen == 6) {
            inputs |= (1u << EVA_TANGENT0) | (1u << EVA_BINORMAL0);
        }
    }
    // Bits 1 to 14 are left out because they mean different things in the two masks: texcoord
    // inputs in one, texture units in the other. If unit 2 is the only plain unit, its input is
    // bit 1 but its client array is bit 3, which the loop has already set.
    clientArrayMask_ |= inputs & ~0x7FFEu;

    // Vertex inputs in attribute order.
    attributes_.clear();
    // Walking the bits upwards puts position first and the texcoords straight after it. The
    // parameter links made further down count on that order.
    for (uint32_t bit = 0; bit < EVA_COUNT; ++bit) {
        if ((inputs & (1u << bit)) == 0) {
            continue;
        }
        SShaderVertexAttribute a;
        a.name = core::SConstString(VertexAttributeNames[bit]);
        a.semantic = static_cast<uint8_t>(bit);
        a.valueType = bit == EVA_SKIN_INDICES ? EVVT_UBYTE : EVVT_FLOAT;
        a.arraySize = (bit == EVA_NORMAL || bit >= EVA_TANGENT0) ? 3 : 4;
        a.index = static_cast<uint16_t>(attributes_.size());
        attributes_.push_back(a);
    }
    vertexAttributeMask_ = inputs;
    vertexAttributeCount_ = static_cast<uint8_t>(attributes_.size());
    // One entry per attribute, all starting at 0.
    streamMap_.assign(attributes_.size(), 0);

    // Parameters.
    char text[64];
    // Both helpers write into the same buffer, so a returned name lasts only until the next call
    // and has to be used at once.
    auto named = [&text](const char* type, uint32_t index) {
        std::snprintf(text, sizeof(text), "%s%u", type, index);
        return static_cast<const char*>(text);
    };
    auto lightNamed = [&text](const char* type, uint32_t index) {
        std::snprintf(text, sizeof(text), "%s [%u]", type, index);
        return static_cast<const char*>(text);
    };
    parameters_.clear();
    addParameter("diffuse_color", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 255);
    if (lightCount != 0) {
        if ((vs & fixed_state::kColorMaterial) == 0) {
            // With colour material on, the ambient colour follows the vertex colour, so no
            // separate parameter is offered.
            addParameter("ambient_color", ESPT_AMBIENT_COLOR, ESPVT_COLOR, 255);
        }
        addParameter("specular_color", ESPT_SPECULAR_COLOR, ESPVT_COLOR, 255);
        addParameter("emsission_color", ESPT_EMISSION_COLOR, ESPVT_COLOR, 255);
        addParameter("shininess", ESPT_SHININESS, ESPVT_FLOAT, 255);
        addParameter("scene_ambient_light", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 255);
        static constexpr struct {
            const char* name;
            uint8_t type;
            uint8_t valueType;
        } kLightParameters[8] = {
            {"light_position", 17, ESPVT_FLOAT4},      {"light_direction", 19, ESPVT_FLOAT3},
            {"light_attenuation", 21, ESPVT_FLOAT3},   {"light_ambient_color", 23, ESPVT_COLORF},
            {"light_diffuse_color", 24, ESPVT_COLORF}, {"light_specular_color", 25, ESPVT_COLORF},
            {"light_spot_exponent", 32, ESPVT_FLOAT},  {"light_spot_cutoff", 33, ESPVT_FLOAT},
        };
        // All eight parameters of one light come before those of the next, so two lights add
        // sixteen entries. Here the count limited by the driver applies.
        for (uint32_t j = 0; j < lights; ++j) {
            for (const auto& lp : kLightParameters) {
                addParameter(lightNamed(lp.name, j), lp.type, lp.valueType,
                             static_cast<uint8_t>(j));
            }
        }
    }
    for (uint32_t j = 0; j < units; ++j) {
        const uint32_t combiner = ps.texEnv[j].combiner;
        if ((combiner & fixed_state::kSamplesTexture) != 0) {
            addParameter(named("texture", j), ESPT_TEXTURE, ESPVT_SAMPLER2D,
                         static_cast<uint8_t>(j));
            if (texcoordOfUnit[j] >= 0) {
                // The link is the list size before the matrix is added, which is the index the
                // matrix is about to get. If unit 2 took the second input, attribute 2 links to
                // texture_matrix2: the name follows the unit, the attribute follows the input.
                const size_t input = static_cast<size_t>(texcoordOfUnit[j]);
                // The texture-coordinate inputs follow position (texcoordN
                // is input 1 + N: bits 1 to 14 come right after bit 0).
                attributes_[1 + input].parameterLink = static_cast<uint16_t>(parameters_.size());
                addParameter(named("texture_matrix", j), ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4,
                             static_cast<uint8_t>(j));
            }
        }
        // Checked apart from sampling, since a combiner can use the constant colour without
        // reading its texture.
        if ((combiner & fixed_state::kUsesEnvColor) != 0) {
            addParameter(named("texture_env_color", j), ESPT_TEXTURE_ENV_COLOR, ESPVT_COLOR,
                         static_cast<uint8_t>(j));
        }
    }
    for (uint32_t j = 0; j < driverPlanes; ++j) {
        if (fixed_state::isClipPlaneEnabled(ps.word, j)) {
            addParameter(named("clip_plane", j), ESPT_CLIP_PLANE, ESPVT_FLOAT4,
                         static_cast<uint8_t>(j));
        }
    }
    const uint32_t fogMode = fixed_state::getFogMode(vs);
    if (fogMode != EFGM_NONE) {
        // Linear fog is defined by a start and an end distance, the exponential modes by a
        // density, so just one of the two is added.
        if (fogMode == EFGM_LINEAR) {
            addParameter(named("fog_start_end", 0), ESPT_FOG_START_END, ESPVT_FLOAT2, 0);
        } else {
            addParameter(named("fog_density", 0), ESPT_FOG_DENSITY, ESPVT_FLOAT, 0);
        }
        addParameter(named("fog_color", 0), ESPT_FOG_COLOR, ESPVT_COLOR, 0);
    }
    if (colorGen == ECG_CONSTANT) {
        addParameter("color_gen_color", ESPT_COLOR_GEN_COLOR, ESPVT_COLOR, 0);
    } else if (colorGen != ECG_NONE) {
        addParameter(lightNamed("light_position", 0), ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 0);
    }

    // The raw pointers are taken only now that both lists are complete, because an earlier push
    // could have moved their storage. Anything that adds entries later must set them again.
    vertexAttributes_ = attributes_.data();
    stages_[0].records = parameters_.data();
    stages_[0].count = static_cast<uint16_t>(parameters_.size());
    stages_[0].frontCount = 0;
    flags_ |= kComplete;
}

// The base attributes come first, then the vertex and fragment states in groups of their own.
// deserializeAttributes opens the same groups in the same order.
void CFixedGLShader::serializeAttributes(io::IAttributes* out) const {
    IShader::serializeAttributes(out);
    out->beginGroup("FixedGLShader");
    out->beginGroup("VertexAttributes");
    writeVertexState(*vertexState_, out);
    out->endGroup();
    out->beginGroup("FragmentAttributes");
    writePixelState(*pixelState_, out);
    out->endGroup();
    out->endGroup();
}

void CFixedGLShader::deserializeAttributes(io::IAttributes* in) {
    IShader::deserializeAttributes(in);
    in->beginGroup("FixedGLShader");
    in->beginGroup("VertexAttributes");
    readVertexState(*vertexState_, in);
    in->endGroup();
    in->beginGroup("FragmentAttributes");
    readPixelState(*pixelState_, in);
    in->endGroup();
    in->endGroup();
}

// ---- The manager ----

CFixedGLShaderManager::~CFixedGLShaderManager() {
    // The shaders point into the interned sets: they go first.
    shaders_.clear();
    vertexStates_.clear();
    pixelStates_.clear();
}

// Returns the shader for a state pair, creating it on first use. A known name wins outright: its
// shader is returned and the state arguments are ignored.
Ref<CFixedGLShader> CFixedGLShaderManager::getShader(const char* name, uint32_t vertexState,
                                                     const SPixelStateRecord& pixelState) {
    const bool named = name != nullptr && name[0] != '\0';
    if (named) {
        Ref<IShader> found = findShader(name);
        if (found) {
            // The downcast relies on this manager holding no other kind of shader.
            return Ref<CFixedGLShader>(static_cast<CFixedGLShader*>(found.get()));
        }
    }
    // Inserting an equal state gives back the entry already there, so repeated requests arrive at
    // the same address.
    auto vertexEntry = vertexStates_.insert(vertexState).first;
    auto pixelEntry = pixelStates_.insert({hashPixelState(pixelState), pixelState}).first;
    // Set members never move: their addresses identify the pair while the
    // manager lives.
    uint32_t* vertexPointer = const_cast<uint32_t*>(&*vertexEntry);
    SPixelStateRecord* pixelPointer = const_cast<SPixelStateRecord*>(&pixelEntry->second);
    // The two addresses in hexadecimal form the internal name, so a pair seen before is found by
    // the ordinary name lookup. Two 16-digit numbers, the underscore and the terminator need 34
    // characters.
    char ownName[48];
    std::snprintf(ownName, sizeof(ownName), "%lx_%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(vertexPointer)),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pixelPointer)));
    Ref<IShader> existing = findShader(ownName);
    if (existing) {
        // The new name becomes a further name for the existing shader, so the next request with it
        // ends at the first lookup.
        if (named) {
            addShaderAs(name, existing.get());
        }
        return Ref<CFixedGLShader>(static_cast<CFixedGLShader*>(existing.get()));
    }
    Ref<CFixedGLShader> shader(
        new CFixedGLShader(IShader::kNoId, ownName, vertexPointer, pixelPointer, getDriver()));
    const uint16_t id = shaders_.insert(ownName, shader.get());
    // The id is known only after insertion, so the shader is built with kNoId and numbered here.
    shader->setId(id);
    if (named) {
        addShaderAs(name, shader.get());
    }
    return shader;
}

}  // namespace vertix::video
