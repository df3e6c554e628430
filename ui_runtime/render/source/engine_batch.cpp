// The batcher of the engine render handler: the shared buffers, the flush
// rule and the draws.
#include "ui/render/engine_batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/script/host.h"
#include "vertix/video/buffer.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/texture.h"
#include "vertix/video/vertex_streams.h"
#include "vertix/video/video_driver.h"

namespace swf {

using vertix::Ref;
using vertix::video::IBuffer;

// Collects UI geometry in one shared vertex block and one shared index block, so that meshes under
// the same state go out in a single draw. The add methods append to the current item; flush tells
// the buffers which bytes changed, draws the item's range and opens the next item. Each state
// setter flushes before it changes a value, because geometry already collected must be drawn under
// the state it was added with. The engine buffers only borrow the two blocks, so grow repoints
// them before an old block is freed.
EngineBatch::EngineBatch(vertix::video::IVideoDriver* videoDriver) : driver(videoDriver) {
    items.resize(1);
    // Without a driver there are no buffers and no streams. Adds can still fill the blocks, and
    // flush then only counts and moves on.
    if (driver == nullptr) {
        return;
    }
    IBuffer::SDescription vertices;
    vertices.type = vertix::video::EBT_VERTEX;
    vertices.usage = vertix::video::EBU_DYNAMIC_DRAW;
    vertexBuffer = driver->createBuffer(vertices);
    IBuffer::SDescription indices;
    indices.type = vertix::video::EBT_INDEX;
    indices.usage = vertix::video::EBU_DYNAMIC_DRAW;
    indexBuffer = driver->createBuffer(indices);
    // Runs once both buffers exist, because grow hands a new block only to a buffer that is
    // already there.
    grow(kInitialCapacity, kInitialCapacity);

    streams = vertix::video::CVertexStreams::allocate(1, 0x10000);
    for (vertix::video::SVertexStream& s : *streams) {
        s.buffer = vertexBuffer;
        s.stride = sizeof(UiVertex);
        s.extra = 0;
        // All attributes read the same interleaved vertices with one stride and differ only in
        // offset: position at byte 12, texture coordinates at 0 and colour at 8 of a 24-byte
        // vertex.
        switch (s.attribute) {
            case vertix::video::EVA_POSITION:
                s.offset = offsetof(UiVertex, x);
                s.type = vertix::video::EVVT_FLOAT;
                s.count = 3;
                break;
            case vertix::video::EVA_TEXCOORD0:
                s.offset = offsetof(UiVertex, u);
                s.type = vertix::video::EVVT_FLOAT;
                s.count = 2;
                break;
            case vertix::video::EVA_COLOR0:
                s.offset = offsetof(UiVertex, color);
                s.type = vertix::video::EVVT_UBYTE;
                s.count = 4;
                break;
            // UiVertex has no field for the remaining attributes, so the buffer given to them
            // above is taken away again.
            default:
                s.buffer = nullptr;
                break;
        }
    }
    streams->updateSharedBufferFlag(false);
}

EngineBatch::~EngineBatch() {
    releaseSlots();
    texture = nullptr;
    cbTexture = nullptr;
    crTexture = nullptr;
    whiteTexture = nullptr;
    effects.mapTexture = nullptr;
    streams = nullptr;
    // The buffers point at our blocks without owning them: detach first.
    if (vertexBuffer != nullptr) {
        vertexBuffer->reset(0, nullptr, false);
    }
    if (indexBuffer != nullptr) {
        indexBuffer->reset(0, nullptr, false);
    }
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    // Freed last. A buffer kept alive by some other reference has been pointed at null by now and
    // cannot reach this memory.
    delete[] vertexBlock_;
    delete[] indexBlock_;
}

// Raises the capacities and never lowers them. A request above kMaxVertices or kMaxIndices is cut
// down silently, so a caller that is about to write has to compare its need with the capacity
// afterwards, as addCheckedIndexed and appendRun do.
void EngineBatch::grow(int32_t vertices, int32_t indices) {
    vertices = std::min(vertices, kMaxVertices);
    indices = std::min(indices, kMaxIndices);
    if (vertices > vertexCapacity || indices > indexCapacity) {
        // What was written into the old blocks is told before they go.
        commitWrites();
    }
    if (vertices > vertexCapacity) {
        // The new block starts zeroed and takes over the whole old capacity, because items refer
        // to their data by absolute position and must find it at the same place.
        auto* block = new UiVertex[static_cast<size_t>(vertices)]();
        if (vertexBlock_ != nullptr) {
            std::memcpy(block, vertexBlock_,
                        sizeof(UiVertex) * static_cast<size_t>(vertexCapacity));
        }
        // The buffer moves to the new block before the old one is deleted, so it never points at
        // freed memory.
        if (vertexBuffer != nullptr) {
            vertexBuffer->reset(static_cast<uint32_t>(sizeof(UiVertex) * vertices), block, false);
        }
        delete[] vertexBlock_;
        vertexBlock_ = block;
        vertexCapacity = vertices;
    }
    if (indices > indexCapacity) {
        auto* block = new uint16_t[static_cast<size_t>(indices)]();
        if (indexBlock_ != nullptr) {
            std::memcpy(block, indexBlock_, sizeof(uint16_t) * static_cast<size_t>(indexCapacity));
        }
        if (indexBuffer != nullptr) {
            indexBuffer->reset(static_cast<uint32_t>(sizeof(uint16_t) * indices), block, false);
        }
        delete[] indexBlock_;
        indexBlock_ = block;
        indexCapacity = indices;
    }
}

// Values at or below the present capacity change nothing, so this can only enlarge the blocks
// ahead of use.
void EngineBatch::reserve(int32_t vertices, int32_t indices) {
    grow(vertices, indices);
}

// True when writing into our own block is enough: either the buffer reads that very block or there
// is no buffer at all. When it is false, the writers have to go through a mapping.
bool EngineBatch::writesDirect(const IBuffer* buffer, const void* block) {
    return buffer == nullptr || buffer->getClientData() == block;
}

// Called by flush before a draw and by grow before a block is replaced. Equal begin and end mean
// that nothing is pending, so a second call in a row does nothing.
void EngineBatch::commitWrites() {
    // One write mapping over each buffer's written range: the buffer learns
    // the same bytes changed as it would from a mapping per write, since a
    // batch's writes lie side by side.
    auto markWritten = [](IBuffer* buffer, int32_t begin, int32_t end, uint32_t elementSize) {
        if (buffer == nullptr || end <= begin) {
            return;
        }
        // Ranges are kept in elements and mapped in bytes: indices 100 up to 106 at two bytes each
        // give offset 200 and size 12.
        const uint32_t offset = static_cast<uint32_t>(begin) * elementSize;
        const uint32_t size = static_cast<uint32_t>(end - begin) * elementSize;
        if (buffer->map(vertix::video::EBMA_READ_WRITE, offset, size, 0) != nullptr) {
            buffer->unmap();
        }
    };
    markWritten(vertexBuffer.get(), pendingVertexBegin_, pendingVertexEnd_, sizeof(UiVertex));
    markWritten(indexBuffer.get(), pendingIndexBegin_, pendingIndexEnd_, sizeof(uint16_t));
    pendingVertexBegin_ = pendingIndexBegin_ = 0;
    pendingVertexEnd_ = pendingIndexEnd_ = 0;
}

// The position is absolute in the shared block, not relative to the item. Capacity is not checked
// here, so the caller must have made room through grow first.
void EngineBatch::writeVertices(int32_t at, const UiVertex* vertices, int32_t count) {
    if (count <= 0) {
        return;
    }
    const uint32_t size = static_cast<uint32_t>(count) * sizeof(UiVertex);
    if (writesDirect(vertexBuffer.get(), vertexBlock_)) {
        // The buffer's client data is our block: the bytes go there now and
        // the buffer hears of the whole written range once, before a draw
        // or a new block (commitWrites).
        std::memcpy(vertexBlock_ + at, vertices, size);
        // An empty range takes the new bounds as they are. Merging with its zero begin would turn
        // a first write at 500 into a range that starts at 0.
        if (pendingVertexEnd_ == pendingVertexBegin_) {
            pendingVertexBegin_ = at;
            pendingVertexEnd_ = at + count;
        } else {
            pendingVertexBegin_ = std::min(pendingVertexBegin_, at);
            pendingVertexEnd_ = std::max(pendingVertexEnd_, at + count);
        }
        return;
    }
    const uint32_t offset = static_cast<uint32_t>(at) * sizeof(UiVertex);
    void* mapped = vertexBuffer->map(vertix::video::EBMA_READ_WRITE, offset, size, 0);
    // If the mapping fails, the bytes go into our block instead of being lost.
    std::memcpy(mapped != nullptr ? mapped : static_cast<void*>(vertexBlock_ + at), vertices, size);
    if (mapped != nullptr) {
        vertexBuffer->unmap();
    }
}

// Writes each index plus base or, when indices is null, the consecutive run base, base + 1 and so
// on. With base 100 the indices 0, 1, 2 become 100, 101, 102. Sums wrap at 16 bits without notice,
// so the range checks in the callers are what keep them meaningful.
void EngineBatch::writeIndices(int32_t at, const uint16_t* indices, int32_t count, int32_t base) {
    if (count <= 0) {
        return;
    }
    const bool direct = writesDirect(indexBuffer.get(), indexBlock_);
    void* mapped = nullptr;
    if (!direct) {
        mapped = indexBuffer->map(vertix::video::EBMA_READ_WRITE,
                                  static_cast<uint32_t>(at) * sizeof(uint16_t),
                                  static_cast<uint32_t>(count) * sizeof(uint16_t), 0);
    }
    auto* out = mapped != nullptr ? static_cast<uint16_t*>(mapped) : indexBlock_ + at;
    // Every index of every mesh of every frame passes here. They are summed
    // four at a time in 64-bit words of an aligned block on the stack, each
    // 16-bit lane on its own (the top bit of each lane is summed apart so
    // that no carry crosses into the next), which gives exactly the wrapped
    // 16-bit sums of adding one by one; the block goes in and out whole.
    const auto laneSum = [](uint64_t a, uint64_t b) {
        constexpr uint64_t kTop = 0x8000800080008000ull;
        // For a lane of 0xFFFF plus 1, the low parts give 0x7FFF + 1 = 0x8000, and the exclusive
        // or with the top bit 0x8000 leaves 0. The lane wraps and its neighbour sees no carry.
        return ((a & ~kTop) + (b & ~kTop)) ^ ((a ^ b) & kTop);
    };
    constexpr int32_t kChunkWords = 64;
    constexpr int32_t kChunk = 4 * kChunkWords;
    alignas(8) uint64_t chunk[kChunkWords];
    const auto b = static_cast<uint16_t>(base);
    // Built as an array and copied into the word, so the lanes lie in memory order whatever the
    // byte order of the machine. With base 10 the first word holds 10 to 13, and adding kStep
    // makes it 14 to 17.
    const uint16_t firstLanes[4] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                    static_cast<uint16_t>(b + 3)};
    uint64_t next = 0;
    std::memcpy(&next, firstLanes, sizeof next);
    const uint64_t add = uint64_t{b} * 0x0001000100010001ull;
    constexpr uint64_t kStep = 0x0004000400040004ull;
    // 600 indices pass as blocks of 256, 256 and 88.
    for (int32_t done = 0; done < count; done += kChunk) {
        const int32_t n = std::min(kChunk, count - done);
        // Rounded up to whole words: 6 indices take 2 words, but only their 12 bytes are copied
        // out, so the two spare lanes never overwrite what follows.
        const int32_t words = (n + 3) / 4;
        const size_t bytes = static_cast<size_t>(n) * sizeof(uint16_t);
        if (indices != nullptr) {
            // Clearing the last word is enough, since the copy fills every word before it. It has
            // to happen before the copy, which may fill part of that word.
            chunk[words - 1] = 0;  // the lanes past the last index
            std::memcpy(chunk, indices + done, bytes);
            for (int32_t w = 0; w < words; ++w) {
                chunk[w] = laneSum(chunk[w], add);
            }
        } else {
            for (int32_t w = 0; w < words; ++w) {
                chunk[w] = next;
                next = laneSum(next, kStep);
            }
        }
        std::memcpy(out + done, chunk, bytes);
    }
    if (direct) {
        if (pendingIndexEnd_ == pendingIndexBegin_) {
            pendingIndexBegin_ = at;
            pendingIndexEnd_ = at + count;
        } else {
            pendingIndexBegin_ = std::min(pendingIndexBegin_, at);
            pendingIndexEnd_ = std::max(pendingIndexEnd_, at + count);
        }
    } else if (mapped != nullptr) {
        indexBuffer->unmap();
    }
}

