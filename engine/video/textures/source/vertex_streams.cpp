/*
 * Keeps the list of vertex stream records, one per attribute, that says where each attribute's
 * data lies in its buffer. allocate lays the records out in rising attribute order and every
 * search stops early on that order, so code that adds or renumbers records must keep it.
 * setBuffer, copyStreams and setStreams then fill the records in place and refresh the
 * shared-buffer flag. The free functions supply default formats and turn vertex counts into
 * primitive counts and back.
 */
#include "vertix/video/vertex_streams.h"

#include <algorithm>
#include <bit>

#include "vertix/core/stream_bounds.h"

namespace vertix::video {

uint32_t getIndexTypeSize(uint32_t indexType) {
    switch (indexType) {
        case EIT_8BIT:
            return 1;
        case EIT_16BIT:
            return 2;
        case EIT_32BIT:
            return 4;
        default:
            return 0;
    }
}

// Vertices left over after the last whole primitive are dropped: 7 vertices make 2 triangles in a
// list, 5 in a strip and 2 quads in a quad strip. The strip cases test n first because n - 2 is
// unsigned and would wrap for a short input.
uint32_t getPrimitiveCount(uint32_t primitiveType, uint32_t n) {
    switch (primitiveType) {
        case EPT_POINTS:
        case EPT_LINE_LOOP:
            return n;
        case EPT_LINE_STRIP:
            return n > 1 ? n - 1 : 0;
        case EPT_LINES:
            return n / 2;
        case EPT_TRIANGLE_STRIP:
        case EPT_TRIANGLE_FAN:
            return n > 2 ? n - 2 : 0;
        case EPT_TRIANGLES:
            return n / 3;
        case EPT_QUAD_STRIP:
            return n > 2 ? (n - 2) / 2 : 0;
        case EPT_QUADS:
            return n / 4;
        default:
            return 0;
    }
}

// Each quad counts as two triangles, so 8 vertices make 4 triangles as EPT_QUADS and 6 as
// EPT_QUAD_STRIP. Points, lines and unknown types have none.
uint32_t getTriangleCount(uint32_t primitiveType, uint32_t n) {
    switch (primitiveType) {
        case EPT_TRIANGLE_STRIP:
        case EPT_TRIANGLE_FAN:
        case EPT_TRIANGLES:
            return getPrimitiveCount(primitiveType, n);
        case EPT_QUAD_STRIP:
        case EPT_QUADS:
            return 2 * getPrimitiveCount(primitiveType, n);
        default:
            return 0;
    }
}

// The inverse of getPrimitiveCount for whole primitives: 3 quads in a strip need 8 indices. The
// 64-bit type keeps a multiplication by 4 from wrapping for a count that fills 32 bits.
uint64_t getIndexCount(uint32_t primitiveType, uint64_t p) {
    switch (primitiveType) {
        case EPT_POINTS:
        case EPT_LINE_LOOP:
            return p;
        case EPT_LINE_STRIP:
            return p + 1;
        case EPT_LINES:
            return 2 * p;
        case EPT_TRIANGLE_STRIP:
        case EPT_TRIANGLE_FAN:
            return p + 2;
        case EPT_TRIANGLES:
            return 3 * p;
        case EPT_QUAD_STRIP:
            return 2 * p + 2;
        case EPT_QUADS:
            return 4 * p;
        default:
            return 0;
    }
}

SVertexAttributeFormat getDefaultAttributeFormat(uint32_t attribute) {
    if (attribute == EVA_POSITION || attribute == EVA_NORMAL ||
        (attribute >= EVA_TANGENT0 && attribute < EVA_SKIN_WEIGHTS)) {
        return {EVVT_FLOAT, 3};
    }
    if (attribute >= EVA_TEXCOORD0 && attribute <= EVA_TEXCOORD13) {
        return {EVVT_FLOAT, 2};
    }
    switch (attribute) {
        case EVA_COLOR0:
        case EVA_COLOR1:
        case EVA_SKIN_INDICES:
            return {EVVT_UBYTE, 4};
        case EVA_SKIN_WEIGHTS:
        case EVA_CUSTOM:
            return {EVVT_FLOAT, 4};
        case EVA_INSTANCE_ID:
            return {EVVT_UBYTE, 1};
        default:
            return {255, 0};
    }
}

namespace {

// An empty record keeps only its attribute id.
void clearStream(SVertexStream& stream) {
    const uint16_t attribute = stream.attribute;
    stream = SVertexStream();
    stream.attribute = attribute;
}

bool inMask(uint32_t mask, uint32_t attribute) {
    // Shifting a 32-bit value by 32 or more is undefined, so larger ids are ruled out before the
    // shift.
    return attribute < 32 && (mask & (1u << attribute)) != 0;
}

}  // namespace

// Searches from the given record, not from the start, and gives up at the first larger id. A
// missing attribute yields the end pointer, never null, so callers compare with end().
SVertexStream* CVertexStreams::findStream(uint32_t attribute, SVertexStream* from) {
    touch();
    SVertexStream* last = streams_ + streamCount_;
    for (SVertexStream* s = from; s < last && s->attribute <= attribute; ++s) {
        if (s->attribute == attribute) {
            return s;
        }
    }
    return last;
}

const SVertexStream* CVertexStreams::findStream(uint32_t attribute,
                                                const SVertexStream* from) const {
    const SVertexStream* last = end();
    for (const SVertexStream* s = from; s < last && s->attribute <= attribute; ++s) {
        if (s->attribute == attribute) {
            return s;
        }
    }
    return last;
}

Ref<CVertexStreams> CVertexStreams::clone() const {
    Ref<CVertexStreams> copy(new CVertexStreams(*this));
    copy->touch();
    return copy;
}

Ref<CStreamAttributeMap> CVertexStreams::createAttributeMap() const {
    Ref<CStreamAttributeMap> map(new CStreamAttributeMap);
    buildAttributeMap(map->map);
    return map;
}

// pairs holds n couples of slot and attribute id. A couple whose attribute has no record leaves
// its slot as it was. With advance set, each search resumes at the last record found, so the ids
// must then come in rising order; a repeated id is still found, since the search restarts on that
// record and not after it.
void CVertexStreams::updateAttributeMap(CStreamAttributeMap& map, const uint8_t* pairs, uint32_t n,
                                        bool advance) const {
    const SVertexStream* from = begin();
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t slot = pairs[2 * i];
        const uint8_t attribute = pairs[2 * i + 1];
        const SVertexStream* found = findStream(attribute, advance ? from : begin());
        if (found == end()) {
            continue;
        }
        if (slot < EVA_COUNT) {
            map.map[slot] = static_cast<uint8_t>(found - begin());
        }
        from = found;
    }
}

