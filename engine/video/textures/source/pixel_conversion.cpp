/*
 * Converts, copies, flips and turns rectangles of pixels between the formats that getDesc
 * describes. convert checks the request, fills in missing pitches and picks one route: plain copy,
 * block decompression, luminance, component reordering or the bitwise channel converter. The
 * uncompressed routes that change or turn pixels share convWalk, which owns the geometry while the
 * route supplies a function for one pixel. The order of the tests in convert matters, since a pair
 * of formats can satisfy more than one route. copy and convert call each other for images turned
 * in place, and convDecompress calls convert again when the decoded layout isn't the one asked
 * for.
 */
#include "vertix/video/pixel_conversion.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "vertix/core/heap.h"
#include "vertix/logger.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/pvrtc.h"

namespace vertix::video::pixel_format {

namespace {

// The largest pixel of an uncompressed format (RGBA32F).
constexpr uint32_t kConvMaxPixelBytes = 16;

// Relies on the order of the format enum: whatever lies between these two values is treated as
// PVRTC1.
bool convIsPVRTC1(uint32_t format) {
    return format >= EPF_COMPRESSED_RGB_PVRTC_2BPP &&
           format <= EPF_COMPRESSED_SRGB_ALPHA_PVRTC_4BPP;
}

// The answer goes to both getPVRTCDataSize and decompressPVRTC, which must agree on the block
// size. A PVRTC1 format missing from this list is decoded as 4 bits per pixel.
bool convIsPVRTC1TwoBits(uint32_t format) {
    return format == EPF_COMPRESSED_RGB_PVRTC_2BPP || format == EPF_COMPRESSED_RGBA_PVRTC_2BPP ||
           format == EPF_COMPRESSED_SRGB_PVRTC_2BPP ||
           format == EPF_COMPRESSED_SRGB_ALPHA_PVRTC_2BPP;
}

// Also a range over the enum order. convert asks this after convReorder has had its turn, so float
// pairs that just swap or drop components are not refused.
bool convIsFloat(uint32_t format) {
    return format >= EPF_RGB16F && format <= EPF_LF;
}

// Stands in wherever a caller passes a pitch of 0. It is also the measure of tight packing that
// convDecompress demands of PVRTC data and that convert compares between two formats for in-place
// work.
uint32_t convNaturalPitch(uint32_t format, uint32_t width) {
    return computePitch(format, width);
}

// Visits every pixel of a width × height rectangle with the flip and rotation
// geometry: `pixel(sourcePixel, destinationPixel)` converts one. In place
// (same buffer, no rotation) each pixel is read whole before it is written;
// with flip the rows are converted pairwise from the outside in.
template <class PixelFn>
void convWalk(const uint8_t* source, uint32_t sourcePitch, uint32_t sourceBytes,
              uint8_t* destination, uint32_t destinationPitch, uint32_t destinationBytes,
              uint32_t width, uint32_t height, bool flip, uint32_t rotation, PixelFn pixel) {
    // Besides saving work, this keeps width - 1 and height - 1 below from wrapping to 4294967295
    // on an empty image.
    if (width == 0 || height == 0) {
        return;
    }
    // In place means identical start addresses. Buffers that overlap in some other way take the
    // last path, which writes without keeping source pixels, so callers must not pass them.
    const bool inPlace = source == destination;
    if (inPlace && flip) {
        // Same pixel sizes here: pair row y with row height - 1 - y.
        for (uint32_t top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
            // The offset is computed as size_t because row times pitch can exceed 32 bits for a
            // large image.
            uint8_t* rowTop = destination + size_t(top) * destinationPitch;
            uint8_t* rowBottom = destination + size_t(bottom) * destinationPitch;
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t* a = rowTop + size_t(x) * destinationBytes;
                uint8_t* b = rowBottom + size_t(x) * destinationBytes;
                // Both pixels are saved before either is written, because writing a destroys the
                // value that b still needs. sourceBytes must not exceed the size of these buffers.
                uint8_t keepTop[kConvMaxPixelBytes];
                uint8_t keepBottom[kConvMaxPixelBytes];
                std::memcpy(keepTop, a, sourceBytes);
                std::memcpy(keepBottom, b, sourceBytes);
                pixel(keepBottom, a);
                // With an odd height the middle row is paired with itself, row 2 of 5 for example,
                // so one conversion is enough.
                if (a != b) {
                    pixel(keepTop, b);
                }
            }
            // Reached when height is 1. Without the break, --bottom would wrap to 4294967295 and
            // the loop would run on past the image.
            if (bottom == 0) {
                break;
            }
        }
        return;
    }
    if (inPlace) {
        // Pixels are read at x * sourceBytes and written at x * destinationBytes in rising order,
        // so a larger destination pixel would overwrite source pixels not yet read. convert turns
        // away in-place pairs whose natural pitches differ before they get here.
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* row = destination + size_t(y) * destinationPitch;
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t keep[kConvMaxPixelBytes];
                std::memcpy(keep, row + size_t(x) * sourceBytes, sourceBytes);
                pixel(keep, row + size_t(x) * destinationBytes);
            }
        }
        return;
    }
    // Where source pixel (x, y) of the flipped image lands: start plus steps
    // along x and along y, in bytes.
    const int64_t dp = destinationPitch;
    // Signed 64-bit values, because a turned image is written backwards along one or both axes and
    // the steps become negative.
    const int64_t db = destinationBytes;
    int64_t start = 0;
    int64_t stepX = db;
    int64_t stepY = dp;
    // For 1 and 3 a source row becomes a destination column, so the destination is height pixels
    // wide and width rows high. Take a 3 × 2 image and rotation 1: start is 2 * dp and stepX is
    // -dp, so source pixel (2, 0) lands at byte 0 and pixel (0, 1) at 2 * dp + db.
    switch (rotation) {
        case 1:  // (y, width - 1 - x)
            start = int64_t(width - 1) * dp;
            stepX = -dp;
            stepY = db;
            break;
        case 2:  // (width - 1 - x, height - 1 - y)
            start = int64_t(height - 1) * dp + int64_t(width - 1) * db;
            stepX = -db;
            stepY = -dp;
            break;
        case 3:  // (height - 1 - y, x)
            start = int64_t(height - 1) * db;
            stepX = dp;
            stepY = -db;
            break;
        default:
            break;
    }
    for (uint32_t y = 0; y < height; ++y) {
        // The flip chooses the source row and the rotation places the result, so the flip counts
        // as done before the turn. convert keeps the same order when it makes its temporary copy.
        const uint32_t sourceRow = flip ? height - 1 - y : y;
        const uint8_t* s = source + size_t(sourceRow) * sourcePitch;
        uint8_t* d = destination + start + int64_t(y) * stepY;
        for (uint32_t x = 0; x < width; ++x) {
            pixel(s, d);
            s += sourceBytes;
            d += stepX;
        }
    }
}

