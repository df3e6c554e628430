/*
 * Draws into off-screen GL framebuffers, plain or multisampled, and makes the renderbuffers
 * attached to them. Binding a target sets viewport and scissor, rebuilds the framebuffer if it is
 * dirty or an attachment lacks its GL object, then adjusts winding and projection for the y flip.
 * Unbinding tells GL which contents may be dropped; a multisampled target first resolves into a
 * second framebuffer, reading from the one that bind left current, so the two calls must pair up.
 * Renderbuffer bytes are booked with the driver at creation and taken back at deletion, which
 * becomes a task where no context is current.
 */
#include "vertix/video/gl_render_target.h"

#include <algorithm>
#include <cstdio>

#include "kqf/app.h"
#include "kqf/task.h"
#include "platform/gl_context.h"
#include "vertix/logger.h"
#include "vertix/video/gl_fixed_functions.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_task.h"
#include "vertix/video/gl_texture.h"
#include "vertix/video/pixel_format_desc.h"

namespace vertix::video {

namespace {

// Given as the requested format, this makes createRenderBufferStorage book the storage under the
// discardable counter alone.
constexpr uint32_t kNoFormat = EPF_UNKNOWN;

// Indexed by the flip flag XOR the low bit of the applied front face. Front face 0 without a flip
// gives GL_CCW, and with a flip GL_CW, because mirroring the image in y reverses the winding of
// the triangles.
const GLenum kRenderTargetFrontFaces[2] = {GL_CCW, GL_CW};
const GLenum kNoDrawBuffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
// Entry i has to name colour attachment i, since ES 3.0 rejects another pairing for a framebuffer
// object. The list is read from the front for colorCount_ entries, so a target can have at most
// four colours.
const GLenum kColorDrawBuffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
                                     GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};
// What an ES 2.0 multisample resolve discards.
const GLenum kResolvedAttachments[3] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT,
                                        GL_STENCIL_ATTACHMENT};

// Gives nullptr for a complete framebuffer and also for a status that is not listed, so
// bindFramebuffer logs nothing in either case.
const char* framebufferStatusText(GLenum status) {
    switch (status) {
        case 0x8CD6:
            return "Some attachments are incomplete";
        case 0x8CD7:
            return "Some attachments are missing";
        case 0x8CD9:
            return "Dimensions are not the same";
        case 0x8CDA:
            return "Some attachments formats are not legal";
        case 0x8CDB:
            return "Draw buffer is not set";
        case 0x8CDC:
            return "Read buffer is not set";
        case 0x8CDD:
            return "Unsupported framebuffer configuration";
        case 0x8D56:
        case 0x9134:
            return "The number of samples is not the same for all attachments";
        default:
            return nullptr;
    }
}

// Counts one sample per pixel; the caller multiplies by the sample count. EPF_UNKNOWN and higher
// values never reach the size computation and give 0, which leaves the memory counters untouched.
uint32_t renderBufferFormatBytes(uint32_t format, const core::dimension2d<uint32_t>& size) {
    return format < EPF_UNKNOWN ? pixel_format::computeImageSize(format, size.width, size.height)
                                : 0u;
}

// Chooses between the core ES 3.0 calls and the ES 2.0 extension calls for multisampling,
// resolving and discarding.
bool isES3Target(const CCommonGLDriverBase* driver) {
    return driver->getDriverType() == EDT_OGLES3;
}

// Both flags are needed, so a format with depth alone gives false. The range check comes first so
// that getDesc is not asked about an unknown format.
bool isPackedDepthStencilFormat(uint32_t format) {
    const uint32_t flags = format < EPF_UNKNOWN ? pixel_format::getDesc(format).Flags : 0u;
    return (flags & EPFF_DEPTH) != 0 && (flags & EPFF_STENCIL) != 0;
}

