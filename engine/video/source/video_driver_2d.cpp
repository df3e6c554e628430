// The driver's drawing without meshes of their own (debug lines, triangles
// and boxes, 2D lines, the full-screen quad) and the 2D batch that merges
// small consecutive draws into one.
#include <cstring>
#include <memory>

#include "vertix/idevice.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/batch_buffer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/shader.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {
namespace {

// flushBatch steps through the batches as a ring, so with two of them the index goes 0, 1, 0. Each
// flush leaves the batch just drawn and fills the other one next.
constexpr uint32_t kBatchCount = 2;

// A vertex of lineStreams: colour first, then the position.
struct SLineVertex {
    uint32_t color;
    float x, y, z;
};
// create2DResources gives lineStreams the literal stride 16 with colour at offset 0 and position
// at 4. Padding or a new field would make those numbers read the wrong bytes, so a change here has
// to be made there too.
static_assert(sizeof(SLineVertex) == 16);

// A vertex of quadStreams.
struct SQuadVertex {
    float u, v;
    uint32_t color;
    float x, y, z;
};
// Same tie as for SLineVertex: quadStreams is set up with stride 24 and the offsets 0, 8 and 12,
// that is after two floats (8 bytes) and after the colour (4 more).
static_assert(sizeof(SQuadVertex) == 24);

// Fills in the stream that carries the given attribute. Offset and stride are in bytes, count is
// in components, and the stream keeps its own reference to the buffer.
void setStream(CVertexStreams& streams, uint32_t attribute, IBuffer* buffer, uint32_t offset,
               uint8_t type, uint8_t count, uint16_t stride) {
    const uint8_t index = streams.findStream(attribute);
    // 255 is the answer for an attribute the streams do not hold. The call then does nothing, so a
    // wrong allocation mask shows up as a stream left unset and not as an error.
    if (index == 255) {
        return;
    }
    SVertexStream& s = streams.getStream(index);
    s.buffer = Ref<IBuffer>(buffer);
    s.offset = offset;
    s.type = type;
    s.count = count;
    s.stride = stride;
}

// Points a driver buffer at memory that lives for one draw only.
void pointAt(IBuffer* buffer, const void* data, uint32_t size) {
    // The last argument leaves ownership with the caller, whose array may be on the stack or
    // belong to someone else. The const_cast is needed because reset takes a writable pointer even
    // for data that is only drawn from.
    buffer->reset(size, const_cast<void*>(data), false);
    buffer->setDirty(0);
}

// Forgets that memory again once the draw is done, so that no buffer keeps a
// pointer into a finished call's stack.
void release(IBuffer* buffer) {
    buffer->reset(0, nullptr, false);
}

// Describes a draw that takes its vertices in order. The null buffer is what makes drawPrimitives
// and batchPrimitives see it as not indexed; the index type is then only a filler, and the index
// range carries the number of vertices to draw.
CPrimitiveStream unindexed(E_PRIMITIVE_TYPE type, uint32_t vertices) {
    CPrimitiveStream p(nullptr, EIT_16BIT, type);
    p.setIndexRange(0, vertices);
    p.setVertexRange(0, vertices, vertices);
    return p;
}

// Gives null for a missing material or a material without renderer, so setBatchMaterial needs a
// single test before it looks at the shader.
const SRenderPass* firstPassOf(CMaterial* material, uint8_t technique) {
    if (material == nullptr || material->getRenderer() == nullptr) {
        return nullptr;
    }
    return material->getRenderer()->getPass(technique, 0);
}

}  // namespace

// Builds the streams first, then the two buffers. Without a driver, or when a buffer cannot be
// created, it returns before the capacities are set from the arguments, and the primitives keep a
// null index buffer.
CBatchBuffer::CBatchBuffer(uint32_t vertexBytes, uint32_t indexBytes, IVideoDriver* driver,
                           uint32_t usage, uint32_t attributeMask, E_INDEX_TYPE type)
    : indexSize(getIndexTypeSize(type)), indexType(type) {
    streams = CVertexStreams::allocateFromMask(attributeMask);
    primitives = CPrimitiveStream(nullptr, type, EPT_TRIANGLES);
    if (driver == nullptr) {
        return;
    }
    IBuffer::SDescription d;
    d.type = EBT_VERTEX;
    d.usage = usage;
    d.ownsData = true;
    vertexBuffer = driver->createBuffer(d);
    d.type = EBT_INDEX;
    indexBuffer = driver->createBuffer(d);
    if (!vertexBuffer || !indexBuffer) {
        return;
    }
    // Processor storage: the batch is written by the batcher on the CPU and
    // drawn from client memory.
    if (vertexBuffer->getClientData() == nullptr || vertexBuffer->getSize() < vertexBytes) {
        // The array is zeroed by the trailing parentheses and handed to the buffer, which owns it
        // from here on (last argument true). A buffer that already has enough client memory keeps
        // what it has.
        vertexBuffer->reset(vertexBytes, new uint8_t[vertexBytes](), true);
    }
    if (indexBuffer->getClientData() == nullptr || indexBuffer->getSize() < indexBytes) {
        indexBuffer->reset(indexBytes, new uint8_t[indexBytes](), true);
    }
    // The capacities are the sizes asked for, even when a buffer came with more memory.
    // batchPrimitives tests room against these and not against the buffer's size.
    vertexCapacity = vertexBytes;
    indexCapacity = indexBytes;
    primitives = CPrimitiveStream(indexBuffer, type, EPT_TRIANGLES);
}

