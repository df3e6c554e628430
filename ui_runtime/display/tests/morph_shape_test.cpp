// Morph shapes read from bodies the project's morph writer makes: paired
// styles in both tag forms, the blend of styles and edges at a ratio (the
// end's edges walked across its paths, a short end never read past), the
// mesh set built once per ratio, and the loader rows of tags 46 and 84.
#include <gtest/gtest.h>

#include <string>

#include "kqtools/shape_writer.h"
#include "shape_test_support.h"
#include "ui/display/morph_shape.h"
#include "ui/display/place_object.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/host.h"
#include "ui/script/swf_file.h"

namespace swf {
namespace {

using kqtools::Bytes;
using kqtools::SwfMorphFillBits;
using kqtools::SwfMorphLineBits;
using kqtools::SwfMorphShapeBits;
using kqtools::SwfShapeRecordBits;

using test::ShapeLogHost;

SwfShapeRecordBits moveTo(int32_t x, int32_t y, int32_t fill0 = -1, int32_t fill1 = -1,
                          int32_t line = -1) {
    return kqtools::shapeMove(x, y, fill0, fill1, line);
}

SwfShapeRecordBits lineBy(int32_t dx, int32_t dy) {
    return kqtools::shapeLine(dx, dy);
}

RefPtr<MorphShapeDefinition> readMorph(int tagCode, const SwfMorphShapeBits& bits,
                                       bool* whole = nullptr) {
    return test::readMorphBody(tagCode, bits, whole);
}

// A 10 x 10 pixel square filled by fill 1 on its right at the start, and
// the same square moved by (20, 0) pixels at the end.
SwfMorphShapeBits movingSquare() {
    SwfMorphShapeBits bits;
    bits.startBounds = {0, 200, 0, 200};
    bits.endBounds = {400, 600, 0, 200};
    SwfMorphFillBits fill;
    fill.startRgba[0] = 200, fill.startRgba[2] = 0;
    fill.endRgba[0] = 0, fill.endRgba[2] = 200;
    bits.fills.push_back(fill);
    SwfMorphLineBits line;
    line.startWidth = 20;
    line.endWidth = 61;
    bits.lines.push_back(line);
    bits.startRecords = {moveTo(0, 0, 0, 1, 1), lineBy(200, 0), lineBy(0, 200), lineBy(-200, 0),
                         lineBy(0, -200)};
    bits.endRecords = {moveTo(400, 0), lineBy(200, 0), lineBy(0, 200), lineBy(-200, 0),
                       lineBy(0, -200)};
    return bits;
}

TEST(MorphShapeRead, PairedStylesInBothForms) {
    for (int code : {46, 84}) {
        SwfMorphShapeBits bits = movingSquare();
        SwfMorphFillBits gradient;
        gradient.type = 0x12;
        gradient.startStops = {{0, {255, 0, 0, 255}}, {255, {0, 0, 255, 255}}};
        gradient.endStops = {{20, {0, 255, 0, 255}}, {200, {0, 0, 0, 0}}};
        SwfMorphFillBits focal;  // 0x13: nothing past its type byte
        focal.type = 0x13;
        bits.fills.push_back(gradient);
        bits.fills.push_back(focal);
        bits.fills.push_back(SwfMorphFillBits());
        SwfMorphLineBits filled;
        filled.join = 2;
        filled.hasFill = code == 84;
        filled.fill = gradient;
        bits.lines.push_back(filled);
        bool whole = false;
        RefPtr<MorphShapeDefinition> morph = readMorph(code, bits, &whole);
        EXPECT_TRUE(whole) << code;
        const ShapeDefinition& start = morph->startShape();
        const ShapeDefinition& end = morph->endShape();
        ASSERT_EQ(start.fillStyles().size(), 4) << code;
        ASSERT_EQ(end.fillStyles().size(), 4) << code;
        EXPECT_EQ(start.fillStyles()[0].color.r, 200);
        EXPECT_EQ(end.fillStyles()[0].color.b, 200);
        ASSERT_EQ(end.fillStyles()[1].gradient.size(), 2);
        EXPECT_EQ(end.fillStyles()[1].gradient[0].ratio, 20);
        EXPECT_EQ(end.fillStyles()[1].color.g, 255);  // the first record's colour
        EXPECT_EQ(start.fillStyles()[2].type, 0x13);
        EXPECT_EQ(start.fillStyles()[3].type, 0x00);  // read right after the 0x13
        ASSERT_EQ(start.lineStyles().size(), 2);
        EXPECT_EQ(end.lineStyles()[0].width, 61);
        EXPECT_EQ(start.lineStyles()[1].hasFill, code == 84);
        if (code == 84) {
            EXPECT_EQ(end.lineStyles()[1].fill.gradient[1].ratio, 200);
        }
        EXPECT_EQ(start.paths().size(), 1);
        EXPECT_EQ(end.paths().size(), 1);
        EXPECT_EQ(end.paths()[0].startX, 400);
        // The blended arrays start as the start shape's.
        EXPECT_EQ(morph->paths().size(), 1);
        EXPECT_EQ(morph->fillStyles().size(), 4);
    }
}

TEST(MorphShapeRead, FillCountOf255TakesTheExtendedCount) {
    SwfMorphShapeBits bits = movingSquare();
    bits.fills.resize(256);
    RefPtr<MorphShapeDefinition> morph = readMorph(46, bits);
    EXPECT_EQ(morph->startShape().fillStyles().size(), 256);
    EXPECT_EQ(morph->endShape().paths().size(), 1);
}

TEST(MorphShapeBlend, RatiosBlendStylesAndEdgesWithFillsExchanged) {
    RefPtr<MorphShapeDefinition> morph = readMorph(46, movingSquare());
    morph->blend(0);
    // Start path: right fill 1; blended: left fill 1, right none.
    const ShapePath& p = morph->paths()[0];
    EXPECT_EQ(p.leftFill, 1);
    EXPECT_EQ(p.rightFill, 0);
    EXPECT_EQ(p.lineStyle, 1);
    EXPECT_FLOAT_EQ(p.edges[0].anchorX, 200);
    EXPECT_EQ(morph->fillStyles()[0].color.r, 200);
    morph->blend(1);
    EXPECT_FLOAT_EQ(morph->paths()[0].startX, 400);
    EXPECT_FLOAT_EQ(morph->paths()[0].edges[0].anchorX, 600);
    EXPECT_EQ(morph->fillStyles()[0].color.b, 200);
    morph->blend(0.5f);
    EXPECT_FLOAT_EQ(morph->paths()[0].edges[1].anchorX, 400);
    EXPECT_FLOAT_EQ(morph->paths()[0].edges[1].anchorY, 200);
    EXPECT_EQ(morph->fillStyles()[0].color.r, 100);
    EXPECT_EQ(morph->lineStyles()[0].width, 41);  // 20 + 0.5 x 41 rounded
    EXPECT_FLOAT_EQ(morph->lineStyles()[0].lineWidth(), 41 / 20.0f);
    Rect b;
    morph->getBound(b);
    EXPECT_FLOAT_EQ(b.xMin, 10);
    EXPECT_FLOAT_EQ(b.xMax, 20);
}

TEST(MorphShapeBlend, EndEdgesAreOneSequenceAcrossPaths) {
    // Start paths of 3 and 2 edges against one end path of 5.
    SwfMorphShapeBits bits = movingSquare();
    bits.startRecords = {moveTo(0, 0, 0, 1), lineBy(10, 0), lineBy(10, 0), lineBy(10, 0),
                         moveTo(0, 100),     lineBy(10, 0), lineBy(10, 0)};
    bits.endRecords = {moveTo(0, 1000)};
    for (int i = 1; i <= 5; ++i) {
        bits.endRecords.push_back(lineBy(0, 100 * i));
    }
    RefPtr<MorphShapeDefinition> morph = readMorph(46, bits);
    morph->blend(1);
    ASSERT_EQ(morph->paths().size(), 2);
    float y = 1000;
    int edge = 0;
    for (const ShapePath& p : morph->paths()) {
        EXPECT_FLOAT_EQ(p.startX, 0);
        EXPECT_FLOAT_EQ(p.startY, 1000);  // both begin in end path 0
        for (const ShapeEdge& e : p.edges) {
            y += 100 * ++edge;
            EXPECT_FLOAT_EQ(e.anchorY, y) << edge;
        }
    }
    EXPECT_EQ(edge, 5);
}

TEST(MorphShapeBlend, EndShapeShorterThanItsStartIsNeverReadPast) {
    ShapeLogHost host;
    setHostInterface(&host);
    SwfMorphShapeBits bits = movingSquare();
    bits.endRecords.resize(3);  // the move and two edges of four
    RefPtr<MorphShapeDefinition> morph = readMorph(84, bits);
    morph->blend(1);
    const ShapePath& p = morph->paths()[0];
    ASSERT_EQ(p.edges.size(), 4);
    EXPECT_FLOAT_EQ(p.edges[1].anchorX, 600);
    EXPECT_FLOAT_EQ(p.edges[1].anchorY, 200);
    // Edges without a partner stay as the start's.
    EXPECT_FLOAT_EQ(p.edges[2].anchorX, 0);
    EXPECT_FLOAT_EQ(p.edges[2].anchorY, 200);
    EXPECT_FLOAT_EQ(p.edges[3].anchorY, 0);
    // And a morph whose end has no records at all.
    bits.endRecords.clear();
    morph = readMorph(84, bits);
    morph->blend(0.5f);
    EXPECT_FLOAT_EQ(morph->paths()[0].startX, 0);
    EXPECT_FLOAT_EQ(morph->paths()[0].edges[0].anchorX, 200);
    setHostInterface(nullptr);
}

TEST(MorphShapeMesh, BuiltOncePerRatio) {
    RefPtr<MorphShapeDefinition> morph = readMorph(46, movingSquare());
    Matrix world;
    MeshSet* first = morph->meshSetForRatio(0.5f, world, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(morph->meshSetForRatio(0.5f, world, 1), first);
    EXPECT_EQ(morph->meshSetBuilds(), 1);
    EXPECT_FLOAT_EQ(first->tolerance(), 20 * 0.75f);
    // The blended square sits between the two ends: x 10 to 20 pixels.
    ASSERT_EQ(first->layers().size(), 1);
    ASSERT_EQ(first->layers()[0]->meshes.size(), 1);
    EXPECT_FLOAT_EQ(first->layers()[0]->meshes[0]->bounds.xMin, 10);
    EXPECT_FLOAT_EQ(first->layers()[0]->meshes[0]->bounds.xMax, 20);
    EXPECT_EQ(first->layers()[0]->lineStrips.size(), 1);
    morph->meshSetForRatio(1, world, 1);
    EXPECT_EQ(morph->meshSetBuilds(), 2);
    // A new scale at the same ratio keeps the set.
    world.m00 = world.m11 = 4;
    morph->meshSetForRatio(1, world, 1);
    EXPECT_EQ(morph->meshSetBuilds(), 2);
    world.m00 = world.m11 = 0;
    EXPECT_EQ(morph->meshSetForRatio(0.25f, world, 1), nullptr);
}

// Morph tags through the loader table into a movie's dictionary.
using MorphTagLoader = test::DisplayTagLoaderTest;

TEST_F(MorphTagLoader, BothTagsJoinTheDictionaryAndCutOnesAreLogged) {
    Bytes tags;
    kqtools::writeTag(tags, 46, kqtools::writeMorphShapeBody(46, 3, movingSquare()));
    kqtools::writeTag(tags, 84, kqtools::writeMorphShapeBody(84, 4, movingSquare()));
    Bytes cut = kqtools::writeMorphShapeBody(46, 5, movingSquare());
    cut.resize(cut.size() - 4);
    kqtools::writeTag(tags, 46, cut);
    RefPtr<MovieDefImpl> movie = loadTags(tags);
    for (int id : {3, 4, 5}) {
        CharacterDefinition* d = movie->getDefinition(id);
        ASSERT_NE(d, nullptr) << id;
        EXPECT_EQ(d->definitionKind(), CharacterDefinition::kShape);
        EXPECT_NE(dynamic_cast<MorphShapeDefinition*>(d), nullptr) << id;
    }
    EXPECT_EQ(host.lines.find("morph shape 3"), std::string::npos) << host.lines;
    EXPECT_NE(host.lines.find("morph shape 5 (tag 46"), std::string::npos) << host.lines;
}

}  // namespace
}  // namespace swf