// Needs a current context. Entries named 0 or kReleasedName own no GL object and are skipped
// together with their bytes, so a counter goes down only for storage that is deleted here.
void deleteFramebufferObjectsNow(CCommonGLDriverBase* driver, const uint32_t* framebuffers,
                                 uint32_t framebufferCount, const SGLRenderBufferStorage* storages,
                                 uint32_t storageCount) {
    for (uint32_t i = 0; i < framebufferCount; ++i) {
        if (framebuffers[i] != 0) {
            gl().glDeleteFramebuffers(1, &framebuffers[i]);
        }
    }
    for (uint32_t i = 0; i < storageCount; ++i) {
        const SGLRenderBufferStorage& s = storages[i];
        if (s.name == 0 || s.name == IRenderBuffer::kReleasedName) {
            continue;
        }
        gl().glDeleteRenderbuffers(1, &s.name);
        for (uint32_t k = 0; k < 2; ++k) {
            // The bytes recorded at creation are used again, so the booking balances without
            // working out the size anew. Widening to a signed value before the minus keeps the
            // negative amount from wrapping in unsigned arithmetic.
            if (s.bytes[k] != 0) {
                driver->addMemory(s.counters[k], -static_cast<int64_t>(s.bytes[k]));
            }
        }
    }
}

// Deletion of render-target GL objects on a thread with a context.
class CFramebufferDeletionTask : public kqf::Task {
public:
    // Callers have to stay within this number for either list, since the constructor copies no
    // more than that.
    static constexpr uint32_t kMaxNames = 8;

    // Copies the names and storage records, because the target or buffer that owned them may be
    // destroyed before Run. The driver is kept as a plain pointer and has to outlive the task.
    CFramebufferDeletionTask(CCommonGLDriverBase* driver, const uint32_t* framebuffers,
                             uint32_t framebufferCount, const SGLRenderBufferStorage* storages,
                             uint32_t storageCount)
        : kqf::Task(true), driver_(driver) {
        framebufferCount_ = std::min(framebufferCount, kMaxNames);
        storageCount_ = std::min(storageCount, kMaxNames);
        std::copy(framebuffers, framebuffers + framebufferCount_, framebuffers_);
        std::copy(storages, storages + storageCount_, storages_);
        JoinCurrentGroup();
    }
    void Run() override {
        deleteFramebufferObjectsNow(driver_, framebuffers_, framebufferCount_, storages_,
                                    storageCount_);
    }

private:
    CCommonGLDriverBase* driver_;
    uint32_t framebuffers_[kMaxNames] = {};
    uint32_t framebufferCount_ = 0;
    SGLRenderBufferStorage storages_[kMaxNames];
    uint32_t storageCount_ = 0;
};

}  // namespace

// Makes one renderbuffer, gives it storage and returns its name with the amounts booked, so that
// deletion can undo the booking. Needs a current context and leaves the new buffer bound to
// GL_RENDERBUFFER. The requested format affects the bookkeeping only; GL gets the storage format.
SGLRenderBufferStorage createRenderBufferStorage(CCommonGLDriverBase* driver, uint32_t format,
                                                 const core::dimension2d<uint32_t>& size,
                                                 uint32_t samples, uint32_t requestedFormat) {
    SGLRenderBufferStorage storage;
    gl().glGenRenderbuffers(1, &storage.name);
    gl().glBindRenderbuffer(GL_RENDERBUFFER, storage.name);
    const SGLPixelFormat& record = driver->getGLPixelFormat(format);
    // Renderbuffer storage wants a sized internal format, so the unsized one is used only where
    // the table has no sized entry.
    const GLenum internalFormat =
        record.sizedInternalFormat != 0 ? record.sizedInternalFormat : record.internalFormat;
    const GLsizei width = static_cast<GLsizei>(size.width);
    const GLsizei height = static_cast<GLsizei>(size.height);
    if (samples < 2) {
        gl().glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    } else if (isES3Target(driver)) {
        gl().glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples),
                                              internalFormat, width, height);
    } else {
        // Only the ES 2.0 driver with the Apple extension makes these; its
        // entry point is looked up once.
        static const auto storageMultisampleAPPLE =
            reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC>(
                platform::GetGLProcAddress("glRenderbufferStorageMultisampleAPPLE"));
        if (storageMultisampleAPPLE != nullptr) {
            storageMultisampleAPPLE(GL_RENDERBUFFER, static_cast<GLsizei>(samples), internalFormat,
                                    width, height);
        }
    }
    // Added to a counter index, this moves it to the multisampled neighbour, which must therefore
    // directly follow the plain one in the enum. With 4 samples, ERBMC_STORAGE becomes
    // ERBMC_STORAGE + 1 and the bytes are multiplied by 4; 0 and 1 samples both leave index and
    // bytes as they are.
    const uint32_t multisampled = samples >= 2 ? 1u : 0u;
    const uint32_t factor = samples >= 2 ? samples : 1u;
    // Storage that has to last is booked twice, once for what GL was given and once for what was
    // asked for. A 64x64 buffer that asks for 2 bytes per pixel and gets 4 books 16384 and 8192
    // bytes.
    if (requestedFormat != kNoFormat) {
        storage.counters[0] = ERBMC_STORAGE + multisampled;
        storage.bytes[0] = renderBufferFormatBytes(format, size) * factor;
        storage.counters[1] = ERBMC_REQUESTED + multisampled;
        storage.bytes[1] = renderBufferFormatBytes(requestedFormat, size) * factor;
    } else {
        storage.counters[0] = ERBMC_DISCARDABLE + multisampled;
        storage.bytes[0] = renderBufferFormatBytes(format, size) * factor;
    }
    for (uint32_t k = 0; k < 2; ++k) {
        if (storage.bytes[k] != 0) {
            driver->addMemory(storage.counters[k], storage.bytes[k]);
        }
    }
    return storage;
}

