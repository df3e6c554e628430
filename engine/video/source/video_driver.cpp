/*
 * Holds the shared half of a video driver: it checks and records what callers ask for and leaves
 * the drawing work to the Impl methods. A frame runs through beginScene, endScene and
 * presentFrame. Render targets sit on a stack whose bottom entry is the screen; pushing a target
 * or asking for a clear only records it, and commitRenderTarget later binds the top target and
 * runs its clears in order. Calls that change state mid-scene flush the 2D batch first, so that
 * what was gathered is drawn under the old state.
 */
#include "vertix/video/video_driver.h"

#include <algorithm>
#include <cmath>

#include "kqf/app.h"
#include "kqf/task_thread.h"
#include "vertix/idevice.h"
#include "vertix/logger.h"
#include "vertix/timer.h"
#include "vertix/video/c2d_drawer.h"
#include "vertix/video/global_material_parameter_manager.h"
#include "vertix/video/image.h"
#include "vertix/video/light.h"
#include "vertix/video/lookup_table_manager.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/screen_framebuffer.h"
#include "vertix/video/shader_manager.h"
#include "vertix/video/texture_manager.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::video {

namespace {

kqf::App* app() {
    // The callers below test the result for null before they use it.
    return kqf::App::GetInstance();
}

}  // namespace

// ---- Frame statistics ----

void SFrameStatistics::registerFrame(uint64_t now, const uint32_t counters[kCounterCount]) {
    ++framesInWindow;
    // Entry 0 of the counters is the primitive count; it feeds the running total as well as the
    // current window.
    totalPrimitives += counters[0];
    primitivesInWindow += counters[0];
    for (uint32_t i = 0; i < kCounterCount; ++i) {
        lastFrame[i] = counters[i];
    }
    const uint32_t elapsed = static_cast<uint32_t>(now - windowStart);
    // Times are in milliseconds. The rates stay as they were until a window has lasted at least
    // 1500 of them, which also keeps the division below away from zero.
    if (elapsed < 1500) {
        return;
    }
    const float perMillisecond = 1.0f / static_cast<float>(elapsed);
    // Rounded up: 91 frames in 1500 ms are 60.67 per second and give 61.
    frameRate = static_cast<uint32_t>(
        std::ceil(static_cast<float>(framesInWindow) * 1000.0f * perMillisecond));
    primitivesPerSecond = static_cast<uint32_t>(
        std::ceil(static_cast<float>(primitivesInWindow) * 1000.0f * perMillisecond));
    framesInWindow = 0;
    primitivesInWindow = 0;
    windowStart = now;
}

// ---- Construction ----

IVideoDriver::IVideoDriver(IDevice* device, CShaderManager* shaderManager,
                           CMaterialRendererManager* materialRendererManager,
                           CTextureManager* textureManager, CLookupTableManager* lookupTableManager,
                           CGlobalMaterialParameterManager* globalParameters, CLight* light)
    : defaultLight(light),
      device(device),
      shaderManager(shaderManager),
      materialRendererManager(materialRendererManager),
      textureManager(textureManager),
      lookupTableManager(lookupTableManager),
      globalParameters(globalParameters) {
    if (device != nullptr && device->getCreationParameters().programBinaries) {
        options = EDO_TEXTURE_DEFAULT | EDO_PROGRAM_BINARIES;
    }
    if (shaderManager != nullptr) {
        shaderManager->init(this, true);
    }
    if (!defaultLight) {
        // Every DynamicLight parameter without a bound light holds this one:
        // black, so that an unbound light adds nothing.
        defaultLight = CLight::create();
        defaultLight->ambient = SColorf(0.0f, 0.0f, 0.0f, 0.0f);
        defaultLight->diffuse = SColorf(0.0f, 0.0f, 0.0f, 0.0f);
        defaultLight->specular = SColorf(0.0f, 0.0f, 0.0f, 0.0f);
        defaultLight->type = ELT_AMBIENT;
    }
    // A manager passed in stays the caller's. One made here sets its ownership flag, and the
    // destructor deletes just the flagged ones. The member needs this-> because the parameter of
    // the same name hides it.
    if (this->materialRendererManager == nullptr) {
        this->materialRendererManager = new CMaterialRendererManager();
        flags |= EDFL_OWNS_MATERIAL_RENDERER_MANAGER;
    }
    if (this->textureManager == nullptr) {
        // The driver is still under construction here: a virtual call made on it from the
        // manager's constructor would reach this class's version, not a derived driver's.
        this->textureManager = new CTextureManager(this);
        flags |= EDFL_OWNS_TEXTURE_MANAGER;
    }
    if (this->lookupTableManager == nullptr) {
        this->lookupTableManager = new CLookupTableManager(this);
        flags |= EDFL_OWNS_LOOKUP_TABLE_MANAGER;
    }
    if (this->globalParameters == nullptr) {
        this->globalParameters = new CGlobalMaterialParameterManager(this);
        flags |= EDFL_OWNS_GLOBAL_PARAMETERS;
    }
}

