// Filter records of placements and button records, the reading of a SWF
// FILTERLIST into them, and the separable Gaussian blur of one-channel
// (alpha) images that blurred glyphs are drawn with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/script/containers.h"

namespace swf {

class SwfStream;

// The filter ids of a FILTERLIST.
enum FilterKind : int32_t {
    kFilterDropShadow = 0,
    kFilterBlur = 1,
    kFilterGlow = 2,
    kFilterBevel = 3,
    kFilterGradientGlow = 4,
    kFilterConvolution = 5,
    kFilterColorMatrix = 6,
    kFilterGradientBevel = 7,
};

// One kept filter; plain data. Fields a kind does not use hold nothing
// defined. The blur radii sit in one place for drop shadows, blurs and
// glows, so a consumer may read them without looking at the kind.
struct FilterRecord {
    int32_t type = 0;
    // Drop shadow and glow colour, stored blue, green, red, alpha.
    uint8_t color[4] = {0, 0, 0, 0};
    float angle = 0;
    float distance = 0;
    // innerShadow for a drop shadow, innerGlow for a glow.
    uint8_t inner = 0;
    uint8_t knockout = 0;
    uint8_t compositeSource = 0;
    int32_t passes = 0;
    float strength = 0;
    float blurX = 0;
    float blurY = 0;
    // Colour matrix: five columns of four (red, green, blue, alpha
    // outputs); column j holds the coefficients of input j, column 4 the
    // offsets divided by 256.
    float colorMatrix[5][4] = {};
};

// Appends a copy; a growable list grows to n + n/2. False when a list of
// fixed storage is full.
bool appendFilter(SwfArray<FilterRecord>& list, const FilterRecord& record);

// Reads one FILTERLIST (count, then each filter) into `out`, keeping drop
// shadows, blurs, glows and colour matrices and skipping the other kinds
// whole; an id above 7 has no body and the next filter follows at once.
// False when the list runs past the tag; the filters read before stay.
bool readFilterList(SwfStream& stream, SwfArray<FilterRecord>& out);

// A rectangle of an image in memory. `x` is a byte offset within a row,
// `y` a row; `size` is the number of bytes `pixels` points at, against
// which every row the region touches is checked.
struct ImageRegion {
    uint8_t* pixels = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    int32_t bytesPerPixel = 1;
    size_t size = 0;
};

// Whether every byte of the region lies inside its buffer.
bool regionFits(const ImageRegion& region);

// A blur of one image: the record's blurX and blurY give the radii.
struct BlurJob {
    const FilterRecord* filter = nullptr;
    ImageRegion source;
    ImageRegion destination;
};

// Copies the source's rows into the destination at the destination's x
// and y. False (nothing copied) when either region leaves its buffer.
bool copyImageRegion(const ImageRegion& source, const ImageRegion& destination);

// Blurs a one-byte-per-pixel source into the destination: a horizontal
// pass of radius blurX, then a vertical one of radius blurY, each working
// from the other's output by exchanging the two region descriptions
// instead of copying pixels. Afterwards the job's destination describes
// the result (with no pass to run, the regions just trade places: the
// result is the untouched source). The destination takes the source's
// extent. A radius below 1 runs no pass. False, with nothing written, for
// regions outside their buffers or of another pixel size.
bool blurImage(BlurJob& job);

// The 2R + 1 normalised Gaussian weights of a whole radius R >= 1
// (sigma = R / 2); `out` must hold 2R + 1 floats.
void blurKernel(int32_t radius, float* out);

}  // namespace swf
