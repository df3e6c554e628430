// The movie root: the movie placed in a viewport by scale mode and
// alignment, elapsed time turned into frame steps with and without
// catch-up, the parameter text, the perspective of 3D clips and the pointer
// mapped through a movie shown on a quad of the 3D scene.
#include "ui/display/root.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ui/render/engine_render_handler.h"
#include "ui/render/render_handler.h"
#include "ui/script_objects/player_context.h"
#include "vertix/video/null_driver.h"

namespace swf {
namespace {

class RootTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = new PlayerContext(nullptr);
        movie = new sprite(context.get(), nullptr, -1, nullptr);
        root = new Root(context.get(), movie.get(), 30);
        root->setStageSize(Rect{0, 480, 0, 320});
    }
    void TearDown() override {
        root.reset();
        movie.reset();
        context->releaseScriptObjects();
        context.reset();
    }
    std::string member(const char* name) {
        ASValue v;
        if (!movie->getMember(SwfString(name), v)) {
            return "<none>";
        }
        return v.toString().c_str();
    }

    RefPtr<PlayerContext> context;
    RefPtr<sprite> movie;
    RefPtr<Root> root;
};

// A frame listener that logs its turn and may then change the list.
struct Ticker : ASObject {
    Ticker(PlayerContext* context, char name, std::string* log)
        : ASObject(context), name(name), log(log) {}
    void advance(float) override {
        *log += name;
        if (action) {
            std::function<void()> once = std::move(action);
            action = nullptr;
            once();
            // Still alive after taking itself off the list.
            *log += name == 'e' ? "!" : "";
        }
    }
    char name;
    std::string* log;
    std::function<void()> action;
};

// The listeners of a pass are those on the list when it starts, each run
// while still on the list when its turn comes.
TEST_F(RootTest, FrameListenersChangedDuringAPass) {
    std::string log;
    RefPtr<Ticker> a(new Ticker(context.get(), 'a', &log));
    RefPtr<Ticker> b(new Ticker(context.get(), 'b', &log));
    RefPtr<Ticker> c(new Ticker(context.get(), 'c', &log));
    RefPtr<Ticker> d(new Ticker(context.get(), 'd', &log));
    Ticker* e = new Ticker(context.get(), 'e', &log);
    for (Ticker* t : {a.get(), b.get(), c.get(), e}) {
        root->addFrameListener(t);
    }
    root->addFrameListener(a.get());  // already there: once only
    // a takes b off and puts it back: b keeps its turn and moves to the
    // end; d waits for the next pass. b takes c off, so c misses its turn;
    // e, held by the list alone, takes itself off and lives to the end.
    a->action = [&] {
        root->removeFrameListener(b.get());
        root->addFrameListener(b.get());
        root->addFrameListener(d.get());
    };
    b->action = [&] { root->removeFrameListener(c.get()); };
    e->action = [&] { root->removeFrameListener(e); };
    root->advanceFrameListeners(0.1f);
    EXPECT_EQ(log, "abe!");
    log.clear();
    root->advanceFrameListeners(0.1f);
    EXPECT_EQ(log, "abd");
    EXPECT_FALSE(root->hasFrameListener(c.get()));
    EXPECT_TRUE(root->hasFrameListener(d.get()));
    root->removeFrameListener(a.get());
    log.clear();
    root->advanceFrameListeners(0.1f);
    EXPECT_EQ(log, "bd");
}

