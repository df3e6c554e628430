/*
 * Serialises display filters into a SwfBitWriter. writeFilterList puts out a count byte and hands
 * each entry to writeFilter, which writes the filter's id and then a body whose layout depends on
 * that id. No length is stored for a body, so a reader finds the next filter only if every field
 * is written at its exact size and in its exact order.
 */
#include "kqtools/filter_writer.h"

#include <cmath>
#include <cstring>

namespace kqtools {

namespace {

// Converts to signed 16.16 fixed point, rounding to nearest: 1.5 becomes 98304 (0x00018000) and
// -0.5 becomes 0xFFFF8000. The signed cast comes first so negative values keep their two's
// complement bits.
void fixed(SwfBitWriter& w, double v) {
    w.u32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 65536.0))));
}

// Writes the float's own bit pattern, so 1.0f goes out as 0x3F800000; memcpy avoids an aliasing
// violation.
void floatValue(SwfBitWriter& w, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    w.u32(bits);
}

void colour(SwfBitWriter& w, const uint8_t rgba[4]) {
    writeRgba(w, rgba[0], rgba[1], rgba[2], rgba[3]);
}

// BlurX, BlurY, Angle, Distance: the FIXED quartet most kinds share.
void blurAngleDistance(SwfBitWriter& w, const SwfFilter& f) {
    fixed(w, f.blurX);
    fixed(w, f.blurY);
    fixed(w, f.angle);
    fixed(w, f.distance);
}

// The reader takes the fraction byte as f / 255, so the fraction is
// written in 255ths.
void shadowTail(SwfBitWriter& w, const SwfFilter& f) {
    const double whole = std::floor(f.strength);
    const int fraction = static_cast<int>(std::lround((f.strength - whole) * 255.0));
    w.u8(static_cast<uint8_t>(fraction > 255 ? 255 : fraction));
    w.u8(static_cast<uint8_t>((f.inner ? 0x80 : 0) | (f.knockout ? 0x40 : 0) |
                              (f.composite ? 0x20 : 0) | (static_cast<int>(whole) & 0x1F)));
    w.u8(static_cast<uint8_t>((f.inner ? 0x80 : 0) | f.passes));
}

void gradientBody(SwfBitWriter& w, const SwfFilter& f) {
    const size_t stops = f.gradientRatios.size();
    w.u8(static_cast<uint8_t>(stops));
    for (size_t i = 0; i < stops; ++i) {
        // A stop with fewer than four colour bytes left falls back to the filter's plain colour.
        // With three ratios and eight colour bytes, the third stop needs byte 11 and so takes
        // f.rgba.
        const uint8_t* c = i * 4 + 3 < f.gradientRgba.size() ? &f.gradientRgba[i * 4] : f.rgba;
        colour(w, c);
    }
    // Ratios follow as a separate run after all the colours, not interleaved with them.
    for (uint8_t ratio : f.gradientRatios) {
        w.u8(ratio);
    }
    blurAngleDistance(w, f);
    // Strength here is 8.8 fixed point: 1.5 is written as 384 (0x0180).
    w.u16(static_cast<uint16_t>(std::lround(f.strength * 256.0)));
    w.u8(f.passes);
}

}  // namespace

void writeFilter(SwfBitWriter& w, const SwfFilter& f) {
    w.u8(static_cast<uint8_t>(f.id));
    switch (f.id) {
        case 0:  // drop shadow
            colour(w, f.rgba);
            blurAngleDistance(w, f);
            shadowTail(w, f);
            break;
        case 1:  // blur
            fixed(w, f.blurX);
            fixed(w, f.blurY);
            // The pass count sits in the upper five bits, leaving the low three zero: 3 passes
            // give 24.
            w.u8(static_cast<uint8_t>((f.passes & 0x1F) << 3));
            break;
        case 2:  // glow
            colour(w, f.rgba);
            fixed(w, f.blurX);
            fixed(w, f.blurY);
            shadowTail(w, f);
            break;
        case 3:  // bevel
            colour(w, f.rgba);
            colour(w, f.highlight);
            blurAngleDistance(w, f);
            w.u16(static_cast<uint16_t>(std::lround(f.strength * 256.0)));
            w.u8(f.passes);
            break;
        case 4:  // gradient glow
        case 7:  // gradient bevel
            gradientBody(w, f);
            break;
        case 5: {  // convolution
            w.u8(f.matrixX);
            w.u8(f.matrixY);
            floatValue(w, f.divisor);
            floatValue(w, f.bias);
            const size_t n = size_t{f.matrixX} * f.matrixY;
            for (size_t i = 0; i < n; ++i) {
                // Exactly matrixX * matrixY floats must follow the two size bytes, so a short
                // matrix is padded with zeros and surplus entries are ignored.
                floatValue(w, i < f.matrix.size() ? f.matrix[i] : 0.0f);
            }
            colour(w, f.rgba);
            w.u8(f.passes);
            break;
        }
        case 6:  // colour matrix
            for (float v : f.colorMatrix) {
                floatValue(w, v);
            }
            break;
        default:
            break;
    }
}

void writeFilterList(SwfBitWriter& w, const std::vector<SwfFilter>& filters) {
    // The count has to fit in one byte, and the loop uses the same capped value so both agree: of
    // 300 filters, the first 255 are written.
    const size_t count = filters.size() > 255 ? 255 : filters.size();
    w.u8(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
        writeFilter(w, filters[i]);
    }
}

}  // namespace kqtools
