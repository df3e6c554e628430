// The emitter record a scene file holds for each particle system (480 bytes
// in its table of particle systems) and how it becomes a system's settings.
// The record is read in place in the loaded image; texts and the shape and
// renderer data are reached through the database, which checks that they lie
// inside the image.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vertix::collada {
class CColladaDatabase;
}
namespace vertix::io {
class CFileSystem;
}

namespace vertix::particles {

class CParticleSystem;

inline constexpr uint32_t kEmitterRecordSize = 480;

// Offsets of the fields scene construction reads beside the settings.
inline constexpr uint32_t kEmitterRecordUID = 0;               // pointer: UID text
inline constexpr uint32_t kEmitterRecordName = 8;              // pointer: node name
inline constexpr uint32_t kEmitterRecordSeed = 60;             // u32, 0: from the process
inline constexpr uint32_t kEmitterRecordShapeKind = 64;        // u32
inline constexpr uint32_t kEmitterRecordShapeData = 68;        // rel
inline constexpr uint32_t kEmitterRecordRendererKind = 104;    // u8: 0 quads, 1 meshes, 2 ribbons
inline constexpr uint32_t kEmitterRecordRendererData = 108;    // rel
inline constexpr uint32_t kEmitterRecordCustomVertices = 392;  // u8
inline constexpr uint32_t kEmitterRecordTrimmingFile = 472;    // pointer

// The shape that emits from a mesh node: its data is a pointer to the node's
// UID, resolved once the scene is built.
inline constexpr uint32_t kEmitterShapeMeshKind = 7;
// The vertex attribute that carries each particle's custom attribute.
inline constexpr uint32_t kVertexCustomAttribute = 0x10000000u;

// Writes every setting of `record` into `system` (seed, the settings table,
// the shape values by shape kind, the renderer values for quads and ribbons,
// the fixed bounds). A renderer offset of 0 leaves the renderer settings at
// their defaults. Answers the seed the system took.
uint32_t applyEmitterRecord(CParticleSystem& system, const collada::CColladaDatabase& database,
                            const uint8_t* record);

// The vertex format of a quad or ribbon emitter before the custom-attribute
// bit: quads take bit 15 from their renderer data's byte 3.
uint32_t emitterVertexFormat(const collada::CColladaDatabase& database, const uint8_t* record);

// The trimming file a record names: an empty text, or one whose second
// character is ':' (a drive-letter path), is taken as it is; any other is
// resolved by `fileSystem` next to the scene file `sceneFile`.
std::string resolveTrimmingFile(const char* text, const char* sceneFile,
                                const io::CFileSystem* fileSystem);

// The force-name list of an emitter instance (at +32 of its instance data):
// a 32-bit count and a rel to that many pointers to "#" and a node UID.
inline constexpr uint32_t kEmitterInstanceForceNames = 32;

// The UIDs the list names, without their first character, in list order; an
// entry whose text lies outside the image gives "". A list whose pointers
// would leave the image gives none.
std::vector<std::string> readForceNameList(const collada::CColladaDatabase& database,
                                           const uint8_t* list);

}  // namespace vertix::particles