// A null listener gets no entry; an entry taken off during a pass keeps no
// run step, which is how a run step's loop tells it from a live one.
TEST_F(RootTest, FrameEntriesTakenOffHaveNoRunStep) {
    std::string log;
    root->addFrameListener(nullptr);
    EXPECT_FALSE(root->hasFrameListener(nullptr));
    static int32_t runs = 0;
    runs = 0;
    const Root::FrameRunStep step = [](Root& r, int32_t at, int32_t, float) {
        ++runs;
        EXPECT_NE(r.frameListeners()[at].run, nullptr);
        return 1;
    };
    RefPtr<Ticker> a(new Ticker(context.get(), 'a', &log));
    RefPtr<Ticker> b(new Ticker(context.get(), 'b', &log));
    root->addFrameListener(a.get());
    root->addFrameListener(b.get(), step);
    a->action = [&] {
        EXPECT_EQ(root->frameListeners()[1].run, step);
        root->removeFrameListener(b.get());
        EXPECT_EQ(root->frameListeners()[1].run, nullptr);
        EXPECT_EQ(root->frameListeners()[1].object.get(), b.get());
    };
    root->advanceFrameListeners(0.1f);
    EXPECT_EQ(log, "a");
    EXPECT_EQ(runs, 0);
    root->addFrameListener(b.get(), step);
    root->advanceFrameListeners(0.1f);
    EXPECT_EQ(runs, 1);
}

// A list that outgrows its storage during a pass goes on in new storage and
// leaves the old, its entries without run steps, to the end of the pass: a
// run step reading it stops there, and the pass still gives every listener
// its turn from the new list.
TEST_F(RootTest, AListGrownDuringAPassLeavesItsOldStorageToThePassEnd) {
    std::string log;
    static int32_t runs = 0;
    runs = 0;
    const Root::FrameRunStep step = [](Root&, int32_t, int32_t, float) {
        ++runs;
        return 1;
    };
    RefPtr<Ticker> a(new Ticker(context.get(), 'a', &log));
    RefPtr<Ticker> b(new Ticker(context.get(), 'b', &log));
    root->addFrameListener(a.get());
    root->addFrameListener(b.get(), step);
    std::vector<RefPtr<Ticker>> added;
    a->action = [&] {
        const Root::FrameListener* old = root->frameListeners();
        for (int i = 0; i < 100; ++i) {
            added.push_back(new Ticker(context.get(), 'n', &log));
            root->addFrameListener(added.back().get());
        }
        EXPECT_NE(root->frameListeners(), old);
        EXPECT_EQ(old[1].run, nullptr);
        EXPECT_EQ(old[1].object.get(), b.get());
        EXPECT_EQ(root->frameListeners()[1].run, step);
    };
    root->advanceFrameListeners(0.1f);
    EXPECT_EQ(log, "a");
    EXPECT_EQ(runs, 1);
    log.clear();
    root->advanceFrameListeners(0.1f);
    EXPECT_EQ(log, "a" + std::string(100, 'n'));
    EXPECT_EQ(runs, 2);
}

// The order of a display pass as the render handler sees it.
struct PassRecorder : RenderHandler {
    Point setPerspective(int32_t w, int32_t h, float fov) override {
        log += "perspective " + std::to_string(w) + "x" + std::to_string(h) + ";";
        return RenderHandler::setPerspective(w, h, fov);
    }
    void setOwner(RuntimeContext* c) override { log += c != nullptr ? "owner;" : "no owner;"; }
    void setProjectionRoot(Root* r) override {
        log += r != nullptr ? "root;" : "no root;";
        RenderHandler::setProjectionRoot(r);
    }
    void beginDisplay(uint32_t background, int32_t x, int32_t y, int32_t w, int32_t h, float x0,
                      float x1, float y0, float y1) override {
        char line[160];
        std::snprintf(line, sizeof(line), "begin %08x %d %d %d %d %g %g %g %g;", background, x, y,
                      w, h, x0, x1, y0, y1);
        log += line;
        scaleAtBegin = pixelScaleY;
        clipAtBegin = clipRect;
    }
    void flush() override { log += "flush;"; }
    void endDisplay() override { log += "end;"; }
    std::string log;
    float scaleAtBegin = 0;
    Rect clipAtBegin;
};

