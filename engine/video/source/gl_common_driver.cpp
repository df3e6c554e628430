/*
 * Implements the part of the video driver that the GL ES variants share, as a template over the
 * driver type T. genericDriverInit loads the GL entry points first, then reads limits, creates the
 * screen target and sets the starting state. A normal draw enters at drawVertexPrimitiveList,
 * which commits the render target and states, sets up shader and arrays for each pass, and goes
 * through drawStream to drawArrays or drawElements. Viewport, scissor and applied states are
 * shadowed in members so that unchanged values are not sent again. The EDFL_COMMITTING flag keeps
 * a batch flush from starting inside a draw, and renderMode (1 for 2D, 2 for 3D) steers the
 * projection and the counters.
 */
#include "vertix/video/gl_common_driver.h"

#include <cstring>
#include <vector>

#include "vertix/core/heap.h"
#include "vertix/idevice.h"
#include "vertix/video/gl_buffer.h"
// GL_MAX_TEXTURE_UNITS and GL_MAX_LIGHTS of the ES 1.1 instance.
#include "vertix/video/gl_fixed_functions.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/material_vertex_attribute_map.h"
#include "vertix/video/pixel_conversion.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {

namespace {

// Primitive types: GL mode, and the window, step and tail of the wireframe
// (line-loop) form of the triangle and quad types.
struct SPrimitiveInfo {
    // The quad types have no mode of their own in ES, so their entries name triangle modes.
    GLenum mode;
    // Vertices in one line loop: 3 for a triangle, 4 for a quad. It is 0 for points and lines,
    // which keep their own mode in wireframe.
    uint32_t window;
    // Vertices from the start of one shape to the next. drawStream divides by it, so a type that
    // can reach the wireframe branch needs a value above 0.
    uint32_t step;
    // Vertices at the end that finish a shape but start none. A triangle strip of 5 vertices has 5
    // - 2 = 3 starts.
    uint32_t tail;
};

// Indexed directly by the primitive type, so the rows must stay in the order of the EPT_ values;
// drawStream turns away types above EPT_QUADS before it reads a row.
const SPrimitiveInfo kPrimitives[9] = {
    {GL_POINTS, 0, 0, 0},    {GL_LINE_STRIP, 0, 0, 0},     {GL_LINE_LOOP, 0, 0, 0},
    {GL_LINES, 0, 0, 0},     {GL_TRIANGLE_STRIP, 3, 1, 2}, {GL_TRIANGLE_FAN, 3, 1, 2},
    {GL_TRIANGLES, 3, 3, 0}, {GL_TRIANGLE_STRIP, 4, 2, 2}, {GL_TRIANGLES, 4, 4, 0},
};

// Runs parallel to kIndexSizes: both are indexed by the stream's index type, so a new type needs
// an entry in each and a wider bound in the "< 3" tests.
const GLenum kIndexTypes[3] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT};
const uint32_t kIndexSizes[3] = {1, 2, 4};

// The layout that glReadPixels delivers for GL_RGBA with GL_UNSIGNED_BYTE, and so the one format
// that a read-back can write straight to the caller.
constexpr uint32_t kPixelFormatR8G8B8A8 = 15;
// Index type of a stream drawn without indices. It lies beyond kIndexTypes, so the range test in
// drawStream sends such a stream down the array path even when it has an index buffer.
constexpr uint32_t kNotIndexed = 255;

// The GL strings as text (GL answers unsigned bytes), null when absent.
const char* glText(GLenum name) {
    return reinterpret_cast<const char*>(gl().glGetString(name));
}

}  // namespace

// For the quad types the answer alone does not draw quads; drawStream splits them itself. An
// unknown type falls back to triangles.
uint32_t getGLPrimitiveMode(uint32_t primitiveType) {
    return primitiveType < 9 ? kPrimitives[primitiveType].mode : GL_TRIANGLES;
}

uint32_t getGLIndexType(uint32_t indexType) {
    return indexType < 3 ? kIndexTypes[indexType] : GL_UNSIGNED_SHORT;
}

