// The canvas's path rules, and the clip methods that draw, measure, hit
// test and drag, called as the interpreter calls them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins_fixture.h"
#include "ui/display/root.h"
#include "ui/display/shape_definition.h"
#include "ui/script/flash_geom.h"

namespace swf {
namespace {

// A canvas driven by a list of steps, listed afterwards.
TEST(Canvas, PathRules) {
    // The lambdas capture nothing, so they convert to plain function pointers and the table stays
    // a simple array.
    struct Case {
        const char* name;
        void (*draw)(Canvas&);
        const char* listing;
    };
    // Styles are listed ahead of the paths and numbered from 1, so a 0 in a path line means no
    // fill or no line style. Paths are numbered from 0 in the order they were opened.
    const Case cases[] = {
        {"fill closed back to its start after a zero-length first edge",
         [](Canvas& c) {
             // The first lineTo stores the path's start as an edge of its own, (0,0), ahead of
             // (10,0). The pen is at (10,10) when endFill runs, so one more edge back to (0,0)
             // closes the shape.
             c.beginFill(Rgba{255, 0, 0, 255});
             c.lineTo(10, 0);
             c.lineTo(10, 10);
             c.endFill();
         },
         "fill 1 solid #FF0000 alpha 255\n"
         "path 0 fill 1/0 line 0 start 0 0 new\n"
         "  line 0 0\n  line 10 0\n  line 10 10\n  line 0 0\n"},
        {"moveTo to the pen starts no path",
         [](Canvas& c) {
             // A new canvas has its pen at (0,0), so this call moves nothing. The next one opens
             // path 0 at (3,4), and its repeat is dropped in the same way.
             c.moveTo(0, 0);
             c.moveTo(3, 4);
             c.moveTo(3, 4);
         },
         "path 0 fill 0/0 line 0 start 3 4\n"},
        {"a second beginFill closes the first path",
         [](Canvas& c) {
             c.beginFill(Rgba{1, 2, 3, 255});
             c.lineTo(5, 0);
             // Path 0 is closed with an edge back to (0,0), but the pen stays where the script
             // left it. Path 1 therefore starts at (5,0), not at the end of the closing edge.
             c.beginFill(Rgba{4, 5, 6, 7});
             c.curveTo(5, 5, 0, 5);
         },
         "fill 1 solid #010203 alpha 255\nfill 2 solid #040506 alpha 7\n"
         "path 0 fill 1/0 line 0 start 0 0 new\n  line 0 0\n  line 5 0\n  line 0 0\n"
         "path 1 fill 2/0 line 0 start 5 0 new\n  line 5 0\n  curve 5 5 0 5\n"},
        {"endFill without a path only clears the fill",
         [](Canvas& c) {
             // There is no open shape to close here, so no edge is added and the line that follows
             // opens path 0 as an unfilled one.
             c.endFill();
             c.lineTo(1, 1);
         },
         "path 0 fill 0/0 line 0 start 0 0 new\n  line 0 0\n  line 1 1\n"},
        {"after endFill a line keeps the line style, without the fill",
         [](Canvas& c) {
             // Each style change opens a path of its own, even if nothing gets drawn on it. That
             // is why path 0 is listed with line style 1 but has no edges.
             c.addLineStyle(2, Rgba{0, 0, 0, 255});
             c.beginFill(Rgba{9, 9, 9, 255});
             c.lineTo(4, 0);
             // Closing adds the edge from (4,0) to (0,0) to path 1. The next line still begins at
             // (4,0) and opens path 2 with fill 0 and line style 1.
             c.endFill();
             c.lineTo(4, 4);
         },
         "fill 1 solid #090909 alpha 255\nline 1 width 2 #000000 alpha 255\n"
         "path 0 fill 0/0 line 1 start 0 0 new\n"
         "path 1 fill 1/0 line 1 start 0 0 new\n  line 0 0\n  line 4 0\n  line 0 0\n"
         "path 2 fill 0/0 line 1 start 4 0 new\n  line 4 0\n  line 4 4\n"},
        {"a path ending at its start gets no closing edge",
         [](Canvas& c) {
             // The last lineTo already returns to (0,0), so endFill finds the pen on the start and
             // the listing has one final edge there, not two.
             c.beginFill(Rgba{0, 0, 0, 255});
             c.lineTo(2, 0);
             c.lineTo(0, 0);
             c.endFill();
         },
         "fill 1 solid #000000 alpha 255\n"
         "path 0 fill 1/0 line 0 start 0 0 new\n  line 0 0\n  line 2 0\n  line 0 0\n"},
        {"clear then lineTo starts from (0, 0)",
         [](Canvas& c) {
             c.addLineStyle(1, Rgba{0, 0, 0, 255});
             c.moveTo(7, 7);
             c.lineTo(8, 8);
             // Styles, paths and pen all go. Otherwise the next line would start at (8,8) and
             // still carry line style 1.
             c.clear();
             c.lineTo(3, 0);
         },
         "path 0 fill 0/0 line 0 start 0 0 new\n  line 0 0\n  line 3 0\n"},
    };
    for (const Case& test : cases) {
        // A new canvas per case makes the style and path numbers start over, which the expected
        // listings rely on.
        RefPtr<Canvas> canvas(new Canvas());
        test.draw(*canvas);
        EXPECT_EQ(canvas->describe(), test.listing) << test.name;
    }
}

TEST(Canvas, BitmapFillsKeepTheInverseMatrix) {
    RefPtr<Canvas> canvas(new Canvas());
    RefPtr<ShapeDefinition> bitmap(new ShapeDefinition());  // any counted object
    // The listing shows the inverse. For x, scale 2 and offset 10 become 0.5 and -10 / 2 = -5; for
    // y, scale 4 and offset -8 become 0.25 and 8 / 4 = 2.
    Matrix m;
    m.m00 = 2;
    m.m11 = 4;
    m.m02 = 10;
    m.m12 = -8;
    // The two calls differ only in the last argument, which shows up as 0x42 for true and 0x43 for
    // false. Each call also opens a path, although nothing is drawn.
    canvas->beginBitmapFill(bitmap.get(), m, true);
    canvas->beginBitmapFill(bitmap.get(), m, false);
    EXPECT_EQ(canvas->describe(),
              "fill 1 bitmap 0x42 matrix 0.5 0 0 0.25 -5 2\n"
              "fill 2 bitmap 0x43 matrix 0.5 0 0 0.25 -5 2\n"
              "path 0 fill 1/0 line 0 start 0 0 new\n"
              "path 1 fill 2/0 line 0 start 0 0 new\n");
    // The fills hold the bitmap, and so do their copies in a mesh's lists.
    EXPECT_EQ(bitmap->refCount(), 3);
    // The local reference and two fills make 3, and the mesh's two copies raise that to 5. Going
    // back to 1 after clear requires the mesh built here to release its copies too.
    canvas->tessellate(1);
    EXPECT_EQ(bitmap->refCount(), 5);
    canvas->clear();
    EXPECT_EQ(bitmap->refCount(), 1);
}

TEST(Canvas, MeshFollowsTheDrawing) {
    RefPtr<Canvas> canvas(new Canvas());
    canvas->beginFill(Rgba{0, 0, 0, 255});
    canvas->lineTo(10, 0);
    const ShapeMesh& first = canvas->tessellate(1);
    // The start, the zero-length edge and the line: the path is still
    // open, so no closing edge yet.
    EXPECT_EQ(first.points.size(), 6);
    // Nothing was drawn since the last call and the error is the same, so the mesh already built
    // is returned and the build count stays at 1.
    canvas->tessellate(1);
    EXPECT_EQ(canvas->meshBuilds(), 1);
    // The curve makes the stored mesh stale, so the next tessellate has to build again, this time
    // with a finer error.
    canvas->curveTo(10, 10, 0, 10);
    const ShapeMesh& curved = canvas->tessellate(0.25f);
    EXPECT_EQ(canvas->meshBuilds(), 2);
    // A curve straying 5 pixels at 0.25 pixels of error: more than one
    // segment, ending on the anchor.
    ASSERT_GT(curved.points.size(), 10);
    // Points are stored flat as x, y pairs, so the last two entries are the final point. It has to
    // be the anchor (0,10) and not a point just short of it.
    EXPECT_FLOAT_EQ(curved.points[curved.points.size() - 2], 0);
    EXPECT_FLOAT_EQ(curved.points[curved.points.size() - 1], 10);
    // Line and curve share the fill and follow on from each other, so no second path is opened.
    EXPECT_EQ(canvas->paths().size(), 1);
    // The ends (0,0), (10,0) and (0,10) already span 0 to 10 in both directions.
    const Rect b = canvas->bounds();
    EXPECT_EQ(b.xMin, 0);
    EXPECT_EQ(b.xMax, 10);
    EXPECT_EQ(b.yMax, 10);
}

// Adds a Root over the fixture's movie, which holds the drag state that startDrag and stopDrag
// change, and sets the movie's version to 8 before any clip method runs.
struct DrawingTest : BuiltinsTest {
    DrawingTest() {
        root = new Root(ui.context, ui.root, 30);
        ui.root->definition()->setVersion(8);
    }
    // Takes the native straight from the sprite methods instead of looking the name up on the
    // clip, so a child or member of the same name can't get in the way.
    ASValue clip(Character* c, const char* name, const std::vector<ASValue>& args) {
        return callMethod(kSpriteMethods, name, ASValue::object(c), args);
    }
    // Hands over the lines logged so far and empties the log, so the next check sees only what was
    // logged after this call.
    std::vector<std::string> takeLog() {
        std::vector<std::string> lines = ui.host.lines;
        ui.host.lines.clear();
        return lines;
    }
    // As a member of the derived fixture it is released before the base's environment and UI
    // objects are destroyed.
    RefPtr<Root> root;
};

TEST_F(DrawingTest, FillAndLineColoursAndWidths) {
    struct Case {
        const char* method;
        std::vector<ASValue> args;
        const char* style;  // the first style line of the listing
    };
    // Alpha is a percentage held to 0..100 and scaled to 255 with the fraction dropped: 50 gives
    // 127.5, so 127, while 150 gives 255 and -3 gives 0. Widths are held to 0..255 and cut to
    // whole numbers, so 2.9 becomes 2. Left-out arguments mean opaque black.
    const Case cases[] = {
        {"beginFill", {}, "fill 1 solid #000000 alpha 255"},
        {"beginFill", {num(0xFF0000), num(50)}, "fill 1 solid #FF0000 alpha 127"},
        {"beginFill", {num(0x123456), num(150)}, "fill 1 solid #123456 alpha 255"},
        {"beginFill", {num(0x123456), num(-3)}, "fill 1 solid #123456 alpha 0"},
        {"beginFill", {num(-1)}, "fill 1 solid #FFFFFF alpha 255"},
        {"lineStyle", {num(300)}, "line 1 width 255 #000000 alpha 255"},
        {"lineStyle", {num(-1), num(0xFF)}, "line 1 width 0 #0000FF alpha 255"},
        {"lineStyle", {num(2.9), num(0xABCDEF), num(50)}, "line 1 width 2 #ABCDEF alpha 127"},
        {"lineStyle", {num(1), num(0), num(0)}, "line 1 width 1 #000000 alpha 0"},
    };
    for (const Case& test : cases) {
        // Dropping the canvas makes the next call create a new one, so the style under test is
        // number 1 each time.
        ui.bar->releaseCanvas();
        clip(ui.bar, test.method, test.args);
        ASSERT_NE(ui.bar->canvas(), nullptr);
        const std::string listing = ui.bar->canvas()->describe();
        // Styles come first in the listing, so the text up to the first line break is the style,
        // whatever paths follow.
        EXPECT_EQ(listing.substr(0, listing.find('\n')), test.style)
            << test.method << " with " << test.args.size() << " arguments";
    }
}

TEST_F(DrawingTest, DrawingMethodsMakeTheCanvasEvenWithoutArguments) {
    // Read before anything is drawn, this is the depth where the canvas is going to be placed.
    const int32_t before = ui.bar->getNextHighestDepth();
    // moveTo needs two numbers. With one it still creates the canvas and puts it on the display
    // list, but no path is opened.
    clip(ui.bar, "moveTo", {num(1)});
    ASSERT_NE(ui.bar->canvas(), nullptr);
    EXPECT_EQ(ui.bar->canvas()->describe(), "");
    EXPECT_EQ(ui.bar->findChildAtDepth(before)->kind(), 3);
    // After a curveTo that is one argument short and a lineStyle with none, the listing has a
    // single empty path and no style line.
    clip(ui.bar, "curveTo", {num(1), num(2), num(3)});
    clip(ui.bar, "lineStyle", {});
    EXPECT_EQ(ui.bar->canvas()->describe(), "path 0 fill 0/0 line 0 start 0 0\n");
    // clear takes the drawing off the list; the next drawing sits at the
    // depth then free.
    clip(ui.bar, "clear", {});
    EXPECT_EQ(ui.bar->canvas(), nullptr);
    EXPECT_EQ(ui.bar->findChildAtDepth(before), nullptr);
    // Removing the old canvas made its depth free again, so the new one is found at the same depth
    // as the first.
    clip(ui.bar, "lineTo", {num(5), num(0)});
    EXPECT_EQ(ui.bar->canvas()->describe(),
              "path 0 fill 0/0 line 0 start 0 0 new\n  line 0 0\n  line 5 0\n");
    EXPECT_NE(ui.bar->findChildAtDepth(before), nullptr);
    // The drawing counts in the clip's bounds.
    const Rect b = ui.bar->getBounds();
    EXPECT_EQ(b.xMax, 5);
}

TEST_F(DrawingTest, HitTestsByPointAndByClip) {
    // The bar sits inside the HUD, so moving the HUD by 100 puts the bar's 0..10 box at 100..110
    // in root coordinates.
    Matrix at;
    at.m02 = 100;
    ui.hud->setMatrix(at);
    clip(ui.bar, "lineTo", {num(10), num(10)});
    struct Case {
        std::vector<ASValue> args;
        bool hit;
    };
    // The last two cases pass true as third and fourth arguments. Their point is (5,5) in the
    // bar's space, which lies on the drawn diagonal, so the answer remains a hit.
    ASValue yes;
    yes.setBool(true);
    const Case cases[] = {
        {{num(105), num(5)}, true},      {{num(110), num(10)}, true},  // the edge counts
        {{num(95), num(5)}, false},      {{num(5), num(5)}, false},    // in root coordinates
        {{str("105"), num(5)}, false},                                 // strings count as 0
        {{num(105), num(5), yes}, true}, {{num(105), num(5), yes, yes}, true},
    };
    for (const Case& test : cases) {
        // The failure text reads the first two arguments, so every case in this table must have at
        // least two.
        EXPECT_EQ(clip(ui.bar, "hitTest", test.args).getBool(), test.hit)
            << describe(test.args[0]) << " " << describe(test.args[1]);
    }
    EXPECT_TRUE(takeLog().empty());

    // Bounds that only touch hit.
    RefPtr<sprite> other(new sprite(ui.context, ui.root, 5, ui.root->definition()));
    // The other clip draws from (110,10) to (120,20), so its box shares just the corner (110,10)
    // with the bar's box.
    ui.root->placeCharacter(other.get(), 9);
    clip(other.get(), "moveTo", {num(110), num(10)});
    clip(other.get(), "lineTo", {num(120), num(20)});
    EXPECT_TRUE(clip(ui.bar, "hitTest", {ASValue::object(other.get())}).getBool());
    Matrix right;
    // The box now begins at 110.5, past the bar's right edge at 110, so the two no longer touch.
    right.m02 = 0.5f;
    other->setMatrix(right);
    EXPECT_FALSE(clip(ui.bar, "hitTest", {ASValue::object(other.get())}).getBool());
    EXPECT_TRUE(clip(ui.bar, "hitTest", {str("_root.hud")}).getBool());

    const ASValue missing = clip(ui.bar, "hitTest", {str("nowhere")});
    EXPECT_FALSE(missing.getBool());
    // The type is checked as well, so that an undefined result can't pass for false.
    EXPECT_TRUE(missing.type() == ASValue::kBoolean);
    clip(ui.bar, "hitTest", {});
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"1:hitTest: can't find target\n",
                                                   "1:hitTest() wrong parameters\n"}));
}

