// BitmapData, Bitmap and BitmapDataChannel over a render handler that
// records the draws and reads back a solid colour; Graphics conversions as
// the clip's canvas receives them.
#include <cmath>

#include "classlib_fixture.h"
#include "recording_render_handler.h"
#include "ui/classlib/bitmap_classes.h"
#include "ui/display/root.h"
#include "ui/script/flash_geom.h"
#include "ui/script_objects/standard_members.h"

namespace swf {
namespace {

// Reads back every pixel as opaque red (bytes R, G, B, A from the low end)
// and counts the reads; textures up to 512 pixels a side.
class ReadBackHandler : public test::RecordingRenderHandler {
public:
    // Makes 512 the largest side a picture may have, so 513 is the first width refused.
    int32_t maxTextureSize() override { return 512; }
    bool readRenderTarget(int32_t width, int32_t height, SwfArray<uint32_t>& pixels) override {
        ++reads;
        pixels.resize(width * height);
        for (uint32_t& p : pixels) {
            // From the low end the bytes are 255, 0, 0, 255.
            p = 0xFF0000FFu;
        }
        return true;
    }
    int32_t reads = 0;
};

struct BitmapTest : ClassLibraryTest {
    BitmapTest() : stage(new Root(ui.context, ui.root, 30)) {
        stage->setStageSize(Rect{0, 64, 0, 64});
        setRenderHandler(&handler);
    }
    // The handler is a member of this fixture, so it is taken out of the global slot before the
    // members are destroyed.
    ~BitmapTest() override { setRenderHandler(nullptr); }

    RefPtr<ASObject> bitmapData(double w, double h) {
        return construct("flash.display", "BitmapData", {num(w), num(h)});
    }
    // Turns the answer into a number; a test that must see undefined itself calls the method
    // through callValue instead.
    double pixel(ASObject* data, int x, int y) {
        return callMember(data, "getPixel", {num(x), num(y)}).toNumber();
    }
    void display() { stage->display(); }
    // Draws on the picture's texture, between its bind and unbind.
    std::vector<test::RecordingRenderHandler::Draw> drawsIntoTexture() {
        std::vector<test::RecordingRenderHandler::Draw> out;
        size_t draw = 0;
        bool inside = false;
        for (const std::string& call : handler.calls) {
            if (call == "bindRenderTarget") {
                inside = true;
            } else if (call == "bindRenderTarget(null)") {
                inside = false;
            } else if (call.rfind("draw kind", 0) == 0) {
                // A draw outside the texture is left out but still counted below, because
                // handler.draws holds those draws too. For the calls draw, bind, draw, unbind,
                // index 0 is passed over and index 1 is returned.
                if (inside) {
                    out.push_back(handler.draws[draw]);
                }
                ++draw;
            }
        }
        return out;
    }
    // Reads the member as a script would; the first read makes the drawing object and later reads
    // return the same one.
    ASObject* graphicsOf(sprite* clip) {
        ASValue g;
        clip->getStandardMember(kMemberGraphics, g);
        return g.getObject();
    }