// Stops at the first bad index and logs it, with the given name in the message. With 4 vertices,
// index 3 passes and index 4 fails; an empty index list passes.
bool EngineBatch::indicesInRange(const uint16_t* indices, int32_t indexCount, int32_t vertexCount,
                                 const char* what) {
    for (int32_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) {
            logError("error: %s index %u past its %d vertices; not drawn\n", what,
                     static_cast<unsigned>(indices[i]), vertexCount);
            return false;
        }
    }
    return true;
}

// The entry for triangle lists whose indices nobody has looked at yet. An empty mesh counts as
// success; false means that the mesh was not added.
bool EngineBatch::addIndexed(const UiVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                             int32_t indexCount) {
    if (vertexCount <= 0 || indexCount <= 0) {
        return true;
    }
    // Every index is rebased into the shared buffer; one that points past the
    // mesh's own vertices would draw whatever an earlier mesh left there.
    if (!indicesInRange(indices, indexCount, vertexCount, "mesh")) {
        return false;
    }
    return addCheckedIndexed(vertices, vertexCount, indices, indexCount);
}

// Appends a triangle list, which is primitive 6, to the current item. The indices are rebased
// without being looked at, so they must already have passed indicesInRange for the same
// vertexCount.
bool EngineBatch::addCheckedIndexed(const UiVertex* vertices, int32_t vertexCount,
                                    const uint16_t* indices, int32_t indexCount) {
    if (vertexCount <= 0 || indexCount <= 0) {
        return true;
    }
    // Refused before any flush, so what has been collected so far stays untouched.
    if (vertexCount > kMaxVertices || indexCount > kMaxIndices) {
        logError("error: mesh of %d vertices and %d indices exceeds one batch; not drawn\n",
                 vertexCount, indexCount);
        return false;
    }
    BatchItem* it = &item();
    // Summed in 64 bits, so that large counts cannot overflow before they are compared with the
    // limits.
    const int64_t vertexEnd = int64_t(it->firstVertex) + it->vertexCount + vertexCount;
    const int64_t indexEnd = int64_t(it->firstIndex) + it->indexCount + indexCount;
    // What is collected is drawn before the blocks have to grow, not only at the hard limits.
    // While the vertex capacity is below its maximum, an exact fit flushes too: with a capacity of
    // 1000, 990 vertices and 10 more send the 990 off first. Once the maximum is reached, an exact
    // fit is accepted.
    if (vertexEnd > kMaxVertices || indexEnd > kMaxIndices ||
        (vertexEnd >= vertexCapacity && vertexCapacity < kMaxVertices) ||
        indexEnd > indexCapacity || it->primitive != 6) {
        flush();
        // Fetched again because flush may replace or move the items, which leaves the old pointer
        // dangling.
        it = &item();
        // Set here in any case: flush returns early on an empty item and carries the old primitive
        // over from a full one.
        it->primitive = 6;
    }
    grow(it->firstVertex + it->vertexCount + vertexCount,
         it->firstIndex + it->indexCount + indexCount);
    if (int64_t(it->firstVertex) + it->vertexCount + vertexCount > vertexCapacity ||
        int64_t(it->firstIndex) + it->indexCount + indexCount > indexCapacity) {
        // Only an append-mode item that starts late can get here: start over.
        flush();
        it = &item();
        it->primitive = 6;
        if (it->firstVertex + vertexCount > vertexCapacity ||
            it->firstIndex + indexCount > indexCapacity) {
            return false;
        }
    }
    // Indices are absolute in the shared buffer. Behind 8 vertices in an item that starts at 0, a
    // mesh's indices 0, 1, 2 are stored as 8, 9, 10.
    const int32_t base = it->firstVertex + it->vertexCount;
    writeIndices(it->firstIndex + it->indexCount, indices, indexCount, base);
    writeVertices(base, vertices, vertexCount);
    it->vertexCount += vertexCount;
    it->indexCount += indexCount;
    return true;
}