// Reads the four edges by member name in a fixed order, so a whole rectangle compares as one text
// such as "1 2 5 6".
std::string edges(const ASValue& v) {
    ASObject* o = v.getObject();
    if (o == nullptr) {
        return "none";
    }
    std::string out;
    for (const char* name : {"xMin", "yMin", "xMax", "yMax"}) {
        ASValue m;
        o->getMember(-1, name, m);
        out += (out.empty() ? "" : " ") + describe(m);
    }
    return out;
}

TEST_F(DrawingTest, BoundsInTheClipsOwnOrAnotherSpace) {
    // The point (1,2) goes through the bar to (1 * 2 + 10, 2 * 2) = (12,4) in the HUD, then
    // through the HUD to (112,54) in the root. The corner (5,6) becomes (20,12) and then (120,62).
    Matrix at;
    at.m02 = 100;
    at.m12 = 50;
    ui.hud->setMatrix(at);
    Matrix scaled;
    scaled.m00 = 2;
    scaled.m11 = 2;
    scaled.m02 = 10;
    ui.bar->setMatrix(scaled);
    clip(ui.bar, "moveTo", {num(1), num(2)});
    clip(ui.bar, "lineTo", {num(5), num(6)});
    EXPECT_EQ(edges(clip(ui.bar, "getBounds", {})), "1 2 5 6");
    EXPECT_EQ(edges(clip(ui.bar, "getBounds", {ASValue::object(ui.root)})), "112 54 120 62");
    EXPECT_EQ(edges(clip(ui.bar, "getBounds", {ASValue::object(ui.hud)})), "12 4 20 12");
    // Two arguments measure in the clip's own space too.
    EXPECT_EQ(edges(clip(ui.bar, "getBounds", {ASValue::object(ui.root), num(1)})), "1 2 5 6");
    // A value naming no display object measures in root coordinates.
    EXPECT_EQ(edges(clip(ui.bar, "getBounds", {num(3)})), "112 54 120 62");
}