// Answers false as soon as the entry points, the extensions, the shader handler or the final
// driverInit fail. The order matters: nothing may call GL before load(), and the feature tests
// further down read what has been set up before them.
template <uint32_t T>
bool CCommonGLDriver<T>::genericDriverInit(int32_t width, int32_t height) {
    if (!gl().load()) {
        log("OpenGL|ES entry points are missing", ELL_ERROR);
        return false;
    }
    log("Driver informations:", ELL_INFORMATION);
    const char* version = glText(GL_VERSION);
    driverName = version != nullptr ? version : "";
    // A usual ES version text such as "OpenGL ES 3.0" already holds "OpenGL " and stays as it is.
    // Any other text gets the prefix, and a null version leaves just "OpenGL|ES ".
    if (driverName.find("OpenGL ") == std::string::npos) {
        driverName = "OpenGL|ES " + driverName;
    }
    logf(ELL_INFORMATION, "    Driver: %s", driverName.c_str());
    if (const char* renderer = glText(GL_RENDERER)) {
        logf(ELL_INFORMATION, "    Renderer: %s", renderer);
        rendererName = renderer;
    }
    if (const char* vendor = glText(GL_VENDOR)) {
        logf(ELL_INFORMATION, "    Vendor: %s", vendor);
        vendorName = vendor;
    }

    if (initExtensions(version, glText(GL_EXTENSIONS)) == 0) {
        return false;
    }
    const uint32_t language = setupShaderHandler(contextVersion);
    if (language == 0) {
        return false;
    }
    if constexpr (T != EDT_OGLES1) {
        setShadingLanguageVersion(language);
    }
    applyExtensionMask();

    SDriverLimits l;
    GLint value = 0;
    // ES 1.1 counts fixed-function texture units.
    gl().glGetIntegerv(T == EDT_OGLES1 ? GL_MAX_TEXTURE_UNITS : GL_MAX_TEXTURE_IMAGE_UNITS, &value);
    // Clamped to 0..8 before narrowing; a GPU that reports 16 units is used with 8.
    l.textureUnits = static_cast<uint8_t>(value > 8 ? 8 : (value < 0 ? 0 : value));
    // Reset before each query because a failing glGet leaves the variable untouched, and the
    // previous limit would then be taken for this one.
    value = 0;
    gl().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    l.maxTextureSize = {static_cast<uint32_t>(value), static_cast<uint32_t>(value)};
    value = 0;
    gl().glGetIntegerv(GL_STENCIL_BITS, &value);
    l.stencilBits = static_cast<uint8_t>(value);
    float lineWidths[2] = {0.0f, 0.0f};
    gl().glGetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, lineWidths);
    // GL answers the range as smallest and largest width; the second value is the limit.
    l.maxLineWidth = lineWidths[1];
    float anisotropy = 0.0f;
    // The enum exists only with the extension. Without it GL would raise an error, so the value
    // stays 0.
    if (hasExtension(EGLE_EXT_texture_filter_anisotropic)) {
        gl().glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    }
    // GL_MAX_SAMPLES is known to ES 3.0 contexts or through one of these extensions; asking
    // elsewhere would leave a GL error behind for a later check to find.
    if (contextVersion >= 300 || hasExtension(EGLE_IMG_multisampled_render_to_texture) ||
        hasExtension(EGLE_APPLE_framebuffer_multisample) ||
        hasExtension(EGLE_ANGLE_framebuffer_multisample) ||
        hasExtension(EGLE_EXT_multisampled_render_to_texture) ||
        hasExtension(EGLE_EXT_framebuffer_multisample) ||
        hasExtension(EGLE_NV_framebuffer_multisample)) {
        value = 0;
        gl().glGetIntegerv(GL_MAX_SAMPLES, &value);
        l.maxSamples = static_cast<uint8_t>(value > 255 ? 255 : (value < 0 ? 0 : value));
    }
    initFeatures(l, anisotropy);

    if (T != EDT_OGLES1 && features.test(EDF_FRAMEBUFFER_OBJECT) &&
        (contextVersion >= 300 || hasExtension(EGLE_NV_fbo_color_attachments) ||
         hasExtension(EGLE_ARB_framebuffer_object) || hasExtension(EGLE_EXT_framebuffer_object))) {
        GLint attachments = -1;
        gl().glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
        logf(ELL_INFORMATION, "Queried GL_MAX_COLOR_ATTACHMENTS: %d", attachments);
        uint8_t count = static_cast<uint8_t>(attachments & 0xFF);
        // Kept within 1..4: a GPU that reports 8 attachments is used with 4, and a reported 0
        // still counts as 1.
        l.colorAttachments = count == 0 ? 1 : (count > 4 ? 4 : count);
    }
    if (features.test(EDF_TRANSFORM_FEEDBACK)) {
        GLint v = 0;
        gl().glGetIntegerv(GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS, &v);
        l.transformFeedbackInterleavedComponents = static_cast<uint8_t>(v);
        v = 0;
        gl().glGetIntegerv(GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_COMPONENTS, &v);
        l.transformFeedbackSeparateComponents = static_cast<uint8_t>(v);
        v = 0;
        gl().glGetIntegerv(GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS, &v);
        l.transformFeedbackSeparateAttributes = static_cast<uint8_t>(v);
    }
    initPixelFormats();
    if (rendererName.find("PowerVR") != std::string::npos) {
        features.set(EDF_NOT_POWERVR, false);
    }
    if constexpr (T == EDT_OGLES1) {
        // The fixed-function pipeline says how many lights it has.
        GLint lights = 0;
        gl().glGetIntegerv(GL_MAX_LIGHTS, &lights);
        driverLimit = static_cast<uint32_t>(lights);
    }
    l.lightCount = static_cast<uint16_t>(driverLimit & 0xFFFFu);
    // Capped apart from lightCount: with a limit of 12, lightCount is 12 and dynamicLightCount 8.
    l.dynamicLightCount = static_cast<uint16_t>(l.lightCount > 8 ? 8 : l.lightCount);
    l.framebufferParameterCount = features.test(EDF_FRAMEBUFFER_OBJECT) ? l.textureUnits : 0;

    // A negative size becomes 0 here, since the cast to unsigned would turn it into a huge one.
    // The 0 for the framebuffer lets createScreenRenderTarget find the name itself.
    Ref<IRenderTarget> screen =
        createScreenRenderTarget({static_cast<uint32_t>(width < 0 ? 0 : width),
                                  static_cast<uint32_t>(height < 0 ? 0 : height)},
                                 0);
    initDriver(screen.get(), l);
    // With alignment 1 GL adds no padding at the end of a row, which is what readFramebufferImpl
    // counts on when it takes 4 * width bytes as its source pitch.
    gl().glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if constexpr (T != EDT_OGLES1) {
        GLint attributes = 0;
        gl().glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
        setMaxVertexAttributes(attributes);
    }
    if (!driverInit({width, height})) {
        return false;
    }
    create2DResources();

    // Start in 3D mode, so that a viewport change does not rebuild a 2D projection until
    // enter2DMode has run.
    renderMode = 2;
    restoreShadowState();
    clearBuffers(ECB_COLOR);
    return true;
}

