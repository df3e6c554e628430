// Draws every particle as a flat quad, or as a convex polygon of 3 to 8
// corners when a trimming outline file hugs the visible part of each cell of
// the sprite sheet. Owned by the system's rendering component.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vertix/particles/particle_renderer.h"

namespace vertix::io {
class CFileSystem;
}

namespace vertix::particles {

// One outline record: a polygon of `corners` points per sheet cell, cells in
// row-major order, each polygon in its cell's own frame (-1..1, y up).
struct SParticleOutline {
    int32_t corners = 4;
    std::vector<float> points;  // rows x columns x corners (x, y) pairs
};

struct SParticleOutlineFile {
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<SParticleOutline> records;
};

// Reads a trimming outline file (version 2). Records stop at the end of the
// bytes; a record cut short keeps 0 for its missing points, and a claimed grid
// larger than the file could describe is refused. The record order is that
// of the file, except that a trailing 4-corner record is moved to the front
// (behind a first 3-corner one). False for a bad version or header.
bool parseParticleOutlines(const uint8_t* data, size_t size, SParticleOutlineFile& out);

// The index pattern and index count of a billboard index kind (0..11).
const uint16_t* billboardIndexPattern(int32_t kind);
uint32_t billboardIndexCount(int32_t kind);

class CParticleBillboardRenderer : public IParticleRenderer {
public:
    // Loads the outline file through the engine file system when `outlinePath`
    // is not empty; without it (or when it cannot be read) plain quads.
    CParticleBillboardRenderer(bool hasCentre, bool useOutline, const std::string& outlinePath,
                               io::CFileSystem* fileSystem);
    // The same over outline data already read (tests, and files read elsewhere).
    CParticleBillboardRenderer(bool hasCentre, SParticleOutlineFile outlines);
    ~CParticleBillboardRenderer() override;

    SharedParticleIndices setup(CParticleSystem& system) override;
    int32_t fill(CParticleSystem& system, const SParticleVertexTarget& target,
                 uint32_t firstVertex) override;
    uint32_t getVerticesPerParticle() const override { return vertexCount; }
    uint32_t getIndicesPerParticle() const override { return indexCount; }
    uint32_t getBufferVerticesPerParticle() const override { return bufferVertexCount; }
    uint32_t getBufferIndicesPerParticle() const override { return bufferIndexCount; }
    int32_t getIndexKind() const override;

    // Level 0 picks the last record, level 1 the first.
    void setTrimmingLevel(float level);

    bool hasCentre = false;
    CParticleSystem* system = nullptr;
    bool useOutline = false;
    int32_t outlineLevel = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<SParticleOutline> outlines;
    const float* cornerTable = nullptr;
    uint32_t vertexCount = 4, bufferVertexCount = 4, indexCount = 6, bufferIndexCount = 6;

private:
    void selectRecord(int32_t index);
    SharedParticleIndices indices_;
};

}  // namespace vertix::particles
