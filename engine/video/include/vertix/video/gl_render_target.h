// The OpenGL ES forms of render buffers and off-screen targets. An
// off-screen target draws into a framebuffer object built from its
// attachments at the first bind after they changed; a multisampled target
// draws into render buffers of its own and resolves them into a second
// framebuffer, made of the real attachments, when it is unbound. The ES 2.0
// and ES 3.0 drivers share these classes and differ only where the driver
// type says (discard call, multisample storage and resolve, draw buffers).
//
// GL objects are deleted at once on a thread with a current context, else
// by a self-deleting task posted the way every GL resource posts its work.
#pragma once

#include <cstdint>

#include "vertix/video/gl_driver_base.h"
#include "vertix/video/render_target.h"

namespace vertix::video {

// The driver's memory counters of render-buffer storage: pairs of a
// single-sampled and a multisampled counter for the storage format of kept
// buffers, their requested format, and discardable buffers.
enum E_RENDER_BUFFER_MEMORY_COUNTER : uint32_t {
    ERBMC_STORAGE = 5,
    ERBMC_REQUESTED = 7,
    ERBMC_DISCARDABLE = 9,
};

// A render-buffer storage and what its creation added to the counters.
struct SGLRenderBufferStorage {
    uint32_t name = 0;
    uint32_t counters[2] = {0, 0};
    uint32_t bytes[2] = {0, 0};
};

// Makes GL render-buffer storage of `format` (the driver's render-buffer
// format for it) with `samples` (below 2: single-sampled) and counts it:
// with a requested format (EPF_UNKNOWN for none) as kept storage, else as
// discardable.
SGLRenderBufferStorage createRenderBufferStorage(CCommonGLDriverBase* driver, uint32_t format,
                                                 const core::dimension2d<uint32_t>& size,
                                                 uint32_t samples, uint32_t requestedFormat);
// Deletes framebuffers and storages (names 0 and -1 are skipped) and takes
// the storages off the counters: now with a current context, else through
// a posted task.
void deleteGLFramebufferObjects(CCommonGLDriverBase* driver, const uint32_t* framebuffers,
                                uint32_t framebufferCount, const SGLRenderBufferStorage* storages,
                                uint32_t storageCount);

class CGLRenderBuffer : public IRenderBuffer {
public:
    CGLRenderBuffer(CCommonGLDriverBase* driver, const core::dimension2d<uint32_t>& size,
                    uint32_t formatWord)
        : IRenderBuffer(driver, size, formatWord) {}

    void releaseStorage() override;
    // The storage a single-sampled framebuffer attaches, made on first use.
    uint32_t makeStorage();

protected:
    ~CGLRenderBuffer() override;

private:
    CCommonGLDriverBase* glDriver() const { return static_cast<CCommonGLDriverBase*>(driver_); }

    SGLRenderBufferStorage storage_;
};

class CGLRenderTarget : public IOffscreenRenderTarget {
public:
    // Attach-flag bits: 1 the multisampled framebuffer (or its resolve
    // partner) is being built, 2 the resolve framebuffer.
    static constexpr uint32_t kAttachResolve = 2;

    CGLRenderTarget(CCommonGLDriverBase* driver, const SRenderTargetDescription& description)
        : IOffscreenRenderTarget(driver, description) {}

    void bind() override;
    void unbind(bool discard, IRenderTarget* next) override;

    // Binds framebuffer `name` to `target`; with `rebuild` first makes it
    // (name 0) and attaches every slot, then checks it. The name.
    uint32_t bindFramebuffer(uint32_t target, uint32_t name, uint32_t attachFlags, bool rebuild);
    // Attaches one slot to the framebuffer bound to `target`.
    virtual void attach(uint32_t target, uint32_t point, uint32_t slot, uint32_t attachFlags);
    // True (and marked dirty) when an attachment in use has no GL object
    // yet, or a colour slot in use is empty; else the dirty mark.
    bool needsRebuild();
    uint32_t getFramebufferName() const { return framebuffer_; }

protected:
    ~CGLRenderTarget() override;

    CCommonGLDriverBase* glDriver() const { return static_cast<CCommonGLDriverBase*>(driver_); }
    void applyViewportAndScissor();
    // Front face and the written flags, after the framebuffer is bound.
    void finishBind();
    void discardAttachments(bool discard, IRenderTarget* next);
    // The driver's discard (ES 2.0) or invalidate (ES 3.0) call.
    void discardPoints(uint32_t count, const uint32_t* points);
    void attachTexture(uint32_t target, uint32_t point, const SAttachment& slot);

    uint32_t framebuffer_ = 0;
};

class CGLRenderTargetMSAA final : public CGLRenderTarget {
public:
    CGLRenderTargetMSAA(CCommonGLDriverBase* driver, const SRenderTargetDescription& description)
        : CGLRenderTarget(driver, description) {}

    void bind() override;
    void unbind(bool discard, IRenderTarget* next) override;
    void attach(uint32_t target, uint32_t point, uint32_t slot, uint32_t attachFlags) override;

    uint32_t getResolveFramebufferName() const { return resolveFramebuffer_; }
    uint32_t getMultisampledName(uint32_t slot) const { return multisampled_[slot].name; }

protected:
    ~CGLRenderTargetMSAA() override;

private:
    uint32_t resolveFramebuffer_ = 0;
    SGLRenderBufferStorage multisampled_[kSlotCount];
    bool resolveDirty_ = true;
    bool bypassed_ = false;
};

// The driver operations (createRenderBuffer, createRenderTargetImpl) of the
// GL drivers.
Ref<IRenderBuffer> createGLRenderBuffer(CCommonGLDriverBase* driver,
                                        const core::dimension2d<uint32_t>& size, uint32_t format,
                                        bool discardable);
Ref<IRenderTarget> createGLRenderTarget(CCommonGLDriverBase* driver,
                                        const SRenderTargetDescription& description);

}  // namespace vertix::video