TEST_F(RootTest, DisplayPassBracketsTheRootClip) {
    ASSERT_TRUE(root->setViewport(0, 0, 960, 480, Root::kShowAll));
    root->setBackgroundColor(Rgba{1, 2, 3, 255});
    PassRecorder recorder;
    setRenderHandler(&recorder);
    recorder.state.blendMode = 5;
    root->display();
    setRenderHandler(nullptr);
    // Show-all puts the 480 x 320 movie in 720 x 480 pixels at x 120; the
    // visible movie rectangle is the whole screen mapped back.
    EXPECT_EQ(recorder.log,
              "perspective 480x320;owner;root;begin ff030201 0 0 960 480 -80 560 0 320;flush;end;"
              "no owner;no root;");
    EXPECT_FLOAT_EQ(recorder.scaleAtBegin, 1.5f);
    EXPECT_FLOAT_EQ(recorder.inversePixelScale, 1 / 1.5f);
    EXPECT_FLOAT_EQ(recorder.clipAtBegin.xMin, -80);
    EXPECT_FLOAT_EQ(recorder.clipAtBegin.xMax, 560);
    EXPECT_EQ(recorder.state.blendMode, 0);
    EXPECT_EQ(recorder.projectionRoot, nullptr);

    // A hidden root clip draws nothing.
    PassRecorder hidden;
    setRenderHandler(&hidden);
    movie->visible = 0;
    root->display();
    setRenderHandler(nullptr);
    EXPECT_EQ(hidden.log, "");
}

// With the game's render settings the first movie root installs the engine
// render handler and the last one removes it; a handler installed by
// someone else is theirs.
TEST_F(RootTest, MovieRootsOwnTheEngineRenderHandler) {
    root.reset();
    vertix::Ref<vertix::video::IVideoDriver> driver = vertix::video::createNullDriver(nullptr);
    RenderConfig config;
    config.driver = driver.get();
    setRenderConfig(config);
    ASSERT_EQ(renderHandler(), nullptr);
    RefPtr<Root> first(new Root(context.get(), movie.get(), 30));
    RenderHandler* made = renderHandler();
    ASSERT_NE(dynamic_cast<EngineRenderHandler*>(made), nullptr);
    RefPtr<Root> second(new Root(context.get(), movie.get(), 30));
    EXPECT_EQ(renderHandler(), made);
    first.reset();
    EXPECT_EQ(renderHandler(), made);
    second.reset();
    EXPECT_EQ(renderHandler(), nullptr);

    PassRecorder own;
    setRenderHandler(&own);
    RefPtr<Root> third(new Root(context.get(), movie.get(), 30));
    third.reset();
    EXPECT_EQ(renderHandler(), &own);
    setRenderHandler(nullptr);
    setRenderConfig(RenderConfig());
    root = new Root(context.get(), movie.get(), 30);
}

struct LayoutCase {
    int32_t mode;
    int32_t align;
    Root::PixelRect expected;
};

TEST_F(RootTest, ScaleModesPlaceTheMovieInTheViewport) {
    // A 480 x 320 movie in a 960 x 480 screen.
    const LayoutCase cases[] = {
        {Root::kExactFit, 0, {0, 0, 960, 480}},
        {Root::kShowAll, 0, {120, 0, 720, 480}},
        {Root::kShowAll, Root::kAlignLeft, {0, 0, 720, 480}},
        {Root::kShowAll, Root::kAlignRight, {240, 0, 720, 480}},
        {Root::kShowAll, Root::kAlignLeft | Root::kAlignRight, {0, 0, 720, 480}},
        {Root::kNoBorder, Root::kAlignLeft, {0, -80, 960, 640}},
        {Root::kNoScale, 0, {0, 0, 480, 320}},
    };
    for (const LayoutCase& c : cases) {
        RefPtr<Root> fresh(new Root(context.get(), movie.get(), 30));
        fresh->setStageSize(Rect{0, 480, 0, 320});
        fresh->setAlign(c.align);
        ASSERT_TRUE(fresh->setViewport(0, 0, 960, 480, c.mode));
        EXPECT_EQ(fresh->displayRect(), c.expected) << "mode " << c.mode << " align " << c.align;
    }
}

