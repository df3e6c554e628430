// Writers of the image, effect and material records of a scene file. Each
// takes plain source structs (what a readable scene source says about the
// records: names, numbers, references by name) and writes the records into a
// `BdaeSceneWriter`, binding their labels and publishing their root tables.
//
// Layouts (offsets in bytes; "rel" a 32-bit self-relative offset, texts 8-byte
// pointer fields):
//   image (32): +0 id, +16 file name, +24 runtime texture word (0).
//   effect (400): +0 id, +8 name, +16 fixed-function profile, +92
//     programmable profile (76 bytes each: technique count/rel, parameter
//     count/rel, 24-byte technique map, 32-byte modifier block, +72 flag).
//   technique (24): name, pass count, rel to passes, u16 technique word.
//   fixed-function pass (212): key, 132-byte state block, 60-byte render
//     state (words 0-14 of the 64-byte description), bindings.
//   programmable pass (192): two 40-byte stages, 60-byte render state,
//     +140 flags, +176 varyings, +184 semantics.
//   effect parameter (32): name, +8 record type, +12 shader type, +16
//     dimension count, +20 rel to dimensions, +24 rel to values.
//   material (72): +0 id, +16 file name, +24 effect URL, +32 parameter
//     count, +36 rel to parameters, +40 s32 effect index (-1: another file;
//     loading turns it into a rel), +56 material word.
//   material parameter (32): name, +16 record type, +24 rel to the element
//     count, +28 rel to the values.
// Values by record type: char/color bytes, int and float words, matrices as
// 16 floats, matrixTexture as five floats, samplers as (rel to image record,
// settings words) elements, light as text pointers, technique as 8 zero bytes
// and a text pointer, url as a text pointer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/bdae_scene_writer.h"

