// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/filter_writer.h"
#include "kqtools/shape_writer.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// Shape bodies written by the shape writer, behind the fuzz target's
// selector byte: every fill kind, LINESTYLE2 with a fill, a new style set,
// curves, the extended counts, a gradient without stops and a cut body.
void uiShapeSeeds() {
    using namespace kqtools;
    auto put = [](const std::string& name, int selector, int code, const SwfShapeBits& shape) {
        Bytes body = writeShapeBody(code, 1, shape);
        body[1] = static_cast<uint8_t>(selector);  // the id's high byte becomes the selector
        seed(name, Bytes(body.begin() + 1, body.end()));
    };
    const uint8_t red[4] = {255, 0, 0, 255};
    SwfShapeBits all = filledRectangle(SwfRectBits{0, 400, 0, 400}, red);
    SwfFillStyleBits linear;
    linear.type = 0x10;
    linear.stops = {{0, {255, 0, 0, 255}}, {255, {255, 255, 0, 128}}};
    SwfFillStyleBits radial = linear;
    radial.type = 0x12;
    SwfFillStyleBits focal = linear;
    focal.type = 0x13;
    SwfFillStyleBits empty;
    empty.type = 0x10;
    SwfFillStyleBits bitmap;
    bitmap.type = 0x42;
    bitmap.bitmapId = 3;
    bitmap.matrix.hasScale = true;
    all.fills.insert(all.fills.end(), {linear, radial, focal, empty, bitmap});
    SwfLineStyleBits miter;
    miter.join = 2;
    SwfLineStyleBits filled;
    filled.hasFill = true;
    filled.fill = linear;
    all.lines = {miter, filled};
    SwfShapeRecordBits curve;
    curve.kind = SwfShapeRecordBits::kCurve;
    curve.dx = 100;
    curve.dy = 300;
    curve.anchorDx = -50;
    curve.anchorDy = 40;
    all.records.push_back(curve);
    SwfShapeRecordBits next;
    next.kind = SwfShapeRecordBits::kStyleChange;
    next.newStyles = true;
    next.fills = {linear};
    next.lines = {miter};
    all.records.push_back(next);
    SwfShapeRecordBits style;
    style.kind = SwfShapeRecordBits::kStyleChange;
    style.fill0 = 1;
    style.fill1 = 1;
    style.line = 1;
    all.records.push_back(style);
    all.records.push_back(curve);
    static constexpr int kCodes[4] = {2, 22, 32, 83};
    for (int i = 0; i < 4; ++i) {
        put("all-" + std::to_string(kCodes[i]), i, kCodes[i], all);
    }
    SwfShapeBits many;
    many.fills.resize(300);
    many.lines.resize(256);
    put("extended-counts", 2, 32, many);
    SwfShapeBits glyph = filledRectangle(SwfRectBits{-20, 20, -20, 20}, red);
    glyph.fills.clear();
    put("records-only", 4 | 1, 22, glyph);
    SwfShapeBits cut = all;
    cut.endRecord = false;
    put("no-end", 3, 83, cut);
}

// FILTERLISTs of every kind, with blur radii up to what a FIXED holds, a
// convolution claiming more than the data and a list cut short.
void uiFilterSeeds() {
    using namespace kqtools;
    std::vector<SwfFilter> all;
    for (int id = 0; id <= 8; ++id) {
        SwfFilter f;
        f.id = id;
        f.blurX = 3 + id;
        f.blurY = 0.5 * id;
        f.strength = 1.5;
        f.inner = id == 2;
        f.gradientRatios = {0, 255};
        f.gradientRgba = std::vector<uint8_t>(8, 0x80);
        f.matrixX = 2;
        f.matrixY = 2;
        all.push_back(f);
    }
    auto put = [](const std::string& name, const std::vector<SwfFilter>& filters, size_t cut) {
        SwfBitWriter w;
        writeFilterList(w, filters);
        Bytes bytes = w.out();
        bytes.resize(bytes.size() > cut ? bytes.size() - cut : 0);
        seed(name, bytes);
    };
    put("all_kinds", all, 0);
    put("cut", all, 7);
    SwfFilter huge;
    huge.id = 0;
    huge.blurX = 32767.99;
    huge.blurY = 32767.99;
    put("huge_radii", {huge, huge}, 0);
    SwfFilter small;
    small.id = 1;
    small.blurX = 0.75;
    small.blurY = 1;
    put("small_radii", {small}, 0);
    SwfFilter convolution;
    convolution.id = 5;
    convolution.matrixX = 255;
    convolution.matrixY = 255;
    put("convolution_claims_more", {convolution}, 200000);
}