// Can be called with or without a current context. The lists are scanned first so that a call with
// nothing to delete posts no task. A posted task holds its own copies, so the caller may clear its
// fields as soon as this returns.
void deleteGLFramebufferObjects(CCommonGLDriverBase* driver, const uint32_t* framebuffers,
                                uint32_t framebufferCount, const SGLRenderBufferStorage* storages,
                                uint32_t storageCount) {
    bool any = false;
    for (uint32_t i = 0; i < framebufferCount; ++i) {
        any = any || framebuffers[i] != 0;
    }
    for (uint32_t i = 0; i < storageCount; ++i) {
        any = any || (storages[i].name != 0 && storages[i].name != IRenderBuffer::kReleasedName);
    }
    if (!any) {
        return;
    }
    if (kqf::App::HasCurrentContext()) {
        deleteFramebufferObjectsNow(driver, framebuffers, framebufferCount, storages, storageCount);
        return;
    }
    postGLTask(new CFramebufferDeletionTask(driver, framebuffers, framebufferCount, storages,
                                            storageCount));
}

// ---- Render buffers ----

CGLRenderBuffer::~CGLRenderBuffer() {
    releaseStorage();
}

// Brings the buffer back to the state without storage, so that the next makeStorage starts afresh.
// A buffer marked kReleasedName has nothing to delete, but its name still goes back to 0. Calling
// this twice does no harm, as the second call finds the name 0.
void CGLRenderBuffer::releaseStorage() {
    if (name_ != 0 && name_ != kReleasedName) {
        deleteGLFramebufferObjects(glDriver(), nullptr, 0, &storage_, 1);
    }
    storage_ = SGLRenderBufferStorage();
    name_ = 0;
}

// Storage is made on the first call, which needs a current context; later calls return the
// existing name. A discardable buffer passes kNoFormat, which selects its memory counter.
uint32_t CGLRenderBuffer::makeStorage() {
    if (name_ == 0) {
        storage_ = createRenderBufferStorage(glDriver(), getStorageFormat(), size_, 0,
                                             isDiscardable() ? kNoFormat : getRequestedFormat());
        name_ = storage_.name;
    }
    return name_;
}

// Returns null when the driver has no framebuffer objects or no supported format to offer. The new
// buffer has no GL storage yet; attach asks for it through makeStorage.
Ref<IRenderBuffer> createGLRenderBuffer(CCommonGLDriverBase* driver,
                                        const core::dimension2d<uint32_t>& size, uint32_t format,
                                        bool discardable) {
    if (!driver->queryFeature(EDF_FRAMEBUFFER_OBJECT)) {
        return nullptr;
    }
    bool supported = false;
    const uint32_t storage = driver->getSubstituteFormat(format, EPFU_RENDER_BUFFER, &supported);
    if (!supported || storage >= EPF_UNKNOWN) {
        logWithHint("Render buffer format not supported", "unknown", ELL_ERROR);
        return nullptr;
    }
    // A substitute is logged as an error, yet the buffer is still created with it.
    if (storage != format) {
        char hint[128];
        std::snprintf(hint, sizeof hint, "using %s instead of %s", getPixelFormatName(storage),
                      getPixelFormatName(format));
        logWithHint("Render buffer format not supported", hint, ELL_ERROR);
    }
    // The requested format goes into bits 8 to 15 and the storage format into bits 0 to 7, so
    // requested 5 and storage 7 give 0x0507 before the discardable flag is added. Either value
    // must fit in 8 bits, as the masks cut off the rest.
    const uint32_t word = (discardable ? IRenderBuffer::kDiscardableBit : 0u) |
                          ((format & 0xFFu) << 8) | (storage & 0xFFu);
    Ref<IRenderBuffer> buffer(new CGLRenderBuffer(driver, size, word));
    driver->registerRenderBuffer(buffer.get());
    return buffer;
}