// Assembles the word from single bytes, lowest first, so the address needs no alignment and the
// result is the same on machines of either byte order. A count other than 1, 2 or 3 reads four
// bytes.
uint32_t convReadWord(const uint8_t* p, uint32_t bytes) {
    switch (bytes) {
        case 1:
            return p[0];
        case 2:
            return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
        case 3:
            return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        default:
            return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                   (uint32_t(p[3]) << 24);
    }
}

// The counterpart of convReadWord. It touches exactly `bytes` bytes for 1 to 4, so a 3-byte pixel
// at the end of a buffer doesn't spill into a fourth byte.
void convWriteWord(uint8_t* p, uint32_t bytes, uint32_t v) {
    p[0] = uint8_t(v);
    if (bytes > 1) {
        p[1] = uint8_t(v >> 8);
    }
    if (bytes > 2) {
        p[2] = uint8_t(v >> 16);
    }
    if (bytes > 3) {
        p[3] = uint8_t(v >> 24);
    }
}

// ---- Channel converter ----------------------------------------------------

// 8-, 16- or 32-bit pixel word of a format; -1 when it has none.
int convWordCode(uint32_t format) {
    // The range check stands before getDesc so that the table is not asked about a value outside
    // the known formats.
    if (format >= EPF_UNKNOWN || isCompressed(format)) {
        return -1;
    }
    const SPixelFormatDesc& d = getDesc(format);
    // A packed or single-channel pixel is one component as a whole, so its component type gives
    // the word. Types ordered after EPCT_INT32 in the enum have none.
    if (d.ChannelCount == 1 || (d.Flags & EPFF_PACKED)) {
        return d.ComponentType <= EPCT_INT32 ? int(d.ComponentType) : -1;
    }
    // Separate byte channels are also handled as one word: two bytes count as 16 bits, three or
    // four as 32. convertChannels tests just the sign of the result and takes the real access size
    // from BytesPerUnit.
    if (d.ComponentType == EPCT_INT8) {
        if (d.ChannelCount == 2) {
            return 1;
        }
        if (d.ChannelCount == 3 || d.ChannelCount == 4) {
            return 2;
        }
    }
    // Other unpacked formats end here, such as four 16-bit components, which don't fit a 32-bit
    // word.
    return -1;
}

// Each entry repeats the 1, 2 or 4 source bits until 16 are filled, so its top d bits are the
// value scaled to d bits. The 2-bit value 2 is 0xaaaa, and shifting that right by 8 gives 0xaa.
// Zero stays zero and the largest value becomes all ones.
const uint16_t kConvExpand1[2] = {0x0000, 0xffff};
const uint16_t kConvExpand2[4] = {0x0000, 0x5555, 0xaaaa, 0xffff};
const uint16_t kConvExpand4[16] = {0x0000, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777,
                                   0x8888, 0x9999, 0xaaaa, 0xbbbb, 0xcccc, 0xdddd, 0xeeee, 0xffff};

// Ways to change a channel's width: a shift truncates or pads with zeros, replication fills the
// gap with the channel's own top bits, and the table serves gaps that one repetition can't fill.
enum EConvMethod : uint8_t { ECM_SHIFT, ECM_REPLICATE, ECM_TABLE };

// Carries one channel from the source word to its field in the destination word. convBuildPlan
// fills the members up to table, then prepare derives the shifts that apply uses, so a later
// change to a width, shift, mask or method needs prepare again.
struct SConvChannel {
    uint8_t method;
    uint8_t sourceBits;
    uint8_t destinationBits;
    uint8_t sourceShift;
    uint8_t destinationShift;
    uint32_t sourceMask;
    uint32_t destinationMask;
    // Points to one of the static kConvExpand tables and isn't owned. It is indexed by the raw
    // channel value, so its length must match sourceBits whenever the method is ECM_TABLE.
    const uint16_t* table;

    // Precomputed by prepare(): every method but the table one is two shifted
    // copies of the word, so a pixel costs a few shifts, masks and ORs.
    uint8_t right1 = 0;
    uint8_t left1 = 0;
    uint8_t right2 = 0;
    uint8_t left2 = 0;
    // Selects the bits of the second copy. Zero turns that copy off, which leaves a single shift.
    uint32_t mask2 = 0;
    // apply looks at this pointer and not at method: non-null means the table path.
    const uint16_t* lookup = nullptr;