IVideoDriver::~IVideoDriver() {
    // Global values hold texture and light references: they go while the
    // texture manager is still there to take its textures back.
    if ((flags & EDFL_OWNS_GLOBAL_PARAMETERS) && globalParameters != nullptr) {
        globalParameters->dropAllParameters();
    }
    if (shaderManager != nullptr) {
        shaderManager->releaseUnusedShaderExtensions();
    }
    if (flags & EDFL_OWNS_MATERIAL_RENDERER_MANAGER) {
        delete materialRendererManager;
    }
    if (flags & EDFL_OWNS_TEXTURE_MANAGER) {
        delete textureManager;
    }
    if (flags & EDFL_OWNS_LOOKUP_TABLE_MANAGER) {
        delete lookupTableManager;
    }
    if (flags & EDFL_OWNS_GLOBAL_PARAMETERS) {
        // Deleted after the texture manager, which works because its values were dropped at the
        // top of the destructor.
        delete globalParameters;
    }
    // The driver always owns its shader manager.
    delete shaderManager;
    // Nulled before the render targets go, so that code reading the member while they are released
    // does not find a deleted manager.
    shaderManager = nullptr;
    for (SRenderTargetEntry& entry : renderTargetStack) {
        entry.target.reset();
    }
}

// The feature set must be filled in before this call, since the start options are read from it.
// setOption still masks them with allowedOptions.
void IVideoDriver::initDriver(IRenderTarget* screenTarget, const SDriverLimits& driverLimits) {
    limits = driverLimits;
    if (features.test(EDF_START_OPTION_128)) {
        setOption(EDO_TEXTURE_WARM_UP, true);
    }
    if (features.test(EDF_START_OPTION_256)) {
        setOption(EDO_MATERIAL_WARM_UP, true);
    }
    pushRenderTarget(screenTarget);
    // Recorded as bound without calling bind: the first commit binds the screen target only if it
    // is dirty or another target has been bound in between.
    boundRenderTarget = screenTarget;
    screenTargets[0] = screenTarget;
    registerGlobalParameters();
}

void IVideoDriver::releaseDriverResources() {
    // The device's drawer lets go of the textures its materials hold.
    if (device != nullptr && device->get2DDrawer() != nullptr) {
        device->get2DDrawer()->releaseTextures();
    }
    release2DResources();
    releaseMaterialBinding();
    warmUpStreams = nullptr;
    unregisterGlobalParameters();
    screenTargets[0].reset();
    screenTargets[1].reset();
    boundRenderTarget.reset();
    // The flag speaks about the bound target, so it goes together with that reference.
    poppedTarget = false;
    // A texture manager that was passed in keeps its textures, as it belongs to someone else.
    if (flags & EDFL_OWNS_TEXTURE_MANAGER) {
        textureManager->removeAllTextures();
    }
    if (shaderManager != nullptr) {
        shaderManager->unloadShaders();
    }
}

// ---- The frame ----

bool IVideoDriver::beginScene(int32_t screen) {
    if (screen < 0 || screen > 1) {
        return false;
    }
    // The main screen needs no change to the stack: presentFrame has already put its target back
    // at the bottom after an external frame.
    if (screen == 0) {
        flags |= EDFL_IN_SCENE;
        for (uint32_t& counter : frameCounters) {
            counter = 0;
        }
        // Needed only when the last presented frame was on the external screen; previousScreen is
        // kept for this test.
        if (previousScreen >= 1 && app() != nullptr) {
            app()->PrepareScreen(0);
        }
        return true;
    }
    // Without a size for the external screen there is nothing to create a target from. One zero
    // side alone does not stop the call here.
    if (externalScreenSize.width == 0 && externalScreenSize.height == 0) {
        return false;
    }
    // Made on first use and kept for later frames, until releaseDriverResources drops it.
    if (!screenTargets[1]) {
        screenTargets[1] =
            createScreenRenderTarget(externalScreenSize, app() ? app()->GetFrameBuffer(1) : 0);
        // A driver that cannot make the external screen's target draws
        // nothing there rather than leaving the stack without a bottom.
        if (!screenTargets[1]) {
            return false;
        }
    }
    flags |= EDFL_IN_SCENE;
    for (uint32_t& counter : frameCounters) {
        counter = 0;
    }
    // Replaces the bottom entry in place, so targets pushed above it are untouched.
    renderTargetStack[0].target = screenTargets[1];
    if (renderTargetTop == nullptr) {
        renderTargetTop = &renderTargetStack[0];
    }
    if (app() != nullptr) {
        app()->PrepareScreen(1);
    }
    // Set last, so every refusal above leaves the main screen current. It selects the statistics
    // in endScene and the screen that present shows.
    currentScreen = 1;
    return true;
}

bool IVideoDriver::endScene() {
    // A clear with no drawing after it is still waiting in its record; without this commit a frame
    // that only clears would show the old contents.
    if (renderTargetTop != nullptr && renderTargetTop->firstClear >= 0) {
        commitWithFlag();
    }
    screenStatistics[currentScreen].registerFrame(CTimer::getRealTime(), frameCounters);
    flags &= ~EDFL_IN_SCENE;
    return true;
}

void IVideoDriver::presentFrame(uint32_t buffers) {
    if (renderTargetTop != nullptr && renderTargetTop->firstClear >= 0) {
        // Catches clears recorded after endScene, which would otherwise run after the frame had
        // been shown.
        commitWithFlag();
    }
    present(buffers);
    // Taken before currentScreen is reset below; in the other order the next beginScene(0) could
    // not tell that the external screen came before it.
    previousScreen = currentScreen;
    if (currentScreen != 0) {
        renderTargetStack[0].target = screenTargets[0];
        currentScreen = 0;
    }
}

