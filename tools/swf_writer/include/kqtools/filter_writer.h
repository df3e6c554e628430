// The FILTERLIST of PlaceObject3 and DefineButton2 records: a count byte,
// then each filter's id and body. Bytes are written the way the runtime's
// reader splits them: the FIXED8 strength of a drop shadow or glow is a
// fraction byte, then a byte of three flag bits (inner, knockout,
// composite) over the five-bit integer part, then a byte whose top bit is
// the inner flag again and whose whole value is the pass count.
#pragma once

#include <cstdint>
#include <vector>

#include "kqtools/swf_writer.h"

namespace kqtools {

struct SwfFilter {
    int id = 1;
    uint8_t rgba[4] = {0, 0, 0, 255};
    // Bevels: the highlight colour; gradient filters: one colour a stop.
    uint8_t highlight[4] = {255, 255, 255, 255};
    std::vector<uint8_t> gradientRgba;  // 4 bytes a stop
    std::vector<uint8_t> gradientRatios;
    double blurX = 4, blurY = 4, angle = 0, distance = 0;
    double strength = 1;
    bool inner = false, knockout = false, composite = false;
    // Drop shadows: the whole last byte (the top bit is set with inner);
    // blurs: the five-bit pass count; others: the flags byte.
    uint8_t passes = 1;
    // Convolution: columns x rows values, divisor, bias.
    uint8_t matrixX = 0, matrixY = 0;
    float divisor = 1, bias = 0;
    std::vector<float> matrix;
    // Colour matrix: 20 values, row by row, each row four coefficients and
    // an offset.
    float colorMatrix[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
};

// One filter: its id byte and body (ids above 7 have no body).
void writeFilter(SwfBitWriter& w, const SwfFilter& filter);
// The count byte, then every filter (at most 255).
void writeFilterList(SwfBitWriter& w, const std::vector<SwfFilter>& filters);

}  // namespace kqtools