template <uint32_t T>
bool CCommonGLDriver<T>::beginScene(int32_t screen) {
    IVideoDriver::beginScene(screen);
    return true;
}

template <uint32_t T>
bool CCommonGLDriver<T>::endScene() {
    // Batched geometry belongs to this scene and must reach GL before the base class closes it.
    if ((flags & EDFL_IN_SCENE) != 0) {
        flush(1);
    }
    IVideoDriver::endScene();
    return true;
}

// Saves the three transforms and switches to 2D. Calls must be paired with leave2DMode: there is
// one set of saved transforms, so entering twice in a row would overwrite the 3D matrices with the
// 2D ones.
template <uint32_t T>
bool CCommonGLDriver<T>::enter2DMode() {
    if ((flags & EDFL_IN_SCENE) != 0) {
        // What is already batched was meant for the current matrices, so it is drawn before they
        // change.
        flush(1);
    }
    // Remembered so that leave2DMode switches batching off only if it was switched on here.
    option4WasOn = (options & EDO_BATCH_2D) != 0;
    if (!option4WasOn) {
        IVideoDriver::setOption(EDO_BATCH_2D, true);
    }
    saved2DTransforms[ETS_PROJECTION] = transforms[ETS_PROJECTION];
    saved2DTransforms[ETS_VIEW] = transforms[ETS_VIEW];
    saved2DTransforms[ETS_WORLD] = transforms[ETS_WORLD];
    const core::CMatrix4<float> identity;
    setTransform(ETS_VIEW, identity, 0);
    setTransform(ETS_WORLD, identity, 0);
    // From here on setViewport rebuilds the 2D projection whenever the viewport's size changes.
    renderMode = 1;
    set2DProjection();
    return true;
}

template <uint32_t T>
bool CCommonGLDriver<T>::leave2DMode() {
    if ((flags & EDFL_IN_SCENE) != 0) {
        // The batched 2D geometry still needs the 2D matrices and mode, so it goes out before
        // anything is restored.
        flush(1);
    }
    if (!option4WasOn) {
        IVideoDriver::setOption(EDO_BATCH_2D, false);
    }
    renderMode = 2;
    setTransform(ETS_WORLD, saved2DTransforms[ETS_WORLD], 0);
    setTransform(ETS_VIEW, saved2DTransforms[ETS_VIEW], 0);
    setTransform(ETS_PROJECTION, saved2DTransforms[ETS_PROJECTION], 0);
    return true;
}

// Draws with the arrays, shader and states as they stand. Nothing is committed here, so the caller
// must have applied them already; the 0 asks for a plain draw without instancing.
template <uint32_t T>
void CCommonGLDriver<T>::drawPrimitiveStream(const CPrimitiveStream& primitives) {
    frameCounters[EFC_DRAW_3D_A] += 1;
    const uint8_t* base = nullptr;
    IBuffer* indices = primitives.getIndexBuffer();
    if (indices != nullptr && indices->getUsage() == EBU_NONE) {
        base = bindBufferObject(indices);
    }
    drawStream(primitives, base, 0);
}

// Every buffer made here is a CBuffer, which the static_cast in bindBufferObject relies on.
template <uint32_t T>
Ref<IBuffer> CCommonGLDriver<T>::createBufferImpl(const IBuffer::SDescription& description) {
    return Ref<IBuffer>(new CBuffer(this, description));
}

template <uint32_t T>
Ref<IRenderTarget> CCommonGLDriver<T>::createScreenRenderTarget(
    const core::dimension2d<uint32_t>& size, uint32_t framebuffer) {
    uint32_t name = 0;
    // Without framebuffer objects the name stays 0, the default framebuffer. Otherwise a name
    // given by the caller wins, and 0 means that it has to be looked up.
    if (features.test(EDF_FRAMEBUFFER_OBJECT)) {
        name = framebuffer;
        if (name == 0) {
            if (kqf::App* app = kqf::App::GetInstance()) {
                name = app->GetFrameBuffer(0);
            } else {
                // Without an application object (tools, tests) the view's
                // framebuffer is the one bound when the driver starts.
                GLint bound = 0;
                gl().glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
                name = static_cast<uint32_t>(bound);
            }
        }
    }
    return Ref<IRenderTarget>(new CGLScreenFramebuffer(
        this, {static_cast<int32_t>(size.width), static_cast<int32_t>(size.height)}, name));
}