namespace kqtools {

// Root-directory tables.
constexpr uint32_t kBdaeRootImages = 0x8C;
constexpr uint32_t kBdaeRootEffects = 0x94;
constexpr uint32_t kBdaeRootMaterials = 0x9C;

// Record sizes.
constexpr uint32_t kBdaeImageSize = 32;
constexpr uint32_t kBdaeEffectSize = 400;
constexpr uint32_t kBdaeMaterialSize = 72;
constexpr uint32_t kBdaeParameterSize = 32;
constexpr uint32_t kBdaeTechniqueSize = 24;
constexpr uint32_t kBdaeFixedPassSize = 212;
constexpr uint32_t kBdaeProgrammablePassSize = 192;

// Record value type codes.
enum BdaeValueType : uint32_t {
    kBdaeChar = 0,
    kBdaeChar4 = 3,
    kBdaeInt = 4,
    kBdaeInt2 = 5,
    kBdaeInt3 = 6,
    kBdaeInt4 = 7,
    kBdaeFloat = 8,
    kBdaeFloat2 = 9,
    kBdaeFloat3 = 10,
    kBdaeFloat4 = 11,
    kBdaeFloat2x2 = 12,
    kBdaeFloat3x3 = 13,
    kBdaeFloat4x4 = 14,
    kBdaeMatrixTexture = 15,
    kBdaeSampler1D = 16,
    kBdaeSampler2D = 17,
    kBdaeSampler3D = 18,
    kBdaeSamplerCube = 19,
    kBdaeSamplerRect = 20,
    kBdaeColor = 21,
    kBdaeColorf = 22,
    kBdaeLight = 23,
    kBdaeSamplerOcl = 24,
    kBdaeImageValue = 25,
    kBdaeSurface = 26,
    kBdaeUrl = 27,
    kBdaeTechniqueValue = 28,
};

// A sampler element: the image record by id (empty: none) and its settings
// (255 leaves a setting unchanged). The axes a sampler kind lacks are not
// written.
struct BdaeSampler {
    std::string image;
    uint32_t wrapU = 255;
    uint32_t wrapV = 255;
    uint32_t wrapW = 255;
    uint32_t mipFilter = 255;
    uint32_t minFilter = 255;
};

// A typed value. The data vector the type uses: bytes (char*, color), ints
// (int*), floats (float*, matrices, matrixTexture, colorf), texts (light,
// url, technique) or samplers.
struct BdaeValue {
    uint32_t type = kBdaeFloat;
    // The element count written; -1: as many as the data holds.
    int32_t count = -1;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<std::string> texts;
    std::vector<BdaeSampler> samplers;
};

// Components per element and bytes per component of a record type (0 for the
// types without values of their own).
uint32_t bdaeValueComponents(uint32_t type);
uint32_t bdaeValueComponentBytes(uint32_t type);

struct BdaeImage {
    std::string id;
    std::string fileName;
};

// An effect or material parameter. `shaderType` (E_SHADER_PARAMETER_VALUE_TYPE)
// and `dimensions` are written for effect parameters only; empty dimensions
// write one dimension of the value's element count.
struct BdaeParameter {
    std::string name;
    BdaeValue value;
    uint32_t shaderType = 255;
    std::vector<uint32_t> dimensions;
};

struct BdaeDefine {
    std::string name;
    std::string value;
};
// A shader parameter fed by effect parameter `parameter`.
struct BdaeBinding {
    std::string shaderParameter;
    uint16_t parameter = 0;
};
// A shader parameter fed by a global parameter.
struct BdaeGlobalBinding {
    std::string shaderParameter;
    std::string global;
};

struct BdaeShaderStage {
    std::string shader;
    // The second shader text (options handed to the shader manager).
    std::string options;
    std::vector<BdaeDefine> defines;
    std::vector<BdaeBinding> bindings;
    std::vector<BdaeGlobalBinding> globalBindings;
};

// The default render state: words 0-15 of the 64-byte render-state
// description (word 15 is not stored in a pass).
std::array<uint32_t, 16> bdaeDefaultRenderState();

struct BdaePass {
    // Programmable profile: the vertex and fragment stages. The
    // fixed-function profile writes stage 0's bindings as its own.
    BdaeShaderStage stages[2];
    std::array<uint32_t, 16> renderState = bdaeDefaultRenderState();
    // Bit 0 alpha test, bit 1 interleaved capture, bits 8-15 compare function.
    uint16_t flags = 0;
    std::vector<std::string> varyings;
    std::vector<std::string> semantics;
    // Fixed-function profile: the shader key and the 132-byte state block
    // (shorter: zero-padded).
    uint32_t fixedKey = 0;
    std::vector<uint8_t> fixedState;
};

struct BdaeTechnique {
    std::string name;
    uint16_t word = 0;
    std::vector<BdaePass> passes;
};

// Level names, target technique names and one row of technique numbers per
// level (one byte per target). Written as present when `targets` is not empty.
struct BdaeTechniqueMap {
    std::vector<std::string> levels;
    std::vector<std::string> targets;
    std::vector<std::vector<uint8_t>> rows;
};

struct BdaeStageAmendment {
    std::string shader;
    bool clearDefines = false;
    std::vector<BdaeDefine> defines;
};
struct BdaeModifierVariant {
    uint8_t mask = 0;
    BdaeStageAmendment stages[2];
    // The packed render state after the amendments (40 bytes; shorter:
    // zero-padded).
    std::vector<uint8_t> packedRenderState;
};
struct BdaeModifiers {
    std::vector<std::string> names;
    bool deferred = false;
    // Per modifier bit, the index of its default variant.
    std::vector<uint32_t> defaultVariants;
    std::vector<BdaeModifierVariant> variants;
};

struct BdaeEffectProfile {
    std::vector<BdaeTechnique> techniques;
    std::vector<BdaeParameter> parameters;
    BdaeTechniqueMap map;
    BdaeModifiers modifiers;
    uint8_t techniqueFlag = 0;
};

struct BdaeEffect {
    std::string id;
    std::string name;
    BdaeEffectProfile fixedFunction;
    BdaeEffectProfile programmable;
};

struct BdaeMaterial {
    std::string id;
    std::string fileName;
    // "#" followed by the effect id.
    std::string effect;
    // The effect's index in this file's effect table; -1 when the effect lies
    // in the file `fileName` names (loading links either).
    int32_t effectIndex = -1;
    std::vector<BdaeParameter> parameters;
    uint32_t word = 0;
};

// Write the records and their root tables. Image references of sampler
// values resolve by (family, id) labels whatever the order.
void writeImages(BdaeSceneWriter& writer, const std::vector<BdaeImage>& images);
void writeEffects(BdaeSceneWriter& writer, const std::vector<BdaeEffect>& effects);
void writeMaterials(BdaeSceneWriter& writer, const std::vector<BdaeMaterial>& materials);
// The same, with each material's effect index found by its "#id" among
// `effects` (the file's effect table; -1 when not among them).
void writeMaterials(BdaeSceneWriter& writer, std::vector<BdaeMaterial> materials,
                    const std::vector<BdaeEffect>& effects);

}  // namespace kqtools