// Adds vertices that have no indices of their own. Primitive 6 is a triangle list, 4 a triangle
// strip, and anything else is cut up like a line strip.
void EngineBatch::addRun(const UiVertex* vertices, int32_t vertexCount, int32_t primitive) {
    // Pieces of a long run overlap so that nothing between them is lost: a
    // strip repeats its last two vertices, a line strip its last one, a list
    // breaks on whole triangles.
    const int32_t limit = kMaxVertices - 8;
    // The limit stays a little under the maximum, which leaves room for the two extra vertices
    // that appendRun puts around a strip.
    while (vertexCount > limit) {
        int32_t piece = limit;
        int32_t overlap = 0;
        if (primitive == 6) {
            // With a limit of 1000 a piece would be 999 vertices, or 333 whole triangles.
            piece -= piece % 3;
        } else if (primitive == 4) {
            piece -= piece % 2;  // keeps the winding of the next piece
            overlap = 2;
        } else {
            overlap = 1;
        }
        appendRun(vertices, piece, primitive);
        // With strip pieces of 1000, the next one starts at vertex 998. The triangle 998, 999,
        // 1000, which spans the cut, is therefore drawn by the second piece.
        vertices += piece - overlap;
        vertexCount -= piece - overlap;
    }
    appendRun(vertices, vertexCount, primitive);
}