void IVideoDriver::present(uint32_t buffers) {
    if (app() != nullptr) {
        app()->PresentScreen(currentScreen);
    }
    if (buffers != 0) {
        // This records the clear for a later commit, so it does not touch the frame just
        // presented.
        clearBuffers(buffers);
    }
}

Ref<IRenderTarget> IVideoDriver::createScreenRenderTarget(const core::dimension2d<uint32_t>&,
                                                          uint32_t) {
    // With this version beginScene(1) returns false, since there is no target to draw into.
    return nullptr;
}

void IVideoDriver::setScreenSize(const core::dimension2d<uint32_t>& newSize) {
    // The cast gives null both for an empty entry and for a target that is not a framebuffer, and
    // then the call does nothing.
    auto* screen = dynamic_cast<IFramebuffer*>(renderTargetStack[0].target.get());
    if (screen == nullptr) {
        return;
    }
    screen->resize(static_cast<int32_t>(newSize.width), static_cast<int32_t>(newSize.height));
    // The size is read back after the resize, so what is stored is what the framebuffer reports.
    // Negative sides become 0 before the unsigned cast, which would turn them into huge values.
    if (currentScreen == 1) {
        externalScreenSize = core::dimension2d<uint32_t>(
            static_cast<uint32_t>(std::max(screen->getSize().width, 0)),
            static_cast<uint32_t>(std::max(screen->getSize().height, 0)));
    }
}

void IVideoDriver::applyScreenOrientation(core::CMatrix4<float>& matrix) const {
    // Only drawing to the bottom entry is turned; targets pushed above it keep their matrix, and
    // so does an empty stack.
    if (renderTargetTop != &renderTargetStack[0]) {
        return;
    }
    const auto* screen = dynamic_cast<const IFramebuffer*>(renderTargetStack[0].target.get());
    if (screen == nullptr) {
        return;
    }
    const int32_t o = screen->getOrientation();
    for (uint32_t i = 0; i < 4; ++i) {
        float* group = &matrix[4 * i];
        // Works on the first two values of each group of four. (x, y) becomes (-y, x) for
        // orientation 1, (-x, -y) for 2 and (y, -x) for 3. The swap has to come before the sign
        // changes, or the wrong value would be negated.
        if (o == 1 || o == 3) {
            std::swap(group[0], group[1]);
        }
        if (o == 2 || o == 3) {
            group[1] = -group[1];
        }
        if (o == 1 || o == 2) {
            group[0] = -group[0];
        }
    }
}

// ---- Resource creation ----

Ref<IBuffer> IVideoDriver::createBuffer(const IBuffer::SDescription& description) {
    // The low four bits carry the buffer type; the feature tests look at these alone, while the
    // full value is passed on.
    const uint32_t type = description.type & 0xFu;
    if ((type == EBT_PIXEL_PACK || type == EBT_PIXEL_UNPACK) &&
        !features.test(EDF_PIXEL_BUFFER_OBJECT)) {
        return nullptr;
    }
    if (type == 4 && !features.test(EDF_BUFFER_TYPE_4)) {
        return nullptr;
    }
    // Only the plain usages have a fallback: a value with access flags or
    // EBU_NONE is handed on as it is.
    const uint32_t usage = description.usage;
    if (usage <= EBU_STREAM_COPY) {
        // The plain usages come in groups of three, and subtracting the kind leads to the first of
        // the group: 4 (kind 1) and 5 (kind 2) both fall back to 3.
        const uint32_t kind = usage % 3;
        uint32_t substitute = usage;
        if (kind == 1 && !features.test(EDF_BUFFER_USAGE_READ)) {
            substitute = usage - 1;
        } else if (kind == 2 && !features.test(EDF_BUFFER_USAGE_COPY)) {
            substitute = usage - 2;
        } else if (kind == 2 && description.clientData != nullptr) {
            // Only a warning: the buffer is still created with the usage and data given.
            log("Buffers with EBU_*__COPY usage should not have client data", ELL_WARNING);
        }
        if (substitute != usage) {
            logf(ELL_ERROR,
                 "Buffer usage %s not supported, using %s instead, and hope for the best",
                 getBufferUsageName(usage).c_str(), getBufferUsageName(substitute).c_str());
            // The caller's description is const, so the substitute goes into a copy.
            IBuffer::SDescription copy = description;
            copy.usage = substitute;
            return createBufferImpl(copy);
        }
    }
    return createBufferImpl(description);
}

uint32_t IVideoDriver::checkRenderTargetSamples(uint32_t mode) {
    if (mode == EAAM_INHERITED) {
        const kqf::CreationSettings* settings =
            app() != nullptr ? app()->GetCreationSettings() : nullptr;
        const int32_t setting = settings != nullptr ? settings->msaa : 0;
        // A setting outside 0 to 5 becomes EAAM_UNKNOWN rather than being passed on as a mode.
        // With no application or settings the value is 0.
        mode = setting >= 0 && setting <= 5 ? static_cast<uint32_t>(setting) : EAAM_UNKNOWN;
    }
    // Without multisampling every mode but EAAM_NONE, including EAAM_UNKNOWN, ends in the warning
    // and EAAM_NONE.
    if (mode == EAAM_NONE || features.test(EDF_MULTISAMPLE)) {
        return mode;
    }
    logf(ELL_WARNING, "render target multisampling not supported, using %s instead of %s",
         getAntialiasingModeName(EAAM_NONE), getAntialiasingModeName(mode));
    return EAAM_NONE;
}