// Default batcher: batches nothing.
bool IShaderExtension::appendToBatch(const SBatchSourceItem&, const SBatchTargetItem&,
                                     IVideoDriver*) {
    // False sends batchPrimitives down its direct path, so the draw still happens, only unmerged.
    return false;
}
Ref<CMaterial> IShaderExtension::getBatchMaterial(CMaterial*, uint8_t) {
    // With no batch material, chooseBatchMaterial commits the source material itself.
    return nullptr;
}
Ref<CMaterialVertexAttributeMap> IShaderExtension::getAttributeMap(CVertexStreams*) {
    // batchPrimitives and flushBatch both accept null here: the first leaves its target table at
    // 255 for each attribute, the second draws with a null attribute map.
    return nullptr;
}
void IShaderExtension::buildBatchVertexFormat(CBatchBuffer&) {}
bool IShaderExtension::acceptsMaterial(CMaterial*, uint8_t) {
    // Refusing each material makes chooseBatchMaterial pick the batcher afresh whenever the
    // material changes, with a flush before it inside a scene.
    return false;
}

// ---- Resources ----

void IVideoDriver::create2DResources() {
    IBuffer::SDescription d;
    d.type = EBT_VERTEX;
    d.usage = EBU_NONE;
    d.ownsData = true;
    if (Ref<IBuffer> pooled = createBuffer(d)) {
        clientBufferPool.push_back(std::move(pooled));
    }
    vertexBuffer2D = createBuffer(d);
    colorBuffer2D = createBuffer(d);
    d.type = EBT_INDEX;
    indexBuffer2D = createBuffer(d);

    // Colour and position are interleaved in one buffer, in the layout of SLineVertex.
    // separateStreams below reads the same vertexBuffer2D with tightly packed positions, stride
    // 12, and takes colours from colorBuffer2D, so callers can pass plain arrays without
    // interleaving them.
    lineStreams = CVertexStreams::allocate(0, 1u << EVA_COLOR0);
    setStream(*lineStreams, EVA_COLOR0, vertexBuffer2D.get(), 0, EVVT_UBYTE, 4, 16);
    setStream(*lineStreams, EVA_POSITION, vertexBuffer2D.get(), 4, EVVT_FLOAT, 3, 16);
    separateStreams = CVertexStreams::allocate(0, 1u << EVA_COLOR0);
    setStream(*separateStreams, EVA_POSITION, vertexBuffer2D.get(), 0, EVVT_FLOAT, 3, 12);
    setStream(*separateStreams, EVA_COLOR0, colorBuffer2D.get(), 0, EVVT_UBYTE, 4, 4);
    quadStreams = CVertexStreams::allocate(1, 1u << EVA_COLOR0);
    setStream(*quadStreams, EVA_TEXCOORD0, vertexBuffer2D.get(), 0, EVVT_FLOAT, 2, 24);
    setStream(*quadStreams, EVA_COLOR0, vertexBuffer2D.get(), 8, EVVT_UBYTE, 4, 24);
    setStream(*quadStreams, EVA_POSITION, vertexBuffer2D.get(), 12, EVVT_FLOAT, 3, 24);

    // Sizes used when there is no device to ask. 0x1000 index bytes are 4096 / 2 = 2048 indices of
    // 16 bits, which is room for 682 whole triangles per batch.
    uint32_t vertexBytes = 0x8000;
    uint32_t indexBytes = 0x1000;
    if (device != nullptr) {
        vertexBytes = device->getCreationParameters().batchVertexBytes;
        indexBytes = device->getCreationParameters().batchIndexBytes;
    }
    batches.clear();
    for (uint32_t i = 0; i < kBatchCount; ++i) {
        // The mask has a bit for each attribute below EVA_COUNT, so the batch streams have a place
        // for whatever vertex format a batcher builds later.
        batches.push_back(std::make_unique<CBatchBuffer>(vertexBytes, indexBytes, this, EBU_NONE,
                                                         (1u << EVA_COUNT) - 1u, EIT_16BIT));
    }
    currentBatchIndex = 0;
    // A plain pointer into an object owned by batches. Growing the vector would not move that
    // object, but clearing it destroys it, so the pointer has to be set again whenever the batches
    // are rebuilt.
    currentBatch = batches[0].get();
}