// Lays the masked attributes out interleaved in one buffer, in record order and default formats. A
// position record followed by one texcoord record gets offsets 0 and 12 and a stride of 20, which
// is also the result.
uint32_t CVertexStreams::setBuffer(const Ref<IBuffer>& buffer, uint32_t mask, bool keepOthers,
                                   bool markUnshared) {
    touch();
    uint32_t total = 0;
    for (SVertexStream& s : *this) {
        if (!inMask(mask, s.attribute)) {
            if (!keepOthers) {
                clearStream(s);
            }
            continue;
        }
        const SVertexAttributeFormat format = getDefaultAttributeFormat(s.attribute);
        s.buffer = buffer;
        s.offset = total;
        s.type = format.type;
        s.count = format.count;
        s.extra = 0;
        total += format.type < EVVT_COUNT ? VertexValueTypeSize[format.type] * format.count : 0;
    }
    // The stride is the sum of all the element sizes, so it takes a second pass once the first has
    // seen them all.
    for (SVertexStream& s : *this) {
        if (inMask(mask, s.attribute)) {
            s.stride = static_cast<uint16_t>(total);
        }
    }
    // The records outside the mask were emptied, so whatever buffer remains is the one passed in
    // and no scan is needed.
    if (!keepOthers) {
        flags_ |= kSharedBuffer;
    } else {
        updateSharedBufferFlag(markUnshared);
    }
    return total;
}