Ref<IRenderTarget> IVideoDriver::createRenderTargetForTexture(
    const boost::intrusive_ptr<ITexture>& texture, uint8_t level, uint32_t mode) {
    SRenderTargetDescription description;
    description.texture = texture;
    description.level = level;
    // The checked mode is stored, so the target may have less antialiasing than the caller asked
    // for.
    description.antialiasing = checkRenderTargetSamples(mode);
    description.keepFrontFace = 0;
    return createRenderTargetImpl(description);
}

Ref<IRenderTarget> IVideoDriver::createRenderTargetWithSamples(uint32_t mode) {
    SRenderTargetDescription description;
    description.antialiasing = checkRenderTargetSamples(mode);
    return createRenderTargetImpl(description);
}

namespace {

bool isPowerOfTwoSide(uint32_t value) {
    // Masking with value - 1 clears the lowest set bit: 64 & 63 is 0, but 96 & 95 is 64. Zero
    // needs its own test because it would pass the mask.
    return value != 0 && (value & (value - 1)) == 0;
}

}  // namespace

bool IVideoDriver::checkTextureSupport(const char* name,
                                       const STextureDescription& description) const {
    // A null name becomes an empty one, because printing null through %s is undefined.
    name = name != nullptr ? name : "";
    const uint32_t format = description.pixelFormat;
    const uint32_t type = description.type;
    const uint32_t width = description.width;
    const uint32_t height = description.height;
    const uint32_t depth = description.depth;
    // Format and type are checked for range first, since the steps below use them for lookups.
    if (format >= EPF_UNKNOWN) {
        logf(ELL_ERROR, "adding texture %s: unknown pixel format", name);
        return false;
    }
    // The texture type features must follow each other in the order of the type values, starting
    // at EDF_TEXTURE_1D, because the type is added to that one.
    if (type >= ETT_COUNT || !features.test(EDF_TEXTURE_1D + type)) {
        logf(ELL_ERROR, "adding texture %s: %s type not supported", name, getTextureTypeName(type));
        return false;
    }
    if (width == 0 || height == 0 || depth == 0) {
        logf(ELL_ERROR, "adding texture %s: null dimension not supported (provided: %dx%dx%u)",
             name, static_cast<int>(width), static_cast<int>(height), depth);
        return false;
    }
    // Cube maps must be square whatever the features say; other types only where non-square
    // textures are missing. Depth is compared for 3D textures alone.
    if (type == ETT_CUBE_MAP || !features.test(EDF_TEXTURE_NON_SQUARE)) {
        if (width != height || (type == ETT_3D && width != depth)) {
            logf(ELL_ERROR,
                 "adding texture %s: non square dimension for %s type not supported (provided: "
                 "%dx%dx%u)",
                 name, getTextureTypeName(type), static_cast<int>(width), static_cast<int>(height),
                 depth);
            return false;
        }
    }
    // Rectangle textures are exempt from the power-of-two rule.
    if (type != ETT_RECTANGLE && !features.test(EDF_TEXTURE_NPOT_LIMITED)) {
        if (!isPowerOfTwoSide(width) || !isPowerOfTwoSide(height) ||
            (type == ETT_3D && !isPowerOfTwoSide(depth))) {
            logf(ELL_ERROR,
                 "adding texture %s: non power-of-two dimension not supported (provided: "
                 "%dx%dx%u)",
                 name, static_cast<int>(width), static_cast<int>(height), depth);
            return false;
        }
    }
    const SPixelFormatDesc& desc = pixel_format::getDesc(format);
    // At least 1, so that a format with a zero block size does not cause a division by zero. With
    // 4-wide blocks a width of 12 passes and 10 is refused.
    const uint32_t blockWidth = std::max<uint32_t>(desc.BlockWidth, 1);
    const uint32_t blockHeight = std::max<uint32_t>(desc.BlockHeight, 1);
    const uint32_t blockDepth = std::max<uint32_t>(desc.BlockDepth, 1);
    if (width % blockWidth != 0 || height % blockHeight != 0 || depth % blockDepth != 0) {
        logf(ELL_ERROR,
             "adding texture %s: texture size is not a multiple of its pixel format's (%s) block "
             "size (%ux%ux%u)",
             name, getPixelFormatName(format), blockWidth, blockHeight, blockDepth);
        return false;
    }
    bool supported = true;
    if ((desc.Flags & EPFF_DEPTH) != 0) {
        // A depth format needs its feature and cannot be 3D; a cube map of depth needs a second
        // feature as well.
        supported = features.test(EDF_DEPTH_TEXTURE) && type != ETT_3D &&
                    (type != ETT_CUBE_MAP || features.test(EDF_DEPTH_CUBE_MAP));
    }
    if ((desc.Flags & EPFF_FLOAT) != 0 && !features.test(EDF_FLOAT_TEXTURE)) {
        supported = false;
    }
    if (!supported) {
        logf(ELL_ERROR, "adding texture %s: pixel format %s is not supported", name,
             getPixelFormatName(format));
        return false;
    }
    return true;
}

