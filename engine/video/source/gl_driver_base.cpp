/*
 * Holds the parts of the GL driver that do not depend on the ES version: live textures, cached
 * buffer bindings, coordinate conversion, and the sending of render and framebuffer state. State
 * is kept twice, as the wanted record and as the record last applied; a commit compares the two,
 * sends what differs, and clears the dirty flag. Extensions must be set up before features,
 * because the second step reads the version and flags stored by the first. Texture tracking is
 * guarded by a mutex, and bound buffer names are read and written atomically, because other
 * threads use them.
 */
#include "vertix/video/gl_driver_base.h"

#include <atomic>

#include "vertix/idevice.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_render_state.h"
#include "vertix/video/gl_texture.h"

namespace vertix::video {

namespace {

// Indexed by buffer type, so the order has to follow the type numbers. getGLBufferTarget and
// bindBufferCached both check the range before they look in here.
const GLenum kBufferTargets[CCommonGLDriverBase::kBufferTypeCount] = {
    GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER,
    GL_TRANSFORM_FEEDBACK_BUFFER};

const GLenum kDriverFrontFaces[2] = {GL_CCW, GL_CW};

}  // namespace

CCommonGLDriverBase::CCommonGLDriverBase(IDevice* device, CShaderManager* shaderManager)
    : IVideoDriver(device, shaderManager) {}

CCommonGLDriverBase::~CCommonGLDriverBase() {
    // Textures still held elsewhere lose their GL objects now, while the
    // driver's context is there, and forget the driver.
    std::vector<CTexture*> remaining;
    {
        // The list is emptied under the lock, but the textures are detached after it is released.
        // A call back into untrackTexture would then neither lock the mutex a second time nor
        // change the vector being walked.
        std::lock_guard<std::mutex> guard(liveTexturesLock_);
        remaining.swap(liveTextures_);
    }
    for (CTexture* texture : remaining) {
        texture->detachFromDriver();
    }
}

// Only the raw pointer is stored, with no reference taken, so a texture must be untracked before
// it is destroyed. Adding the same texture twice makes two entries.
void CCommonGLDriverBase::trackTexture(CTexture* texture) {
    std::lock_guard<std::mutex> guard(liveTexturesLock_);
    liveTextures_.push_back(texture);
}

// The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B. One
// entry at most is removed, and an unknown texture is ignored.
void CCommonGLDriverBase::untrackTexture(CTexture* texture) {
    std::lock_guard<std::mutex> guard(liveTexturesLock_);
    for (size_t i = 0; i < liveTextures_.size(); ++i) {
        if (liveTextures_[i] == texture) {
            liveTextures_[i] = liveTextures_.back();
            liveTextures_.pop_back();
            return;
        }
    }
}

uint32_t CCommonGLDriverBase::getLiveTextureCount() const {
    std::lock_guard<std::mutex> guard(liveTexturesLock_);
    return static_cast<uint32_t>(liveTextures_.size());
}

// A limit of 0, also used when there is no device, means no cap on the version. When
// initGLExtensions fails it returns 0, and contextVersion keeps its old value.
uint32_t CCommonGLDriverBase::initExtensions(const char* versionText, const char* extensionsText) {
    const uint32_t limit = device != nullptr ? device->getCreationParameters().maxOpenGLVersion : 0;
    const uint32_t version =
        initGLExtensions(getDriverType(), limit, versionText, extensionsText, extensions);
    if (version != 0) {
        contextVersion = version;
    }
    return version;
}

// Must run after initExtensions, since contextVersion and extensions are read here. The result of
// computeGLFeatures says whether multisampled rendering needs a separate resolve.
void CCommonGLDriverBase::initFeatures(const SDriverLimits& driverLimits, float anisotropy) {
    maxAnisotropy = anisotropy;
    SGLFeatureLimits l;
    l.textureUnits = driverLimits.textureUnits;
    l.stencilBits = driverLimits.stencilBits;
    l.maxSamples = driverLimits.maxSamples;
    needsMultisampleResolve =
        computeGLFeatures(getDriverType(), contextVersion, extensions, l, features) ? 1 : 0;
}

uint32_t CCommonGLDriverBase::getBoundBuffer(uint32_t type) const {
    if (type >= kBufferTypeCount) {
        return 0;
    }
    // Only the frame thread writes the entries; buffer code on other threads
    // compares against them, so they are read and written atomically. A
    // full barrier after the read would order nothing more and costs as much
    // as the rest of a draw's array set-up.
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(boundBuffers[type]))
        .load(std::memory_order_acquire);
}

