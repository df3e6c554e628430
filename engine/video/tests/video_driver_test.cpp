// The driver interface's frame, render-target stack, deferred clears,
// transformations, options and statistics, on a driver that records what the
// interface asks of its implementation.
#include "vertix/video/video_driver.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stub_driver.h"
#include "vertix/video/image.h"
#include "vertix/video/light.h"
#include "vertix/video/pixel_format.h"
#include "vertix/video/shader_manager.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

// Every call the interface makes into the implementation or a target, in order.
using Trace = std::vector<std::string>;

// Writes its binds and unbinds into the trace shared with the driver, so target switches and
// clears appear in one sequence. It keeps only a pointer to the name and a reference to the trace,
// and both must outlive it.
class CRecordingTarget : public IRenderTarget {
public:
    CRecordingTarget(IVideoDriver* driver, const char* name, Trace& trace)
        : IRenderTarget(driver, {64, 32}), name_(name), trace_(trace) {}

    void bind() override {
        trace_.push_back(std::string("bind ") + name_);
        // A bound target counts as clean. Without this a later commit would bind it again, and
        // traces that expect clears alone would gain extra entries.
        setDirty(false);
    }
    void unbind(bool discard, IRenderTarget* next) override {
        // The cast holds because the targets in these tests are all CRecordingTarget. A null
        // `next` is written as "screen".
        const auto* recording = static_cast<CRecordingTarget*>(next);
        trace_.push_back(std::string("unbind ") + name_ + (discard ? " discard" : "") + " next " +
                         (recording ? recording->name_ : "screen"));
    }

private:
    const char* name_;
    Trace& trace_;
};

// Stands in for an implementation: each override notes its call as a line of text, so a test
// compares a whole sequence with one vector. The text formats are part of the expected strings in
// the tests below.
class CRecordingDriver : public test::CStubDriver {
public:
    // A separate step after construction, because the target needs the driver's pointer and
    // initDriver needs the finished target.
    void init() {
        screen = Ref<IRenderTarget>(new CRecordingTarget(this, "screen", trace));
        initDriver(screen.get(), SDriverLimits{});
    }

    // Clears record the state in force when they run.
    void clearBuffersImpl(uint32_t buffers) override {
        const IRenderTarget* target = getCurrentRenderTarget();
        char text[160];
        // Of the scissor rectangle only the left and right x are written: a rectangle (4, 0)-(20,
        // 10) appears as "4,20". The digit before it tells whether scissoring was on.
        std::snprintf(
            text, sizeof(text), "clear %u colour %08x depth %.2f mask %x scissor %d %d,%d", buffers,
            framebufferState.clearColor, framebufferState.clearDepth,
            framebufferState.getColorMask(), target->isScissorEnabled() ? 1 : 0,
            target->getScissor().upperLeftCorner.x, target->getScissor().lowerRightCorner.x);
        trace.push_back(text);
    }
    bool flush(uint32_t what) override {
        // Requests that arrive while a draw is committing are left out, so "flush" in a trace
        // means that the interface asked for it outside a draw.
        if ((what & 1) && !(flags & EDFL_COMMITTING)) {
            trace.push_back("flush");
        }
        return false;
    }
    bool setTransformImpl(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>&,
                          const core::aabbox3d<float>& box, uint32_t) override {
        // The box is kept apart from the trace, where only the number of the transformation state
        // is written.
        lastBox = box;
        trace.push_back("transform " + std::to_string(state));
        return true;
    }
    Ref<IRenderTarget> createScreenRenderTarget(const core::dimension2d<uint32_t>&,
                                                uint32_t) override {
        trace.push_back("create external");
        return Ref<IRenderTarget>(new CRecordingTarget(this, "external", trace));
    }
    bool readFramebufferImpl(const core::rect<int32_t>& r, uint32_t format, uint32_t pitch,
                             uint32_t, uint32_t orientation, void* destination) override {
        char text[96];
        std::snprintf(text, sizeof(text), "read %d,%d-%d,%d format %u pitch %u orientation %u",
                      r.upperLeftCorner.x, r.upperLeftCorner.y, r.lowerRightCorner.x,
                      r.lowerRightCorner.y, format, pitch, orientation);
        trace.push_back(text);
        // One byte is enough to show that the caller's memory was reached; the destination must
        // have room for at least that one.
        static_cast<uint8_t*>(destination)[0] = 0xAB;
        return true;
    }
    void setScissor(bool on, const core::rect<int32_t>&) override {
        // Only the switch is recorded. Two "scissor on" entries in a row can therefore stand for
        // two different rectangles.
        trace.push_back(on ? "scissor on" : "scissor off");
    }