    void prepare() {
        const uint32_t s = sourceBits;
        const uint32_t d = destinationBits;
        lookup = nullptr;
        mask2 = 0;
        right2 = left2 = 0;
        // A channel the destination lacks contributes nothing, because apply ends with an AND
        // against this zero mask. convBuildPlan also clears the mask on purpose to silence the
        // alpha channel.
        if (destinationMask == 0) {
            right1 = left1 = 0;
            return;
        }
        switch (method) {
            case ECM_TABLE:
                lookup = table;
                right1 = uint8_t(16 - d);
                left1 = destinationShift;
                return;
            case ECM_REPLICATE:
                // (c << (d - s)) | (c >> (2s - d)), both at the field.
                right1 = sourceShift;
                // With s = 5 and d = 8 the first copy moves c up by 3 and the second moves it down
                // by 2, so c = 16 gives 128 | 4 = 132 and c = 31 gives 248 | 7 = 255. This needs s
                // < d <= 2 * s, which convFitMethod checks; beyond that one repetition would leave
                // a hole.
                left1 = uint8_t(destinationShift + d - s);
                // The first copy needs no source mask: lower neighbours are shifted out and higher
                // ones land above the destination field. In the second copy the higher neighbours
                // would slide into the field itself, so they must be removed first.
                mask2 = sourceMask;
                right2 = uint8_t(sourceShift + 2 * s - d);
                left2 = destinationShift;
                return;
            default:
                // Narrowing keeps the top bits. From 8 to 5 bits the lowest 3 are dropped, so 255
                // becomes 31 and 132 becomes 16.
                if (d < s) {
                    right1 = uint8_t(sourceShift + s - d);
                    left1 = destinationShift;
                } else if (s != 0 && d <= 2 * s) {
                    // Equal widths move unchanged, while a wider field takes the value at its top
                    // with zeros below: 31 in 5 bits becomes 248 in 8.
                    right1 = sourceShift;
                    left1 = uint8_t(destinationShift + d - s);
                } else {
                    right1 = sourceShift;
                    left1 = destinationShift;
                }
                return;
        }
    }

    uint32_t apply(uint32_t v) const {
        if (lookup != nullptr) {
            // Masking before the shift keeps neighbouring channels out of the index, so c stays
            // within the 2, 4 or 16 entries of the table.
            const uint32_t c = (v & sourceMask) >> sourceShift;
            return (uint32_t(lookup[c] >> right1) << left1) & destinationMask;
        }
        const uint64_t x = v;
        return uint32_t(((x >> right1) << left1) | (((x & mask2) >> right2) << left2)) &
               destinationMask;
    }
};

// Everything needed to turn one source word into one destination word. Each channel masks its
// result to its own destination field, so the parts can be joined with OR in any order. Index 3 is
// alpha, and alphaFill supplies it when the source has none.
struct SConvPlan {
    SConvChannel channels[4];
    uint32_t alphaFill;
    uint32_t sourceBytes;
    uint32_t destinationBytes;

    uint32_t apply(uint32_t v) const {
        return channels[0].apply(v) | channels[1].apply(v) | channels[2].apply(v) |
               channels[3].apply(v) | alphaFill;
    }
};

// The method the table asks for, narrowed to one the channel's widths allow.
uint8_t convFitMethod(uint8_t wanted, uint32_t s, uint32_t d) {
    // The wanted method comes from green or alpha widths for the whole pixel, while red and blue
    // may be narrower, so the choice is checked again for each channel. A 1-bit channel going to 8
    // bits gets the table.
    if (wanted == ECM_TABLE && (s == 1 || s == 2 || s == 4) && d <= 16 && d > s) {
        return ECM_TABLE;
    }
    // A table request for a width without a table, such as 5 bits to 8, ends up here as
    // replication. When s equals d there is no gap to fill and the plain shift is used.
    if ((wanted == ECM_TABLE || wanted == ECM_REPLICATE) && s != 0 && s < d && d <= 2 * s) {
        return ECM_REPLICATE;
    }
    return ECM_SHIFT;
}

void convBuildPlan(uint32_t sourceFormat, uint32_t destinationFormat, SConvPlan& plan) {
    const SPixelFormatDesc& sd = getDesc(sourceFormat);
    const SPixelFormatDesc& dd = getDesc(destinationFormat);
    // A side without green borrows the other side's width, and alpha is treated likewise. The
    // comparison then sees equal widths and asks for no widening.
    const uint32_t gs = sd.ChannelBits[1] ? sd.ChannelBits[1] : dd.ChannelBits[1];
    const uint32_t gd = dd.ChannelBits[1] ? dd.ChannelBits[1] : gs;
    const uint32_t as = sd.ChannelBits[3] ? sd.ChannelBits[3] : dd.ChannelBits[3];
    const uint32_t ad = dd.ChannelBits[3] ? dd.ChannelBits[3] : as;
    uint8_t colour = ECM_SHIFT;
    uint8_t alpha = ECM_SHIFT;
    // Green decides for red and blue too. From 2 to 8 bits, 2 * 2 is below 8 and a table is
    // wanted; from 5 to 8 bits, 10 covers 8 and one replication is enough.
    if (gs < gd && 2 * gs < gd) {
        colour = ECM_TABLE;
    } else if (gs < gd) {
        colour = ECM_REPLICATE;
        // Alpha is judged by its own widths, since it is often much narrower than colour: with
        // 5-bit colour and 1-bit alpha going to 8 bits each, colour is replicated while alpha uses
        // the table.
        alpha = as < ad ? (2 * as < ad ? ECM_TABLE : ECM_REPLICATE) : ECM_SHIFT;
    } else {
        // Colour keeps or loses bits here, yet alpha may still grow. With 10-bit colour and 2-bit
        // alpha going to 8 bits each, colour is cut and the alpha value 2 becomes 0xaa.
        alpha = as < ad ? ECM_TABLE : ECM_SHIFT;
    }
    const bool sourceAlpha = (sd.Flags & EPFF_ALPHA) != 0;
    const bool destinationAlpha = (dd.Flags & EPFF_ALPHA) != 0;
    for (int c = 0; c < 4; ++c) {
        SConvChannel& ch = plan.channels[c];
        ch.sourceBits = sd.ChannelBits[c];
        ch.destinationBits = dd.ChannelBits[c];
        ch.sourceShift = sd.ChannelShift[c];
        ch.destinationShift = dd.ChannelShift[c];
        ch.sourceMask = sd.Masks[c];
        ch.destinationMask = dd.Masks[c];
        ch.method = convFitMethod(c == 3 ? alpha : colour, ch.sourceBits, ch.destinationBits);
        // For widths other than 1, 2 and 4 this pointer is set but not read, because convFitMethod
        // doesn't grant ECM_TABLE for them.
        ch.table = ch.sourceBits == 1   ? kConvExpand1
                   : ch.sourceBits == 2 ? kConvExpand2
                                        : kConvExpand4;
    }
    plan.alphaFill = (destinationAlpha && !sourceAlpha) ? dd.Masks[3] : 0;
    if (destinationAlpha && !sourceAlpha) {
        // The fill already gives the maximum; don't mix other bits into it.
        plan.channels[3].destinationMask = 0;
    }
    // Must follow the change to the alpha mask above, because prepare decides from destinationMask
    // whether a channel takes part.
    for (SConvChannel& ch : plan.channels) {
        ch.prepare();
    }
    plan.sourceBytes = sd.BytesPerUnit;
    plan.destinationBytes = dd.BytesPerUnit;
}

