/*
 * Keeps the size, viewport, scissor and attachments of render targets and passes viewport and
 * scissor changes to the driver when the target is in use. Off-screen targets take textures or
 * render buffers through two setters, which check driver features first and then let a shared step
 * check size and format and choose a slot. The setter fills that slot, and a packed depth-stencil
 * object is finally copied into the second slot. The first attachment fixes the size that later
 * ones must match, and a successful change marks the target dirty.
 */
#include "vertix/video/render_target.h"

#include <algorithm>

#include "vertix/logger.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

namespace {

// The tables here are indexed by enum value, so their order must follow the enums, and the bounds
// in the lookup functions below must change with their lengths.
const char* const kAttachmentTypeNames[] = {"Depth", "Stencil", "Color", "Depth+Stencil"};
const char* const kAntialiasingModeNames[] = {"None", "2X", "4X", "4XR", "8X", "16X", "Inherited"};
// One entry shorter than the names: mode 6, "Inherited", has no count of its own, and the lookup
// gives 0 for it. Modes 2 and 3 both mean 4 samples.
const uint32_t kAntialiasingModeSamples[] = {0, 2, 4, 4, 8, 16};
const char* const kCubeFaceNames[] = {"Position X", "Negative X", "Position Y",
                                      "Negative Y", "Position Z", "Negative Z"};

// Formats from EPF_UNKNOWN upwards are not looked up in the description table; they get no flags
// and so count as neither depth nor stencil.
uint32_t attachmentFormatFlags(uint32_t format) {
    return format < EPF_UNKNOWN ? pixel_format::getDesc(format).Flags : 0u;
}
bool formatHasDepth(uint32_t format) {
    return (attachmentFormatFlags(format) & EPFF_DEPTH) != 0;
}
bool formatHasStencil(uint32_t format) {
    return (attachmentFormatFlags(format) & EPFF_STENCIL) != 0;
}
bool formatIsPackedDepthStencil(uint32_t format) {
    return formatHasDepth(format) && formatHasStencil(format);
}

}  // namespace

const char* getAttachmentTypeName(uint32_t type) {
    return type < 4 ? kAttachmentTypeNames[type] : "unknown";
}

const char* getAntialiasingModeName(uint32_t mode) {
    return mode < 7 ? kAntialiasingModeNames[mode] : "unknown";
}

uint32_t getAntialiasingModeSamples(uint32_t mode) {
    return mode < 6 ? kAntialiasingModeSamples[mode] : 0u;
}

const char* getCubeFaceName(uint32_t face) {
    return face < 6 ? kCubeFaceNames[face] : "unknown";
}

IRenderTarget::IRenderTarget(IVideoDriver* driver, const core::dimension2d<int32_t>& size)
    : driver_(driver),
      size_(size),
      viewport_(0, 0, size.width, size.height),
      scissor_(0, 0, size.width, size.height) {}

// Clips to the range from 0 to width and height, then collapses an inverted rectangle so that its
// extent is never negative. With width 640, x from 700 to 900 becomes 700 to 640 after clipping,
// and the last step moves the left edge to 640, leaving zero width.
void IRenderTarget::clampRectangle(core::rect<int32_t>& r, int32_t width, int32_t height) {
    r.lowerRightCorner.x = std::min(r.lowerRightCorner.x, width);
    r.lowerRightCorner.y = std::min(r.lowerRightCorner.y, height);
    r.upperLeftCorner.x = std::max(r.upperLeftCorner.x, 0);
    r.upperLeftCorner.y = std::max(r.upperLeftCorner.y, 0);
    if (r.lowerRightCorner.y < r.upperLeftCorner.y) {
        r.upperLeftCorner.y = r.lowerRightCorner.y;
    }
    if (r.lowerRightCorner.x < r.upperLeftCorner.x) {
        r.upperLeftCorner.x = r.lowerRightCorner.x;
    }
}