    // As the GL layer's draw: the committing flag is set for the whole draw.
    void drawVertexPrimitiveList(CVertexStreams*, const CPrimitiveStream&, uint32_t) override {
        flags |= EDFL_COMMITTING;
        // The commit is all this draw does: it switches to the current target and runs the pending
        // clears. The draw itself leaves no entry.
        commitRenderTarget();
        flags &= ~EDFL_COMMITTING;
    }

    // Helpers for the tests.
    void setClearDepth(float depth) { framebufferState.clearDepth = depth; }
    void setColorMaskBits(uint32_t rgba) {
        // The colour mask occupies bits 16 to 19 of the state word. With 0x001F00FF in place, a
        // mask of 3 gives 0x001300FF. `rgba` must fit in four bits, or it would spill into the
        // bits above.
        framebufferState.word = (framebufferState.word & ~0xF0000u) | (rgba << 16);
    }
    bool framebufferDirty() const { return framebufferStateDirty; }
    // Counts the records the driver holds, used or not, which is how a test sees that they are
    // reused.
    size_t clearRecordCount() const { return clearRecords.size(); }

    Trace trace;
    Ref<IRenderTarget> screen;
    core::aabbox3d<float> lastBox;
};

class VideoDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        driver = Ref<CRecordingDriver>(new CRecordingDriver());
        driver->init();
        // The first commit binds the screen target, which starts dirty.
        draw();
        // Drops what initialisation and the first bind wrote, so each test starts with an empty
        // trace and a bound, clean screen target.
        driver->trace.clear();
    }

    // The target writes into the driver's own trace, so `driver` has to exist first.
    Ref<IRenderTarget> target(const char* name) {
        return Ref<IRenderTarget>(new CRecordingTarget(driver.get(), name, driver->trace));
    }
    // The recording driver ignores all three arguments, so null streams and an empty primitive are
    // enough to cause a commit.
    void draw() { driver->drawVertexPrimitiveList(nullptr, CPrimitiveStream(), 1); }

    Ref<CRecordingDriver> driver;
};

TEST_F(VideoDriverTest, StartsWithTheInterfaceDefaults) {
    EXPECT_EQ(driver->getOptions(), EDO_TEXTURE_DEFAULT);
    EXPECT_TRUE(driver->queryFeature(EDF_TEXTURE_2D));
    EXPECT_TRUE(driver->queryFeature(EDF_DEFAULT_32));
    EXPECT_TRUE(driver->queryFeature(EDF_NOT_POWERVR));
    EXPECT_FALSE(driver->queryFeature(EDF_STENCIL));
    EXPECT_EQ(driver->getRenderState().word0, 0xFF000101u);
    EXPECT_EQ(driver->getRenderState().word1, 0xC0000EC0u);
    EXPECT_EQ(driver->getFramebufferState().word, 0x001F00FFu);
    // The rate reported before a single frame has been measured.
    EXPECT_EQ(driver->getFrameRate(0), 60u);
    EXPECT_EQ(driver->getDrawCallCount(0, 0), 0u);
    // The managers the driver was not given are its own.
    EXPECT_EQ(driver->getFlags() & 0x3C0u, 0x3C0u);
    ASSERT_NE(driver->getTextureManager(), nullptr);
    ASSERT_NE(driver->getGlobalParameters(), nullptr);
    ASSERT_NE(driver->getDefaultLight(), nullptr);
    EXPECT_EQ(driver->getDefaultLight()->type, ELT_AMBIENT);
    EXPECT_EQ(driver->getDefaultLight()->diffuse, SColorf(0, 0, 0, 0));
    // initDriver made the screen target the bound bottom of the stack.
    EXPECT_EQ(driver->getRenderTargetDepth(), 1u);
    EXPECT_EQ(driver->getBoundRenderTarget(), driver->screen.get());
    EXPECT_EQ(driver->getScreenRenderTarget(0), driver->screen.get());
}