// Binds only when the cached name differs; force sends the call anyway, for when GL's real binding
// may not match the cache. The plain read in the test is enough because only the frame thread
// writes these entries. Types out of range are ignored.
void CCommonGLDriverBase::bindBufferCached(uint32_t type, uint32_t name, bool force) {
    if (type >= kBufferTypeCount) {
        return;
    }
    if (force || boundBuffers[type] != name) {
        gl().glBindBuffer(kBufferTargets[type], name);
        std::atomic_ref<uint32_t>(boundBuffers[type]).store(name, std::memory_order_release);
    }
}

uint32_t CCommonGLDriverBase::getGLBufferTarget(uint32_t type) {
    return type < kBufferTypeCount ? kBufferTargets[type] : GL_ARRAY_BUFFER;
}

IVideoDriver::IFramebuffer* CCommonGLDriverBase::getScreenFramebuffer() const {
    return static_cast<IFramebuffer*>(getScreenRenderTarget(0));
}

// Either of the two screen render targets counts. With no current target the answer is false.
bool CCommonGLDriverBase::isScreenCurrent() const {
    const IRenderTarget* current = getCurrentRenderTarget();
    return current != nullptr &&
           (current == getScreenRenderTarget(0) || current == getScreenRenderTarget(1));
}

// Turns a rectangle measured from the top into GL's, measured from the bottom. Off screen the
// corner passes through unchanged unless forceConvert is set; then screen target 0 does the
// mapping. When it returns false, width and height have been written but x and y have not.
bool CCommonGLDriverBase::screenToDeviceRect(const core::rect<int32_t>& r, int32_t& x, int32_t& y,
                                             int32_t& width, int32_t& height, bool allowEmpty,
                                             bool forceConvert) const {
    width = r.getWidth();
    height = r.getHeight();
    if (!allowEmpty && (width < 1 || height < 1)) {
        return false;
    }
    const bool screenCurrent = isScreenCurrent();
    const IRenderTarget* current = getCurrentRenderTarget();
    if (!screenCurrent && !forceConvert) {
        x = r.upperLeftCorner.x;
        y = r.upperLeftCorner.y;
        return true;
    }
    const IFramebuffer* screen =
        screenCurrent ? static_cast<const IFramebuffer*>(current) : getScreenFramebuffer();
    if (screen == nullptr) {
        x = r.upperLeftCorner.x;
        y = r.upperLeftCorner.y;
        return true;
    }
    core::rect<int32_t> mapped = r;
    screen->screen2Device(mapped);
    int32_t deviceHeight = screen->getSize().height + screen->getMargin().height;
    // On an odd orientation the sides trade places, so the device height comes from the screen's
    // width. A 100 by 50 rectangle becomes 50 by 100 on an 800 by 480 screen without margins; with
    // a mapped top of 10, y is 800 - 10 - 100 = 690.
    if (screenCurrent && (screen->getOrientation() & 1) != 0) {
        deviceHeight = screen->getSize().width + screen->getMargin().width;
        std::swap(width, height);
    }
    x = mapped.upperLeftCorner.x;
    // On a device height of 480, a rectangle with top 10 and height 100 gets y = 370, its bottom
    // edge counted from below.
    y = deviceHeight - mapped.upperLeftCorner.y - height;
    return true;
}

// Maps pixels, with y running down, to clip space. Target sides below 1 are raised to 1, so the
// divisions are always defined.
void CCommonGLDriverBase::set2DProjection() {
    const IRenderTarget* target = getCurrentRenderTarget();
    float w = 1.0f;
    float h = 1.0f;
    if (target != nullptr) {
        w = static_cast<float>(target->getSize().width > 0 ? target->getSize().width : 1);
        h = static_cast<float>(target->getSize().height > 0 ? target->getSize().height : 1);
    }
    core::CMatrix4<float> m;
    for (int i = 0; i < 16; ++i) {
        m[i] = 0.0f;
    }
    m[0] = 2.0f / w;
    m[5] = -2.0f / h;
    m[10] = -1.0f;
    // Shifts everything by 0.375 pixel to the right and down. At width 800 the scale is 0.0025 and
    // this offset is -0.9990625, so pixel 0 lands just inside the left edge at -1.
    m[12] = 0.375f * 2.0f / w - 1.0f;
    m[13] = 1.0f - 0.375f * 2.0f / h;
    m[14] = -0.0f;
    m[15] = 1.0f;
    transforms[ETS_PROJECTION] = m;
    setTransformImpl(ETS_PROJECTION, m, currentBoundingBox, 0);
}