// An empty pointer means the description was refused, with the reason in the log, or that
// createTextureImpl made nothing.
boost::intrusive_ptr<ITexture> IVideoDriver::createTexture(const char* name,
                                                           const STextureDescription& description) {
    if (!checkTextureSupport(name, description)) {
        return {};
    }
    return createTextureImpl(name, description);
}

bool IVideoDriver::resetTexture(ITexture* texture, const STextureDescription& description) {
    // The null test must come first, as the name is read from the texture for the log.
    if (texture == nullptr || !checkTextureSupport(texture->getName().c_str(), description)) {
        return false;
    }
    return resetTextureImpl(texture, description);
}

bool IVideoDriver::resetTextureImpl(ITexture* texture, const STextureDescription& description) {
    if (!texture->hasState()) {
        return false;
    }
    texture->reset(description, description.pixelFormat, description.layout);
    return true;
}

void IVideoDriver::forgetRenderBuffer(IRenderBuffer* buffer) {
    auto found = std::find(renderBuffers.begin(), renderBuffers.end(), buffer);
    // A buffer that is not on the list is ignored, so forgetting one twice does nothing the second
    // time.
    if (found != renderBuffers.end()) {
        renderBuffers.erase(found);
    }
}

bool IVideoDriver::readFramebuffer(const core::rect<int32_t>& rectangle, uint32_t pixelFormat,
                                   uint32_t pitch, void* destination, uint32_t flip,
                                   uint32_t orientation, uint32_t readFlags) {
    if (destination == nullptr) {
        return false;
    }
    // Bit 0 of readFlags skips both the flush and the commit, and so reads whatever is already
    // there.
    if ((readFlags & 1u) == 0) {
        // A flush that drew the 2D batch has bound the target already.
        const bool drawn = (flags & EDFL_IN_SCENE) != 0 && flush(1);
        if (!drawn && renderTargetTop != nullptr) {
            IRenderTarget* top = renderTargetTop->target.get();
            // A commit is needed when another target is bound, the top one is dirty or clears are
            // waiting; otherwise the read would miss them.
            if (top != boundRenderTarget.get() || (top != nullptr && top->isDirty()) ||
                renderTargetTop->firstClear >= 0) {
                commitWithFlag();
            }
        }
    }
    const IRenderTarget* screen = renderTargetStack[0].target.get();
    if (screen == nullptr) {
        return false;
    }
    const auto* framebuffer = dynamic_cast<const IFramebuffer*>(screen);
    const core::dimension2d<int32_t> offset =
        framebuffer != nullptr ? framebuffer->getOffset() : core::dimension2d<int32_t>(0, 0);
    core::rect<int32_t> clipped = rectangle;
    clipped.lowerRightCorner.x =
        std::min(clipped.lowerRightCorner.x, offset.width + screen->getSize().width);
    clipped.lowerRightCorner.y =
        std::min(clipped.lowerRightCorner.y, offset.height + screen->getSize().height);
    clipped.upperLeftCorner.x = std::max(clipped.upperLeftCorner.x, offset.width);
    clipped.upperLeftCorner.y = std::max(clipped.upperLeftCorner.y, offset.height);
    // Holds the upper left corner to the lower right one, so a rectangle outside the screen
    // becomes empty, not inverted. On a screen 800 wide at offset 0, x from 900 to 1000 becomes
    // 800 to 800 and the read returns false.
    clipped.upperLeftCorner.y = std::min(clipped.upperLeftCorner.y, clipped.lowerRightCorner.y);
    clipped.upperLeftCorner.x = std::min(clipped.upperLeftCorner.x, clipped.lowerRightCorner.x);
    if (framebuffer != nullptr) {
        // Clipping is done in screen coordinates, so the conversion to device coordinates has to
        // follow it.
        framebuffer->screen2Device(clipped);
    }
    if (clipped.upperLeftCorner.x >= clipped.lowerRightCorner.x ||
        clipped.upperLeftCorner.y >= clipped.lowerRightCorner.y) {
        return false;
    }
    const bool screenDestination = renderTargetTop == &renderTargetStack[0];
    const uint32_t screenOrientation =
        screenDestination && framebuffer != nullptr
            ? static_cast<uint32_t>(framebuffer->getOrientation() & 3)
            : 0u;
    // Remembered here because orientation is overwritten below, while the pitch still depends on
    // whether the caller chose it.
    const bool callerOrientation = orientation != 0;
    if (orientation == 0) {
        // 1 reads without rotation; on the screen the read turns the pixels
        // back by the screen's own quarter turns.
        orientation = screenDestination ? 1u + (4u - screenOrientation) % 4u : 1u;
    }
    if (pitch == 0) {
        // The default pitch comes from the rectangle as requested, not as clipped, so row spacing
        // does not change when part of it is off the screen. With an orientation from the caller
        // on a screen turned by a quarter, its height is the row length.
        const int32_t width = callerOrientation && (screenOrientation & 1u) != 0
                                  ? rectangle.getHeight()
                                  : rectangle.getWidth();
        pitch = pixel_format::computePitch(pixelFormat, static_cast<uint32_t>(std::max(width, 0)));
    }
    return readFramebufferImpl(clipped, pixelFormat, pitch, flip, orientation, destination);
}