// A clear is stored with the colour, depth and mask of the moment it is requested, and is run at
// the next commit. This test changes all three between requests to prove that each record keeps
// its own.
TEST_F(VideoDriverTest, ClearsRunInRequestOrderWithTheStateOfTheirRequest) {
    driver->setClearColor(SColor(0xFF0000FFu));
    driver->clearBuffers(ECB_COLOR);
    driver->setClearColor(SColor(0xFF00FF00u));
    driver->setClearDepth(0.5f);
    driver->setColorMaskBits(0x3);
    driver->clearBuffers(ECB_COLOR | ECB_DEPTH);
    // A change after the requests does not reach them.
    driver->setClearColor(SColor(0xFFFFFFFFu));
    // Nothing has reached the implementation yet; the requests wait for a commit.
    EXPECT_TRUE(driver->trace.empty());

    draw();
    const Trace expected = {"clear 1 colour ff0000ff depth 1.00 mask f scissor 0 0,64",
                            "clear 3 colour ff00ff00 depth 0.50 mask 3 scissor 0 0,64"};
    // Buffers 1 is colour alone and 3 is colour with depth. The white set last shows up in neither
    // line.
    EXPECT_EQ(driver->trace, expected);
    // The state in force before the clears ran is back.
    EXPECT_EQ(driver->getFramebufferState().clearColor, 0xFFFFFFFFu);
    EXPECT_EQ(driver->getFramebufferState().getColorMask(), 0x3u);
    // Running the clears changed the framebuffer state for a while, so it has to be marked dirty
    // for the next draw to apply the restored values.
    EXPECT_TRUE(driver->framebufferDirty());

    // The records are reused: no further allocation for the next frame's clears.
    driver->trace.clear();
    driver->clearBuffers(ECB_COLOR);
    driver->clearBuffers(ECB_DEPTH);
    draw();
    EXPECT_EQ(driver->trace.size(), 2u);
    // Four clears were requested over two frames, yet two records exist: the second frame filled
    // the first frame's records again.
    EXPECT_EQ(driver->clearRecordCount(), 2u);
}

TEST_F(VideoDriverTest, AClearKeepsTheScissorOfItsRequest) {
    core::rect<int32_t> scissor(4, 0, 20, 10);
    driver->screen->setScissor(scissor);
    driver->screen->enableScissor(true);
    driver->clearBuffers(ECB_COLOR);
    // The switch changes between the two requests while the rectangle stays set. The second record
    // therefore prints "scissor 0" with the same 4,20.
    driver->screen->enableScissor(false);
    driver->clearBuffers(ECB_COLOR);
    // Drops whatever the scissor calls above wrote, leaving just what the commit does.
    driver->trace.clear();

    draw();
    // Scissoring reaches GL only where it changes: switched on with the old
    // rectangle, then the record's rectangle.
    const Trace expected = {
        "scissor on", "scissor on", "clear 1 colour 00000000 depth 1.00 mask f scissor 1 4,20",
        "scissor off", "clear 1 colour 00000000 depth 1.00 mask f scissor 0 4,20"};
    EXPECT_EQ(driver->trace, expected);
    // Running a record with the scissor on must not leave it on for the target afterwards.
    EXPECT_FALSE(driver->screen->isScissorEnabled());
}

TEST_F(VideoDriverTest, ClearingNothingRecordsNothing) {
    driver->clearBuffers(0);
    draw();
    EXPECT_TRUE(driver->trace.empty());
    // The empty request does not even create a record, rather than creating one that is skipped
    // later.
    EXPECT_EQ(driver->clearRecordCount(), 0u);
}

TEST_F(VideoDriverTest, PoppingATargetRunsItsClearsAndDiscardsIt) {
    Ref<IRenderTarget> offscreen = target("T");
    driver->pushRenderTarget(offscreen.get());
    driver->clearBuffers(ECB_COLOR);
    // Nothing was drawn to T, but its clear is still pending. T has to be bound for that clear
    // before it leaves the stack, or the clear would be lost or land on the screen.
    Ref<IRenderTarget> popped = driver->popRenderTarget();
    EXPECT_EQ(popped, offscreen);
    EXPECT_EQ(driver->getRenderTargetDepth(), 1u);

    // Binding the screen again unbinds the popped target with discard.
    draw();
    const Trace expected = {"unbind screen next T", "bind T",
                            "clear 1 colour 00000000 depth 1.00 mask f scissor 0 0,64",
                            "unbind T discard next screen", "bind screen"};
    EXPECT_EQ(driver->trace, expected);

    // The popped-target mark is gone: switching away from a target that was
    // not popped passes discard false.
    driver->trace.clear();
    Ref<IRenderTarget> other = target("U");
    driver->pushRenderTarget(other.get());
    draw();
    // The entry would end differently with a mark left over from T: "unbind screen discard next
    // U".
    EXPECT_EQ(driver->trace.front(), "unbind screen next U");
}