// Drops the batcher and its materials before the batches, and currentBatch before the objects it
// points into. Afterwards the line, triangle and quad draws return early on their null checks, and
// flushBatch returns false on the null batch.
void IVideoDriver::release2DResources() {
    batcher = nullptr;
    batchMaterial = nullptr;
    batchSourceMaterial = nullptr;
    lastMaterial = nullptr;
    batchAttributeMap = nullptr;
    batchTechnique = 255;
    currentBatch = nullptr;
    batches.clear();
    lineStreams = nullptr;
    separateStreams = nullptr;
    quadStreams = nullptr;
    vertexBuffer2D = nullptr;
    colorBuffer2D = nullptr;
    indexBuffer2D = nullptr;
    clientBufferPool.clear();
}

// ---- Debug drawing ----

void IVideoDriver::draw2DLine(const core::vector2d<int32_t>& start,
                              const core::vector2d<int32_t>& end, SColor color) {
    // The coordinates go on unscaled with z = 0, so the current matrices decide how they map to
    // the screen.
    draw3DLine(core::vector3d<float>(static_cast<float>(start.x), static_cast<float>(start.y), 0),
               core::vector3d<float>(static_cast<float>(end.x), static_cast<float>(end.y), 0),
               color, color);
}

void IVideoDriver::draw3DLine(const core::vector3d<float>& start, const core::vector3d<float>& end,
                              SColor startColor, SColor endColor) {
    if (!vertexBuffer2D || !lineStreams) {
        return;
    }
    // These two vertices live on the stack, which is enough because the buffer is released before
    // the function returns.
    const SLineVertex vertices[2] = {{startColor.color, start.x, start.y, start.z},
                                     {endColor.color, end.x, end.y, end.z}};
    pointAt(vertexBuffer2D.get(), vertices, sizeof vertices);
    lineStreams->setVertexCount(2);
    drawPrimitives(lineStreams.get(), unindexed(EPT_LINES, 2));
    release(vertexBuffer2D.get());
}

// Draws indexed lines from three caller arrays without copying them into the buffers, so they have
// to stay valid until this returns. Each index must be below vertexCount; this is not checked
// here.
void IVideoDriver::drawSeparateLines(const float* positions, const uint16_t* indices,
                                     const SColor* colors, uint32_t vertexCount,
                                     uint32_t lineCount) {
    if (!vertexBuffer2D || !colorBuffer2D || !indexBuffer2D || !separateStreams ||
        vertexCount == 0 || lineCount == 0) {
        return;
    }
    // Sizes in bytes: three floats per position, four bytes per colour, two 16-bit indices per
    // line. The box of draw3DBox, with 8 vertices and 12 lines, gives 96, 32 and 48 bytes and an
    // index range of 24.
    pointAt(vertexBuffer2D.get(), positions, vertexCount * 12u);
    pointAt(colorBuffer2D.get(), colors, vertexCount * 4u);
    pointAt(indexBuffer2D.get(), indices, lineCount * 4u);
    separateStreams->setVertexCount(vertexCount);
    CPrimitiveStream lines(indexBuffer2D, EIT_16BIT, EPT_LINES);
    lines.setIndexRange(0, 2 * lineCount);
    lines.setVertexRange(0, vertexCount, vertexCount);
    drawPrimitives(separateStreams.get(), lines);
    release(vertexBuffer2D.get());
    release(colorBuffer2D.get());
    release(indexBuffer2D.get());
}

void IVideoDriver::draw3DLines(const float* positions, const uint16_t* indices,
                               const SColor* colors, uint32_t vertexCount, uint32_t lineCount) {
    drawSeparateLines(positions, indices, colors, vertexCount, lineCount);
}

void IVideoDriver::draw2DLines(const int32_t* positions, const uint16_t* indices,
                               const SColor* colors, uint32_t vertexCount, uint32_t lineCount) {
    // drawSeparateLines makes the same test, but here it also saves the allocation.
    if (vertexCount == 0 || lineCount == 0) {
        return;
    }
    // The count is widened before the multiplication so that three times it cannot wrap in 32
    // bits. The array is freed at the end of this function, after drawSeparateLines has drawn from
    // it and released the buffers.
    std::unique_ptr<float[]> converted(new float[static_cast<size_t>(vertexCount) * 3]);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        converted[3 * i] = static_cast<float>(positions[2 * i]);
        converted[3 * i + 1] = static_cast<float>(positions[2 * i + 1]);
        converted[3 * i + 2] = 0.0f;
    }
    drawSeparateLines(converted.get(), indices, colors, vertexCount, lineCount);
}

void IVideoDriver::draw3DTriangle(const core::vector3d<float> points[3], SColor color,
                                  bool filled) {
    const float positions[9] = {points[0].x, points[0].y, points[0].z, points[1].x, points[1].y,
                                points[1].z, points[2].x, points[2].y, points[2].z};
    const SColor colors[3] = {color, color, color};
    if (!filled) {
        // A closed loop of three lines: 0-1, 1-2 and 2-0.
        static constexpr uint16_t kEdges[6] = {0, 1, 1, 2, 2, 0};
        draw3DLines(positions, kEdges, colors, 3, 3);
        return;
    }
    // The filled triangle uses no indices, so indexBuffer2D is not required here, unlike in
    // drawSeparateLines.
    if (!vertexBuffer2D || !colorBuffer2D || !separateStreams) {
        return;
    }
    pointAt(vertexBuffer2D.get(), positions, sizeof positions);
    pointAt(colorBuffer2D.get(), colors, sizeof colors);
    separateStreams->setVertexCount(3);
    drawPrimitives(separateStreams.get(), unindexed(EPT_TRIANGLES, 3));
    release(vertexBuffer2D.get());
    release(colorBuffer2D.get());
}