template <uint32_t SB, uint32_t DB>
void convChannelWalk(const SConvPlan& plan, const uint8_t* source, uint32_t sourcePitch,
                     uint8_t* destination, uint32_t destinationPitch, uint32_t width,
                     uint32_t height, bool flip, uint32_t rotation) {
    // SB and DB have to equal the plan's byte counts. convertChannels guarantees that by choosing
    // the instance from those counts.
    convWalk(source, sourcePitch, SB, destination, destinationPitch, DB, width, height, flip,
             rotation, [&plan](const uint8_t* s, uint8_t* d) {
                 convWriteWord(d, DB, plan.apply(convReadWord(s, SB)));
             });
}

// ---- Component reordering ---------------------------------------------------

// Copies `count` components of type T per pixel as the map names them; the
// component size is fixed at compile time so each copy is one load and store.
template <class T>
void convReorderWalk(const uint8_t* source, uint32_t sourcePitch, uint32_t sourceBytes,
                     uint8_t* destination, uint32_t destinationPitch, uint32_t destinationBytes,
                     uint32_t width, uint32_t height, bool flip, uint32_t rotation,
                     const uint8_t map[4], uint32_t count) {
    // Indices past count become 0 because their map entries may still hold the marker 255. They
    // are not loaded from.
    const uint32_t m0 = map[0], m1 = map[1], m2 = count > 2 ? map[2] : 0,
                   m3 = count > 3 ? map[3] : 0;
    auto load = [](const uint8_t* p, uint32_t i) {
        T v;
        // Going through memcpy lets a 2- or 4-byte component sit at any address, since a caller's
        // pitch need not keep rows aligned.
        std::memcpy(&v, p + i * sizeof(T), sizeof(T));
        return v;
    };
    auto store = [](uint8_t* p, uint32_t i, T v) { std::memcpy(p + i * sizeof(T), &v, sizeof(T)); };
    convWalk(source, sourcePitch, sourceBytes, destination, destinationPitch, destinationBytes,
             width, height, flip, rotation, [&](const uint8_t* s, uint8_t* d) {
                 const T c0 = load(s, m0), c1 = load(s, m1);
                 const T c2 = count > 2 ? load(s, m2) : T(0);
                 const T c3 = count > 3 ? load(s, m3) : T(0);
                 store(d, 0, c0);
                 store(d, 1, c1);
                 if (count > 2) {
                     store(d, 2, c2);
                 }
                 if (count > 3) {
                     store(d, 3, c3);
                 }
             });
}

// 1 when the pair takes the reordering path and it succeeded, 0 when it took
// the path and failed, -1 when the path doesn't apply.
int convReorder(uint32_t sourceFormat, const uint8_t* source, uint32_t sourcePitch,
                uint32_t destinationFormat, uint8_t* destination, uint32_t destinationPitch,
                uint32_t width, uint32_t height, bool flip, uint32_t rotation) {
    const SPixelFormatDesc& sd = getDesc(sourceFormat);
    const SPixelFormatDesc& dd = getDesc(destinationFormat);
    // Moving whole components works when both sides store them separately and with the same type.
    // Packed channels share a word, so those pairs are left to the later paths.
    if (sd.ComponentType != dd.ComponentType || (sd.Flags & EPFF_PACKED) ||
        (dd.Flags & EPFF_PACKED) || sourceFormat == EPF_A8 || destinationFormat == EPF_A8) {
        return -1;
    }
    // No source component could supply the alpha. Returning -1 lets the channel converter have the
    // pair, which fills alpha with its maximum.
    if ((dd.Flags & EPFF_ALPHA) && !(sd.Flags & EPFF_ALPHA)) {
        return -1;
    }
    uint32_t componentBytes;
    switch (sd.ComponentType) {
        case EPCT_INT8:
            componentBytes = 1;
            break;
        case EPCT_INT16:
        case EPCT_FLOAT16:
            componentBytes = 2;
            break;
        case EPCT_INT32:
        case EPCT_FLOAT32:
            componentBytes = 4;
            break;
        default:
            // Answering 0 instead of -1 ends the conversion: convert returns false at once and
            // doesn't try the remaining paths.
            return 0;
    }
    const uint32_t count = dd.ChannelCount;
    if (count < 2 || count > 4) {
        return 0;
    }
    // 255 is larger than any channel count here, so an entry that computeComponentMap leaves
    // untouched fails the check below instead of becoming a read offset.
    uint8_t map[4] = {255, 255, 255, 255};
    computeComponentMap(sourceFormat, destinationFormat, map);
    for (uint32_t c = 0; c < count; ++c) {
        // A component no source channel feeds (RGB32F into RGBA32F, whose
        // table entry has no alpha flag) is not a reordering: the pair goes
        // on to the float refusal.
        if (map[c] >= sd.ChannelCount) {
            return -1;
        }
    }
    switch (componentBytes) {
        case 1:
            convReorderWalk<uint8_t>(source, sourcePitch, sd.BytesPerUnit, destination,
                                     destinationPitch, dd.BytesPerUnit, width, height, flip,
                                     rotation, map, count);
            break;
        case 2:
            convReorderWalk<uint16_t>(source, sourcePitch, sd.BytesPerUnit, destination,
                                      destinationPitch, dd.BytesPerUnit, width, height, flip,
                                      rotation, map, count);
            break;
        default:
            convReorderWalk<uint32_t>(source, sourcePitch, sd.BytesPerUnit, destination,
                                      destinationPitch, dd.BytesPerUnit, width, height, flip,
                                      rotation, map, count);
            break;
    }
    return 1;
}