Ref<CImage> IVideoDriver::createScreenShot(const core::rect<int32_t>& rectangle,
                                           uint32_t pixelFormat) {
    core::rect<int32_t> area = rectangle;
    // An empty or inverted rectangle asks for the whole current target.
    if (area.upperLeftCorner.x >= area.lowerRightCorner.x ||
        area.upperLeftCorner.y >= area.lowerRightCorner.y) {
        const IRenderTarget* current = getCurrentRenderTarget();
        if (current == nullptr) {
            return nullptr;
        }
        area = core::rect<int32_t>(0, 0, current->getSize().width, current->getSize().height);
    }
    // Still needed after the replacement above, because the target itself may have no area.
    if (area.getWidth() <= 0 || area.getHeight() <= 0) {
        return nullptr;
    }
    Ref<CImage> image(new CImage(
        pixelFormat, core::dimension2d<uint32_t>(static_cast<uint32_t>(area.getWidth()),
                                                 static_cast<uint32_t>(area.getHeight()))));
    // Zero flags let the read flush the batch and run waiting clears first; zero orientation turns
    // the pixels upright.
    if (!readFramebuffer(area, pixelFormat, image->getPitch(), image->getData(), 0, 0, 0)) {
        return nullptr;
    }
    return image;
}

// ---- Render-target stack ----

void IVideoDriver::pushRenderTarget(IRenderTarget* target) {
    // The 2D primitives gathered so far belong to the old target and must be drawn before the top
    // changes.
    if (flags & EDFL_IN_SCENE) {
        flush(1);
    }
    SRenderTargetEntry* next =
        renderTargetTop == nullptr ? &renderTargetStack[0] : renderTargetTop + 1;
    if (next >= renderTargetStack + kRenderTargetStackSize) {
        // Deeper nesting is a caller's bug; the push is counted so that its
        // pop stays paired, and drawing goes on into the current target.
        ++overflowPushes;
        logf(ELL_ERROR, "render target stack overflow (%u entries)", kRenderTargetStackSize);
        return;
    }
    // Nothing is bound yet. A target that is pushed and popped with no commit in between is never
    // bound.
    next->target = target;
    renderTargetTop = next;
}

Ref<IRenderTarget> IVideoDriver::popRenderTarget() {
    if (flags & EDFL_IN_SCENE) {
        flush(1);
    }
    // Pushes beyond the limit came last, so they are popped first: after two of them, two pops
    // return null before the real top entry leaves.
    if (overflowPushes > 0) {
        --overflowPushes;
        return nullptr;
    }
    if (renderTargetTop == nullptr) {
        return nullptr;
    }
    // Runs the waiting clears while their entry is still the top one. This also empties its list,
    // so the next push to use the entry does not inherit them.
    if (renderTargetTop->firstClear >= 0) {
        commitWithFlag();
    }
    Ref<IRenderTarget> target = std::move(renderTargetTop->target);
    if (target && target == boundRenderTarget) {
        // The popped target stays bound until the next commit, which passes this flag on when it
        // unbinds it.
        poppedTarget = true;
    }
    renderTargetTop->target.reset();
    // Popping the bottom entry leaves an empty stack, marked by a null top.
    renderTargetTop = renderTargetTop == &renderTargetStack[0] ? nullptr : renderTargetTop - 1;
    return target;
}

void IVideoDriver::commitWithFlag() {
    // The earlier value is put back rather than the bit cleared, so a nested call does not end the
    // outer commit's mark.
    const uint32_t saved = flags & EDFL_COMMITTING;
    flags |= EDFL_COMMITTING;
    commitRenderTarget();
    flags = (flags & ~EDFL_COMMITTING) | saved;
}

