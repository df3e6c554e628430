/*
 * Expands a range of primitives [first, end) into a plain triangle list, three indices per
 * triangle, written at a byte stride the caller chooses. The public overloads pair 16-bit or
 * 32-bit output with either an index array or the vertex sequence itself, and all meet in unpack,
 * which reads through a source object and writes through Writer. For 16-bit output the range is
 * checked before anything is written. The result points just past the last index written, so a
 * result equal to out means that nothing was.
 */
#include "vertix/video/unpack_triangles.h"

#include <cstring>

#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

// Index n of the source: an array of one of three widths, or the vertex
// sequence itself.
struct IndexedSource {
    const void* data;
    uint32_t type;
    // n is not checked against the array's length, which is not known here. Any type other than
    // the two narrow ones reads 32-bit entries, so unpackIndexed turns away larger type values
    // first.
    uint32_t operator()(uint64_t n) const {
        switch (type) {
            case EIT_8BIT:
                return static_cast<const uint8_t*>(data)[n];
            case EIT_16BIT:
                return static_cast<const uint16_t*>(data)[n];
            default:
                return static_cast<const uint32_t*>(data)[n];
        }
    }
};

struct SequenceSource {
    uint32_t operator()(uint64_t n) const { return static_cast<uint32_t>(n); }
};

template <typename T>
class Writer {
public:
    Writer(T* out, uint32_t stride, uint32_t base)
        : next_(out), end_(out), stride_(stride), base_(base) {}

    void triangle(uint32_t a, uint32_t b, uint32_t c) {
        next_[0] = static_cast<T>(a + base_);
        next_[1] = static_cast<T>(b + base_);
        next_[2] = static_cast<T>(c + base_);
        // The end follows the last index written, not the next slot. With 16-bit output and a
        // stride of 8, two triangles end at byte 14, not 16.
        end_ = next_ + 3;
        next_ = reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(next_) + stride_);
    }
    T* end() const { return end_; }

private:
    T* next_;
    T* end_;
    uint32_t stride_;
    uint32_t base_;
};

// Strip triangle i: even ones keep their order; odd ones are swapped so that
// every triangle keeps the winding of the first.
template <typename T, typename Source>
void stripTriangle(Writer<T>& w, const Source& v, uint64_t i, bool indexed) {
    // Parity counts from the start of the strip, not from first, so a range that begins at
    // triangle 1 gets the same winding as when the whole strip is unpacked.
    if ((i & 1u) == 0) {
        w.triangle(v(i), v(i + 1), v(i + 2));
    } else if (indexed) {
        // For i = 1 this gives (2, 1, 3) and the branch below gives (1, 3, 2): the same winding,
        // but a different starting vertex.
        w.triangle(v(i + 1), v(i), v(i + 2));
    } else {
        w.triangle(v(i), v(i + 2), v(i + 1));
    }
}

template <typename T, typename Source>
T* unpack(uint32_t type, uint32_t first, uint32_t end, const Source& v, bool indexed, T* out,
          uint32_t stride, uint32_t base) {
    Writer<T> w(out, stride, base);
    if (first >= end) {
        return out;
    }
    switch (type) {
        case EPT_TRIANGLES:
            // The counter is 64-bit so that 3 * i cannot wrap: 1431655766 * 3 is already past 32
            // bits.
            for (uint64_t i = first; i < end; ++i) {
                w.triangle(v(3 * i), v(3 * i + 1), v(3 * i + 2));
            }
            break;
        case EPT_TRIANGLE_STRIP:
            for (uint64_t i = first; i < end; ++i) {
                stripTriangle(w, v, i, indexed);
            }
            break;
        case EPT_TRIANGLE_FAN:
            for (uint64_t i = first; i < end; ++i) {
                w.triangle(v(0), v(i + 1), v(i + 2));
            }
            break;
        case EPT_QUAD_STRIP:
            // Each quad is two strip triangles: quad 1 becomes triangles 2 and 3, which read
            // positions 2 to 5.
            for (uint64_t i = 2ull * first; i < 2ull * end; ++i) {
                stripTriangle(w, v, i, indexed);
            }
            break;
        case EPT_QUADS:
            if (!indexed) {
                return out;
            }
            for (uint64_t i = first; i < end; ++i) {
                const uint32_t a = v(4 * i), b = v(4 * i + 1), c = v(4 * i + 2), d = v(4 * i + 3);
                // Indices 0, 1, 2, 3 give (1, 0, 2) and (2, 0, 3), which share the diagonal a-c
                // and wind the same way.
                w.triangle(b, a, c);
                w.triangle(c, a, d);
            }
            break;
        default:
            return out;
    }
    return w.end();
}

