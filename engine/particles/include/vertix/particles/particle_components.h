// The components a particle system is assembled from. Each owns one aspect
// of the particles and answers the parameter ids of its own settings; all of
// them share the one virtual base.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vertix/particles/particle_renderer.h"
#include "vertix/particles/particle_system_base.h"
#include "vertix/video/material.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/vertex_streams_cache.h"

namespace vertix::io {
class CFileSystem;
}

namespace vertix::scene {
class IMesh;
}

namespace vertix::video {
class IVideoDriver;
}

namespace vertix::particles {

class IParticleEmitterShape;
class IParticleForce;

// How many particles are born each step, and the system's reservation.
class CParticleEmission : public virtual CParticleSystemBase {
public:
    void* getParameterPointer(int32_t id) override;
    // Makes room for the step's newborns and answers the list position of
    // the first; the end of the list when nothing was born.
    size_t emit();
    void reset();
    void onFirstUpdate();

    float carry = 0.0f;
    float rate = 1.0f;
    int32_t rateTrackMode = 0;
    ParticleTrack rateTrack = nullptr;
    float rateScale = 1.0f;
    float rateVariation = 0.0f;
    float rateVariationFrequency = 0.0f;
    int32_t maxParticles = 0;
    int32_t reservedParticles = 0;
    ParticleTrack rateLodTrack = nullptr;
    int32_t mode = 0;
    float previousOrigin[3] = {0, 0, 0};
    bool stopped = false;
    // An unbounded system held at the manager's budget says so once.
    bool budgetReached = false;
};

// Life span and ageing.
class CParticleLife : public virtual CParticleSystemBase {
public:
    void* getParameterPointer(int32_t id) override;
    void birth(SParticle** first, SParticle** last);
    // Ages the particles that lived before this step's births.
    void age(SParticle** first, SParticle** last);

    float lifeTime = 0.0f;
    float lifeVariation = 0.0f;
    float lifeVariationFrequency = 0.0f;
};

// Birth size and its change over life and distance.
class CParticleSize : public virtual CParticleSystemBase {
public:
    void* getParameterPointer(int32_t id) override;
    // Measures the rendering mesh (parameter 93) into `referenceExtents`.
    void reset();
    void birth(SParticle** first, SParticle** last);
    void update(SParticle** first, SParticle** last);

    float size[3] = {1, 1, 1};
    float referenceExtents[3] = {1, 1, 1};
    float sizeVariation[3] = {0, 0, 0};
    float sizeVariationFrequency[3] = {0, 0, 0};
    bool uniformVariation = false;
    float initialSizeFactor[3] = {1, 1, 1};
    ParticleTrack sizeTrack = nullptr;
    int32_t sizeTrackUse = 1;
    ParticleTrack sizeLodTrack = nullptr;
};

// Owns the emitter shape and places the newborns; life and size live in it.
class CParticleEmitter : public CParticleLife, public CParticleSize {
public:
    CParticleEmitter();
    ~CParticleEmitter() override;
    void* getParameterPointer(int32_t id) override;
    // Rebuilds the shape that `shapeType` names (also at every reset).
    void createShape();
    void onFirstUpdate();
    // Writes the positions of the newborns [first, last).
    void placeNewborn(SParticle** first, SParticle** last);
    void setMesh(scene::IMesh* mesh, const char* name);

    int32_t shapeType = 0;
    IParticleEmitterShape* shape = nullptr;
    float dimensionA = 2.0f;
    float dimensionB = 2.0f;
    float dimensionC = 2.0f;
    scene::IMesh* mesh = nullptr;
    std::string meshName;
    int32_t placementMode = 1;
    bool useFixedBounds = false;
    float fixedBounds[6] = {0, 0, 0, 0, 0, 0};
};

// Birth direction and speed, speed scale, integration and wandering.
class CParticleMotion : public virtual CParticleSystemBase {
public:
    void* getParameterPointer(int32_t id) override;
    void birth(SParticle** first, SParticle** last);
    void applySpeedScale(SParticle** first, SParticle** last);
    void integrate(SParticle** first, SParticle** last);
    void reset() { snapshotAge = 0.0f; }

    float snapshotAge = 0.0f;
    float direction[3] = {0, 0, 0};
    float directionVariation[3] = {0, 0, 0};
    float directionVariationFrequency[3] = {0, 0, 0};
    float speed = 0.0f;
    float speedVariation = 0.0f;
    float speedVariationFrequency = 0.0f;
    float speedScale = 0.0f;
    ParticleTrack speedScaleTrack = nullptr;
    int32_t speedScaleTrackUse = 1;
    float inheritFactors[3] = {0, 0, 0};
    float motionRandomMagnitude = 0.0f;
    float motionRandomMagnitudeVariation = 0.0f;
    float changeTime = 0.0f;
    ParticleTrack changeTimeTrack = nullptr;
    int32_t changeTimeTrackUse = 1;
    float randomness = 0.0f;
    ParticleTrack randomnessTrack = nullptr;
    int32_t randomnessTrackUse = 1;
    float motionRandomScale = 1.0f;
    ParticleTrack motionRandomScaleTrack = nullptr;
    int32_t motionRandomScaleTrackUse = 1;
    bool directionInWorld = false;
    bool inheritInLocalSpace = false;
};

// Spin, angle, axis and pivot.
class CParticleRotation : public virtual CParticleSystemBase {
public:
    void* getParameterPointer(int32_t id) override;
    virtual bool hasWorldAxis() const { return axisToWorld > 0; }
    void birth(SParticle** first, SParticle** last);
    void update(SParticle** first, SParticle** last);