// The mode's count is capped by the driver: mode 4 asks for 8 samples, and a limit of 4 gives 4.
// Without a driver the limit is 0, so the result is 0.
uint32_t IRenderTarget::getSampleCount() const {
    const uint32_t samples = getAntialiasingModeSamples(antialiasingMode_);
    const uint32_t limit = driver_ != nullptr ? driver_->getLimits().maxSamples : 0u;
    return std::min(samples, limit);
}

// Current and bound are separate driver states. The scissor setters flush for a current target but
// send the rectangle on only if it is bound too.
bool IRenderTarget::isCurrent() const {
    return driver_ != nullptr && driver_->getCurrentRenderTarget() == this;
}

bool IRenderTarget::isBound() const {
    return driver_ != nullptr && driver_->getBoundRenderTarget() == this;
}

// The clamp writes through the reference, so the caller's rectangle changes as well. For the
// current target the flush comes first, while viewport_ and the driver still hold the old
// rectangle.
void IRenderTarget::setViewport(core::rect<int32_t>& viewport) {
    clampRectangle(viewport, size_.width, size_.height);
    if (isCurrent()) {
        driver_->flush(1);
        viewport_ = viewport;
        driver_->setViewport(viewport_);
        return;
    }
    viewport_ = viewport;
}

// While the scissor is off or the target is not current, the rectangle is only stored;
// enableScissor hands the stored one to the driver later.
void IRenderTarget::setScissor(core::rect<int32_t>& scissor) {
    clampRectangle(scissor, size_.width, size_.height);
    if (scissorEnabled_ && isCurrent()) {
        driver_->flush(1);
        scissor_ = scissor;
        if (isBound()) {
            driver_->setScissor(true, scissor_);
        }
        return;
    }
    scissor_ = scissor;
}

void IRenderTarget::enableScissor(bool on) {
    // A repeated call ends here and so costs no flush.
    if (on == scissorEnabled_) {
        return;
    }
    const bool current = isCurrent();
    if (current) {
        driver_->flush(1);
    }
    scissorEnabled_ = on;
    if (current && isBound()) {
        driver_->setScissor(on, scissor_);
    }
}

// ---- Render buffers ----

IRenderBuffer::IRenderBuffer(IVideoDriver* driver, const core::dimension2d<uint32_t>& size,
                             uint32_t formatWord)
    : driver_(driver), size_(size), formatWord_(formatWord) {}

IRenderBuffer::~IRenderBuffer() {
    if (driver_ != nullptr) {
        driver_->forgetRenderBuffer(this);
    }
}

// ---- Off-screen targets ----

void IOffscreenRenderTarget::SAttachment::clear() {
    // Both references are dropped whatever the kind, so a reused slot never holds an old object
    // beside the new one.
    kind = EAK_EMPTY;
    face = 0;
    level = 0;
    discardable = 0;
    texture.reset();
    renderBuffer.reset();
}

// Asks the attached object for its format at each call, since the slot stores none. An empty slot,
// or a texture without state, gives EPF_UNKNOWN, which the checks below take as no constraint.
uint32_t IOffscreenRenderTarget::getObjectFormat(const SAttachment& attachment) {
    if (attachment.kind == EAK_RENDER_BUFFER && attachment.renderBuffer) {
        return attachment.renderBuffer->getStorageFormat();
    }
    if (attachment.kind == EAK_TEXTURE && attachment.texture && attachment.texture->hasState()) {
        return attachment.texture->getPixelFormat();
    }
    return EPF_UNKNOWN;
}

// The size of -1 by -1 means "not known yet"; addAttachment tests the width for it and takes the
// size of the first attachment.
IOffscreenRenderTarget::IOffscreenRenderTarget(IVideoDriver* driver,
                                               const SRenderTargetDescription& description)
    : IRenderTarget(driver, {-1, -1}) {
    antialiasingMode_ = static_cast<uint8_t>(description.antialiasing & 0xFFu);
    // Only the low byte counts: 0x01 turns the setting on, 0x100 does not.
    keepFrontFace_ = (description.keepFrontFace & 0xFFu) != 0;
}

