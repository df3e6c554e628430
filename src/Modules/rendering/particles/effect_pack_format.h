// The layout constants of the particle effect pack ("effects.bin"), shared by
// its reader and by the tools that write it. Header only, so that the writer
// needs nothing else of the game.
#pragma once

#include <cstdint>

namespace effect_pack {

// Every pack version from the oldest to the newest is read; the version gates
// below say from which version on a field of the particle-system record exists.
inline constexpr uint32_t kOldestVersion = 0x20006;
inline constexpr uint32_t kNewestVersion = 0x20015;

inline constexpr uint32_t kParameterListVersion = 0x20009;  // else one texture name
inline constexpr uint32_t kSpriteSheetVersion = 0x2000A;
inline constexpr uint32_t kLayerCountVersion = 0x2000C;  // else exactly one layer
inline constexpr uint32_t kAttachedSceneVersion = 0x2000D;
inline constexpr uint32_t kTechniqueIndexVersion = 0x2000F;
inline constexpr uint32_t kCueVersion = 0x20010;
inline constexpr uint32_t kFollowTrackVersion = 0x20012;
inline constexpr uint32_t kTechniqueNameVersion = 0x20013;  // the index becomes a name
inline constexpr uint32_t kAtlasRegionVersion = 0x20015;

inline constexpr bool IsAcceptedVersion(uint32_t version) {
    return version - kOldestVersion <= kNewestVersion - kOldestVersion;
}

// A system draws from at most this many texture layers.
inline constexpr int32_t kMaxLayers = 16;

// Emitter shapes, as the record's emitter type stores them.
enum EmitterType : int32_t {
    kPointEmitter = 0,
    kBoxEmitter = 1,
    kSphereEmitter = 2,
    kRingEmitter = 3,
    kCylinderEmitter = 4,
};
// Floats of each shape's parameter record, by type.
inline constexpr int32_t kEmitterFloats[5] = {3, 6, 5, 8, 6};

// Affector kinds, as each affector entry stores it.
enum AffectorKind : int32_t {
    kAttractionAffector = 1,
    kForceAffector = 2,
    kOrbitAffector = 3,
    kSpinAffector = 4,
};

// Material parameter entries: a texture entry names its file; other kinds
// carry an int32 (value type 4), a float32 (value type 8) or one skipped int32.
inline constexpr int32_t kTextureParameter = 2;
inline constexpr int32_t kIntValue = 4;
inline constexpr int32_t kFloatValue = 8;

// Billboard kinds 0 to 6 (6: one mesh per particle).
inline constexpr int32_t kMaxBillboardKind = 6;

}  // namespace effect_pack