void IVideoDriver::drawWarmUpTriangle() {
    // Three equal points: the material's program runs, nothing is covered.
    const core::vector3d<float> points[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    draw3DTriangle(points, SColor(0), true);
}

void IVideoDriver::draw3DBox(const core::aabbox3d<float>& box, SColor color) {
    const core::vector3d<float> centre = (box.minEdge + box.maxEdge) * 0.5f;
    const core::vector3d<float> half = (box.maxEdge - box.minEdge) * 0.5f;
    float corners[24];
    for (uint32_t k = 0; k < 8; ++k) {
        // The bits of k choose the side on each axis: 4 for x, 1 for y, 2 for z. Corner 5 (4 + 1)
        // is thus high x, high y, low z. kEdges depends on this numbering.
        corners[3 * k] = (k & 4u) ? centre.x + half.x : centre.x - half.x;
        corners[3 * k + 1] = (k & 1u) ? centre.y + half.y : centre.y - half.y;
        corners[3 * k + 2] = (k & 2u) ? centre.z + half.z : centre.z - half.z;
    }
    // The first four pairs run round the high-y face (odd corners), the next four round the low-y
    // face (even corners), and the last four join each even corner to the odd one above it, such
    // as 6 to 7.
    static constexpr uint16_t kEdges[24] = {5, 1, 1, 3, 3, 7, 7, 5, 0, 2, 2, 6,
                                            6, 4, 4, 0, 1, 0, 3, 2, 7, 6, 5, 4};
    const SColor colors[8] = {color, color, color, color, color, color, color, color};
    draw3DLines(corners, kEdges, colors, 8, 12);
}

// Sets a matrix and keeps the driver's copy in step with it. The bounding box passed along is a
// single point, the translation in elements 12 to 14.
void IVideoDriver::setTransformWithFlush(E_TRANSFORMATION_STATE state,
                                         const core::CMatrix4<float>& matrix, bool flushAfter) {
    const core::vector3d<float> at(matrix[12], matrix[13], matrix[14]);
    setTransformImpl(state, matrix, core::aabbox3d<float>(at), 0);
    // flushBatch and drawFullScreenQuad save the matrices from this array and put them back later,
    // so a stale entry would restore the wrong matrix.
    transforms[state] = matrix;
    if (flushAfter && (flags & EDFL_IN_SCENE) != 0) {
        flush(1);
    }
}

// Draws a quad with corners at -1 and 1. With setMatrices the three matrices become identity for
// the draw, so the corners reach clip space unchanged; without it the caller's matrices stay in
// force and have to suit those corners.
void IVideoDriver::drawFullScreenQuad(const SColor colors[4], bool setMatrices) {
    if (!vertexBuffer2D || !quadStreams) {
        return;
    }
    core::CMatrix4<float> saved[ETS_COUNT];
    if (setMatrices) {
        for (uint32_t i = 0; i < ETS_COUNT; ++i) {
            saved[i] = transforms[i];
        }
        const core::CMatrix4<float> identity;
        setTransformWithFlush(ETS_WORLD, identity, true);
        setTransformWithFlush(ETS_VIEW, identity, true);
        setTransformWithFlush(ETS_PROJECTION, identity, false);
    }
    // Strip order: bottom right, top right, bottom left, top left. The colours are therefore
    // numbered 0 bottom left, 1 top left, 2 bottom right, 3 top right. The v coordinate runs
    // downwards, 0 at y = 1 and 1 at y = -1.
    const SQuadVertex vertices[4] = {
        {1, 1, colors[2].color, 1, -1, 0},
        {1, 0, colors[3].color, 1, 1, 0},
        {0, 1, colors[0].color, -1, -1, 0},
        {0, 0, colors[1].color, -1, 1, 0},
    };
    pointAt(vertexBuffer2D.get(), vertices, sizeof vertices);
    quadStreams->setVertexCount(4);
    drawPrimitives(quadStreams.get(), unindexed(EPT_TRIANGLE_STRIP, 4));
    release(vertexBuffer2D.get());
    // Done after the draw and in the same order as the setup, so the caller finds world, view and
    // projection as they were.
    if (setMatrices) {
        setTransformWithFlush(ETS_WORLD, saved[ETS_WORLD], true);
        setTransformWithFlush(ETS_VIEW, saved[ETS_VIEW], true);
        setTransformWithFlush(ETS_PROJECTION, saved[ETS_PROJECTION], false);
    }
}

// ---- Draw entry and the 2D batch ----

void IVideoDriver::drawPrimitives(CVertexStreams* streams, const CPrimitiveStream& primitives) {
    // Streams without indices may give their size as a vertex count alone.
    const bool indexed = primitives.getIndexBuffer() != nullptr && primitives.getIndexType() < 3;
    // An indexed draw with no indices counts as empty, even if it names vertices; only a draw
    // without indices falls back to the vertex count.
    const uint32_t count = primitives.getIndexCount() != 0 ? primitives.getIndexCount()
                           : indexed                       ? 0
                                                           : primitives.getVertexCount();
    if (count == 0) {
        return;
    }
    // While feedback is active, indexed draws and draws of another primitive type than the one it
    // was started with are skipped silently.
    if (activeTransformFeedback != nullptr &&
        (indexed || primitives.getPrimitiveType() != transformFeedbackPrimitiveType)) {
        return;
    }
    if ((options & EDO_BATCH_2D) != 0 && currentMaterial != nullptr) {
        const STechnique* technique =
            currentMaterial->getRenderer() != nullptr
                ? currentMaterial->getRenderer()->getTechnique(currentTechnique)
                : nullptr;
        // Batching needs the option, a current material and a technique marked as batchable.
        // batchPrimitives draws directly by itself whatever it cannot merge, so nothing is left to
        // do after it.
        if (technique != nullptr && technique->batchable) {
            batchPrimitives(streams, primitives);
            return;
        }
    }
    drawVertexPrimitiveList(streams, primitives, 0);
}

void IVideoDriver::drawMeshBuffer(const Ref<scene::CMeshBuffer>& buffer) {
    if (buffer != nullptr && buffer->streams != nullptr) {
        drawPrimitives(buffer->streams.get(), buffer->getPrimitiveStream());
    }
}

void IVideoDriver::drawPrimitivesInstanced(CVertexStreams* streams,
                                           const CPrimitiveStream& primitives, uint32_t count) {
    // Instanced draws go round the batch, and are dropped without a message while 2D batching is
    // on. Zero instances must be stopped here, because 0 is what drawPrimitives passes for a plain
    // draw. The index count must be given; there is no fallback to the vertex count.
    if ((features.test(EDF_INSTANCED_DRAW) || features.test(EDF_INSTANCED_ARRAYS)) && count != 0 &&
        (options & EDO_BATCH_2D) == 0 && primitives.getIndexCount() != 0) {
        drawVertexPrimitiveList(streams, primitives, count);
    }
}

// flushBatch raises the flag when the batch it moves to has another vertex format. The flag is
// lowered here even when there is no batcher to rebuild anything.
void IVideoDriver::rebuildBatchFormatIfDirty() {
    if ((flags & EDFL_BATCH_FORMAT_DIRTY) == 0) {
        return;
    }
    flags &= ~EDFL_BATCH_FORMAT_DIRTY;
    if (batcher && currentBatch != nullptr) {
        batcher->buildBatchVertexFormat(*currentBatch);
    }
}

namespace {

// Vertices in a batch's bytes. Draws append to the batch one after another,
// so the bytes are almost always those the last append left, whose count
// is known: the division (as costly as the rest of a quad's bookkeeping) is
// made only for other bytes or another stride.
struct SVertexCountMemo {
    uint32_t bytes = 0;
    uint32_t stride = 0;
    uint32_t vertices = 0;

    // The stride must not be zero when the bytes or the stride differ from the remembered ones;
    // batchPrimitives tests for that before it calls. Because both values are compared, the memo
    // stays right when the batches rotate: another batch with equal bytes and stride has the same
    // count.
    uint32_t count(uint32_t usedBytes, uint32_t vertexStride) {
        if (usedBytes != bytes || vertexStride != stride) {
            bytes = usedBytes;
            stride = vertexStride;
            vertices = usedBytes / vertexStride;
        }
        return vertices;
    }
    void remember(uint32_t usedBytes, uint32_t vertexStride, uint32_t count) {
        bytes = usedBytes;
        stride = vertexStride;
        vertices = count;
    }
};
thread_local SVertexCountMemo tBatchVertices;

// Whole triangles in a batch's index bytes; index sizes are powers of two.
uint32_t batchTriangles(uint32_t usedBytes, uint32_t indexSize) {
    const uint32_t indices = indexSize == 2   ? usedBytes >> 1
                             : indexSize == 4 ? usedBytes >> 2
                                              : usedBytes / indexSize;
    return indices / 3;
}

}  // namespace

// Appends the draw to the current batch, or draws it directly if it does not qualify, finds no
// room or is refused by the batcher. Both ways end in true: the draw has been taken care of. The
// batch is written out later by flushBatch.
bool IVideoDriver::batchPrimitives(CVertexStreams* streams, const CPrimitiveStream& primitives) {
    const uint32_t first = primitives.getFirstVertex();
    const uint32_t end = primitives.getEndVertex();
    const uint32_t n = end > first ? end - first : 0;
    const uint32_t type = primitives.getPrimitiveType();
    const bool indexed = primitives.getIndexBuffer() != nullptr && primitives.getIndexType() < 3;
    const uint32_t count =
        primitives.getIndexCount() != 0 ? primitives.getIndexCount() : primitives.getVertexCount();
    const uint32_t p = getPrimitiveCountFromIndexCount(type, count);
    CBatchBuffer* batch = currentBatch;

    // Room is tested by multiplying in 64 bits rather than dividing: a
    // quad's worth of draws is a handful of multiplications but each
    // division costs as much as the rest of the test.
    auto vertexRoomFor = [n](const CBatchBuffer* b, uint64_t bytes) {
        return bytes >= static_cast<uint64_t>(n) * b->vertexStride;
    };
    auto indexRoomFor = [p](const CBatchBuffer* b, uint64_t bytes) {
        return bytes >= 3ull * p * b->indexSize;
    };
    // The room tests here use the whole capacity. A draw too large even for an empty batch is
    // turned away before it causes a useless flush to make space.
    bool batchable = batcher && batch != nullptr && batch->vertexStride != 0 &&
                     batch->indexSize != 0 && streams != nullptr && n != 0 &&
                     vertexRoomFor(batch, batch->vertexCapacity) &&
                     indexRoomFor(batch, batch->indexCapacity) && n <= batchVertexLimit &&
                     type >= EPT_TRIANGLE_STRIP && type <= EPT_QUADS &&
                     (!indexed || primitives.getIndexType() == EIT_16BIT);
    if (batchable) {
        const SVertexStream& firstStream = streams->getStream(0);
        // The batcher works on the CPU, so the source vertices must be readable from client
        // memory.
        batchable = streams->getStreamCount() != 0 && firstStream.buffer != nullptr &&
                    firstStream.buffer->getClientData() != nullptr;
    }
    // Capacities and uses are unsigned: a use past its capacity leaves a
    // huge room, as the division of the difference did.
    uint32_t usedVertices = 0;
    if (batchable) {
        // With 16-bit indices the batch may hold 65535 vertices at most, which makes 0xFFFE the
        // highest index. A batch with 65532 vertices takes 3 more but not 4.
        const uint64_t limit = batch->indexType == EIT_16BIT ? 0xFFFFu : 0xFFFFFFFFu;
        usedVertices = tBatchVertices.count(batch->vertexBytesUsed, batch->vertexStride);
        const bool fits = vertexRoomFor(batch, batch->vertexCapacity - batch->vertexBytesUsed) &&
                          indexRoomFor(batch, batch->indexCapacity - batch->indexBytesUsed) &&
                          static_cast<uint64_t>(usedVertices) + n <= limit;
        if (!fits) {
            // Flushing draws what is pending and moves on to the next batch, so the batch pointer
            // and the vertex count taken above are out of date and are read again below.
            flushBatch();
            rebuildBatchFormatIfDirty();
            batch = currentBatch;
            // The batch that takes the draw may have another format after
            // the rotation; it must still have room for it.
            batchable = batch->vertexStride != 0 &&
                        vertexRoomFor(batch, batch->vertexCapacity - batch->vertexBytesUsed) &&
                        indexRoomFor(batch, batch->indexCapacity - batch->indexBytesUsed);
            if (batchable) {
                usedVertices = tBatchVertices.count(batch->vertexBytesUsed, batch->vertexStride);
            }
        }
    }
    if (batchable) {
        const uint32_t stride = batch->vertexStride;
        // Maps each attribute to the number of the stream that holds it, with 255 for none. The
        // material's own map is used if there is one; otherwise the table is built from the
        // streams, where a later stream wins over an earlier one with the same attribute.
        uint8_t sourceTable[EVA_COUNT];
        const CPassAttributeMap* sourceMap =
            batchAttributeMap ? batchAttributeMap->get(batchTechnique, 0) : nullptr;
        if (sourceMap != nullptr) {
            std::memcpy(sourceTable, sourceMap->data(), EVA_COUNT);
        } else {
            std::memset(sourceTable, 0xFF, EVA_COUNT);
            for (uint32_t i = 0; i < streams->getStreamCount(); ++i) {
                const uint32_t attribute = streams->getStream(i).attribute;
                if (attribute < EVA_COUNT) {
                    sourceTable[attribute] = static_cast<uint8_t>(i);
                }
            }
        }
        // The same kind of table for the batch's side, taken from the first pass of the first
        // technique in the batcher's map.
        uint8_t batchTable[EVA_COUNT];
        std::memset(batchTable, 0xFF, EVA_COUNT);
        if (Ref<CMaterialVertexAttributeMap> map = batcher->getAttributeMap(nullptr)) {
            if (const CPassAttributeMap* pass = map->get(0, 0)) {
                std::memcpy(batchTable, pass->data(), EVA_COUNT);
            }
        }
        SBatchSourceItem source;
        source.streams = streams;
        source.primitives = &primitives;
        source.material = batchSourceMaterial.get();
        source.technique = batchTechnique;
        source.attributes = sourceTable;
        source.firstVertex = first;
        source.endVertex = end;
        source.firstPrimitive = 0;
        source.primitiveCount = p;
        SBatchTargetItem target;
        target.streams = batch->streams.get();
        target.primitives = &batch->primitives;
        target.material = batchMaterial.get();
        target.attributes = batchTable;
        const uint32_t usedPrimitives = batchTriangles(batch->indexBytesUsed, batch->indexSize);
        // The target ranges start where the batch ends now. With stride 24, 96 vertex bytes and 12
        // bytes of 16-bit indices in use, a draw of 4 vertices and 2 triangles gets vertices 4 to
        // 8 and triangles 2 to 4, the end being exclusive.
        target.firstVertex = usedVertices;
        target.endVertex = target.firstVertex + n;
        target.firstPrimitive = usedPrimitives;
        target.endPrimitive = target.firstPrimitive + p;
        // Kept to find out whether the batcher itself moves the uses while appending.
        const uint32_t vertexBytesBefore = batch->vertexBytesUsed;
        const uint32_t indexBytesBefore = batch->indexBytesUsed;
        if (batcher->appendToBatch(source, target, this)) {
            // What the batch holds is counted from its uses as they are now
            // (a batcher may have moved them); the sums then need no
            // division unless the uses already reach past them.
            const uint32_t vertexBase = batch->vertexBytesUsed == vertexBytesBefore
                                            ? usedVertices
                                            : tBatchVertices.count(batch->vertexBytesUsed, stride);
            // Going on with stride 24 and 4 vertices already held, 4 more give 24 * 8 = 192 bytes.
            const uint32_t vertexBytes = stride * (vertexBase + n);
            const uint32_t vertices = batch->vertexBytesUsed > vertexBytes
                                          ? batch->vertexBytesUsed / stride
                                          : vertexBase + n;
            batch->vertexBytesUsed = std::max(batch->vertexBytesUsed, vertexBytes);
            if (batch->vertexBytesUsed == vertexBytes) {
                tBatchVertices.remember(vertexBytes, stride, vertices);
            }
            batch->streams->setVertexCount(vertices);
            const uint32_t primitiveBase =
                batch->indexBytesUsed == indexBytesBefore
                    ? usedPrimitives
                    : batchTriangles(batch->indexBytesUsed, batch->indexSize);
            // Three indices per triangle whatever the source type was, as the batch is a triangle
            // list: 2 triangles held and 2 added give 2 * 3 * 4 = 24 bytes, or 12 indices.
            const uint32_t indexBytes = batch->indexSize * 3 * (primitiveBase + p);
            const uint32_t indices = batch->indexBytesUsed > indexBytes
                                         ? batch->indexBytesUsed / batch->indexSize
                                         : 3 * (primitiveBase + p);
            batch->indexBytesUsed = std::max(batch->indexBytesUsed, indexBytes);
            batch->primitives.setIndexRange(0, indices);
            batch->primitives.setVertexRange(0, vertices, vertices);
            return true;
        }
    }
    // Drawn directly, with the source material committed for it.
    if ((options & EDO_UNBATCHED_FIRST) == 0) {
        flushBatch();
        rebuildBatchFormatIfDirty();
    }
    // An own reference keeps the map alive through both commits, whatever happens to
    // currentAttributeMap in between.
    Ref<CMaterialVertexAttributeMap> map = currentAttributeMap;
    if (batchSourceMaterial) {
        commitMaterialPass(batchSourceMaterial.get(), batchTechnique, map.get());
    }
    drawVertexPrimitiveList(streams, primitives, 0);
    // The batch is still waiting, and flushBatch commits no material of its own, so the batch
    // material has to be made current again.
    if ((options & EDO_UNBATCHED_FIRST) != 0 && batchMaterial) {
        commitMaterialPass(batchMaterial.get(), 0, map.get());
    }
    return true;
}

// Draws the current batch with the material that is current, empties it and moves to the next one.
// Returns true only if something was drawn. The material must therefore be committed beforehand,
// and callers must read currentBatch again afterwards.
bool IVideoDriver::flushBatch() {
    CBatchBuffer* batch = currentBatch;
    if (batch == nullptr) {
        return false;
    }
    batch->pending = nullptr;
    batch->pendingSize = 0;
    // Less than one vertex or one index counts as empty. The batches do not rotate then, and the
    // zero tests also protect the divisions below.
    if (batch->vertexStride == 0 || batch->indexSize == 0 ||
        batch->vertexBytesUsed < batch->vertexStride || batch->indexBytesUsed < batch->indexSize) {
        return false;
    }
    if (!batcher) {
        // The batcher that filled it is gone (a refused material outside a
        // scene): its batch material went with it, so the draws are dropped.
        batch->clear();
        return false;
    }
    const uint32_t vertices = batch->vertexBytesUsed / batch->vertexStride;
    batch->primitives.setIndexRange(0, batch->indexBytesUsed / batch->indexSize);
    batch->primitives.setVertexRange(0, vertices, vertices);
    batch->streams->setVertexCount(vertices);

    // Batched vertices were already transformed by the batcher.
    const core::CMatrix4<float> world = transforms[ETS_WORLD];
    const core::CMatrix4<float> identity;
    // The matrix is changed both in the implementation and in transforms; both are put back after
    // the draw.
    setTransformImpl(ETS_WORLD, identity, core::aabbox3d<float>(core::vector3d<float>(0, 0, 0)), 0);
    transforms[ETS_WORLD] = identity;

    Ref<CMaterialVertexAttributeMap> batchMap = batcher->getAttributeMap(nullptr);
    Ref<CMaterialVertexAttributeMap> previousMap;
    // The batch has its own stream layout, so its attribute map stands in for the current one
    // during this draw only.
    const bool swapMap = currentMaterial != nullptr;
    if (swapMap) {
        previousMap = currentAttributeMap;
        currentAttributeMap = batchMap;
    }
    drawVertexPrimitiveList(batch->streams.get(), batch->primitives, 0);
    if (swapMap) {
        currentAttributeMap = previousMap;
    }
    setTransformImpl(ETS_WORLD, world,
                     core::aabbox3d<float>(core::vector3d<float>(world[12], world[13], world[14])),
                     0);
    transforms[ETS_WORLD] = world;

    batch->clear();
    currentBatchIndex = (currentBatchIndex + 1) % static_cast<uint32_t>(batches.size());
    currentBatch = batches[currentBatchIndex].get();
    // The next batch may have been laid out by an earlier batcher. The flag makes the format be
    // rebuilt before that batch is filled.
    if (currentBatch->vertexFormat != batch->vertexFormat) {
        flags |= EDFL_BATCH_FORMAT_DIRTY;
    }
    return true;
}

// Picks the batcher from the shader of the technique's first pass and asks it for a batch
// material. Either can come out null, which means unbatched drawing. It does not flush, so pending
// draws have to be dealt with by the caller first.
void IVideoDriver::setBatchMaterial(CMaterial* material, uint8_t technique) {
    if (material == nullptr) {
        batcher = nullptr;
        batchMaterial = nullptr;
        return;
    }
    Ref<CMaterial> old = batchMaterial;
    const SRenderPass* pass = firstPassOf(material, technique);
    batcher = pass != nullptr && pass->shader ? pass->shader->getExtension() : nullptr;
    batchMaterial = batcher ? batcher->getBatchMaterial(material, technique) : nullptr;
    // The current batch may still have the layout of the previous batcher, so it is rebuilt for
    // the new one at once.
    if (currentBatch != nullptr && batcher) {
        batcher->buildBatchVertexFormat(*currentBatch);
    }
}

void IVideoDriver::releaseBatcher() {
    setBatchMaterial(nullptr, 255);
}

// Called with the material about to be used. It keeps the batcher if that accepts the material,
// replaces it otherwise, and then commits either the batch material or the source material.
void IVideoDriver::chooseBatchMaterial(CMaterial* material, uint8_t technique,
                                       CMaterialVertexAttributeMap* attributeMap) {
    // The same pointer is not enough: changed parameters make the hash dirty and another technique
    // may use another shader. A null material does not count as the same, even twice in a row.
    const bool same = material != nullptr && material == lastMaterial.get() &&
                      !material->isHashDirty(technique) && technique == currentTechnique;
    if (batcher) {
        bool accepted = same;
        if (!same) {
            accepted = batcher->acceptsMaterial(material, technique);
            if (!accepted) {
                if ((flags & EDFL_IN_SCENE) != 0) {
                    // The flush has to come before setBatchMaterial, which replaces the batcher
                    // and batch material that the pending draws depend on.
                    flush(1);
                }
                setBatchMaterial(material, technique);
            }
        }
        if (accepted && (flags & EDFL_BATCH_FORMAT_DIRTY) != 0 && currentBatch != nullptr) {
            batcher->buildBatchVertexFormat(*currentBatch);
        }
    } else {
        setBatchMaterial(material, technique);
    }
    if (!same) {
        if (material != nullptr) {
            // The source material is kept as given: its parameter values are
            // what direct draws of the batch commit.
            batchSourceMaterial = material;
            batchTechnique = technique;
            // Brings the hash up to date so that the next call with this material, if it is
            // unchanged, can pass the isHashDirty test above.
            updateMaterialHash(material, technique);
        } else {
            batchSourceMaterial = nullptr;
            batchTechnique = 255;
        }
        lastMaterial = material;
    }
    // Stored even for an unchanged material, since the same material can be used with streams laid
    // out differently.
    batchAttributeMap = attributeMap;
    flags &= ~EDFL_BATCH_FORMAT_DIRTY;
    if (batchMaterial) {
        commitMaterialPass(batchMaterial.get(), 0, attributeMap);
    } else if (material != nullptr) {
        // No batcher for this shader: the material draws unbatched, each
        // draw going through the direct path with its own material.
        commitMaterialPass(material, technique, attributeMap);
    } else {
        setCurrentMaterial(nullptr, 255, attributeMap);
    }
}

}  // namespace vertix::video