// ---- Off-screen targets ----

Ref<IRenderTarget> createGLRenderTarget(CCommonGLDriverBase* driver,
                                        const SRenderTargetDescription& description) {
    Ref<IOffscreenRenderTarget> target;
    // A mode outside the sample table (an unknown inherited setting) asks
    // for no samples: a plain target.
    if (getAntialiasingModeSamples(description.antialiasing & 0xFFu) != 0) {
        target = new CGLRenderTargetMSAA(driver, description);
    } else {
        target = new CGLRenderTarget(driver, description);
    }
    // Without a texture the target is returned with no attachment, for the caller to add some.
    ITexture* texture = description.texture.get();
    if (texture == nullptr) {
        return target;
    }
    // A texture without state counts as unknown format and is refused below.
    const uint32_t format = texture->hasState() ? texture->getPixelFormat() : kNoFormat;
    const uint32_t substitute = driver->getGLPixelFormat(format).renderTextureFormat;
    // The texture's format is already fixed, so it has to be its own render format; a different
    // one can be suggested in the log but not applied here.
    if (format >= EPF_UNKNOWN || substitute != format) {
        logf(ELL_ERROR,
             "Texture has an unsupported render target pixel format: %s (%s is suggested instead)",
             getPixelFormatName(format), getPixelFormatName(substitute));
        return nullptr;
    }
    const uint32_t flags = pixel_format::getDesc(format).Flags;
    // The attachment type follows from the format flags: no depth flag gives colour, depth alone
    // gives EAT_DEPTH, and depth with stencil gives EAT_DEPTH_STENCIL.
    uint32_t type = EAT_COLOR;
    if ((flags & EPFF_DEPTH) != 0) {
        type = (flags & EPFF_STENCIL) != 0 ? EAT_DEPTH_STENCIL : EAT_DEPTH;
    }
    if (!target->setTexture(type, texture, 0, description.level, IOffscreenRenderTarget::kAppend)) {
        return nullptr;
    }
    return target;
}

CGLRenderTarget::~CGLRenderTarget() {
    deleteGLFramebufferObjects(glDriver(), &framebuffer_, 1, nullptr, 0);
    framebuffer_ = 0;
}

// An attachment may have lost its GL object since the last bind, for example when its texture was
// unbound, and the framebuffer would then refer to a deleted name. The result is stored in dirty_,
// so it holds until bindFramebuffer has rebuilt.
bool CGLRenderTarget::needsRebuild() {
    auto missing = [](const SAttachment& a) {
        if (a.kind == EAK_RENDER_BUFFER) {
            return a.renderBuffer->getNativeName() == 0;
        }
        if (a.kind == EAK_TEXTURE) {
            return !a.texture->isBound();
        }
        return false;
    };
    for (uint32_t i = 0; i < colorCount_; ++i) {
        const SAttachment& a = slots_[ES_COLOR0 + i];
        // An empty colour slot below colorCount_ also asks for a rebuild, whereas depth and
        // stencil slots may be empty without consequence.
        if (a.empty() || missing(a)) {
            dirty_ = true;
            return true;
        }
    }
    if (missing(slots_[ES_DEPTH]) || missing(slots_[ES_STENCIL])) {
        dirty_ = true;
        return true;
    }
    return dirty_;
}

