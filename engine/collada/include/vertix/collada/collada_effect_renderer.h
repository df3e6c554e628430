// Material renderers from the effect records of scene files: one technique
// per technique target, one pass per pass record with its shader and render
// state, the effect's parameters declared with their defaults and the passes'
// shader parameters bound to them or to global parameters. Renderers are
// shared by name through the driver's renderer manager.
#pragma once

#include <cstdint>

#include "vertix/ref_counted.h"

namespace vertix::video {
class CMaterialRenderer;
class IVideoDriver;
}  // namespace vertix::video

namespace vertix::collada {

class CColladaDatabase;
class CRootSceneNode;

// Effect record fields (400 bytes) and its two profiles (76 bytes each).
constexpr uint32_t kEffectRecordId = 0;
constexpr uint32_t kEffectRecordName = 8;
constexpr uint32_t kEffectFixedProfile = 16;
constexpr uint32_t kEffectProgrammableProfile = 92;
constexpr uint32_t kProfileTechniqueCount = 0;
constexpr uint32_t kProfileTechniques = 4;
constexpr uint32_t kProfileParameterCount = 8;
constexpr uint32_t kProfileParameters = 12;
constexpr uint32_t kProfileTechniqueMap = 16;
constexpr uint32_t kProfileModifiers = 40;
constexpr uint32_t kProfileTechniqueFlag = 72;
constexpr uint32_t kTechniqueRecordSize = 24;
constexpr uint32_t kFixedPassRecordSize = 212;
constexpr uint32_t kProgrammablePassRecordSize = 192;
// The renderer a missing effect stands for.
inline constexpr const char* kPinkWireFrameRendererName = "Material PinkWireFrame";

// The renderer of an effect record (see the header comment); a null record
// gives the pink wire-frame renderer, the null driver a renderer "NULL".
// Null when the driver has no usable profile or nothing could be built.
Ref<video::CMaterialRenderer> createMaterialRendererFromEffect(
    CColladaDatabase& db, video::IVideoDriver* driver, const uint8_t* effectRecord,
    const char* effectName, const char* fileName, CRootSceneNode* root);

}  // namespace vertix::collada
