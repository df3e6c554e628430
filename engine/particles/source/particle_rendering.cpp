/*
 * Turns a particle system's live records into something drawable: it picks a renderer, owns the
 * vertex and index buffers, orders and fades the particles, and leaves a finished draw
 * description. reset() comes first, since it builds the renderer that the other steps depend on;
 * reserveBuffers() then obtains the shared indices and the vertex streams. prepare() works on an
 * array of record pointers and yields bounds, faded alphas and draw order. beginFill() and
 * endFill() bracket a driver update when no buffer object is held, while fillBuffers() writes the
 * vertices and sets the index and vertex ranges that getDrawDescription() hands out.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "particle_tracks.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/transform_box.h"
#include "vertix/particles/particle_billboard_renderer.h"
#include "vertix/particles/particle_components.h"
#include "vertix/particles/particle_mesh_renderer.h"
#include "vertix/particles/particle_ribbon_renderer.h"
#include "vertix/particles/particle_system.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/buffer.h"
#include "vertix/video/vertex_attribute.h"
#include "vertix/video/vertex_streams_cache.h"
#include "vertix/video/video_driver.h"

namespace vertix::particles {

CParticleRendering::~CParticleRendering() {
    releaseBuffers();
}

// Rebuilds whatever depends on the renderer kind. The old buffers go back to the driver first,
// while the streams and format they were made with are still in place. No new ones are reserved
// here; that is left to reserveBuffers().
void CParticleRendering::reset() {
    releaseBuffers();
    bufferObject.reset();
    // The renderer leaves its shared index data before a new one is built,
    // so a kind without a renderer never keeps drawing through the old one.
    indices.reset();
    renderer.reset();
    switch (rendererKind) {
        case 0: {
            auto billboard = std::make_unique<CParticleBillboardRenderer>(
                (vertexFormat & (1u << 15)) != 0, trimming, trimmingFile, fileSystem);
            renderer = std::move(billboard);
            break;
        }
        case 1: {
            // The mesh drawn per particle is the first buffer of the mesh.
            Ref<scene::CMeshBuffer> buffer =
                mesh != nullptr && mesh->getBufferCount() > 0 ? mesh->getBuffer(0) : nullptr;
            renderer = std::make_unique<CParticleMeshRenderer>(buffer.get());
            break;
        }
        case 2:
            renderer = std::make_unique<CParticleRibbonRenderer>();
            break;
        default:
            break;
    }
    // A kind outside 0 to 2 leaves the renderer null; reserveBuffers(), beginFill() and
    // fillBuffers() then stop early.
    if (renderer) {
        // Reading the material also adds a bit to the system's vertex format for each texture unit
        // in use, so it has to happen before streams are built from that format.
        renderer->refreshTextureInfo(*getSystem());
        renderer->mapFlags = 1;
    }
    // Negative and oversized distances both mean no far fade. prepare() compares with
    // infiniteDistance to decide whether fading can be skipped, so the value must be exactly that.
    if (fadeFarFull < 0.0f || fadeFarFull > infiniteDistance) {
        fadeFarFull = infiniteDistance;
    }
    if (fadeFarZero < 0.0f || fadeFarZero > infiniteDistance) {
        fadeFarZero = infiniteDistance;
    }
}

// Gets the renderer's shared indices and new vertex streams, then asks the driver for room for the
// full particle budget, so that later fills need not grow it.
void CParticleRendering::reserveBuffers() {
    if (!renderer) {
        return;
    }
    CParticleSystem& system = *getSystem();
    indices = renderer->setup(system);
    vertexBuffer = createVertexStreams(driver, vertexFormat);
    // In this mode the streams keep the buffer createVertexStreams() gave them, and the driver
    // reserves nothing.
    if (noBufferObject) {
        bufferObject.reset();
        return;
    }
    // Without a particle limit the reservation is the most that can live.
    const int64_t budget = system.maxParticles > 0 ? system.maxParticles : system.reservedParticles;
    if (driver == nullptr || vertexBuffer == nullptr || budget <= 0) {
        return;
    }
    // 16-bit indices reach no further than vertex 65535.
    const uint64_t vertices = std::min<uint64_t>(
        static_cast<uint64_t>(budget) * renderer->getBufferVerticesPerParticle(), 65536u);
    // With 4 vertices a particle, a budget of 1000 reserves 4000 vertices, while 20000 would need
    // 80000 and is cut to 65536.
    driver->prepareDynamicBuffer(bufferObject, static_cast<uint32_t>(vertices), vertexFormat,
                                 *vertexBuffer, static_cast<uint32_t>(bufferSettings.usage),
                                 static_cast<uint32_t>(bufferSettings.kind), bufferSettings.flag);
}

// Hands the dynamic reservation back to the driver. The vertex streams themselves stay referenced;
// only the buffer object is dropped.
void CParticleRendering::releaseBuffers() {
    if (!noBufferObject && vertexBuffer != nullptr && driver != nullptr) {
        driver->releaseDynamicBuffer(*vertexBuffer, vertexFormat, bufferObject.get());
    }
    bufferObject.reset();
}

// Opens a driver update sized for the particles alive now. A held buffer object already has its
// room, so there is nothing to open and success is returned at once.
uint32_t CParticleRendering::beginFill() {
    if (bufferObject) {
        return video::EVSCR_SUCCESS;
    }
    if (driver == nullptr || vertexBuffer == nullptr || !renderer) {
        return video::EVSCR_FAILURE;
    }
    const uint64_t vertices = static_cast<uint64_t>(getSystem()->particles.size()) *
                              renderer->getBufferVerticesPerParticle();
    // No vertices is reported as a failure, so there is nothing to draw; too many are clamped to
    // what 16-bit indices can reach.
    if (vertices == 0 || vertices > 65536u) {
        return vertices == 0 ? video::EVSCR_FAILURE
                             : driver->beginDynamicUpdate(65536u, vertexFormat, *vertexBuffer);
    }
    return driver->beginDynamicUpdate(static_cast<uint32_t>(vertices), vertexFormat, *vertexBuffer);
}

// Closes what beginFill() opened. The test on the buffer object mirrors the one there: with an
// object held, no update was begun.
void CParticleRendering::endFill() {
    if (bufferObject || driver == nullptr || vertexBuffer == nullptr) {
        return;
    }
    driver->endDynamicUpdate(*vertexBuffer, vertexFormat);
}

video::CPrimitiveStream& CParticleRendering::getDrawDescription() {
    return drawDescription;
}

namespace {

// Widens the box by a cube around the pivoted centre, without looking at the particle's rotation.
// A pivot of (3, 4, 0) and a size of 2 on each axis give r = 5 + 1 = 6, so x runs from position -
// 3 to position + 9.
void growBounds(float* box, const SParticle& p) {
    const float pivotLength =
        std::sqrt(p.pivot[0] * p.pivot[0] + p.pivot[1] * p.pivot[1] + p.pivot[2] * p.pivot[2]);
    const float r = pivotLength + std::max({p.size[0], p.size[1], p.size[2]}) * 0.5f;
    for (int i = 0; i < 3; ++i) {
        const float c = p.position[i] + p.pivot[i];
        box[i] = std::min(box[i], c - r);
        box[3 + i] = std::max(box[3 + i], c + r);
    }
}

// A faded alpha, from distances a file may set to anything: held inside a
// byte (not a number counts as 0), where converting a float out of its
// range is undefined. A far band of some 1e19 overflowed the scaled alpha.
uint8_t fadedAlpha(float alpha) {
    if (!(alpha > 0.0f)) {
        return 0;
    }
    return alpha < 255.0f ? static_cast<uint8_t>(alpha) : 255;
}

float squaredDistance(const float* a, const float* b) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

}  // namespace

// Computes bounds, fades alpha and sorts the pointers in [first, last); the records themselves do
// not move. Sorting comes last because the distance modes read the sortKey written by the loops
// above it.
void CParticleRendering::prepare(SParticle** first, SParticle** last) {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float* V = viewMatrix != nullptr ? viewMatrix : kIdentity;
    float camera[3];
    for (int i = 0; i < 3; ++i) {
        // Recovers the eye position from the view matrix by applying the transposed rotation to
        // the negated translation, which holds for a view without scale. An unrotated view with
        // translation (0, 0, -10) puts the camera at z = 10.
        camera[i] = V[3 + 4 * i] - (V[4 * i] * V[12] + V[4 * i + 1] * V[13] + V[4 * i + 2] * V[14]);
    }
    // Local particles store positions in the system's own space, so the camera is brought into
    // that space before distances are taken.
    if (localSpace && worldMatrix != nullptr) {
        const core::CMatrix4<float> world(worldMatrix);
        core::CMatrix4<float> inverse;
        // A singular matrix counts as the identity.
        if (world.getInverse(inverse)) {
            const float c[3] = {camera[0], camera[1], camera[2]};
            for (int r = 0; r < 3; ++r) {
                camera[r] = inverse[12 + r] + inverse[r] * c[0] + inverse[4 + r] * c[1] +
                            inverse[8 + r] * c[2];
            }
        }
    }
    const float big = std::numeric_limits<float>::max();
    // Starts inverted so that the first particle sets both ends. With fixed bounds no particle
    // widens it and it stays inverted.
    bounds[0] = bounds[1] = bounds[2] = big;
    bounds[3] = bounds[4] = bounds[5] = -big;
    CParticleSystem& system = *getSystem();
    const bool fixed = system.useFixedBounds;

    if (fadeNearFull > 0.0f || fadeFarFull < infiniteDistance) {
        // Bands are compared and blended in squared distance, which avoids a root per particle but
        // makes the ramp nonlinear. With near zero 1 and near full 3, a particle at distance 2 has
        // k = 4 and keeps (4 - 1) / (9 - 1) = 3/8 of its alpha: 200 becomes 75.
        const float zn = fadeNearZero * fadeNearZero, nf = fadeNearFull * fadeNearFull;
        const float ff = fadeFarFull * fadeFarFull, zf = fadeFarZero * fadeFarZero;
        for (SParticle** it = first; it != last; ++it) {
            SParticle& p = **it;
            const float k = squaredDistance(p.position, camera);
            p.sortKey = k;
            if (!fixed) {
                growBounds(bounds, p);
            }
            // The alpha is scaled in place and never restored: a particle
            // that stays in a fade band keeps losing alpha each step.
            const float alpha = p.color[3];
            if (k < zn || k > zf) {
                p.color[3] = 0;
            } else if (k < nf) {
                // The divisor cannot be zero: this branch needs zn <= k < nf.
                p.color[3] = fadedAlpha(alpha * (k - zn) / (nf - zn));
            } else if (k > ff) {
                // Both differences are zero or negative here, so the quotient lies between 0 and
                // 1. Far full 10 and far zero 20 at distance 15 give (225 - 400) / (100 - 400),
                // about 0.58.
                p.color[3] = fadedAlpha(alpha * (k - zf) / (ff - zf));
            }
        }
    } else {
        // Without fading, the distance is worked out only for the modes that sort by it; otherwise
        // sortKey keeps its old value.
        const bool distanceOrder = sortMode == 1 || sortMode == 3;
        for (SParticle** it = first; it != last; ++it) {
            SParticle& p = **it;
            if (distanceOrder) {
                p.sortKey = squaredDistance(p.position, camera);
            }
            if (!fixed) {
                growBounds(bounds, p);
            }
        }
    }
    // An empty box (no live particle) stays empty: transformed, its inverted
    // ends would make it the whole space.
    if (localSpace && !fixed && worldMatrix != nullptr && bounds[0] <= bounds[3]) {
        core::TransformBox(worldMatrix, bounds);
    }
    // Mode 1 puts the farthest first, 2 the oldest, 3 the nearest and 4 the youngest. Other values
    // keep the incoming order. Particles with equal keys may come out in any order, as std::sort
    // is not stable.
    switch (sortMode) {
        case 1:
            std::sort(first, last,
                      [](SParticle* a, SParticle* b) { return a->sortKey > b->sortKey; });
            break;
        case 2:
            std::sort(first, last, [](SParticle* a, SParticle* b) { return a->age > b->age; });
            break;
        case 3:
            std::sort(first, last,
                      [](SParticle* a, SParticle* b) { return a->sortKey < b->sortKey; });
            break;
        case 4:
            std::sort(first, last, [](SParticle* a, SParticle* b) { return a->age < b->age; });
            break;
        default:
            break;
    }
    // The cast below relies on rendererKind still being the kind reset() built the renderer for,
    // so a changed kind needs a reset() before this runs.
    if (trimming && rendererKind == 0 && renderer) {
        float level = 0.0f;
        if (trimmingLodTrack != nullptr && animationContext != nullptr) {
            // lodFactor is a fraction of the track's length: 0.5 on a 2000 ms track samples at
            // 1000 ms.
            level = sampleTrackFloat(trimmingLodTrack,
                                     lodFactor * static_cast<float>(trackSpanMs(trimmingLodTrack)));
        }
        static_cast<CParticleBillboardRenderer&>(*renderer).setTrimmingLevel(level);
    }
}

// Writes the vertices into memory the caller supplies and records the ranges to draw. On false the
// counts of the previous fill are left as they were.
bool CParticleRendering::fillBuffers(const SParticleVertexTarget& target) {
    if (!renderer) {
        return false;
    }
    renderer->refreshTextureInfoWhenChanged(*getSystem());
    const int32_t written = renderer->fill(*getSystem(), target, 0);
    if (written <= 0) {
        return false;
    }
    // The renderer reports particles, not vertices: 100 written at 6 indices and 4 vertices each
    // give 600 and 400.
    indexCount = written * static_cast<int32_t>(renderer->getIndicesPerParticle());
    vertexCount = written * static_cast<int32_t>(renderer->getVerticesPerParticle());
    firstIndex = 0;
    firstVertex = 0;
    return true;
}

namespace {

// Locates one attribute inside the mapped buffer. A missing stream, a zero stride or an offset
// past the end yields a default stream.
SParticleVertexTarget::SStream streamOf(const video::CVertexStreams& streams, uint32_t attribute,
                                        uint8_t* base, size_t size) {
    SParticleVertexTarget::SStream out;
    const uint8_t index = streams.findStream(attribute);
    if (index >= streams.getStreamCount()) {
        return out;
    }
    const video::SVertexStream& s = streams.getStream(index);
    if (s.stride == 0 || s.offset >= size) {
        return out;
    }
    out.base = base + s.offset;
    out.stride = s.stride;
    return out;
}

}  // namespace

// Maps the vertex buffer, fills it through the overload above, then refreshes the index buffer and
// the draw description. The description changes only when all of that succeeds.
bool CParticleRendering::fillBuffers() {
    if (!renderer || vertexBuffer == nullptr || vertexBuffer->getStreamCount() == 0) {
        return false;
    }
    // Every attribute is addressed from stream 0's mapping, so the streams are expected to share
    // its buffer, as createVertexStreams() arranges.
    const video::SVertexStream& first = vertexBuffer->getStream(0);
    video::IBuffer* buffer = first.buffer.get();
    if (buffer == nullptr || first.stride == 0 || buffer->getSize() == 0) {
        return false;
    }
    const size_t size = buffer->getSize();
    auto* base = static_cast<uint8_t*>(buffer->map(video::EBMA_WRITE, 0, buffer->getSize(), 0));
    if (base == nullptr) {
        return false;
    }
    SParticleVertexTarget target;
    const video::CVertexStreams& streams = *vertexBuffer;
    target.position = streamOf(streams, video::EVA_POSITION, base, size);
    target.normal = streamOf(streams, video::EVA_NORMAL, base, size);
    target.color = streamOf(streams, video::EVA_COLOR0, base, size);
    target.custom = streamOf(streams, video::EVA_CUSTOM, base, size);
    for (uint32_t k = 0; k < 8; ++k) {
        target.texcoords[k] = streamOf(streams, video::EVA_TEXCOORD0 + k, base, size);
    }
    // The last vertex of every stream must lie inside the buffer: vertex n
    // of a stream ends at offset + n x stride + its element's size.
    size_t capacity = SIZE_MAX;
    for (const video::SVertexStream& s : streams) {
        if (s.buffer == nullptr || s.stride == 0) {
            continue;
        }
        const size_t element =
            s.type < video::EVVT_COUNT ? size_t{video::VertexValueTypeSize[s.type]} * s.count : 0;
        const size_t reach = size_t{s.offset} + element;
        // The tightest stream decides. With 1000 bytes, offset 12, element 12 and stride 32, reach
        // is 24 and (1000 - 24) / 32 + 1 = 31 vertices fit; the last ends at byte 984.
        capacity = std::min(capacity, reach <= size ? (size - reach) / s.stride + 1 : 0);
    }
    // If no stream could be measured, the capacity is zero, not unlimited.
    target.capacity = capacity == SIZE_MAX ? 0 : capacity;
    const bool written = fillBuffers(target);
    // Unmapped before the result is tested, so a fill that wrote nothing does not leave the buffer
    // mapped.
    buffer->unmap();
    if (!written) {
        return false;
    }
    if (indices == nullptr || indices->indices.empty()) {
        return false;
    }
    // Created on first use and kept for later fills.
    if (indexBuffer == nullptr) {
        video::IBuffer::SDescription d;
        d.type = video::EBT_INDEX;
        d.usage = video::EBU_NONE;
        indexBuffer = driver != nullptr ? driver->createBuffer(d) : nullptr;
        if (indexBuffer == nullptr) {
            return false;
        }
    }
    // Another system may have rebuilt the shared data since the last draw.
    const size_t indexBytes = indices->indices.size() * sizeof(uint16_t);
    if (indexBytes > UINT32_MAX) {
        return false;
    }
    indexBuffer->reset(static_cast<uint32_t>(indexBytes),
                       const_cast<uint16_t*>(indices->indices.data()), false);
    // Never draws past the shared indices, even if more particles were written than they cover.
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(indexCount),
                                              static_cast<uint32_t>(indices->indices.size()));
    drawDescription = video::CPrimitiveStream(indexBuffer, video::EIT_16BIT, video::EPT_TRIANGLES);
    // The start is a byte offset, two bytes for each 16-bit index.
    drawDescription.setIndexRange(static_cast<uint32_t>(firstIndex) * 2u, count);
    drawDescription.setVertexRange(static_cast<uint32_t>(firstVertex),
                                   static_cast<uint32_t>(vertexCount),
                                   static_cast<uint32_t>(firstVertex + vertexCount));
    return true;
}

}  // namespace vertix::particles