// Negates the four elements that make up the y result, so a point at clip y 0.5 ends at -0.5.
// Applying it twice undoes it.
void CCommonGLDriverBase::applyFlipY(core::CMatrix4<float>& matrix) const {
    if (flipY) {
        matrix[1] = -matrix[1];
        matrix[5] = -matrix[5];
        matrix[9] = -matrix[9];
        matrix[13] = -matrix[13];
    }
}

void CCommonGLDriverBase::commitFramebufferState() {
    if (!framebufferStateDirty) {
        return;
    }
    const SFramebufferState& p = framebufferState;
    SFramebufferState& a = appliedFramebufferState;
    // Depth range and stencil write mask are compared and sent here; applyFramebufferState gets
    // both records for the rest. The wanted record is copied over the applied one only afterwards,
    // since that would erase the differences.
    if (p.depthNear != a.depthNear || p.depthFar != a.depthFar) {
        gl().glDepthRangef(p.depthNear, p.depthFar);
    }
    if (p.getStencilWriteMask() != a.getStencilWriteMask()) {
        gl().glStencilMask(p.getStencilWriteMask());
    }
    applyFramebufferState(p, a);
    a = p;
    framebufferStateDirty = false;
}

namespace {

// Field by field, as the application compares them: equal words and equal
// floats (a NaN never equals itself and is always sent again).
bool sameRenderState(const SRenderState& p, const SRenderState& a) {
    return p.word0 == a.word0 && p.word1 == a.word1 && p.word2 == a.word2 &&
           p.blendColor == a.blendColor && p.alphaReference == a.alphaReference &&
           p.lineWidth == a.lineWidth && p.pointSize == a.pointSize &&
           p.polygonOffsetFactor == a.polygonOffsetFactor &&
           p.polygonOffsetUnits == a.polygonOffsetUnits && p.sampleCoverage == a.sampleCoverage;
}

}  // namespace

void CCommonGLDriverBase::commitRenderState() {
    // A material switch marks the state dirty even when the new pass has the
    // same record as the one applied. Then nothing differs and nothing is
    // sent, except where the alpha test follows the current shader's flags
    // or ES 1.1 sends blend factors that equal the applied ones: those go
    // the whole way.
    if (!features.test(EDF_ALPHA_TEST) && sameRenderState(renderState, appliedRenderState) &&
        getDriverType() != EDT_OGLES1) {
        // Equal values can still differ in their bits, as 0.0 and -0.0 do, so the record is copied
        // even on this path.
        appliedRenderState = renderState;
        renderStateDirty = false;
        return;
    }
    SGLRenderStateContext context;
    context.flipY = flipY;
    context.hasAlphaTestFeature = features.test(EDF_ALPHA_TEST);
    context.shaderCurrent = getCurrentShaderFlags(context.shaderFlags);
    // These two go in by address, so applyRenderState works on the driver's own alpha test values
    // and not on copies.
    context.alphaTestEnabled = &alphaTestEnabled;
    context.alphaFunction = &alphaFunction;
    context.fixedFunction = getDriverType() == EDT_OGLES1;
    context.blendEquation = features.test(EDF_BLEND_EQUATION);
    context.blendSeparate = features.test(EDF_BLEND_SEPARATE);
    context.maxLineWidth = limits.maxLineWidth;
    applyRenderState(renderState, appliedRenderState, context);
    renderStateDirty = false;
}