// ---- Luminance --------------------------------------------------------------

bool convLuminanceSourceAccepted(uint32_t format) {
    // The first test is a range over the enum order, so a format placed between those two becomes
    // a luminance source and must fit the 4-byte word that convToLuminance reads.
    return (format >= EPF_R5G6B5 && format <= EPF_A2B10G10R10) || format == EPF_DEPTH16 ||
           format == EPF_DEPTH16_NONLINEAR || format == EPF_DEPTH24 || format == EPF_DEPTH32 ||
           format == EPF_DEPTH24_STENCIL8;
}

bool convToLuminance(uint32_t sourceFormat, const uint8_t* source, uint32_t sourcePitch,
                     uint32_t destinationFormat, uint8_t* destination, uint32_t destinationPitch,
                     uint32_t width, uint32_t height, bool flip, uint32_t rotation) {
    const bool destinationOk = destinationFormat == EPF_L8 || destinationFormat == EPF_L8A8 ||
                               destinationFormat == EPF_L16;
    if (!destinationOk || !convLuminanceSourceAccepted(sourceFormat)) {
        log("conversion to luminance from float format not implemented yet", ELL_ERROR);
        return false;
    }
    const SPixelFormatDesc& sd = getDesc(sourceFormat);
    const SPixelFormatDesc& dd = getDesc(destinationFormat);
    float factor[3];
    for (int c = 0; c < 3; ++c) {
        // The largest value the channel can hold. Dividing the weight by it brings channels of
        // different widths to one scale, so a 5-bit red uses 0.3 / 31. An absent channel has a
        // zero mask and gets factor 0 instead of a division by zero.
        const uint32_t max = sd.Masks[c] >> sd.ChannelShift[c];
        static const float kWeights[3] = {0.3f, 0.59f, 0.11f};
        factor[c] = max ? kWeights[c] / float(max) : 0.0f;
    }
    const float scale = destinationFormat == EPF_L16 ? 65535.0f : 255.0f;
    const bool sourceAlpha = (sd.Flags & EPFF_ALPHA) != 0;
    // Scales alpha to 0 to 255 in the same way: 4-bit alpha has a maximum of 15, so each step
    // counts 17.
    const uint32_t alphaMax = sd.Masks[3] >> sd.ChannelShift[3];
    const float alphaFactor = alphaMax ? 255.0f / float(alphaMax) : 0.0f;
    const uint32_t sourceBytes = sd.BytesPerUnit;
    const uint32_t destinationBytes = dd.BytesPerUnit;
    convWalk(source, sourcePitch, sourceBytes, destination, destinationPitch, destinationBytes,
             width, height, flip, rotation, [&](const uint8_t* s, uint8_t* d) {
                 const uint32_t v = convReadWord(s, sourceBytes);
                 float sum = float((v & sd.Masks[0]) >> sd.ChannelShift[0]) * factor[0];
                 sum += float((v & sd.Masks[1]) >> sd.ChannelShift[1]) * factor[1];
                 sum += float((v & sd.Masks[2]) >> sd.ChannelShift[2]) * factor[2];
                 // The conversion cuts the fraction off and doesn't round. Full red alone gives
                 // 0.3 * 255 = 76.5, which is stored as 76.
                 const uint32_t l = uint32_t(scale * sum);
                 if (destinationFormat == EPF_L16) {
                     convWriteWord(d, 2, l);
                     return;
                 }
                 d[0] = uint8_t(l);
                 if (destinationFormat == EPF_L8A8) {
                     d[1] =
                         sourceAlpha
                             ? uint8_t(float((v & sd.Masks[3]) >> sd.ChannelShift[3]) * alphaFactor)
                             : 255;
                 }
             });
    return true;
}

// ---- ETC1 -------------------------------------------------------------------

const int kEtcModifiers[8][4] = {{2, 8, -2, -8},       {5, 17, -5, -17},    {9, 29, -9, -29},
                                 {13, 42, -13, -42},   {18, 60, -18, -60},  {24, 80, -24, -80},
                                 {33, 106, -33, -106}, {47, 183, -47, -183}};

// Needed because a base of 0 to 255 plus a modifier of up to 183 either way spans -183 to 438,
// which a plain cast would wrap.
uint8_t etcClamp(int v) {
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Decodes one block into 4 × 4 R, G, B pixels, row by row.
void etcDecodeBlock(const uint8_t* block, uint8_t out[4][4][3]) {
    // ETC1 stores its two words highest byte first, the opposite of convReadWord, so they are
    // assembled by hand here.
    const uint32_t high = (uint32_t(block[0]) << 24) | (uint32_t(block[1]) << 16) |
                          (uint32_t(block[2]) << 8) | block[3];
    const uint32_t low = (uint32_t(block[4]) << 24) | (uint32_t(block[5]) << 16) |
                         (uint32_t(block[6]) << 8) | block[7];
    const bool differential = (high >> 1) & 1;
    const bool flipped = high & 1;
    int base[2][3];
    for (int c = 0; c < 3; ++c) {
        const uint32_t shift = 24 - 8 * c;
        if (differential) {
            const int first = int((high >> (shift + 3)) & 0x1F);
            int delta = int((high >> shift) & 0x7);
            // The delta is a 3-bit two's complement number from -4 to 3, so a stored 6 means -2.
            if (delta >= 4) {
                delta -= 8;
            }
            // The mask keeps the sum within 5 bits, so the expansion below can't exceed 255 even
            // when the delta leads out of range.
            const int second = (first + delta) & 0x1F;
            // Expands 5 bits to 8 by repeating the top bits: 16 becomes 128 | 4 = 132. The other
            // mode repeats all 4 bits, so 0xA becomes 0xAA.
            base[0][c] = (first << 3) | (first >> 2);
            base[1][c] = (second << 3) | (second >> 2);
        } else {
            const int first = int((high >> (shift + 4)) & 0xF);
            const int second = int((high >> shift) & 0xF);
            base[0][c] = (first << 4) | first;
            base[1][c] = (second << 4) | second;
        }
    }
    const int tables[2] = {int((high >> 5) & 0x7), int((high >> 2) & 0x7)};
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            // Pixels are numbered down the columns, not along the rows. Pixel x = 1, y = 2 has i =
            // 6, and its index is made of bits 22 and 6 of low.
            const int i = x * 4 + y;
            const int index = int(((low >> (16 + i)) & 1) << 1 | ((low >> i) & 1));
            // The flipped bit splits the block into an upper and a lower half, otherwise into left
            // and right. Each half has its own base colour and modifier row. This bit is unrelated
            // to the flip argument of the callers.
            const int sub = flipped ? (y >= 2) : (x >= 2);
            // The high bit of index makes the modifier negative and the low bit picks the larger
            // step: row 0 with index 3 gives -8.
            const int modifier = kEtcModifiers[tables[sub]][index];
            for (int c = 0; c < 3; ++c) {
                out[y][x][c] = etcClamp(base[sub][c] + modifier);
            }
        }
    }
}

