// Writers of the particle records: emitters (placed by node instances of kind
// 9), force fields (kind 12) acting on emitters, particle programs and the
// particle systems of the newer kind (kind 17) built over them.
//
// Record layouts, as the reader expects them (offsets in bytes; texts are
// 8-byte pointer fields, "rel" a self-relative s32):
//   emitter (480, table: count at root 0xB4, rel at 0xB8): +0 id, +8 name,
//     +64 u32 emitter-shape kind, +68 rel to the shape data (kind 7: a
//     pointer to the UID text of the mesh node emitted from; other kinds:
//     their floats), +104 u8 renderer kind, +108 rel to the renderer data
//     (quads 28 bytes, ribbons 20, meshes a pointer to "#" and a geometry
//     name), +384 the system's name, +472 the trimming file; the settings
//     between at the offsets of bdae_particles.cpp's field table, zero when
//     not given.
//   force (24, table at root 0xBC/0xC0): +0 id, +8 name, +16 u8 kind (0
//     gravity, 1 wind, 2 deflector, 3 vortex), +17 u8 isAbsolute, +20 rel
//     to the kind's parameter block (gravity 12 bytes, wind 24, deflector
//     28, vortex 52; layouts in bdae_particles.cpp's tables).
//   particle program (24, table at root 0xEC/0xF0): +0 id, +8 the name the
//     engine's program registry knows the program by.
//   particle system (48, table at root 0xF4/0xF8): +0 id, +16 program record
//     (+8 '#' and a program id, +16 s32 override count, +20 rel to the
//     overrides).
//   override (32): +0 parameter name, +16 u32 value type code, +28 rel to the
//     value (the bytes given, or the named image record).
// Node instances of these kinds are written by bdae_nodes.h (kinds 9, 12,
// 17): kind 9 and 17 data as a geometry instance's (URL of an emitter or a
// particle system, bound materials), kind 12 a camera instance's (URL of a
// force).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kqtools/bdae_scene_writer.h"

namespace kqtools {

constexpr uint32_t kBdaeRootParticleEmitters = 0xB4;
constexpr uint32_t kBdaeRootForces = 0xBC;
constexpr uint32_t kBdaeRootParticlePrograms = 0xEC;
constexpr uint32_t kBdaeRootParticleSystems = 0xF4;

// Emitter-shape kind that emits from a mesh node of the scene.
constexpr uint32_t kBdaeEmitterShapeMesh = 7;

// One value of an emitter record by its setting's name: `values` holds as
// many numbers as the field has (three for a vector, four for a colour's
// bytes in file order, six for the fixed bounds' minimum and maximum).
struct BdaeEmitterField {
    std::string name;
    std::vector<double> values;
};

struct BdaeEmitter {
    BdaeEmitter() = default;
    // An emitter of the default shape: `{"smoke"}` reads as a record.
    BdaeEmitter(std::string emitterId) : id(std::move(emitterId)) {}  // NOLINT(runtime/explicit)

    std::string id;
    // The node name (+8), and the system's own name (+384).
    std::string name;
    std::string systemName;
    // Emitter-shape kind (+64); kind 7 (mesh) also writes the shape data
    // (+68 rel) as a pointer to `meshSource`, the UID of the mesh node.
    uint32_t shapeKind = 0;
    std::string meshSource;
    // The other kinds' shape data, 32-bit floats in file order (none: rel 0).
    std::vector<float> shapeValues;
    // Renderer kind (+104): 0 quads, 1 meshes, 2 ribbons.
    uint8_t rendererKind = 0;
    // Quads and ribbons: the renderer data by field name (+108 rel; none
    // given: rel 0). Meshes: the geometry drawn per particle ("#" added).
    std::vector<BdaeEmitterField> renderer;
    std::string rendererMesh;
    // The trimming outline file (+472).
    std::string trimmingFile;
    // Every other setting by name (bdaeEmitterFieldNames); the rest zero.
    std::vector<BdaeEmitterField> fields;
};

// The names `BdaeEmitter::fields` takes, and those of the renderer data of
// quads (kind 0) and ribbons (kind 2), each followed by its value count.
const std::vector<std::pair<std::string, uint32_t>>& bdaeEmitterFieldNames();
const std::vector<std::pair<std::string, uint32_t>>& bdaeEmitterRendererFieldNames(
    uint8_t rendererKind);

struct BdaeForce {
    std::string id;
    // The node name (+8); empty: none.
    std::string name;
    // 0 gravity, 1 wind, 2 deflector, 3 vortex (other values written as
    // given, with no parameter block).
    uint8_t kind = 0;
    // Acts in its parent node's own frame rather than the world's.
    bool isAbsolute = false;
    // The kind's parameters by name (bdaeForceFieldNames); the rest zero.
    std::vector<BdaeEmitterField> values;
};

// The parameter names of a force kind, each followed by its value count.
const std::vector<std::pair<std::string, uint32_t>>& bdaeForceFieldNames(uint8_t kind);

struct BdaeParticleProgram {
    std::string id;
    std::string registryName;
};

struct BdaeParticleOverride {
    std::string name;
    // Record value type code (0-3 char, 4-7 int, 8-11 float, 12-14 matrices,
    // 24 sampler, 25 image, ...).
    uint32_t type = 8;
    // The value's bytes; for type 25, `image` names an image record instead.
    std::vector<uint8_t> value;
    std::string image;
};

struct BdaeParticleSystem {
    std::string id;
    // Id of a particle program of this file.
    std::string program;
    std::vector<BdaeParticleOverride> overrides;
};

// Each writes its records and table; records are bound as (Other, "emitter:"
// id), (Other, "force:" id), (Other, "program:" id), (Other, "psystem:" id).
void writeEmitters(BdaeSceneWriter& writer, const std::vector<BdaeEmitter>& emitters);
void writeForces(BdaeSceneWriter& writer, const std::vector<BdaeForce>& forces);
void writeParticlePrograms(BdaeSceneWriter& writer,
                           const std::vector<BdaeParticleProgram>& programs);
void writeParticleSystems(BdaeSceneWriter& writer, const std::vector<BdaeParticleSystem>& systems);

}  // namespace kqtools
