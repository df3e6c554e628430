// The destination of drawing: the driver's screen framebuffer or an
// off-screen target. The base keeps what every target has (size, viewport,
// scissor, antialiasing mode, front-face flag, dirty mark); the graphics-API
// classes supply `bind` and `unbind`, which only the driver calls when the
// current target changes. Counted; targets keep a plain pointer to their
// driver, which outlives them.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "vertix/core/dimension2d.h"
#include "vertix/core/rect.h"
#include "vertix/ref_counted.h"
#include "vertix/video/texture.h"

namespace vertix::video {

class IVideoDriver;

enum E_ANTIALIASING_MODE : uint8_t {
    EAAM_NONE = 0,
    EAAM_2X = 1,
    EAAM_4X = 2,
    EAAM_4XR = 3,
    EAAM_8X = 4,
    EAAM_16X = 5,
    EAAM_INHERITED = 6,
    // "Inherited" met an application setting outside the table.
    EAAM_UNKNOWN = 255,
};

// Where an attachment goes on an off-screen target.
enum E_ATTACHMENT_TYPE : uint8_t {
    EAT_DEPTH = 0,
    EAT_STENCIL = 1,
    EAT_COLOR = 2,
    EAT_DEPTH_STENCIL = 3,
    EAT_NONE = 255,
};

// "Depth", "Stencil", "Color", "Depth+Stencil"; "unknown" otherwise.
const char* getAttachmentTypeName(uint32_t type);
// "None" to "16X", "Inherited"; "unknown" otherwise.
const char* getAntialiasingModeName(uint32_t mode);
// The samples a mode asks for; 0 for "Inherited" and every value outside
// the table, so that no count is ever read from beyond it.
uint32_t getAntialiasingModeSamples(uint32_t mode);
// "Position X" ... "Negative Z"; "unknown" otherwise.
const char* getCubeFaceName(uint32_t face);

class IRenderTarget : public IRefCounted {
public:
    // A target of known size: viewport and scissor cover it.
    IRenderTarget(IVideoDriver* driver, const core::dimension2d<int32_t>& size);
    IRenderTarget(const IRenderTarget&) = delete;
    IRenderTarget& operator=(const IRenderTarget&) = delete;

    // Makes this target the one the graphics API draws into.
    virtual void bind() = 0;
    // Called on the bound target when another becomes current: `discard` is
    // true when this target was popped off the driver's stack (its contents
    // are no longer needed); `next` is the coming target, null for the screen.
    virtual void unbind(bool discard, IRenderTarget* next) = 0;

    IVideoDriver* getDriver() const { return driver_; }
    const core::dimension2d<int32_t>& getSize() const { return size_; }
    const core::rect<int32_t>& getViewport() const { return viewport_; }
    const core::rect<int32_t>& getScissor() const { return scissor_; }
    bool isScissorEnabled() const { return scissorEnabled_; }
    uint8_t getAntialiasingMode() const { return antialiasingMode_; }
    bool keepsFrontFace() const { return keepFrontFace_; }
    bool isDirty() const { return dirty_; }
    void setDirty(bool dirty) { dirty_ = dirty; }
    // Whether whoever draws this target clears and draws it whole in every
    // frame before anything uses its pixels (a shadow map's pass does): a
    // test run that leaves the pixels of unread frames undrawn may leave this
    // target's undrawn in those frames too.
    bool isRedrawnEachFrame() const { return redrawnEachFrame_; }
    void setRedrawnEachFrame(bool redrawn) { redrawnEachFrame_ = redrawn; }

    // Clamps the rectangle to the target (written back), stores it and, when
    // this target is the driver's current one, ends the pending 2D batch and
    // applies it.
    void setViewport(core::rect<int32_t>& viewport);
    // Clamps and stores the scissor rectangle; applied when scissoring is on
    // and the target is current and bound.
    void setScissor(core::rect<int32_t>& scissor);
    void enableScissor(bool on);

    // Clamping of viewport and scissor rectangles to a width × height target.
    static void clampRectangle(core::rect<int32_t>& r, int32_t width, int32_t height);
    // The samples this target draws with: its mode's count, at most the
    // driver's limit. Multisampled from 2 on.
    uint32_t getSampleCount() const;
    bool isMultisampled() const { return getSampleCount() >= 2; }

protected:
    ~IRenderTarget() override = default;

    bool isCurrent() const;
    bool isBound() const;

    IVideoDriver* driver_;
    core::dimension2d<int32_t> size_;
    core::rect<int32_t> viewport_;
    core::rect<int32_t> scissor_;
    uint8_t antialiasingMode_ = EAAM_NONE;
    // False reverses the driver's front-face winding while bound.
    bool keepFrontFace_ = false;
    bool scissorEnabled_ = false;
    bool dirty_ = true;
    bool redrawnEachFrame_ = false;
};

// A render buffer: storage an off-screen target draws into that is never
// sampled (depth, stencil, multisampled colour). Made by the driver's
// createRenderBuffer; its graphics-API storage is made when a target first
// uses it. The driver lists every render buffer by plain pointer; the
// destructor takes it off that list.
class IRenderBuffer : public IRefCounted {
public:
    static constexpr uint32_t kDiscardableBit = 1u << 28;
    // The graphics-API name after the storage of a discardable buffer was
    // given up by a multisample resolve.
    static constexpr uint32_t kReleasedName = 0xFFFFFFFFu;