// ---- Compressed sources ----------------------------------------------------

bool convDecompress(uint32_t sourceFormat, const uint8_t* source, uint32_t sourcePitch,
                    uint32_t destinationFormat, uint8_t* destination, uint32_t destinationPitch,
                    uint32_t width, uint32_t height, bool flip) {
    if (sourceFormat >= EPF_COMPRESSED_RGB_S3TC_DXT1 &&
        sourceFormat <= EPF_COMPRESSED_SRGB_ALPHA_S3TC_DXT5) {
        log("decompression of DXT formats not implemented", ELL_ERROR);
        return false;
    }
    if (sourceFormat == EPF_COMPRESSED_RGB8_ETC) {
        if (destinationFormat == EPF_R8G8B8) {
            decodeETC1(source, sourcePitch, destination, destinationPitch, width, height, flip);
            return true;
        }
        const size_t rowBytes = size_t(width) * 3;
        // Other destinations go through a tightly packed R8G8B8 image. The extra byte keeps the
        // allocation from being empty when a side is 0.
        std::unique_ptr<uint8_t[]> decoded(new uint8_t[rowBytes * height + 1]);
        decodeETC1(source, sourcePitch, decoded.get(), uint32_t(rowBytes), width, height, flip);
        // The flip was already done while decoding, so false is passed here; passing it on would
        // turn the image back.
        return convert(EPF_R8G8B8, decoded.get(), uint32_t(rowBytes), destinationFormat,
                       destination, destinationPitch, width, height, false, 0);
    }
    if (convIsPVRTC1(sourceFormat)) {
        // decompressPVRTC takes no pitch, so it can't skip padding between rows of blocks.
        if (sourcePitch != convNaturalPitch(sourceFormat, width)) {
            log("decompressing PVRTC formats with non \"natural\" pitch size not supported",
                ELL_ERROR);
            return false;
        }
        const bool twoBits = convIsPVRTC1TwoBits(sourceFormat);
        const size_t outBytes = size_t(width) * height * 4;
        std::unique_ptr<uint8_t[]> temporary;
        uint8_t* output = destination;
        // The decoder's output is tightly packed R8G8B8A8, so it may write straight to the
        // destination when that has exactly this layout.
        if (destinationFormat != EPF_R8G8B8A8 || destinationPitch != width * 4) {
            logWithHint("slow path decompression",
                        "destination is not R8G8B8A8 or does not have the \"natural\" pitch of "
                        "that format",
                        ELL_WARNING);
            temporary.reset(new uint8_t[outBytes + 1]);
            output = temporary.get();
        }
        // The decoder reads at least two blocks a side, while a level of a
        // narrow image holds fewer (the level-size rule counts the blocks
        // the pixels cover): the missing blocks read as zeros, never past
        // the level.
        const size_t compressedSize = getPVRTCDataSize(twoBits ? 1 : 0, int(width), int(height));
        const size_t given = computeImageSize(sourceFormat, width, height);
        std::unique_ptr<uint8_t[]> padded;
        const uint8_t* blocks = source;
        if (given < compressedSize) {
            padded.reset(new uint8_t[compressedSize]());
            std::memcpy(padded.get(), source, given);
            blocks = padded.get();
        }
        if (!decompressPVRTC(blocks, compressedSize, twoBits ? 1 : 0, int(width), int(height),
                             output)) {
            log("PVRTC data could not be decoded", ELL_ERROR);
            return false;
        }
        // With a flip and no temporary buffer, output is the destination itself. convert then sees
        // equal formats and pitches, and copy swaps the rows in place.
        if (temporary || flip) {
            return convert(EPF_R8G8B8A8, output, width * 4, destinationFormat, destination,
                           destinationPitch, width, height, flip, 0);
        }
        return true;
    }
    logWithHint("decompression of this format not implemented", getPixelFormatName(sourceFormat),
                ELL_ERROR);
    return false;
}

}  // namespace

// sourcePitch counts the bytes of one row of 8-byte blocks, not of one pixel row, and
// destinationPitch belongs to R8G8B8 pixels. Both are used as given, so a pitch of 0 is not
// replaced here as it is in convert.
void decodeETC1(const uint8_t* source, uint32_t sourcePitch, uint8_t* destination,
                uint32_t destinationPitch, uint32_t width, uint32_t height, bool flip) {
    const uint32_t blockColumns = (width + 3) / 4;
    const uint32_t blockRows = (height + 3) / 4;
    uint8_t pixels[4][4][3];
    for (uint32_t by = 0; by < blockRows; ++by) {
        const uint8_t* block = source + size_t(by) * sourcePitch;
        for (uint32_t bx = 0; bx < blockColumns; ++bx, block += 8) {
            etcDecodeBlock(block, pixels);
            for (uint32_t y = 0; y < 4; ++y) {
                const uint32_t py = by * 4 + y;
                // Rows of the last block that lie below the image are dropped. Without this, the
                // flipped row number would wrap below zero.
                if (py >= height) {
                    break;
                }
                const uint32_t row = flip ? height - 1 - py : py;
                uint8_t* out = destination + size_t(row) * destinationPitch + size_t(bx) * 12;
                // A partial block is decoded whole but cut when stored: at width 6 the second
                // block writes 2 pixels, which is 6 bytes.
                const uint32_t columns = width - bx * 4 < 4 ? width - bx * 4 : 4;
                std::memcpy(out, pixels[y], columns * 3);
            }
        }
    }
}