uint32_t CVertexStreams::copyStreams(const CVertexStreams& source, uint32_t mask,
                                     uint32_t addOffset, bool markUnshared) {
    touch();
    // An attribute is copied only if it is asked for and both lists have it; the returned mask
    // tells the caller which those were.
    const uint32_t copied = mask & source.mask_ & mask_;
    for (uint32_t attribute = 0; attribute < EVA_COUNT; ++attribute) {
        if (!inMask(copied, attribute)) {
            continue;
        }
        const SVertexStream* from = source.findStream(attribute, source.begin());
        SVertexStream* to = findStream(attribute, begin());
        if (from == source.end() || to == end()) {
            continue;
        }
        to->buffer = from->buffer;
        to->offset = from->offset + addOffset;
        to->type = from->type;
        to->count = from->count;
        to->extra = from->extra;
        to->stride = from->stride;
    }
    updateSharedBufferFlag(markUnshared);
    return copied;
}

uint32_t CVertexStreams::setStreams(const SVertexStream* records, uint32_t mask,
                                    bool markUnshared) {
    touch();
    const uint32_t used = mask & mask_;
    for (SVertexStream& s : *this) {
        if (!inMask(used, s.attribute)) {
            clearStream(s);
            continue;
        }
        // records is packed: it advances only for attributes in used, in rising order. If
        // attributes 0 and 2 are used, records[0] goes to 0 and records[1] to 2, and nothing is
        // read for the gap.
        const SVertexStream& from = *records++;
        s.buffer = from.buffer;
        s.offset = from.offset;
        s.type = from.type;
        s.count = from.count;
        s.extra = from.extra;
        s.stride = from.stride;
    }
    updateSharedBufferFlag(markUnshared);
    return used;
}

// Sets the flag if no two records name different buffers. Records without a buffer don't count, so
// a list with none at all is flagged too. With clear set, the flag just goes off.
void CVertexStreams::updateSharedBufferFlag(bool clear) {
    touch();
    flags_ &= static_cast<uint16_t>(~kSharedBuffer);
    if (clear) {
        return;
    }
    const IBuffer* shared = nullptr;
    for (const SVertexStream& s : *this) {
        if (s.buffer == nullptr) {
            continue;
        }
        if (shared != nullptr && s.buffer.get() != shared) {
            return;
        }
        shared = s.buffer.get();
    }
    flags_ |= kSharedBuffer;
}

void CVertexStreams::updateFlags(bool clear) {
    touch();
    uint16_t flags = static_cast<uint16_t>(flags_ | kSharedBuffer | kBuffersHaveData);
    if (clear) {
        flags &= static_cast<uint16_t>(~kSharedBuffer);
    }
    const IBuffer* previous = nullptr;
    for (const SVertexStream& s : *this) {
        if (s.buffer == nullptr) {
            continue;
        }
        if (s.buffer->getClientData() == nullptr) {
            flags &= static_cast<uint16_t>(~kBuffersHaveData);
        }
        // Comparing neighbours is enough: if any two buffers in the list differ, some pair of
        // consecutive ones does.
        if (previous != nullptr && previous != s.buffer.get()) {
            flags &= static_cast<uint16_t>(~kSharedBuffer);
        }
        previous = s.buffer.get();
    }
    flags_ = flags;
}

void CVertexStreams::addOffset(uint32_t bytes) {
    touch();
    for (SVertexStream& s : *this) {
        s.offset += bytes;
    }
}