// Serves both the drawing and the resolve framebuffer: attachFlags goes on to attach, which the
// multisampled class overrides to choose the object for each point. A rebuild with name 0 creates
// the framebuffer, so the caller has to store the returned name.
uint32_t CGLRenderTarget::bindFramebuffer(uint32_t target, uint32_t name, uint32_t attachFlags,
                                          bool rebuild) {
    if (!rebuild) {
        gl().glBindFramebuffer(target, name);
        return name;
    }
    CCommonGLDriverBase* driver = glDriver();
    // Committing an attached texture must not draw the warm-up quad into
    // a half-built framebuffer.
    const bool warmUp = driver->hasOption(EDO_TEXTURE_WARM_UP);
    if (warmUp) {
        driver->setOption(EDO_TEXTURE_WARM_UP, false);
    }
    if (name == 0) {
        gl().glGenFramebuffers(1, &name);
    }
    gl().glBindFramebuffer(target, name);
    for (uint32_t i = 0; i < colorCount_; ++i) {
        attach(target, GL_COLOR_ATTACHMENT0 + i, ES_COLOR0 + i, attachFlags);
    }
    if (!slots_[ES_DEPTH].empty()) {
        attach(target, GL_DEPTH_ATTACHMENT, ES_DEPTH, attachFlags);
    }
    if (!slots_[ES_STENCIL].empty()) {
        attach(target, GL_STENCIL_ATTACHMENT, ES_STENCIL, attachFlags);
    }
    // The draw buffer list belongs to the framebuffer object, so setting it at a rebuild is
    // enough. Without colour attachments, drawing and reading of colour are switched off.
    if (isES3Target(driver)) {
        if (colorCount_ != 0) {
            gl().glDrawBuffers(colorCount_, kColorDrawBuffers);
        } else {
            gl().glDrawBuffers(4, kNoDrawBuffers);
            gl().glReadBuffer(GL_NONE);
        }
    }
    // An incomplete framebuffer is logged but stays bound, and its name is returned as usual.
    if (const char* text = framebufferStatusText(gl().glCheckFramebufferStatus(target))) {
        logf(ELL_ERROR, "error binding render target: %s", text);
    }
    // This is cleared whichever framebuffer was rebuilt, which is why the multisampled class keeps
    // a separate resolveDirty_.
    dirty_ = false;
    if (warmUp) {
        driver->setOption(EDO_TEXTURE_WARM_UP, true);
    }
    return name;
}

void CGLRenderTarget::attachTexture(uint32_t target, uint32_t point, const SAttachment& slot) {
    CCommonGLDriverBase* driver = glDriver();
    ITexture* texture = slot.texture.get();
    // Attaching needs a GL name with its storage in place, so a texture that is unbound or has
    // pending changes is bound first. The last unit is used, which leaves the bindings on the
    // lower units alone.
    if (texture->hasPendingChanges() || !texture->isBound()) {
        const uint32_t units = driver->getTextureUnitCount();
        driver->bindTextureToUnit(units > 0 ? units - 1 : 0, texture, texture->getType());
    }
    // The six cube face targets have consecutive values, so face 2 gives
    // GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2, the positive y face.
    const uint32_t textureTarget = texture->getType() == ETT_CUBE_MAP
                                       ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + slot.face
                                       : getGLTextureTarget(texture->getType());
    gl().glFramebufferTexture2D(target, point, textureTarget,
                                static_cast<CTexture*>(texture)->getGLName(), slot.level);
}

// A render buffer gets its GL storage here, at its first attachment. An empty slot attaches
// nothing.
void CGLRenderTarget::attach(uint32_t target, uint32_t point, uint32_t slotIndex, uint32_t) {
    const SAttachment& slot = slots_[slotIndex];
    if (slot.kind == EAK_RENDER_BUFFER) {
        auto* buffer = static_cast<CGLRenderBuffer*>(slot.renderBuffer.get());
        gl().glFramebufferRenderbuffer(target, point, GL_RENDERBUFFER, buffer->makeStorage());
    } else if (slot.kind == EAK_TEXTURE) {
        attachTexture(target, point, slot);
    }
}

void CGLRenderTarget::applyViewportAndScissor() {
    CCommonGLDriverBase* driver = glDriver();
    driver->setViewport(viewport_);
    driver->setScissor(scissorEnabled_, scissor_);
}