    RefPtr<Root> stage;
    ReadBackHandler handler;
};

TEST_F(BitmapTest, ChannelsAndSize) {
    ASClass* channel = findClass("flash.display", "BitmapDataChannel");
    ASSERT_NE(channel, nullptr);
    const std::pair<const char*, double> cases[] = {
        {"RED", 1}, {"GREEN", 2}, {"BLUE", 4}, {"ALPHA", 8}};
    for (const auto& [name, value] : cases) {
        EXPECT_EQ(member(channel, name).toNumber(), value) << name;
    }
    RefPtr<ASObject> data = bitmapData(64, 32);
    ASSERT_TRUE(data);
    EXPECT_TRUE(static_cast<ASBitmapData*>(data.get())->bitmap);
    // Assigning width must not resize the picture: the reads below still expect 64.
    data->setMember(-1, SwfString("width"), num(10));
    EXPECT_EQ(member(data.get(), "width").toNumber(), 64);
    EXPECT_EQ(member(data.get(), "height").toNumber(), 32);
}

// A size the driver cannot make gives no texture and a log line, never an
// allocation failure: the picture draws nothing and reads 0.
TEST_F(BitmapTest, UnmakeableSizesMakeNoTexture) {
    // In turn: an empty width, a negative height, one pixel over the handler's limit of 512, and a
    // height far beyond it.
    const std::pair<double, double> sizes[] = {{0, 10}, {10, -1}, {513, 4}, {4, 1e9}};
    for (const auto& [w, h] : sizes) {
        // Emptied for each size, so that the line found below was logged by this construction and
        // not by an earlier one.
        ui.host.lines.clear();
        RefPtr<ASObject> data = bitmapData(w, h);
        ASSERT_TRUE(data);
        auto* d = static_cast<ASBitmapData*>(data.get());
        EXPECT_FALSE(d->bitmap) << w << "x" << h;
        EXPECT_FALSE(ui.host.lines.empty()) << w << "x" << h;
        EXPECT_EQ(pixel(d, 0, 0), 0);
        // Drawing onto a picture without a texture must be harmless, and the display after it must
        // bind no texture for it.
        callMember(d, "draw", {ASValue::object(ui.hud)});
        display();
        EXPECT_EQ(pixel(d, 0, 0), 0);
        EXPECT_TRUE(drawsIntoTexture().empty());
    }
    EXPECT_EQ(handler.reads, 0);
}

TEST_F(BitmapTest, PixelsAreReadOneDisplayAfterTheDraw) {
    RefPtr<ASObject> data = bitmapData(4, 4);
    EXPECT_EQ(pixel(data.get(), 1, 1), 0);  // only asks for read-back
    callMember(data.get(), "draw", {ASValue::object(ui.hud)});
    EXPECT_EQ(pixel(data.get(), 1, 1), 0);  // same frame: the last batch
    display();
    EXPECT_EQ(handler.reads, 1);
    // 16711680 is 0xFF0000: red moves from the lowest byte of the stored pixel to the top of the
    // RGB number, and alpha is dropped.
    EXPECT_EQ(pixel(data.get(), 1, 1), 16711680);
    // In a picture 4 pixels wide the last column is 3, so x = 4 is just outside; points outside
    // read 0 instead of failing.
    EXPECT_EQ(pixel(data.get(), 4, 0), 0);
    EXPECT_EQ(pixel(data.get(), -1, 0), 0);
    // Nothing queued: the next display renders nothing and reads nothing.
    display();
    EXPECT_EQ(handler.reads, 1);

    // Drawn and displayed before anyone asked: nothing was read back.
    RefPtr<ASObject> late = bitmapData(4, 4);
    callMember(late.get(), "draw", {ASValue::object(ui.hud)});
    display();
    // This read asks for read-back, but the draw has already been rendered, and the next display
    // has no batch to read after. Only the new draw further down brings the pixels in.
    EXPECT_EQ(pixel(late.get(), 0, 0), 0);
    display();
    EXPECT_EQ(pixel(late.get(), 0, 0), 0);
    callMember(late.get(), "draw", {ASValue::object(ui.hud)});
    display();
    EXPECT_EQ(pixel(late.get(), 0, 0), 16711680);

    // getPixel on another object answers undefined.
    RefPtr<ASObject> other(new ASObject(ui.context));
    // The method is taken from a real picture and then called with a plain object as its this.
    ASValue getPixel = member(data.get(), "getPixel");
    EXPECT_TRUE(callValue(getPixel, other.get(), {num(0), num(0)}).isUndefined());
}

TEST_F(BitmapTest, TwoDrawsWithTwoMatricesLeaveTheSourceInPlace) {
    ASObject* g = graphicsOf(ui.bar);
    ASSERT_NE(g, nullptr);
    callMember(g, "beginFill", {num(0xFF0000)});
    // A circle: a quad would be clipped into screen space instead.
    callMember(g, "drawCircle", {num(5), num(5), num(3)});
    callMember(g, "endFill", {});
    Matrix own;
    // Moves the source itself, to show that this offset does not reach the texture: the first
    // draw, given no matrix, is expected at 0 and not at 7.
    own.m02 = 7;
    ui.bar->setMatrix(own);

    RefPtr<ASObject> data = bitmapData(64, 64);
    RefPtr<ASObject> second = createMatrix(ui.context, nullptr);
    ASSERT_TRUE(second);
    static_cast<ASMatrix*>(second.get())->terms.m02 = 30;
    callMember(data.get(), "draw", {ASValue::object(ui.bar)});
    callMember(data.get(), "draw", {ASValue::object(ui.bar), ASValue::object(second.get())});
    {
        // A source gone before the batch is skipped.
        RefPtr<SpriteDefinition> definition(new SpriteDefinition());
        RefPtr<sprite> gone(new sprite(ui.context, nullptr, -1, definition.get()));
        // The clip's RefPtr ends with this block, before the display, so the queued draw must cope
        // with a source that has died.
        callMember(data.get(), "draw", {ASValue::object(gone.get())});
    }
    display();

    const auto draws = drawsIntoTexture();
    // Three draws were queued and two arrive: the one whose source died left nothing behind.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_FLOAT_EQ(draws[0].matrix.m02, 0);
    EXPECT_FLOAT_EQ(draws[1].matrix.m02, 30);
    // Rendering into the texture must leave the source under its parent and with its own matrix.
    EXPECT_EQ(ui.bar->parent(), ui.hud);
    EXPECT_FLOAT_EQ(ui.bar->matrix().m02, 7);
}

TEST_F(BitmapTest, BitmapRectangleHitAndAssignment) {
    RefPtr<ASObject> big = bitmapData(100, 100);
    RefPtr<ASObject> small = bitmapData(20, 20);
    RefPtr<ASObject> shown = construct("flash.display", "Bitmap", {ASValue::object(small.get())});
    ASSERT_TRUE(shown);
    auto* bitmap = static_cast<BitmapCharacter*>(shown.get());
    bitmap->setStandardMember(kMemberX, num(100));
    // Moved to x = 100, the 20 by 20 bitmap covers 100 to 120 across and 0 to 20 down. The point
    // (10, 10) would hit only if the move were ignored.
    EXPECT_EQ(bitmap->hitTest(110, 10), bitmap);
    EXPECT_EQ(bitmap->hitTest(120, 20), bitmap);  // edges count
    EXPECT_EQ(bitmap->hitTest(10, 10), nullptr);

    RefPtr<ASObject> wide = construct("flash.display", "Bitmap", {ASValue::object(big.get())});
    auto* w = static_cast<BitmapCharacter*>(wide.get());
    w->setStandardMember(kMemberBitmapData, ASValue::object(small.get()));
    EXPECT_EQ(member(w, "bitmapData").getObject(), small.get());
    // The bounds stay at the 100 by 100 of the picture given at construction, although the new one
    // is only 20 by 20.
    EXPECT_FLOAT_EQ(w->getBounds().xMax, 100);
    EXPECT_FLOAT_EQ(w->getBounds().yMax, 100);
    // A value that is no picture clears the member, which then reads as a null object.
    w->setStandardMember(kMemberBitmapData, num(3));
    EXPECT_EQ(member(w, "bitmapData").getObject(), nullptr);

    RefPtr<ASObject> empty = construct("flash.display", "Bitmap", {});
    auto* e = static_cast<BitmapCharacter*>(empty.get());
    EXPECT_FLOAT_EQ(e->getBounds().xMax, 0);
    e->display();
    // The stage is never displayed in this test, so any recorded draw could only come from the
    // empty bitmap.
    EXPECT_TRUE(handler.draws.empty());
}

// ---- Graphics ----

TEST(GraphicsConversion, ColourBytesAndThickness) {
    struct Case {
        double color;
        bool hasAlpha;
        double alpha;
        Rgba expected;
    };
    // Alpha is held within 0 to 1, scaled by 255 and cut: 0.5 gives 127.5 and so 127, 2 gives 255,
    // and -1 and NAN give 0. Without an alpha the colour is opaque, and the 0 in that column is
    // unused. Colour -1 has all its low 24 bits set and so gives white.
    const Case cases[] = {
        {0xFF0000, false, 0, {255, 0, 0, 255}},       {0x00FF00, true, 0.5, {0, 255, 0, 127}},
        {0x0000FF, true, 2, {0, 0, 255, 255}},        {0x123456, true, -1, {0x12, 0x34, 0x56, 0}},
        {0x123456, true, NAN, {0x12, 0x34, 0x56, 0}}, {-1, false, 0, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        const ASValue alpha = ASValue::number(c.alpha);
        const Rgba out =
            graphicsColorBytes(ASValue::number(c.color), c.hasAlpha ? &alpha : nullptr);
        EXPECT_EQ(out.r, c.expected.r) << c.color;
        EXPECT_EQ(out.g, c.expected.g) << c.color;
        EXPECT_EQ(out.b, c.expected.b) << c.color;
        EXPECT_EQ(out.a, c.expected.a) << c.color << " alpha " << c.alpha;
    }
    // Thickness is cut to a whole number and held within 0 to 255, so 3.9 gives 3, 0.5 gives 0 and
    // 300 gives 255; NAN counts as 0.
    EXPECT_EQ(graphicsLineThickness(300), 255);
    EXPECT_EQ(graphicsLineThickness(0.5), 0);
    EXPECT_EQ(graphicsLineThickness(3.9), 3);
    EXPECT_EQ(graphicsLineThickness(-2), 0);
    EXPECT_EQ(graphicsLineThickness(NAN), 0);
}

TEST_F(BitmapTest, GraphicsIsMadeOnceAboveTheChildren) {
    // "hud" holds children at depths 3 and 4: the drawing goes to 16384.
    ASObject* g = graphicsOf(ui.hud);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->is(ASGraphics::kClassId));
    EXPECT_EQ(graphicsOf(ui.hud), g);
    auto* graphics = static_cast<ASGraphics*>(g);
    ASSERT_TRUE(graphics->canvasCharacter);
    EXPECT_EQ(graphics->canvasCharacter->depth(), 16384);
    EXPECT_EQ(graphics->canvasCharacter->parent(), ui.hud);

    RefPtr<SpriteDefinition> definition(new SpriteDefinition());
    sprite* deep = ui.add<sprite>(ui.root, "deep", 1, definition.get());
    sprite* child = ui.add<sprite>(deep, "child", 1, definition.get());
    // Lies above 16384, so the drawing has to go one higher than the topmost child, to 20001.
    child->setDepth(20000);
    auto* deepGraphics = static_cast<ASGraphics*>(graphicsOf(deep));
    EXPECT_EQ(deepGraphics->canvasCharacter->depth(), 20001);
}

TEST_F(BitmapTest, GraphicsMethodsHandTwipsToTheCanvas) {
    ASObject* g = graphicsOf(ui.hud);
    Canvas* canvas = static_cast<ASGraphics*>(g)->canvas.get();
    callMember(g, "drawCircle", {num(0), num(0), num(10)});
    ASSERT_FALSE(canvas->drawnPaths().empty());
    const SwfArray<ShapePath>& paths = canvas->drawnPaths();
    // The newest path is the last one in the array.
    const ShapePath& circle = paths[paths.size() - 1];
    // Pixels become twips at 20 to one: a radius of 10 around (0, 0) starts the path at x = 200.
    EXPECT_FLOAT_EQ(circle.startX, 200);
    EXPECT_FLOAT_EQ(circle.startY, 0);
    // The pen's edge, then 73 lineTo points, the last closing on the first.
    ASSERT_EQ(circle.edges.size(), 74);
    // Edge 0 is the pen's own and edge 1 lies at 0 degrees. The 73 points span 360 degrees in 72
    // steps of 5, so edge 19 is 18 steps on, at 90 degrees, and edge 73 is back at the start.
    EXPECT_NEAR(circle.edges[19].anchorX, 0, 1e-3);  // 90 degrees
    EXPECT_NEAR(circle.edges[19].anchorY, 200, 1e-3);
    EXPECT_NEAR(circle.edges[73].anchorX, 200, 1e-3);
    EXPECT_NEAR(circle.edges[73].anchorY, 0, 1e-3);
    EXPECT_FLOAT_EQ(canvas->bounds().xMax, 200);  // the canvas keeps twips

    // Three arguments draw nothing but still mark the drawing stale.
    const int32_t pathCount = paths.size();
    auto* shown = static_cast<ASGraphics*>(g)->canvasCharacter.get();
    // Both flags are cleared first, so that only the drawRect call can set them again.
    shown->needsRedisplay = 0;
    shown->boundsInvalid = 0;
    callMember(g, "drawRect", {num(1), num(2), num(3)});
    // The count was copied before the call because paths refers to the canvas's own array and
    // would grow along with it.
    EXPECT_EQ(canvas->drawnPaths().size(), pathCount);
    EXPECT_TRUE(shown->boundsInvalid != 0 || shown->needsRedisplay != 0);

    // The values go through the same limits as the conversions above: thickness 300 is stored as
    // 255 and alpha 0.5 as 127.
    callMember(g, "lineStyle", {num(300), num(0x00FF00), num(0.5)});
    const SwfArray<LineStyle>& lines = canvas->drawnLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[lines.size() - 1].width, 255);
    EXPECT_EQ(lines[lines.size() - 1].color.g, 255);
    EXPECT_EQ(lines[lines.size() - 1].color.a, 127);
    callMember(g, "lineStyle", {});
    EXPECT_EQ(canvas->currentLine(), 0);

    callMember(g, "moveTo", {num(1)});  // too few: the pen stays
    callMember(g, "moveTo", {num(1), num(2)});
    EXPECT_FLOAT_EQ(canvas->penX(), 20);
    EXPECT_FLOAT_EQ(canvas->penY(), 40);
    // One argument short of the control point and anchor that a curve needs, so the pen stays at x
    // = 20.
    callMember(g, "curveTo", {num(1), num(2), num(3)});
    EXPECT_FLOAT_EQ(canvas->penX(), 20);
    callMember(g, "lineTo", {num(5), num(6)});
    // The pen ends at the line's end in twips: 5 * 20 = 100 and 6 * 20 = 120.
    EXPECT_FLOAT_EQ(canvas->penX(), 100);
    EXPECT_FLOAT_EQ(canvas->penY(), 120);
}

}  // namespace
}  // namespace swf