// The source positions [lo, hi) that primitives [first, end) of the type read;
// a fan reads position 0 as well. Empty for the types that write nothing.
struct SourceRange {
    uint64_t lo = 0;
    uint64_t hi = 0;
};

// Triangles [2, 5) of a strip read positions [2, 7): the last one starts at 4 and needs two more.
SourceRange sourceRange(uint32_t type, uint64_t first, uint64_t end) {
    switch (type) {
        case EPT_TRIANGLES:
            return {3 * first, 3 * end};
        case EPT_TRIANGLE_STRIP:
            return {first, end + 2};
        case EPT_TRIANGLE_FAN:
            return {0, end + 2};
        case EPT_QUAD_STRIP:
            return {2 * first, 2 * end + 2};
        case EPT_QUADS:
            return {4 * first, 4 * end};
        default:
            return {};
    }
}

// 16-bit output holds indices up to 65535. A range whose largest index plus
// the base would pass it is refused as a whole: wrapped indices would join
// the triangles to unrelated vertices at the start of the buffer.
template <typename Source>
bool fitsSixteenBits(uint32_t type, uint32_t first, uint32_t end, const Source& v, bool indexed,
                     uint32_t base) {
    const SourceRange range = sourceRange(type, first, end);
    if (range.lo >= range.hi) {
        return true;
    }
    uint64_t largest = 0;
    if (!indexed) {
        largest = range.hi - 1;
    } else {
        // A fan reads position 0 and then first + 1 onwards. The entries between are skipped, so a
        // large index the range does not use cannot get it refused.
        const uint64_t lo = type == EPT_TRIANGLE_FAN ? first + 1 : range.lo;
        largest = type == EPT_TRIANGLE_FAN ? v(0) : 0;
        for (uint64_t n = lo; n < range.hi; ++n) {
            const uint64_t index = v(n);
            largest = index > largest ? index : largest;
        }
    }
    // The sum is 64-bit and cannot wrap: 65535 with base 1 gives 65536 and is refused.
    return largest + base <= 0xFFFFu;
}

template <typename T>
T* unpackIndexed(uint32_t type, uint32_t first, uint32_t end, uint32_t indexType,
                 const void* indices, T* out, uint32_t stride, uint32_t base) {
    if (indexType > EIT_32BIT || indices == nullptr) {
        return out;
    }
    if constexpr (sizeof(T) == 2) {
        // A 16-bit list copied to a packed 16-bit list needs no conversion.
        if (type == EPT_TRIANGLES && indexType == EIT_16BIT && stride == 6 && base == 0 &&
            first < end) {
            // Source and output are both packed at 6 bytes per triangle, so [2, 5) copies 18 bytes
            // from byte 12. The two arrays must not overlap, as memcpy requires.
            const size_t bytes = static_cast<size_t>(end - first) * 6;
            std::memcpy(out, static_cast<const uint8_t*>(indices) + static_cast<size_t>(first) * 6,
                        bytes);
            return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(out) + bytes);
        }
        if (first < end &&
            !fitsSixteenBits(type, first, end, IndexedSource{indices, indexType}, true, base)) {
            return out;
        }
    }
    return unpack(type, first, end, IndexedSource{indices, indexType}, true, out, stride, base);
}

}  // namespace

uint16_t* unpackTriangles(uint32_t primitiveType, uint32_t first, uint32_t end, uint32_t indexType,
                          const void* indices, uint16_t* out, uint32_t stride,
                          uint32_t baseVertex) {
    return unpackIndexed(primitiveType, first, end, indexType, indices, out, stride, baseVertex);
}

uint32_t* unpackTriangles(uint32_t primitiveType, uint32_t first, uint32_t end, uint32_t indexType,
                          const void* indices, uint32_t* out, uint32_t stride,
                          uint32_t baseVertex) {
    return unpackIndexed(primitiveType, first, end, indexType, indices, out, stride, baseVertex);
}

uint16_t* unpackTriangles(uint32_t primitiveType, uint32_t first, uint32_t end, uint16_t* out,
                          uint32_t stride, uint32_t baseVertex) {
    // The empty range is left to unpack, which returns out for it.
    if (first < end &&
        !fitsSixteenBits(primitiveType, first, end, SequenceSource{}, false, baseVertex)) {
        return out;
    }
    return unpack(primitiveType, first, end, SequenceSource{}, false, out, stride, baseVertex);
}

uint32_t* unpackTriangles(uint32_t primitiveType, uint32_t first, uint32_t end, uint32_t* out,
                          uint32_t stride, uint32_t baseVertex) {
    return unpack(primitiveType, first, end, SequenceSource{}, false, out, stride, baseVertex);
}

}  // namespace vertix::video
