// The compact form in which binary scene files store a material pass's render
// state: three masks announce which states differ from the defaults, and only
// those follow. Its byte layout is part of the scene file format.
//
//   offset 0  u16 flag mask (boolean state i present)
//   offset 2  u16 value mask (32-bit state j present)
//   offset 4  u32 byte mask (byte state k present)
//   offset 8  u32 flag values, only when the flag mask is not 0
//   then the 32-bit states in increasing j (4 bytes each, 8 for j = 3) and
//   the byte states in increasing k (1 byte each, 2 for k = 2 and 3).
//
// Everything is little-endian; the pack ends with its last state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vertix/video/render_state.h"

namespace vertix::video {

// Where an unpacked pack goes: the render-state record of a material pass.
struct SRenderStateRef {
    SRenderState* record = nullptr;

    SRenderState& get() const { return *record; }
};

// A view of one pack in memory; it owns nothing.
class CRenderStatePack {
public:
    // Boolean and 32-bit states the record does not hold, reported in the
    // unpack result at bit 32 + i and 48 + j.
    static constexpr uint64_t kUnheldFlag6 = 1ull << 38;
    static constexpr uint64_t kUnheldFlag15 = 1ull << 47;
    static constexpr uint64_t kUnheldValue2 = 1ull << 50;
    static constexpr uint64_t kUnheldValue3 = 1ull << 51;

    // `available` is how many bytes may be read from `data`.
    CRenderStatePack(const void* data, size_t available)
        : data_(static_cast<const uint8_t*>(data)), available_(available) {}

    // The flag and value masks (as the first 32 bits of the pack) in the upper
    // half, the byte mask in the lower half; 0 when the masks are cut off.
    uint64_t getPresentMask() const;
    // Bytes the pack takes, from its masks; 0 when the masks or any announced
    // state lie past the available bytes.
    uint32_t getSize() const;

    // Writes every present state the record holds into `ref`'s record,
    // leaving absent ones alone; sets the alpha-test outputs only when those
    // states are present; stores the size when asked. Answers the mask of
    // present states the record does not hold. A pack cut off before its end
    // changes nothing, stores size 0 and answers 0.
    template <class TRef>
    uint64_t unpack(const TRef& ref, bool* alphaTest, uint8_t* alphaFunc, uint32_t* size) const {
        return unpackInto(ref.get(), alphaTest, alphaFunc, size);
    }

private:
    uint64_t unpackInto(SRenderState& record, bool* alphaTest, uint8_t* alphaFunc,
                        uint32_t* size) const;

    const uint8_t* data_;
    size_t available_;
};

}  // namespace vertix::video
