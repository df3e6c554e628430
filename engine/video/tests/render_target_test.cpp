// Render targets above the graphics API: the attachment rules of off-screen
// targets with their messages, the screen framebuffer's orientation and
// resize, and the driver's creation entry points and read-back arguments.
#include "vertix/video/render_target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource_descriptions.h"
#include "shader_test_support.h"
#include "stub_driver.h"
#include "vertix/video/screen_framebuffer.h"
#include "vertix/video/vertex_attribute.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {
namespace {

// Driver whose capabilities a test can switch while it runs, and whose overrides record the
// arguments that reach the implementation level. The tests read those records to see what the
// shared interface code made of a request before handing it on.
class CAttachmentTestDriver : public test::CStubDriver {
public:
    CAttachmentTestDriver() {
        features.set(EDF_FRAMEBUFFER_OBJECT, true);
        features.set(EDF_MULTISAMPLE, true);
        features.set(EDF_RENDER_TO_MIPMAP, true);
        features.set(EDF_TEXTURE_CUBE_MAP, true);
        SDriverLimits l;
        // Both limits are small enough to be reached: a fifth colour attachment overflows, and a
        // request for 8 samples is capped at 4.
        l.colorAttachments = 4;
        l.maxSamples = 4;
        limits = l;
    }
    SDriverFeatures& featuresForTest() { return features; }
    SDriverLimits& limitsForTest() { return limits; }
    // Makes the given target the driver's screen. Tests that resize, orient or read the screen
    // through the driver call this first.
    void setScreen(IRenderTarget* screen) { initDriver(screen, limits); }

    // Records the read the interface hands on.
    bool readFramebufferImpl(const core::rect<int32_t>& r, uint32_t, uint32_t pitch, uint32_t,
                             uint32_t orientation, void*) override {
        // Records the arguments and reports success without touching the destination memory, so a
        // caller may pass a buffer smaller than the rectangle would need.
        lastRead = r;
        lastPitch = pitch;
        lastOrientation = orientation;
        return true;
    }
    Ref<IBuffer> createBufferImpl(const IBuffer::SDescription& d) override {
        // The usage arrives here after the interface has applied its fallback, so lastUsage shows
        // the substituted value and not the requested one.
        lastUsage = d.usage;
        return Ref<IBuffer>(new test::CHostMemoryBuffer(this, d));
    }