TEST_F(DrawingTest, BoundsOfAnAs3MovieAreARectangle) {
    // The class registry's stand-in: flash.geom.Rectangle is all it makes.
    setAs3InstanceFactory([](PlayerContext* context, const char* package, const char* name) {
        return std::string(package) == "flash.geom" && std::string(name) == "Rectangle"
                   ? RefPtr<ASObject>(new ASRectangle(context))
                   : RefPtr<ASObject>();
    });
    ui.context->isAs3 = 1;
    clip(ui.bar, "lineTo", {num(4), num(3)});
    const ASValue bounds = clip(ui.bar, "getBounds", {});
    // The factory is shared state outside the fixture, so it is removed before the assertion
    // below, which would leave the test early if it failed.
    setAs3InstanceFactory(nullptr);
    ASSERT_TRUE(bounds.getObject() && bounds.getObject()->is(ASRectangle::kClassId));
    const Rect r = static_cast<ASRectangle*>(bounds.getObject())->edges;
    EXPECT_EQ(r.xMax, 4);
    EXPECT_EQ(r.yMax, 3);
    // Without a registry no rectangle can be made: null, not a plain object.
    EXPECT_TRUE(clip(ui.bar, "getBounds", {}).isNull());
    ui.context->isAs3 = 0;
}