IOffscreenRenderTarget::~IOffscreenRenderTarget() {
    // Releases from the last slot to the first. The unsigned counter is tested before it is
    // decremented, so the body sees kSlotCount - 1 down to 0.
    for (uint32_t slot = kSlotCount; slot-- > 0;) {
        slots_[slot].clear();
    }
}

uint8_t IOffscreenRenderTarget::getAttachmentCount(uint32_t type) const {
    switch (type) {
        case EAT_DEPTH:
            return slots_[ES_DEPTH].empty() ? 0 : 1;
        case EAT_STENCIL:
            return slots_[ES_STENCIL].empty() ? 0 : 1;
        case EAT_COLOR:
            return colorCount_;
        // Counts distinct objects, not filled slots: one packed object in both slots gives 1,
        // separate depth and stencil objects give 2.
        case EAT_DEPTH_STENCIL: {
            const bool depth = !slots_[ES_DEPTH].empty();
            const bool stencil = !slots_[ES_STENCIL].empty();
            if (!depth && !stencil) {
                return 0;
            }
            if (depth && stencil && slots_[ES_DEPTH].object() != slots_[ES_STENCIL].object()) {
                return 2;
            }
            return 1;
        }
        default:
            return 0;
    }
}

// Decides whether a depth or stencil attachment fits what the two slots already hold, without
// changing anything. An append needs an empty slot, while an explicit index may replace.
bool IOffscreenRenderTarget::depthOrStencilRule(uint32_t type, uint32_t format, uint8_t index,
                                                const void* object) {
    // Indexing by attachment type relies on EAT_DEPTH and EAT_STENCIL having the same values as
    // ES_DEPTH and ES_STENCIL.
    const SAttachment& slot = slots_[type];
    if (index == kAppend && !slot.empty()) {
        logf(ELL_ERROR, "%s attachement already added", getAttachmentTypeName(type));
        return false;
    }
    const uint32_t otherType = type == EAT_DEPTH ? EAT_STENCIL : EAT_DEPTH;
    const SAttachment& other = slots_[otherType];
    if (formatIsPackedDepthStencil(format)) {
        // Both slots will name this object: the other must be free or hold
        // it already.
        if (!other.empty() && other.object() != object) {
            logf(ELL_ERROR,
                 "invalid packed depth stencil attachment (does not match added %s attachment)",
                 getAttachmentTypeName(otherType));
            return false;
        }
        return true;
    }
    // Only a replacement by index gets here with a filled slot. A packed object may not be swapped
    // for a format with depth or stencil alone, because the other slot may name the same object.
    if (!slot.empty()) {
        const uint32_t current = getObjectFormat(slot);
        if (current != EPF_UNKNOWN && formatIsPackedDepthStencil(current)) {
            logf(ELL_ERROR,
                 "invalid %s attachment (does not match added packed depth stencil attachment)",
                 getAttachmentTypeName(type));
            return false;
        }
    }
    return true;
}

