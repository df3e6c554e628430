/*
 * Reads filter lists from a movie stream, and copies or blurs rectangles of pixels. readFilterList
 * turns the filters it keeps into FilterRecords and steps over the bodies of others, so that the
 * stream stays in step. blurImage takes the radii from such a record and runs a Gaussian along
 * rows, then along columns, exchanging the two regions after each pass. It and copyImageRegion
 * check both regions with regionFits first, because their pixel loops do no bounds checks.
 */
#include "ui/display/filters.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "ui/movie/movie_stream.h"

namespace swf {

bool appendFilter(SwfArray<FilterRecord>& list, const FilterRecord& record) {
    return list.push_back(record);
}

namespace {

// The stream holds red, green, blue, alpha; color is stored as blue, green, red, alpha.
void readFilterColor(SwfStream& stream, FilterRecord& f) {
    const uint8_t r = stream.readU8();
    const uint8_t g = stream.readU8();
    const uint8_t b = stream.readU8();
    const uint8_t a = stream.readU8();
    f.color[0] = b;
    f.color[1] = g;
    f.color[2] = r;
    f.color[3] = a;
}

// The strength of a drop shadow or glow is a FIXED8 whose integer byte
// shares its bits with the inner, knockout and composite flags; the byte
// after it carries the flags again and the pass count.
void readShadowTail(SwfStream& stream, FilterRecord& f) {
    const uint8_t fraction = stream.readU8();
    const uint8_t bits = stream.readU8();
    const uint8_t g = stream.readU8();
    f.strength = static_cast<float>(fraction) / 255.0f + static_cast<float>(bits & 0x1F);
    f.inner = (g & 0x80) != 0 ? 1 : 0;
    f.knockout = (bits >> 6) & 1;
    f.compositeSource = (bits >> 5) & 1;
    f.passes = g;
}

}  // namespace

// Returns false once a read overruns or a skip would leave the tag; filters appended before that
// stay in out. Overruns are compared with the count on entry, so earlier ones do not fail this
// list.
bool readFilterList(SwfStream& stream, SwfArray<FilterRecord>& out) {
    const int32_t overruns = stream.overruns();
    const int32_t count = stream.readU8();
    if (!out.isFixed()) {
        out.clear();
    }
    for (int32_t i = 0; i < count; ++i) {
        FilterRecord f;
        f.type = stream.readU8();
        int64_t skip = 0;
        bool keep = false;
        switch (f.type) {
            case kFilterDropShadow:
                readFilterColor(stream, f);
                f.blurX = stream.readFixed();
                f.blurY = stream.readFixed();
                f.angle = stream.readFixed();
                f.distance = stream.readFixed();
                readShadowTail(stream, f);
                keep = true;
                break;
            case kFilterBlur: {
                f.blurX = stream.readFixed();
                f.blurY = stream.readFixed();
                f.passes = static_cast<int32_t>(stream.readU8() >> 3);
                keep = true;
                break;
            }
            case kFilterGlow:
                readFilterColor(stream, f);
                f.blurX = stream.readFixed();
                f.blurY = stream.readFixed();
                readShadowTail(stream, f);
                f.passes = 1;
                keep = true;
                break;
            case kFilterBevel:
                skip = 27;
                break;
            case kFilterGradientGlow:
            case kFilterGradientBevel: {
                const int64_t colours = stream.readU8();
                // The count byte is already read, so 3 colours leave 3 * 5 + 19 = 34 bytes to
                // skip.
                skip = colours * 5 + 19;
                break;
            }
            case kFilterConvolution: {
                const int64_t columns = stream.readU8();
                const int64_t rows = stream.readU8();
                skip = 8 + columns * rows * 4 + 5;
                break;
            }
            case kFilterColorMatrix:
                for (int32_t row = 0; row < 4; ++row) {
                    for (int32_t column = 0; column < 5; ++column) {
                        const float v = stream.readFloat();
                        // Values arrive row by row but are indexed column first. The fifth column
                        // is divided by 256, so 128 becomes 0.5.
                        f.colorMatrix[column][row] = column == 4 ? v / 256.0f : v;
                    }
                }
                keep = true;
                break;
            default:
                // No body: the next filter's id follows at once.
                break;
        }
        if (skip > 0) {
            // Added in 64 bits and checked before narrowing for seek. Landing exactly on the tag
            // end is allowed.
            const int64_t next = int64_t{stream.position()} + skip;
            if (next > stream.tagEnd() || !stream.seek(static_cast<int32_t>(next))) {
                return false;
            }
        }
        if (stream.overruns() != overruns) {
            return false;
        }
        if (keep) {
            appendFilter(out, f);
        }
    }
    return stream.overruns() == overruns;
}

// Tells whether the region lies inside its buffer. x counts bytes, y counts rows, and an empty
// region fits even without pixels.
bool regionFits(const ImageRegion& r) {
    if (r.width < 0 || r.height < 0 || r.x < 0 || r.y < 0 || r.stride < 0 || r.bytesPerPixel < 1) {
        return false;
    }
    if (r.width == 0 || r.height == 0) {
        return true;
    }
    if (r.pixels == nullptr) {
        return false;
    }
    const int64_t rowBytes = int64_t{r.width} * r.bytesPerPixel;
    if (int64_t{r.x} + rowBytes > int64_t{r.stride}) {
        return false;
    }
    // The last row needs only its own bytes, not a full stride: with stride 16, x 2, y 1 and two
    // rows of 12 bytes, end is 2 * 16 + 2 + 12 = 46.
    const int64_t end = (int64_t{r.y} + r.height - 1) * r.stride + r.x + rowBytes;
    return end <= static_cast<int64_t>(r.size);
}

bool copyImageRegion(const ImageRegion& s, const ImageRegion& d) {
    // Size and pixel format come from the source; the destination supplies only position, stride
    // and buffer.
    ImageRegion target = d;
    target.width = s.width;
    target.height = s.height;
    target.bytesPerPixel = s.bytesPerPixel;
    if (!regionFits(s) || !regionFits(target)) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(s.width) * static_cast<size_t>(s.bytesPerPixel);
    for (int32_t r = 0; r < s.height; ++r) {
        std::memmove(d.pixels + (int64_t{d.y} + r) * d.stride + d.x,
                     s.pixels + (int64_t{s.y} + r) * s.stride + s.x, rowBytes);
    }
    return true;
}

// out must hold 2 * radius + 1 floats, and radius must be at least 1 to keep sigma above 0. Radius
// 2 gives sigma 1 and weights near 0.054, 0.244, 0.403, 0.244, 0.054.
void blurKernel(int32_t radius, float* out) {
    const double sigma = radius * 0.5;
    double sum = 0;
    for (int32_t k = -radius; k <= radius; ++k) {
        const double w = std::exp(-double(k) * k / (2 * sigma * sigma)) / (sigma * 2.5066283);
        out[k + radius] = static_cast<float>(w);
        sum += w;
    }
    for (int32_t i = 0; i <= 2 * radius; ++i) {
        out[i] = static_cast<float>(out[i] / sum);
    }
}

namespace {

// Truncates a radius; radii far past any image are capped, which changes
// nothing since taps outside the image are left out.
int32_t wholeRadius(float r) {
    // The negated test sends NaN to 0 as well; 2.9 becomes 2.
    if (!(r >= 1.0f)) {
        return 0;
    }
    return r >= 65535.0f ? 65535 : static_cast<int32_t>(r);
}

// One pass of the separable blur along rows (step 1, line step stride) or
// columns (step stride, line step 1). Missing taps at the edges are left
// out, not renormalised.
void blurPass(const ImageRegion& s, const ImageRegion& d, int32_t radius, bool horizontal) {
    std::vector<float> weights(static_cast<size_t>(2 * radius + 1));
    blurKernel(radius, weights.data());
    const int32_t length = horizontal ? s.width : s.height;
    const int32_t lines = horizontal ? s.height : s.width;
    const int64_t sStep = horizontal ? 1 : s.stride;
    const int64_t dStep = horizontal ? 1 : d.stride;
    for (int32_t line = 0; line < lines; ++line) {
        const uint8_t* src = horizontal ? s.pixels + (int64_t{s.y} + line) * s.stride + s.x
                                        : s.pixels + int64_t{s.y} * s.stride + s.x + line;
        uint8_t* dst = horizontal ? d.pixels + (int64_t{d.y} + line) * d.stride + d.x
                                  : d.pixels + int64_t{d.y} * d.stride + d.x + line;
        // Neighbours are read after earlier pixels of the line are written, so source and
        // destination must not overlap.
        for (int32_t i = 0; i < length; ++i) {
            // Keeps the taps inside the line. At i = 0 with radius 2, only k = 0 to 2 remain;
            // their weights add up to about 0.70, so a flat 200 becomes 140.
            const int32_t kFrom = i - radius < 0 ? -i : -radius;
            const int32_t kTo = i + radius > length - 1 ? length - 1 - i : radius;
            float sum = 0;
            for (int32_t k = kFrom; k <= kTo; ++k) {
                sum += weights[static_cast<size_t>(k + radius)] * src[(i + k) * sStep];
            }
            const int32_t v = static_cast<int32_t>(sum);
            dst[i * dStep] = static_cast<uint8_t>(v > 255 ? 255 : (v < 0 ? 0 : v));
        }
    }
}

}  // namespace

// Read the result through job.destination afterwards: the regions are exchanged, so it may
// describe the buffer passed as source. When both passes run, the source pixels are overwritten.
// On failure the job is unchanged.
bool blurImage(BlurJob& job) {
    ImageRegion& s = job.source;
    ImageRegion& d = job.destination;
    if (job.filter == nullptr || s.bytesPerPixel != 1 || d.bytesPerPixel != 1) {
        return false;
    }
    ImageRegion target = d;
    target.width = s.width;
    target.height = s.height;
    if (!regionFits(s) || !regionFits(target)) {
        return false;
    }
    d = target;
    // A radius in (0, 1) truncates to 0, whose kernel would divide by a
    // sigma of 0: such a pass is not run, so the image stays sharp along
    // that axis instead of taking whatever the other buffer held.
    const int32_t rx = wholeRadius(job.filter->blurX);
    const int32_t ry = wholeRadius(job.filter->blurY);
    if (rx > 0 && s.width > 0 && s.height > 0) {
        blurPass(s, d, rx, true);
        std::swap(s, d);
    }
    if (ry > 0 && s.width > 0 && s.height > 0) {
        blurPass(s, d, ry, false);
        std::swap(s, d);
    }
    // A finished pass leaves its result in s, and without one s is still the input, so this swap
    // puts the result in destination.
    std::swap(s, d);
    return true;
}

}  // namespace swf