    core::rect<int32_t> lastRead;
    uint32_t lastPitch = 0;
    uint32_t lastOrientation = 0;
    // 255 stands for no creation so far; a test sets it again to prove that a later request
    // stopped before createBufferImpl.
    uint32_t lastUsage = 255;
};

// Render buffer without a graphics object behind it, so releasing its storage has nothing to do.
// The flags word carries the pixel format twice, in the low byte and in the byte above it, with
// the discardable bit added on request.
class CAttachmentRenderBuffer : public IRenderBuffer {
public:
    CAttachmentRenderBuffer(IVideoDriver* driver, uint32_t width, uint32_t height, uint32_t format,
                            bool discardable = false)
        : IRenderBuffer(driver, {width, height},
                        (discardable ? kDiscardableBit : 0u) | format << 8 | format) {}
    void releaseStorage() override {}
};

// Texture made from a description alone. Its format is passed twice, inside the description and as
// a separate argument, and the two must agree.
class CAttachmentTexture : public ITexture {
public:
    CAttachmentTexture(IVideoDriver* driver, uint32_t type, uint32_t format, uint32_t width,
                       uint32_t height)
        : ITexture("t", driver, test::textureDescription(format, width, height, type), format,
                   ETL_LINEAR) {}
};

// Off-screen target with empty bind and unbind, which leaves the attachment bookkeeping of the
// base class as the part under test.
class COffscreen : public IOffscreenRenderTarget {
public:
    COffscreen(IVideoDriver* driver, uint32_t mode = EAAM_NONE)
        : IOffscreenRenderTarget(driver, describe(mode)) {}
    void bind() override {}
    void unbind(bool, IRenderTarget*) override {}

private:
    // Static because it runs while the base class is still waiting for its constructor argument,
    // when no member of this object may be used yet.
    static SRenderTargetDescription describe(uint32_t mode) {
        SRenderTargetDescription d;
        d.antialiasing = mode;
        return d;
    }
};

// Screen framebuffer with empty bind and unbind; size, orientation and rectangle conversion come
// from the base class.
class COrientedScreen : public IVideoDriver::IFramebuffer {
public:
    COrientedScreen(IVideoDriver* driver, int32_t w, int32_t h) : IFramebuffer(driver, {w, h}) {}
    void bind() override {}
    void unbind(bool, IRenderTarget*) override {}
};

// Gives each test a fresh driver, an empty off-screen target and a logger that captures the
// messages. Attachments default to 64x32, so a size conflict arises just where a test asks for
// another size.
class RenderTargets : public ::testing::Test {
protected:
    void SetUp() override {
        logger_ = Ref<testing::CLineLogger>(new testing::CLineLogger());
        setLogger(logger_.get());
        driver = Ref<CAttachmentTestDriver>(new CAttachmentTestDriver());
        target = Ref<COffscreen>(new COffscreen(driver.get()));
    }
    // Undoes SetUp in reverse: the target goes before the driver it was built with, and the global
    // logger is cleared before the fixture drops its own reference.
    void TearDown() override {
        target = nullptr;
        driver = nullptr;
        setLogger(nullptr);
        logger_ = nullptr;
    }
    Ref<IRenderBuffer> buffer(uint32_t format, uint32_t w = 64, uint32_t h = 32,
                              bool discardable = false) {
        return Ref<IRenderBuffer>(
            new CAttachmentRenderBuffer(driver.get(), w, h, format, discardable));
    }
    boost::intrusive_ptr<ITexture> texture(uint32_t format, uint32_t type = ETT_2D, uint32_t w = 64,
                                           uint32_t h = 32) {
        return boost::intrusive_ptr<ITexture>(
            new CAttachmentTexture(driver.get(), type, format, w, h));
    }
    // The one line logged since the last call ("" when none).
    std::string message() {
        // The logger keeps the whole text, and seen_ marks how far earlier calls have read. One
        // trailing newline is removed, so two lines logged in between would leave a newline inside
        // the result and fail an exact comparison. A message that a test doesn't fetch turns up in
        // its next call.
        std::string all = logger_->all();
        std::string fresh = all.substr(seen_);
        seen_ = all.size();
        if (!fresh.empty() && fresh.back() == '\n') {
            fresh.pop_back();
        }
        return fresh;
    }