// Morph bodies after their id, the first byte choosing the tag: every fill
// kind, filled and mitred lines, extended counts, an end shape shorter
// than its start, and a body cut inside its end records.
void uiMorphSeeds() {
    using namespace kqtools;
    auto put = [](const std::string& name, int code, const SwfMorphShapeBits& morph) {
        Bytes body = writeMorphShapeBody(code, 1, morph);
        body[1] = static_cast<uint8_t>(code == 84 ? 1 : 0);
        seed(name, Bytes(body.begin() + 1, body.end()));
    };
    SwfMorphShapeBits all;
    all.startBounds = {0, 400, 0, 400};
    all.endBounds = {0, 800, 0, 800};
    SwfMorphFillBits solid;
    solid.endRgba[1] = 0;
    SwfMorphFillBits linear;
    linear.type = 0x10;
    linear.startStops = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 128}}};
    linear.endStops = {{40, {0, 255, 0, 255}}, {200, {0, 0, 0, 0}}};
    linear.endMatrix.hasScale = true;
    SwfMorphFillBits radial = linear;
    radial.type = 0x12;
    SwfMorphFillBits bitmap;
    bitmap.type = 0x41;
    bitmap.bitmapId = 3;
    SwfMorphFillBits other;
    other.type = 0x13;
    all.fills = {solid, linear, radial, bitmap, other};
    SwfMorphLineBits plain;
    plain.endWidth = 200;
    SwfMorphLineBits mitred;
    mitred.join = 2;
    mitred.hasFill = true;
    mitred.fill = linear;
    all.lines = {plain, mitred};
    auto move = shapeMove;
    auto edge = [](int32_t dx, int32_t dy, bool curve) {
        return curve ? shapeCurve(dx, dy, dx, -dy) : shapeLine(dx, dy);
    };
    all.startRecords = {move(0, 0, 1, 2, 1),   edge(400, 0, false),     edge(0, 400, false),
                        edge(-200, 100, true), edge(-200, -500, false), move(100, 100, 3, 0, 2),
                        edge(50, 50, true)};
    all.endRecords = {move(0, 0, -1, -1, -1), edge(800, 0, false),      edge(0, 800, false),
                      edge(-400, 200, true),  edge(-400, -1000, false), move(10, 10, -1, -1, -1),
                      edge(80, 80, true)};
    put("all-46", 46, all);
    put("all-84", 84, all);
    SwfMorphShapeBits shorter = all;
    shorter.endRecords.resize(2);
    put("end-shorter", 84, shorter);
    SwfMorphShapeBits many = all;
    many.fills.resize(300);
    many.lines.resize(256);
    put("extended-counts", 46, many);
    Bytes cut = writeMorphShapeBody(84, 1, all);
    cut[1] = 1;
    cut.resize(cut.size() - 3);
    seed("cut", Bytes(cut.begin() + 1, cut.end()));
}

}  // namespace

std::span<const Target> uiRuntimeDisplaySeeds() {
    static const Target targets[] = {
        {"fuzz_ui_shape", uiShapeSeeds},
        {"fuzz_ui_morph", uiMorphSeeds},
        {"fuzz_ui_filters", uiFilterSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