TEST_F(VideoDriverTest, PoppingAnEmptyStackAnswersNull) {
    // The screen target is an ordinary bottom entry and can be popped too. Once the stack is
    // empty, another pop returns null and the depth stays at 0 instead of wrapping around.
    EXPECT_EQ(driver->popRenderTarget(), driver->screen);
    EXPECT_EQ(driver->getRenderTargetDepth(), 0u);
    EXPECT_FALSE(driver->popRenderTarget());
    EXPECT_EQ(driver->getRenderTargetDepth(), 0u);
}

// Eight entries deep, the commit still parks the target it unbinds outside
// the stack proper, and a ninth push is refused yet stays paired with its pop.
TEST_F(VideoDriverTest, AFullStackCommitsWithoutOverrunningItsEntries) {
    std::vector<Ref<IRenderTarget>> targets;
    for (int i = 0; i < 7; ++i) {
        targets.push_back(target("T"));
        driver->pushRenderTarget(targets.back().get());
    }
    // The screen target and seven pushed ones fill the stack.
    EXPECT_EQ(driver->getRenderTargetDepth(), 8u);
    draw();
    EXPECT_EQ(driver->getBoundRenderTarget(), targets.back().get());
    EXPECT_EQ(driver->getCurrentRenderTarget(), targets.back().get());
    // The targets in between were never drawn to, so the commit goes from the screen straight to
    // the topmost. All seven share the name T, which is why the checks above compare pointers.
    EXPECT_EQ(driver->trace.front(), "unbind screen next T");

    Ref<IRenderTarget> extra = target("X");
    driver->pushRenderTarget(extra.get());
    EXPECT_EQ(driver->getRenderTargetDepth(), 8u);
    EXPECT_EQ(driver->getCurrentRenderTarget(), targets.back().get());
    // The refused push is remembered, so the first pop answers null for it. The next pop returns
    // the true top, and callers that pair each push with a pop stay in step.
    EXPECT_FALSE(driver->popRenderTarget());
    EXPECT_EQ(driver->popRenderTarget(), targets.back());
    EXPECT_EQ(driver->getRenderTargetDepth(), 7u);
    // The remaining reference is the test's own; the driver took none for the refused target.
    EXPECT_EQ(extra->getReferenceCount(), 1);
}

TEST_F(VideoDriverTest, WorldTransformsKeepTheBatchOthersEndIt) {
    core::CMatrix4<float> matrix;
    matrix[12] = 1.0f;
    matrix[13] = 2.0f;
    matrix[14] = 3.0f;
    // The flush is tested inside a scene, and the trace is cleared afterwards to leave out what
    // beginScene itself wrote.
    ASSERT_TRUE(driver->beginScene(0));
    driver->trace.clear();
    driver->setTransform(ETS_WORLD, matrix, 0);
    driver->setTransform(ETS_VIEW, matrix, 0);
    // The world transform goes through without a flush. The view change must flush before it takes
    // effect, because the geometry already collected belongs to the old view.
    const Trace expected = {"transform 2", "flush", "transform 1"};
    EXPECT_EQ(driver->trace, expected);
    // The bounding box handed on is the point at the translation.
    EXPECT_EQ(driver->lastBox.minEdge, core::vector3d<float>(1, 2, 3));
    EXPECT_EQ(driver->lastBox.maxEdge, core::vector3d<float>(1, 2, 3));
    EXPECT_EQ(driver->getTransform(ETS_VIEW)[13], 2.0f);
}

