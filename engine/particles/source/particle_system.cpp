/*
 * Gives access to a particle system's settings by numeric id and manages the lifetime of what its
 * components own. Each component answers the ids of its own fields with their addresses and the
 * rest with null. The system asks the components in turn until a table of byte offsets has been
 * built from one system, after which a lookup is a single array read. The particle array is
 * resized here too, with its records taken from and returned to the shared manager.
 */
#include "vertix/particles/particle_system.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>

#include "vertix/animation/animation_streaming_manager.h"
#include "vertix/particles/particle_emitter_shapes.h"
#include "vertix/particles/particle_force.h"
#include "vertix/particles/particle_system_manager.h"
#include "vertix/scene/mesh.h"

namespace vertix::particles {
namespace {

// Byte offsets of every setting from the start of the complete object, -1
// for an id nothing answers. Every system has the same layout, so the table
// built from the first serves all of them.
int64_t gParameterOffsets[kParameterCount];
// Stored with release after the whole table is written and loaded with acquire, so a thread that
// sees true also sees every offset.
std::atomic<bool> gParameterTableBuilt{false};

}  // namespace

// Noise offsets drawn in CParticleSystem::reset() are positions in a table of this kind, so it is
// prepared before any system can be reset.
CParticleSystemBase::CParticleSystemBase() {
    buildParticleNoiseTable();
}

// The streaming manager may be absent, and the context is then left alone.
CParticleSystemBase::~CParticleSystemBase() {
    if (animationContext != nullptr) {
        if (auto* streaming = AnimationStreamingManager::getInstance()) {
            streaming->releaseChunk(animationContext);
        }
    }
}

// The caller gets an untyped address and must know the field's type from the id. Array members are
// returned without an ampersand, so the address is that of their first element. A null result
// means only that the id is not answered by this component.
void* CParticleSystemBase::getParameterPointer(int32_t id) {
    switch (id) {
        case kParamAnimationContext:
            return &animationContext;
        case kParamRendererKind:
            return &rendererKind;
        case kParamLocalSpace:
            return &localSpace;
        case kParamScaleSizes:
            return &scaleSizes;
        case kParamScaleVelocity:
            return &scaleVelocity;
        case kParamName:
            return &name;
        case kParamLodDistances:
            return lodDistances;
        case kParamOrientationMode:
            return &orientationMode;
        case kParamKeepOrientation:
            return &keepOrientation;
        case kParamAxesInLocalSpace:
            return &axesInLocalSpace;
        case kParamOrientationAxisA:
            return orientationAxisA;
        case kParamOrientationAxisB:
            return orientationAxisB;
        default:
            return nullptr;
    }
}

// Never grows the vector beyond its capacity: with room for 100, a request for 150 ends at 100.
// Space must therefore be reserved through the manager first, and a system without any gets no
// particles. Because nothing is reallocated, growing leaves pointers into the array valid.
void CParticleSystemBase::resizeParticles(size_t count) {
    if (count > particles.capacity()) {
        count = particles.capacity();
    }
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    // Removal is from the back, so callers that want to keep certain particles must move them to
    // the front first, as the step does with its survivors.
    while (particles.size() > count) {
        manager.freeParticle(particles.back());
        particles.pop_back();
    }
    while (particles.size() < count) {
        particles.push_back(manager.allocateParticle());
    }
}

// Only hands out addresses. A value written through one takes effect without any check or
// notification, so a new particle limit, for example, does not by itself change the reservation.
void* CParticleEmission::getParameterPointer(int32_t id) {
    switch (id) {
        case kParamRate:
            return &rate;
        case kParamRateTrack:
            return &rateTrack;
        case kParamRateTrackMode:
            return &rateTrackMode;
        case kParamRateScale:
            return &rateScale;
        case kParamRateVariation:
            return &rateVariation;
        case kParamRateVariationFrequency:
            return &rateVariationFrequency;
        case kParamMaxParticles:
            return &maxParticles;
        case kParamReservedParticles:
            return &reservedParticles;
        case kParamEmissionMode:
            return &mode;
        case kParamRateLodTrack:
            return &rateLodTrack;
        default:
            return nullptr;
    }
}

// The ids cover the settings of a life span. The age that the step compares with 1 to find the
// dead belongs to each particle and is not reachable here.
void* CParticleLife::getParameterPointer(int32_t id) {
    switch (id) {
        case kParamLifeTime:
            return &lifeTime;
        case kParamLifeVariation:
            return &lifeVariation;
        case kParamLifeVariationFrequency:
            return &lifeVariationFrequency;
        default:
            return nullptr;
    }
}

// size, referenceExtents and the variation fields are arrays, while uniformVariation and the track
// fields are single values whose own address is returned. For a track that is the address of the
// member, not of what it may refer to.
void* CParticleSize::getParameterPointer(int32_t id) {
    switch (id) {
        case kParamSize:
            return size;
        case kParamReferenceExtents:
            return referenceExtents;
        case kParamUniformVariation:
            return &uniformVariation;
        case kParamSizeVariation:
            return sizeVariation;
        case kParamSizeVariationFrequency:
            return sizeVariationFrequency;
        case kParamInitialSizeFactor:
            return initialSizeFactor;
        case kParamSizeTrack:
            return &sizeTrack;
        case kParamSizeTrackUse:
            return &sizeTrackUse;
        case kParamSizeLodTrack:
            return &sizeLodTrack;
        default:
            return nullptr;
    }
}

// Creates the shape at construction, so it does not depend on a first reset(). The step still
// tests it for null before restarting it.
CParticleEmitter::CParticleEmitter() {
    createShape();
}

// The shape is owned outright and deleted, whereas the mesh is given up with drop().
CParticleEmitter::~CParticleEmitter() {
    delete shape;
    if (mesh != nullptr) {
        mesh->drop();
    }
}

void* CParticleEmitter::getParameterPointer(int32_t id) {
    switch (id) {
        // Storing a new type only changes this field. The shape object is made by createShape(),
        // which reset() calls.
        case kParamShapeType:
            return &shapeType;
        case kParamDimensionA:
            return &dimensionA;
        case kParamDimensionB:
            return &dimensionB;
        case kParamDimensionC:
            return &dimensionC;
        // This is the address of the mesh pointer itself. The destructor calls drop() on whatever
        // is stored there, so code that replaces the mesh has to settle the reference of the old
        // one and leave one for the new.
        case kParamEmitterMesh:
            return &mesh;
        case kParamPlacementMode:
            return &placementMode;
        case kParamUseFixedBounds:
            return &useFixedBounds;
        case kParamFixedBounds:
            return fixedBounds;
        default:
            return nullptr;
    }
}

// Direction, its variation and the inherit factors are arrays; the other ids lead to single
// values.
void* CParticleMotion::getParameterPointer(int32_t id) {
    switch (id) {
        case kParamDirection:
            return direction;
        case kParamDirectionVariation:
            return directionVariation;
        case kParamDirectionVariationFrequency:
            return directionVariationFrequency;
        // The ribbon renderer reads this flag as well: for a local-space system it then applies
        // only the world translation to positions, not the rotation.
        case kParamDirectionInWorld:
            return &directionInWorld;
        case kParamSpeed:
            return &speed;
        case kParamSpeedVariation:
            return &speedVariation;
        case kParamSpeedVariationFrequency:
            return &speedVariationFrequency;
        case kParamSpeedScale:
            return &speedScale;
        case kParamSpeedScaleTrack:
            return &speedScaleTrack;
        case kParamSpeedScaleTrackUse:
            return &speedScaleTrackUse;
        case kParamInheritFactors:
            return inheritFactors;
        case kParamInheritInLocalSpace:
            return &inheritInLocalSpace;
        case kParamMotionRandomMagnitude:
            return &motionRandomMagnitude;
        case kParamMotionRandomMagnitudeVariation:
            return &motionRandomMagnitudeVariation;
        case kParamMotionRandomScale:
            return &motionRandomScale;
        case kParamMotionRandomScaleTrack:
            return &motionRandomScaleTrack;
        case kParamMotionRandomScaleTrackUse:
            return &motionRandomScaleTrackUse;
        case kParamChangeTime:
            return &changeTime;
        case kParamChangeTimeTrack:
            return &changeTimeTrack;
        case kParamChangeTimeTrackUse:
            return &changeTimeTrackUse;
        case kParamRandomness:
            return &randomness;
        case kParamRandomnessTrack:
            return &randomnessTrack;
        case kParamRandomnessTrackUse:
            return &randomnessTrackUse;
        default:
            return nullptr;
    }
}

// Several settings come as a value with a variation and a variation frequency beside it, each
// under its own id, so setting one leaves the others as they were.
void* CParticleRotation::getParameterPointer(int32_t id) {
    switch (id) {
        case kParamSpin:
            return &spin;
        case kParamSpinVariation:
            return &spinVariation;
        case kParamSpinVariationFrequency:
            return &spinVariationFrequency;
        case kParamSpinScale:
            return &spinScale;
        case kParamSpinScaleTrack:
            return &spinScaleTrack;
        case kParamSpinScaleTrackUse:
            return &spinScaleTrackUse;
        case kParamAngle:
            return &angle;
        case kParamAngleMode:
            return &angleMode;
        case kParamAngleVariation:
            return &angleVariation;
        case kParamAngleVariationFrequency:
            return &angleVariationFrequency;
        case kParamAxis:
            return axis;
        case kParamAxisVariation:
            return axisVariation;
        case kParamAxisVariationFrequency:
            return axisVariationFrequency;
        case kParamAxisToWorld:
            return &axisToWorld;
        case kParamVelocityAlign:
            return &velocityAlign;
        case kParamPivot:
            return pivot;
        case kParamPivotRelative:
            return &pivotRelative;
        default:
            return nullptr;
    }
}

// Base color, its variation, the variation's frequency and the custom attribute are arrays. The
// tile and flip settings are single values.
void* CParticleColor::getParameterPointer(int32_t id) {
    switch (id) {
        case kParamUvTrack:
            return &uvTrack;
        case kParamUvPeriod:
            return &uvPeriod;
        case kParamColorTrack:
            return &colorTrack;
        case kParamColorPeriod:
            return &colorPeriod;
        case kParamBaseColor:
            return baseColor;
        case kParamColorVariation:
            return colorVariation;
        case kParamColorVariationFrequency:
            return colorVariationFrequency;
        case kParamVariationMode:
            return &variationMode;
        case kParamCustomAttribute:
            return customAttribute;
        case kParamCustomAttributeTrack:
            return &customAttributeTrack;
        case kParamCustomAttributeTrackUse:
            return &customAttributeTrackUse;
        case kParamTileColumns:
            return &tileColumns;
        case kParamTileRows:
            return &tileRows;
        case kParamTileMode:
            return &tileMode;
        case kParamFlipU:
            return &flipU;
        case kParamFlipV:
            return &flipV;
        default:
            return nullptr;
    }
}

// The bounds start inverted, minimum at the largest float and maximum at its negative, so the
// first point merged in replaces all six. A first point of (1, 2, 3) gives min(big, 1) = 1 and
// max(-big, 1) = 1 on x.
CParticleRendering::CParticleRendering() {
    const float big = std::numeric_limits<float>::max();
    bounds[0] = bounds[1] = bounds[2] = big;
    bounds[3] = bounds[4] = bounds[5] = -big;
    // About 1.8e19, chosen so that its square still fits in a float. Both far fade distances start
    // there, which puts the far fade out of reach until they are set.
    infiniteDistance = std::sqrt(big) - 1.0f;
    fadeFarFull = infiniteDistance;
    fadeFarZero = infiniteDistance;
}

void* CParticleRendering::getParameterPointer(int32_t id) {
    switch (id) {
        case kParamSortMode:
            return &sortMode;
        case kParamSkipInvisible:
            return &skipInvisible;
        // A different field from the emitter's mesh, though both members have the same name. The
        // separate ids keep them apart.
        case kParamRenderMesh:
            return &mesh;
        case kParamMaterialParameters:
            return &materialParameters;
        case kParamMaterial:
            return &material;
        // Six floats in a row: the minimum corner, then the maximum corner.
        case kParamBounds:
            return bounds;
        case kParamNoBufferObject:
            return &noBufferObject;
        case kParamBufferUsage:
            return &bufferSettings;
        case kParamVertexFormat:
            return &vertexFormat;
        case kParamTrimming:
            return &trimming;
        case kParamTrimmingFile:
            return &trimmingFile;
        case kParamFadeNearZero:
            return &fadeNearZero;
        case kParamFadeNearFull:
            return &fadeNearFull;
        case kParamFadeFarFull:
            return &fadeFarFull;
        case kParamFadeFarZero:
            return &fadeFarZero;
        case kParamTrimmingLodTrack:
            return &trimmingLodTrack;
        case kParamSpareFlag:
            return &spareFlag;
        case kParamSpareCount:
            return &spareCount;
        default:
            return nullptr;
    }
}

// The list owns the second member of each entry, so a force put into it must come from new and
// must not be deleted elsewhere.
CParticleForceList::~CParticleForceList() {
    for (auto& entry : entries) {
        delete entry.second;
    }
}

// The one id gives the address of the whole container. An entry erased through it is not deleted,
// since only the destructor here frees the forces.
void* CParticleForceList::getParameterPointer(int32_t id) {
    return id == kParamForces ? &entries : nullptr;
}

CParticleSystem::CParticleSystem() = default;

// Records return to the pool first, because releaseParticles() discards the vector without freeing
// what it points to. The manager's list entry is not removed here; releaseSystem() does that and
// has to come before the deletion.
CParticleSystem::~CParticleSystem() {
    CParticleSystemManager& manager = CParticleSystemManager::getInstance();
    for (SParticle* p : particles) {
        manager.freeParticle(p);
    }
    particles.clear();
    manager.releaseParticles(*this);
}

// The qualified calls reach each component's own version even if the method is virtual. An
// unqualified call would pick the most derived override, which itself comes back here while the
// table is not built. The first component to answer wins, so an id must belong to only one.
void* CParticleSystem::findParameterSlow(int32_t id) {
    if (void* p = CParticleEmission::getParameterPointer(id))
        return p;
    if (void* p = CParticleEmitter::getParameterPointer(id))
        return p;
    if (void* p = CParticleLife::getParameterPointer(id))
        return p;
    if (void* p = CParticleSize::getParameterPointer(id))
        return p;
    if (void* p = CParticleMotion::getParameterPointer(id))
        return p;
    if (void* p = CParticleForceList::getParameterPointer(id))
        return p;
    if (void* p = CParticleRotation::getParameterPointer(id))
        return p;
    if (void* p = CParticleColor::getParameterPointer(id))
        return p;
    if (void* p = CParticleRendering::getParameterPointer(id))
        return p;
    if (void* p = CParticleSystemBase::getParameterPointer(id))
        return p;
    return id == kParamUpdateRateCurve ? &updateRateCurve : nullptr;
}

void* CParticleSystem::getParameterPointer(int32_t id) {
    // The range test protects the table index below and also turns away ids that no component
    // could know.
    if (id < 0 || id >= kParameterCount) {
        return nullptr;
    }
    if (!gParameterTableBuilt.load(std::memory_order_acquire)) {
        return findParameterSlow(id);
    }
    // An offset of 128 gives the address 128 bytes into this object, and -1 gives null.
    const int64_t offset = gParameterOffsets[id];
    return offset < 0 ? nullptr : reinterpret_cast<char*>(this) + offset;
}

bool particleParameterTableBuilt() {
    return gParameterTableBuilt.load(std::memory_order_acquire);
}

// Two threads must not fill the table at once. createSystem() calls this while holding the
// manager's list lock, and later calls return at the flag.
void buildParticleParameterTable(CParticleSystem& system) {
    if (particleParameterTableBuilt()) {
        return;
    }
    char* start = reinterpret_cast<char*>(&system);
    for (int32_t id = 0; id < kParameterCount; ++id) {
        void* p = system.findParameterSlow(id);
        // The difference is measured from the start of the complete system, which is the same base
        // that getParameterPointer() adds it to.
        gParameterOffsets[id] = p == nullptr ? -1 : static_cast<char*>(p) - start;
    }
    gParameterTableBuilt.store(true, std::memory_order_release);
}

}  // namespace vertix::particles