// Reads the rectangle as RGBA8, either straight into the caller's memory or into a temporary that
// is then converted. Depth and stencil formats, empty rectangles, a null destination and a pitch
// that is too small are refused before GL is called.
template <uint32_t T>
bool CCommonGLDriver<T>::readFramebufferImpl(const core::rect<int32_t>& r, uint32_t pixelFormat,
                                             uint32_t pitch, uint32_t flip, uint32_t orientation,
                                             void* destination) {
    // An unknown format gets no flags and so passes this test; the pitch check further down turns
    // it away.
    const uint32_t formatFlags =
        pixelFormat < EPF_UNKNOWN ? pixel_format::getDesc(pixelFormat).Flags : 0u;
    if ((formatFlags & (EPFF_DEPTH | EPFF_STENCIL)) != 0) {
        log("readFramebufferImpl: reading depth/stencil not supported", ELL_ERROR);
        return false;
    }
    const int32_t width = r.getWidth();
    const int32_t height = r.getHeight();
    if (width <= 0 || height <= 0 || destination == nullptr) {
        return false;
    }
    const bool screenCurrent = isScreenCurrent();
    const bool flipRows = height >= 2 && (flip == 1 || (flip == 0 && screenCurrent));
    int32_t originY = r.upperLeftCorner.y;
    if (flipRows) {
        int32_t h = 0;
        if (screenCurrent) {
            if (const IFramebuffer* screen = getScreenFramebuffer()) {
                h = screen->getDeviceHeight();
                // At orientations 1 and 3 the screen is turned by a quarter, so the height as the
                // caller sees it is the device's width.
                if (screen->getOrientation() == 1 || screen->getOrientation() == 3) {
                    h = screen->getDeviceWidth();
                }
            }
        } else if (const IRenderTarget* current = getCurrentRenderTarget()) {
            // An off-screen target's rows count from its own bottom edge,
            // not from the screen's.
            h = current->getSize().height;
        }
        // GL counts rows from the bottom, the rectangle from the top. With h = 480 and rows 10 to
        // 60, reading starts at 480 - 60 = 420.
        originY = h - r.lowerRightCorner.y;
    }
    // Orientations 0 and 1 both mean no turn; 2, 3 and 4 give one, two and three quarter turns.
    const uint32_t rotation = orientation >= 1 ? (orientation - 1) & 3u : 0u;
    // The caller's rows must hold a whole row of the (turned) rectangle, or
    // every row would run into the next and the last one past the buffer.
    const uint32_t rowPixels = static_cast<uint32_t>((rotation & 1u) != 0 ? height : width);
    // The format is tested first so that computePitch never sees an unknown one. A 100 x 40
    // rectangle turned by a quarter needs room for 40 pixels in a row, unturned for 100.
    if (pixelFormat >= EPF_UNKNOWN || pitch < pixel_format::computePitch(pixelFormat, rowPixels)) {
        log("readFramebufferImpl: destination pitch below one row of the rectangle", ELL_ERROR);
        return false;
    }
    const uint32_t sourcePitch = 4u * static_cast<uint32_t>(width);
    // Widened to size_t before the multiplication, so that on 64-bit targets a large rectangle
    // does not overflow 32 bits.
    const size_t size = static_cast<size_t>(sourcePitch) * static_cast<uint32_t>(height);
    // GL can write into the caller's memory only if nothing is left to change: same format, no
    // turn, no flip and rows without gaps. A wider pitch alone already forces the temporary.
    const bool direct =
        pixelFormat == kPixelFormatR8G8B8A8 && rotation == 0 && pitch == sourcePitch && !flipRows;
    std::vector<uint8_t> temporary;
    uint8_t* target = static_cast<uint8_t*>(destination);
    if (!direct) {
        temporary.resize(size);
        target = temporary.data();
    }
    // GL keeps an error until it is asked for. Checking before the read keeps an older error from
    // being taken for a failure of glReadPixels.
    checkGLError();
    gl().glReadPixels(r.upperLeftCorner.x, originY, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                      target);
    if (checkGLError()) {
        return false;
    }
    if (direct) {
        return true;
    }
    // GL answers RGBA8; the conversion brings it to the caller's format,
    // pitch, row order and quarter turns.
    return pixel_format::convert(
        kPixelFormatR8G8B8A8, target, sourcePitch, pixelFormat, static_cast<uint8_t*>(destination),
        pitch, static_cast<uint32_t>(width), static_cast<uint32_t>(height), flipRows, rotation);
}

template <uint32_t T>
bool CCommonGLDriver<T>::writeFramebufferImpl(const core::rect<int32_t>&, uint32_t, uint32_t,
                                              uint32_t, const void*) {
    log("writeFramebufferImpl: writing to the framebuffer is not supported", ELL_ERROR);
    return false;
}