    IRenderBuffer(const IRenderBuffer&) = delete;
    IRenderBuffer& operator=(const IRenderBuffer&) = delete;

    // Deletes the graphics-API storage, if any.
    virtual void releaseStorage() = 0;

    IVideoDriver* getDriver() const { return driver_; }
    const core::dimension2d<uint32_t>& getSize() const { return size_; }
    uint32_t getFormatWord() const { return formatWord_; }
    // The format the storage really has.
    uint32_t getStorageFormat() const { return formatWord_ & 0xFFu; }
    // The format asked for at creation.
    uint32_t getRequestedFormat() const { return (formatWord_ >> 8) & 0xFFu; }
    bool isDiscardable() const { return (formatWord_ & kDiscardableBit) != 0; }
    uint32_t getNativeName() const { return name_; }
    void setNativeName(uint32_t name) { name_ = name; }

protected:
    IRenderBuffer(IVideoDriver* driver, const core::dimension2d<uint32_t>& size,
                  uint32_t formatWord);
    // Removes the buffer from the driver's list. Derived classes release
    // their storage in their own destructor.
    ~IRenderBuffer() override;

    IVideoDriver* driver_;
    core::dimension2d<uint32_t> size_;
    uint32_t formatWord_;
    uint32_t name_ = 0;
};

// What an off-screen target is made from (createRenderTargetImpl).
struct SRenderTargetDescription {
    boost::intrusive_ptr<ITexture> texture;
    uint8_t level = 0;
    // As checkRenderTargetSamples answered it; the low byte is the mode.
    uint32_t antialiasing = EAAM_NONE;
    uint32_t keepFrontFace = 0;
};

// An off-screen target: up to four colour attachments and a depth and a
// stencil attachment, each a texture level (and cube face) or a render
// buffer. All attachments have one size, which the first one sets.
class IOffscreenRenderTarget : public IRenderTarget {
public:
    static constexpr uint32_t kSlotCount = 6;
    static constexpr uint32_t kMaxColorAttachments = 4;
    static constexpr uint8_t kAppend = 255;

    enum E_ATTACHMENT_KIND : uint8_t {
        EAK_TEXTURE = 0,
        EAK_RENDER_BUFFER = 1,
        EAK_EMPTY = 255,
    };

    // One attachment slot; holds one reference to its object.
    struct SAttachment {
        uint8_t kind = EAK_EMPTY;
        uint8_t face = 0;
        uint8_t level = 0;
        uint8_t discardable = 0;
        boost::intrusive_ptr<ITexture> texture;
        Ref<IRenderBuffer> renderBuffer;

        bool empty() const { return kind == EAK_EMPTY; }
        // The object of the slot, for identity comparisons.
        const void* object() const {
            return kind == EAK_TEXTURE ? static_cast<const void*>(texture.get())
                                       : static_cast<const void*>(renderBuffer.get());
        }
        void clear();
    };

    // Slots: depth, stencil, colour 0 to 3.
    enum E_SLOT : uint32_t {
        ES_DEPTH = 0,
        ES_STENCIL = 1,
        ES_COLOR0 = 2,
    };

    // Attaches one level (and cube face) of a texture. `index` is the
    // colour index for EAT_COLOR, 255 to append; for the other types 255
    // adds and any other value replaces. False, logged, when refused.
    bool setTexture(uint32_t type, ITexture* texture, uint8_t face, uint8_t level, uint8_t index);
    bool setRenderBuffer(uint32_t type, IRenderBuffer* buffer, uint8_t index, bool discardable);
    uint8_t getAttachmentCount(uint32_t type) const;
    uint8_t getColorCount() const { return colorCount_; }
    const SAttachment& getAttachment(uint32_t slot) const { return slots_[slot]; }

    // The pixel format of an attachment's object (a render buffer's storage
    // format), EPF_UNKNOWN for an empty slot.
    static uint32_t getObjectFormat(const SAttachment& attachment);

protected:
    IOffscreenRenderTarget(IVideoDriver* driver, const SRenderTargetDescription& description);
    // Empties the slots from the last to the first.
    ~IOffscreenRenderTarget() override;

    // Checks an attachment against the target and answers the slot to fill
    // (emptied, target marked dirty), or null after logging why not.
    SAttachment* addAttachment(uint32_t type, uint32_t format,
                               const core::dimension2d<int32_t>& size, uint8_t index,
                               const void* object);
    // A packed depth-stencil attachment fills both slots.
    void sharePackedDepthStencil(uint32_t type, uint32_t format);
    void emptySlot(uint32_t slot) { slots_[slot].clear(); }

    SAttachment slots_[kSlotCount];
    uint8_t colorCount_ = 0;

private:
    bool depthOrStencilRule(uint32_t type, uint32_t format, uint8_t index, const void* object);
};

}  // namespace vertix::video
