/*
 * Reads fill and line style records, bakes gradients into small RGBA textures and loads the result
 * into the draw state. The stored matrices are inverses that lead from the shape to the texture. A
 * gradient's texture may be missing after reading or after setLerp, so apply() builds it on first
 * use from the stops, which are the lasting data. For morphs, readMorph fills a start and an end
 * style and setLerp blends them into a third.
 */
#include "ui/display/shape_definition.h"

#include <cmath>
#include <cstring>

#include "ui/movie/bitmap_definition.h"
#include "ui/movie/execute_tag.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/sprite_definition.h"

namespace swf {

namespace {

// The linear texture has one column for each ratio from 0 to 255, and its rows are all alike.
constexpr int32_t kLinearWidth = 256;
constexpr int32_t kLinearHeight = 8;
constexpr int32_t kRadialSize = 64;

// Adding 0.5 before the cast rounds to nearest. The difference is taken as int, so falling
// channels work: 200 to 100 at t 0.25 gives 175.5, stored as 175.
Rgba blendColors(const Rgba& a, const Rgba& b, double t) {
    auto channel = [t](uint8_t c0, uint8_t c1) {
        return static_cast<uint8_t>(static_cast<int32_t>(c0 + (c1 - c0) * t + 0.5));
    };
    return Rgba{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

// Reads a fill's MATRIX record in the units the meshes use. The record maps
// gradient-square twips or bitmap texels onto the shape in twips; the reader
// has already made its translation pixels, so its scale and rotation are
// divided by 20 as well (a bitmap at scale 20 is one texel a pixel).
void readFillMatrix(SwfStream& stream, Matrix& record) {
    readMatrix(stream, record);
    record.m00 = finiteOrZero(record.m00 / 20.0);
    record.m01 = finiteOrZero(record.m01 / 20.0);
    record.m10 = finiteOrZero(record.m10 / 20.0);
    record.m11 = finiteOrZero(record.m11 / 20.0);
}

// The gradient square of the file (-16384 to 16384 twips on each axis)
// onto the texture, after the inverse of the record's matrix.
Matrix gradientTextureMatrix(const Matrix& record, bool radial) {
    // For a linear gradient, x from -16384 to 16384 divided by 128 plus 128 covers columns 0 to
    // 256. For a radial one, division by 512 plus 32 covers 0 to 64 on both axes. These numbers
    // must match kLinearWidth and kRadialSize.
    Matrix base;
    if (radial) {
        base.m00 = base.m11 = 1.0f / 512;
        base.m02 = base.m12 = 32;
    } else {
        base.m00 = base.m11 = 1.0f / 128;
        base.m02 = 128;
    }
    const Matrix product = base.concatenate(record.inverse());
    Matrix out;
    out.m00 = finiteOrZero(product.m00);
    out.m01 = finiteOrZero(product.m01);
    out.m02 = finiteOrZero(product.m02);
    out.m10 = finiteOrZero(product.m10);
    out.m11 = finiteOrZero(product.m11);
    out.m12 = finiteOrZero(product.m12);
    return out;
}

SpriteDefinition* dictionaryOf(MovieDefinitionSub* movie) {
    return movie != nullptr ? movie->asSpriteDefinition() : nullptr;
}

bool skipsBitmapData(MovieDefinitionSub* movie) {
    SpriteDefinition* timeline = dictionaryOf(movie);
    MovieDefImpl* whole = timeline != nullptr ? timeline->asMovieDefImpl() : nullptr;
    return whole != nullptr && whole->skipBitmapData();
}

}  // namespace

GradientImage::GradientImage(int32_t width, int32_t height, const char* name)
    : width_(width), height_(height), name_(name) {
    rgba_.resize(width * height * 4);
}

// A bitmap made while no render handler existed is made again once there is one; otherwise the
// cached one is returned. The pixels are copied and rgba_ is kept, which is what makes a second
// build possible. The single memcpy relies on ImageRgba rows having no padding.
BitmapInfo* GradientImage::bitmapInfo() {
    if (bitmapInfo_ && (bitmapMadeWithHandler_ || renderHandler() == nullptr)) {
        return bitmapInfo_.get();
    }
    bitmapMadeWithHandler_ = renderHandler() != nullptr;
    ImageRgba* copy = ImageRgba::create(width_, height_);
    if (copy == nullptr || copy->data == nullptr) {
        delete copy;
        return nullptr;
    }
    std::memcpy(copy->data, rgba_.data(), static_cast<size_t>(rgba_.size()));
    bitmapInfo_ = createRGBABitmap(copy, name_);
    return bitmapInfo_.get();
}

bool FillStyle::read(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* movie) {
    const int32_t overruns = stream.overruns();
    type = stream.readU8();
    if (type == kSolid) {
        readShapeColor(stream, tagCode, color);
    } else if (type == kLinearGradient || type == kRadialGradient || type == kFocalGradient) {
        Matrix record;
        readFillMatrix(stream, record);
        // Only the low four bits are the count, so there are at most 15 stops and a cut tag needs
        // no check inside the loop.
        const int32_t count = stream.readU8() & 0x0F;
        SwfArray<GradientEntry> stops;
        stops.resize(count);
        for (GradientEntry& stop : stops) {
            stop.ratio = stream.readU8();
            readShapeColor(stream, tagCode, stop.color);
        }
        // This return leaves the stops and the texture unset, so apply() finds no paint for such a
        // fill and leaves the draw state as it was.
        if (type == kFocalGradient) {
            // The focal point is read past; the runtime paints no focal
            // gradients.
            stream.readU16();
            return stream.overruns() == overruns;
        }
        gradientMatrix = gradientTextureMatrix(record, type == kRadialGradient);
        gradient = stops;
        if (!gradient.empty()) {
            color = gradient[0].color;
        }
        gradientBitmap = skipsBitmapData(movie)
                             ? RefPtr<GradientImage>(new GradientImage(1, 1, "Placeholder"))
                             : makeGradientBitmap();
    } else if (isBitmapFill(type)) {
        const int32_t id = stream.readU16();
        Matrix record;
        readFillMatrix(stream, record);
        matrix = record.inverse();
        SpriteDefinition* dictionary = dictionaryOf(movie);
        bitmap = dictionary != nullptr ? dictionary->getBitmapDef(id) : nullptr;
    }
    return stream.overruns() == overruns;
}

// Expects the stops in rising ratio order. Ratios before the first stop or past the last take that
// stop's color. Between stops at 0 and 200, ratio 50 gives t 0.25. With no stops the result is
// fully transparent.
Rgba FillStyle::gradientColorAt(int32_t ratio) const {
    const int32_t count = gradient.size();
    if (count == 0) {
        return Rgba{0, 0, 0, 0};
    }
    if (ratio < gradient[0].ratio) {
        return gradient[0].color;
    }
    for (int32_t k = 1; k < count; ++k) {
        const GradientEntry& a = gradient[k - 1];
        const GradientEntry& b = gradient[k];
        if (b.ratio >= ratio) {
            // Avoids dividing zero by zero when the first two stops share the ratio asked for; the
            // first one's color is then used.
            const double t = b.ratio == a.ratio
                                 ? 0.0
                                 : static_cast<double>(ratio - a.ratio) / (b.ratio - a.ratio);
            return blendColors(a.color, b.color, t);
        }
    }
    return gradient[count - 1].color;
}

RefPtr<GradientImage> FillStyle::makeGradientBitmap() const {
    if (type == kLinearGradient) {
        RefPtr<GradientImage> image(
            new GradientImage(kLinearWidth, kLinearHeight, "GradientLinear"));
        for (int32_t x = 0; x < kLinearWidth; ++x) {
            const Rgba c = gradientColorAt(x);
            for (int32_t y = 0; y < kLinearHeight; ++y) {
                uint8_t* p = image->texel(x, y);
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
        }
        return image;
    }
    if (type == kRadialGradient) {
        RefPtr<GradientImage> image(new GradientImage(kRadialSize, kRadialSize, "GradientRadial"));
        // 31.5 is the middle of texels 0 to 63, so u and w run from -1 to 1. The distance from the
        // center, times 255.5, becomes the gradient ratio: the four middle texels get 5, while a
        // corner gets 361 and is held at 255. Everything outside the circle therefore takes the
        // last color.
        const float h = 31.5f;
        for (int32_t i = 0; i < kRadialSize; ++i) {
            for (int32_t j = 0; j < kRadialSize; ++j) {
                const float u = (j - h) / h;
                const float w = (i - h) / h;
                const float sum = u * u + w * w;
                const double ratio = std::floor(std::sqrt(static_cast<double>(sum)) * 255.5);
                const Rgba c = gradientColorAt(ratio > 255 ? 255 : static_cast<int32_t>(ratio));
                uint8_t* p = image->texel(j, i);
                p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
            }
        }
        return image;
    }
    return RefPtr<GradientImage>();
}

BitmapInfo* FillStyle::paintBitmapOf(RefCounted* object) {
    if (object == nullptr) {
        return nullptr;
    }
    if (auto* bitmap = dynamic_cast<BitmapInfo*>(object)) {
        return bitmap;
    }
    if (auto* definition = dynamic_cast<BitmapDefinition*>(object)) {
        return definition->bitmapInfo();
    }
    if (auto* image = dynamic_cast<GradientImage*>(object)) {
        return image->bitmapInfo();
    }
    return nullptr;
}

// The gradient and bitmap branches leave the state untouched when no bitmap can be had. A solid
// fill must clear paintBitmap, or the bitmap of the fill applied before it would stay in force.
void FillStyle::apply(DrawState& state) {
    if (type == kLinearGradient || type == kRadialGradient) {
        if (!gradientBitmap) {
            gradientBitmap = makeGradientBitmap();
        }
        BitmapInfo* paint = gradientBitmap ? gradientBitmap->bitmapInfo() : nullptr;
        if (paint == nullptr) {
            return;
        }
        state.paintBitmap = paint;
        state.paintMatrix = gradientMatrix;
        state.clampBitmap = 1;
        return;
    }
    if (type == kSolid) {
        state.color = packColor(color);
        state.paintBitmap = nullptr;
        state.clampBitmap = 0;
        return;
    }
    BitmapInfo* paint = paintBitmapOf(bitmap ? bitmap.get() : gradientBitmap.get());
    if (paint == nullptr) {
        return;
    }
    state.paintBitmap = paint;
    state.paintMatrix = matrix;
    state.clampBitmap = type == kRepeatingBitmapNoSmooth ? 0 : 1;
}

// Writes only as many stops as this style's gradient already holds, so the caller must have sized
// it beforehand. The texture is dropped because it shows the old stops, and apply() makes a new
// one. Type and bitmap are not blended but taken from start.
void FillStyle::setLerp(const FillStyle& start, const FillStyle& end, float t) {
    type = start.type;
    color = interpolateColor(start.color, end.color, t);
    gradientMatrix = Matrix::interpolate(start.gradientMatrix, end.gradientMatrix, t);
    matrix = Matrix::interpolate(start.matrix, end.matrix, t);
    const int32_t startCount = start.gradient.size();
    const int32_t endCount = end.gradient.size();
    for (int32_t i = 0; i < gradient.size(); ++i) {
        // Both ends of a morph fill have the same count; a side that has
        // fewer records blends against the other side's record.
        const GradientEntry& a = i < startCount ? start.gradient[i] : end.gradient[i];
        const GradientEntry& b = i < endCount ? end.gradient[i] : a;
        gradient[i].ratio =
            static_cast<uint8_t>(static_cast<int32_t>(a.ratio + (b.ratio - a.ratio) * t + 0.5f));
        gradient[i].color = interpolateColor(a.color, b.color, t);
    }
    gradientBitmap.reset();
    bitmap = start.bitmap;
}

// Start and end values alternate in the stream. Stops are pushed in pairs, even the one during
// which the tag ran out, so both gradients grow by the same number. No textures are made here,
// since what gets painted is the blend from setLerp.
bool FillStyle::readMorph(SwfStream& stream, MovieDefinitionSub* movie, FillStyle& start,
                          FillStyle& end) {
    const int32_t overruns = stream.overruns();
    start.type = end.type = stream.readU8();
    if (start.type == kSolid) {
        readRgba(stream, start.color);
        readRgba(stream, end.color);
    } else if (start.type == kLinearGradient || start.type == kRadialGradient) {
        const bool radial = start.type == kRadialGradient;
        Matrix startRecord, endRecord;
        readFillMatrix(stream, startRecord);
        readFillMatrix(stream, endRecord);
        start.gradientMatrix = gradientTextureMatrix(startRecord, radial);
        end.gradientMatrix = gradientTextureMatrix(endRecord, radial);
        // All eight bits count here; every record takes ten bytes, so a cut
        // tag stops the loop long before a large count could matter.
        const int32_t count = stream.readU8();
        for (int32_t i = 0; i < count && stream.overruns() == overruns; ++i) {
            GradientEntry a, b;
            a.ratio = stream.readU8();
            readRgba(stream, a.color);
            b.ratio = stream.readU8();
            readRgba(stream, b.color);
            start.gradient.push_back(a);
            end.gradient.push_back(b);
        }
        if (!start.gradient.empty()) {
            start.color = start.gradient[0].color;
            end.color = end.gradient[0].color;
        }
    } else if (start.type == kRepeatingBitmap || start.type == kClippedBitmap) {
        const int32_t id = stream.readU16();
        SpriteDefinition* dictionary = dictionaryOf(movie);
        start.bitmap = dictionary != nullptr ? dictionary->getBitmapDef(id) : nullptr;
        end.bitmap = start.bitmap;
        Matrix startRecord, endRecord;
        readFillMatrix(stream, startRecord);
        readFillMatrix(stream, endRecord);
        start.matrix = startRecord.inverse();
        end.matrix = endRecord.inverse();
    }
    return stream.overruns() == overruns;
}

// Tags other than 83 hold just a width and a color. Tag 83 adds two bytes of flags, so the five
// unused bits must be read too, or the fields after them would shift. Widths are in twips: 30
// gives a pixelWidth of 1.5.
bool LineStyle::read(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* movie) {
    const int32_t overruns = stream.overruns();
    width = stream.readU16();
    pixelWidth = width / 20.0f;
    if (tagCode != 83) {
        readShapeColor(stream, tagCode, color);
        return stream.overruns() == overruns;
    }
    startCap = static_cast<uint8_t>(stream.readUInt(2));
    join = static_cast<uint8_t>(stream.readUInt(2));
    hasFill = stream.readBit();
    noHorizontalScale = stream.readBit();
    noVerticalScale = stream.readBit();
    pixelHinting = stream.readBit();
    stream.readUInt(5);
    noClose = stream.readBit();
    endCap = static_cast<uint8_t>(stream.readUInt(2));
    if (join == 2) {
        miterLimit = stream.readU16();
    }
    // A line has either a fill or a color in the stream, not both. The result of fill.read can be
    // ignored because the overrun check at the end covers its reads as well.
    if (hasFill) {
        fill.read(stream, 83, movie);
    } else {
        readRgba(stream, color);
    }
    return stream.overruns() == overruns;
}

void LineStyle::apply(DrawState& state) const {
    state.color = packColor(color);
    state.lineWidth = lineWidth();
}

}  // namespace swf