// Writes the vertices with consecutive indices behind those of the current item. Strips can share
// an item because repeated vertices separate them; line strips are drawn one by one.
void EngineBatch::appendRun(const UiVertex* vertices, int32_t n, int32_t primitive) {
    if (n <= 0) {
        return;
    }
    BatchItem* it = &item();
    // The 2 covers the repeated vertices of a strip, one in front and one behind. It is reserved
    // for every primitive to keep the test simple.
    const int64_t need = int64_t(it->firstVertex) + it->vertexCount + n + 2;
    // Each vertex here also takes one index, so the smaller of the two capacities decides.
    if (need >= std::min(vertexCapacity, indexCapacity) || it->primitive != primitive) {
        if (need >= std::min(vertexCapacity, indexCapacity) || it->vertexCount > 0) {
            flush();
        }
        it = &item();
        it->primitive = primitive;
    }
    grow(it->firstVertex + it->vertexCount + n + 2, it->firstIndex + it->indexCount + n + 2);
    if (int64_t(it->firstVertex) + it->vertexCount + n + 2 > vertexCapacity ||
        int64_t(it->firstIndex) + it->indexCount + n + 2 > indexCapacity) {
        flush();
        it = &item();
        it->primitive = primitive;
    }
    int32_t vertexAt = it->firstVertex + it->vertexCount;
    int32_t indexAt = it->firstIndex + it->indexCount;
    // Joins a strip to the one before. Strip A B C is stored with its last vertex repeated, and D
    // E F then adds D D E F F, giving A B C C D D E F F. Each triangle across the join has a
    // repeated corner and covers no area.
    if (primitive == 4 && it->vertexCount > 0) {
        writeVertices(vertexAt, vertices, 1);
        writeIndices(indexAt, nullptr, 1, vertexAt);
        ++vertexAt;
        ++indexAt;
    }
    writeVertices(vertexAt, vertices, n);
    writeIndices(indexAt, nullptr, n, vertexAt);
    vertexAt += n;
    indexAt += n;
    if (primitive == 4) {
        writeVertices(vertexAt, vertices + n - 1, 1);
        writeIndices(indexAt, nullptr, 1, vertexAt);
        ++vertexAt;
        ++indexAt;
    }
    // Taken from the write positions, so the repeated vertices are counted as well.
    it->vertexCount = vertexAt - it->firstVertex;
    it->indexCount = indexAt - it->firstIndex;
    // Drawn at once, because a second line strip in the same item would be connected to the end of
    // this one by a stray segment.
    if (primitive == 1) {
        flush();
    }
}