TEST_F(VideoDriverTest, SwitchingBatchingOffInASceneFlushes) {
    ASSERT_TRUE(driver->beginScene(0));
    driver->trace.clear();
    // Switching the option on has nothing pending to draw. Switching it off must draw what has
    // been collected, since later draws bypass the batch and would overtake it.
    driver->setOption(EDO_BATCH_2D, true);
    EXPECT_TRUE(driver->trace.empty());
    driver->setOption(EDO_BATCH_2D, false);
    EXPECT_EQ(driver->trace, Trace{"flush"});
    // Already off: nothing to flush.
    driver->setOption(EDO_BATCH_2D, false);
    EXPECT_EQ(driver->trace.size(), 1u);
    EXPECT_FALSE(driver->hasOption(EDO_BATCH_2D));
}

TEST_F(VideoDriverTest, ScenesOnScreensThatDoNotExistAreRefused) {
    EXPECT_FALSE(driver->beginScene(-1));
    // Screen 1 needs a size from setExternalScreenSize before a scene can start on it, as the next
    // test does; here no size has been given.
    EXPECT_FALSE(driver->beginScene(1));
    // A refused scene changes neither the scene flag nor the current screen.
    EXPECT_EQ(driver->getFlags() & EDFL_IN_SCENE, 0u);
    EXPECT_EQ(driver->getCurrentScreen(), 0);
}

TEST_F(VideoDriverTest, AFrameOnTheExternalScreenReturnsToScreenZeroAfterPresent) {
    driver->setExternalScreenSize({320, 240});
    ASSERT_TRUE(driver->beginScene(1));
    EXPECT_EQ(driver->getCurrentScreen(), 1);
    // The external target is created by beginScene and not when the size is set, so its creation
    // is the first entry.
    EXPECT_EQ(driver->trace.front(), "create external");
    IRenderTarget* external = driver->getScreenRenderTarget(1);
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(driver->getCurrentRenderTarget(), external);
    EXPECT_TRUE(driver->endScene());
    // The screen is still 1 after endScene as far as the next frame is concerned; presentFrame is
    // what brings back screen 0 and its target.
    driver->presentFrame(0);
    EXPECT_EQ(driver->getCurrentScreen(), 0);
    EXPECT_EQ(driver->getCurrentRenderTarget(), driver->screen.get());
    // The target is kept for the next frame on that screen.
    driver->trace.clear();
    ASSERT_TRUE(driver->beginScene(1));
    // No second "create external", and nothing else either: the kept target is used again.
    EXPECT_TRUE(driver->trace.empty());
}

TEST_F(VideoDriverTest, EndSceneRunsClearsNothingWasDrawnAfter) {
    ASSERT_TRUE(driver->beginScene(0));
    driver->clearBuffers(ECB_COLOR);
    driver->trace.clear();
    EXPECT_TRUE(driver->endScene());
    // No draw committed the clear, so endScene has to. The screen target is already bound, which
    // keeps a bind out of the trace.
    EXPECT_EQ(driver->trace.size(), 1u);
    EXPECT_EQ(driver->getFlags() & EDFL_IN_SCENE, 0u);
}

TEST_F(VideoDriverTest, ScreenshotsCommitPendingClearsAndClipToTheScreen) {
    driver->clearBuffers(ECB_COLOR);
    // An empty rectangle asks for the whole screen, 64 x 32. At 4 bytes per pixel the pitch is
    // 256, and the read comes after the pending clear so that the image shows it.
    Ref<CImage> whole = driver->createScreenShot(core::rect<int32_t>(), EPF_R8G8B8A8);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->getDimension(), core::dimension2d<uint32_t>(64, 32));
    // The byte written by the implementation is in the image, so the read went straight into the
    // image's own memory.
    EXPECT_EQ(whole->getData()[0], 0xAB);
    const Trace expected = {"clear 1 colour 00000000 depth 1.00 mask f scissor 0 0,64",
                            "read 0,0-64,32 format 15 pitch 256 orientation 1"};
    EXPECT_EQ(driver->trace, expected);

    // Partly outside: read clipped, the pitch from the caller's width.
    driver->trace.clear();
    // Sized for the rectangle as requested, 100 x 10 pixels of 4 bytes, and not for the part
    // inside the screen.
    uint8_t pixels[4 * 100 * 10];
    EXPECT_TRUE(driver->readFramebuffer(core::rect<int32_t>(-10, 30, 90, 40), EPF_R8G8B8A8, 0,
                                        pixels, 0, 0, 0));
    // The rectangle from (-10, 30) to (90, 40) is cut to (0, 30)-(64, 32). The pitch stays 100 * 4
    // = 400; one taken from the clipped width, 256, would put the rows at the wrong places in the
    // caller's memory.
    EXPECT_EQ(driver->trace, Trace{"read 0,30-64,32 format 15 pitch 400 orientation 1"});

    // Wholly outside: nothing is read.
    driver->trace.clear();
    // The rectangle begins at x = 70, past the width of 64. The answer is a null image, without a
    // call to the implementation.
    EXPECT_FALSE(driver->createScreenShot(core::rect<int32_t>(70, 0, 80, 10), EPF_R8G8B8A8));
    EXPECT_TRUE(driver->trace.empty());
}