TEST_F(RootTest, ShowAllMapsTheScreenIntoTheMovie) {
    ASSERT_TRUE(root->setViewport(0, 0, 960, 480, Root::kShowAll));
    EXPECT_FLOAT_EQ(root->getPixelScale(), 1.5f);
    float x = 120, y = 480;
    root->screenToMovie(x, y);
    EXPECT_NEAR(x, 0, 1e-4);
    EXPECT_NEAR(y, 320, 1e-4);
    const Point back = root->movieToScreenMatrix().transform(480, 0);
    EXPECT_NEAR(back.x, 840, 1e-3);
    // ActionScript 2 movies see the visible area as _global.Viewport.
    ASValue area;
    ASSERT_TRUE(context->globalObject()->getMember(SwfString("Viewport"), area));
    ASSERT_TRUE(area.isObject());
    ASValue v;
    area.getObject()->getMember(SwfString("xMin"), v);
    EXPECT_NEAR(v.toNumber(), -80, 1e-3);
    area.getObject()->getMember(SwfString("xMax"), v);
    EXPECT_NEAR(v.toNumber(), 560, 1e-3);
}

TEST_F(RootTest, SameViewportWithAnotherModeKeepsTheLayout) {
    ASSERT_TRUE(root->setViewport(0, 0, 960, 480, Root::kShowAll));
    ASSERT_TRUE(root->setViewport(0, 0, 960, 480, Root::kNoBorder));
    EXPECT_EQ(root->displayRect(), (Root::PixelRect{120, 0, 720, 480}));
}

TEST_F(RootTest, RotatedScreenTradesTheMovieAxes) {
    // A landscape movie on a portrait screen turned by 90 degrees: the
    // movie's width runs along the screen's height.
    Root::setOrientationQuery([] { return 1; });
    RefPtr<Root> turned(new Root(context.get(), movie.get(), 30));
    turned->setStageSize(Rect{0, 480, 0, 320});
    const bool placed = turned->setViewport(0, 0, 640, 960, Root::kShowAll);
    Root::setOrientationQuery(nullptr);
    ASSERT_TRUE(placed);
    EXPECT_EQ(turned->displayRect(), (Root::PixelRect{0, 0, 640, 960}));
    EXPECT_FLOAT_EQ(turned->getPixelScale(), 2);
    EXPECT_FLOAT_EQ(turned->screenToMovieMatrix().m00, 0.5f);
    EXPECT_FLOAT_EQ(turned->screenToMovieMatrix().m11, 0.5f);
}

TEST_F(RootTest, ViewportWithoutAreaIsRefused) {
    ASSERT_TRUE(root->setViewport(0, 0, 960, 480, Root::kShowAll));
    EXPECT_FALSE(root->setViewport(0, 0, 0, 480, Root::kShowAll));
    EXPECT_FALSE(root->setViewport(0, 0, 960, 0, Root::kShowAll));
    EXPECT_FALSE(root->setViewport(0, 0, -5, 480, Root::kShowAll));
    EXPECT_EQ(root->viewport(), (Root::PixelRect{0, 0, 960, 480}));
    EXPECT_EQ(root->displayRect(), (Root::PixelRect{120, 0, 720, 480}));
}

TEST_F(RootTest, FrameStepsWithAndWithoutCatchUp) {
    // The very first advance steps even when no time passed.
    EXPECT_EQ(root->takeFrameSteps(0, false), 1);
    root->accumulator = 0;
    EXPECT_EQ(root->takeFrameSteps(0.25f, false), 1);
    EXPECT_NEAR(root->accumulator, 1.0 / 60, 1e-5);
    root->accumulator = 0;
    EXPECT_EQ(root->takeFrameSteps(0.25f, true), 7);
    EXPECT_NEAR(root->accumulator, 1.0 / 60, 1e-5);
    // Half intervals step every second call; exact intervals every call.
    root->accumulator = 0;
    const float interval = root->frameInterval();
    int steps = 0;
    for (int i = 0; i < 10; ++i) {
        steps += root->takeFrameSteps(interval / 2, false);
    }
    EXPECT_EQ(steps, 5);
    root->accumulator = 0;
    steps = 0;
    for (int i = 0; i < 300; ++i) {
        steps += root->takeFrameSteps(interval, false);
    }
    EXPECT_EQ(steps, 300);
}