bool CVertexStreams::computeBoundingBox(uint32_t first, uint32_t last,
                                        core::aabbox3d<float>& box) const {
    box = core::aabbox3d<float>(0, 0, 0, 0, 0, 0);
    const SVertexStream* position = findStream(EVA_POSITION, begin());
    if (position == end() || position->buffer == nullptr || last <= first ||
        position->type >= EVVT_COUNT || position->count == 0) {
        return false;
    }
    // The mapped range ends with the last element read; everything in 64
    // bits so that a large count or offset cannot wrap past the check.
    const uint64_t elementSize =
        uint64_t(VertexValueTypeSize[position->type]) * std::min<uint32_t>(position->count, 3);
    const uint64_t start = uint64_t(position->offset) + uint64_t(first) * position->stride;
    // The last element adds its own size, not a stride. Float positions at offset 0 with stride
    // 20, first 2 and last 5, start at 40 and take 2 * 20 + 12 = 52 bytes.
    const uint64_t size = uint64_t(last - first - 1) * position->stride + elementSize;
    if (start + size > position->buffer->getSize()) {
        return false;
    }
    IBuffer* buffer = position->buffer.get();
    const void* data =
        buffer->map(EBMA_READ, static_cast<uint32_t>(start), static_cast<uint32_t>(size), 0);
    if (data == nullptr) {
        return false;
    }
    core::computeStreamBounds(data, position->type, position->count, position->stride, last - first,
                              box);
    buffer->unmap();
    if ((flags_ & kQuantizedPosition) != 0) {
        // q holds three scales followed by three offsets.
        const float* q = dequantization_;
        for (int axis = 0; axis < 3; ++axis) {
            const float a = box.minEdge[axis] * q[axis] + q[3 + axis];
            const float b = box.maxEdge[axis] * q[axis] + q[3 + axis];
            // A negative scale swaps the corners.
            box.minEdge[axis] = std::min(a, b);
            box.maxEdge[axis] = std::max(a, b);
        }
    }
    return true;
}

Ref<CVertexStreams> CVertexStreams::allocate(uint32_t texcoordSets, uint32_t mask) {
    if (texcoordSets > 14) {
        texcoordSets = 14;
    }
    // Two sets give (4 - 1) << 1 = 6, bits 1 and 2. The caller's own bits 1 to 14 are masked out
    // below, and bit 0 is always added.
    const uint32_t texcoordBits = ((1u << texcoordSets) - 1u) << 1;
    Ref<CVertexStreams> streams(new CVertexStreams);
    streams->mask_ = (mask & 0x3FFF8000u) | 1u | texcoordBits;
    streams->texcoordSets_ = static_cast<uint8_t>(texcoordSets);
    uint32_t index = 0;
    for (uint32_t attribute = 0; attribute < EVA_COUNT; ++attribute) {
        if ((streams->mask_ & (1u << attribute)) != 0) {
            streams->streams_[index++].attribute = static_cast<uint16_t>(attribute);
        }
    }
    streams->streamCount_ = static_cast<uint8_t>(index);
    return streams;
}

Ref<CVertexStreams> CVertexStreams::allocateFromMask(uint32_t mask) {
    // Only the number of texcoord bits survives: 0x0A, bits 1 and 3, comes out as two sets on bits
    // 1 and 2.
    return allocate(static_cast<uint32_t>(std::popcount(mask & 0x7FFEu)), mask);
}

// Gives the record's index, with 255 for a missing attribute, the same marker buildAttributeMap
// writes.
uint8_t CVertexStreams::findStream(uint32_t attribute) const {
    for (uint32_t i = 0; i < streamCount_; ++i) {
        if (streams_[i].attribute == attribute) {
            return static_cast<uint8_t>(i);
        }
        if (streams_[i].attribute > attribute) {
            break;
        }
    }
    return 255;
}

void CVertexStreams::buildAttributeMap(uint8_t map[EVA_COUNT]) const {
    for (uint32_t i = 0; i < EVA_COUNT; ++i) {
        map[i] = 255;
    }
    for (uint32_t i = 0; i < streamCount_; ++i) {
        if (streams_[i].attribute < EVA_COUNT) {
            map[streams_[i].attribute] = static_cast<uint8_t>(i);
        }
    }
}

}  // namespace vertix::video
