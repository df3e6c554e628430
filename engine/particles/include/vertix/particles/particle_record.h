// The particle record shared by every particle system, and the id of every
// setting a system exposes through `getParameterPointer`.
#pragma once
#include <cstdint>

namespace vertix::particles {

// One live particle. Records come from the manager's pool already holding
// these defaults; the fields set at birth are filled by the components.
struct SParticle {
    // Every member must stay trivially destructible and aligned to at most 8 bytes, because the
    // pool asserts both and never destroys leftover records one by one. The members add up to 236
    // bytes, which the pool rounds up to a 240-byte slot.
    float position[3] = {0, 0, 0};
    float cachedRight[3] = {0, 0, 0};
    float cachedUp[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0};
    float speedScale = 1.0f;
    uint8_t color[4] = {255, 255, 255, 255};
    float colorVariation[4] = {0, 0, 0, 0};
    // Taken as two rows of three, the default is the identity with zero offsets, so it leaves
    // coordinates unchanged.
    float uvTransform[6] = {1, 0, 0, 0, 1, 0};
    uint16_t frame = 0;
    // Combines EParticleFlags bits. It starts at 0, so the zeroed cachedRight and cachedUp of a
    // fresh record are not marked as cached.
    uint16_t flags = 0;
    float uvRect[4] = {0, 0, 1, 1};
    uint32_t customAttribute[4] = {0, 0, 0, 0};
    float age = 0.0f;
    // Zero until birth fills it, so dividing age by life before then would give 0/0.
    float life = 0.0f;
    float size[3] = {0, 0, 0};
    float birthSize[3] = {0, 0, 0};
    float spin = 0.0f;
    float angle = 0.0f;
    // A fresh record's axis has zero length and cannot be normalized until it is set.
    float axis[3] = {0, 0, 0};
    float baseAngle = 0.0f;
    float spinBase = 0.0f;
    float pivot[3] = {0, 0, 0};
    float motionRandomMagnitude = 0.0f;
    float motionRandomDirection[3] = {0, 0, 0};
    float sortKey = 0.0f;
};

// Each value is its own bit, so they combine with OR: a particle flipped both ways holds 3. A
// further flag would take 8.
enum EParticleFlags : uint16_t { kFlipU = 1, kFlipV = 2, kAxesCached = 4 };

// Ids 0 to 117 of the settings reachable through `getParameterPointer`.
enum E_PARTICLE_PARAMETER : int32_t {
    // The lookup answers an untyped pointer, so the caller must cast it to the exact type of the
    // setting behind the id.
    kParamAnimationContext = 0,
    kParamForces = 1,
    kParamSortMode = 2,
    kParamRendererKind = 3,
    kParamSkipInvisible = 4,
    kParamLocalSpace = 5,
    kParamScaleSizes = 6,
    kParamScaleVelocity = 7,
    kParamRate = 8,
    kParamRateTrack = 9,
    kParamRateTrackMode = 10,
    kParamRateScale = 11,
    kParamRateVariation = 12,
    kParamRateVariationFrequency = 13,
    // The manager may grant fewer slots than asked: with 60000 reserved by other systems, a
    // request for 10000 gets at most 5536 of the shared 65536.
    kParamMaxParticles = 14,
    // The live list cannot outgrow the reservation, since resizeParticles stops at the list's
    // capacity.
    kParamReservedParticles = 15,
    kParamEmissionMode = 16,
    kParamSize = 17,
    kParamReferenceExtents = 18,
    kParamUniformVariation = 19,
    kParamSizeVariation = 20,
    kParamSizeVariationFrequency = 21,
    kParamInitialSizeFactor = 22,
    kParamSizeTrack = 23,
    kParamSizeTrackUse = 24,
    kParamUvTrack = 25,
    kParamUvPeriod = 26,
    kParamColorTrack = 27,
    kParamColorPeriod = 28,
    kParamBaseColor = 29,
    kParamColorVariation = 30,
    kParamColorVariationFrequency = 31,
    kParamVariationMode = 32,
    kParamCustomAttribute = 33,
    kParamCustomAttributeTrack = 34,
    kParamCustomAttributeTrackUse = 35,
    kParamTileColumns = 36,
    kParamTileRows = 37,
    kParamTileMode = 38,
    kParamFlipU = 39,
    kParamFlipV = 40,
    kParamName = 41,
    kParamShapeType = 42,
    // Shapes keep references to their dimensions instead of copies, so these floats must outlive
    // the shape built over them.
    kParamDimensionA = 43,
    kParamDimensionB = 44,
    kParamDimensionC = 45,
    kParamEmitterMesh = 46,
    kParamPlacementMode = 47,
    kParamUseFixedBounds = 48,
    kParamFixedBounds = 49,
    kParamDirection = 50,
    kParamDirectionVariation = 51,
    kParamDirectionVariationFrequency = 52,
    kParamDirectionInWorld = 53,
    kParamSpeed = 54,
    kParamSpeedVariation = 55,
    kParamSpeedVariationFrequency = 56,
    kParamSpeedScale = 57,
    kParamSpeedScaleTrack = 58,
    kParamSpeedScaleTrackUse = 59,
    kParamInheritFactors = 60,
    kParamInheritInLocalSpace = 61,
    kParamSpin = 62,
    kParamSpinVariation = 63,
    kParamSpinVariationFrequency = 64,
    kParamSpinScale = 65,
    kParamSpinScaleTrack = 66,
    kParamSpinScaleTrackUse = 67,
    kParamAngle = 68,
    kParamAngleMode = 69,
    kParamAngleVariation = 70,
    kParamAngleVariationFrequency = 71,
    kParamAxis = 72,
    kParamAxisVariation = 73,
    kParamAxisVariationFrequency = 74,
    kParamAxisToWorld = 75,
    kParamVelocityAlign = 76,
    kParamPivot = 77,
    kParamPivotRelative = 78,
    kParamLifeTime = 79,
    kParamLifeVariation = 80,
    kParamLifeVariationFrequency = 81,
    kParamMotionRandomMagnitude = 82,
    kParamMotionRandomMagnitudeVariation = 83,
    kParamMotionRandomScale = 84,
    kParamMotionRandomScaleTrack = 85,
    kParamMotionRandomScaleTrackUse = 86,
    kParamChangeTime = 87,
    kParamChangeTimeTrack = 88,
    kParamChangeTimeTrackUse = 89,
    kParamRandomness = 90,
    kParamRandomnessTrack = 91,
    kParamRandomnessTrackUse = 92,
    kParamRenderMesh = 93,
    kParamMaterialParameters = 94,
    kParamMaterial = 95,
    kParamBounds = 96,
    kParamNoBufferObject = 97,
    kParamBufferUsage = 98,
    kParamVertexFormat = 99,
    kParamTrimming = 100,
    kParamTrimmingFile = 101,
    kParamFadeNearZero = 102,
    kParamFadeNearFull = 103,
    kParamFadeFarFull = 104,
    kParamFadeFarZero = 105,
    kParamLodDistances = 106,
    // A track setting is itself a pointer, so the lookup yields the address of a ParticleTrack,
    // which may hold null.
    kParamUpdateRateCurve = 107,
    kParamRateLodTrack = 108,
    kParamSizeLodTrack = 109,
    kParamTrimmingLodTrack = 110,
    kParamOrientationMode = 111,
    kParamKeepOrientation = 112,
    kParamAxesInLocalSpace = 113,
    kParamOrientationAxisA = 114,
    kParamOrientationAxisB = 115,
    kParamSpareFlag = 116,
    kParamSpareCount = 117,
    // One past the last id, so valid ids satisfy 0 <= id < 118. Raise it when appending an id.
    kParameterCount = 118,
};

}  // namespace vertix::particles
