#include "vertix/video/render_state_pack.h"

#include <cstring>

namespace vertix::video {
namespace {

uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

float readF32(const uint8_t* p) {
    const uint32_t bits = readU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

constexpr uint32_t kHeaderBytes = 8;

uint32_t valueStateBytes(uint32_t j) {
    return j == 3 ? 8u : 4u;
}

uint32_t byteStateBytes(uint32_t k) {
    return k == 2 || k == 3 ? 2u : 1u;
}

// Bit of word 1 (blend, cull, winding, depth test, depth writes) or word 2
// of each boolean state the record holds; -1 for the others.
struct SFlagTarget {
    int8_t word;  // 1, 2, or 0 for none
    int8_t bit;
};

constexpr SFlagTarget kFlagTargets[16] = {
    {1, 27}, {0, 0}, {1, 28}, {1, 29}, {1, 30}, {1, 31}, {0, 0}, {2, 0},
    {2, 1},  {2, 2}, {2, 3},  {2, 4},  {2, 5},  {0, 0},  {2, 6}, {0, 0},
};

// Bit field of a byte state: word (0 or 1, -1 none), shift and width.
struct SByteTarget {
    int8_t word;
    uint8_t shift;
    uint8_t width;
};

constexpr SByteTarget kByteTargets[32] = {
    {1, 0, 3},   // colour blend equation
    {1, 3, 3},   // alpha blend equation
    {0, 0, 4},   // colour source factor (the destination follows)
    {0, 8, 4},   // alpha source factor (the destination follows)
    {-1, 0, 0},  // alpha-test function: an output
    {1, 21, 2},  // cull face
    {1, 6, 3},   // depth function
    {1, 23, 2},  // polygon mode
    {1, 25, 2},  // carried value
    {1, 9, 3},   // stencil function
    {0, 16, 8},  // stencil reference
    {0, 24, 8},  // stencil value mask
    {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {1, 12, 3},  // stencil fail
    {1, 15, 3},                                      // depth fail
    {1, 18, 3},                                      // depth pass
    {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0},
    {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0},
};

}  // namespace

uint64_t CRenderStatePack::getPresentMask() const {
    if (available_ < kHeaderBytes) {
        return 0;
    }
    return static_cast<uint64_t>(readU32(data_)) << 32 | readU32(data_ + 4);
}

uint32_t CRenderStatePack::getSize() const {
    if (available_ < kHeaderBytes) {
        return 0;
    }
    const uint16_t flagMask = readU16(data_);
    const uint16_t valueMask = readU16(data_ + 2);
    const uint32_t byteMask = readU32(data_ + 4);
    uint32_t size = kHeaderBytes + (flagMask != 0 ? 4u : 0u);
    for (uint32_t j = 0; j < 16; ++j) {
        if ((valueMask >> j) & 1u) {
            size += valueStateBytes(j);
        }
    }
    for (uint32_t k = 0; k < 32; ++k) {
        if ((byteMask >> k) & 1u) {
            size += byteStateBytes(k);
        }
    }
    return size <= available_ ? size : 0;
}

uint64_t CRenderStatePack::unpackInto(SRenderState& record, bool* alphaTest, uint8_t* alphaFunc,
                                      uint32_t* size) const {
    // The whole pack is measured first, so that a pack cut off in the file
    // changes nothing instead of half the record.
    const uint32_t total = getSize();
    if (size != nullptr) {
        *size = total;
    }
    if (total == 0) {
        return 0;
    }
    const uint16_t flagMask = readU16(data_);
    const uint16_t valueMask = readU16(data_ + 2);
    const uint32_t byteMask = readU32(data_ + 4);
    const uint8_t* p = data_ + kHeaderBytes;
    uint64_t unheld = 0;

    if (flagMask != 0) {
        const uint32_t values = readU32(p);
        p += 4;
        for (uint32_t i = 0; i < 16; ++i) {
            if (((flagMask >> i) & 1u) == 0) {
                continue;
            }
            const uint32_t on = (values >> i) & 1u;
            const SFlagTarget target = kFlagTargets[i];
            if (target.word == 1) {
                detail::setBits(record.word1, static_cast<uint32_t>(target.bit), 1, on);
            } else if (target.word == 2) {
                detail::setBits(record.word2, static_cast<uint32_t>(target.bit), 1, on);
            } else if (i == 1) {
                if (alphaTest != nullptr) {
                    *alphaTest = on != 0;
                }
            } else if (i == 6 || i == 15) {
                unheld |= 1ull << (32 + i);
            }
        }
    }

    for (uint32_t j = 0; j < 16; ++j) {
        if (((valueMask >> j) & 1u) == 0) {
            continue;
        }
        switch (j) {
            case 0:
                record.blendColor = readU32(p);
                break;
            case 1:
                record.alphaReference = readF32(p);
                break;
            case 2:
            case 3:
                unheld |= 1ull << (48 + j);
                break;
            case 5:
                record.lineWidth = readF32(p);
                break;
            case 6:
                record.pointSize = readF32(p);
                break;
            case 7:
                record.polygonOffsetFactor = readF32(p);
                record.polygonOffsetUnits = record.polygonOffsetFactor;
                break;
            case 8:
                record.sampleCoverage = readF32(p);
                break;
            default:
                break;
        }
        p += valueStateBytes(j);
    }

    for (uint32_t k = 0; k < 32; ++k) {
        if (((byteMask >> k) & 1u) == 0) {
            continue;
        }
        const SByteTarget target = kByteTargets[k];
        // A byte wider than its field is cut to the field: the bits above it
        // belong to the neighbouring states.
        if (target.word >= 0) {
            uint32_t& word = target.word == 0 ? record.word0 : record.word1;
            detail::setBits(word, target.shift, target.width, p[0]);
            if (byteStateBytes(k) == 2) {
                detail::setBits(word, target.shift + target.width, target.width, p[1]);
            }
        } else if (k == 4 && alphaFunc != nullptr) {
            *alphaFunc = p[0];
        }
        p += byteStateBytes(k);
    }
    return unheld;
}

}  // namespace vertix::video