// Off-screen drawing is flipped in y unless keepFrontFace_ is set. When the flip changes, the
// winding is set to match, and the projection is handed back to the driver with its own value so
// that it passes through again under the new flip.
void CGLRenderTarget::finishBind() {
    CCommonGLDriverBase* driver = glDriver();
    const bool flip = !keepFrontFace_;
    if (driver->getFlipY() != flip) {
        driver->setFlipY(flip);
        // With the flip on and an applied front face of 1, the index is 1 ^ 1 = 0, which selects
        // GL_CCW.
        const uint32_t index =
            (flip ? 1u : 0u) ^ (driver->getAppliedRenderState().getFrontFace() & 1u);
        gl().glFrontFace(kRenderTargetFrontFaces[index]);
        driver->setTransform(ETS_PROJECTION, driver->getTransform(ETS_PROJECTION), 0);
    }
    // The record of depth and stencil writes starts afresh here; discardAttachments reads it when
    // the target is unbound.
    driver->clearWrittenFlags();
}

void CGLRenderTarget::bind() {
    applyViewportAndScissor();
    if (glDriver()->queryFeature(EDF_FRAMEBUFFER_OBJECT)) {
        // needsRebuild has to be asked at each bind, since attachments can lose their GL objects
        // between two binds.
        framebuffer_ = bindFramebuffer(GL_FRAMEBUFFER, framebuffer_, 0, needsRebuild());
        SetFramebufferRedrawnEachFrame(framebuffer_, isRedrawnEachFrame());
    }
    finishBind();
}

// Acts on the framebuffer that is bound at the time of the call. bind used GL_FRAMEBUFFER, which
// sets the read and the draw binding together, so the read target reaches this object too.
void CGLRenderTarget::discardPoints(uint32_t count, const uint32_t* points) {
    if (count == 0) {
        return;
    }
    CCommonGLDriverBase* driver = glDriver();
    if (isES3Target(driver)) {
        gl().glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLsizei>(count), points);
    } else {
        // ES 2.0 knows a separate read framebuffer only with the Apple
        // multisample extension; otherwise the bound one is GL_FRAMEBUFFER.
        const GLenum target = driver->hasExtension(EGLE_APPLE_framebuffer_multisample)
                                  ? GL_READ_FRAMEBUFFER
                                  : GL_FRAMEBUFFER;
        gl().glDiscardFramebufferEXT(target, static_cast<GLsizei>(count), points);
    }
}

// Lists the attachments whose contents will not be needed, which spares a tile-based GPU from
// writing them to memory. What the next target also has attached is kept, because it may go on
// drawing there. The call has to come while this target's framebuffer is still bound.
void CGLRenderTarget::discardAttachments(bool discard, IRenderTarget* next) {
    if (!discard) {
        return;
    }
    CCommonGLDriverBase* driver = glDriver();
    // This is null when next is null or not an off-screen target, and then no attachment counts as
    // shared.
    const auto* following = dynamic_cast<const IOffscreenRenderTarget*>(next);
    bool followingHasAttachments = false;
    if (following != nullptr) {
        for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
            followingHasAttachments =
                followingHasAttachments || !following->getAttachment(slot).empty();
        }
    }
    uint32_t points[kSlotCount];
    uint32_t count = 0;
    for (uint32_t i = 0; i < colorCount_; ++i) {
        const SAttachment& a = slots_[ES_COLOR0 + i];
        if (a.empty() || a.discardable == 0) {
            continue;
        }
        bool shared = false;
        if (followingHasAttachments) {
            for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
                const SAttachment& b = following->getAttachment(slot);
                // The object, level and face must all agree. Levels 0 and 1 of one texture are
                // separate images, so moving from one to the other does not count as sharing.
                shared = shared || (!b.empty() && b.object() == a.object() && b.level == a.level &&
                                    b.face == a.face);
            }
        }
        if (!shared) {
            points[count++] = GL_COLOR_ATTACHMENT0 + i;
        }
    }
    auto listed = [&](uint32_t slot, bool written) {
        const SAttachment& a = slots_[slot];
        if (!(a.discardable != 0 || !written)) {
            return false;
        }
        if (next == nullptr) {
            return true;
        }
        const bool mine = !a.empty();
        const bool theirs = following != nullptr && !following->getAttachment(slot).empty();
        return mine != theirs;
    };
    if (listed(ES_DEPTH, driver->getDepthWritten())) {
        points[count++] = GL_DEPTH_ATTACHMENT;
    }
    if (listed(ES_STENCIL, driver->getStencilWritten())) {
        points[count++] = GL_STENCIL_ATTACHMENT;
    }
    discardPoints(count, points);
}

