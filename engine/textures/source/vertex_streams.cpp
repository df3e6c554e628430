/*
 * Converts between index, primitive and triangle counts, and turns an attribute mask into vertex
 * stream slots. Slots are filled in ascending attribute order, which findStream relies on to stop
 * early and buildAttributeMap does not need. An unknown enum value gives 0 and an absent attribute
 * gives 255, with no error raised.
 */
#include "vertix/video/vertex_streams.h"

#include <bit>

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

// Integer division drops leftover vertices: 7 make 2 triangles as a list, or (7 - 2) / 2 = 2 quads
// as a strip. The strips and the fan test n first because the unsigned subtraction would wrap on
// short input.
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

// The fewest indices that make p primitives: 3 quads in a strip take 2 * 3 + 2 = 8.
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

Ref<CVertexStreams> CVertexStreams::allocate(uint32_t texcoordSets, uint32_t mask) {
    if (texcoordSets > 14) {
        texcoordSets = 14;
    }
    // Texcoord sets occupy bits 1 to 14, so 2 sets give 6, and with bit 0 forced on the mask is 7.
    // Only bits 15 to 29 come from the caller's mask.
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
    // Only the number of texcoord bits counts: bits 1 and 3 become 2 sets, placed at bits 1 and 2.
    return allocate(static_cast<uint32_t>(std::popcount(mask & 0x7FFEu)), mask);
}

uint8_t CVertexStreams::findStream(uint32_t attribute) const {
    for (uint32_t i = 0; i < streamCount_; ++i) {
        if (streams_[i].attribute == attribute) {
            return static_cast<uint8_t>(i);
        }
        // Holds only while the slots stay in ascending attribute order.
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
        // Keeps an out-of-range attribute from writing past the map.
        if (streams_[i].attribute < EVA_COUNT) {
            map[streams_[i].attribute] = static_cast<uint8_t>(i);
        }
    }
}

}  // namespace vertix::video
