/*
 * Checks the clipping of a 2D rectangle together with its texture source and corner colours. Each
 * test passes a destination, a source and a clip rectangle to clipRectangle, which edits the first
 * two in place and returns whether anything is to be drawn. The source must shrink in the same
 * proportion as the destination, and the colours, if given, are blended to the new corners. The
 * last test runs a table of refused inputs.
 */
#include <gtest/gtest.h>

#include "vertix/video/video_driver.h"

namespace vertix::video {
namespace {

using IRect = core::rect<int32_t>;
using FRect = core::rect<float>;

TEST(ClipRectangle, LeftClipMovesSourceAndBlendsCornerColours) {
    IRect destination(0, 0, 100, 100);
    FRect source(0, 0, 1, 1);
    // Top-left black, bottom-left white, bottom-right white, top-right red.
    SColor colors[4] = {SColor(0xFF000000u), SColor(0xFFFFFFFFu), SColor(0xFFFFFFFFu),
                        SColor(0xFF0000FFu)};
    ASSERT_TRUE(IVideoDriver::clipRectangle(destination, source, IRect(50, 0, 200, 100), colors));
    EXPECT_EQ(destination, IRect(50, 0, 100, 100));
    // The clip removes 50 of 100 pixels on the left, so the source starts at 0.5.
    EXPECT_FLOAT_EQ(source.upperLeftCorner.x, 0.5f);
    EXPECT_FLOAT_EQ(source.lowerRightCorner.x, 1.0f);
    // Halfway along the top edge (black to red) and the bottom edge (white).
    EXPECT_EQ(colors[0].color, 0xFF00007Fu);
    EXPECT_EQ(colors[1].color, 0xFFFFFFFFu);
    // The right edge did not move, so its corner keeps its colour.
    EXPECT_EQ(colors[3].color, 0xFF0000FFu);
}

TEST(ClipRectangle, ClipsEveryEdgeInsideTheClipRectangle) {
    IRect destination(0, 0, 100, 200);
    FRect source(0, 0, 1, 1);
    // Colours are optional; null skips the blending.
    ASSERT_TRUE(IVideoDriver::clipRectangle(destination, source, IRect(10, 20, 60, 180), nullptr));
    EXPECT_EQ(destination, IRect(10, 20, 60, 180));
    // Horizontally 10/100 and 60/100 give 0.1 and 0.6; vertically 20/200 and 180/200 give 0.1 and
    // 0.9.
    EXPECT_FLOAT_EQ(source.upperLeftCorner.x, 0.1f);
    EXPECT_FLOAT_EQ(source.lowerRightCorner.x, 0.6f);
    EXPECT_FLOAT_EQ(source.upperLeftCorner.y, 0.1f);
    EXPECT_FLOAT_EQ(source.lowerRightCorner.y, 0.9f);
}

TEST(ClipRectangle, TouchingRectanglesOverlap) {
    IRect destination(0, 0, 100, 100);
    FRect source(0, 0, 1, 1);
    ASSERT_TRUE(IVideoDriver::clipRectangle(destination, source, IRect(100, 0, 200, 100), nullptr));
    // The result has zero width and still counts as a success. Only a destination that is empty
    // before clipping is refused, as the table below shows.
    EXPECT_EQ(destination, IRect(100, 0, 100, 100));
    EXPECT_FLOAT_EQ(source.upperLeftCorner.x, 1.0f);
}

// Refusals leave every argument as it was. A zero-sized destination has no
// pixel to draw, and its extent would otherwise divide the clip ratios by zero.
TEST(ClipRectangle, RefusesWithoutChangingArguments) {
    struct Case {
        const char* name;
        IRect destination;
        IRect clip;
    };
    // The first two rows miss by a single pixel, 101 against 100 and 49 against 50, since sharing
    // an edge would count as overlap.
    const Case cases[] = {
        {"clip wholly to the right", IRect(0, 0, 100, 100), IRect(101, 0, 200, 100)},
        {"clip wholly above", IRect(0, 50, 100, 100), IRect(0, 0, 100, 49)},
        {"zero-width destination", IRect(50, 0, 50, 100), IRect(0, 0, 200, 200)},
        {"zero-height destination", IRect(0, 50, 100, 50), IRect(0, 0, 200, 200)},
        {"zero-sized destination on the clip edge", IRect(100, 100, 100, 100),
         IRect(50, 50, 100, 100)},
        {"inverted destination", IRect(100, 0, 0, 100), IRect(50, 0, 200, 100)},
        {"inverted clip", IRect(0, 0, 100, 100), IRect(60, 0, 40, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IRect destination = c.destination;
        // A source away from 0 and 1 and four different colours make an unwanted write show up.
        FRect source(0.25f, 0.25f, 0.75f, 0.75f);
        SColor colors[4] = {SColor(1), SColor(2), SColor(3), SColor(4)};
        EXPECT_FALSE(IVideoDriver::clipRectangle(destination, source, c.clip, colors));
        EXPECT_EQ(destination, c.destination);
        EXPECT_EQ(source, FRect(0.25f, 0.25f, 0.75f, 0.75f));
        EXPECT_EQ(colors[0].color, 1u);
        EXPECT_EQ(colors[3].color, 4u);
    }
}

}  // namespace
}  // namespace vertix::video