// The driver owns its shader manager: it initialises it, runs its purge
// steps and unloads and deletes it at the end.
class CRecordingShaderManager : public CShaderManager {
public:
    explicit CRecordingShaderManager(Trace& trace) : trace_(trace) {}
    // The destructor writes to the trace as well, so the trace must outlive the manager.
    ~CRecordingShaderManager() override { trace_.push_back("deleted"); }
    void init(IVideoDriver* driver, bool addWorkingDirectory) override {
        // The base class does the real work in each override; the trace entry only marks when it
        // was called.
        CShaderManager::init(driver, addWorkingDirectory);
        trace_.push_back(addWorkingDirectory ? "init with working directory" : "init");
    }
    uint16_t removeUnusedShaders() override {
        trace_.push_back("remove unused");
        return CShaderManager::removeUnusedShaders();
    }
    void unloadShaders() override {
        trace_.push_back("unload");
        CShaderManager::unloadShaders();
    }

private:
    Trace& trace_;
};

TEST(VideoDriverShaderManager, TheDriverRunsAndOwnsItsShaderManager) {
    // Declared outside the inner block, so it is still there when the driver's end deletes the
    // manager.
    Trace trace;
    {
        // A plain pointer, because ownership passes to the driver with the constructor call. The
        // test must not delete it, nor use it after the block.
        auto* manager = new CRecordingShaderManager(trace);
        Ref<test::CStubDriver> driver(new test::CStubDriver(nullptr, manager));
        EXPECT_EQ(driver->getShaderManager(), manager);
        // The link back to the driver, seen after construction has run the manager's init.
        EXPECT_EQ(manager->getDriver(), driver.get());
        driver->releaseResources();
    }
    // "unload" must come before "deleted", and "deleted" must appear just once: together they show
    // that the driver owns the manager and takes it down in order.
    const Trace expected = {"init with working directory", "remove unused", "unload", "deleted"};
    EXPECT_EQ(trace, expected);
}

TEST(FrameStatistics, MeasuresWindowsOfAtLeastOneAndAHalfSeconds) {
    SFrameStatistics statistics;
    // The first counter is the number of primitives, 10 for each frame.
    const uint32_t counters[SFrameStatistics::kCounterCount] = {10, 1, 2, 3, 4, 5};
    // The first window runs from the clock's origin.
    statistics.registerFrame(100000, counters);
    // One frame in 100000 ms is far less than one per second, and the result is 1: rates are
    // rounded up.
    EXPECT_EQ(statistics.frameRate, 1u);
    EXPECT_EQ(statistics.windowStart, 100000u);
    for (int frame = 1; frame <= 90; ++frame) {
        // Integer division spreads 90 frames over 1499 ms, about 16 or 17 ms apart, with the last
        // at 101499.
        statistics.registerFrame(100000 + static_cast<uint64_t>(frame) * 1499 / 90, counters);
    }
    // 1499 ms have passed: the window is still open.
    EXPECT_EQ(statistics.frameRate, 1u);
    statistics.registerFrame(101500, counters);
    // The window closes at 1500 ms with 91 frames: 91 / 1.5 is 60.67, rounded up to 61. Its 910
    // primitives give 606.67 per second, rounded up to 607.
    EXPECT_EQ(statistics.frameRate, 61u);
    EXPECT_EQ(statistics.primitivesPerSecond, 607u);
    // The total runs across windows: 10 from the first frame and 910 from this window.
    EXPECT_EQ(statistics.totalPrimitives, 920u);
    EXPECT_EQ(statistics.framesInWindow, 0u);
}

}  // namespace
}  // namespace vertix::video