// Checks size and format, picks the slot and returns it emptied, or returns null after a refusal.
// The caller must fill in the kind and the object, as the slot's old contents are gone by then.
IOffscreenRenderTarget::SAttachment* IOffscreenRenderTarget::addAttachment(
    uint32_t type, uint32_t format, const core::dimension2d<int32_t>& size, uint8_t index,
    const void* object) {
    if (size_.width == -1) {
        // The size must be stored before setViewport runs, because the clamp uses it: against -1
        // by -1 the full rectangle would collapse to nothing.
        size_ = size;
        core::rect<int32_t> viewport(0, 0, size.width, size.height);
        setViewport(viewport);
        core::rect<int32_t> scissor = viewport_;
        setScissor(scissor);
    } else if (size_.width != size.width || size_.height != size.height) {
        logf(ELL_ERROR,
             "Textures or render buffers attached to the same render target must have the same "
             "size (current size is %dx%d, trying to add one with size %dx%d)",
             size_.width, size_.height, size.width, size.height);
        return nullptr;
    }
    uint32_t slot = 0;
    switch (type) {
        case EAT_DEPTH:
            if (!formatHasDepth(format)) {
                logf(ELL_ERROR, "invalid pixel format (%s) for EAT_DEPTH attachment",
                     getPixelFormatName(format));
                return nullptr;
            }
            if (!depthOrStencilRule(type, format, index, object)) {
                return nullptr;
            }
            slot = ES_DEPTH;
            break;
        case EAT_STENCIL:
            if (!formatHasStencil(format)) {
                logf(ELL_ERROR, "invalid pixel format (%s) for EAT_STENCIL attachment",
                     getPixelFormatName(format));
                return nullptr;
            }
            if (!depthOrStencilRule(type, format, index, object)) {
                return nullptr;
            }
            slot = ES_STENCIL;
            break;
        case EAT_COLOR: {
            if (formatHasDepth(format) || formatHasStencil(format)) {
                logf(ELL_ERROR, "invalid pixel format (%s) for EAT_COLOR attachment",
                     getPixelFormatName(format));
                return nullptr;
            }
            // Colour slot 0 sets the format for all colour attachments. This holds even when slot
            // 0 itself is being replaced, so its format cannot change that way.
            const uint32_t first = getObjectFormat(slots_[ES_COLOR0]);
            if (first != EPF_UNKNOWN && first != format) {
                logf(ELL_ERROR,
                     "Textures or render buffers attached to the same render target must have "
                     "the same color format (current format is %s, trying to add one with "
                     "format %s",
                     getPixelFormatName(first), getPixelFormatName(format));
                return nullptr;
            }
            // Appending takes the next free index: with two colours and a limit of 4, the new one
            // gets index 2 and the count becomes 3. An explicit index can only replace, here 0 or
            // 1. The count grows after the last check that can fail, so a refusal leaves no
            // counted but empty slot.
            uint32_t colorIndex = index;
            if (index == kAppend) {
                const uint32_t limit =
                    driver_ != nullptr ? std::min<uint32_t>(driver_->getLimits().colorAttachments,
                                                            kMaxColorAttachments)
                                       : 1u;
                if (colorCount_ >= limit) {
                    log("Color attachment overflow", ELL_ERROR);
                    return nullptr;
                }
                colorIndex = colorCount_++;
            } else if (index >= colorCount_) {
                log("color attachment index out of bounds", ELL_ERROR);
                return nullptr;
            }
            slot = ES_COLOR0 + colorIndex;
            break;
        }
        case EAT_DEPTH_STENCIL:
            if (index == kAppend && (!slots_[ES_DEPTH].empty() || !slots_[ES_STENCIL].empty())) {
                log("depth or stencil attachment already added", ELL_ERROR);
                return nullptr;
            }
            // Depth is tested first, so a packed format lands in the depth slot, where
            // sharePackedDepthStencil expects it. The opposite slot is emptied, so a format with
            // depth alone leaves no old stencil object behind.
            if (formatHasDepth(format)) {
                slots_[ES_STENCIL].clear();
                slot = ES_DEPTH;
            } else if (formatHasStencil(format)) {
                slots_[ES_DEPTH].clear();
                slot = ES_STENCIL;
            } else {
                logf(ELL_ERROR, "wrong pixel format (%s) for attachment to EAT_DEPTH_STENCIL",
                     getPixelFormatName(format));
                return nullptr;
            }
            break;
        default:
            return nullptr;
    }
    slots_[slot].clear();
    dirty_ = true;
    return &slots_[slot];
}

// Must run after the caller has filled the depth slot, since it copies the whole record; any
// earlier it would copy an empty one.
void IOffscreenRenderTarget::sharePackedDepthStencil(uint32_t type, uint32_t format) {
    if (type == EAT_DEPTH_STENCIL && formatIsPackedDepthStencil(format)) {
        slots_[ES_STENCIL] = slots_[ES_DEPTH];
    }
}

