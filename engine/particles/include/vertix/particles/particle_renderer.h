// The interface every particle renderer shares, the atlas coordinate
// adjustment, and the index buffers shared by all systems whose particles use
// the same index pattern.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "vertix/ref_counted.h"

namespace vertix::video {
class CMaterial;
class CVertexStreams;
class ITexture;
class IVideoDriver;
}  // namespace vertix::video

namespace vertix::particles {

class CParticleSystem;

// What a renderer knows of the texture bound on one unit.
struct SParticleTextureUnit {
    bool present = false;
    bool inAtlas = false;
    float offsetU = 0.0f, offsetV = 0.0f;
    float scaleU = 1.0f, scaleV = 1.0f;
    float halfTexelU = 0.0f, halfTexelV = 0.0f;
};

// Moves (u, v) into the unit's atlas region; `corner` is +1 for the first
// corner of a rectangle, -1 for the opposite one and 0 for mesh coordinates,
// so the half texel keeps filtering inside the region.
void adjustTexcoord(const SParticleTextureUnit& unit, float corner, float& u, float& v);

// Vertex streams mapped for one fill: each stream is a base pointer and a byte
// stride; a null base means the stream is absent. Texture unit k (1..8) is
// texcoords[k - 1]. Bases point at the buffer's vertex 0 and `capacity` is
// the buffer's vertex count.
struct SParticleVertexTarget {
    struct SStream {
        uint8_t* base = nullptr;
        size_t stride = 0;
        float* at(size_t vertex) const { return reinterpret_cast<float*>(base + vertex * stride); }
    };
    SStream position, normal, color, custom;
    SStream texcoords[8];
    size_t capacity = 0;
};

// Index data of one kind, shared by every registered system of that kind.
struct SSharedParticleIndices {
    std::vector<uint16_t> indices;
};
using SharedParticleIndices = std::shared_ptr<const SSharedParticleIndices>;

// The index kinds: billboards 0-11, ribbon 12, mesh instances 14.
constexpr int32_t kParticleIndexKinds = 15;

class IParticleRenderer {
public:
    virtual ~IParticleRenderer() = default;
    // Reads the texture units 1 to 8 of the system's material (its current
    // technique's first pass) and adds a coordinate stream to the system's
    // vertex format for each unit the pass samples.
    void refreshTextureInfo(CParticleSystem& system);
    // The same, only when the system's material, its technique or a texture
    // its pass samples changed since the last read; every fill calls it.
    void refreshTextureInfoWhenChanged(CParticleSystem& system);
    // Prepares the index data the draw will use; answers them (shared or own).
    virtual SharedParticleIndices setup(CParticleSystem& system) = 0;
    // Writes the live particles from `firstVertex` on; answers how many
    // particles (a ribbon: segments) were written.
    virtual int32_t fill(CParticleSystem& system, const SParticleVertexTarget& target,
                         uint32_t firstVertex) = 0;
    virtual uint32_t getVerticesPerParticle() const = 0;
    virtual uint32_t getIndicesPerParticle() const = 0;
    virtual uint32_t getBufferVerticesPerParticle() const { return getVerticesPerParticle(); }
    virtual uint32_t getBufferIndicesPerParticle() const { return getIndicesPerParticle(); }
    virtual int32_t getUnused() const { return 0; }
    virtual int32_t getIndexKind() const = 0;

    SParticleTextureUnit textureUnits[8];
    int32_t mapFlags = 0;
    const uint16_t* indexPattern = nullptr;

private:
    const video::CMaterial* readMaterial_ = nullptr;
    uint8_t readTechnique_ = 0;
    // The sampled parameters and the textures they held when read.
    std::vector<std::pair<uint16_t, const video::ITexture*>> readTextures_;
};

// New vertex streams for the attributes of `mask`, interleaved in one buffer
// of client memory that the driver sizes before the first fill. Without a
// driver the streams have no buffer and nothing is drawn.
Ref<video::CVertexStreams> createVertexStreams(video::IVideoDriver* driver, uint32_t mask);

// Vertices a fill may write from `firstVertex`: 16-bit indices reach vertex
// 65535 at most.
size_t mappableVertices(uint32_t firstVertex, size_t wanted);

// Registers (system, count) in the kind's registry, count being the system's
// particle budget (the reservation when there is no limit), and answers the
// kind's index data, rebuilt when the largest count outgrew it. Thread-safe:
// systems update on several threads at once.
SharedParticleIndices registerIndexBuffer(int32_t kind, const IParticleRenderer& renderer,
                                          const CParticleSystem& system);
// Removes the system's pair; the data shrink to the new largest count while
// another holder remains, and are released when nobody else holds them.
// `held` is the departing system's own reference, dropped here.
void unregisterIndexBuffer(int32_t kind, const CParticleSystem& system,
                           SharedParticleIndices& held);
// The kind's current data (null when released), for tests and the draw.
SharedParticleIndices sharedIndexBuffer(int32_t kind);

}  // namespace vertix::particles