    float spin = 0.0f;
    float spinVariation = 0.0f;
    float spinVariationFrequency = 0.0f;
    float angle = 0.0f;
    float angleVariation = 0.0f;
    float angleVariationFrequency = 0.0f;
    float axis[3] = {0, 0, 0};
    float axisVariation[3] = {0, 0, 0};
    float axisVariationFrequency[3] = {0, 0, 0};
    int32_t angleMode = 0;
    int32_t velocityAlign = 0;
    float pivot[3] = {0, 0, 0};
    bool pivotRelative = true;
    float spinScale = 0.0f;
    ParticleTrack spinScaleTrack = nullptr;
    int32_t spinScaleTrackUse = 1;
    int32_t axisToWorld = 0;
};

// Colour, sprite-sheet cell, flips and custom attribute.
class CParticleColor : public virtual CParticleSystemBase {
public:
    void* getParameterPointer(int32_t id) override;
    void birth(SParticle** first, SParticle** last);
    void update(SParticle** first, SParticle** last);
    void reset() { tileCounter = 0; }

    ParticleTrack uvTrack = nullptr;
    float uvPeriod = 0.0f;
    ParticleTrack colorTrack = nullptr;
    float colorPeriod = 0.0f;
    uint8_t baseColor[4] = {255, 255, 255, 255};
    float colorVariation[4] = {0, 0, 0, 0};
    float colorVariationFrequency[4] = {0, 0, 0, 0};
    int32_t tileColumns = 1;
    int32_t tileRows = 1;
    int32_t tileCounter = 0;
    int32_t tileMode = 0;
    int32_t flipU = 0;
    int32_t flipV = 0;
    int32_t variationMode = 0;
    uint32_t customAttribute[4] = {0x3F800000u, 0x3F800000u, 0x3F800000u, 0x3F800000u};
    ParticleTrack customAttributeTrack = nullptr;
    int32_t customAttributeTrackUse = 0;
};

// Drawing preparation: the renderer, the vertex streams it fills and the
// driver buffer object they live in, the camera fade, bounds and sort order.
class CParticleRendering : public virtual CParticleSystemBase {
public:
    CParticleRendering();
    ~CParticleRendering() override;
    void* getParameterPointer(int32_t id) override;
    // Rebuilds the renderer by the renderer kind; a kind without a renderer
    // leaves none, so the system draws nothing.
    void reset();
    // The renderer registers its index data for the system's budget.
    void reserveBuffers();
    void releaseBuffers();
    // After every other component's update: camera fade, sort keys, bounds,
    // sort order and the trimming level.
    void prepare(SParticle** first, SParticle** last);
    // The renderer writes the live particles into the mapped streams and the
    // draw ranges are set; false when nothing was written.
    bool fillBuffers(const SParticleVertexTarget& target);
    // The same into `vertexBuffer`, mapped for the fill.
    bool fillBuffers();
    // 4 when `vertexBuffer` can be filled and drawn (at once with a buffer
    // object, else the driver's answer); endFill closes what it opened.
    uint32_t beginFill();
    void endFill();
    // The draw of the last fill: the shared indices in `drawDescription`.
    video::CPrimitiveStream& getDrawDescription();

    std::unique_ptr<IParticleRenderer> renderer;
    SharedParticleIndices indices;
    // Where the billboard renderer opens its trimming outline file.
    io::CFileSystem* fileSystem = nullptr;
    video::IVideoDriver* driver = nullptr;
    scene::IMesh* mesh = nullptr;
    // The node's material (counted): the renderers read its texture units,
    // the node draws with it.
    Ref<video::CMaterial> materialParameters;
    void* material = nullptr;
    Ref<video::CVertexStreams> vertexBuffer;
    video::CPrimitiveStream drawDescription;
    // The shared indices as the driver reads them: client memory that
    // points at `indices` for the draw.
    Ref<video::IBuffer> indexBuffer;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    uint16_t spareValueA = 255;
    uint16_t spareValueB = 6;
    bool noBufferObject = false;
    struct SBufferSettings {
        int32_t usage = 6;
        int32_t kind = 2;
        bool flag = false;
    } bufferSettings;
    std::unique_ptr<video::CVertexStreamsCache> bufferObject;
    uint32_t vertexFormat = 0;
    float bounds[6];
    float infiniteDistance;
    float fadeNearZero = 0.0f;
    float fadeNearFull = 0.0f;
    float fadeFarFull;
    float fadeFarZero;
    int32_t sortMode = 1;
    int32_t spareCount = 10;
    bool spareFlag = false;
    bool skipInvisible = true;
    bool trimming = false;
    std::string trimmingFile;
    ParticleTrack trimmingLodTrack = nullptr;
};

// The forces bound to the system, applied in order each step.
class CParticleForceList : public virtual CParticleSystemBase {
public:
    ~CParticleForceList() override;
    void* getParameterPointer(int32_t id) override;
    // Takes ownership; answers the number of entries after the append. An
    // entry's id is its binding's position among the system's bindings.
    size_t add(IParticleForce* force);
    // Destroys the entry `id` and renumbers those behind it.
    void remove(int64_t id);
    void reset();
    void birth(SParticle**, SParticle**) {}
    void applyAll(SParticle** first, SParticle** last);

    std::vector<std::pair<int64_t, IParticleForce*>> entries;
    bool dirty = false;
};

}  // namespace vertix::particles