// An empty item returns at once, so callers may flush freely and drawCalls counts only items that
// held vertices. If there is no driver or applyMaterial refuses, the geometry is dropped, but the
// batch still moves on to a new item.
void EngineBatch::flush() {
    BatchItem& it = item();
    if (it.vertexCount <= 0) {
        return;
    }
    commitWrites();
    if (driver != nullptr && streams != nullptr && applyMaterial()) {
        if (it.primitive == 1) {
            // The line width lives in the pass the material just made current.
            vertix::video::SRenderState& state = driver->getRenderState();
            if (state.lineWidth != lineWidth) {
                state.lineWidth = lineWidth;
                driver->setRenderStateDirty();
            }
        }
        vertix::video::CPrimitiveStream primitives(
            indexBuffer, vertix::video::EIT_16BIT,
            static_cast<vertix::video::E_PRIMITIVE_TYPE>(it.primitive));
        // The start is given in bytes and the length in indices: a firstIndex of 30 becomes byte
        // 60.
        primitives.setIndexRange(static_cast<uint32_t>(it.firstIndex) * 2,
                                 static_cast<uint32_t>(it.indexCount));
        primitives.setVertexRange(static_cast<uint32_t>(it.firstVertex),
                                  static_cast<uint32_t>(it.vertexCount),
                                  static_cast<uint32_t>(it.firstVertex + it.vertexCount));
        // Counts from the start of the buffer rather than from the item, because the indices are
        // absolute.
        streams->setVertexCount(static_cast<uint32_t>(it.firstVertex + it.vertexCount));
        driver->drawPrimitives(streams.get(), primitives);
    }
    ++drawCalls;
    // In append mode the next item begins right behind the drawn one, so the ranges already drawn
    // are not overwritten until the batch starts over.
    if (appendMode != 0) {
        BatchItem next;
        next.primitive = it.primitive;
        next.firstVertex = it.firstVertex + it.vertexCount;
        next.firstIndex = it.firstIndex + it.indexCount;
        // The push may move the items and invalidate the reference to the current one, so
        // everything needed from it has been copied before.
        items.push_back(next);
        currentItem = static_cast<int32_t>(items.size()) - 1;
        // An append-mode batch that reaches the end of the buffers starts
        // over from the front rather than growing past the index range.
        if (next.firstVertex >= kMaxVertices - 2 || next.firstIndex >= kMaxIndices - 2) {
            items.assign(1, BatchItem{next.primitive, 0, 0, 0, 0});
            currentItem = 0;
        }
    } else {
        // Copied out first, since the assignment destroys the item it is read from.
        const int32_t primitive = it.primitive;
        items.assign(1, BatchItem{});
        items[0].primitive = primitive;
        currentItem = 0;
    }
}

