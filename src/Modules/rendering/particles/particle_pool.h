// The live particles of one particle-system node, the per-particle time step
// and the billboard vertices of a particle. The pool allocates its array on
// the first emission of a run and frees it when the last particle dies;
// removal moves the last record into the hole, so order is not kept. At most
// 500 particles live in one pool whatever its capacity.
#pragma once

#include <cstdint>
#include <memory>

#include "particle.h"

// The live limit of one pool.
constexpr uint32_t kMaxLiveParticles = 500;

// One vertex of the node's dynamic buffer: position, the particle's packed
// colour as is, texture coordinate.
struct SParticleVertex {
    float x, y, z;
    uint8_t color[4];
    float u, v;
};
static_assert(sizeof(SParticleVertex) == 24, "the node's vertex layout is 24 bytes");

class CParticlePool {
public:
    CParticlePool() = default;
    ~CParticlePool();
    CParticlePool(const CParticlePool&) = delete;
    CParticlePool& operator=(const CParticlePool&) = delete;

    // The size of the next allocation; a request above 1999 becomes 1.
    void SetMaxParticles(int32_t n);
    int32_t GetMaxParticles() const { return mMaxParticles; }
    // Allocates `maxParticles` reset records when no array exists.
    void Allocate();
    bool HasArray() const { return mItems != nullptr; }
    // The next free record, reset and owned by `node`; null without an array,
    // when the capacity is used up, or when 500 records are live.
    SParticle* Acquire(CParticleSystemState* node);
    // Moves the last live record over `index`; frees the array when none is
    // left.
    void Remove(uint32_t index);
    void Clear();

    uint32_t GetCount() const { return mCount; }
    uint32_t GetCapacity() const { return mCapacity; }
    uint32_t GetFree() const { return mCapacity - mCount; }
    SParticle& operator[](uint32_t index) { return mItems[index]; }
    const SParticle& operator[](uint32_t index) const { return mItems[index]; }

private:
    void freeArray();

    std::unique_ptr<SParticle[]> mItems;
    uint32_t mCount = 0;
    uint32_t mCapacity = 0;
    int32_t mMaxParticles = 64;
};

// Owner = node, alive, age 0, its mesh hidden, follow factor 0.
void ResetParticle(SParticle& particle, CParticleSystemState* node);
// Takes a mesh out of the scene when the kind leaves 6.
void SetParticleKind(SParticle& particle, int32_t kind);
// Vertices and indices of a billboard kind: 4/6 for kinds 0-2, 3/3 for 3-5,
// 0 for mesh particles and unknown kinds.
uint32_t GetKindVertexCount(int32_t kind);
uint32_t GetKindIndexCount(int32_t kind);
inline uint32_t GetParticleVertexCount(const SParticle& particle) {
    return GetKindVertexCount(particle.kind);
}
inline uint32_t GetParticleIndexCount(const SParticle& particle) {
    return GetKindIndexCount(particle.kind);
}

// One step of `step` seconds: tracks, affectors, then death or movement.
void UpdateParticle(SParticle& particle, float step);
// UpdateParticle for each of `count` particles in order.
void UpdateParticles(SParticle* particles, uint32_t count, float step);

// Writes the particle's quad or triangle at vertices[first...] (nothing for a
// mesh particle, whose mesh is placed instead). The caller's buffer holds at
// least first + GetParticleVertexCount(particle) vertices.
void BuildParticleVertices(SParticle& particle, SParticleVertex* vertices, uint32_t first,
                           CParticleSystemState& node);