bool copy(uint32_t format, const uint8_t* source, uint32_t sourcePitch, uint8_t* destination,
          uint32_t destinationPitch, uint32_t width, uint32_t height, bool flip,
          uint32_t rotation) {
    if (format >= EPF_UNKNOWN) {
        logWithHint("Bad conversion parameters", "unknown pixel format", ELL_ERROR);
        return false;
    }
    const SPixelFormatDesc& d = getDesc(format);
    const bool compressed = isCompressed(format);
    // Blocks are moved as units without looking inside, and flipping or turning would also have to
    // rearrange the pixels within each block.
    if (compressed && (flip || rotation != 0)) {
        logf(ELL_ERROR, "%s compressed pixel format not supported", flip ? "flipping" : "rotating");
        return false;
    }
    if (sourcePitch == 0) {
        sourcePitch = convNaturalPitch(format, width);
    }
    if (destinationPitch == 0) {
        // An image turned by 1 or 3 is height pixels wide, so the default pitch comes from the
        // height.
        destinationPitch = convNaturalPitch(format, (rotation & 1) ? height : width);
    }
    uint32_t rowBytes;
    uint32_t rows;
    if (compressed) {
        // Partial block columns and rows are whole blocks in memory.
        rowBytes = (width + d.BlockWidth - 1) / d.BlockWidth * d.BytesPerUnit;
        rows = (height + d.BlockHeight - 1) / d.BlockHeight;
    } else {
        // The product is formed in 64 bits so that a large width times the bits per pixel doesn't
        // overflow before the division.
        rowBytes = uint32_t((uint64_t(width) * d.BitsPerPixel) / 8);
        rows = height;
    }
    if (source == destination) {
        // With different pitches a row's new place could cover other rows not yet moved.
        if (sourcePitch != destinationPitch) {
            logWithHint("Bad conversion parameters", "in-place conversion with different pitch",
                        ELL_ERROR);
            return false;
        }
        if (!flip && rotation == 0) {
            return true;
        }
        if (rotation == 0) {
            core::SScopedProcessArray<uint8_t> row;
            // The flag is remembered so that the setting made for this temporary row can be put
            // back after the loop.
            const uint8_t flag = core::getProcessBufferHeapFlag();
            core::setProcessBufferHeapFlags(1);
            uint8_t* temporary = row.reset(rowBytes);
            // Rows are swapped from the outside in and a middle row stays where it is. The test on
            // rows keeps an empty image from wrapping rows - 1.
            for (uint32_t top = 0, bottom = rows ? rows - 1 : 0; temporary && top < bottom;
                 ++top, --bottom) {
                uint8_t* a = destination + size_t(top) * destinationPitch;
                uint8_t* b = destination + size_t(bottom) * destinationPitch;
                std::memcpy(temporary, a, rowBytes);
                std::memmove(a, b, rowBytes);
                std::memcpy(b, temporary, rowBytes);
            }
            core::setProcessBufferHeapFlags(flag);
            // With fewer than two rows there is nothing to swap, so a missing temporary row is no
            // failure then.
            return temporary != nullptr || rows < 2;
        }
        // In place with a rotation is turned into a separate copy by convert.
        return convert(format, source, sourcePitch, format, destination, destinationPitch, width,
                       height, flip, rotation);
    }
    if (rotation == 0) {
        // One block copy will do when neither side has padding. Otherwise rows are copied singly,
        // which leaves the destination's padding bytes untouched.
        if (!flip && sourcePitch == rowBytes && destinationPitch == rowBytes) {
            std::memcpy(destination, source, size_t(rows) * rowBytes);
            return true;
        }
        for (uint32_t y = 0; y < rows; ++y) {
            const uint32_t target = flip ? rows - 1 - y : y;
            std::memcpy(destination + size_t(target) * destinationPitch,
                        source + size_t(y) * sourcePitch, rowBytes);
        }
        return true;
    }
    // Pixels move in steps of the row size's unit, so a turned image never
    // leaves buffers sized by the pitch rule (EPF_LF's table entry counts 16
    // bits a pixel in a 4-byte unit; sub-byte formats have no pixel address).
    if (d.BitsPerPixel % 8 != 0 || d.BitsPerPixel == 0) {
        logWithHint("Bad conversion parameters", "rotating pixels smaller than a byte", ELL_ERROR);
        return false;
    }
    const uint32_t bytes = d.BitsPerPixel / 8u;
    convWalk(source, sourcePitch, bytes, destination, destinationPitch, bytes, width, height, flip,
             rotation, [bytes](const uint8_t* s, uint8_t* t) { std::memcpy(t, s, bytes); });
    return true;
}