    Ref<testing::CLineLogger> logger_;
    Ref<CAttachmentTestDriver> driver;
    Ref<COffscreen> target;
    size_t seen_ = 0;
};

TEST_F(RenderTargets, FirstAttachmentSetsTheSizeAndOthersMustMatchIt) {
    // Before the first attachment the size is -1x-1, which marks it as not yet known; the viewport
    // is built from the same numbers.
    EXPECT_EQ(target->getSize(), core::dimension2d<int32_t>(-1, -1));
    EXPECT_EQ(target->getViewport(), core::rect<int32_t>(0, 0, -1, -1));
    Ref<IRenderBuffer> color = buffer(EPF_R8G8B8A8);
    // Index 255 asks for the next free slot, while a smaller index names a slot that is already
    // filled.
    ASSERT_TRUE(target->setRenderBuffer(EAT_COLOR, color.get(), 255, false));
    EXPECT_EQ(target->getSize(), core::dimension2d<int32_t>(64, 32));
    EXPECT_EQ(target->getViewport(), core::rect<int32_t>(0, 0, 64, 32));
    EXPECT_EQ(target->getScissor(), core::rect<int32_t>(0, 0, 64, 32));
    // One reference is held by the local variable and one by the target's slot.
    EXPECT_EQ(color->getReferenceCount(), 2);

    Ref<IRenderBuffer> other = buffer(EPF_DEPTH16, 32, 32);
    // 32x32 conflicts with the 64x32 set by the colour buffer. The reference count of 1 below
    // shows that the refusal happens before the target keeps the buffer.
    EXPECT_FALSE(target->setRenderBuffer(EAT_DEPTH, other.get(), 255, false));
    EXPECT_EQ(message(),
              "Textures or render buffers attached to the same render target must have the same "
              "size (current size is 64x32, trying to add one with size 32x32)");
    EXPECT_EQ(target->getAttachmentCount(EAT_DEPTH), 0);
    EXPECT_EQ(other->getReferenceCount(), 1);
}

// Each refused attachment logs its own text and changes nothing.
TEST_F(RenderTargets, AttachmentRulesRefuseWithTheirMessages) {
    Ref<IRenderBuffer> color = buffer(EPF_R8G8B8A8);
    Ref<IRenderBuffer> color565 = buffer(EPF_R5G6B5);
    Ref<IRenderBuffer> depth = buffer(EPF_DEPTH16);
    Ref<IRenderBuffer> packed = buffer(EPF_DEPTH24_STENCIL8);
    Ref<IRenderBuffer> stencil = buffer(EPF_STENCIL8);

    // The format has to suit the attachment type, and this is tested on a target that is still
    // empty, so no size or count rule can answer first. The combined type has a differently worded
    // message.
    EXPECT_FALSE(target->setRenderBuffer(EAT_COLOR, depth.get(), 255, false));
    EXPECT_EQ(message(), "invalid pixel format (DEPTH16) for EAT_COLOR attachment");
    EXPECT_FALSE(target->setRenderBuffer(EAT_DEPTH, color.get(), 255, false));
    EXPECT_EQ(message(), "invalid pixel format (R8G8B8A8) for EAT_DEPTH attachment");
    EXPECT_FALSE(target->setRenderBuffer(EAT_STENCIL, depth.get(), 255, false));
    EXPECT_EQ(message(), "invalid pixel format (DEPTH16) for EAT_STENCIL attachment");
    EXPECT_FALSE(target->setRenderBuffer(EAT_DEPTH_STENCIL, color.get(), 255, false));
    EXPECT_EQ(message(), "wrong pixel format (R8G8B8A8) for attachment to EAT_DEPTH_STENCIL");

    ASSERT_TRUE(target->setRenderBuffer(EAT_COLOR, color.get(), 255, false));
    // The same buffer may fill several colour slots, which lets the test reach the limit without
    // making more buffers.
    ASSERT_TRUE(target->setRenderBuffer(EAT_COLOR, color.get(), 255, false));
    EXPECT_FALSE(target->setRenderBuffer(EAT_COLOR, color565.get(), 255, false));
    EXPECT_EQ(message(),
              "Textures or render buffers attached to the same render target must have the same "
              "color format (current format is R8G8B8A8, trying to add one with format R5G6B5");
    // Two colour slots are filled, so valid indices are 0 and 1. Index 2 is refused although the
    // limit of 4 leaves room, because an explicit index replaces and does not append.
    EXPECT_FALSE(target->setRenderBuffer(EAT_COLOR, color.get(), 2, false));
    EXPECT_EQ(message(), "color attachment index out of bounds");
    // The slots filled so far were added without discard, and a colour attachment that differs in
    // this setting is refused.
    EXPECT_FALSE(target->setRenderBuffer(EAT_COLOR, color.get(), 255, true));
    EXPECT_EQ(message(), "render target color attachments discard setting mismatch");
    EXPECT_TRUE(target->setRenderBuffer(EAT_COLOR, color.get(), 255, false));
    EXPECT_TRUE(target->setRenderBuffer(EAT_COLOR, color.get(), 255, false));
    // The two calls above raised the count from 2 to 4, the driver's limit, so this one is the
    // fifth.
    EXPECT_FALSE(target->setRenderBuffer(EAT_COLOR, color.get(), 255, false));
    EXPECT_EQ(message(), "Color attachment overflow");
    EXPECT_EQ(target->getAttachmentCount(EAT_COLOR), 4);

    ASSERT_TRUE(target->setRenderBuffer(EAT_DEPTH, depth.get(), 255, false));
    EXPECT_FALSE(target->setRenderBuffer(EAT_DEPTH, depth.get(), 255, false));
    EXPECT_EQ(message(), "Depth attachement already added");
    // The packed buffer needs the depth and the stencil slot together, and depth is already taken.
    // Adding a separate stencil buffer still works.
    EXPECT_FALSE(target->setRenderBuffer(EAT_DEPTH_STENCIL, packed.get(), 255, false));
    EXPECT_EQ(message(), "depth or stencil attachment already added");
    ASSERT_TRUE(target->setRenderBuffer(EAT_STENCIL, stencil.get(), 255, false));
    // Depth and stencil are two different buffers here, so the combined count is 2; a packed
    // buffer in both slots counts as 1.
    EXPECT_EQ(target->getAttachmentCount(EAT_DEPTH_STENCIL), 2);
    // A packed buffer in place of the depth buffer would leave the stencil
    // slot naming another object.
    EXPECT_FALSE(target->setRenderBuffer(EAT_DEPTH, packed.get(), 0, false));
    EXPECT_EQ(message(),
              "invalid packed depth stencil attachment (does not match added Stencil attachment)");
    // Slot 0 is the depth slot even though four colour buffers were attached earlier, and it still
    // holds the old buffer after the refused replacement.
    EXPECT_EQ(target->getAttachment(0).renderBuffer, depth);
}

TEST_F(RenderTargets, PackedDepthStencilFillsBothSlots) {
    Ref<IRenderBuffer> packed = buffer(EPF_DEPTH24_STENCIL8);
    ASSERT_TRUE(target->setRenderBuffer(EAT_DEPTH_STENCIL, packed.get(), 255, false));
    EXPECT_EQ(target->getAttachmentCount(EAT_DEPTH_STENCIL), 1);
    EXPECT_EQ(target->getAttachmentCount(EAT_DEPTH), 1);
    EXPECT_EQ(target->getAttachmentCount(EAT_STENCIL), 1);
    // The local variable holds one reference and the depth and stencil slots one each. Destroying
    // the target has to release both slots, which brings the count back to 1.
    EXPECT_EQ(packed->getReferenceCount(), 3);
    // A plain stencil buffer may not replace half of a packed attachment.
    Ref<IRenderBuffer> stencil = buffer(EPF_STENCIL8);
    EXPECT_FALSE(target->setRenderBuffer(EAT_STENCIL, stencil.get(), 0, false));
    EXPECT_EQ(message(),
              "invalid Stencil attachment (does not match added packed depth stencil attachment)");
    target = nullptr;
    EXPECT_EQ(packed->getReferenceCount(), 1);
}

TEST_F(RenderTargets, TexturesNeedTheirFeaturesAndACubeMapForFaces) {
    boost::intrusive_ptr<ITexture> color = texture(EPF_R8G8B8A8);
    // Face 2 is reported as Position Y. A face other than 0 needs a cube map, and this texture is
    // a plain 2D one.
    EXPECT_FALSE(target->setTexture(EAT_COLOR, color.get(), 2, 0, 255));
    EXPECT_EQ(message(), "can not render to texture face Position Y on non cube map texture");
    driver->featuresForTest().set(EDF_RENDER_TO_MIPMAP, false);
    EXPECT_FALSE(target->setTexture(EAT_COLOR, color.get(), 0, 1, 255));
    EXPECT_EQ(message(),
              "rendering to texture mipmap level 1 not supported because driver does not support "
              "rendering to texture mipmap levels");
    // A 3D texture is refused silently, so the empty message is part of the expected result. The
    // temporary texture lives until the end of the full expression, long enough for the call.
    EXPECT_FALSE(target->setTexture(EAT_COLOR, texture(EPF_R8G8B8A8, ETT_3D).get(), 0, 0, 255));
    EXPECT_EQ(message(), "");

    driver->featuresForTest().set(EDF_FRAMEBUFFER_OBJECT, false);
    // Without framebuffer objects one colour texture is still accepted. A second colour texture, a
    // depth texture and a render buffer are refused, each with its own text.
    ASSERT_TRUE(target->setTexture(EAT_COLOR, color.get(), 0, 0, 255));
    EXPECT_FALSE(target->setTexture(EAT_COLOR, color.get(), 0, 0, 255));
    EXPECT_EQ(message(),
              "rendering to attachment type Color not supported because driver does not support "
              "framebuffer objects and only one color attachment is su");
    EXPECT_FALSE(target->setTexture(EAT_DEPTH, texture(EPF_DEPTH16).get(), 0, 0, 255));
    EXPECT_EQ(message(),
              "rendering to attachment type Depth not supported because driver does not support "
              "framebuffer objects");
    Ref<IRenderBuffer> depth = buffer(EPF_DEPTH16);
    EXPECT_FALSE(target->setRenderBuffer(EAT_DEPTH, depth.get(), 255, false));
    EXPECT_EQ(message(),
              "can not set render buffer, video driver does not support frame buffer objects");
}

TEST_F(RenderTargets, MultisampledTargetsTakeOnlyDiscardableDepth) {
    Ref<COffscreen> msaa(new COffscreen(driver.get(), EAAM_8X));
    EXPECT_EQ(msaa->getSampleCount(), 4u);  // the driver's limit
    Ref<IRenderBuffer> depth = buffer(EPF_DEPTH16, 64, 32, true);
    // The buffer was created discardable, yet the call is refused because its last argument asks
    // to keep the contents. The same buffer passes below once that argument is true.
    EXPECT_FALSE(msaa->setRenderBuffer(EAT_DEPTH, depth.get(), 255, false));
    EXPECT_EQ(message(),
              "can not assign non-discardable render buffer for Depth because video driver does "
              "not support multisampling depth/stencil as output");
    EXPECT_TRUE(msaa->setRenderBuffer(EAT_DEPTH, depth.get(), 255, true));
    // A mode outside the table never reads a sample count.
    Ref<COffscreen> unknown(new COffscreen(driver.get(), EAAM_UNKNOWN));
    EXPECT_EQ(unknown->getSampleCount(), 0u);
}

TEST_F(RenderTargets, RectanglesAreClampedToTheTarget) {
    core::rect<int32_t> r(-5, -5, 5000, 5000);
    IRenderTarget::clampRectangle(r, 512, 256);
    EXPECT_EQ(r, core::rect<int32_t>(0, 0, 512, 256));
    // Both x edges lie beyond 512 and end up on it, so the result is an empty rectangle of zero
    // width and not an inverted one. The y range 10 to 20 already fits and stays.
    core::rect<int32_t> beyond(600, 10, 700, 20);
    IRenderTarget::clampRectangle(beyond, 512, 256);
    EXPECT_EQ(beyond, core::rect<int32_t>(512, 10, 512, 20));
}

TEST_F(RenderTargets, SampleRequestsFallBackWithoutMultisampling) {
    EXPECT_EQ(driver->checkRenderTargetSamples(EAAM_4X), EAAM_4X);
    // No application: "Inherited" finds setting 0.
    EXPECT_EQ(driver->checkRenderTargetSamples(EAAM_INHERITED), EAAM_NONE);
    driver->featuresForTest().set(EDF_MULTISAMPLE, false);
    EXPECT_EQ(driver->checkRenderTargetSamples(EAAM_2X), EAAM_NONE);
    EXPECT_EQ(message(), "render target multisampling not supported, using None instead of 2X");
    // The inherited setting already resolves to no antialiasing, so nothing is lost and no warning
    // is logged, unlike the 2X request before it.
    EXPECT_EQ(driver->checkRenderTargetSamples(EAAM_INHERITED), EAAM_NONE);
    EXPECT_EQ(message(), "");
}

TEST_F(RenderTargets, BufferUsagesFallBackToDrawWithoutTheirFeature) {
    struct SCase {
        uint32_t usage;
        bool readFeature;
        bool copyFeature;
        uint32_t expected;
        const char* message;
    };
    // The fallback keeps the update frequency and changes just the access: dynamic_read becomes
    // dynamic_draw. In the first two rows the other feature is on, which shows that each usage
    // depends on its own feature.
    const SCase cases[] = {
        {EBU_DYNAMIC_READ, false, true, EBU_DYNAMIC_DRAW,
         "Buffer usage dynamic_read not supported, using dynamic_draw instead, and hope for the "
         "best"},
        {EBU_STREAM_COPY, true, false, EBU_STREAM_DRAW,
         "Buffer usage stream_copy not supported, using stream_draw instead, and hope for the "
         "best"},
        {EBU_STATIC_READ, true, false, EBU_STATIC_READ, ""},
        {EBU_STATIC_DRAW, false, false, EBU_STATIC_DRAW, ""},
        {EBU_NONE, false, false, EBU_NONE, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.usage);
        driver->featuresForTest().set(EDF_BUFFER_USAGE_READ, c.readFeature);
        driver->featuresForTest().set(EDF_BUFFER_USAGE_COPY, c.copyFeature);
        IBuffer::SDescription d;
        d.usage = c.usage;
        // The returned buffer is dropped at once; the test needs just the usage recorded on the
        // way and the logged message.
        driver->createBuffer(d);
        EXPECT_EQ(driver->lastUsage, c.expected);
        EXPECT_EQ(message(), c.message);
    }
    driver->lastUsage = 255;
    IBuffer::SDescription pixels;
    pixels.type = EBT_PIXEL_UNPACK;
    // With these features a pixel unpack buffer is refused before the implementation is asked,
    // which the untouched 255 proves.
    EXPECT_EQ(driver->createBuffer(pixels), nullptr);
    EXPECT_EQ(driver->lastUsage, 255u);
}

// A transient prepare lends a pooled buffer with a process-buffer block for
// one draw; the release gives both back.
TEST_F(RenderTargets, TransientVertexStreamsBorrowAndReturnAPooledBuffer) {
    Ref<CVertexStreams> streams = CVertexStreams::allocate(0, 0);
    SVertexStream& position = streams->getStream(0);
    position.attribute = EVA_POSITION;
    position.type = EVVT_FLOAT;
    position.count = 3;
    const uint32_t mask = 1u << EVA_POSITION;

    // The range is given as begin and end, so 5 to 5 holds no vertices. No buffer is lent to the
    // stream, and the pool has one buffer available afterwards.
    EXPECT_EQ(driver->prepareVertexStreams(0, 5, 5, mask, *streams, nullptr), 8u);
    EXPECT_EQ(driver->getClientBufferPoolSize(), 1u);
    EXPECT_EQ(position.buffer, nullptr);

    // Vertices 2 to 10 are 8 vertices of three 4-byte floats, so the stride is 12 and the borrowed
    // buffer holds 96 bytes. The pool drops to 0 while the stream has it.
    ASSERT_EQ(driver->prepareVertexStreams(0, 2, 10, mask, *streams, nullptr), 4u);
    EXPECT_EQ(driver->getClientBufferPoolSize(), 0u);
    ASSERT_NE(position.buffer, nullptr);
    EXPECT_EQ(position.stride, 12);
    EXPECT_EQ(position.buffer->getSize(), 8u * 12u);
    EXPECT_NE(position.buffer->getClientData(), nullptr);

    // The release must follow the draw: it clears the stream's buffer pointer and puts the buffer
    // back, so the pool counts 1 again.
    driver->releaseVertexStreams(0, *streams, mask, nullptr);
    EXPECT_EQ(position.buffer, nullptr);
    ASSERT_EQ(driver->getClientBufferPoolSize(), 1u);

    // Streams held by a cache with a sized buffer are not packed again.
    std::unique_ptr<CVertexStreamsCache> cache;
    // Packing four vertices creates the cache, which starts out null. The two prepares after it
    // pass that cache and differ just in their first argument, which changes the result from 16 to
    // 4.
    ASSERT_EQ(driver->packVertexStreams(4, mask, *streams, cache, EBU_NONE, false, true, false),
              4u);
    ASSERT_TRUE(cache);
    EXPECT_EQ(driver->prepareVertexStreams(0, 0, 4, mask, *streams, &cache), 16u);
    EXPECT_EQ(driver->prepareVertexStreams(1, 0, 4, mask, *streams, &cache), 4u);
}

TEST_F(RenderTargets, TextureChecksRefuseWithTheFirstFailingRule) {
    // With non-square textures allowed, the 64x32 2D case at the end passes, while the cube map of
    // the same size still fails on its own rule.
    driver->featuresForTest().set(EDF_TEXTURE_NON_SQUARE, true);
    struct SCase {
        uint32_t type, format, width, height, depth;
        const char* message;
    };
    // The rows are shaped to get past earlier rules: 2x2 is a power of two but smaller than the
    // 4x4 ETC block, and DEPTH16 has a valid size but an unsupported format.
    const SCase cases[] = {
        {ETT_2D, EPF_UNKNOWN, 4, 4, 1, "adding texture t: unknown pixel format"},
        {ETT_RECTANGLE, EPF_R8G8B8A8, 4, 4, 1, "adding texture t: Rectangle type not supported"},
        {ETT_2D, EPF_R8G8B8A8, 4, 4, 0,
         "adding texture t: null dimension not supported (provided: 4x4x0)"},
        {ETT_CUBE_MAP, EPF_R8G8B8A8, 64, 32, 1,
         "adding texture t: non square dimension for Cube Map type not supported (provided: "
         "64x32x1)"},
        {ETT_2D, EPF_R8G8B8A8, 100, 100, 1,
         "adding texture t: non power-of-two dimension not supported (provided: 100x100x1)"},
        {ETT_2D, EPF_COMPRESSED_RGB8_ETC, 2, 2, 1,
         "adding texture t: texture size is not a multiple of its pixel format's "
         "(COMPRESSED_RGB8_ETC) block size (4x4x1)"},
        {ETT_2D, EPF_DEPTH16, 4, 4, 1, "adding texture t: pixel format DEPTH16 is not supported"},
        {ETT_2D, EPF_R8G8B8A8, 64, 32, 1, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        STextureDescription d;
        d.type = c.type;
        d.pixelFormat = c.format;
        d.width = c.width;
        d.height = c.height;
        d.depth = c.depth;
        // An empty expected message doubles as the expected result: the check must return true
        // exactly when it logs nothing.
        EXPECT_EQ(driver->checkTextureSupport("t", d), std::string(c.message).empty());
        EXPECT_EQ(message(), c.message);
    }
}

TEST(ScreenOrientation, SetOrientationKeepsTheViewportOnTheSameDevicePixels) {
    Ref<CAttachmentTestDriver> driver(new CAttachmentTestDriver());
    Ref<COrientedScreen> screen(new COrientedScreen(driver.get(), 480, 320));
    core::rect<int32_t> part(10, 20, 110, 70);
    // The scissor is set before turning and converted to device pixels as the reference. The
    // conversion works in place, so it is applied to a copy.
    screen->setScissor(part);
    core::rect<int32_t> scissorOnDevice = screen->getScissor();
    screen->screen2Device(scissorOnDevice);

    // One quarter turn swaps the size from 480x320 to 320x480. The scissor's screen coordinates
    // are recomputed so that converting them gives the same device rectangle as before.
    screen->setOrientation(1);
    EXPECT_EQ(screen->getSize(), core::dimension2d<int32_t>(320, 480));
    EXPECT_EQ(screen->getViewport(), core::rect<int32_t>(0, 0, 320, 480));
    core::rect<int32_t> scissor = screen->getScissor();
    screen->screen2Device(scissor);
    EXPECT_EQ(scissor, scissorOnDevice);

    // In this orientation device x is screen y, and device y is 320 minus screen x. Screen x from
    // 0 to 10 thus becomes device y from 310 to 320, and screen y from 0 to 20 becomes device x.
    // The second conversion must undo the first.
    core::rect<int32_t> r(0, 0, 10, 20);
    screen->screen2Device(r);
    EXPECT_EQ(r, core::rect<int32_t>(0, 310, 20, 320));
    screen->device2Screen(r);
    EXPECT_EQ(r, core::rect<int32_t>(0, 0, 10, 20));
}

TEST(ScreenOrientation, ResizeFollowsAFullViewportAndClampsAPartialOne) {
    Ref<CAttachmentTestDriver> driver(new CAttachmentTestDriver());
    Ref<COrientedScreen> screen(new COrientedScreen(driver.get(), 480, 320));
    driver->setScreen(screen.get());
    // Viewport and scissor both cover the full 480x320 screen here, so both grow or shrink with
    // it.
    driver->setScreenSize({400, 300});
    EXPECT_EQ(screen->getSize(), core::dimension2d<int32_t>(400, 300));
    EXPECT_EQ(screen->getViewport(), core::rect<int32_t>(0, 0, 400, 300));
    EXPECT_EQ(screen->getScissor(), core::rect<int32_t>(0, 0, 400, 300));

    core::rect<int32_t> part(100, 100, 390, 290);
    screen->setViewport(part);
    // The viewport covers part of the screen, so it keeps its corner at 100,100 and its far edges
    // are cut from 390 and 290 to 200. The scissor was still full and follows the new size on its
    // own.
    driver->setScreenSize({200, 200});
    EXPECT_EQ(screen->getViewport(), core::rect<int32_t>(100, 100, 200, 200));
    EXPECT_EQ(screen->getScissor(), core::rect<int32_t>(0, 0, 200, 200));
}

TEST(ScreenOrientation, ProjectionTurnsOnlyWhileTheScreenIsTheDestination) {
    Ref<CAttachmentTestDriver> driver(new CAttachmentTestDriver());
    Ref<COrientedScreen> screen(new COrientedScreen(driver.get(), 64, 64));
    driver->setScreen(screen.get());
    core::CMatrix4<float> m;
    for (int i = 0; i < 16; ++i) {
        // Sixteen different values make an entry that is moved or negated by mistake visible.
        m[i] = static_cast<float>(i + 1);
    }
    screen->setOrientation(2);
    core::CMatrix4<float> turned = m;
    driver->applyScreenOrientation(turned);
    // A half turn negates x and y in each group of four entries and leaves the third entry alone.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(turned[4 * i], -m[4 * i]);
        EXPECT_EQ(turned[4 * i + 1], -m[4 * i + 1]);
        EXPECT_EQ(turned[4 * i + 2], m[4 * i + 2]);
    }
    screen->setOrientation(1);
    turned = m;
    driver->applyScreenOrientation(turned);
    // A quarter turn puts the negated old y into x and the old x into y: with this matrix the
    // first two entries change from 1, 2 to -2, 1.
    EXPECT_EQ(turned[0], -m[1]);
    EXPECT_EQ(turned[1], m[0]);

    Ref<COffscreen> offscreen(new COffscreen(driver.get()));
    // The screen keeps its quarter turn, but it is no longer the current target, so the matrix
    // must come back unchanged.
    driver->pushRenderTarget(offscreen.get());
    turned = m;
    driver->applyScreenOrientation(turned);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(turned[i], m[i]);
    }
    // Balances the push before the local off-screen target is destroyed at the end of the scope.
    driver->popRenderTarget();
}