// Binding the texture that is already bound costs no draw. Null is accepted and leaves the batch
// without a texture.
void EngineBatch::bindTexture(vertix::video::ITexture* next) {
    if (texture.get() == next) {
        return;
    }
    flush();
    texture = next;
}

void EngineBatch::selectSlot(int32_t slot) {
    if (slot == currentSlot) {
        return;
    }
    flush();
    currentSlot = slot;
}

// A new reference needs its own draw even when the mode stays the same.
void EngineBatch::setMaskMode(int32_t mode, int32_t reference) {
    if (mode != maskMode || reference != maskReference) {
        flush();
    }
    maskMode = mode;
    maskReference = reference;
}

void EngineBatch::setLineWidth(float width) {
    if (width != lineWidth) {
        flush();
        lineWidth = width;
    }
}

// The colour is read only when the effect is switched on, so callers may pass null to switch it
// off.
void EngineBatch::setAdditive(bool on, const float color[4]) {
    if (!on) {
        if (effects.additiveOn) {
            flush();
            effects.additiveOn = false;
        }
        return;
    }
    bool same = effects.additiveOn;
    for (int i = 0; i < 4 && same; ++i) {
        // The handler passes whole colour steps divided by 255, about 0.0039 apart. The tolerance
        // therefore hides rounding noise but no real change of colour.
        same = std::fabs(effects.additiveColor[i] - color[i]) <= 1e-6f;
    }
    if (!same) {
        flush();
        std::memcpy(effects.additiveColor, color, sizeof effects.additiveColor);
        effects.additiveOn = true;
    }
}