TEST_F(DrawingTest, PointsBetweenSpaces) {
    Matrix m;
    m.m00 = 2;
    m.m11 = 2;
    m.m02 = 30;
    m.m12 = 40;
    ui.hud->setMatrix(m);
    RefPtr<ASObject> point(new ASObject(ui.context));
    point->setMember(-1, "x", num(1));
    // A coordinate given as a string is converted: y becomes 2 * 2 + 40 = 44. The results are
    // written back into the same object.
    point->setMember(-1, "y", str("2"));
    clip(ui.hud, "localToGlobal", {ASValue::object(point.get())});
    ASValue x, y;
    point->getMember(-1, "x", x);
    point->getMember(-1, "y", y);
    EXPECT_EQ(describe(x) + " " + describe(y), "32 44");
    // Undoes the step above: (32 - 30) / 2 = 1 and (44 - 40) / 2 = 2.
    clip(ui.hud, "globalToLocal", {ASValue::object(point.get())});
    point->getMember(-1, "x", x);
    point->getMember(-1, "y", y);
    EXPECT_EQ(describe(x) + " " + describe(y), "1 2");
    // Two arguments convert nothing; a point without members gets the
    // translation.
    clip(ui.hud, "localToGlobal", {ASValue::object(point.get()), num(1)});
    point->getMember(-1, "x", x);
    EXPECT_EQ(describe(x), "1");
    RefPtr<ASObject> empty(new ASObject(ui.context));
    clip(ui.hud, "localToGlobal", {ASValue::object(empty.get())});
    empty->getMember(-1, "x", x);
    empty->getMember(-1, "y", y);
    EXPECT_EQ(describe(x) + " " + describe(y), "30 40");
    // A flash.geom Point converts through its own members.
    RefPtr<ASObject> p = makePoint(ui.context, 1, 1);
    clip(ui.hud, "localToGlobal", {ASValue::object(p.get())});
    EXPECT_EQ(static_cast<ASPoint*>(p.get())->x, 32);
    // A singular matrix inverts to its negated translation.
    Matrix flat;
    flat.m00 = 0;
    flat.m02 = 7;
    ui.hud->setMatrix(flat);
    clip(ui.hud, "globalToLocal", {ASValue::object(empty.get())});
    empty->getMember(-1, "x", x);
    EXPECT_EQ(describe(x), "23");
}

