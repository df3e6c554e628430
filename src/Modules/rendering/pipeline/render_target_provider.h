// What the render pipeline's users are given of the render-target manager:
// named attachments and targets, and pooled temporary targets that passes
// borrow during a frame and give back.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "fixed_string128.h"
#include "vertix/ref_counted.h"

namespace vertix::video {
class IRenderTarget;
class ITexture;
}  // namespace vertix::video

class IRenderTargetProvider {
public:
    virtual ~IRenderTargetProvider() = default;
    // The texture of the named attachment; empty when the name is unknown or
    // the attachment is a render buffer.
    virtual boost::intrusive_ptr<vertix::video::ITexture> GetAttachmentTexture(
        const FixedString128& name) = 0;
    // The colour ("Color") or depth ("Depth") attachment's texture of a
    // named target.
    virtual boost::intrusive_ptr<vertix::video::ITexture> GetTargetTexture(
        const FixedString128& target, const FixedString128& which) = 0;
    virtual vertix::Ref<vertix::video::IRenderTarget> GetRenderTarget(
        const FixedString128& name) = 0;
    // A pooled target of the description; its name goes to `name`. A kind of
    // 3 means no such attachment.
    virtual vertix::Ref<vertix::video::IRenderTarget> GetTemporaryRenderTarget(
        int32_t percentage, int32_t width, int32_t height, FixedString128& name, int32_t colorKind,
        int32_t colorFormat, int32_t depthKind, int32_t depthFormat) = 0;
    virtual void ReleaseTemporaryRenderTarget(const FixedString128& name) = 0;
    virtual void ReleaseAllTemporaryRenderTargets() = 0;
};