// glClear obeys the depth and stencil write masks, so they are opened for the buffers being
// cleared and afterwards put back to the applied values. Without that last step the shadowed
// states would no longer match GL.
template <uint32_t T>
void CCommonGLDriver<T>::clearBuffersImpl(uint32_t buffers) {
    // Done first because the stencil mask read below must be the one GL really has.
    commitFramebufferState();
    const SRenderState& applied = appliedRenderState;
    const uint32_t stencilMask = appliedFramebufferState.getStencilWriteMask();
    GLbitfield mask = 0;
    if ((buffers & ECB_COLOR) != 0) {
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((buffers & ECB_DEPTH) != 0) {
        mask |= GL_DEPTH_BUFFER_BIT;
        if (!applied.getDepthWrite()) {
            gl().glDepthMask(GL_TRUE);
        }
    }
    if ((buffers & ECB_STENCIL) != 0) {
        mask |= GL_STENCIL_BUFFER_BIT;
        if (stencilMask != 0xFF) {
            gl().glStencilMask(0xFF);
        }
    }
    IFramebuffer* screen = getScreenFramebuffer();
    IRenderTarget* current = getCurrentRenderTarget();
    if (screen != nullptr && current == screen &&
        (screen->getMargin().width != 0 || screen->getMargin().height != 0)) {
        // On a screen with margins the scissor confines the clear to the viewport, so the margins
        // keep their contents. The target's own scissor is set again right after.
        setScissor(true, screen->getViewport());
        gl().glClear(mask);
        setScissor(current->isScissorEnabled(), current->getScissor());
    } else {
        gl().glClear(mask);
    }
    if (!applied.getDepthWrite()) {
        gl().glDepthMask(GL_FALSE);
    }
    if (stencilMask != 0xFF) {
        gl().glStencilMask(stencilMask);
    }
}

// The cache holds device coordinates, so it is compared after the conversion; the same viewport
// can map to a different device rectangle. If the conversion fails, the old viewport stays.
template <uint32_t T>
void CCommonGLDriver<T>::setViewport(const core::rect<int32_t>& viewport) {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    if (!screenToDeviceRect(viewport, x, y, w, h, false, false)) {
        return;
    }
    if (viewportCache[0] == x && viewportCache[1] == y && viewportCache[2] == w &&
        viewportCache[3] == h) {
        return;
    }
    gl().glViewport(x, y, w, h);
    const bool resized = viewportCache[2] != w || viewportCache[3] != h;
    viewportCache[0] = x;
    viewportCache[1] = y;
    viewportCache[2] = w;
    viewportCache[3] = h;
    // The 2D projection is rebuilt on a change of size only; a mere move leaves it valid. The
    // cache is already up to date at this point.
    if (renderMode == 1 && resized) {
        set2DProjection();
    }
}

// Switching off keeps the cached rectangle. Switching on again sends the rectangle even if it is
// the same, because of wasOff.
template <uint32_t T>
void CCommonGLDriver<T>::setScissor(bool on, const core::rect<int32_t>& scissor) {
    if (!on) {
        if (scissorEnabled != 0) {
            gl().glDisable(GL_SCISSOR_TEST);
            scissorEnabled = 0;
        }
        return;
    }
    const bool wasOff = scissorEnabled == 0;
    if (wasOff) {
        gl().glEnable(GL_SCISSOR_TEST);
        scissorEnabled = 1;
    }
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    if (!screenToDeviceRect(scissor, x, y, w, h, false, false)) {
        return;
    }
    if (wasOff || scissorCache[0] != x || scissorCache[1] != y || scissorCache[2] != w ||
        scissorCache[3] != h) {
        gl().glScissor(x, y, w, h);
        scissorCache[0] = x;
        scissorCache[1] = y;
        scissorCache[2] = w;
        scissorCache[3] = h;
    }
}

// Bit 1 draws the batch, bit 2 calls glFlush, and 3 does both in that order so that the batch is
// part of what is flushed. The answer tells whether the batch drew something.
template <uint32_t T>
bool CCommonGLDriver<T>::flush(uint32_t what) {
    bool drawn = false;
    // While a draw is being committed, states and arrays are half set; drawing the batch then
    // would mix its states with those of the running draw.
    if ((what & 1u) != 0 && (flags & EDFL_COMMITTING) == 0) {
        drawn = flushBatch();
    }
    if ((what & 2u) != 0) {
        gl().glFlush();
    }
    return drawn;
}

template <uint32_t T>
void CCommonGLDriver<T>::present(uint32_t buffers) {
    IVideoDriver::present(buffers);
    boundFramesInFlight();
}

// Keeps the CPU from running far ahead of the GPU. Two fences take turns: frame 0 fills slot 0 and
// finds slot 1 empty, frame 1 fills slot 1 and waits for frame 0, frame 2 reuses slot 0 and waits
// for frame 1.
template <uint32_t T>
void CCommonGLDriver<T>::boundFramesInFlight() {
    // Without fences the only way to wait is glFinish, which waits for this frame too.
    if (T == EDT_OGLES1 || (T == EDT_OGLES2 && !hasExtension(EGLE_APPLE_sync))) {
        gl().glFinish();
        return;
    }
    Ref<IFence>& fence = frameFences[nextFrameFence];
    if (!fence) {
        fence = createFence(0);
    }
    insertFence(fence.get());
    // Flips between 0 and 1, so the slot now selected holds the fence of the frame before, and is
    // also the one to be reused next time.
    nextFrameFence ^= 1u;
    // The frame before this one; no time limit, as at a phone's swap (a
    // failed wait answers at once).
    if (Ref<IFence>& previous = frameFences[nextFrameFence]) {
        previous->wait(UINT64_MAX);
    }
}

// Counts one call per draw, however many passes it takes. Any mode other than 1 counts as 3D and
// is set to 2.
template <uint32_t T>
void CCommonGLDriver<T>::countDrawCall(uint32_t primitives, bool blending) {
    if (renderMode == 1) {
        frameCounters[blending ? EFC_DRAW_2D_B : EFC_DRAW_2D_A] += 1;
    } else {
        frameCounters[blending ? EFC_DRAW_3D_B : EFC_DRAW_3D_A] += 1;
        renderMode = 2;
    }
    frameCounters[EFC_PRIMITIVES] += primitives;
}

// Passes above 255 are refused because getPass takes 8 bits: 256 would wrap round to pass 0.
template <uint32_t T>
const SRenderPass* CCommonGLDriver<T>::getCurrentPass(uint32_t pass) const {
    const CMaterial* material = currentMaterial.get();
    if (material == nullptr || material->getRenderer() == nullptr || pass > 255) {
        return nullptr;
    }
    return material->getRenderer()->getPass(currentTechnique, static_cast<uint8_t>(pass));
}

// Without a material or renderer the answer is 1, so a loop over the passes still runs once. A
// technique that is not found gives 0, and such a loop does nothing.
template <uint32_t T>
uint32_t CCommonGLDriver<T>::getMaterialPassCount() const {
    const CMaterial* material = currentMaterial.get();
    if (material == nullptr || material->getRenderer() == nullptr) {
        return 1;
    }
    const STechnique* t = material->getRenderer()->getTechnique(currentTechnique);
    return t != nullptr ? static_cast<uint32_t>(t->passes.size()) : 0;
}

// The pointer leads into the renderer's own pass and must not be kept beyond it.
template <uint32_t T>
const SRenderState* CCommonGLDriver<T>::getMaterialPassRenderState(uint32_t pass) const {
    const SRenderPass* p = getCurrentPass(pass);
    return p != nullptr ? &p->renderState : nullptr;
}

// Null means that there is no map for this pass; the pointer otherwise leads into the entry of the
// current map.
template <uint32_t T>
const uint8_t* CCommonGLDriver<T>::getMaterialPassAttributeMap(uint32_t pass) const {
    const CMaterialVertexAttributeMap* map = currentAttributeMap.get();
    if (map == nullptr || pass > 255) {
        return nullptr;
    }
    const CPassAttributeMap* entry = map->get(currentTechnique, static_cast<uint8_t>(pass));
    return entry != nullptr ? entry->data() : nullptr;
}

// Commits what has changed, then draws the stream once per pass. EDFL_COMMITTING is set for the
// whole call, so a flush asked for on the way leaves the batch alone.
template <uint32_t T>
void CCommonGLDriver<T>::drawVertexPrimitiveList(CVertexStreams* streams,
                                                 const CPrimitiveStream& primitives,
                                                 uint32_t instanceCount) {
    flags |= EDFL_COMMITTING;
    IRenderTarget* current = getCurrentRenderTarget();
    // A firstClear other than -1 means that a clear is still waiting; it has to be carried out
    // before this draw, even if the target itself is unchanged.
    const bool clearPending = renderTargetTop != nullptr && renderTargetTop->firstClear != -1;
    if (current != boundRenderTarget.get() ||
        (boundRenderTarget != nullptr && boundRenderTarget->isDirty()) || clearPending) {
        commitRenderTarget();
        // Set again so that the rest of the draw is covered whatever the commit has left in the
        // flags.
        flags |= EDFL_COMMITTING;
    }

    const SRenderState* pass0 = getPassRenderState(0);
    const bool blending = pass0 != nullptr ? pass0->getBlend() : renderState.getBlend();
    const bool indexed =
        primitives.getIndexBuffer() != nullptr && primitives.getIndexType() != kNotIndexed;
    countDrawCall(video::getPrimitiveCount(
                      primitives.getPrimitiveType(),
                      indexed ? primitives.getIndexCount() : primitives.getVertexCount()),
                  blending);

    commitFramebufferState();
    if (renderStateDirty) {
        commitRenderState();
    }
    const uint8_t* indexBase = nullptr;
    if (primitives.getIndexBuffer() != nullptr) {
        indexBase = bindBufferObject(primitives.getIndexBuffer());
    }

    // Built at most once per call and only if a pass has no map of its own. The value 255 marks an
    // attribute without a stream, and with no streams at all every entry keeps it.
    uint8_t defaultMap[EVA_COUNT];
    bool defaultMapBuilt = false;
    const uint32_t passes = getPassCount();
    for (uint32_t pass = 0; pass < passes; ++pass) {
        const uint8_t* map = getPassAttributeMap(pass);
        if (map == nullptr) {
            if (!defaultMapBuilt) {
                std::memset(defaultMap, 255, sizeof(defaultMap));
                if (streams != nullptr) {
                    streams->buildAttributeMap(defaultMap);
                }
                defaultMapBuilt = true;
            }
            map = defaultMap;
        }
        // Pass 0 uses the states committed before the loop. Each later pass brings its own shader
        // and, if it has one, its render state, which then stays in renderState after the loop.
        if (pass > 0) {
            applyPassShader(pass);
            if (const SRenderState* state = getPassRenderState(pass)) {
                renderState = *state;
                renderStateDirty = true;
                commitRenderState();
            }
        }
        commitCurrentMaterialIndirectParameters(pass, streams, map);
        const bool instancing = setupArrays(streams, map);
        const SRenderState& applied = appliedRenderState;
        // GL writes depth only while the depth test is on, so the write mask alone does not count.
        // The stencil test below follows the same rule.
        if (applied.getDepthTest() && applied.getDepthWrite()) {
            depthWritten = true;
        }
        if (appliedFramebufferState.getStencilWriteMask() != 0 && applied.getStencilTest()) {
            stencilWritten = true;
        }
        // In drawStream 0 means a plain draw. When setupArrays reports instancing but the caller
        // gave no count, it is raised to 1 so that the instanced GL call is used.
        if (instanceCount != 0 || instancing) {
            if (instanceCount == 0) {
                instanceCount = 1;
            }
            drawStream(primitives, indexBase, instanceCount);
        } else {
            drawStream(primitives, indexBase, 0);
        }
        endPassDraw();
    }
    flags &= ~EDFL_COMMITTING;
}

// Repeats a draw with another primitive stream on top of the states, shader and arrays of the last
// one; none of them is committed here. That is also why blending is read from the applied state.
template <uint32_t T>
void CCommonGLDriver<T>::redrawPrimitives(const CPrimitiveStream& primitives,
                                          uint32_t instanceCount) {
    flags |= EDFL_COMMITTING;
    const bool indexed =
        primitives.getIndexBuffer() != nullptr && primitives.getIndexType() != kNotIndexed;
    countDrawCall(video::getPrimitiveCount(
                      primitives.getPrimitiveType(),
                      indexed ? primitives.getIndexCount() : primitives.getVertexCount()),
                  appliedRenderState.getBlend());
    const uint8_t* indexBase = nullptr;
    if (primitives.getIndexBuffer() != nullptr) {
        indexBase = bindBufferObject(primitives.getIndexBuffer());
    }
    // One instance is drawn as a plain draw, so only counts of 2 and more use the instanced call.
    drawStream(primitives, indexBase, instanceCount < 2 ? 0 : instanceCount);
    flags &= ~EDFL_COMMITTING;
}

// Returns the base to which index offsets are added. For client memory this is its address; for a
// buffer object it is null, since GL then reads the "pointer" as an offset from the start of the
// bound buffer.
template <uint32_t T>
const uint8_t* CCommonGLDriver<T>::bindBufferObject(IBuffer* buffer) {
    if (buffer == nullptr) {
        return nullptr;
    }
    if ((buffer->getUsage() & 0x8Fu) == EBU_NONE) {
        // Client memory: GL reads the pointer as an address only while no
        // buffer object is bound to the target.
        bindBufferCached(buffer->getType(), 0);
        return static_cast<const uint8_t*>(buffer->getClientData());
    }
    static_cast<CBuffer*>(buffer)->bindForDrawing();
    return nullptr;
}

// An instance count of 0 selects the plain call. Counts of 0 or less are dropped, which also
// catches unsigned counts above the signed range that turned negative in the caller's cast.
template <uint32_t T>
void CCommonGLDriver<T>::drawArrays(uint32_t mode, int32_t first, int32_t count,
                                    uint32_t instances) {
    if (count <= 0) {
        return;
    }
    if (instances == 0) {
        gl().glDrawArrays(mode, first, count);
    } else if (T == EDT_OGLES1) {
        // ES 1.1 cannot draw instances: the instanced draw draws nothing.
        return;
    } else if (T == EDT_OGLES3) {
        gl().glDrawArraysInstanced(mode, first, count, static_cast<GLsizei>(instances));
    } else {
        gl().glDrawArraysInstancedEXT(mode, first, count, static_cast<GLsizei>(instances));
    }
}

template <uint32_t T>
void CCommonGLDriver<T>::drawElements(uint32_t mode, int32_t count, uint32_t type,
                                      const void* indices, uint32_t instances) {
    if (count <= 0) {
        return;
    }
    if (instances == 0) {
        gl().glDrawElements(mode, count, type, indices);
    } else if (T == EDT_OGLES1) {
        // ES 1.1 cannot draw instances: the instanced draw draws nothing.
        return;
    } else if (T == EDT_OGLES3) {
        gl().glDrawElementsInstanced(mode, count, type, indices, static_cast<GLsizei>(instances));
    } else {
        gl().glDrawElementsInstancedEXT(mode, count, type, indices,
                                        static_cast<GLsizei>(instances));
    }
}

// Turns a primitive stream into GL calls, drawing points or line loops when the applied polygon
// mode asks for them. Wireframe needs one GL call per shape, since ES has no polygon mode and a
// line loop cannot hold several shapes.
template <uint32_t T>
void CCommonGLDriver<T>::drawStream(const CPrimitiveStream& ps, const uint8_t* indexBase,
                                    uint32_t instances) {
    const uint32_t type = ps.getPrimitiveType();
    // Also keeps the read from kPrimitives inside its nine rows.
    if (type > EPT_QUADS) {
        return;
    }
    const SPrimitiveInfo& info = kPrimitives[type];
    const uint32_t polygonMode = appliedRenderState.getPolygonMode();
    const bool indexed = ps.getIndexBuffer() != nullptr && ps.getIndexType() < 3;

    if (indexed) {
        const uint32_t indexType = ps.getIndexType();
        const GLenum glType = kIndexTypes[indexType];
        const uint32_t indexSize = kIndexSizes[indexType];
        // With a GPU index buffer the "pointer" is the byte offset in it, so
        // the address is computed as an integer rather than from null.
        const uintptr_t first = reinterpret_cast<uintptr_t>(indexBase) + ps.getIndexOffset();
        auto at = [first](uintptr_t byteOffset) {
            return reinterpret_cast<const void*>(first + byteOffset);
        };
        const uint32_t count = ps.getIndexCount();
        if (polygonMode == EPM_POINT) {
            drawElements(GL_POINTS, static_cast<int32_t>(count), glType, at(0), instances);
            return;
        }
        // Points and lines are below EPT_TRIANGLE_STRIP and are drawn as usual in line mode.
        if (polygonMode == EPM_LINE && type >= EPT_TRIANGLE_STRIP) {
            // The subtraction below is unsigned: 1 index less a tail of 2 would wrap to a huge
            // number of windows.
            if (count < info.tail) {
                return;
            }
            // A strip of 5 indices gives (5 - 2) / 1 = 3 loops, starting at 0, 1 and 2; a list of
            // 7 gives 7 / 3 = 2, and the odd index is left out.
            const uint32_t windows = (count - info.tail) / info.step;
            for (uint32_t w = 0; w < windows; ++w) {
                const uint32_t start = w * info.step;
                if (start + info.window > count) {
                    break;
                }
                drawElements(GL_LINE_LOOP, static_cast<int32_t>(info.window), glType,
                             at(static_cast<uintptr_t>(start) * indexSize), instances);
            }
            return;
        }
        if (type == EPT_QUADS) {
            const uint32_t quads = video::getPrimitiveCount(type, count);
            for (uint32_t q = 0; q < quads; ++q) {
                drawElements(GL_TRIANGLE_STRIP, 4, glType,
                             at(static_cast<uintptr_t>(q) * 4u * indexSize), instances);
            }
            return;
        }
        drawElements(info.mode, static_cast<int32_t>(count), glType, at(0), instances);
        return;
    }

    const uint32_t firstVertex = ps.getFirstVertex();
    const uint32_t vertexCount = ps.getVertexCount();
    if (polygonMode == EPM_POINT) {
        drawArrays(GL_POINTS, static_cast<int32_t>(firstVertex), static_cast<int32_t>(vertexCount),
                   instances);
        return;
    }
    if (polygonMode == EPM_LINE && type >= EPT_TRIANGLE_STRIP) {
        // Only whole windows: a window reaching past the end vertex would
        // read vertices the streams do not have.
        const uint64_t end = ps.getEndVertex();
        for (uint64_t start = firstVertex; start + info.window <= end; start += info.step) {
            drawArrays(GL_LINE_LOOP, static_cast<int32_t>(start), static_cast<int32_t>(info.window),
                       instances);
        }
        return;
    }
    if (type == EPT_QUADS || type == EPT_QUAD_STRIP) {
        // Cuts off vertices that do not complete a quad or a pair: 10 vertices of a list become 8,
        // and 7 of a strip become 6.
        const uint32_t usable = type == EPT_QUADS ? vertexCount & ~3u : vertexCount & ~1u;
        const uint32_t quads = video::getPrimitiveCount(type, usable);
        const uint32_t advance = type == EPT_QUADS ? 4u : 2u;
        // 16-bit indices reach 65535: quads beyond are not drawn.
        if (quads == 0 || firstVertex + usable > 65536u) {
            return;
        }
        // A list's quad runs round b, b+1, b+2, b+3 and is split on the
        // diagonal 1-3; a strip's runs round b, b+1, b+3, b+2 and is split
        // on 1-2. The list's pattern on a strip would leave a corner empty.
        const uint16_t c = type == EPT_QUADS ? 3 : 2;
        const uint16_t d = type == EPT_QUADS ? 2 : 3;
        // Two triangles, six indices, for each quad. With b = 0 a list's quad becomes 0, 1, 3 and
        // 3, 1, 2; a strip's becomes 0, 1, 2 and 2, 1, 3.
        std::vector<uint16_t> indices(static_cast<size_t>(quads) * 6u);
        for (uint32_t q = 0; q < quads; ++q) {
            const uint16_t b = static_cast<uint16_t>(firstVertex + q * advance);
            uint16_t* out = &indices[static_cast<size_t>(q) * 6u];
            out[0] = b;
            out[1] = static_cast<uint16_t>(b + 1);
            out[2] = static_cast<uint16_t>(b + c);
            out[3] = static_cast<uint16_t>(b + c);
            out[4] = static_cast<uint16_t>(b + 1);
            out[5] = static_cast<uint16_t>(b + d);
        }
        // Client-memory indices: no element buffer may be bound.
        bindBufferCached(EBT_INDEX, 0);
        // GL reads client-side indices during the call, so the vector may be freed on return.
        drawElements(GL_TRIANGLES, static_cast<int32_t>(indices.size()), GL_UNSIGNED_SHORT,
                     indices.data(), instances);
        return;
    }
    drawArrays(info.mode, static_cast<int32_t>(firstVertex), static_cast<int32_t>(vertexCount),
               instances);
}

// The member definitions are in this source file, so a driver type used elsewhere links only if it
// is instantiated here.
template class CCommonGLDriver<2>;
template class CCommonGLDriver<8>;
template class CCommonGLDriver<16>;

}  // namespace vertix::video