void CGLRenderTarget::unbind(bool discard, IRenderTarget* next) {
    CCommonGLDriverBase* driver = glDriver();
    // With framebuffer objects, the pixels are already in the attachments, so nothing is copied,
    // and the framebuffer stays bound until another bind replaces it.
    if (driver->queryFeature(EDF_FRAMEBUFFER_OBJECT)) {
        if (driver->hasExtension(EGLX_INVALIDATE_FRAMEBUFFER)) {
            discardAttachments(discard, next);
        }
        return;
    }
    // Without framebuffer objects the target drew into the back buffer:
    // its pixels are copied into the colour texture.
    const SAttachment& color = slots_[ES_COLOR0];
    if (color.kind != EAK_TEXTURE) {
        return;
    }
    const uint32_t units = driver->getTextureUnitCount();
    const uint32_t last = units > 0 ? units - 1 : 0;
    driver->bindTextureToUnit(last, color.texture.get(), color.texture->getType());
    // The copy below works on the active unit, so having the texture bound to the last unit is not
    // enough.
    if (driver->getActiveTextureUnit() != last) {
        driver->setActiveTextureUnit(last);
    }
    const auto width = static_cast<GLsizei>(color.texture->getWidth());
    const auto height = static_cast<GLsizei>(color.texture->getHeight());
    if (driver->getDriverType() == EDT_OGLES1) {
        // ES 1.1 re-specifies level 0 from the pixels.
        glFixed().glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, width, height, 0);
        return;
    }
    gl().glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
}

// ---- Multisampled targets ----

CGLRenderTargetMSAA::~CGLRenderTargetMSAA() {
    // Nameless entries of the array are skipped. The drawing framebuffer is left to the base
    // destructor, which runs afterwards.
    deleteGLFramebufferObjects(glDriver(), &resolveFramebuffer_, 1, multisampled_, kSlotCount);
    resolveFramebuffer_ = 0;
    for (SGLRenderBufferStorage& s : multisampled_) {
        s = SGLRenderBufferStorage();
    }
}

void CGLRenderTargetMSAA::bind() {
    const bool bypass = glDriver()->hasOption(EDO_NO_MULTISAMPLING);
    // The option can change between two binds, and the two modes attach different objects to the
    // same framebuffer, so a change forces a rebuild.
    if (bypass != bypassed_) {
        bypassed_ = bypass;
        dirty_ = true;
    }
    if (bypassed_) {
        CGLRenderTarget::bind();
        return;
    }
    applyViewportAndScissor();
    const bool rebuild = needsRebuild();
    if (rebuild) {
        // The rebuild below clears dirty_, so the need to rebuild the resolve framebuffer has to
        // be noted first; otherwise unbind would resolve into the old attachments.
        resolveDirty_ = true;
    }
    framebuffer_ = bindFramebuffer(GL_FRAMEBUFFER, framebuffer_, 1, rebuild);
    SetFramebufferRedrawnEachFrame(framebuffer_, isRedrawnEachFrame());
    finishBind();
}