void IVideoDriver::commitRenderTarget() {
    SRenderTargetEntry* top = renderTargetTop;
    if (top == nullptr) {
        return;
    }
    IRenderTarget* target = top->target.get();
    // Binding is skipped when the target is already bound and clean, which makes repeated commits
    // cheap.
    if (target != nullptr && (target != boundRenderTarget.get() || target->isDirty())) {
        if (Ref<IRenderTarget> previous = boundRenderTarget) {
            // While it unbinds, the old target is the current one, so that
            // what it does to itself reaches GL. It sits in the spare entry
            // past the stack, which exists for this alone: the stack proper
            // may be full.
            SRenderTargetEntry* above = top + 1;
            above->target = previous;
            renderTargetTop = above;
            previous->unbind(poppedTarget, top == &renderTargetStack[0] ? nullptr : target);
            renderTargetTop = top;
            above->target.reset();
        }
        target->bind();
        boundRenderTarget = target;
        // Describes a single unbind, so it is reset once the new target is in place.
        poppedTarget = false;
    }
    if (top->firstClear < 0) {
        return;
    }
    const int32_t first = top->firstClear;
    int32_t last = first;
    for (int32_t index = first; index >= 0;) {
        // Copied: running the clear may record further clears and move the
        // records.
        const SClearRecord record = clearRecords[static_cast<size_t>(index)];
        // The present state is saved, the recorded one applied for the clear, and the saved one
        // put back. If red was set, a clear requested and blue set afterwards, the clear is red
        // and the state is blue again when it ends.
        SClearRecord snapshot;
        snapshot.buffers = 0;
        snapshot.clearColor = SColor(framebufferState.clearColor);
        snapshot.clearDepth = framebufferState.clearDepth;
        snapshot.clearStencil = static_cast<uint8_t>(framebufferState.getClearStencil());
        const uint32_t mask = framebufferState.getColorMask();
        for (uint32_t channel = 0; channel < 4; ++channel) {
            snapshot.colorMask[channel] = static_cast<uint8_t>((mask >> channel) & 1u);
        }
        if (target != nullptr) {
            snapshot.scissorEnabled = target->isScissorEnabled() ? 1 : 0;
            const core::rect<int32_t>& scissor = target->getScissor();
            snapshot.scissor[0] = scissor.upperLeftCorner.x;
            snapshot.scissor[1] = scissor.upperLeftCorner.y;
            snapshot.scissor[2] = scissor.lowerRightCorner.x;
            snapshot.scissor[3] = scissor.lowerRightCorner.y;
        }
        applyClearRecord(record);
        clearBuffersImpl(record.buffers);
        applyClearRecord(snapshot);
        last = index;
        index = record.next;
    }
    // Returns the whole chain to the free list in one step. If records 2 and 5 ran and the free
    // list began at 0, it now reads 2, 5, 0 and so on.
    clearRecords[static_cast<size_t>(last)].next = clearFreeList;
    clearFreeList = first;
    top->firstClear = -1;
    top->lastClear = -1;
}

void IVideoDriver::clearBuffers(uint32_t buffers) {
    // Primitives gathered before the clear must land before it; drawn later, they would appear on
    // top of the cleared image.
    if (flags & EDFL_IN_SCENE) {
        flush(1);
    }
    if (buffers == 0 || renderTargetTop == nullptr) {
        return;
    }
    // Records are linked by index, not pointer, because the vector may move them when it grows. A
    // freed record is used before a new one is added.
    int32_t index = clearFreeList;
    if (index >= 0) {
        clearFreeList = clearRecords[static_cast<size_t>(index)].next;
    } else {
        index = static_cast<int32_t>(clearRecords.size());
        clearRecords.emplace_back();
    }
    SRenderTargetEntry& entry = *renderTargetTop;
    if (entry.firstClear < 0) {
        entry.firstClear = index;
    } else {
        // Appended at the tail, so the commit runs the clears in the order they were asked for.
        clearRecords[static_cast<size_t>(entry.lastClear)].next = index;
    }
    entry.lastClear = index;

    // The reference is taken after any growth of the vector, which would have left it dangling.
    // The values copied below are those in force now, so later state changes do not alter this
    // clear.
    SClearRecord& record = clearRecords[static_cast<size_t>(index)];
    record.buffers = buffers;
    record.clearColor = SColor(framebufferState.clearColor);
    record.clearDepth = framebufferState.clearDepth;
    const uint32_t mask = framebufferState.getColorMask();
    for (uint32_t channel = 0; channel < 4; ++channel) {
        record.colorMask[channel] = static_cast<uint8_t>((mask >> channel) & 1u);
    }
    record.clearStencil = static_cast<uint8_t>(framebufferState.getClearStencil());
    record.scissorEnabled = 0;
    record.scissor[0] = record.scissor[1] = record.scissor[2] = record.scissor[3] = 0;
    if (const IRenderTarget* target = entry.target.get()) {
        record.scissorEnabled = target->isScissorEnabled() ? 1 : 0;
        const core::rect<int32_t>& scissor = target->getScissor();
        record.scissor[0] = scissor.upperLeftCorner.x;
        record.scissor[1] = scissor.upperLeftCorner.y;
        record.scissor[2] = scissor.lowerRightCorner.x;
        record.scissor[3] = scissor.lowerRightCorner.y;
    }
    record.next = -1;
}

void IVideoDriver::applyClearRecord(const SClearRecord& record) {
    const uint32_t savedScene = flags & EDFL_IN_SCENE;
    // With the scene flag down, code reached from here that tests it does not flush the 2D batch
    // in the middle of a clear. The saved bit is put back at the end.
    flags &= ~EDFL_IN_SCENE;
    uint32_t mask = 0;
    for (uint32_t channel = 0; channel < 4; ++channel) {
        mask |= (record.colorMask[channel] != 0 ? 1u : 0u) << channel;
    }
    // The state is marked dirty only if a value really differs, which avoids needless updates when
    // clears share their settings.
    if (record.clearColor.color != framebufferState.clearColor ||
        record.clearDepth != framebufferState.clearDepth ||
        mask != framebufferState.getColorMask() ||
        record.clearStencil != framebufferState.getClearStencil()) {
        framebufferState.clearColor = record.clearColor.color;
        framebufferState.clearDepth = record.clearDepth;
        // The stencil value takes bits 8 to 15 and the colour mask bits 16 to 19; the other bits
        // stay. A full mask with stencil 0x80 gives 0x000F8000.
        framebufferState.word = (framebufferState.word & ~0x000FFF00u) | (mask << 16) |
                                (static_cast<uint32_t>(record.clearStencil) << 8);
        framebufferStateDirty = true;
    }
    if (renderTargetTop != nullptr && renderTargetTop->target) {
        IRenderTarget* target = renderTargetTop->target.get();
        target->enableScissor(record.scissorEnabled != 0);
        core::rect<int32_t> scissor(record.scissor[0], record.scissor[1], record.scissor[2],
                                    record.scissor[3]);
        target->setScissor(scissor);
    }
    flags |= savedScene;
}