TEST_F(DrawingTest, DragBoundsAndStop) {
    ASValue yes;
    yes.setBool(true);
    // A single argument sets only the centre lock; without any edges the drag is unbounded.
    clip(ui.bar, "startDrag", {yes});
    EXPECT_EQ(root->dragTarget(), ui.bar);
    EXPECT_TRUE(root->dragLockCenter());
    EXPECT_FALSE(root->dragBounded());

    // A new drag replaces the bar as target without a stopDrag. One edge is enough to bound the
    // drag: it becomes the left edge, and the missing ones are filled in with -9999 or 9999.
    clip(ui.hud, "startDrag", {num(0), num(-5)});
    EXPECT_EQ(root->dragTarget(), ui.hud);
    EXPECT_FALSE(root->dragLockCenter());
    EXPECT_TRUE(root->dragBounded());
    const Rect b = root->dragBounds();
    EXPECT_EQ(b.xMin, -5);
    EXPECT_EQ(b.yMin, -9999);
    EXPECT_EQ(b.xMax, 9999);
    EXPECT_EQ(b.yMax, 9999);
    // After the lock flag the edges come as left, top, right, bottom, so 3 is xMax and 4 is yMax.
    clip(ui.hud, "startDrag", {num(0), num(1), num(2), num(3), num(4)});
    EXPECT_EQ(root->dragBounds().yMax, 4);
    EXPECT_EQ(root->dragBounds().xMax, 3);

    // Only the dragged clip stops the drag.
    clip(ui.bar, "stopDrag", {});
    EXPECT_EQ(root->dragTarget(), ui.hud);
    clip(ui.hud, "stopDrag", {});
    EXPECT_EQ(root->dragTarget(), nullptr);

    // A clip that dies while dragged leaves no dangling target.
    RefPtr<sprite> loose(new sprite(ui.context, ui.root, 6, ui.root->definition()));
    clip(loose.get(), "startDrag", {});
    EXPECT_EQ(root->dragTarget(), loose.get());
    loose.reset();
    ui.collect();
    EXPECT_EQ(root->dragTarget(), nullptr);
}

}  // namespace
}  // namespace swf
