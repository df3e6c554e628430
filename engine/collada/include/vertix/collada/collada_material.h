// Materials and effect parameters of scene files: the typed values a material
// or effect parameter record carries, how each record type converts into the
// value type of the renderer parameter it feeds, and the default factory
// operations that turn material records into live materials and effect
// parameter records into renderer defaults.
#pragma once

#include <cstdint>

#include "vertix/ref_counted.h"

namespace vertix::video {
class CMaterial;
class CMaterialRenderer;
class CMaterialVertexAttributeMap;
class IVideoDriver;
}  // namespace vertix::video

namespace vertix::scene {
class IMesh;
}

namespace vertix::collada {

class CColladaDatabase;
class CRootSceneNode;

// Record value type codes of material and effect parameter records.
enum E_RECORD_VALUE_TYPE : uint32_t {
    ERVT_CHAR = 0,
    ERVT_CHAR2,
    ERVT_CHAR3,
    ERVT_CHAR4,
    ERVT_INT,
    ERVT_INT2,
    ERVT_INT3,
    ERVT_INT4,
    ERVT_FLOAT,
    ERVT_FLOAT2,
    ERVT_FLOAT3,
    ERVT_FLOAT4,
    ERVT_FLOAT2X2,
    ERVT_FLOAT3X3,
    ERVT_FLOAT4X4,
    ERVT_MATRIX_TEXTURE,
    ERVT_SAMPLER1D,
    ERVT_SAMPLER2D,
    ERVT_SAMPLER3D,
    ERVT_SAMPLERCUBE,
    ERVT_SAMPLERRECT,
    ERVT_COLOR,
    ERVT_COLORF,
    ERVT_LIGHT,
    ERVT_SAMPLER_OCL,
    ERVT_IMAGE,
    ERVT_SURFACE,
    ERVT_URL,
    ERVT_TECHNIQUE,
    ERVT_COUNT
};

// Material record fields (72 bytes).
constexpr uint32_t kMaterialRecordId = 0;
constexpr uint32_t kMaterialRecordWord = 56;
// Material parameter record fields (32 bytes).
constexpr uint32_t kMaterialParameterName = 0;
constexpr uint32_t kMaterialParameterType = 16;
constexpr uint32_t kMaterialParameterCountRel = 24;
constexpr uint32_t kMaterialParameterValues = 28;
// Effect parameter record fields (32 bytes).
constexpr uint32_t kEffectParameterSize = 32;
constexpr uint32_t kEffectParameterName = 0;
constexpr uint32_t kEffectParameterType = 8;
constexpr uint32_t kEffectParameterShaderType = 12;
constexpr uint32_t kEffectParameterDimensionCount = 16;
constexpr uint32_t kEffectParameterDimensions = 20;
constexpr uint32_t kEffectParameterValues = 24;
// Image record fields (32 bytes).
constexpr uint32_t kImageRecordId = 0;
constexpr uint32_t kImageRecordFileName = 16;
constexpr uint32_t kImageRecordTexture = 24;

// What a record value type is: its name in messages, the components of one
// element and the bytes of one component (the element stride is their
// product; 0 for the types without values of their own), and the shader
// value type its values are converted from (255: none).
struct SRecordValueTypeInfo {
    const char* name;
    uint8_t components;
    uint8_t componentBytes;
    uint8_t convertedAs;
};
// Null for a code past the table.
const SRecordValueTypeInfo* getRecordValueTypeInfo(uint32_t type);
// The message name of a shader value type; "unknown" for 255 and codes past
// the table.
const char* getShaderValueTypeName(uint32_t shaderType);
// Whether a record of `recordType` may feed a parameter of `shaderType`.
bool isRecordTypeAccepted(uint32_t shaderType, uint32_t recordType);

// The 4x4 texture matrix of a matrixTexture value (offset u, offset v,
// rotation in degrees, scale u, scale v), in storage order.
void makeTextureMatrix(const float value[5], float out[16]);
// Whether every diagonal entry lies within 1 +- 0.000001 and every other
// entry within +- 0.000001.
bool isNearIdentity(const float m[16]);

// A material of `renderer` named by the record's id, its parameters set from
// the record's parameter records (textures from image records through the
// database's factory; light references queued on `root`). Null for a null
// renderer or a record outside the database's image.
Ref<video::CMaterial> createMaterialFromRenderer(CColladaDatabase& db, video::IVideoDriver* driver,
                                                 video::CMaterialRenderer* renderer,
                                                 const uint8_t* materialRecord,
                                                 CRootSceneNode* root);

// Sets the default of renderer parameter `id` from an effect parameter
// record, under the same rules (light references queued on `root` for the
// renderer; without a root they stay unset).
void setRendererDefault(CColladaDatabase& db, video::CMaterialRenderer* renderer, uint16_t id,
                        const uint8_t* effectParameterRecord, CRootSceneNode* root);

// Bound material record fields (88 bytes): the five attribute binding lists
// (8 bytes each: count, rel to 16-byte technique entries) by driver kind.
constexpr uint32_t kBoundMaterialRecordSize = 88;
constexpr uint32_t kBoundMaterialBindings0xC0 = 28;
constexpr uint32_t kBoundMaterialBindings0x07 = 36;
constexpr uint32_t kBoundMaterialBindings0x38 = 44;
constexpr uint32_t kBoundMaterialBindings0x200 = 52;
constexpr uint32_t kBoundMaterialBindings0x400 = 60;
constexpr uint32_t kBoundMaterialAttributeMap = 72;

// The vertex attribute map of a bound material for the material's renderer
// and the mesh buffer of `groupIndex`, cached in the record's runtime word
// (the database clears it when the file is released). Null for a renderer
// whose driver kind has no binding list, or a record outside the image.
// Passes get the plain map of the buffer's vertex streams.
Ref<video::CMaterialVertexAttributeMap> getVertexAttributeMap(CColladaDatabase& db,
                                                              const uint8_t* boundMaterialRecord,
                                                              scene::IMesh* mesh,
                                                              video::CMaterial* material,
                                                              uint32_t groupIndex, bool rebuild);

// The vertex attributes (bit per attribute number) the binding list of the
// renderer's driver kind names for the techniques the renderer knows.
uint32_t getUsedVertexAttributes(CColladaDatabase& db, const uint8_t* boundMaterialRecord,
                                 video::CMaterial* material);

}  // namespace vertix::collada