bool convertChannels(uint32_t sourceFormat, const uint8_t* source, uint32_t sourcePitch,
                     uint32_t destinationFormat, uint8_t* destination, uint32_t destinationPitch,
                     uint32_t width, uint32_t height, bool flip, uint32_t rotation) {
    // Turns away compressed, float and wide formats without a log line, so a direct caller has
    // just the return value to go by.
    if (convWordCode(sourceFormat) < 0 || convWordCode(destinationFormat) < 0) {
        return false;
    }
    SConvPlan plan;
    convBuildPlan(sourceFormat, destinationFormat, plan);
    if (sourcePitch == 0) {
        sourcePitch = convNaturalPitch(sourceFormat, width);
    }
    if (destinationPitch == 0) {
        destinationPitch = convNaturalPitch(destinationFormat, (rotation & 1) ? height : width);
    }
    // One loop per pair of word sizes, so the word reads and writes are fixed.
    switch (plan.sourceBytes * 8 + plan.destinationBytes) {
#define VERTIX_CONV_CASE(SB, DB)                                                                 \
    case SB * 8 + DB:                                                                            \
        convChannelWalk<SB, DB>(plan, source, sourcePitch, destination, destinationPitch, width, \
                                height, flip, rotation);                                         \
        break;
        VERTIX_CONV_CASE(1, 1)
        VERTIX_CONV_CASE(1, 2)
        VERTIX_CONV_CASE(1, 3)
        VERTIX_CONV_CASE(1, 4)
        VERTIX_CONV_CASE(2, 1)
        VERTIX_CONV_CASE(2, 2)
        VERTIX_CONV_CASE(2, 3)
        VERTIX_CONV_CASE(2, 4)
        VERTIX_CONV_CASE(3, 1)
        VERTIX_CONV_CASE(3, 2)
        VERTIX_CONV_CASE(3, 3)
        VERTIX_CONV_CASE(3, 4)
        VERTIX_CONV_CASE(4, 1)
        VERTIX_CONV_CASE(4, 2)
        VERTIX_CONV_CASE(4, 3)
        VERTIX_CONV_CASE(4, 4)
#undef VERTIX_CONV_CASE
        default:
            return false;
    }
    return true;
}

// Formats, rotation and both pointers are checked before anything is read. The later tests run
// from the most specific route to the most general, so moving one can change which code handles a
// pair.
bool convert(uint32_t sourceFormat, const uint8_t* source, uint32_t sourcePitch,
             uint32_t destinationFormat, uint8_t* destination, uint32_t destinationPitch,
             uint32_t width, uint32_t height, bool flip, uint32_t rotation) {
    if (sourceFormat >= EPF_UNKNOWN || destinationFormat >= EPF_UNKNOWN || rotation > 3 ||
        source == nullptr || destination == nullptr) {
        logWithHint("Bad conversion parameters", "unknown format, rotation above 3 or no buffer",
                    ELL_ERROR);
        return false;
    }
    if (sourcePitch == 0) {
        sourcePitch = convNaturalPitch(sourceFormat, width);
    }
    if (destinationPitch == 0) {
        destinationPitch = convNaturalPitch(destinationFormat, (rotation & 1) ? height : width);
    }
    // Declared at function level because source points into this buffer until the conversion has
    // finished.
    std::unique_ptr<uint8_t[]> rotationCopy;
    if (source == destination && rotation != 0) {
        log("slow path conversion: in place rotation needs copying to a temporary buffer",
            ELL_WARNING);
        const uint32_t pitch = convNaturalPitch(sourceFormat, width);
        rotationCopy.reset(new uint8_t[size_t(pitch) * height + 1]);
        // The flip is applied while copying and then cleared, so the second pass just turns the
        // image. As source now differs from destination, copy takes its separate-buffer path and
        // doesn't call back into convert.
        if (!copy(sourceFormat, source, sourcePitch, rotationCopy.get(), pitch, width, height, flip,
                  0)) {
            return false;
        }
        source = rotationCopy.get();
        sourcePitch = pitch;
        flip = false;
    }
    if (sourceFormat == destinationFormat) {
        return copy(sourceFormat, source, sourcePitch, destination, destinationPitch, width, height,
                    flip, rotation);
    }
    // Reusing the buffer requires each converted pixel to take the place of its source pixel, so
    // both the given and the natural pitches must agree.
    if (source == destination &&
        (sourcePitch != destinationPitch ||
         convNaturalPitch(sourceFormat, width) != convNaturalPitch(destinationFormat, width))) {
        log("in place conversion with different format pitches not supported", ELL_ERROR);
        return false;
    }
    if (isCompressed(destinationFormat)) {
        logWithHint("Compressed destination format not supported",
                    getPixelFormatName(destinationFormat), ELL_ERROR);
        return false;
    }
    if (isCompressed(sourceFormat)) {
        return convDecompress(sourceFormat, source, sourcePitch, destinationFormat, destination,
                              destinationPitch, width, height, flip);
    }
    const SPixelFormatDesc& sd = getDesc(sourceFormat);
    const SPixelFormatDesc& dd = getDesc(destinationFormat);
    // Has to come before reordering: formats with the same component type could otherwise be
    // handled by picking components instead of weighting red, green and blue.
    if ((dd.Flags & EPFF_LUMINANCE) && !(sd.Flags & EPFF_LUMINANCE)) {
        return convToLuminance(sourceFormat, source, sourcePitch, destinationFormat, destination,
                               destinationPitch, width, height, flip, rotation);
    }
    const int reordered = convReorder(sourceFormat, source, sourcePitch, destinationFormat,
                                      destination, destinationPitch, width, height, flip, rotation);
    // -1 means the path didn't apply and the search goes on; 0 and 1 are final.
    if (reordered >= 0) {
        return reordered == 1;
    }
    if (convIsFloat(sourceFormat) || convIsFloat(destinationFormat)) {
        log("handling floating point conversion (except swizzle from RGBA to RGB with same "
            "component type) not implemented yet",
            ELL_ERROR);
        return false;
    }
    // Unpacked 32-bit integer components don't fit the single word of the channel converter.
    // Packed formats pass because their whole pixel is that word.
    if ((!(sd.Flags & EPFF_PACKED) && sd.ComponentType == EPCT_INT32) ||
        (!(dd.Flags & EPFF_PACKED) && dd.ComponentType == EPCT_INT32)) {
        log("handling integer (32 bits per component) conversion (except swizzle from RGBA to RGB "
            "with same component type) not implemented yet",
            ELL_ERROR);
        return false;
    }
    return convertChannels(sourceFormat, source, sourcePitch, destinationFormat, destination,
                           destinationPitch, width, height, flip, rotation);
}

}  // namespace vertix::video::pixel_format
