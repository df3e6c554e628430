/*
 * Turns material and effect parameter records from a database image into values on an engine
 * material or renderer, and works out which vertex attributes a bound material uses.
 * createMaterialFromRenderer and setRendererDefault both describe a parameter as an
 * SParameterSource and pass it to applyRecordParameter, which checks the types and sends matrices,
 * samplers, lights and plain values down separate paths. Light references are queued on the root
 * rather than written at once. The last two functions read bound material records: one keeps a
 * vertex attribute map inside the record, under a lock, and the other collects a bit mask of
 * attributes.
 */
#include "vertix/collada/collada_material.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "effect_record_access.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/logger.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/texture.h"
#include "vertix/video/video_driver.h"

namespace vertix::collada {

namespace {

using namespace effect_records;

// Marks record types that have no counterpart for the material system's converting write. No
// accepted type that reaches that write carries it; URLs, the one accepted type that does, go to
// the light queue.
constexpr uint8_t kNoConversion = 255;

// Indexed by record type, so the rows must keep the order of the enumeration. The columns are the
// name used in messages, the components, the bytes per component and the matching shader value
// type. Components times bytes gives the element stride for plain values: 12 for float3 and 4 for
// color.
const SRecordValueTypeInfo kRecordValueTypes[ERVT_COUNT] = {
    {"char", 1, 1, kNoConversion},
    {"char2", 2, 1, kNoConversion},
    {"char3", 3, 1, kNoConversion},
    {"char4", 4, 1, kNoConversion},
    {"int", 1, 4, video::ESPVT_INT},
    {"int2", 2, 4, video::ESPVT_INT2},
    {"int3", 3, 4, video::ESPVT_INT3},
    {"int4", 4, 4, video::ESPVT_INT4},
    {"float", 1, 4, video::ESPVT_FLOAT},
    {"float2", 2, 4, video::ESPVT_FLOAT2},
    {"float3", 3, 4, video::ESPVT_FLOAT3},
    {"float4", 4, 4, video::ESPVT_FLOAT4},
    {"float2x2", 4, 4, video::ESPVT_FLOAT2X2},
    {"float3x3", 9, 4, video::ESPVT_FLOAT3X3},
    {"float4x4", 16, 4, video::ESPVT_FLOAT4X4},
    {"matrixTexture", 1, 8, video::ESPVT_FLOAT4X4},
    {"sampler1D", 1, 8, video::ESPVT_SAMPLER1D},
    {"sampler2D", 1, 8, video::ESPVT_SAMPLER2D},
    {"sampler3D", 1, 8, video::ESPVT_SAMPLER3D},
    {"samplerCube", 1, 8, video::ESPVT_SAMPLERCUBE},
    {"samplerRect", 1, 8, video::ESPVT_SAMPLERRECT},
    {"color", 4, 1, video::ESPVT_COLOR},
    {"colorf", 4, 4, video::ESPVT_COLORF},
    {"light", 1, 8, video::ESPVT_LIGHT},
    {"samplerOcl", 0, 0, kNoConversion},
    {"image", 0, 0, kNoConversion},
    {"surface", 0, 0, kNoConversion},
    {"url", 0, 0, kNoConversion},
    {"technique", 0, 0, kNoConversion},
};

// Indexed by shader value type, in the order of that enumeration; the names appear in the type
// mismatch message.
const char* const kShaderValueTypeNames[video::ESPVT_COUNT] = {
    "ubyte",       "ubyte2",      "ubyte3",   "ubyte4",    "int",       "int2",
    "int3",        "int4",        "float",    "float2",    "float3",    "float4",
    "float2x2",    "float3x3",    "float4x4", "sampler1D", "sampler2D", "sampler3D",
    "samplerCUBE", "samplerRECT", "color",    "colorf",    "light"};

// One bit per record type in a 32-bit word, so a type has to be below 32. isRecordTypeAccepted
// checks the range before it shifts.
constexpr uint32_t recordBit(uint32_t type) {
    return 1u << type;
}

// Accepted record types (bit per record type) by shader value type.
constexpr uint32_t kAccepted[video::ESPVT_COUNT] = {
    0,
    0,
    0,
    0,
    recordBit(ERVT_INT) | recordBit(ERVT_INT2) | recordBit(ERVT_INT3) | recordBit(ERVT_INT4) |
        recordBit(ERVT_FLOAT),
    recordBit(ERVT_INT2) | recordBit(ERVT_INT3) | recordBit(ERVT_INT4),
    recordBit(ERVT_INT3) | recordBit(ERVT_INT4),
    recordBit(ERVT_INT4),
    recordBit(ERVT_INT) | recordBit(ERVT_FLOAT) | recordBit(ERVT_FLOAT2) | recordBit(ERVT_FLOAT3) |
        recordBit(ERVT_FLOAT4),
    recordBit(ERVT_FLOAT2) | recordBit(ERVT_FLOAT3) | recordBit(ERVT_FLOAT4),
    recordBit(ERVT_FLOAT3) | recordBit(ERVT_FLOAT4),
    recordBit(ERVT_FLOAT4) | recordBit(ERVT_COLOR) | recordBit(ERVT_COLORF),
    recordBit(ERVT_FLOAT2X2),
    recordBit(ERVT_FLOAT3X3),
    recordBit(ERVT_FLOAT4X4) | recordBit(ERVT_MATRIX_TEXTURE),
    recordBit(ERVT_SAMPLER1D),
    recordBit(ERVT_SAMPLER2D),
    recordBit(ERVT_SAMPLER3D),
    recordBit(ERVT_SAMPLERCUBE),
    recordBit(ERVT_SAMPLERRECT),
    recordBit(ERVT_INT3) | recordBit(ERVT_INT4) | recordBit(ERVT_FLOAT3) | recordBit(ERVT_FLOAT4) |
        recordBit(ERVT_COLOR) | recordBit(ERVT_COLORF),
    recordBit(ERVT_INT3) | recordBit(ERVT_INT4) | recordBit(ERVT_FLOAT3) | recordBit(ERVT_FLOAT4) |
        recordBit(ERVT_COLOR) | recordBit(ERVT_COLORF),
    recordBit(ERVT_LIGHT) | recordBit(ERVT_URL),
};

// Bytes of one sampler element: the image rel and the settings of the axes
// the sampler kind has, then the mip and min filters.
uint32_t samplerRecordBytes(uint32_t shaderType) {
    // The rel takes 4 bytes, each wrap setting 4 and the two filters 8. One axis makes 4 + 4 + 8 =
    // 16, two make 20 and three make 24. The default covers the 2D and rectangle samplers.
    switch (shaderType) {
        case video::ESPVT_SAMPLER1D:
            return 16;
        case video::ESPVT_SAMPLER3D:
        case video::ESPVT_SAMPLERCUBE:
            return 24;
        default:
            return 20;
    }
}

// Everything one parameter write needs: where its values come from and what
// it feeds.
struct SParameterSource {
    // The references and pointers here are borrowed, so a source must not outlive the call that
    // builds it.
    CColladaDatabase& db;
    const SBinaryImage& image;
    video::IVideoDriver* driver;
    // May be null; light references are then dropped, while the other kinds of value are still
    // written.
    CRootSceneNode* root;
    // The material's or the renderer's name, for messages.
    const char* ownerName;
    const char* name;
    uint32_t recordType;
    // The number of elements the record claims. It may differ from the parameter's array size, so
    // the writers take the smaller of the two.
    uint32_t count;
    // The field holding the rel to the values.
    const uint8_t* valuesField;
};

// A database without a factory of its own uses the default one, so callers always get a usable
// reference.
CColladaFactory& factoryOfDb(CColladaDatabase& db) {
    CColladaFactory* factory = db.getFactory();
    return factory != nullptr ? *factory : CColladaFactory::getDefault();
}

// A setting of 255 means "not given" and leaves what the texture already has.
void applyRecordSamplerSettings(video::ITexture* texture, const SSamplerSettings& s) {
    const uint32_t wraps[3] = {s.wrapU, s.wrapV, s.wrapW};
    for (uint32_t axis = 0; axis < 3; ++axis) {
        if (wraps[axis] != 255) {
            texture->setWrap(axis, wraps[axis]);
        }
    }
    // The texture keeps a magnification and a minification filter; the
    // record's mip filter goes to the first, its min filter to the second.
    if (s.mipFilter != 255) {
        texture->setMagFilter(s.mipFilter);
    }
    if (s.minFilter != 255) {
        texture->setMinFilter(s.minFilter);
    }
}

// Creates a texture for each sampler element through the factory, binds it to the parameter and
// then applies the element's wrap and filter settings to the texture. Elements beyond the
// parameter's array size are ignored.
template <class Target>
void setRecordSamplers(const SParameterSource& src, Target& target, uint16_t id,
                       uint32_t shaderType, uint32_t arraySize) {
    const uint32_t elementBytes = samplerRecordBytes(shaderType);
    const uint32_t count = std::min(src.count, arraySize);
    const uint8_t* values = recordArray(src.image, src.valuesField, 0, count, elementBytes);
    if (values == nullptr) {
        if (count > 0) {
            logf(ELL_ERROR, "parameter \"%s/%s\": values outside the file", src.ownerName,
                 src.name);
        }
        return;
    }
    CColladaFactory& factory = factoryOfDb(src.db);
    for (uint32_t e = 0; e < count; ++e) {
        const uint8_t* element = values + static_cast<size_t>(e) * elementBytes;
        // A rel of zero names no image, and the parameter element is left alone. This differs from
        // an image that cannot be resolved or created, for which a null texture is written below.
        if (recordI32(element, 0) == 0) {
            continue;
        }
        const uint8_t* imageRecord = resolveBinaryOffset(src.image, element, kImageRecordSize);
        Ref<video::ITexture> texture;
        if (imageRecord != nullptr) {
            texture = factory.createTexture(src.db, src.driver, imageRecord);
        }
        target.setParameter(id, e, texture.get());
        if (texture == nullptr) {
            continue;
        }
        SSamplerSettings settings;
        // The settings follow the 4-byte rel, and the filters move with the number of axes. For a
        // 2D sampler the wraps lie at 4 and 8 and the filters at 12 and 16; for a 1D sampler the
        // filters already start at 8.
        uint32_t field = 4;
        settings.wrapU = recordU32(element, field);
        field += 4;
        if (shaderType != video::ESPVT_SAMPLER1D) {
            settings.wrapV = recordU32(element, field);
            field += 4;
        }
        if (shaderType == video::ESPVT_SAMPLER3D || shaderType == video::ESPVT_SAMPLERCUBE) {
            settings.wrapW = recordU32(element, field);
            field += 4;
        }
        settings.mipFilter = recordU32(element, field);
        settings.minFilter = recordU32(element, field + 4);
        // The factory may change the settings, so it has to run before they are applied to the
        // texture.
        factory.adjustTextureSampler(src.db, texture.get(), settings);
        applyRecordSamplerSettings(texture.get(), settings);
    }
}

// Writes 4x4 matrices from either of two layouts: five floats describing a texture transform,
// which fill element 0 alone, or full matrices of 16 floats, one per array element.
template <class Target>
void setRecordMatrices(const SParameterSource& src, Target& target, uint16_t id,
                       uint32_t arraySize) {
    if (src.recordType == ERVT_MATRIX_TEXTURE) {
        const uint8_t* values = recordArray(src.image, src.valuesField, 0, 1, 5 * sizeof(float));
        if (values == nullptr || src.count == 0) {
            return;
        }
        float value[5];
        std::memcpy(value, values, sizeof value);
        float m[16];
        makeTextureMatrix(value, m);
        target.setParameter(id, 0, core::CMatrix4<float>(m));
        return;
    }
    const uint32_t count = std::min(src.count, arraySize);
    const uint8_t* values = recordArray(src.image, src.valuesField, 0, count, 16 * sizeof(float));
    if (values == nullptr) {
        return;
    }
    for (uint32_t e = 0; e < count; ++e) {
        float m[16];
        std::memcpy(m, values + static_cast<size_t>(e) * sizeof m, sizeof m);
        // A matrix that is the identity to within the tolerance is not written, and the element
        // keeps the value the target already holds.
        if (!isNearIdentity(m)) {
            target.setParameter(id, e, core::CMatrix4<float>(m));
        }
    }
}

// Queues the light references of the values on the root, from element 0 to
// the end of the list ("#", an empty text, the array size or the record's
// element count).
template <class Target>
void queueRecordLights(const SParameterSource& src, Target* owner, uint16_t id,
                       uint32_t arraySize) {
    // Lights are found through the root, so without one there is nowhere to queue the references.
    if (src.root == nullptr) {
        return;
    }
    const uint32_t count = std::min(src.count, arraySize);
    const uint8_t* values = recordArray(src.image, src.valuesField, 0, count, 8);
    if (values == nullptr) {
        return;
    }
    for (uint32_t e = 0; e < count; ++e) {
        // Each reference occupies 8 bytes. The first unreadable, empty or "#" entry ends the list,
        // so entries after a gap are not looked at.
        const char* text = recordText(src.image, values, 8 * e);
        if (text == nullptr || text[0] == 0 || std::strcmp(text, "#") == 0) {
            break;
        }
        src.root->queueLightParameter(text, owner, id, e);
    }
}

// A float from a file as an int: values beyond the int range saturate and
// not-a-number reads as 0, where a plain conversion would be undefined.
int32_t saturatedInt(float value) {
    // Not-a-number is the one value that does not equal itself.
    if (!(value == value)) {
        return 0;
    }
    // This is 2 to the power 31, one more than INT32_MAX, which a float cannot hold exactly. The
    // largest float below it, 2147483520, still converts.
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// One element of an accepted record type as a plain element of `shaderType`
// (int, float and colour kinds). Integer colour channels count 0 to 255; a
// colour without alpha gets an opaque one.
void convertRecordElement(uint32_t recordType, const uint8_t* source, uint32_t shaderType,
                          uint8_t* destination) {
    // The result is used without a null check, so the record type must have passed
    // isRecordTypeAccepted, as it has in applyRecordParameter.
    const SRecordValueTypeInfo* info = getRecordValueTypeInfo(recordType);
    const uint32_t components = info->components;
    const bool intSource = recordType >= ERVT_INT && recordType <= ERVT_INT4;
    // Every component is kept both as a float and as an int, so that the target type can choose
    // either form without regard to the source.
    float f[16] = {};
    int32_t n[16] = {};
    for (uint32_t k = 0; k < components && k < 16; ++k) {
        // A colour byte becomes a fraction for float targets but keeps its raw value for int
        // targets: 51 gives 0.2 and 51.
        if (recordType == ERVT_COLOR) {
            f[k] = source[k] / 255.0f;
            n[k] = source[k];
        } else if (intSource) {
            std::memcpy(&n[k], source + 4 * k, 4);
            f[k] = static_cast<float>(n[k]);
        } else {
            std::memcpy(&f[k], source + 4 * k, 4);
            n[k] = saturatedInt(f[k]);
        }
    }
    // The size follows from the distance to the first int type, so the four int types have to be
    // consecutive: int3 is 2 after int and writes 12 bytes. The float types below depend on the
    // same order.
    if (shaderType >= video::ESPVT_INT && shaderType <= video::ESPVT_INT4) {
        std::memcpy(destination, n, 4 * (shaderType - video::ESPVT_INT + 1));
        return;
    }
    if (shaderType >= video::ESPVT_FLOAT && shaderType <= video::ESPVT_FLOAT4) {
        std::memcpy(destination, f, 4 * (shaderType - video::ESPVT_FLOAT + 1));
        return;
    }
    // Colours: channels as fractions.
    float c[4] = {0, 0, 0, 1};
    // Int channels are divided by 255, while colour bytes were already divided above and must not
    // be scaled twice. An int3 of 255, 128, 0 gives 1, 0.502, 0 and the preset alpha of 1.
    for (uint32_t k = 0; k < components && k < 4; ++k) {
        c[k] = intSource ? f[k] / 255.0f : f[k];
        if (recordType == ERVT_COLOR) {
            c[k] = f[k];
        }
    }
    if (shaderType == video::ESPVT_COLORF) {
        std::memcpy(destination, c, sizeof c);
        return;
    }
    for (uint32_t k = 0; k < 4; ++k) {
        // Not-a-number reads as 0.
        const float channel = c[k] == c[k] ? std::clamp(c[k], 0.0f, 1.0f) : 0.0f;
        // Adding a half rounds to the nearest byte instead of cutting off: 0.5 gives 128, and 1.0
        // gives 255.
        destination[k] = static_cast<uint8_t>(channel * 255.0f + 0.5f);
    }
}

// Steps b to d of a parameter write: the element-count check, the type
// check and the write by the parameter's value type.
template <class Target>
void applyRecordParameter(const SParameterSource& src, Target& target, uint16_t id) {
    // A material looks definitions up by id itself, while a renderer exposes its list, which needs
    // the range check here. An id without a definition ends the write silently.
    const video::SShaderParameterDef* def = nullptr;
    if constexpr (std::is_same_v<Target, video::CMaterial>) {
        def = target.getDefinition(id);
    } else {
        const auto& defs = target.getParameterDefinitions();
        def = id < defs.size() ? &defs[id] : nullptr;
    }
    if (def == nullptr) {
        return;
    }
    const uint32_t arraySize = def->arraySize;
    const uint32_t shaderType = def->valueType;
    // Too few elements are reported but do not stop the write; the elements that are present are
    // still set.
    if (src.count < arraySize) {
        logf(ELL_ERROR, "Not enough elements in parameter array \"%s/%s\"", src.ownerName,
             src.name);
    }
    // A type outside the table is refused here as well, so the type information fetched after this
    // point is never null.
    if (!isRecordTypeAccepted(shaderType, src.recordType)) {
        const SRecordValueTypeInfo* info = getRecordValueTypeInfo(src.recordType);
        logf(ELL_ERROR, "parameter type mismatch when setting \"%s/%s\": want %s, got %s",
             src.ownerName, src.name, getShaderValueTypeName(shaderType),
             info != nullptr ? info->name : "unknown");
        return;
    }
    // Matrices, samplers and lights are taken out first because their values are not plain runs of
    // components that the converting write could handle.
    if (shaderType == video::ESPVT_FLOAT4X4) {
        setRecordMatrices(src, target, id, arraySize);
        return;
    }
    if (video::isSamplerValueType(shaderType)) {
        setRecordSamplers(src, target, id, shaderType, arraySize);
        return;
    }
    if (shaderType == video::ESPVT_LIGHT) {
        queueRecordLights(src, &target, id, arraySize);
        return;
    }
    const SRecordValueTypeInfo* info = getRecordValueTypeInfo(src.recordType);
    const uint32_t stride = uint32_t(info->components) * info->componentBytes;
    // A record with more elements than the parameter writes the ones that
    // fit: the converting write refuses a run longer than the parameter.
    const uint32_t count = std::min(src.count, arraySize);
    // The whole run is checked against the image at once. If it does not fit, nothing is written,
    // not even the elements that would.
    const uint8_t* values = recordArray(src.image, src.valuesField, 0, count, stride);
    if (values == nullptr) {
        if (count > 0) {
            logf(ELL_ERROR, "parameter \"%s/%s\": values outside the file", src.ownerName,
                 src.name);
        }
        return;
    }
    // The direct route lets the target read the file's values with the record's stride, without an
    // intermediate buffer.
    if (video::canConvertParameterValue(shaderType, info->convertedAs)) {
        target.setParameterCvt(id,
                               static_cast<video::E_SHADER_PARAMETER_VALUE_TYPE>(info->convertedAs),
                               values, 0, count, stride);
        return;
    }
    // The pairs the table accepts beyond what the material system converts
    // (fewer components, int and float, colours from vectors) are converted
    // here, element by element, into the parameter's own type.
    const uint32_t size = video::getShaderParameterElementSize(shaderType);
    // Holds the elements packed at the parameter's own element size, which can differ from the
    // record's stride: a float3 colour takes 12 bytes in the record, but a byte colour is written
    // as 4.
    std::vector<uint8_t> converted(static_cast<size_t>(count) * size);
    for (uint32_t e = 0; e < count; ++e) {
        convertRecordElement(src.recordType, values + static_cast<size_t>(e) * stride, shaderType,
                             converted.data() + static_cast<size_t>(e) * size);
    }
    target.setParameterCvt(id, static_cast<video::E_SHADER_PARAMETER_VALUE_TYPE>(shaderType),
                           converted.data(), 0, count, size);
}

}  // namespace

// Returns null for a type outside the table, so callers with an unchecked type have to test the
// result.
const SRecordValueTypeInfo* getRecordValueTypeInfo(uint32_t type) {
    return type < ERVT_COUNT ? &kRecordValueTypes[type] : nullptr;
}

const char* getShaderValueTypeName(uint32_t shaderType) {
    return shaderType < video::ESPVT_COUNT ? kShaderValueTypeNames[shaderType] : "unknown";
}

// The range tests come first because they guard both the table index and the shift. A float3
// parameter, for example, takes float3 and float4 records but not float2, as every source needs at
// least as many components.
bool isRecordTypeAccepted(uint32_t shaderType, uint32_t recordType) {
    return shaderType < video::ESPVT_COUNT && recordType < ERVT_COUNT &&
           (kAccepted[shaderType] & recordBit(recordType)) != 0;
}

// Builds a texture coordinate transform from an offset (u, v), an angle in degrees and a scale
// (su, sv). The coordinate is shifted by the offset, then rotated and scaled about the centre 0.5.
void makeTextureMatrix(const float value[5], float out[16]) {
    const float u = value[0];
    const float v = value[1];
    const float su = value[3];
    const float sv = value[4];
    // The angle uses this approximation of pi, as the files were authored
    // against it.
    const float a = value[2] / 180.0f * 3.141596f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    // The offset terms sit in the third row, so they take effect with a third coordinate of 1.
    // With offset and angle 0 and scale 2 that row starts with 2 * -0.5 + 0.5 = -0.5, which maps
    // 0.5 to 2 * 0.5 - 0.5 = 0.5 and keeps the centre in place.
    const float m[16] = {su * c,
                         sv * s,
                         0,
                         0,
                         -su * s,
                         sv * c,
                         0,
                         0,
                         su * ((u - 0.5f) * c - (v - 0.5f) * s) + 0.5f,
                         sv * ((v - 0.5f) * c + (u - 0.5f) * s) + 0.5f,
                         1,
                         0,
                         0,
                         0,
                         0,
                         1};
    // The matrix is built in a local array first, so out may overlap value.
    std::memcpy(out, m, sizeof m);
}

bool isNearIdentity(const float m[16]) {
    for (uint32_t i = 0; i < 16; ++i) {
        // Entries 0, 5, 10 and 15 form the diagonal, which are the multiples of 5.
        const float expected = (i % 5 == 0) ? 1.0f : 0.0f;
        if (std::fabs(m[i] - expected) > 0.000001f) {
            return false;
        }
    }
    return true;
}

// Creates a material for the renderer and writes the record's parameters over it by name. Returns
// null when the renderer, record or image is absent or the record does not lie inside the image;
// problems with single parameters are logged or skipped and the material is still returned.
Ref<video::CMaterial> createMaterialFromRenderer(CColladaDatabase& db, video::IVideoDriver* driver,
                                                 video::CMaterialRenderer* renderer,
                                                 const uint8_t* record, CRootSceneNode* root) {
    const SBinaryImage* image = db.getImage();
    if (renderer == nullptr || record == nullptr || image == nullptr ||
        !recordInImage(*image, record, kMaterialRecordSize)) {
        return nullptr;
    }
    const char* materialName = recordText(*image, record, kMaterialRecordId);
    // The name goes into the material and into messages as text, so an unreadable one becomes an
    // empty string.
    if (materialName == nullptr) {
        materialName = "";
    }
    Ref<video::CMaterial> material(
        new video::CMaterial(Ref<video::CMaterialRenderer>(renderer), 0));
    material->setName(materialName);

    const int32_t parameterCount = recordI32(record, kMaterialParameterCount);
    const uint8_t* parameters =
        recordArray(*image, record, kMaterialParameters, parameterCount, kMaterialParameterSize);
    // The material is still finished without its parameters, since the loop below does not run on
    // a null array.
    if (parameterCount > 0 && parameters == nullptr) {
        logf(ELL_ERROR, "material \"%s\": parameters outside the file", materialName);
    }
    for (int32_t i = 0; parameters != nullptr && i < parameterCount; ++i) {
        const uint8_t* p = parameters + static_cast<size_t>(i) * kMaterialParameterSize;
        const char* name = recordText(*image, p, kMaterialParameterName);
        if (name == nullptr) {
            continue;
        }
        const uint32_t type = recordU32(p, kMaterialParameterType);
        const uint16_t id = renderer->getParameterID(name, 0);
        // A name the renderer does not know is skipped unless the record is a technique, which
        // selects one of the renderer's techniques by name instead of setting a value.
        if (id == video::kInvalidParameterId) {
            if (type == ERVT_TECHNIQUE) {
                const uint8_t* value = recordArray(*image, p, kMaterialParameterValues, 1, 16);
                const char* technique = value != nullptr ? recordText(*image, value, 8) : nullptr;
                const uint8_t index =
                    technique != nullptr ? renderer->getTechniqueIndex(technique) : uint8_t(255);
                // 255 stands for "no such technique"; the material then keeps the technique it
                // has.
                if (index != 255) {
                    material->setTechnique(index);
                }
            }
            continue;
        }
        // The count is reached through a rel of its own. If that cannot be resolved the count is
        // 0, so no element is written.
        const uint8_t* countWord = recordArray(*image, p, kMaterialParameterCountRel, 1, 4);
        const SParameterSource src{db,
                                   *image,
                                   driver,
                                   root,
                                   materialName,
                                   name,
                                   type,
                                   countWord != nullptr ? recordU32(countWord, 0) : 0u,
                                   p + kMaterialParameterValues};
        applyRecordParameter(src, *material, id);
    }

    // The group is the low byte of the word; 0x1234 would give 0x34.
    material->setGroup(static_cast<uint8_t>(recordU32(record, kMaterialRecordWord) & 0xFFu));
    if (driver != nullptr) {
        // Done after the parameters, the technique and the group are set, so the driver sees the
        // material with those values in place.
        driver->warmUpMaterial(material);
    }
    if (root != nullptr) {
        material->setDatabase(root);
    }
    return material;
}

// Writes an effect parameter's default into the renderer through the same path as material
// parameters. The target is the renderer, so its own definitions decide the accepted types and the
// array size.
void setRendererDefault(CColladaDatabase& db, video::CMaterialRenderer* renderer, uint16_t id,
                        const uint8_t* record, CRootSceneNode* root) {
    const SBinaryImage* image = db.getImage();
    if (renderer == nullptr || record == nullptr || image == nullptr ||
        !recordInImage(*image, record, kEffectParameterSize)) {
        return;
    }
    const char* name = recordText(*image, record, kEffectParameterName);
    const int32_t dimensions = recordI32(record, kEffectParameterDimensionCount);
    // At most one dimension is read, and its size serves as the element count; further dimensions
    // are ignored.
    const uint8_t* sizes =
        recordArray(*image, record, kEffectParameterDimensions, std::min(dimensions, 1), 4);
    const SParameterSource src{db,
                               *image,
                               renderer->getDriver(),
                               root,
                               renderer->getName(),
                               name != nullptr ? name : "",
                               recordU32(record, kEffectParameterType),
                               sizes != nullptr ? recordU32(sizes, 0) : 0u,
                               record + kEffectParameterValues};
    applyRecordParameter(src, *renderer, id);
}

namespace {

// The binding list of the renderer's driver kind; 0 for kinds without one.
uint32_t bindingListOf(const video::CMaterialRenderer& renderer) {
    // The driver type is tested as a set of bits, in this order, and the first group that matches
    // wins. A type of 0x10 falls in the 0x38 group, while 0x100 matches none and gives 0, as does
    // a renderer without a driver.
    const video::IVideoDriver* driver = renderer.getDriver();
    const uint32_t type = driver != nullptr ? uint32_t(driver->getDriverType()) : 0u;
    if (type & 0x07u) {
        return kBoundMaterialBindings0x07;
    }
    if (type & 0x38u) {
        return kBoundMaterialBindings0x38;
    }
    if (type & 0xC0u) {
        return kBoundMaterialBindings0xC0;
    }
    if (type & 0x200u) {
        return kBoundMaterialBindings0x200;
    }
    if (type & 0x400u) {
        return kBoundMaterialBindings0x400;
    }
    return 0;
}

// Serialises the attribute maps of every bound material, so that two meshes
// sharing one build its map once.
std::mutex gAttributeMapLock;

}  // namespace

// Returns the attribute map that fits the material's renderer and the vertex streams of one mesh
// buffer. The first map built is kept in the record itself and handed out again while the renderer
// matches, unless the caller asks for a rebuild.
Ref<video::CMaterialVertexAttributeMap> getVertexAttributeMap(CColladaDatabase& db,
                                                              const uint8_t* record,
                                                              scene::IMesh* mesh,
                                                              video::CMaterial* material,
                                                              uint32_t groupIndex, bool rebuild) {
    const SBinaryImage* image = db.getImage();
    video::CMaterialRenderer* renderer = material != nullptr ? material->getRenderer() : nullptr;
    if (renderer == nullptr || record == nullptr || image == nullptr ||
        !recordInImage(*image, record, kBoundMaterialRecordSize)) {
        return nullptr;
    }
    // The lock is taken before the slot is read and held until the new map is stored; otherwise
    // two threads could both find the slot empty and each store a map.
    std::lock_guard<std::mutex> guard(gAttributeMapLock);
    uint8_t* word = const_cast<uint8_t*>(record) + kBoundMaterialAttributeMap;
    IRefCounted* cached;
    // The slot lies inside the file image, where a pointer need not be aligned, so it is read and
    // written with memcpy.
    std::memcpy(&cached, word, sizeof cached);
    if (cached != nullptr && !rebuild) {
        auto* map = static_cast<video::CMaterialVertexAttributeMap*>(cached);
        // A map made for another renderer is passed over, and a new one is built below.
        if (map->getRenderer() == renderer) {
            return Ref<video::CMaterialVertexAttributeMap>(map);
        }
    }
    if (bindingListOf(*renderer) == 0) {
        return nullptr;
    }
    Ref<scene::CMeshBuffer> buffer = mesh != nullptr ? mesh->getBuffer(groupIndex) : nullptr;
    // Without a mesh, a buffer or streams, the map is allocated with null streams.
    const video::CVertexStreams* streams = buffer != nullptr ? buffer->streams.get() : nullptr;
    Ref<video::CMaterialVertexAttributeMap> map = video::CMaterialVertexAttributeMap::allocate(
        Ref<video::CMaterialRenderer>(renderer), streams);
    // The slot is filled only while it is empty. A map made by a rebuild or for a different
    // renderer goes to the caller alone, and the stored one keeps its place and its reference.
    if (map != nullptr && cached == nullptr) {
        IRefCounted* stored = map.get();
        // The record holds a raw pointer, so it needs a reference of its own; without it the map
        // would go away with the last Ref a caller drops.
        stored->grab();
        std::memcpy(word, &stored, sizeof stored);
        db.registerRuntimeRecord(const_cast<uint8_t*>(record));
    }
    return map;
}

// Walks the binding list for the renderer's driver kind, from techniques through passes to byte
// pairs, and unites the attributes found into one mask. An invalid record or a driver kind without
// a list gives 0.
uint32_t getUsedVertexAttributes(CColladaDatabase& db, const uint8_t* record,
                                 video::CMaterial* material) {
    const SBinaryImage* image = db.getImage();
    video::CMaterialRenderer* renderer = material != nullptr ? material->getRenderer() : nullptr;
    if (renderer == nullptr || record == nullptr || image == nullptr ||
        !recordInImage(*image, record, kBoundMaterialRecordSize)) {
        return 0;
    }
    const uint32_t list = bindingListOf(*renderer);
    if (list == 0) {
        return 0;
    }
    uint32_t mask = 0;
    // The list starts with the technique count, and the rel to the 16-byte entries follows 4 bytes
    // later.
    const int32_t techniqueCount = recordI32(record, list);
    const uint8_t* techniques = recordArray(*image, record, list + 4, techniqueCount, 16);
    for (int32_t t = 0; techniques != nullptr && t < techniqueCount; ++t) {
        const uint8_t* entry = techniques + t * 16;
        const char* name = recordText(*image, entry, 0);
        // Techniques the renderer does not have are left out, so their attributes do not add to
        // the mask.
        if (name == nullptr || renderer->getTechniqueIndex(name) == 255) {
            continue;
        }
        const int32_t passCount = recordI32(entry, 8);
        const uint8_t* passes = recordArray(*image, entry, 12, passCount, 16);
        for (int32_t p = 0; passes != nullptr && p < passCount; ++p) {
            const uint8_t* pass = passes + p * 16;
            const uint32_t pairCount = recordU32(pass, 8);
            const uint8_t* pairs = recordArray(*image, pass, 12, pairCount, 2);
            for (uint32_t i = 0; pairs != nullptr && i < pairCount; ++i) {
                // The second byte of a pair is the attribute. Pairs (0, 0) and (1, 3) set bits 0
                // and 3, giving a mask of 9.
                const uint8_t attribute = pairs[2 * i + 1];
                // The mask has 32 bits, so a higher attribute number cannot be represented, and
                // shifting by it would be undefined.
                if (attribute < 32) {
                    mask |= 1u << attribute;
                }
            }
        }
    }
    return mask;
}

}  // namespace vertix::collada