// ---- Transformations and options ----

bool IVideoDriver::setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix,
                                uint32_t index) {
    // World transforms travel with each batched 2D primitive; any other
    // transformation ends the batch.
    if (state != ETS_WORLD && (flags & EDFL_IN_SCENE)) {
        flush(1);
    }
    // With no box from the caller, one is made from the matrix's translation, a single point.
    const core::aabbox3d<float> box(matrix.getTranslation());
    const bool result = setTransformImpl(state, matrix, box, index);
    // The range test guards the array. The index is not part of what is stored, so the last matrix
    // set for a state replaces the earlier ones.
    if (state < ETS_COUNT) {
        transforms[state] = matrix;
    }
    return result;
}

bool IVideoDriver::setTransform(E_TRANSFORMATION_STATE state, const core::CMatrix4<float>& matrix,
                                const core::aabbox3d<float>& box, uint32_t index) {
    const bool result = setTransformImpl(state, matrix, box, index);
    if (state < ETS_COUNT) {
        transforms[state] = matrix;
    }
    return result;
}

void IVideoDriver::setOption(uint32_t bits, bool on) {
    if (on) {
        // Bits outside allowedOptions are silently dropped when switching on; switching off has no
        // such limit.
        options |= bits & allowedOptions;
        return;
    }
    // The gathered primitives are drawn while the option is still set, before batching ends.
    if ((bits & EDO_BATCH_2D) && (options & EDO_BATCH_2D) && (flags & EDFL_IN_SCENE)) {
        flush(1);
    }
    options &= ~bits;
}

void IVideoDriver::setClearColor(SColor color) {
    // Clears already recorded keep the colour they were recorded with.
    if (framebufferState.clearColor != color.color) {
        framebufferState.clearColor = color.color;
        framebufferStateDirty = true;
    }
}

void IVideoDriver::releaseResources() {
    // The material binding goes first and unused shaders are removed after the renderers release
    // their resources, so shaders freed by those steps can be collected in the same call.
    releaseMaterialBinding();
    if (shaderManager != nullptr) {
        shaderManager->releaseUnusedShaderExtensions();
    }
    if (materialRendererManager != nullptr) {
        materialRendererManager->releaseResources();
    }
    if (shaderManager != nullptr) {
        shaderManager->removeUnusedShaders();
    }
    if (lookupTableManager != nullptr) {
        lookupTableManager->removeUnreferenced();
    }
    kqf::TaskDirector::GetInstance()->ReapThreads();
}

// ---- Statistics and memory ----

uint32_t IVideoDriver::getFrameRate(uint32_t screen) const {
    // The rate is that of the last finished window, so it is not updated on every frame.
    return screen < 2 ? screenStatistics[screen].frameRate : 0;
}

uint32_t IVideoDriver::getPrimitiveCount(uint32_t kind, uint32_t screen) const {
    if (screen >= 2) {
        return 0;
    }
    const SFrameStatistics& statistics = screenStatistics[screen];
    // Kind 0 is the last frame, 1 the rate per second and 2 the running total; other kinds give 0.
    switch (kind) {
        case 0:
            return statistics.lastFrame[EFC_PRIMITIVES];
        case 1:
            return statistics.primitivesPerSecond;
        case 2:
            return statistics.totalPrimitives;
        default:
            return 0;
    }
}

uint32_t IVideoDriver::getDrawCallCount(uint32_t screen, uint32_t mask) const {
    if (screen >= 2) {
        return 0;
    }
    uint32_t sum = 0;
    for (uint32_t kind = 0; kind < 4; ++kind) {
        // Bit n of the mask picks the nth counter from EFC_DRAW_2D_A on: a mask of 5 adds the
        // first and the third.
        if (mask & (1u << kind)) {
            sum += screenStatistics[screen].lastFrame[EFC_DRAW_2D_A + kind];
        }
    }
    return sum;
}

void IVideoDriver::addMemory(uint32_t counter, int64_t bytes) {
    if (counter < kMemoryCounterCount) {
        // A negative amount works through unsigned wrap-around: adding -40 to 100 adds 4294967256
        // and leaves 60. Relaxed order is enough for a counter that no other data depends on.
        memoryCounters[counter].fetch_add(static_cast<uint32_t>(bytes), std::memory_order_relaxed);
    }
}

uint32_t IVideoDriver::getMemory(uint32_t counter) const {
    return counter < kMemoryCounterCount ? memoryCounters[counter].load(std::memory_order_relaxed)
                                         : 0;
}

boost::intrusive_ptr<ITexture> IVideoDriver::createTextureImpl(const char* /*name*/,
                                                              const STextureDescription& /*desc*/) {
    // This version makes no texture, so createTexture returns the same empty pointer as for a
    // refused description.
    return {};
}

}  // namespace vertix::video
