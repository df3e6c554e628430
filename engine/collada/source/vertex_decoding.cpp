/*
 * Turns one vertex attribute into three floats per vertex, or hands back the stored bytes when
 * they are already plain floats. readVertexFloats looks the stream up, checks that it is in memory
 * and covers the requested vertices, and then either points into the buffer or decodes each
 * component into the caller's vector. Positions may go through the scale and offset record of the
 * streams, while integer values of other attributes are divided by their type's unit.
 * storedQuantized answers from the stream description alone and does not look at the buffer.
 */
#include "vertex_decoding.h"

#include <algorithm>
#include <cstring>

namespace vertix::collada {

namespace {

// Component c of a vertex element of T values.
template <typename T>
float componentOf(const uint8_t* element, uint32_t c) {
    // Copied bytewise because a stream's offset and stride need not leave the element aligned for
    // T.
    T value{};
    std::memcpy(&value, element + sizeof(T) * c, sizeof(T));
    return static_cast<float>(value);
}

// Component c of a vertex element of `type`.
float decodedComponent(const uint8_t* element, uint32_t type, uint32_t c) {
    switch (type) {
        case video::EVVT_BYTE:
            return componentOf<int8_t>(element, c);
        case video::EVVT_UBYTE:
            return componentOf<uint8_t>(element, c);
        case video::EVVT_SHORT:
            return componentOf<int16_t>(element, c);
        case video::EVVT_USHORT:
            return componentOf<uint16_t>(element, c);
        case video::EVVT_INT:
            return componentOf<int32_t>(element, c);
        case video::EVVT_UINT:
            return componentOf<uint32_t>(element, c);
        default:
            return componentOf<float>(element, c);
    }
}

// The largest value of an integer type: what stands for 1.0 in a
// normalised attribute.
float integerTypeUnit(uint32_t type) {
    switch (type) {
        case video::EVVT_BYTE:
            return 127.0f;
        case video::EVVT_UBYTE:
            return 255.0f;
        case video::EVVT_SHORT:
            return 32767.0f;
        case video::EVVT_USHORT:
            return 65535.0f;
        case video::EVVT_INT:
            return 2147483647.0f;
        case video::EVVT_UINT:
            return 4294967295.0f;
        default:
            return 1.0f;
    }
}

// The flag belongs to the whole set of streams, so the attribute is tested too; otherwise normals
// would be scaled by the position record.
bool positionHasRecord(const video::CVertexStreams& streams, uint32_t attribute) {
    return attribute == video::EVA_POSITION &&
           (streams.getFlags() & video::CVertexStreams::kQuantizedPosition) != 0;
}

}  // namespace

bool storedQuantized(const video::CVertexStreams& streams, uint32_t attribute) {
    const uint8_t index = streams.findStream(attribute);
    if (index == 255) {
        return false;
    }
    const video::SVertexStream& s = streams.getStream(index);
    if (s.type >= video::EVVT_COUNT) {
        return false;
    }
    // Positions may carry extra components, and float ones count as quantised when the flag is
    // set. Other attributes need exactly three integer components.
    if (attribute == video::EVA_POSITION) {
        return s.count >= 3 &&
               (s.type != video::EVVT_FLOAT || positionHasRecord(streams, attribute));
    }
    return s.count == 3 && s.type != video::EVVT_FLOAT;
}

const uint8_t* readVertexFloats(const video::CVertexStreams& streams, uint32_t attribute,
                                uint32_t vertexCount, std::vector<float>& scratch,
                                uint32_t& stride) {
    // Zero vertices take the "no stream" value 255, which also keeps vertexCount - 1 below from
    // wrapping.
    const uint8_t index = vertexCount != 0 ? streams.findStream(attribute) : uint8_t(255);
    if (index == 255) {
        return nullptr;
    }
    const video::SVertexStream& s = streams.getStream(index);
    if (s.buffer == nullptr || s.buffer->getClientData() == nullptr ||
        s.type >= video::EVVT_COUNT || s.count < 3) {
        return nullptr;
    }
    const uint32_t element = video::VertexValueTypeSize[s.type] * 3;
    // A stride of 0 means tightly packed: four shorts step 8 bytes, although only 6 of them are
    // read.
    const uint32_t step = s.stride != 0 ? s.stride : video::VertexValueTypeSize[s.type] * s.count;
    // The last vertex needs its three components, not a full step: ten float vertices at offset 4
    // with step 16 end at 4 + 144 + 12 = 160. The sum is 64-bit so that large counts do not wrap.
    const uint64_t end = uint64_t(s.offset) + uint64_t(step) * (vertexCount - 1) + element;
    if (end > s.buffer->getSize()) {
        return nullptr;
    }
    const auto* data = static_cast<const uint8_t*>(s.buffer->getClientData()) + s.offset;
    const bool quantized = positionHasRecord(streams, attribute);
    if (s.type == video::EVVT_FLOAT && !quantized) {
        // This pointer leads into the stream's own buffer, and `scratch` stays untouched.
        stride = step;
        return data;
    }
    const float* q = streams.getDequantization();
    // Directions of an integer type are drawn normalised; positions are not.
    const float unit = attribute == video::EVA_POSITION ? 1.0f : integerTypeUnit(s.type);
    scratch.resize(size_t(vertexCount) * 3);
    for (uint32_t v = 0; v < vertexCount; ++v) {
        for (uint32_t c = 0; c < 3; ++c) {
            float value = decodedComponent(data + size_t(v) * step, s.type, c);
            if (quantized) {
                // The record holds three scales, then three offsets: a stored 100 with scale 0.5
                // and offset -10 gives 40.
                value = value * q[c] + q[3 + c];
            } else if (unit != 1.0f) {
                // Signed types reach one step further down than up: the byte -128 gives -1.008,
                // which is raised to -1.
                value = std::max(value / unit, -1.0f);
            }
            scratch[size_t(v) * 3 + c] = value;
        }
    }
    stride = 12;
    // Valid until the caller resizes or destroys `scratch`.
    return reinterpret_cast<const uint8_t*>(scratch.data());
}

}  // namespace vertix::collada