void CGLScreenFramebuffer::bind() {
    auto* driver = static_cast<CCommonGLDriverBase*>(driver_);
    if (driver->queryFeature(EDF_FRAMEBUFFER_OBJECT)) {
        gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    } else {
        driver->clearBuffers(0xFFFFFFFFu);
    }
    core::rect<int32_t> viewport = viewport_;
    driver->setViewport(viewport);
    driver->setScissor(scissorEnabled_, scissor_);
    // The screen is drawn unflipped. Turning the flip off also reverses which winding faces front,
    // so the front face is sent again without the swap.
    if (driver->getFlipY()) {
        driver->setFlipY(false);
        gl().glFrontFace(kDriverFrontFaces[driver->getAppliedRenderState().getFrontFace() & 1u]);
    }
    // Sent after the flip flag is settled, because applyFlipY changes a matrix only while that
    // flag is set.
    driver->setTransform(ETS_PROJECTION, driver->getTransform(ETS_PROJECTION), 0);
    dirty_ = false;
}

void CGLScreenFramebuffer::unbind(bool, IRenderTarget*) {
    driver_->setTransform(ETS_PROJECTION, driver_->getTransform(ETS_PROJECTION), 0);
}

// Sends the applied records to GL without comparing anything, which brings GL back in line with
// what the commits believe is set. Wanted but uncommitted changes are not used and stay pending.
void CCommonGLDriverBase::resendCommonShadowState() {
    const SRenderState& a = appliedRenderState;
    const SFramebufferState& f = appliedFramebufferState;
    const auto enable = [](GLenum capability, bool on) {
        if (on) {
            gl().glEnable(capability);
        } else {
            gl().glDisable(capability);
        }
    };
    const uint32_t mask = f.getColorMask();
    gl().glColorMask((mask & 1u) ? GL_TRUE : GL_FALSE, (mask & 2u) ? GL_TRUE : GL_FALSE,
                     (mask & 4u) ? GL_TRUE : GL_FALSE, (mask & 8u) ? GL_TRUE : GL_FALSE);
    // Channels from 0 to 255 are scaled to 0 to 1, so 255 gives 1.0 and 51 gives 0.2.
    const SColor clear(f.clearColor);
    constexpr float k = 1.0f / 255.0f;
    gl().glClearColor(clear.getChannel(0) * k, clear.getChannel(1) * k, clear.getChannel(2) * k,
                      clear.getChannel(3) * k);
    enable(GL_CULL_FACE, a.getCull());
    gl().glCullFace(getGLCullFace(a.getCullFace()));
    constexpr GLenum kShadowFrontFaces[2] = {GL_CCW, GL_CW};
    // The flip swaps the winding: front face 0 picks GL_CCW normally and GL_CW while flipY is set.
    gl().glFrontFace(kShadowFrontFaces[(a.getFrontFace() ^ (flipY ? 1u : 0u)) & 1u]);
    enable(GL_DEPTH_TEST, a.getDepthTest());
    gl().glDepthFunc(getGLCompareFunc(a.getDepthFunc()));
    gl().glDepthMask(a.getDepthWrite() ? GL_TRUE : GL_FALSE);
    gl().glClearDepthf(f.clearDepth);
    gl().glDepthRangef(f.depthNear, f.depthFar);
    enable(GL_DITHER, f.getDither());
    // Clamped again here, because the applied record is not assumed to hold a width within the
    // limit.
    gl().glLineWidth(clampLineWidth(a.lineWidth, limits.maxLineWidth));
    enable(GL_POLYGON_OFFSET_FILL, a.getPolygonOffsetFill());
    gl().glPolygonOffset(a.polygonOffsetFactor, a.polygonOffsetUnits);
    enable(GL_SAMPLE_ALPHA_TO_COVERAGE, a.getAlphaToCoverage());
    enable(GL_SAMPLE_COVERAGE, a.getSampleCoverageOn());
    gl().glSampleCoverage(a.sampleCoverage, a.getSampleCoverageInvert() ? GL_TRUE : GL_FALSE);
    enable(GL_SCISSOR_TEST, scissorEnabled != 0);
    gl().glScissor(scissorCache[0], scissorCache[1], scissorCache[2], scissorCache[3]);
    enable(GL_STENCIL_TEST, a.getStencilTest());
    gl().glStencilFunc(getGLCompareFunc(a.getStencilFunc()), static_cast<GLint>(a.getStencilRef()),
                       a.getStencilMask());
}

}  // namespace vertix::video
