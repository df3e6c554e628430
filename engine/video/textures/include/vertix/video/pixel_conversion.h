// Turning a rectangle of pixels of one format into another: reordering of
// components, channel widening and narrowing, conversion to luminance, ETC1
// and PVRTC decoding, with a vertical flip and quarter turns, into a separate
// buffer or in place. Keeps no state; any number of threads may convert at
// once (temporaries belong to the call or to the calling thread's
// process-buffer heap).
#pragma once

#include <cstdint>

namespace vertix::video::pixel_format {

// Converts width × height pixels from `source` (rows `sourcePitch` apart) in
// `sourceFormat` into `destination` in `destinationFormat`. With `flip` the
// source is read bottom-up; `rotation` counts quarter turns counter-clockwise
// (0 to 3; 1 and 3 make the destination height × width). A pitch of 0 is the
// format's natural pitch (for the destination: of a rotated row). Source and
// destination either don't overlap or are the same pointer. False, after a
// logged error (or silently for pairs without a channel rule), when the pair
// or the parameters are refused.
bool convert(uint32_t sourceFormat, const uint8_t* source, uint32_t sourcePitch,
             uint32_t destinationFormat, uint8_t* destination, uint32_t destinationPitch,
             uint32_t width, uint32_t height, bool flip, uint32_t rotation);

// The same-format case of convert: copies, flips and turns pixels (compressed
// formats: plain copies only).
bool copy(uint32_t format, const uint8_t* source, uint32_t sourcePitch, uint8_t* destination,
          uint32_t destinationPitch, uint32_t width, uint32_t height, bool flip, uint32_t rotation);

// Moves each channel from its bit field in the source pixel word to its field
// in the destination word (widening by bit replication, narrowing by
// truncation). False, without a message, when either format has no 8-, 16- or
// 32-bit pixel word.
bool convertChannels(uint32_t sourceFormat, const uint8_t* source, uint32_t sourcePitch,
                     uint32_t destinationFormat, uint8_t* destination, uint32_t destinationPitch,
                     uint32_t width, uint32_t height, bool flip, uint32_t rotation);

// Decodes ETC1 blocks (block rows `sourcePitch` apart) into R, G, B bytes,
// rows `destinationPitch` apart; a partial last block column or row is
// decoded with its pixels outside the image left unwritten. With `flip` pixel
// row y goes to output row height - 1 - y.
void decodeETC1(const uint8_t* source, uint32_t sourcePitch, uint8_t* destination,
                uint32_t destinationPitch, uint32_t width, uint32_t height, bool flip);

}  // namespace vertix::video::pixel_format