TEST_F(RootTest, ParameterTextSetsStringMembers) {
    context->parameterText = SwfString("a=1,b=x=y");
    root->applyParameters();
    EXPECT_EQ(member("a"), "1");
    EXPECT_EQ(member("b"), "x=y");

    RefPtr<sprite> other(new sprite(context.get(), nullptr, -1, nullptr));
    RefPtr<Root> second(new Root(context.get(), other.get(), 30));
    for (const char* text : {"", "no equals sign", "c=3,"}) {
        context->parameterText = SwfString(text);
        second->applyParameters();
    }
    ASValue v;
    EXPECT_FALSE(other->getMember(SwfString("no equals sign"), v));
    ASSERT_TRUE(other->getMember(SwfString("c"), v));
    EXPECT_STREQ(v.toString().c_str(), "3");
}

TEST_F(RootTest, PerspectiveProjectsTowardsTheCentre) {
    const float f = root->setFieldOfView(90);
    EXPECT_NEAR(f, 480, 1e-3);
    const Point same = root->projectPoint(100, 50, 0);
    EXPECT_FLOAT_EQ(same.x, 100);
    EXPECT_FLOAT_EQ(same.y, 50);
    const Point far = root->projectPoint(0, 0, 480);
    EXPECT_FLOAT_EQ(far.x, 120);
    EXPECT_FLOAT_EQ(far.y, 80);
}

// A node placed by a translation, and a picking service answering a fixed
// segment while recording the pixel it was asked for.
class TranslatedNode : public ISceneNode {
public:
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float* getAbsoluteTransformation() override { return m; }
};

class FixedPicking : public ScenePickingService {
public:
    bool getPickingRay(int32_t x, int32_t y, Vector3& start, Vector3& end) override {
        ++calls;
        askedX = x;
        askedY = y;
        start = rayStart;
        end = rayEnd;
        return true;
    }
    Vector3 rayStart{0.25f, 0.5f, -10};
    Vector3 rayEnd{0.25f, 0.5f, 10};
    int calls = 0;
    int32_t askedX = -1, askedY = -1;
};

TEST_F(RootTest, PointerMapsThroughAMovieOnAQuad) {
    ASSERT_TRUE(root->setViewport(0, 0, 480, 320, Root::kExactFit));
    // A unit quad in the z = 0 plane of its node.
    const Vector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    TranslatedNode node;
    FixedPicking picking;
    Surface3D surface;
    surface.node = &node;
    surface.picking = &picking;
    surface.triangles[0] = Triangle3{corners[0], corners[1], corners[2]};
    surface.triangles[1] = Triangle3{corners[1], corners[3], corners[2]};
    surface.vertices = corners;
    surface.vertexCount = 4;
    root->pointerX = 17.9f;
    root->pointerY = 3;
    Point p = root->mapPointerThroughSurface(surface);
    EXPECT_EQ(picking.askedX, 17);
    EXPECT_NEAR(p.x, 120, 1e-3);
    EXPECT_NEAR(p.y, 160, 1e-3);
    // Unchanged pointer and node: the last answer, without a new pick.
    p = root->mapPointerThroughSurface(surface);
    EXPECT_EQ(picking.calls, 1);
    // The node moves: the same ray now meets the quad elsewhere, and the hit
    // is taken back into node space.
    node.m[12] = -0.5f;
    p = root->mapPointerThroughSurface(surface);
    EXPECT_EQ(picking.calls, 2);
    EXPECT_NEAR(p.x, 360, 1e-3);
    // A ray that stops short of the quad misses.
    picking.rayEnd = Vector3{0.25f, 0.5f, -1};
    root->pointerX = 1;
    p = root->mapPointerThroughSurface(surface);
    EXPECT_FLOAT_EQ(p.x, -100000);
    EXPECT_FLOAT_EQ(p.y, -100000);
    // Corner indices outside the vertex array give no hit instead of a read
    // past it.
    picking.rayEnd = Vector3{0.25f, 0.5f, 10};
    surface.uCorner = 9;
    root->pointerX = 2;
    p = root->mapPointerThroughSurface(surface);
    EXPECT_FLOAT_EQ(p.x, -100000);
}

}  // namespace
}  // namespace swf