// Both planes change behind a single flush, so no draw ever mixes an old plane with a new one.
void EngineBatch::setVideoPlanes(vertix::video::ITexture* cb, vertix::video::ITexture* cr) {
    if (cbTexture.get() != cb || crTexture.get() != cr) {
        flush();
        cbTexture = cb;
        crTexture = cr;
    }
}

// Drops whatever is collected without drawing it, so a caller that still wants it drawn has to
// flush first. Only the material in slot 0 gets its render state put back.
void EngineBatch::resetForPass() {
    items.assign(1, BatchItem{});
    currentItem = 0;
    effects.additiveOn = false;
    MaterialSlot& slot = slots[0];
    if (slot.material != nullptr) {
        if (const vertix::video::SRenderPass* pass = slot.material->getPass(0)) {
            auto& state = const_cast<vertix::video::SRenderPass*>(pass)->renderState;
            const vertix::video::SRenderState before = state;
            state.setBlend(true);
            state.setDepthTest(false);
            state.setStencilTest(false);
            state.setPolygonMode(0);
            state.setPackedExtra(0);
            // The pass is marked only on a real difference, which spares a state update when
            // nothing has changed it since the last reset.
            if (!(before == state)) {
                pass->renderStateChanged = 1;
            }
        }
    }
    if (driver != nullptr) {
        driver->getFramebufferState().setColorMask(0xF);
        driver->setFramebufferStateDirty();
    }
}

// The flush comes before the textures are cleared, so that leftover geometry is still drawn with
// the texture it was added under.
void EngineBatch::releaseTextures() {
    if (driver != nullptr) {
        driver->setMaterial(static_cast<vertix::video::CMaterial*>(nullptr));
    }
    flush();
    texture = nullptr;
    cbTexture = nullptr;
    crTexture = nullptr;
    for (MaterialSlot& slot : slots) {
        if (slot.material == nullptr) {
            continue;
        }
        // Materials hold texture parameters of their own. Clearing only the fields above would
        // leave those references in place.
        const Ref<vertix::video::ITexture> none;
        slot.material->setParameter(slot.textureParam, 0, none);
        slot.material->setParameter(slot.cbParam, 0, none);
        slot.material->setParameter(slot.crParam, 0, none);
        slot.material->setTechnique(static_cast<uint8_t>(
            slot.technique << slot.material->getRenderer()->getTechniqueShift()));
    }
}

// A null texture, or one without state, counts as not alpha-only. Otherwise the format must have
// an empty red, green and blue mask and a non-empty alpha mask.
bool EngineBatch::isAlphaOnly(vertix::video::ITexture* t) const {
    if (t == nullptr || !t->hasState()) {
        return false;
    }
    // A8 is the one alpha-only format the runtime makes; the engine's other
    // alpha-only formats are recognised by their channel masks.
    const uint32_t format = t->getPixelFormat();
    if (format == 2) {
        return true;
    }
    const vertix::video::SPixelFormatDesc& desc = vertix::video::pixel_format::getDesc(format);
    return desc.Masks[0] == 0 && desc.Masks[1] == 0 && desc.Masks[2] == 0 && desc.Masks[3] != 0;
}

}  // namespace swf