bool IOffscreenRenderTarget::setRenderBuffer(uint32_t type, IRenderBuffer* buffer, uint8_t index,
                                             bool discardable) {
    if (buffer == nullptr) {
        return false;
    }
    if (driver_ == nullptr || !driver_->queryFeature(EDF_FRAMEBUFFER_OBJECT)) {
        log("can not set render buffer, video driver does not support frame buffer objects",
            ELL_ERROR);
        return false;
    }
    // On a multisampled target, depth and stencil buffers must be discardable; colour buffers are
    // not held to this.
    if (type != EAT_COLOR && isMultisampled() && !discardable) {
        logf(ELL_ERROR,
             "can not assign non-discardable render buffer for %s because video driver does not "
             "support multisampling depth/stencil as output",
             getAttachmentTypeName(type));
        return false;
    }
    if (type == EAT_COLOR) {
        for (uint32_t i = 0; i < colorCount_; ++i) {
            // The slot being replaced loses its old setting, so it is left out of the comparison.
            // A sole colour buffer can thus be replaced by one with the other discard setting,
            // while adding such a buffer beside it is refused.
            if (i == index) {
                continue;
            }
            const SAttachment& other = slots_[ES_COLOR0 + i];
            if (!other.empty() && (other.discardable != 0) != discardable) {
                log("render target color attachments discard setting mismatch", ELL_ERROR);
                return false;
            }
        }
    }
    const uint32_t format = buffer->getStorageFormat();
    const core::dimension2d<int32_t> size(static_cast<int32_t>(buffer->getSize().width),
                                          static_cast<int32_t>(buffer->getSize().height));
    SAttachment* slot = addAttachment(type, format, size, index, buffer);
    if (slot == nullptr) {
        return false;
    }
    slot->kind = EAK_RENDER_BUFFER;
    slot->discardable = discardable ? 1 : 0;
    slot->renderBuffer = buffer;
    sharePackedDepthStencil(type, format);
    return true;
}

bool IOffscreenRenderTarget::setTexture(uint32_t type, ITexture* texture, uint8_t face,
                                        uint8_t level, uint8_t index) {
    // A bare registry entry has no pixels to draw into.
    if (texture == nullptr || !texture->hasState() || texture->getType() == ETT_3D) {
        return false;
    }
    const bool framebufferObjects =
        driver_ != nullptr && driver_->queryFeature(EDF_FRAMEBUFFER_OBJECT);
    // Without framebuffer objects only colour is accepted, and only one: index 0 may replace it,
    // and another index passes only while no colour is attached.
    if (!framebufferObjects &&
        (type != EAT_COLOR || (index != 0 && getAttachmentCount(EAT_COLOR) != 0))) {
        logf(ELL_ERROR,
             "rendering to attachment type %s not supported because driver does not support "
             "framebuffer objects%s",
             getAttachmentTypeName(type),
             type == EAT_COLOR ? " and only one color attachment is su" : "");
        return false;
    }
    if (level != 0 && (driver_ == nullptr || !driver_->queryFeature(EDF_RENDER_TO_MIPMAP))) {
        logf(ELL_ERROR,
             "rendering to texture mipmap level %u not supported because driver does not support "
             "rendering to texture mipmap levels",
             static_cast<unsigned>(level));
        return false;
    }
    // Face 0 is accepted for every texture type that gets this far; other faces exist only on cube
    // maps.
    if (face != 0 && texture->getType() != ETT_CUBE_MAP) {
        logf(ELL_ERROR, "can not render to texture face %s on non cube map texture",
             getCubeFaceName(face));
        return false;
    }
    const uint32_t format = texture->getPixelFormat();
    const core::dimension2d<int32_t> size(static_cast<int32_t>(texture->getWidth()),
                                          static_cast<int32_t>(texture->getHeight()));
    SAttachment* slot = addAttachment(type, format, size, index, texture);
    if (slot == nullptr) {
        return false;
    }
    slot->kind = EAK_TEXTURE;
    slot->face = face;
    slot->level = level;
    // Textures always count as non-discardable, so setRenderBuffer will refuse a discardable
    // colour buffer beside one.
    slot->discardable = 0;
    slot->texture = texture;
    sharePackedDepthStencil(type, format);
    return true;
}

}  // namespace vertix::video