// In bypass mode the real objects are attached as in a plain target. Otherwise the drawing
// framebuffer gets multisampled renderbuffers, and the resolve framebuffer gets the real objects
// whose contents have to be kept.
void CGLRenderTargetMSAA::attach(uint32_t target, uint32_t point, uint32_t slotIndex,
                                 uint32_t attachFlags) {
    if (bypassed_) {
        CGLRenderTarget::attach(target, point, slotIndex, attachFlags);
        return;
    }
    const SAttachment& slot = slots_[slotIndex];
    if ((attachFlags & kAttachResolve) != 0) {
        if (slot.discardable == 0) {
            CGLRenderTarget::attach(target, point, slotIndex, attachFlags);
        } else if (slot.kind == EAK_RENDER_BUFFER) {
            // Only the multisampled copy is ever drawn or read.
            slot.renderBuffer->releaseStorage();
            // This name is not 0, so needsRebuild does not take the buffer for a missing one at
            // each bind.
            slot.renderBuffer->setNativeName(IRenderBuffer::kReleasedName);
        }
        return;
    }
    const uint32_t format = getObjectFormat(slot);
    // A packed depth-stencil object has one multisampled buffer, kept in
    // the depth slot's entry.
    uint32_t entry = slotIndex;
    // The object is compared as well as the format, since depth and stencil may come from two
    // different packed objects. bindFramebuffer attaches depth before stencil, so the shared
    // buffer already exists when the stencil point asks for it.
    if (slotIndex == ES_STENCIL && isPackedDepthStencilFormat(format) &&
        slots_[ES_DEPTH].object() == slot.object()) {
        entry = ES_DEPTH;
    }
    SGLRenderBufferStorage& storage = multisampled_[entry];
    // The buffer is made at the first drawing attach and used again by later rebuilds, until the
    // destructor frees it.
    if (storage.name == 0) {
        uint32_t requested = kNoFormat;
        if (slot.kind == EAK_RENDER_BUFFER) {
            requested = slot.discardable != 0 ? kNoFormat : slot.renderBuffer->getRequestedFormat();
        } else if (slot.kind == EAK_TEXTURE) {
            // The low bit of the memory category selects the discardable counter, as the slot's
            // flag does for a render buffer.
            requested = (slot.texture->getMemoryCategory() & 1u) != 0
                            ? kNoFormat
                            : slot.texture->getRequestedPixelFormat();
        }
        storage = createRenderBufferStorage(
            glDriver(), format,
            core::dimension2d<uint32_t>(static_cast<uint32_t>(size_.width),
                                        static_cast<uint32_t>(size_.height)),
            getSampleCount(), requested);
    }
    gl().glFramebufferRenderbuffer(target, point, GL_RENDERBUFFER, storage.name);
}

void CGLRenderTargetMSAA::unbind(bool discard, IRenderTarget* next) {
    if (bypassed_) {
        CGLRenderTarget::unbind(discard, next);
        return;
    }
    CCommonGLDriverBase* driver = glDriver();
    // Only the draw binding moves to the resolve framebuffer. The multisampled one stays on the
    // read binding, where bind put it, and is the source of the resolve.
    resolveFramebuffer_ = bindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_,
                                          1 | kAttachResolve, resolveDirty_);
    resolveDirty_ = false;
    const bool invalidate = driver->hasExtension(EGLX_INVALIDATE_FRAMEBUFFER);
    if (!isES3Target(driver)) {
        gl().glResolveMultisampleFramebufferAPPLE();
        if (invalidate) {
            gl().glDiscardFramebufferEXT(GL_READ_FRAMEBUFFER, 3, kResolvedAttachments);
        }
        // The read binding is reset in the ES 2.0 and ES 3.0 paths alike, while the draw binding
        // stays on the resolve framebuffer.
        gl().glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return;
    }
    uint32_t points[kSlotCount];
    uint32_t count = 0;
    GLbitfield mask = 0;
    const SAttachment& color0 = slots_[ES_COLOR0];
    if (!color0.empty() && color0.discardable == 0) {
        for (uint32_t i = 0; i < colorCount_; ++i) {
            points[count++] = GL_COLOR_ATTACHMENT0 + i;
        }
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (!slots_[ES_DEPTH].empty() && slots_[ES_DEPTH].discardable == 0) {
        points[count++] = GL_DEPTH_ATTACHMENT;
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (!slots_[ES_STENCIL].empty() && slots_[ES_STENCIL].discardable == 0) {
        points[count++] = GL_STENCIL_ATTACHMENT;
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // Both rectangles are the same size and the filter is GL_NEAREST, which ES 3.0 demands for
    // multisampled sources and for depth and stencil. An empty mask means that no contents have to
    // be kept, so there is no blit.
    if (mask != 0) {
        gl().glBlitFramebuffer(0, 0, size_.width, size_.height, 0, 0, size_.width, size_.height,
                               mask, GL_NEAREST);
    }
    // This has to follow the blit, since invalidating first would leave the samples it reads
    // undefined.
    if (invalidate && count != 0) {
        gl().glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLsizei>(count), points);
    }
    gl().glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

}  // namespace vertix::video