// The read's orientation argument: automatic turns back by the screen's
// quarter turns when the screen is read, never for an off-screen target.
TEST(ScreenOrientation, ReadsTurnBackOnlyFromTheScreen) {
    Ref<CAttachmentTestDriver> driver(new CAttachmentTestDriver());
    Ref<COrientedScreen> screen(new COrientedScreen(driver.get(), 64, 64));
    driver->setScreen(screen.get());
    // One pixel is enough for an 8x4 read because the recording driver writes nothing to it.
    uint32_t pixel = 0;
    // The recorded value is 1 plus the quarter turns needed to undo the orientation: 0 gives 1,
    // and orientation 1 needs three more turns, giving 4.
    const uint32_t expected[4] = {1, 4, 3, 2};
    for (int32_t o = 0; o < 4; ++o) {
        screen->setOrientation(o);
        ASSERT_TRUE(driver->readFramebuffer(core::rect<int32_t>(0, 0, 8, 4), EPF_R8G8B8A8, 0,
                                            &pixel, 0, 0, 1));
        EXPECT_EQ(driver->lastOrientation, expected[o]) << o;
        // A row of 8 pixels at 4 bytes each is 32 bytes.
        EXPECT_EQ(driver->lastPitch, 32u);
    }
    Ref<COffscreen> offscreen(new COffscreen(driver.get()));
    driver->pushRenderTarget(offscreen.get());
    ASSERT_TRUE(
        driver->readFramebuffer(core::rect<int32_t>(0, 0, 8, 4), EPF_R8G8B8A8, 0, &pixel, 0, 0, 1));
    // The screen is still at orientation 3, which gave 2 in the loop; the off-screen target gives
    // 1, meaning no turn.
    EXPECT_EQ(driver->lastOrientation, 1u);
    // Clipped to the screen: nothing is left of a rectangle beside it.
    EXPECT_FALSE(driver->readFramebuffer(core::rect<int32_t>(70, 0, 90, 10), EPF_R8G8B8A8, 0,
                                         &pixel, 0, 0, 1));
    driver->popRenderTarget();
}

}  // namespace
}  // namespace vertix::video
